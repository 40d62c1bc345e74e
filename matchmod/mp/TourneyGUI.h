// wzTourneyGUI: the tourney bracket on a client. It copies the tourney state (rounds, arenas,
// history) into the state of two borrowed GUIs, the local HUD (the current round) and the
// scoreboard (the whole bracket), and fires the events by which they animate. It keeps no
// tourney state of its own.
#pragma once

#include "matchmod/mp/GameState.h"

class hxUserInterface;
class wzTourneyArena;

class wzTourneyGUI {
public:
    void SetupTourneyGUI(hxUserInterface* newTourneyGui, hxUserInterface* newScoreboard) {
        tourneyGUI = newTourneyGui;
        tourneyScoreboard = newScoreboard;
    }
    void PreTourney();
    void TourneyStart();
    void RoundStart();
    void ArenaStart(int arena);
    void ArenaSelect(int arena, int sel);
    void ArenaDone(int arena);
    // The finished rounds fromRound..toRound of the history (rows of eight entries).
    void SetupTourneyHistory(int fromRound, int toRound, const wzTourneyGameState::HistoryEntry (*history)[8]);
    void UpdateScore();

    hxUserInterface* tourneyGUI = nullptr;
    hxUserInterface* tourneyScoreboard = nullptr;

private:
    // The four name and score variables of a running arena.
    void LiveBracket(hxUserInterface* gui, int round, int bracket, const wzTourneyArena& arena, bool emptySlotBlank);
    void UpdateScoreOn(hxUserInterface* gui);
};

