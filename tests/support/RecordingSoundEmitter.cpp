// The recording emitter and its table.
#include "tests/support/RecordingSoundEmitter.h"

// Keeps each request in plain members and containers for a test to read back. Whether a channel
// plays rests on the channels map alone: a start adds an entry and a stop erases it, while the
// variant, flags and fade level stay behind. The table owns the emitters, and a handle is a
// position in its world's vector.
void hxRecordingSoundEmitter::UpdateEmitter(const hxVec3& newOrigin, const hxVec3& velocity, int listener,
                                        const hxSoundParms* newParms) {
    origin = newOrigin;
    demoVelocity = velocity;
    listenerId = listener;
    if (newParms != nullptr) parms = *newParms;
}

int hxRecordingSoundEmitter::StartSound(const hxSoundShader* shader, int channel, float diversity, int flags) {
    // A null shader leaves whatever the channel already plays, and starts does not count it.
    if (shader == nullptr) return 0;
    channels[channel] = shader;
    diversities[channel] = diversity;
    startFlags[channel] = flags;
    starts++;
    return startLength;
}

void hxRecordingSoundEmitter::ModifySound(int channel, const hxSoundParms* newParms) {
    // Skipping null parameters before any recording keeps modifies equal to the length of both
    // vectors.
    if (newParms == nullptr) return;
    modifies++;
    frequencyShifts.push_back(newParms->frequencyShift);
    modifiedChannels.push_back(channel);
}

void hxRecordingSoundEmitter::StopSound(int channel) {
    if (channel == SND_CHANNEL_ANY) {
        channels.clear();
    } else {
        channels.erase(channel);
    }
}

void hxRecordingSoundEmitter::FadeSound(int channel, float to, float) { fades[channel] = to; }

bool hxRecordingSoundEmitter::IsChannelPlaying(int channel) const {
    return channel == SND_CHANNEL_ANY ? !channels.empty() : channels.count(channel) != 0;
}

int hxRecordingEmitterTable::Alloc(int world) {
    std::vector<std::unique_ptr<hxRecordingSoundEmitter>>& list = worlds[world];
    if (list.empty()) list.emplace_back();   // index 0 stays empty
    // The lowest freed slot is reused: with 1 and 2 live, freeing 1 makes the next Alloc return 1,
    // so an old handle 1 then finds the new emitter.
    for (size_t i = 1; i < list.size(); i++) {
        if (list[i] == nullptr) {
            list[i] = std::make_unique<hxRecordingSoundEmitter>(int(i), world);
            return int(i);
        }
    }
    list.push_back(std::make_unique<hxRecordingSoundEmitter>(int(list.size()), world));
    return int(list.size()) - 1;
}

hxRecordingSoundEmitter* hxRecordingEmitterTable::ForIndex(int world, int index) const {
    auto found = worlds.find(world);
    if (found == worlds.end() || index <= 0 || size_t(index) >= found->second.size()) return nullptr;
    return found->second[size_t(index)].get();
}

void hxRecordingEmitterTable::Free(int world, int index) {
    auto found = worlds.find(world);
    if (found == worlds.end() || index <= 0 || size_t(index) >= found->second.size()) return;
    // The slot is emptied, not erased, so higher indices still name their emitters.
    found->second[size_t(index)].reset();
}

int hxRecordingEmitterTable::NumLive(int world) const {
    auto found = worlds.find(world);
    if (found == worlds.end()) return 0;
    int count = 0;
    for (const auto& emitter : found->second) count += emitter != nullptr ? 1 : 0;
    return count;
}
