// wzTourneyGUI: the tourney bracket GUI. Its least form keeps the GUIs it draws into.
#pragma once

class hxUserInterface;

class wzTourneyGUI {
public:
    void SetupTourneyGUI(hxUserInterface* newTourneyGui, hxUserInterface* newScoreboard) {
        tourneyGui = newTourneyGui;
        tourneyScoreboard = newScoreboard;
    }
    hxUserInterface* tourneyGui = nullptr;
    hxUserInterface* tourneyScoreboard = nullptr;
};
