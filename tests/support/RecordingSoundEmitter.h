// A sound emitter for the game's tests that records what it was asked (where it is, what each
// channel plays, the variant, flags and fades), and the table of such emitters by world and
// index that the recording sound system hands out.
#pragma once

#include "sound/SoundEmitter.h"

#include <map>
#include <memory>
#include <vector>

class hxRecordingSoundEmitter final : public hxSoundEmitter {
public:
    explicit hxRecordingSoundEmitter(int emitterIndex, int emitterWorld = 1) : index(emitterIndex), world(emitterWorld) {}

    void UpdateEmitter(const hxVec3& newOrigin, const hxVec3& velocity, int listener,
                       const hxSoundParms* newParms) override;
    // Nothing is mixed, so a start answers startLength (0 unless a test sets it) but the channel
    // plays.
    int StartSound(const hxSoundShader* shader, int channel, float diversity, int flags) override;
    void ModifySound(int channel, const hxSoundParms* newParms) override;
    void StopSound(int channel) override;
    void FadeSound(int channel, float to, float over) override;
    bool IsChannelPlaying(int channel) const override;
    float CurrentAmplitude(int, bool) override { return amplitude; }
    bool BelongsToWorld(int w) const override { return w == -1 || w == world; }
    int EmitterIndex() const override { return index; }

    // What CurrentAmplitude answers; nothing is mixed, so a test sets it.
    float amplitude = 0.0f;
    // The length in ms a start reports.
    int startLength = 0;
    hxVec3 origin{0.0f, 0.0f, 0.0f};
    hxVec3 demoVelocity{0.0f, 0.0f, 0.0f};
    int listenerId = 0;
    hxSoundParms parms;
    // What each channel plays, and the variant and flags its last start asked for.
    std::map<int, const hxSoundShader*> channels;
    std::map<int, float> diversities;
    std::map<int, int> startFlags;
    // The level the last fade of each channel went to.
    std::map<int, float> fades;
    int starts = 0;
    int modifies = 0;
    // The frequency shift and the channel of each modify, in order.
    std::vector<float> frequencyShifts;
    std::vector<int> modifiedChannels;

private:
    int index;
    int world;
};

// Emitters by (world, index); index 0 is never given out, so a zeroed record holds no emitter.
class hxRecordingEmitterTable {
public:
    int Alloc(int world);
    // Null when the handle is not a live emitter of that world.
    hxRecordingSoundEmitter* ForIndex(int world, int index) const;
    // A later free is harmless; what still plays goes with it here, as nothing is mixed.
    void Free(int world, int index);
    int NumLive(int world) const;
    void Clear() { worlds.clear(); }

private:
    std::map<int, std::vector<std::unique_ptr<hxRecordingSoundEmitter>>> worlds;
};
