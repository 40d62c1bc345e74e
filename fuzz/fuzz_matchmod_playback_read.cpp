// A playback declaration of arbitrary text read the way an AI follows it: the text is parsed,
// then an AI playback state starts on it (positions, angles, velocity, buttons and relative
// flags from the first byte), blends into it from a second start and steps through a bounded
// run of frames, the reader's button and impulse events handed to the posting callback. A text
// the parser refuses ends there; nothing is read outside the samples and nothing crashes.
#include "baselib/Exception.h"
#include "framework/decl/DeclPlayback.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AI.h"
#include "tests/support/PlaybackDecls.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr size_t MAX_TEXT = 4096;
constexpr int STEPS = 48;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    if (size < 1 || size > MAX_TEXT) return 0;
    const int flags = data[0] & (PBCB_POSITION | PBCB_ANGLES | PBCB_BUTTONS | PBCB_VELOCITY | PBCB_ACCELERATION |
                                 PBCB_ALIGN_VELOCITY);
    const int step = 1 + (data[0] >> 6) * 60;
    const std::string text = "playback fuzzed " + std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    hxPlaybackDecls decls;
    try {
        decls.Define("fuzzed", text);
    } catch (const hxException&) {
        return 0;
    }
    gameLocal.frameMsec = 16;
    gameLocal.gameTime = 1000;
    wzAIPlaybackState state;
    if (!state.Start("fuzzed", nullptr, flags, 0)) return 0;
    // A second start blends out of the first over ten frames.
    gameLocal.gameTime += 16;
    state.Start("fuzzed", nullptr, flags | wzAIPlaybackState::PLAYBACK_RELATIVE, 10);
    wzPlaybackFrame sample{};
    for (int i = 0; i < STEPS; i++) {
        gameLocal.gameTime += step;
        if (state.Advance(nullptr, sample)) break;
    }
    return 0;
}
