// Recorded movements an AI follows: the playback state that reads and blends the samples, and the
// scripted start of a playback move.
#include "framework/decl/DeclPlayback.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AI.h"
#include "matchmod/script/Event.h"

#include <algorithm>
#include <cmath>

namespace {

// The reader's button and impulse events reach the AI as a script event, late by the sample time.
void PostPlaybackEvent(int kind, float time, wzPlaybackFrame* frame) {
    hxAI* owner = static_cast<hxAI*>(frame->owner);
    // The entity's own event, by its name: button events are rare, the look-up is cheap.
    const hxEventDef* callbackEvent = hxEventDef::FindEvent("playbackCallback");
    if (owner == nullptr || callbackEvent == nullptr) return;
    owner->PostEventAfterSec(callbackEvent, time, kind, static_cast<int>(frame->changedButtons),
                             static_cast<int>(frame->impulse));
}

// A read past the end (or of a playback without samples) answers true.
bool ReadSample(const wzDeclPlayback* playback, int flags, int now, int last, wzPlaybackFrame& frame) {
    if (playback == nullptr || declManager == nullptr) return true;
    return declManager->GetPlaybackData(const_cast<wzDeclPlayback*>(playback), flags, now, last, &frame);
}

}  // namespace

bool wzAIPlaybackState::Start(const char* name, hxAI* owner, int newFlags, int blendFrames) {
    if (name == nullptr || name[0] == '\0') {
        playback = previousPlayback = nullptr;
        return true;
    }
    // A missing name plays the manager's default, which has no samples and so ends at once.
    const wzDeclPlayback* found = declManager != nullptr ? declManager->FindPlayback(name, true) : nullptr;
    if (g_showPlayback.IntegerValue() != 0) gameLocal.Printf("Starting playback: %s\n", name);

    previousStartTime = startTime;
    previousFlags = flags;
    previousPlayback = playback;
    previousOffset = offset;

    playback = found;
    flags = newFlags;
    startTime = gameLocal.gameTime;
    offset = hxVec3(0.0f, 0.0f, 0.0f);
    if ((flags & PLAYBACK_RELATIVE) != 0 && owner != nullptr && found != nullptr) {
        offset = owner->physicsObj.OriginOf(0) - found->origin;
    }
    blendDuration = blendFrames * gameLocal.frameMsec;
    return true;
}

bool wzAIPlaybackState::Advance(hxAI* owner, wzPlaybackFrame& sample) {
    const int now = gameLocal.gameTime;
    wzPlaybackFrame current{};
    current.owner = owner;
    current.callback = PostPlaybackEvent;
    const bool ended = ReadSample(playback, flags, now - startTime, lastUpdate - startTime, current);
    current.origin += offset;

    wzPlaybackFrame previous{};
    const int sinceStart = now - previousStartTime;
    const bool previousEnded = ReadSample(previousPlayback, previousFlags, sinceStart, sinceStart, previous);
    previous.origin += previousOffset;

    lastUpdate = now;
    if (g_showPlayback.IntegerValue() != 0 && playback != nullptr) {
        gameLocal.Printf("Running playback: %s at %.1f\n", playback->GetName(),
                         static_cast<double>(now - startTime) * 0.001);
    }

    const bool blending = !previousEnded && startTime + blendDuration >= now;
    if (ended) {
        playback = nullptr;
        if (blending) {
            sample = previous;
        } else {
            sample = wzPlaybackFrame{};
            previousPlayback = nullptr;
        }
    } else if (blending) {
        // A blend duration of 0 only blends in the frame it starts: that frame is all new.
        const float f = blendDuration > 0
                            ? std::clamp(static_cast<float>(now - startTime) / static_cast<float>(blendDuration), 0.0f, 1.0f)
                            : 1.0f;
        const float w = std::sin(f * hxMath::PI * 0.5f);
        sample.origin = previous.origin * (1.0f - w) + current.origin * w;
        sample.angles = previous.angles * (1.0f - w) + current.angles * w;
        sample.buttons = current.buttons;
        sample.impulse = current.impulse;
    } else {
        sample = current;
        previousPlayback = nullptr;
    }
    return ended;
}

bool hxAI::StartScriptedPlaybackMove(const char* keyName, int flags, int option) {
    if (!ScriptedBegin(false, false)) return false;
    const char* name = spawnArgs.GetString(keyName != nullptr ? keyName : "", "");
    // A key that names no recording with samples starts no move: the one under way stays.
    const wzDeclPlayback* recorded =
        name[0] != '\0' && declManager != nullptr ? declManager->FindPlayback(name, true) : nullptr;
    if (recorded == nullptr || recorded->positions.keyValues.Num() == 0 || !playbackMove.Start(name, this, flags, option)) {
        ClearScripted();
        return false;
    }
    move.goalEntity = hxEntityHandle();
    move.command = MOVE_PLAYBACK;
    move.moveType = MOVETYPE_PLAYBACK;
    move.fl.done = false;
    ChangeState("State_ScriptedPlaybackMove");
    QueueState("State_ScriptedStop");
    return true;
}
