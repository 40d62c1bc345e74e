// The flag games' match state: both flags and the assault point owners, their tagged items in
// message 21, the capture limit, and a client's flag notices and announcements.
#include "baselib/msg/BitMsg.h"
#include "framework/Common.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/mp/GameState.h"

namespace {

// Grace before a match ends on the capture limit or a sudden-death lead.
constexpr int CAPTURE_LIMIT_GRACE_MS = 750;
// Tags 0 and 1 carry the two flags and tags 2 to 6 the five assault points. PackState and
// UnpackState must agree on these numbers and on the payload sizes, since no item carries its own
// length.
constexpr int TAG_FLAG_MARINE = 0;
constexpr int TAG_FIRST_ASSAULT_POINT = 2;

hxMultiplayerGame& Match() { return gameLocal.multiplayerGame; }

// An absent key reads as 0, which Run takes as having no capture limit.
int ServerInfoInt(const char* key) { return gameLocal.serverInfo.GetInt(key, "0"); }

// Falls back to the key itself, so callers get printable text even before common exists or when
// the lookup yields null.
const char* Localized(const char* key) {
    const char* text = common != nullptr ? common->GetLocalizedString(key) : nullptr;
    return text != nullptr ? text : key;
}

bool OneFlagGame() { return gameLocal.gameType == 5 || gameLocal.gameType == 7; }

// The range check must come before the array access, and the type check before the cast. Callers
// get null for an empty slot or one holding something other than a player.
hxPlayer* PlayerAt(int clientNum) {
    if (clientNum < 0 || clientNum >= MAX_CLIENTS) return nullptr;
    hxEntity* entity = gameLocal.entities[clientNum];
    return entity != nullptr && entity->IsType(hxPlayer::Type) ? static_cast<hxPlayer*>(entity) : nullptr;
}

}  // namespace

// MakePrevious is called from this constructor because virtual calls already reach this class's
// overrides here. During the base constructor a call to NewPrevious would still create a plain
// wzGameState, which the IsType checks below would reject as a previous copy.
wzCTFGameState::wzCTFGameState(bool track) : wzGameState(track) { MakePrevious(); }

void wzCTFGameState::ClearFlags() {
    for (FlagStatus& flag : flagStatus) flag = FlagStatus{};
    for (int& owner : apState) owner = AP_NOBODY;
}

void wzCTFGameState::Clear() {
    wzGameState::Clear();
    ClearFlags();
    // Resetting the previous copy as well leaves the flags and points of both equal, so PackState
    // then writes items only for what changes after the reset.
    if (previousState != nullptr) previousState->Clear();
}

void wzCTFGameState::CopyTo(wzGameState& to) const {
    wzGameState::CopyTo(to);
    // The base fields are copied whatever the target's class; the cast below is valid only for an
    // object that reports this exact type.
    if (!to.IsType(TYPE)) return;
    auto& other = static_cast<wzCTFGameState&>(to);
    for (int i = 0; i < 2; i++) other.flagStatus[i] = flagStatus[i];
    for (int i = 0; i < MAX_ASSAULT_POINTS; i++) other.apState[i] = apState[i];
}

// Anything added to the replicated data has to be compared here as well as copied in CopyTo, or a
// change to it alone would not count as a difference.
bool wzCTFGameState::SameAs(const wzGameState& other) const {
    if (!wzGameState::SameAs(other) || !other.IsType(TYPE)) return false;
    const auto& ctf = static_cast<const wzCTFGameState&>(other);
    for (int i = 0; i < 2; i++) {
        if (!(flagStatus[i] == ctf.flagStatus[i])) return false;
    }
    for (int i = 0; i < MAX_ASSAULT_POINTS; i++) {
        if (apState[i] != ctf.apState[i]) return false;
    }
    return true;
}

void wzCTFGameState::SetFlagState(int team, int state) {
    // The cast to unsigned turns a negative team into a huge number, so one comparison rejects
    // both ends of the range. On a client the call does nothing, as its state comes from
    // UnpackState.
    if (!gameLocal.isServer || unsigned(team) >= 2u) return;
    flagStatus[team].state = state;
}

