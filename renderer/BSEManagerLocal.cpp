// The engine's effects manager: the game's frame start and end.
#include "renderer/BSEManagerLocal.h"

wzBSEManagerLocal bseManagerLocal;
wzBSEManager* bseManager = &bseManagerLocal;

void wzBSEManagerLocal::StartFrame() {
    // A frame left open (the game's frame ended by an error) is closed by the next start.
    frameCount++;
    inFrame = true;
}

void wzBSEManagerLocal::EndFrame() { inFrame = false; }
