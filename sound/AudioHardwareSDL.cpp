// The software mix's output over SDL2 audio: a device opened as signed 16-bit at 44.1 kHz with 2
// or 6 channels, playing a ring of 10 blocks that the mixer locks and fills.
#include "sound/AudioHardwareSDL.h"

#include "baselib/Lib.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace {

// Plays a ring of samples through an SDL device while the mixer writes into the same ring. SDL
// calls back on its own thread and Play copies out the next bytes and advances the play position;
// the mixer reads that position and writes between Lock and Unlock, which hold the callback off.
// Initialize must come first, and the ring has to outlive the device, since the callback holds a
// bare pointer to it.
void AudioCallback(void* user, Uint8* stream, int len) {
    static_cast<hxAudioBufferSDL*>(user)->Play(stream, len);
}

}  // namespace

hxAudioHardware* hxAudioHardware::Alloc() { return new hxAudioHardwareSDL; }

void hxAudioBufferSDL::Play(uint8_t* out, int bytes) {
    const unsigned size = Bytes();
    if (size == 0 || bytes <= 0) {
        // An empty ring gives silence, and returning here also avoids the remainder by zero below.
        if (bytes > 0) std::memset(out, 0, static_cast<size_t>(bytes));
        return;
    }
    const uint8_t* ring = reinterpret_cast<const uint8_t*>(data.data());
    // Relaxed is enough because only the callback stores the position; the release store at the
    // end pairs with the acquire in PlayPosition.
    unsigned at = playPosition.load(std::memory_order_relaxed);
    unsigned left = static_cast<unsigned>(bytes);
    while (left > 0) {
        // A stereo ring has 163840 bytes: at 161792 a request for 4096 takes 2048 up to the end,
        // then 2048 from the start, and leaves the position at 2048.
        const unsigned n = std::min(left, size - at);
        std::memcpy(out, ring + at, n);
        out += n;
        left -= n;
        at = (at + n) % size;
    }
    playPosition.store(at, std::memory_order_release);
}

hxAudioHardwareSDL::~hxAudioHardwareSDL() { Close(); }

void hxAudioHardwareSDL::Close() {
    // The device is closed before its ring is deleted, because SDL runs no more callbacks once the
    // close returns. The cleared fields make a second call do nothing.
    if (device != 0) {
        SDL_CloseAudioDevice(device);
        device = 0;
    }
    delete speakers;
    speakers = nullptr;
    if (subsystemStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystemStarted = false;
    }
}

bool hxAudioHardwareSDL::Initialize() {
    Close();
    bufferSize = numSpeakers = blockAlign = 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (hxLib::commonService) hxLib::commonService->Printf("sound: no audio output: %s\n", SDL_GetError());
        return false;
    }
    subsystemStarted = true;
    const int wanted = hxLib::cvarService ? hxLib::cvarService->GetCVarInteger("s_numberOfSpeakers") : 2;
    InitializeSpeakers(44100, 16, wanted);
    // Without a device the system has no output position and the mixer writes nothing.
    return true;
}

bool hxAudioHardwareSDL::InitializeSpeakers(int sampleRate, int bitsPerSample, int wanted) {
    // Any wish other than 6 becomes stereo. A failed 6 falls through to 2, and a failed 2 returns
    // at once, so stereo is not tried twice.
    for (int channels : {wanted == 6 ? 6 : 2, 2}) {
        SDL_AudioSpec want{};
        SDL_AudioSpec have{};
        want.freq = sampleRate;
        want.format = AUDIO_S16SYS;
        want.channels = static_cast<Uint8>(channels);
        want.samples = 1024;
        want.callback = AudioCallback;
        const int frameBytes = bitsPerSample / 8 * channels;
        // 8192 bytes is one channel's share of a block: 4096 frames of two bytes.
        auto* ring = new hxAudioBufferSDL(channels * SOUND_RING_BLOCKS * 8192);
        want.userdata = ring;
        // The last 0 allows no format changes, so SDL converts where the hardware differs and the
        // ring keeps the layout asked for.
        const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (id == 0) {
            delete ring;
            if (channels == 6 && hxLib::commonService)
                hxLib::commonService->Printf("sound: hardware reported unable to use multisound, defaulted to stereo\n");
            if (channels == 2) {
                if (hxLib::commonService) hxLib::commonService->Printf("sound: no audio device: %s\n", SDL_GetError());
                return false;
            }
            continue;
        }
        device = id;
        speakers = ring;
        numSpeakers = channels;
        blockAlign = frameBytes;
        bufferSize = static_cast<int>(ring->Bytes());
        if (hxLib::commonService) hxLib::commonService->Printf(channels == 6 ? "sound: MULTICHANNEL\n" : "sound: STEREO\n");
        // The device opens paused, so the callback first runs here, after the fields are set.
        SDL_PauseAudioDevice(device, 0);
        return true;
    }
    return false;
}

bool hxAudioHardwareSDL::Lock(void** pointer, unsigned* bytes) {
    // After a true return the device stays locked until Unlock, so the two must be paired; a false
    // return holds no lock.
    if (speakers == nullptr || device == 0) return false;
    // The callback copies from the ring; holding the device keeps it off the block being written.
    SDL_LockAudioDevice(device);
    *pointer = speakers->Data();
    *bytes = speakers->Bytes();
    return true;
}

bool hxAudioHardwareSDL::Unlock(void*, unsigned) {
    if (speakers == nullptr || device == 0) return false;
    SDL_UnlockAudioDevice(device);
    return true;
}

bool hxAudioHardwareSDL::GetCurrentPosition(unsigned* position) {
    if (speakers == nullptr || device == 0) return false;
    // A device that went away (unplugged) is opened again, the default one with the same format.
    if (SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_STOPPED) {
        // The new ring starts silent at position 0, and a pointer from an earlier Lock is no
        // longer valid. If reopening fails, the device stays 0 and later calls return false at the
        // first test.
        const int channels = numSpeakers;
        SDL_CloseAudioDevice(device);
        device = 0;
        delete speakers;
        speakers = nullptr;
        if (!InitializeSpeakers(44100, 16, channels)) return false;
    }
    *position = speakers->PlayPosition();
    return true;
}