void wzCTFGameState::SetFlagCarrier(int team, int clientNum) {
    if (unsigned(team) >= 2u) return;
    // State and carrier are set separately but compared and sent as one FlagStatus, so a new
    // carrier alone is enough to make PackState send the flag's item.
    flagStatus[team].clientNum = clientNum;
}

// =============================================================================================
// Message 21
// =============================================================================================

void wzCTFGameState::PackState(hxBitMsg& msg) {
    // Without a previous copy of this class there is nothing to compare with, so all seven items
    // are written: two flags of 3 bytes and five points of 2 bytes, 16 bytes in total. UnpackState
    // lets the base class read its part first, so these items have to follow that part.
    const auto* previous = previousState != nullptr && previousState->IsType(TYPE)
                               ? static_cast<const wzCTFGameState*>(previousState)
                               : nullptr;
    for (int team = 0; team < 2; team++) {
        if (previous != nullptr && flagStatus[team] == previous->flagStatus[team]) continue;
        msg.WriteBits(TAG_FLAG_MARINE + team, 8);
        msg.WriteBits(flagStatus[team].state & 0xff, 8);
        // The mask fits the carrier into one byte: -1, for no carrier, travels as 255.
        msg.WriteBits(flagStatus[team].clientNum & 0xff, 8);
    }
    for (int i = 0; i < MAX_ASSAULT_POINTS; i++) {
        if (previous != nullptr && apState[i] == previous->apState[i]) continue;
        msg.WriteBits(TAG_FIRST_ASSAULT_POINT + i, 8);
        msg.WriteBits(apState[i] & 0xff, 8);
    }
}

bool wzCTFGameState::UnpackState(hxBitMsg& msg) {
    if (!wzGameState::UnpackState(msg)) return false;
    // Whole tags only: the padding of the last byte is not an item.
    while (msg.GetRemainingReadBits() >= 8) {
        // The loop has no item count to go by; it reads tags until less than a byte is left. Items
        // may come in any order, and a repeated tag simply overwrites the earlier value.
        const int tag = msg.ReadBits(8);
        if (tag == 0 || tag == 1) {
            // The two payload bytes are checked before either is read, so a truncated item never
            // changes the flag. Items read earlier in the message stay stored, while returning
            // false skips the HUD update at the end.
            if (msg.GetRemainingReadBits() < 16) {
                gameLocal.Error("wzCTFGameState::UnpackState() - flag item %d cut short\n", tag);
                return false;
            }
            int state = msg.ReadBits(8);
            const int carrier = msg.ReadBits(8);
            // A state the flag cannot have is read as at its base.
            if (state > FLAGSTATE_TAKEN_MARINE) state = FLAGSTATE_AT_BASE;
            flagStatus[tag].state = state;
            flagStatus[tag].clientNum = carrier;
        } else if (tag >= TAG_FIRST_ASSAULT_POINT && tag < TAG_FIRST_ASSAULT_POINT + MAX_ASSAULT_POINTS) {
            if (msg.GetRemainingReadBits() < 8) {
                gameLocal.Error("wzCTFGameState::UnpackState() - assault point item %d cut short\n", tag);
                return false;
            }
            // Tag 2 is point 0 and tag 6 is point 4; the range test above keeps the index within
            // the array.
            apState[tag - TAG_FIRST_ASSAULT_POINT] = msg.ReadBits(8);
        } else {
            gameLocal.Error("wzCTFGameState::UnpackState() - Unknown data identifier '%d'\n", tag);
            return false;
        }
    }
    // The HUD's view of the flags follows what arrived.
    hxMultiplayerGame& match = Match();
    // Both teams are copied on every message, including a flag that had no item in it.
    for (int team = 0; team < 2; team++) {
        match.flagState[team] = flagStatus[team].state;
        // A carrier sent as -1 arrives as 255 and stays 255 in flagStatus; only this copy turns a
        // number outside the client range back into -1.
        match.flagCarrier[team] = flagStatus[team].clientNum < MAX_CLIENTS ? flagStatus[team].clientNum : -1;
    }
    return true;
}

// =============================================================================================
// Server rules
// =============================================================================================

