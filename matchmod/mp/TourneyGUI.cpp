// The tourney bracket GUI: the current round on the HUD, the whole bracket on the scoreboard.
#include "matchmod/mp/TourneyGUI.h"

#include "framework/Common.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/mp/TourneyArena.h"

#include <cstdio>

namespace {

// Copies live arenas and stored history into named variables of the HUD and scoreboard GUIs, then
// fires the events that animate them. SetupTourneyGUI has to supply both GUIs first; a missing one
// gives a developer warning and ends the call. Most calls follow one path: set round and bracket
// to pick a cell, fill its names and scores, then let Apply announce the change and send the
// event. Brackets count from 1 in the GUI, while the arena and history arrays count from 0.
// UpdateScore refreshes the current round without firing an event.
const wzTourneyGameState* Tourney() { return gameLocal.multiplayerGame.TourneyState(); }

// Falls back to the key itself, so the caller always gets a usable string.
const char* Localized(const char* key) {
    const char* text = common != nullptr ? common->GetLocalizedString(key) : nullptr;
    return text != nullptr ? text : key;
}

const char* EmptySlotName() { return Localized("#str_107705"); }

// True means the GUI is missing and the caller should return. The text goes through "%s" so that
// it is never taken as a format.
bool Warn(const hxUserInterface* gui, const char* text) {
    if (gui != nullptr) return false;
    if (common != nullptr) common->DeveloperWarning("%s", text);
    return true;
}

// The new variables are announced before the event is sent, so that the animation starts from
// them. A null event only announces them.
void Apply(hxUserInterface* gui, const char* event) {
    gui->NotifyStateChanged(gameLocal.gameTime);
    if (event != nullptr) gui->ForwardNamedEvent(event);
}

void SetSlot(hxUserInterface* gui, int which, int round, int bracket, const char* name, const char* score) {
    char key[64];
    // Slot 1 of bracket 3 in round 2 becomes name1_round2_bracket3, with score1_round2_bracket3
    // beside it. These names are the contract with the GUI scripts. Even with three 11-character
    // ints the longer key needs 53 bytes, so 64 are enough.
    std::snprintf(key, sizeof(key), "name%d_round%d_bracket%d", which, round, bracket);
    gui->SetStateText(key, name);
    std::snprintf(key, sizeof(key), "score%d_round%d_bracket%d", which, round, bracket);
    gui->SetStateText(key, score);
}

// Writes empty strings over both slots, so that nothing from an earlier tourney stays in the cell.
void SetBlank(hxUserInterface* gui, int round, int bracket) {
    SetSlot(gui, 1, round, bracket, "", "");
    SetSlot(gui, 2, round, bracket, "", "");
}

}  // namespace

void wzTourneyGUI::LiveBracket(hxUserInterface* gui, int round, int bracket, const wzTourneyArena& arena,
                               bool emptySlotBlank) {
    for (int slot = 0; slot < 2; slot++) {
        const char* name = arena.GetPlayerName(slot);
        char score[16] = "";
        // The score is written while a null name still marks the empty slot; the next line
        // replaces that null. An empty slot therefore shows no score, not a 0.
        if (name != nullptr) std::snprintf(score, sizeof(score), "%d", arena.GetPlayerScore(slot));
        if (name == nullptr) name = emptySlotBlank ? "" : EmptySlotName();
        SetSlot(gui, slot + 1, round, bracket, name, score);
    }
}

void wzTourneyGUI::PreTourney() {
    if (Warn(tourneyGUI, "wzTourneyGUI::PreTourney() - Invalid tourneyGUI")) return;
    tourneyGUI->ForwardNamedEvent("warmupTransitionIn");
}

