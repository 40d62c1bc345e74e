// The software mix of 64 playing spatialised channels into blocks of 4096 frames, next to OpenAL
// Soft's own mixer rendering 64 sources of the same tone through its loopback device; and the
// voice codec's encoder, whose frames per second over 43.06 (7751 / 180) is its real-time factor.
#include "sound/QAL.h"
#include "sound/SampleDecoder.h"
#include "sound/SoundCache.h"
#include "sound/SoundShader.h"
#include "sound/SoundSystemLocal.h"
#include "sound/VoiceCodec.h"
#include "tests/support/TestAudioHardware.h"
#include "tests/support/TestServices.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Times three sound workloads, each set up in full before its loop. The first two place 64 looping
// sources of one tone on a circle and mix stereo blocks, counting frames, so their rates compare
// directly. The first works on the global sound system, with console variables, hardware and clock
// set by hand, and has to undo its links to local objects at the end. The third feeds a synthetic
// waveform to the voice encoder and counts encoded frames.
constexpr int BLOCK = 4096;
constexpr int CHANNELS = 64;
// One second at 44100 Hz. The 440 Hz tone completes exactly 440 cycles in it, so the loop point
// has no jump.
constexpr int TONE_SAMPLES = 44100;

std::vector<int16_t> Tone() {
    std::vector<int16_t> v(TONE_SAMPLES);
    for (int i = 0; i < TONE_SAMPLES; ++i) v[size_t(i)] = int16_t(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / 44100.0));
    return v;
}

}  // namespace

static void BM_SoundSoftwareMix64(benchmark::State& state) {
    for (const char* name : {"s_volume", "s_globalFraction", "s_frequencyShift", "s_clipVolumes", "s_dotbias2",
                             "s_speakerFraction"})
        TestCVars().Set(name, "1");
    TestCVars().Set("s_maxChannelsMixed", "0");
    TestCVars().Set("s_minVolume2", "0.25");
    TestCVars().Set("s_spatializationDecay", "2");
    // A reference to the global object, not a copy: whatever is set here outlasts the function
    // unless the teardown below resets it.
    hxSoundSystemLocal& world = soundSystemLocal;
    world.forcedSoundTime = 100000;
    world.Init();
    world.isInitialized = true;
    world.currentWorld = 1;
    world.listenerArea = 0;
    // The old hardware object is deleted before its pointer is overwritten, or it would leak.
    delete world.hardware;
    world.hardware = new hxTestAudioHardware(2, false);
    std::vector<int16_t> values = Tone();
    hxSoundSample sample;
    sample.name = "sound/bench.wav";
    sample.numSamples = TONE_SAMPLES;
    // Borrowed from the vector, so values must outlive the mixing.
    sample.data = values.data();
    hxSoundShader shader;
    shader.parms.minDistance = 10.0f;
    shader.parms.maxDistance = 10000.0f;
    shader.parms.volume = 1.0f;
    shader.parms.frequencyShift = 1.0f;
    // The tone lasts only 44100 / 4096, about 10.8 blocks; looping keeps all channels playing
    // however many iterations run.
    shader.parms.soundShaderFlags = SSF_LOOPING | SSF_NO_OCCLUSION;
    shader.entries[0] = &sample;
    shader.numEntries = 1;
    for (int i = 0; i < CHANNELS; ++i) {
        auto* e = static_cast<hxSoundEmitterLocal*>(world.EmitterForIndex(1, world.AllocSoundEmitter(1)));
        // Steps of 0.1 radian put the 64 emitters around a full turn, all 100 units from the
        // origin, so direction varies while distance does not.
        e->origin = hxVec3(100.0f * std::cos(i * 0.1f), 100.0f * std::sin(i * 0.1f), 0.0f);
        e->StartSound(&shader, 1, 0.0f, SSF_NO_RANDOMSTART);
    }
    // Called once, after every emitter is placed and started. The timed loop calls only MixLoop,
    // so this update is not in the figure.
    world.UpdateWorld();
    // The first block is mixed at 100000 + 4096 = 104096, and each pass moves on by one block.
    int time = world.forcedSoundTime + BLOCK;
    for (auto _ : state) {
        // Clears 4096 frames for two speakers, 8192 floats; this is timed along with the mix.
        std::fill(world.mixBuffer, world.mixBuffer + 2 * BLOCK, 0.0f);
        world.MixLoop(time, 2, world.finalMixBuffer);
        time += BLOCK;
        benchmark::DoNotOptimize(world.mixBuffer[0]);
    }
    state.SetItemsProcessed(state.iterations() * BLOCK);
    // Reports the active count, so a run that mixed fewer than 64 channels shows up.
    state.counters["active"] = world.soundStats.activeSounds;
    // The emitters were started with the local shader, so they are cleared before its entry is
    // taken away. Empty slots are skipped.
    for (int i = 0; i < world.emitters.Num(); ++i)
        if (world.emitters[i]) world.emitters[i]->Clear();
    shader.entries[0] = nullptr;
    // The storage belongs to the vector, so the sample gives up its pointer before either is
    // destroyed.
    sample.data = nullptr;
    world.Shutdown();
    world.forcedSoundTime = -1;
}
BENCHMARK(BM_SoundSoftwareMix64)->Unit(benchmark::kMicrosecond);