void wzCTFGameState::Run() {
    RunCommon();
    hxMultiplayerGame& match = Match();
    const int now = gameLocal.gameTime;
    const int limit = ServerInfoInt("si_captureLimit");
    const int s0 = match.teamScore[0];
    const int s1 = match.teamScore[1];
    int leading = -1;
    // With a limit of 0 or less, leading stays -1, and only the time limit can end regular play.
    if (limit > 0) {
        if (s0 >= limit) leading = 0;
        else if (s1 >= limit) leading = 1;
    }
    const bool tied = s0 == s1;
    // A known winner ends the match once the grace has passed.
    auto graceThenReview = [&](const char* message, int leader) {
        // Zero means no grace is running. The first call starts it and later frames call again
        // until it has passed: started at 10000 it is set to 10750, and the strict comparison ends
        // the match on the first frame after 10750.
        if (fragLimitTimeout == 0) {
            gameLocal.DeveloperPrintf(message, leader);
            fragLimitTimeout = now + CAPTURE_LIMIT_GRACE_MS;
        }
        if (fragLimitTimeout < now) {
            NewState(GAMESTATE_GAMEREVIEW);
            match.PrintMessageEvent(-1, hxMultiplayerGame::MSG_CAPTURE_LIMIT, leader, -1);
        }
    };
    if (currentState == GAMESTATE_GAMEON) {
        if (leading >= 0 && !tied) {
            graceThenReview("enter capture limit timeout, team %d is leader\n", leading);
        } else if (fragLimitTimeout != 0) {
            // Reached when a grace was running but there is no longer a single winner. With a
            // limit of 5, a score of 5:4 that becomes 5:5 within the grace goes to sudden death;
            // in either case the timer is cleared.
            if (tied && limit > 0 && s0 >= limit) NewState(GAMESTATE_SUDDENDEATH);
            fragLimitTimeout = 0;
        } else if (match.TimeLimitHit()) {
            match.PrintMessageEvent(-1, hxMultiplayerGame::MSG_TIME_LIMIT, -1, -1);
            if (!tied) {
                NewState(GAMESTATE_GAMEREVIEW);
            } else {
                fragLimitTimeout = 0;
                NewState(GAMESTATE_SUDDENDEATH);
            }
        } else if (tied && leading >= 0) {
            // Both teams stand level at the limit with no grace running. Setting the timer makes
            // the next frame take the branch above, which enters sudden death at once if the tie
            // still holds, without waiting out the 750 ms.
            fragLimitTimeout = now + CAPTURE_LIMIT_GRACE_MS;
        }
    } else if (currentState == GAMESTATE_SUDDENDEATH) {
        // The capture limit plays no part here: any lead starts the grace. If the scores draw
        // level before it ends, the timer is cleared, so the next lead gets a full grace again.
        if (s0 != s1) {
            graceThenReview("enter sudden death FragLeader timeout, team %d is leader\n", s1 >= s0 ? 1 : 0);
        } else if (fragLimitTimeout != 0) {
            match.PrintMessageEvent(-1, hxMultiplayerGame::MSG_LEAD_LOST, -1, -1);
            fragLimitTimeout = 0;
        }
    }
}

// =============================================================================================
// Client reactions
// =============================================================================================

void wzCTFGameState::GameStateChanged() {
    wzGameState::GameStateChanged();
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr) {
        // With no local player, the reactions are worked out from the point of view of the
        // followed client, if that slot holds a player.
        const int followed = gameLocal.followedClient;
        if (followed >= 0 && followed < MAX_CLIENTS) player = PlayerAt(followed);
    }
    if (player == nullptr) {
        gameLocal.Warning("wzCTFGameState::GameStateChanged() - NULL local player\n");
        return;
    }
    if (previousState == nullptr || !previousState->IsType(TYPE)) return;
    const auto& previous = static_cast<const wzCTFGameState&>(*previousState);
    const bool stateChanged = currentState != previous.currentState;
    // An inactive previous state marks the first state received. Its flags are news to this client
    // but not events that just happened, so FlagChanged leaves out the sounds.
    const bool quiet = previous.currentState == GAMESTATE_INACTIVE;
    for (int team = 0; team < 2; team++) {
        if (flagStatus[team] == previous.flagStatus[team]) continue;
        // Flag changes that arrive together with a change of match state, such as warmup to
        // countdown, get no reaction at all. The first state is exempt so that the HUD still
        // learns where the flags are.
        if (stateChanged && !quiet) continue;
        FlagChanged(player, team, previous.flagStatus[team], quiet);
    }
}

