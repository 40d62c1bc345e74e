// The player's HUD as the view draws it each frame: which of its GUIs are refreshed and redrawn.
#include "matchmod/Player.h"

#include "gui/UserInterface.h"
#include "matchmod/GameCvars.h"
#include "matchmod/GameLocal.h"

void hxPlayer::DrawHud(hxUserInterface* gui) {
    if (gui == nullptr || influenceLevel != 0 || !g_showHud.BoolValue()) return;
    gui->DrawFrame(gameLocal.gameTime);
}
