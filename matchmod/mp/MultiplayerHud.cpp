// The match's per-frame writers of a client's GUIs: the view with the open menu or the
// scoreboard, the multiplayer HUD overlay and the main menu while it is open.
#include "framework/Common.h"
#include "framework/async/NetworkSystem.h"
#include "framework/decl/DeclManager.h"
#include "gui/UserInterface.h"
#include "matchmod/edit/DebugHud.h"
#include "matchmod/game/GameLanguageText.h"
#include "matchmod/mp/MatchScreen.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/mp/StatManager.h"
#include "matchmod/mp/TourneyArena.h"
#include "renderer/Material.h"

#include <cstdio>
#include <cstring>

namespace {

using mp::hxRowText;

// The whole seconds a countdown shows: truncated, plus one; 0 once no time is left. Truncating a
// time already past towards zero would still show 1 for a second after the end, beside the clock
// bar's "--" for the same countdown.
int CountdownSeconds(int nextStateTime) {
    const int left = nextStateTime - gameLocal.gameTime;
    // With 2500 left this gives 3, with 999 it gives 1 and with 0 it gives 0. An exact 1000 still
    // shows 2, as the one is added after the division.
    return left < 1 ? 0 : left / 1000 + 1;
}

hxStr CountdownText(const wzGameState* state) {
    // A null state counts as one whose time is 0, which is already past, so the text shows 0
    // seconds.
    return FillLanguageText(mp::L("#str_107671"), {CountdownSeconds(state != nullptr ? state->nextStateTime : 0)});
}

// Line 0 of a spectator that wants to spectate: whom it follows.
hxStr FollowLine(const hxPlayer* player) {
    // Following its own number means following nobody: a spectating player gets the text for that,
    // and one that is not spectating yet gets an empty line.
    if (player->followedClient == player->entityNumber) return hxStr(player->spectating ? mp::L("#str_107673") : "");
    return FillLanguageText(mp::L("#str_107672"), {mp::NameOf(mp::PlayerInSlot(player->followedClient))});
}

const char* KeyFor(const char* binding) {
    // A binding without a key gives an empty string, never null, so the result can go straight
    // into a text.
    const char* key = common != nullptr ? common->GetKeyForBinding(binding) : nullptr;
    return key != nullptr ? key : "";
}

const wzTourneyArena* ArenaOf(const wzTourneyGameState* tourney, const hxPlayer* player) {
    if (tourney == nullptr || tourney->arenas == nullptr || player == nullptr) return nullptr;
    // Besides guarding the array this sorts out the waiting room, whose number is MAX_ARENAS, one
    // past the last arena. The returned pointer belongs to the tourney state and must not be
    // freed.
    if (player->arena < 0 || player->arena >= wzTourneyGameState::MAX_ARENAS) return nullptr;
    return &tourney->arenas[player->arena];
}

}  // namespace