void wzCTFGameState::FlagChanged(hxPlayer* player, int team, const FlagStatus& previous, bool quiet) {
    hxMultiplayerGame& match = Match();
    hxUserInterface* hud = player->mpHud;
    const float now = float(gameLocal.gameTime);
    const bool spectating = player->spectating;
    const bool localTeam = team == player->team;
    auto schedule = [&](int sound, bool interruptible = true) {
        match.ScheduleAnnouncerSound(sound, now, -1, interruptible);
    };
    // Spectators get no notice text, whereas hudEvent below still reaches their HUD.
    auto notice = [&](const char* key) {
        if (hud == nullptr || spectating) return;
        hud->SetStateText("main_notice_text", Localized(key));
        hud->NotifyStateChanged(gameLocal.gameTime);
        hud->ForwardNamedEvent("main_notice");
    };
    auto hudEvent = [&](int hudTeam, const char* event) {
        if (hud == nullptr) return;
        hud->SetStateInteger("team", hudTeam);
        hud->NotifyStateChanged(gameLocal.gameTime);
        hud->ForwardNamedEvent(event);
    };

    int state = flagStatus[team].state;
    int perspective = team;
    // In a one-flag game the two team-specific taken states are folded into FLAGSTATE_TAKEN, and
    // the team moves into perspective: state 3 gives 1, state 4 gives 0. In the other games these
    // states match no case below and cause no reaction.
    if (OneFlagGame() && (state == FLAGSTATE_TAKEN_VORNAK || state == FLAGSTATE_TAKEN_MARINE)) {
        perspective = state == FLAGSTATE_TAKEN_VORNAK ? 1 : 0;
        state = FLAGSTATE_TAKEN;
    }
    switch (state) {
        case FLAGSTATE_DROPPED:
            if (quiet) break;
            if (!spectating) {
                // team is the flag's owner, so when the player's own flag is dropped it was an
                // enemy who carried it.
                schedule(localTeam ? hxMultiplayerGame::AS_ENEMY_DROPS_FLAG : hxMultiplayerGame::AS_YOUR_TEAM_DROPS_FLAG);
            }
            hudEvent(team, "flagDrop");
            notice(localTeam ? "#str_107723" : "#str_104420");
            break;
        case FLAGSTATE_TAKEN:
            // A player on the perspective team is told that the enemy has the flag; otherwise the
            // carrier is addressed personally and teammates hear the team version. For a first
            // state the sounds are held back, but the first two cases still show their notice.
            if (perspective == player->team) {
                if (!spectating && !quiet) schedule(hxMultiplayerGame::AS_ENEMY_HAS_FLAG);
                notice("#str_107722");
            } else if (flagStatus[team].clientNum == gameLocal.localClientNum) {
                if (!quiet) schedule(hxMultiplayerGame::AS_YOU_HAVE_FLAG);
                notice("#str_104419");
            } else if (!quiet && !spectating) {
                schedule(hxMultiplayerGame::AS_YOUR_TEAM_HAS_FLAG);
            }
            hudEvent(perspective, "flagTaken");
            break;
        case FLAGSTATE_AT_BASE:
            if (!quiet && !spectating) {
                // A flag that goes from taken straight to its base counts as a capture if the
                // other team, 1 - team, can capture; coming from dropped it was returned. The
                // score sound is scheduled as not interruptible, unlike the other announcements
                // here.
                if (previous.state == FLAGSTATE_TAKEN && match.CanCapture(1 - team)) {
                    schedule(localTeam ? hxMultiplayerGame::AS_ENEMY_SCORE : hxMultiplayerGame::AS_YOU_SCORE, false);
                } else if (previous.state == FLAGSTATE_DROPPED) {
                    schedule(localTeam ? hxMultiplayerGame::AS_YOUR_FLAG_RETURNED
                                       : hxMultiplayerGame::AS_ENEMY_RETURNS_FLAG);
                }
            }
            hudEvent(team, "flagReturn");
            break;
        default:
            break;
    }
}
