// Movement recording: one sample a frame of where the recorded entity is (or what the view
// looks at), its buttons and the impulses it issues, into a playback declaration that is written
// to its file when the recording ends.
#include "matchmod/edit/PlaybackRecorder.h"

#include "baselib/geometry/TraceModel.h"
#include "framework/Common.h"
#include "framework/UsercmdGen.h"
#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclPlayback.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/physics/ClipModel.h"
#include "renderer/world/RenderWorld.h"

#include <cmath>

namespace {

// Created on the first recorded frame, gone when the recording ends.
std::unique_ptr<wzPlaybackRecorder> recorder;

constexpr float VIEW_TRACE_RANGE = 2048.0f;
constexpr int VIEW_TRACE_CONTENTS = 0x801;

wzDeclPlayback* NewPlayback() {
    const hxStr name = declManager->MakeUniqueName(DECL_PLAYBACK, "playbacks/untitled");
    const hxStr fileName = name + ".playback";
    hxDecl* decl = declManager->CreateNewDecl(DECL_PLAYBACK, name.Text(), fileName.Text());
    if (decl == nullptr) return nullptr;
    decl->base->SaveToSourceFile();
    // Parsed again at once: a later look-up must not reparse over the samples being recorded.
    decl->Invalidate();
    decl->EnsureParsed();
    g_currentPlayback.SetInteger(decl->Index());
    return static_cast<wzDeclPlayback*>(decl);
}

}  // namespace

wzPlaybackRecorder::wzPlaybackRecorder() {
    startTime = gameLocal.gameTime;
    hxTraceModel box;
    box.SetupBox(hxBounds(hxVec3(-1.0f, -1.0f, -1.0f), hxVec3(1.0f, 1.0f, 1.0f)));
    traceModel = std::make_unique<hxClipModel>(box);
    if (declManager == nullptr) return;
    if (g_currentPlayback.IntegerValue() != 0) {
        // The declaration manager hands playbacks out read-only; recording is the one writer.
        playback = const_cast<wzDeclPlayback*>(declManager->PlaybackByIndex(g_currentPlayback.IntegerValue(), true));
    } else {
        playback = NewPlayback();
    }
    if (playback == nullptr) return;
    declManager->StartPlaybackRecord(playback);
    // Clearing the samples leaves the old length, which the finishing resample would run out to.
    playback->duration = 0.0f;
    common->Printf("Starting playback record to %s type %d\n", playback->GetName(), g_recordPlayback.IntegerValue());
}

wzPlaybackRecorder::~wzPlaybackRecorder() = default;

const wzPlaybackRecorder* wzPlaybackRecorder::Current() { return recorder.get(); }

void wzPlaybackRecorder::Finish() {
    if (recorder == nullptr) return;
    if (wzDeclPlayback* playback = recorder->playback; playback != nullptr && declManager != nullptr) {
        declManager->FinishPlayback(playback);
        // Written out, or the recording would live only until the declarations are reloaded.
        playback->flags |= PBCB_POSITION | PBCB_ANGLES | PBCB_BUTTONS;
        playback->RebuildText();
        playback->base->SaveToSourceFile();
    }
    recorder.reset();
    common->Printf("Stopping playback play/record\n");
}

void wzPlaybackRecorder::RecordFrame(const hxUserCmd& cmd, hxEntity* entity) {
    if (g_recordPlayback.IntegerValue() == 0) {
        Finish();
        return;
    }
    if (recorder == nullptr) recorder = std::make_unique<wzPlaybackRecorder>();
    recorder->Record(cmd, entity);
}

void wzPlaybackRecorder::PositionAndAngles(int type, hxEntity* entity, hxVec3& position, hxAngles& angles) const {
    position.Zero();
    angles = hxAngles(0.0f, 0.0f, 0.0f);
    if (entity == nullptr) return;
    if (type == 1 && entity->physics != nullptr) {
        position = entity->physics->OriginOf(0);
        angles = entity->physics->AxisOf(0).ToAngles();
    } else if (type == 2) {
        hxVec3 viewOrigin;
        hxMat3 viewAxis;
        gameLocal.GetPlayerView(&viewOrigin, &viewAxis);
        hxTrace trace{};
        gameLocal.Translation(entity, trace, viewOrigin, viewOrigin + viewAxis[0] * VIEW_TRACE_RANGE, traceModel.get(),
                              hxMat3::IDENTITY, VIEW_TRACE_CONTENTS, entity);
        if (trace.fraction != 1.0f) {
            position = trace.endPosition;
            angles = trace.contact.normal.ToAngles();
        }
    } else if (type == 3 && entity->IsType(hxPlayer::Type) && entity->physics != nullptr) {
        hxMat3 eyeAxis;
        static_cast<hxPlayer*>(entity)->EyePositionAndAxis(position, eyeAxis);
        angles = entity->physics->AxisOf(0).ToAngles();
    }
}

void wzPlaybackRecorder::Record(const hxUserCmd& cmd, hxEntity* entity) {
    wzPlaybackFrame sample{};
    PositionAndAngles(g_recordPlayback.IntegerValue(), entity, sample.origin, sample.angles);
    sample.buttons = static_cast<uint8_t>(cmd.buttons);
    // An impulse is issued once, on the command that flips the sequence bit.
    const int sequence = cmd.flags & 1;
    sample.impulse = sequence != lastImpulseSequence ? static_cast<uint8_t>(cmd.impulse) : 0;
    lastImpulseSequence = sequence;
    if (playback != nullptr && declManager != nullptr) {
        declManager->SetPlaybackData(playback, gameLocal.gameTime - startTime, -1, &sample);
    }
}

void wzPlaybackRecorder::DrawCurrent() {
    if (declManager == nullptr || gameLocal.renderWorld == nullptr) return;
    wzDeclPlayback* playback =
        const_cast<wzDeclPlayback*>(declManager->PlaybackByIndex(g_currentPlayback.IntegerValue(), true));
    if (playback == nullptr) return;
    const int end = static_cast<int>(std::lround(playback->duration * 1000.0f));
    const int frame = gameLocal.frameMsec;
    // A zero step would never leave the loop.
    const int step = frame * g_showPlayback.IntegerValue();
    wzPlaybackFrame previous{};
    declManager->GetPlaybackData(playback, -1, 0, 0, &previous);
    if (step > 0) {
        for (int t = frame; t < end; t += step) {
            wzPlaybackFrame sample{};
            declManager->GetPlaybackData(playback, -1, t, t, &sample);
            gameLocal.renderWorld->DrawDebugArrow(hxVec4(0.0f, 1.0f, 0.0f, 1.0f), previous.origin, sample.origin, 2,
                                                  frame);
            previous = sample;
        }
    }
    gameLocal.renderWorld->DrawDebugBounds(hxVec4(1.0f, 0.0f, 0.0f, 1.0f),
                                           hxBounds(playback->boundsMin, playback->boundsMax), playback->origin, 0,
                                           false);
}
