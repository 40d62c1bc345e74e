// The match's screen on the local player's side: the players of MatchPlayersFixture with the
// match's five GUIs as plain state dictionaries, and a row's columns split at the tabs.
#pragma once

#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/mp/StatManager.h"
#include "tests/matchmod/mp/MatchPlayersFixture.h"
#include "tests/support/StateGui.h"

#include <string>
#include <vector>

class MatchScreenFixture : public MatchPlayersFixture {
protected:
    void SetUp() override {
        MatchPlayersFixture::SetUp();
        match().scoreBoard = &scoreboard;
        match().mainGui = &mainMenu;
        match().msgModeGui = &chatLine;
        match().statSummaryGui = &summary;
        match().buyMenuGui = &buyMenu;
        gameLocal.gameTime = 100000;
        match().lastSummaryAnnounceTime = 0;
        match().pulseScoresSeen = false;
        match().marinePulse = 0.0f;
        match().vornakPulse = 0.0f;
        match().teamScore[0] = match().teamScore[1] = 0;
        match().announcerQueue.Clear();
    }
    void TearDown() override {
        // The statistics window keeps the GUI it was set up on; these GUIs go with the test.
        statManager->statGui = nullptr;
        match().scoreBoard = nullptr;
        match().mainGui = nullptr;
        match().msgModeGui = nullptr;
        match().statSummaryGui = nullptr;
        match().buyMenuGui = nullptr;
        match().currentMenu = 0;
        match().nextMenu = 0;
        MatchPlayersFixture::TearDown();
    }
    // Players in slots 0.. with the frags given (in the game, ranked).
    void Ranked(const std::vector<std::string>& names, const std::vector<int>& frags, const std::vector<int>& teams = {}) {
        Players(names, teams);
        Frags(frags);
        match().UpdatePlayerRanks();
    }
    void MatchState(int state) { match().GameState()->currentState = state; }

    static std::string Text(const hxStateGui& gui, const char* key) { return gui.state.GetString(key, "<none>"); }
    static int Int(const hxStateGui& gui, const char* key) { return gui.state.GetInt(key, "-999"); }
    static bool Has(const hxStateGui& gui, const char* key) { return gui.state.FindKey(key) != nullptr; }
    // The columns of a row; every column ends with a tab.
    static std::vector<std::string> Columns(const std::string& row) {
        std::vector<std::string> columns;
        std::string column;
        for (char c : row) {
            if (c == '\t') {
                columns.push_back(column);
                column.clear();
            } else {
                column += c;
            }
        }
        if (!column.empty()) columns.push_back(column + "<no tab>");
        return columns;
    }

    hxStateGui scoreboard;
    hxStateGui mainMenu;
    hxStateGui chatLine;
    hxStateGui summary;
    hxStateGui buyMenu;
};