// Separates the player that draws from the one whose view is shown; they differ when a spectator
// follows someone. False means that a player or its view could not be found and nothing was drawn.
// With a menu open the menu is drawn over the view, otherwise the scoreboard's turn comes.
bool hxMultiplayerGame::Draw(int clientNum) {
    hxEntity* entity = nullptr;
    if (clientNum == MAX_CLIENTS) {
        // MAX_CLIENTS is one past the last slot and does not index a client here; it selects the
        // viewer kept at NO_ENTITY_NUM.
        entity = gameLocal.entities[NO_ENTITY_NUM];
    } else if (clientNum >= 0 && clientNum < MAX_CLIENTS) {
        entity = gameLocal.entities[clientNum];
    }
    if (entity == nullptr || !entity->IsType(hxPlayer::Type)) return false;
    hxPlayer* drawing = static_cast<hxPlayer*>(entity);
    // A spectator following its own number has a free view: a relay viewer's number is 4095,
    // no client slot.
    hxPlayer* viewed = drawing->spectating && drawing->followedClient != drawing->entityNumber
                           ? mp::PlayerInSlot(drawing->followedClient)
                           : drawing;
    if (viewed == nullptr) return false;
    hxRenderViewParms* view = viewed->CameraViewOf();
    if (view == nullptr) return false;
    if (IsFlagGame(gameLocal.gameType)) {
        // Goes into the view's parameters before DrawView uses them; set later, the flags would
        // show a frame late.
        view->shaderParms[1] = flagState[0] != 0 ? 1.0f : 0.0f;
        view->shaderParms[2] = flagState[1] != 0 ? 1.0f : 0.0f;
    }
    // The view comes from the followed player, the overlay from the one that is watching.
    viewed->playerView.DrawView(drawing->hud);

    const int now = gameLocal.gameTime;
    if (currentMenu != MENU_NONE) {
        if (mainGui != nullptr) mainGui->SetStateText("spectext", mp::L(drawing->wantSpectate ? "#str_104249" : "#str_104250"));
        hxPlayer* local = gameLocal.GetLocalPlayer();
        // An open menu counts as chatting. The tests for isChatting and chatDisabled keep the
        // variable from being set again on each frame once the player is marked.
        if (local != nullptr && local->entityNumber != NO_ENTITY_NUM && !local->isChatting && !local->chatDisabled) {
            mp::SetCVarFlag("ui_chat", true);
            if (cvarSystem != nullptr) cvarSystem->SetModifiedFlags(512);
        }
        switch (currentMenu) {
        case MENU_MAIN:
            UpdateMainGui();
            if (mainGui != nullptr) mainGui->DrawFrame(now);
            break;
        case MENU_MSGMODE:
            if (msgModeGui != nullptr) msgModeGui->DrawFrame(now);
            break;
        case MENU_SUMMARY:
            if (statSummaryGui != nullptr) {
                // A state key of the page serves as the mark for its first frame: it reads 0 until
                // set here, so the chat gets the focus once and not on every frame.
                if (statSummaryGui->State().GetFloat("ready", "0") == 0.0f) {
                    statSummaryGui->SetStateReal("ready", 1.0f);
                    statSummaryGui->ForwardNamedEvent("chatFocus");
                    statSummaryGui->ApplyStateChange(now, false);
                }
                statSummaryGui->DrawFrame(now);
            }
            break;
        case MENU_BUY:
            if (buyMenuGui != nullptr) {
                // The items, figures and credits are refreshed on each frame before drawing, so a
                // purchase or a change of cash shows while the menu is open.
                UpdateBuyMenuItems();
                drawing->UpdateHudStats(buyMenuGui);
                buyMenuGui->ForwardNamedEvent("update_buymenu");
                const int credits = local != nullptr ? mp::WholeAmount(local->cash) : 0;
                buyMenuGui->SetStateText("field_credits", hxRowText("%i", credits));
                buyMenuGui->DrawFrame(now);
            }
            break;
        default:
            break;
        }
    } else {
        ShowScoreboard(drawing);
    }
    debugHud.Draw();
    return true;
}

