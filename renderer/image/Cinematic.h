// hxCinematic: a moving picture sampled by time in milliseconds. The object users hold wraps one
// implementation: ROQCinematic (RoQ files), WMVCinematic (refuses every file); hxSndWindow shows
// the sound output instead of a file.
#pragma once

#include <cstdint>

enum hxCinematicStatus : int {
    HX_CINEMATIC_IDLE = 0,
    HX_CINEMATIC_PLAYING = 1,
    HX_CINEMATIC_ENDED = 2,
    HX_CINEMATIC_RESTARTED = 5,
};

// An all-zero record means there is no picture. image holds width x height RGBA pixels.
struct hxCinematicFrame {
    int width = 0;
    int height = 0;
    const uint8_t* image = nullptr;
    int status = HX_CINEMATIC_IDLE;
};

class hxCinematic {
public:
    // The colour tables and the shared decoding buffers.
    static void StartUpSystem();
    static void ShutDownSystem();
    static hxCinematic* Alloc();

    hxCinematic() = default;
    hxCinematic(const hxCinematic&) = delete;
    hxCinematic& operator=(const hxCinematic&) = delete;
    virtual ~hxCinematic();

    virtual bool OpenVideo(const char* name, bool looping, int unused);
    virtual int VideoLengthMs();
    virtual hxCinematicFrame FrameForTime(int milliseconds);
    virtual void CloseVideo();
    virtual void RestartAtTime(int milliseconds);
    // The per-frame update the test video gets for every view drawn; no kind of this build gives
    // it an effect, nor the three operations after it.
    virtual void UpdateFrame();
    virtual bool ReservedOperation7(int a, int b, int c, int d);
    virtual bool ReservedOperation8(int a, int b, int c, int d);
    virtual bool ReservedOperation9();

    // 0 WMV, 1 RoQ, 2 none.
    int Kind() const { return kind; }
    hxCinematic* Implementation() const { return implementation; }

private:
    hxCinematic* implementation = nullptr;   // owned
    int kind = 2;
};

class WMVCinematic final : public hxCinematic {
public:
    bool OpenVideo(const char*, bool, int) override { return false; }
    int VideoLengthMs() override { return 0; }
    hxCinematicFrame FrameForTime(int) override { return {}; }
    void CloseVideo() override {}
    void RestartAtTime(int) override {}
    void UpdateFrame() override {}
    bool ReservedOperation7(int, int, int, int) override { return false; }
    bool ReservedOperation8(int, int, int, int) override { return false; }
    bool ReservedOperation9() override { return false; }
};

// Shows the sound system's picture of its output; "waveform" (any case) selects the waveform.
class hxSndWindow final : public hxCinematic {
public:
    bool OpenVideo(const char* name, bool looping, int unused) override;
    int VideoLengthMs() override { return -1; }
    hxCinematicFrame FrameForTime(int milliseconds) override;

private:
    bool showWaveform = false;
};

// The picture of the sound output at a time; the sound system fills it in when it draws one.
using hxWaveformImageHook = hxCinematicFrame (*)(int milliseconds, bool waveform);
extern hxWaveformImageHook s_waveformImageHook;
