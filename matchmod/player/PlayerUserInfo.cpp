// The user info of the player's client turned into player state: the drawn gun, the handicap,
// the limits, the wish to spectate, readiness, team, chat and the hitscan tint. The dictionary
// comes from the client, so every number is read defensively.
#include "framework/Common.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLanguageText.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/IconManager.h"
#include "matchmod/player/Player.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int GUARD_POWERUP = 8;
constexpr int GUARD_LIMIT = 200;
constexpr const char* DEFAULT_TINT = "81 1 1 1";
// Announcer sounds of joining a team.
constexpr int SOUND_JOINED_MARINE = 28;
constexpr int SOUND_JOINED_VORNAK = 29;

bool IsTeamGame(int type) { return type == 3 || type == 4 || type == 5 || type == 6 || type == 8; }

// The leading decimal number of the text as a handicap: beyond the int range it counts as out of
// range (full strength), as does any result outside (0, 1).
float HandicapFromText(const char* text) {
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text) return 1.0f;   // no number reads as 0
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX) return 1.0f;
    const float handicap = float(int(value)) / 100.0f;
    return handicap <= 0.0f || handicap >= 1.0f ? 1.0f : handicap;
}

// Four finite numbers, or false.
bool ReadFourNumbers(const char* text, float out[4]) {
    const char* p = text;
    for (int i = 0; i < 4; i++) {
        char* end = nullptr;
        const float value = std::strtof(p, &end);
        if (end == p || !std::isfinite(value)) return false;
        out[i] = value;
        p = end;
    }
    return true;
}

}  // namespace

hxVec4 hxPlayer::HitscanTintFromText(const char* text) {
    float hsv[4];
    // A sector of NaN or infinity has no int: such text takes the default colour.
    if (text == nullptr || !ReadFourNumbers(text, hsv)) ReadFourNumbers(DEFAULT_TINT, hsv);
    const hxVec3 rgb = TintFromHsv(hsv[0], hsv[1], hsv[2]);
    return hxVec4(rgb.x, rgb.y, rgb.z, 1.0f);
}

bool hxPlayer::ApplyUserInfo(const hxDict&) { return UpdateUserInfo(); }

