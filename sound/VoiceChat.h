// hxVoiceChat: the microphone recorded at 7751 Hz (through OpenAL's capture device with OpenAL
// output, else SDL's), encoded for sending in 9-byte units, and the
// voices of up to three other players decoded, resampled to 44.1 kHz and added to the mix. Rings
// sit between the stages so each runs at its own pace.
#pragma once

#include "sound/VoiceCodec.h"

#include <cstdint>
#include <vector>

// A byte ring: writes wrap and overwrite; a read takes all it asks for or nothing.
class hxVoiceRing {
public:
    void Allocate(int bytes);
    void Free();
    void Clear() { read = write = used = 0; }
    int Size() const { return static_cast<int>(data.size()); }
    int Available() const { return used; }
    int Room() const { return Size() - used; }
    void Write(const void* bytes, int count);
    bool Read(void* bytes, int count);
    // The bytes at the read position without taking them.
    bool Peek(void* bytes, int count) const;

private:
    std::vector<uint8_t> data;
    int read = 0;
    int write = 0;
    int used = 0;
};

constexpr int VOICE_CHANNELS = 3;
constexpr int VOICE_MIC_RING_BYTES = 8640;
constexpr int VOICE_ENCODED_RING_BYTES = 432;
constexpr int VOICE_PCM_RING_BYTES = 51840;
constexpr int VOICE_FLOAT_RING_BYTES = 196608;
// The silence written when talking stops, so the codec's last frames go out.
constexpr int VOICE_FLUSH_BYTES = 2160;
// Client numbers a voice may come from.
constexpr int VOICE_MAX_CLIENTS = 32;
// Bytes of 7751 Hz samples queued on an OpenAL source at a time.
constexpr int VOICE_OPENAL_BLOCK_BYTES = 2160;

class hxVoiceChat {
public:
    // Opens the recording device when asked to; false leaves voice chat off.
    bool Init(bool openDevice);
    void Shutdown();
    // The talk and test keys' state; the input level while testing.
    float UpdateRecording(bool talk, bool test);
    // Encoded bytes of the microphone, at most size; 0 within the latency after talking starts.
    int ReadEncoded(void* buffer, int size);
    void QueueReceived(int client, const char* data, int size);
    void DecodeReceived();
    void ResampleToFloat();
    void MixVoice(float* mixBuffer, int speakers);
    // With OpenAL output: each channel's decoded voice queued on its source in blocks.
    void StreamToOpenAL();
    // The channels' OpenAL sources and buffers, made once the output is OpenAL.
    bool OpenALPlayback();
    // Samples as the recording device delivers them (16-bit mono at 7751 Hz), scaled by the
    // microphone volume.
    void AppendRecorded(const int16_t* samples, int count);
    // The microphone volume, 0 to 1 (clamped; not a number counts as 0). The capture devices
    // here offer no volume control of their own, so the volume is a gain on each recorded sample;
    // it outlives Init and Shutdown as a device's control would.
    void SetMicVolume(float level);
    float MicVolume() const { return micVolume; }
    int ChannelClient(int channel) const;
    int State() const { return state; }

    hxVoiceRing micRing;
    hxVoiceRing encodedRing[VOICE_CHANNELS];
    hxVoiceRing pcmRing[VOICE_CHANNELS];
    hxVoiceRing floatRing[VOICE_CHANNELS];

private:
    // Takes what the recording device holds into micRing.
    void PollDevice();
    // Level and loudness of a block read from the microphone, as the encoder gets it.
    void ProcessMicInput(int16_t* samples, int count);
    void StopRecording();

    hxVoiceEncoder encoder;
    hxVoiceDecoder decoders[VOICE_CHANNELS];
    int channelClient[VOICE_CHANNELS] = {-1, -1, -1};
    int state = 0;   // 0 idle, 1 talking, 2 testing, 3 sending the rest after talking
    int recordStart = 0;
    bool levelWanted = false;
    float inputLevel = 0.0f;
    float micVolume = 1.0f;
    void* captureDevice = nullptr;   // OpenAL's capture device
    // SDL's recording device, which serves when the mix goes out through SDL; 0 for none.
    uint32_t sdlCaptureDevice = 0;
    bool OpenSDLCapture();
    void StartCapture();
    void StopCapture();
    int sources[VOICE_CHANNELS] = {-1, -1, -1};
    uint32_t buffers[VOICE_CHANNELS][2] = {};
    bool playing[VOICE_CHANNELS] = {};
};

extern hxVoiceChat voiceChat;
