// hxAI's voice lines: a line named by a spawn key, spoken by the head's lip sync when there is a
// head, else played on the voice channel. Also what the AI answers when a player talks to it:
// follow lines, talk lines in stages, busy lines.
#include "framework/decl/DeclManager.h"
#include "matchmod/af/AFEntity.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AI.h"

#include <algorithm>

namespace {

// A name that names no sound still plays: the declaration manager's default sound, which tells
// whoever listens that a line is missing.
const hxSoundShader* VoiceLineSound(const char* lineName) {
    if (lineName == nullptr || lineName[0] == '\0' || declManager == nullptr) return nullptr;
    return declManager->FindSound(lineName, true);
}

// The talk stage of a talk count: 1 "primary", 2 "secondary", 3 and on "loop1", "loop2", ...
hxStr TalkStageName(int count) {
    if (count == 1) return hxStr("primary");
    if (count == 2) return hxStr("secondary");
    if (count < 1) return hxStr("None");
    hxStr name;
    FormatToStr(name, "loop%d", count - 2);
    return name;
}

// The team clocks exist for the two game teams only; an AI of another team answers freely.
int32_t* TeamTalkClock(int team) { return team == 0 || team == 1 ? &aiRegistry.nextTalkTime[team] : nullptr; }

}  // namespace

bool hxAI::SpeakLine(const char* lineName) {
    if (lineName == nullptr || lineName[0] == '\0') return false;
    hxEntity* headEntity = head.GetEntity();
    if (headEntity != nullptr && headEntity->IsType(hxAFAttachment::Type)) {
        // The head's phrase plays the line's sound and moves the mouth with it.
        speakTime = BeginLipSyncPhrase(lineName) + gameLocal.gameTime;
        return true;
    }
    const hxSoundShader* shader = VoiceLineSound(lineName);
    if (shader == nullptr) return false;
    int length = 0;
    hxEntity* speaker = headEntity != nullptr ? headEntity : this;
    speakTime = 0;
    if (!speaker->StartSoundShaderOnChannel(shader, AI_SND_CHANNEL_VOICE, 8192, false, &length)) length = 0;
    speakTime = length + gameLocal.gameTime;
    return true;
}

bool hxAI::Speak(const char* lipsyncKey, bool random) {
    if (lipsyncKey == nullptr) return false;
    const char* line;
    if (random) {
        if (spawnArgs.MatchPrefix(lipsyncKey) == nullptr) return false;
        line = spawnArgs.RandomPrefixValue(lipsyncKey, gameLocal.random, "");
    } else {
        line = spawnArgs.GetString(lipsyncKey, "");
    }
    if (line == nullptr || line[0] == '\0') return false;
    return SpeakLine(line);
}

// ---- Talking to the AI ----------------------------------------------------------------------------
// The counts only grow: an AI answers at most three talk lines and four busy lines in its life.

void hxAI::SetLeaderAndSpeak(hxEntity* user) {
    if (aifl.dead) return;
    ExecScriptFunc(AISCRIPT_ONCLICK);
    const int32_t now = gameLocal.gameTime;
    int32_t* teamClock = TeamTalkClock(team);
    if (aifl.action || (speakTime != 0 && now < speakTime) || (teamClock != nullptr && now < *teamClock) ||
        IsConcealed()) {
        return;
    }
    int state = talkState;
    if (aifl.scripted && (state == TALKSTATE_TALK || state == TALKSTATE_FOLLOW)) state = TALKSTATE_BUSY;
    switch (state) {
        case TALKSTATE_FOLLOW:
            // The handle is written directly: following a player never re-plans through SetLeader.
            if (leader.GetEntity() != user) {
                leader.Set(user);
                Speak("lipsync_follow", true);
            } else {
                leader = hxEntityHandle();
                Speak("lipsync_stopfollow", true);
            }
            break;
        case TALKSTATE_TALK: {
            if (talkCount > 2) return;
            if (teamClock != nullptr) *teamClock = now + 2000;
            talkTarget.Set(user);
            talkCount++;
            hxStr line;
            for (;;) {
                const hxStr stage = TalkStageName(talkCount);
                hxStr key;
                FormatToStr(key, "lipsync_%stalk_%s", passive.prefix.Text(), stage.Text());
                line = spawnArgs.GetString(key.Text(), "");
                if (line.Length() == 0) {
                    FormatToStr(key, "lipsync_talk_%s", stage.Text());
                    line = spawnArgs.GetString(key.Text(), "");
                }
                if (line.Length() != 0) break;
                if (talkCount == 3) return;
                talkCount = std::min(talkCount + 1, 3);
            }
            SpeakLine(line.Text());
            if (speakTime > now) passive.talkTime = speakTime;
            break;
        }
        case TALKSTATE_BUSY: {
            if (busyCount > 3) return;
            busyCount++;
            hxStr key;
            FormatToStr(key, "lipsync_busy_%d", busyCount);
            const char* line = spawnArgs.GetString(key.Text(), "");
            if (line[0] != '\0') {
                SpeakLine(line);
            } else {
                busyCount = 999;
            }
            break;
        }
        default:
            break;
    }
}
