// Arbitrary bytes as other players' voice: queued for arbitrary client numbers and sizes, decoded,
// resampled and mixed; the decoder takes any 9 bytes.
#include "fuzz/support/FuzzServices.h"
#include "sound/VoiceChat.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Splits the input into records of a four-byte client number, a length byte and a payload, and
// runs each through queueing, decoding, resampling and mixing on one chat that lives across
// inputs. The same bytes then go frame by frame through a fresh decoder.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    static hxVoiceChat chat;
    static bool started = chat.Init(false);
    if (!started) return 0;
    alignas(16) static float mix[6 * 4096];
    size_t at = 0;
    while (at + 5 <= size) {
        int32_t client = 0;
        std::memcpy(&client, data + at, 4);
        const int length = data[at + 4];
        at += 5;
        const int take = static_cast<int>(size - at < static_cast<size_t>(length) ? size - at : length);
        // The length's top bit makes the size negative: 0x85 with 200 bytes left takes 133 and
        // passes -133.
        chat.QueueReceived(client, reinterpret_cast<const char*>(data + at), (length & 0x80) ? -take : take);
        at += static_cast<size_t>(take);
        chat.DecodeReceived();
        chat.ResampleToFloat();
        chat.MixVoice(mix, (length & 1) ? 6 : 2);
    }
    hxVoiceDecoder decoder;
    int16_t out[VOICE_FRAME_SAMPLES];
    for (size_t i = 0; i + VOICE_FRAME_BYTES <= size; i += VOICE_FRAME_BYTES) decoder.DecodeFrame(data + i, out);
    return 0;
}
