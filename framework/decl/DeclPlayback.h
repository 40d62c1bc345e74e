// wzDeclPlayback: a recorded movement (type 8), positions and view angles sampled at a fixed
// frame rate plus the button events, and the frame record the game module records and replays
// through. The game module reads the fields of both in place: their order is part of the
// module contract.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/math/Angles.h"
#include "baselib/math/Vector.h"
#include "framework/decl/DeclManager.h"
#include "framework/PlaybackCurve.h"

#include <cstdint>

// Channel bits of recording and reading.
enum {
    PBCB_POSITION = 1,
    PBCB_ANGLES = 2,
    PBCB_BUTTONS = 4,
    PBCB_VELOCITY = 0x10,
    PBCB_ACCELERATION = 0x20,
    PBCB_ALIGN_VELOCITY = 0x40,
};

// Events the read callback receives.
enum {
    PBFE_BUTTON_DOWN = 1,
    PBFE_BUTTON_UP = 2,
    PBFE_IMPULSE = 3,
};

struct wzPlaybackFrame;
typedef void (*wzPlaybackCallback)(int event, float time, wzPlaybackFrame* frame);

struct wzPlaybackFrame {
    void* owner;
    wzPlaybackCallback callback;
    hxVec3 origin;
    hxVec3 velocity;
    hxVec3 acceleration;
    hxAngles angles;
    uint8_t changedButtons;
    uint8_t buttons;
    uint8_t impulse;
};

// One change of the button state: the state after it and its impulse (0 for none).
struct wzPlaybackButtons {
    float time;
    uint8_t buttons;
    uint8_t impulse;
};

class wzDeclPlayback : public hxDecl {
public:
    wzDeclPlayback();
    ~wzDeclPlayback() override {}

    const char* DefaultDefinition() const override { return "{ sequence { } data { } }"; }
    bool Parse(const char* text, int textLength, bool noCaching) override;
    void FreeData() override;
    int Size() const override;
    bool RebuildText() override;
    bool TestText(const char* text, int textLength, hxStr& report) override;

    // The path moved so that its first sample is the zero vector, origin carrying the offset.
    void Rebase();

    // Recording and replay, times in seconds.
    void StartRecording();
    bool AddFrame(float time, int control, const wzPlaybackFrame* frame);
    bool ReadFrame(int control, float time, float previousTime, wzPlaybackFrame* frame) const;
    // Resamples the recording at exact multiples of 1 / frameRate; a negative duration keeps
    // the recorded one, another stretches the path onto it.
    bool Resample(float newDuration);
    // Everything but the bounds; the top three bits of the flags are not taken.
    void CopyFrom(const wzDeclPlayback& other);

    uint32_t flags = 0;
    float frameRate = 15.0f;
    float duration = 0.0f;
    hxVec3 origin{0.0f, 0.0f, 0.0f};
    hxVec3 boundsMin{1e30f, 1e30f, 1e30f};
    hxVec3 boundsMax{-1e30f, -1e30f, -1e30f};
    hxCurve_UniformCubicBSpline<hxVec3> positions;
    hxCurve_UniformCubicBSpline<hxAngles> angles;
    hxList<wzPlaybackButtons> buttons;

private:
    void ClearBounds();
    void AddToBounds(const hxVec3& point);
};

// The tools' edit interface over playbacks; nothing in the engine or the game calls it.
class wzDeclPlaybackEdit {
public:
    virtual ~wzDeclPlaybackEdit() = default;
    virtual bool Resample(wzDeclPlayback* playback, float duration) = 0;
    virtual void SetOrigin(wzDeclPlayback* playback, const hxVec3& origin) = 0;
    virtual void Rebase(wzDeclPlayback* playback) = 0;
    virtual void CopyPlayback(wzDeclPlayback* destination, const wzDeclPlayback* source) = 0;
};

class wzDeclPlaybackEditLocal final : public wzDeclPlaybackEdit {
public:
    bool Resample(wzDeclPlayback* playback, float duration) override { return playback->Resample(duration); }
    void SetOrigin(wzDeclPlayback* playback, const hxVec3& newOrigin) override { playback->origin = newOrigin; }
    void Rebase(wzDeclPlayback* playback) override { playback->Rebase(); }
    void CopyPlayback(wzDeclPlayback* destination, const wzDeclPlayback* source) override {
        destination->CopyFrom(*source);
    }
};

// The program's one playback edit interface, for tools.
extern wzDeclPlaybackEdit* declPlaybackEdit;