bool hxPlayer::UpdateUserInfo() {
    if (entityNumber == NO_ENTITY_NUM) {
        showGun = ui_showGun.BoolValue();
        wantSpectate = true;
        followedClient = entityNumber;
        return false;
    }
    hxDict* info = UserInfo();
    if (info == nullptr) return false;
    bool modified = false;

    showGun = info->GetBool("ui_showGun", "0");
    if (!gameLocal.isMultiplayer) {
        handicap = 1.0f;
        return false;
    }
    handicap = HandicapFromText(info->GetString("ui_handicap", "100"));

    if (PowerupActive(GUARD_POWERUP)) {
        inventory.maxHealth = GUARD_LIMIT;
        inventory.maxArmor = GUARD_LIMIT;
    } else if (const hxDict* def = gameLocal.FindEntityDefDict(DefNameOf(), false)) {
        inventory.maxHealth = def->GetInt("maxhealth", "100");
        inventory.maxArmor = def->GetInt("maxarmor", "100");
    }

    const wzGameState* match = gameLocal.multiplayerGame.GameState();
    const int matchState = match != nullptr ? match->currentState : GAMESTATE_INACTIVE;
    const bool wants = hxStr::CompareNoCase(info->GetString("ui_spectate"), "Spectate") == 0;
    if (gameLocal.serverInfo.GetBool("si_spectators")) {
        if (matchState == hxMultiplayerGame::wzGameState::SUDDEN_DEATH && !wants && wantSpectate) {
            info->Set("ui_spectate", "Spectate");
            modified = true;
        } else {
            if (wants != wantSpectate && !wants) respawnPending = true;
            wantSpectate = wants;
        }
    } else {
        if (wants) {
            info->Set("ui_spectate", "Play");
            modified = true;
        } else if (spectating) {
            respawnPending = true;
        }
        wantSpectate = false;
    }

    if (gameLocal.serverInfo.GetBool("si_useReady")) {
        const bool ready = hxStr::CompareNoCase(info->GetString("ui_ready"), "Ready") == 0;
        // A player the server forced ready stays ready whatever "ui_ready" says: no line tells
        // the others otherwise.
        if (ready != isReady && !forcedReady && matchState == hxMultiplayerGame::wzGameState::WARMUP &&
            !wantSpectate) {
            // The language text is never a format: its slots take the name, then the word.
            const hxStr line = FillLanguageText(LocalizedText("#str_107180"),
                                                {info->GetString("ui_name"),
                                                 LocalizedText(ready ? "#str_104300" : "#str_104301")});
            gameLocal.multiplayerGame.PrintChatLine(line.Text());
        }
        isReady = ready;
    }

    const bool teamGame = IsTeamGame(gameLocal.gameType);

    if (teamGame) {
        int wanted = hxStr::CompareNoCase(info->GetString("ui_team"), "Vornak") == 0 ? 1 : 0;
        if (wanted != lastTeam) {
            team = wanted;
            if (gameLocal.isServer) {
                const int balanced = gameLocal.multiplayerGame.AutoBalanceTeam(wanted, this);
                if (balanced != wanted && (balanced == 0 || balanced == 1)) {
                    const char* name = balanced == 1 ? "Vornak" : "Marine";
                    info->Set("ui_team", name);
                    if (IsLocalClient()) ui_team.SetString(name);
                    team = balanced;
                    modified = true;
                    // Without a word the refused player reads only that its user info changed.
                    char line[128];
                    std::snprintf(line, sizeof(line),
                                  "Team balance is on: you stay with the %s team until the teams even out.",
                                  balanced == 1 ? "Vornak" : "Marine");
                    gameLocal.multiplayerGame.PrintMessage(entityNumber, line);
                }
            }
            if (team != lastTeam) {
                if (gameLocal.isServer) gameLocal.multiplayerGame.SwitchPlayerTeam(entityNumber, lastTeam, team);
                if (IsLocalClient()) {
                    hxMultiplayerGame& match = gameLocal.multiplayerGame;
                    match.RemoveAnnouncerSound(SOUND_JOINED_MARINE);
                    match.RemoveAnnouncerSound(SOUND_JOINED_VORNAK);
                    if (!wantSpectate) {
                        match.ScheduleAnnouncerSound(team == 1 ? SOUND_JOINED_VORNAK : SOUND_JOINED_MARINE,
                                                     float(gameLocal.gameTime + 500));
                    }
                }
                // Team-mate icons follow the new sides at once, not at the next icon pass.
                iconManagerLocal.UpdateTeamIcons();
                lastTeam = team;
                InitMultiplayerHud();
                if (mpHud != nullptr) {
                    mpHud->SetStateInteger("playerteam", team);
                    mpHud->ForwardNamedEvent("TeamChange");
                }
            }
        }
        if (gameLocal.isServer) {
            if (wantSpectate) {
                teamJoinUnannounced = false;
            } else {
                gameLocal.multiplayerGame.AnnounceTeamJoin(entityNumber);
            }
        }
    }

    UpdateModelSetup(false);

    if ((gameLocal.isServer && gameLocal.IsClientInGame(entityNumber)) || (gameLocal.isClient && IsLocalClient())) {
        isChatting = info->GetInt("ui_chat", "0") != 0;
        // A dead player is not typing.
        if (isChatting && HasStateBit(PLAYER_STATEBIT_DEAD)) {
            isChatting = false;
            info->Set("ui_chat", "0");
            modified = true;
        }
    }

    hitscanTint = HitscanTintFromText(info->GetString("ui_hitscanTint", DEFAULT_TINT));
    return modified;
}