void wzTourneyGUI::TourneyStart() {
    const wzTourneyGameState* tourney = Tourney();
    if (tourney == nullptr) return;
    if (Warn(tourneyGUI, "wzTourneyGUI::TourneyStart() - Invalid tourneyGUI")) return;
    tourneyGUI->SetStateInteger("round", tourney->round);
    Apply(tourneyGUI, "warmupTransitionOut");
    // The HUD has already made its transition by now, so a missing scoreboard costs only the
    // bracket grid.
    if (Warn(tourneyScoreboard, "wzTourneyGUI::TourneyStart() - Invalid tourneyScoreboard")) return;
    // Visits every cell of the grid, and only the current round is filled from live arenas. The
    // event is sent once per cell because the next cell overwrites the round and bracket
    // variables.
    for (int r = 1; r <= tourney->maxRound; r++) {
        for (int b = 1; b <= wzTourneyGameState::MAX_ARENAS; b++) {
            tourneyScoreboard->SetStateInteger("round", r);
            tourneyScoreboard->SetStateInteger("bracket", b);
            if (r == tourney->round) {
                const wzTourneyArena& arena = tourney->arenas[b - 1];
                const bool empty = arena.NumPlayers() == 0;
                tourneyScoreboard->SetStateFlag("empty", empty);
                if (!empty) LiveBracket(tourneyScoreboard, r, b, arena, false);
            } else {
                // With round 2 under way, the cells of round 1 are flagged empty, while those of
                // round 3 are not flagged but have blank names, as they are still to be played.
                tourneyScoreboard->SetStateFlag("empty", r < tourney->round);
                SetBlank(tourneyScoreboard, r, b);
            }
            Apply(tourneyScoreboard, "arenaInit");
        }
    }
}

void wzTourneyGUI::RoundStart() {
    const wzTourneyGameState* tourney = Tourney();
    if (tourney == nullptr) return;
    if (Warn(tourneyGUI, "wzTourneyGUI::RoundStart() - Invalid tourneyGUI")) return;
    tourneyGUI->SetStateInteger("round", tourney->round);
    Apply(tourneyGUI, "roundTransitionIn");
    if (Warn(tourneyScoreboard, "wzTourneyGUI::RoundStart() - Invalid tourneyScoreboard")) return;
    tourneyScoreboard->SetStateInteger("round", tourney->round);
    Apply(tourneyScoreboard, "roundTransitionIn");
}

void wzTourneyGUI::ArenaStart(int arenaIndex) {
    const wzTourneyGameState* tourney = Tourney();
    // The unsigned comparison also turns away negative indexes before the array is read.
    if (tourney == nullptr || unsigned(arenaIndex) >= unsigned(wzTourneyGameState::MAX_ARENAS)) return;
    const wzTourneyArena& arena = tourney->arenas[arenaIndex];
    const char* warnings[2] = {"wzTourneyGUI::ArenaStart() - Invalid tourneyGUI",
                               "wzTourneyGUI::ArenaStart() - Invalid tourneyScoreboard"};
    hxUserInterface* guis[2] = {tourneyGUI, tourneyScoreboard};
    for (int g = 0; g < 2; g++) {
        // The HUD comes first, so without it the scoreboard is not updated either.
        if (Warn(guis[g], warnings[g])) return;
        guis[g]->SetStateInteger("round", tourney->round);
        guis[g]->SetStateInteger("bracket", arenaIndex + 1);
        const bool empty = arena.NumPlayers() == 0;
        guis[g]->SetStateFlag("empty", empty);
        if (!empty) LiveBracket(guis[g], tourney->round, arenaIndex + 1, arena, false);
        Apply(guis[g], "arenaInit");
    }
}

void wzTourneyGUI::ArenaSelect(int arenaIndex, int sel) {
    const wzTourneyGameState* tourney = Tourney();
    if (tourney == nullptr || unsigned(arenaIndex) >= unsigned(wzTourneyGameState::MAX_ARENAS)) return;
    // Only a full arena can take the focus; one with an empty slot is ignored without a warning.
    if (tourney->arenas[arenaIndex].NumPlayers() != 2) return;
    const char* warnings[2] = {"wzTourneyGUI::ArenaSelect() - Invalid tourneyGUI",
                               "wzTourneyGUI::ArenaSelect() - Invalid tourneyScoreboard"};
    hxUserInterface* guis[2] = {tourneyGUI, tourneyScoreboard};
    for (int g = 0; g < 2; g++) {
        if (Warn(guis[g], warnings[g])) return;
        guis[g]->SetStateInteger("round", tourney->round);
        guis[g]->SetStateInteger("bracket", arenaIndex + 1);
        guis[g]->SetStateInteger("sel", sel);
        Apply(guis[g], "arenaFocus");
    }
}