// Rewrites the overlay's state on each call and applies it near the end. The player it describes
// is the local one or, without one, the followed client.
void hxMultiplayerGame::UpdateHud(hxUserInterface* gui) {
    if (gui == nullptr) return;
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr) player = mp::PlayerInSlot(gameLocal.GetFollowedClient());
    // Without a player to show the overlay keeps what it showed.
    if (player == nullptr) return;
    const int now = gameLocal.gameTime;
    const int state = CurrentMatchState();

    const int sinceLast = networkSystem != nullptr ? networkSystem->ClientGetTimeSinceLastPacket() : 0;
    // The time since the last packet is held against 500 times the timeout setting: a setting of
    // 10 raises the flag above 5000. A time of 0, as without a network system, never counts as
    // lag.
    gui->SetStateFlag("IsLagged", sinceLast > 0 && sinceLast > mp::CVarInt("net_clientServerTimeout") * 500);
    gui->SetStateInteger("marine_score", teamScore[0]);
    gui->SetStateInteger("vornak_score", teamScore[1]);
    gui->SetStateText("timeleft", GetTimeLeftText());

    if (gameLocal.isMultiplayer && gameLocal.gameType != GAME_TOURNEY && mp::ServerInfoInt("si_isBuyingEnabled") != 0) {
        // A spectator sees the cash of the player it follows, and 0 if that slot has no player.
        // Whether the buying hint is added still depends on the spectator's own CanBuy.
        const hxPlayer* owner = player->spectating ? mp::PlayerInSlot(player->followedClient) : player;
        const int amount = mp::WholeAmount(owner != nullptr ? owner->cash : 0.0f);
        if (player->CanBuy()) {
            gui->SetStateText("credits", hxRowText("%s %d  %s", mp::L("#str_122015"), amount, mp::L("#str_122016")));
        } else {
            gui->SetStateText("credits", hxRowText("%s %d", mp::L("#str_122015"), amount));
        }
    } else {
        gui->SetStateText("credits", "");
    }

    // Stays null in other game types, so the later tests for null also tell whether this is a
    // tourney.
    wzTourneyGameState* tourney = gameLocal.gameType == GAME_TOURNEY ? TourneyState() : nullptr;
    const wzTourneyArena* arena = ArenaOf(tourney, player);
    bool countingDown = state == GAMESTATE_COUNTDOWN;
    bool endless = state == GAMESTATE_WARMUP || state == GAMESTATE_SUDDENDEATH || state == GAMESTATE_GAMEREVIEW;
    // In a tourney the player's own arena may be in another phase than the match, so its state is
    // added to the two marks; it can set them but not clear them.
    if (arena != nullptr && player->arena != wzTourneyGameState::MAX_ARENAS) {
        if (arena->GetState() == 1) countingDown = true;
        if (arena->GetState() == 3) endless = true;
    }
    // The clock shows no end in two cases: no time limit is set and no countdown runs, or the
    // phase itself has no end, whatever the limit says.
    gui->SetStateFlag("infinity", (mp::ServerInfoInt("si_timeLimit") == 0 && !countingDown) || endless);

    if (gameLocal.gameType == 1) {
        if (rankedPlayers.Num() == 0) {
            for (const char* key : {"player1_name", "player1_score", "player1_rank", "player2_name", "player2_score",
                                    "player2_rank"}) {
                gui->SetStateText(key, "");
            }
        } else {
            const hxPlayer* leader = rankedPlayers[0].player;
            gui->SetStateText("player1_name", mp::NameOf(leader));
            gui->SetStateText("player1_score", hxRowText("%d", playerState[leader->entityNumber].fragCount));
            gui->SetStateText("player1_rank", "1.");
            const hxPlayer* second = nullptr;
            // The second line is for comparison with the leader. The leader itself and a spectator
            // see the runner-up, while anyone else sees their own standing: the fifth player has
            // rank 4 and reads "5.".
            if (leader == player || player->spectating) {
                second = rankedPlayers.Num() > 1 ? rankedPlayers[1].player : nullptr;
            } else {
                second = player;
            }
            // Happens when the leader is the only ranked player; the line is emptied so that an
            // earlier opponent does not stay on it.
            if (second == nullptr) {
                gui->SetStateText("player2_name", "");
                gui->SetStateText("player2_score", "");
                gui->SetStateText("player2_rank", "");
            } else {
                gui->SetStateText("player2_name", mp::NameOf(second));
                gui->SetStateText("player2_score", hxRowText("%d", playerState[second->entityNumber].fragCount));
                gui->SetStateText("player2_rank", hxRowText("%d.", second->rank + 1));
            }
        }
    }

    if (gameLocal.gameType == 8) {
        // The first call just records the scores. Without it, scores that already stood when the
        // overlay started would set off a pulse and a sound.
        if (!pulseScoresSeen) {
            pulseScoresSeen = true;
            pulseScores[0] = teamScore[0];
            pulseScores[1] = teamScore[1];
        }
        float* pulses[2] = {&marinePulse, &vornakPulse};
        // A changed score sets that team's pulse to 1, and each call without a change takes 5
        // percent off: after ten such calls about 0.6 is left. The fading therefore follows the
        // number of calls, not the clock.
        for (int t = 0; t < 2; t++) {
            if (teamScore[t] != pulseScores[t]) {
                *pulses[t] = 1.0f;
                player->StartSoundByKey(player->team == t ? "snd_dzpulse_happy" : "snd_dzpulse_unhappy", 0, 0, false, nullptr);
            } else {
                *pulses[t] *= 0.95f;
            }
        }
        gui->SetStateText("gameStatus", "");
        gui->SetStateReal("marine_pulse_amount", marinePulse);
        gui->SetStateReal("vornak_pulse_amount", vornakPulse);
        // Stored after both teams have been compared, so that a change counts in one call and not
        // in the next.
        pulseScores[0] = teamScore[0];
        pulseScores[1] = teamScore[1];
    }

    if (tourney != nullptr && player->arena == wzTourneyGameState::MAX_ARENAS) {
        int count = 0;
        for (int i = 0; i < rankedPlayers.Num(); i++) {
            const hxPlayer* waiting = rankedPlayers[i].player;
            // Walks the ranking, so the waiting players appear in rank order, and count numbers
            // their rows without gaps.
            if (waiting->arena != wzTourneyGameState::MAX_ARENAS) continue;
            gui->SetStateText(hxRowText("waitRoom_item_%d", count), mp::NameOf(waiting));
            count++;
        }
        // An empty row ends the list: with three waiting, rows 0 to 2 hold names and row 3 is
        // emptied, so a player who has left the room does not stay there.
        gui->SetStateText(hxRowText("waitRoom_item_%d", count), "");
        gui->SetStateFlag("waitroom", true);
        gui->SetStateInteger("num_waitroom_players", count);
    } else {
        gui->SetStateFlag("waitroom", false);
    }

    // All three start empty and are written to the page on every call, so a line that no case
    // below fills clears its earlier text.
    hxStr lines[3];
    const bool early = state == GAMESTATE_WARMUP || state == GAMESTATE_COUNTDOWN;
    if (gameLocal.gameType == GAME_TOURNEY) {
        if (!player->wantSpectate) {
            bool review = false;
            if (state == GAMESTATE_WARMUP) {
                // Called for the line it writes, not for its answer; the result is not used.
                AllPlayersReady(&lines[0]);
            } else if (state == GAMESTATE_COUNTDOWN) {
                lines[0] = CountdownText(gameState);
            } else if (state == GAMESTATE_GAMEON || state == GAMESTATE_SUDDENDEATH || state == GAMESTATE_NEXTGAME) {
                if (player->tourneyStatus == 2) {
                    lines[0] = mp::L("#str_107687");
                } else if (player->tourneyStatus == 1) {
                    lines[0] = mp::L("#str_107688");
                } else {
                    // Two phases share the lines on the player's arena, so they are marked here
                    // and worked out once below.
                    review = true;
                }
            } else if (state == GAMESTATE_GAMEREVIEW) {
                review = true;
            }
            if (review) {
                if (tourney != nullptr && tourney->IsAloneInArena(player)) {
                    lines[0] = mp::L("#str_107709");
                } else if (arena != nullptr && arena->GetState() != 0 && arena->GetState() != 4 &&
                           arena->HasPlayer(player)) {
                    const int round = tourney->round;
                    // Rounds are named by their distance from the last one. With maxRound 4, round
                    // 4 takes the first key and round 2 the third; more than three rounds before
                    // the end the plain number is shown.
                    const int left = tourney->maxRound - round;
                    const char* keys[] = {"#str_107720", "#str_107719", "#str_107718", "#str_107717"};
                    const hxStr roundName = left >= 0 && left <= 3 ? hxStr(mp::L(keys[left]))
                                                                   : hxStr(hxRowText("ROUND %d", round).Text());
                    // Arenas count from 0 in the code and from 1 on the screen.
                    lines[0] = hxRowText("%s %d; %s", mp::L("#str_107716"), player->arena + 1, roundName.Text()).Text();
                } else if (player->spectating) {
                    lines[0] = mp::L("#str_107684");
                }
            }
        } else {
            lines[0] = FollowLine(player);
        }
        // Before the match the lower lines depend on whether the player wants to spectate; once it
        // runs they matter to spectators alone.
        if (early) {
            lines[1] = mp::L(player->wantSpectate ? "#str_107685" : "#str_107684");
            lines[2] = mp::L(player->wantSpectate ? "#str_107695" : "#str_107694");
        } else if (player->spectating) {
            if (player->arena == wzTourneyGameState::MAX_ARENAS) {
                lines[1] = mp::L("#str_107686");
            } else {
                lines[1] = FillLanguageText(mp::L("#str_107670"), {KeyFor("_impulse14"), KeyFor("_impulse15")});
            }
        }
    } else {
        if (player->spectating) {
            lines[0] = FollowLine(player);
            if (player->followedClient == player->entityNumber) {
                lines[1] = FillLanguageText(mp::L("#str_108024"), {KeyFor("_attack")});
            } else {
                lines[1] = FillLanguageText(mp::L("#str_107698"), {KeyFor("_attack"), KeyFor("_moveup")});
            }
        }
        // Comes after the spectator's lines on purpose: in warmup and countdown the second line
        // belongs to the match, and a spectator's key hint gives way to it.
        if (state == GAMESTATE_WARMUP) {
            AllPlayersReady(&lines[1]);
        } else if (state == GAMESTATE_COUNTDOWN) {
            lines[1] = CountdownText(gameState);
        }
    }
    gui->SetStateText("spectatetext0", lines[0].Text());
    gui->SetStateText("spectatetext1", lines[1].Text());
    gui->SetStateText("spectatetext2", lines[2].Text());

    // The tourney's scores are updated before the overlay's state is applied.
    if (gameLocal.gameType == GAME_TOURNEY) tourneyGui.UpdateScore();
    gui->ApplyStateChange(now, false);
    if (statManager != nullptr) {
        statManager->ShowStats(gui, (player->usercmd.buttons & 32) != 0);
        // Awards are shown to someone at a screen, so a server without a local player leaves the
        // queue alone.
        if (gameLocal.isClient || gameLocal.isListenServer) statManager->CheckAwardQueue();
    }
}

