// The game's console commands: the one list the game registers at start and removes at
// shutdown, and the pieces of handler state that outlive a map (the debug lines, the counter of
// console script functions).
#pragma once

#include "baselib/math/Vector.h"
#include "framework/console/CmdSystem.h"

#include <cstdint>

class hxCmdArgs;
struct hxClassType;
class hxPlayer;

struct hxGameCommand {
    const char* name;
    hxCmdFunction function;
    int32_t flags;   // CMDFLAG_GAME, with CMDFLAG_CHEAT for the cheats
    const char* help;
    hxArgCompletion completion;
};

// The registered commands, in their registration order.
int NumGameCommands();
const hxGameCommand& GameCommandAt(int index);

// Names and value as the give command takes them; null player or name does nothing.
void GiveItemsToPlayer(hxPlayer* player, const char* name, const char* value);
// Removes, when the queued events next run, every spawned entity of the class or a subclass
// whose name is not among the arguments after the command name. A null class removes nothing.
void KillEntities(const hxCmdArgs& args, const hxClassType* type);

// The debug-line table: kept for the module's life; nothing draws the lines.
constexpr int MAX_DEBUG_LINES = 128;
struct hxDebugLine {
    bool used = false;
    hxVec3 start{0.0f, 0.0f, 0.0f};
    hxVec3 end{0.0f, 0.0f, 0.0f};
    int color = 0;
    bool blink = false;
    bool arrow = false;
};
hxDebugLine* DebugLines();
// The number the next console script function takes.
int NextConsoleFunctionNumber();