void wzTourneyGUI::ArenaDone(int arenaIndex) {
    const wzTourneyGameState* tourney = Tourney();
    if (tourney == nullptr || unsigned(arenaIndex) >= unsigned(wzTourneyGameState::MAX_ARENAS)) return;
    const wzTourneyArena& arena = tourney->arenas[arenaIndex];
    // An arena won for want of an opponent has fewer than two players and ends here quietly, with
    // no arenaDone event.
    if (arena.NumPlayers() != 2) return;
    const hxPlayer* won = arena.GetWinner();
    // With both players present, a missing winner means the arena is not done or ended level, and
    // there is nothing to announce.
    if (won == nullptr) {
        gameLocal.Error("wzTourneyGUI::ArenaDone() - Called on arena '%d' which is not done!\n", arenaIndex);
        return;
    }
    // The winner has a handle of its own, apart from the two slots, so it could name someone else.
    // Without this check the slot test further down would report any outsider as player 2.
    if (!arena.HasPlayer(won)) {
        gameLocal.Error("wzTourneyGUI::ArenaDone() - Arena '%d' is reporting a winner that is not in the arena!\n",
                        arenaIndex);
        return;
    }
    const char* warnings[2] = {"wzTourneyGUI::ArenaDone() - Invalid tourneyGUI",
                               "wzTourneyGUI::ArenaDone() - Invalid tourneyScoreboard"};
    hxUserInterface* guis[2] = {tourneyGUI, tourneyScoreboard};
    for (int g = 0; g < 2; g++) {
        if (Warn(guis[g], warnings[g])) return;
        guis[g]->SetStateInteger("round", tourney->round);
        guis[g]->SetStateInteger("bracket", arenaIndex + 1);
        // The GUI wants the winner's slot counted from 1, not a client number.
        guis[g]->SetStateInteger("winner", arena.GetPlayer(0) == won ? 1 : 2);
        Apply(guis[g], "arenaDone");
    }
}

void wzTourneyGUI::SetupTourneyHistory(int fromRound, int toRound,
                                       const wzTourneyGameState::HistoryEntry (*history)[8]) {
    if (Warn(tourneyScoreboard, "wzTourneyGUI::SetupTourneyHistory() - Invalid tourneyScoreboard")) return;
    // Rounds count from 1 and row r - 1 is read, so a fromRound of 0 would reach before the first
    // row.
    if (fromRound <= 0 || history == nullptr) return;
    for (int r = fromRound; r <= toRound && r <= wzTourneyGameState::MAX_ROUNDS; r++) {
        tourneyScoreboard->SetStateInteger("round", r);
        for (int b = 1; b <= wzTourneyGameState::MAX_ARENAS / r; b++) {
            const wzTourneyGameState::HistoryEntry& entry = history[r - 1][b - 1];
            tourneyScoreboard->SetStateInteger("bracket", b);
            bool filled[2];
            const char* names[2];
            for (int s = 0; s < 2; s++) {
                const int client = entry.playerClientNums[s];
                // A slot counts as filled if it has either a client number or a stored name, so a
                // player who has left and kept only the name still shows.
                filled[s] = client != -1 || entry.playerNames[s][0] != '\0';
                names[s] = entry.playerNames[s];
                // A client with user info is shown under its present name, anyone else under the
                // name stored in the history. The range check protects the userInfo index, as the
                // number may be -1.
                if (client >= 0 && client < MAX_CLIENTS && gameLocal.userInfo[client].Count() > 0) {
                    names[s] = gameLocal.userInfo[client].GetString("ui_name", "");
                }
            }
            tourneyScoreboard->SetStateFlag("empty", !filled[0] && !filled[1]);
            if (filled[0] && filled[1]) {
                char score[16];
                for (int s = 0; s < 2; s++) {
                    std::snprintf(score, sizeof(score), "%d", entry.playerScores[s]);
                    SetSlot(tourneyScoreboard, s + 1, r, b, names[s], score);
                }
                // The history entry is judged by its scores: 15 to 12 gives 1, 12 to 15 gives 2.
                tourneyScoreboard->SetStateInteger("winner", entry.playerScores[1] < entry.playerScores[0] ? 1 : 2);
            } else if (filled[0] || filled[1]) {
                // Only one side was filled, so the other shows the empty-slot text. No match was
                // played, so both scores stay blank and no winner is set.
                SetSlot(tourneyScoreboard, 1, r, b, filled[0] ? names[0] : EmptySlotName(), "");
                SetSlot(tourneyScoreboard, 2, r, b, filled[1] ? names[1] : EmptySlotName(), "");
            }
            Apply(tourneyScoreboard, "arenaInit");
            // Sent after arenaInit, which sets up the cell whose result this event shows, and only
            // where two players met.
            if (filled[0] && filled[1]) tourneyScoreboard->ForwardNamedEvent("arenaDone");
        }
    }
    // Refreshes the current round from the live arenas once the finished ones are in place.
    UpdateScore();
}