static void BM_OpenALSoftLoopbackMix64(benchmark::State& state) {
    if (!QAL_Init() || qalcGetProcAddress == nullptr) {
        state.SkipWithError("no OpenAL library");
        return;
    }
    // The loopback calls are an extension and are looked up by name. No device exists yet, hence
    // the null argument, and either lookup can return null.
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(qalcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(qalcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    ALCdevice* device = open ? open(nullptr) : nullptr;
    // Covers a missing open function, a failed open and a missing render function.
    if (device == nullptr || render == nullptr) {
        state.SkipWithError("no loopback device");
        return;
    }
    // Pairs of key and value ended by 0. Stereo 16-bit output must match the out buffer, which
    // holds 2 * 4096 = 8192 values for one block.
    const ALCint attributes[] = {ALC_FREQUENCY, 44100, ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                 ALC_SHORT_SOFT, 0};
    ALCcontext* context = qalcCreateContext(device, attributes);
    qalcMakeContextCurrent(context);
    std::vector<int16_t> values = Tone();
    ALuint buffer = 0;
    qalGenBuffers(1, &buffer);
    qalBufferData(buffer, AL_FORMAT_MONO16, values.data(), int(values.size() * 2), 44100);
    ALuint sources[CHANNELS];
    qalGenSources(CHANNELS, sources);
    for (int i = 0; i < CHANNELS; ++i) {
        qalSourcei(sources[i], AL_BUFFER, static_cast<ALint>(buffer));
        qalSourcei(sources[i], AL_LOOPING, AL_TRUE);
        // OpenAL has y up and looks along -z, so the circle the other benchmark lays in x and y
        // goes into x and -z here.
        qalSource3f(sources[i], AL_POSITION, 100.0f * std::cos(i * 0.1f), 0.0f, -100.0f * std::sin(i * 0.1f));
        qalSourcePlay(sources[i]);
    }
    std::vector<int16_t> out(2 * BLOCK);
    for (auto _ : state) {
        // A loopback device renders only when asked, so this measures mixing without waiting for
        // playback. The length is in frames, not bytes.
        render(device, out.data(), BLOCK);
        benchmark::DoNotOptimize(out[0]);
    }
    state.SetItemsProcessed(state.iterations() * BLOCK);
    // Sources go first, because OpenAL refuses to delete a buffer still attached to one.
    qalDeleteSources(CHANNELS, sources);
    qalDeleteBuffers(1, &buffer);
    qalcMakeContextCurrent(nullptr);
    qalcDestroyContext(context);
    qalcCloseDevice(device);
}
BENCHMARK(BM_OpenALSoftLoopbackMix64)->Unit(benchmark::kMicrosecond);

static void BM_VoiceEncodeFrame(benchmark::State& state) {
    std::vector<int16_t> speech(VOICE_FRAME_SAMPLES * 64);
    for (size_t i = 0; i < speech.size(); ++i)
        speech[i] = int16_t(3000.0 * std::sin(i * 0.12) + 1500.0 * std::sin(i * 0.71) * std::sin(i * 0.013));
    hxVoiceEncoder encoder;
    uint8_t out[VOICE_FRAME_BYTES];
    size_t frame = 0;
    for (auto _ : state) {
        // Cycles through 64 prepared frames, so generating the waveform is not timed: frame 65
        // reads the second one again. The one encoder is kept throughout, as in a continuous
        // stream.
        encoder.EncodeFrame(speech.data() + (frame % 64) * VOICE_FRAME_SAMPLES, out);
        ++frame;
        benchmark::DoNotOptimize(out[0]);
    }
    state.SetItemsProcessed(state.iterations());
    // Frames a second of voice holds: the items rate over this is the real-time factor.
    state.counters["frames_per_voice_second"] = double(VOICE_SAMPLE_RATE) / VOICE_FRAME_SAMPLES;
}
BENCHMARK(BM_VoiceEncodeFrame);