// Draw calls this on each frame before the main menu is drawn. Most settings are passed as pairs
// of opposite values, such as readyon and readyoff, so that exactly one of the two is 1.
void hxMultiplayerGame::UpdateMainGui() {
    hxUserInterface* gui = mainGui;
    if (gui == nullptr) return;
    const int state = CurrentMatchState();
    const bool warmup = state == GAMESTATE_WARMUP;
    gui->SetStateInteger("readyon", warmup ? 1 : 0);
    gui->SetStateInteger("readyoff", warmup ? 0 : 1);
    gui->SetStateText("ui_ready",
                      mp::L(hxStr::CompareNoCase(mp::CVarText("ui_ready"), "ready") == 0 ? "#str_104248" : "#str_104247"));
    gui->SetStateInteger("num_spec_players", unrankedPlayers.Num());
    gui->SetStateInteger("gametype", gameLocal.gameType);
    gui->SetStateFlag("s_useOpenAL", mp::CVarBool("s_useOpenAL"));
    gui->SetStateFlag("s_loadOpenALFailed", mp::CVarBool("s_loadOpenALFailed"));
    float tint[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const char* tintText = mp::CVarText("ui_hitscanTint");
    // An empty setting is replaced by the default tint. The page gets the first number alone: "200
    // 0.5 1" passes 200. Text that starts with no number gives a count below 1, and the value is
    // 0.
    if (std::sscanf(tintText[0] != '\0' ? tintText : "120.0 0.6 1.0", "%f %f %f %f", &tint[0], &tint[1], &tint[2],
                    &tint[3]) < 1) {
        tint[0] = 0.0f;
    }
    gui->SetStateReal("ui_hitscanTint", tint[0]);
    hxPlayer* local = gameLocal.GetLocalPlayer();
    if (mp::InTeamGame() && local != nullptr) gui->SetStateInteger("team", local->team);
    const bool teamSwitch = gameLocal.gameType == 3 || gameLocal.gameType == 8;
    gui->SetStateInteger("teamon", teamSwitch ? 1 : 0);
    gui->SetStateInteger("teamoff", teamSwitch ? 0 : 1);
    if (teamSwitch && local != nullptr) gui->SetStateInteger("team", local->team);
    // The vote buttons are offered while a vote runs and the local player has not voted yet.
    const bool voting = voteKind != VOTE_NONE && !localPlayerVoted;
    gui->SetStateInteger("voteon", voting ? 1 : 0);
    gui->SetStateInteger("voteoff", voting ? 0 : 1);
    // Copies every server setting to the page under its own name, so a page can show one without
    // code here. It runs after the keys above and replaces one that has the same name.
    for (int i = 0; i < gameLocal.serverInfo.Count(); i++) {
        const hxKeyValue* pair = gameLocal.serverInfo.PairAt(i);
        gui->SetStateText(pair->Key().Text(), pair->Value().Text());
    }
    gui->ApplyStateChange(gameLocal.gameTime, false);
    gui->SetStateText("driver_prompt", "0");
    gui->SetStateText("g_crosshairCustom", mp::CVarBool("g_crosshairCustom") ? "1" : "0");

    const hxDict* def = gameLocal.FindEntityDefDict("player_marine_mp", false);
    if (def == nullptr) return;
    const char* current = mp::CVarText("g_crosshairCustomFile");
    const char* chosen = nullptr;
    const char* first = nullptr;
    // Looks for the current crosshair among those on offer and remembers the first on the way. A
    // value that is no longer on offer falls back to that first one.
    for (const hxKeyValue* kv = def->MatchPrefix("mtr_crosshair"); kv != nullptr;
         kv = def->MatchPrefix("mtr_crosshair", kv)) {
        if (first == nullptr) first = kv->Value().Text();
        if (std::strcmp(kv->Value().Text(), current) == 0) {
            chosen = kv->Value().Text();
            break;
        }
    }
    if (chosen == nullptr) chosen = first;
    // Without a crosshair to offer the choice stays as it is.
    if (chosen == nullptr) return;
    const hxStr name = chosen;
    gui->SetStateText("crossImage", name.Text());
    if (declManager != nullptr) {
        const hxMaterial* material = declManager->FindMaterial(name.Text());
        if (material != nullptr) const_cast<hxMaterial*>(material)->sort = -2.0f;
    }
    // Writes the choice back, so an unknown or empty setting is replaced by the crosshair the page
    // now shows, and "chooseCrosshair" can step on from it.
    mp::SetCVarText("g_crosshairCustomFile", name.Text());
}