// Uses the tourney state and the GUI without testing them; UpdateScore makes sure of both before
// it calls.
void wzTourneyGUI::UpdateScoreOn(hxUserInterface* gui) {
    const wzTourneyGameState* tourney = Tourney();
    const int round = tourney->round;
    for (int b = 1; b <= wzTourneyGameState::MAX_ARENAS; b++) {
        const wzTourneyArena& arena = tourney->arenas[b - 1];
        const int state = arena.GetState();
        // Takes in warmup, play and sudden death. An unused arena, or a done one that still has
        // both players, is left as the GUI last showed it.
        if (state != ARENA_STATE_DONE && state != ARENA_STATE_NONE) {
            LiveBracket(gui, round, b, arena, true);
            gui->SetStateFlag("empty", false);
        } else if (state == ARENA_STATE_DONE && arena.NumPlayers() < 2 && round >= 1 &&
                   round <= wzTourneyGameState::MAX_ROUNDS) {
            const wzTourneyGameState::HistoryEntry& entry = tourney->tourneyHistory[round - 1][b - 1];
            // Scores are shown only if the history knows both sides; a walkover shows names alone.
            const bool showScores = (entry.playerNames[0][0] != '\0' || entry.playerClientNums[0] != -1) &&
                                    (entry.playerNames[1][0] != '\0' || entry.playerClientNums[1] != -1);
            for (int s = 0; s < 2; s++) {
                char score[16] = "";
                const char* name;
                if (entry.playerNames[s][0] != '\0') {
                    name = entry.playerNames[s];
                    if (showScores) std::snprintf(score, sizeof(score), "%d", entry.playerScores[s]);
                } else {
                    // The history has no name for this slot, so the live player is tried next and
                    // the empty-slot text comes last. A score is printed only when there is a live
                    // player to take it from.
                    const char* live = arena.GetPlayerName(s);
                    name = live != nullptr ? live : EmptySlotName();
                    if (showScores && live != nullptr) std::snprintf(score, sizeof(score), "%d", arena.GetPlayerScore(s));
                }
                SetSlot(gui, s + 1, round, b, name, score);
            }
            gui->SetStateFlag("empty", false);
        }
    }
    // One notice covers all the brackets written above.
    gui->NotifyStateChanged(gameLocal.gameTime);
}

void wzTourneyGUI::UpdateScore() {
    const wzTourneyGameState* tourney = Tourney();
    if (Warn(tourneyGUI, "wzTourneyGUI::UpdateScore() - Invalid tourneyGUI")) return;
    // A negative round means there is nothing to show yet. Both this and the null state are ruled
    // out here, because UpdateScoreOn reads the state unchecked.
    if (tourney == nullptr || tourney->round < 0) return;
    UpdateScoreOn(tourneyGUI);
    // Tested after the HUD is done, so a missing scoreboard does not hold up the HUD's scores.
    if (Warn(tourneyScoreboard, "wzTourneyGUI::UpdateScore() - Invalid tourneyScoreboard")) return;
    UpdateScoreOn(tourneyScoreboard);
}
