// The targets that steer a level's flow: a session command, the level's end, a trigger left for
// a later level, and a hold on the targets until the local player presses attack.
#pragma once

#include "matchmod/mapents/Target.h"

// Hands "command" to the session at the end of the frame.
class hxTarget_SessionCommand : public hxTarget {
    HX_CLASS_PROTOTYPE(hxTarget_SessionCommand)

public:
    void Spawn() {}
    // The longest command the game frame's return record carries.
    static constexpr int MAX_SESSION_COMMAND = 1023;
    // Makes the text the frame's session command; a text the session could read as more than
    // one command (';', a line break) or that does not fit is refused with a warning naming
    // the entity. False when refused.
    static bool HandOver(const char* text, const hxEntity* from);

private:
    void Event_Activate(hxEntity* activator);
};

// Loads "nextMap" (with "devmap" and "entityFilter"), or ends the game with "endOfGame".
class hxTarget_EndLevel : public hxTarget {
    HX_CLASS_PROTOTYPE(hxTarget_EndLevel)

public:
    void Spawn() {}

private:
    void Event_Activate(hxEntity* activator);
};

// Leaves "triggerName" for the level "levelName" with every client player.
class hxTarget_LevelTrigger : public hxTarget {
    HX_CLASS_PROTOTYPE(hxTarget_LevelTrigger)

public:
    void Spawn() {}

private:
    void Event_Activate(hxEntity* activator);
};

// Activation arms (or cancels) a wait; a fresh attack press of the local player fires the targets.
class hxTarget_WaitForButton : public hxTarget {
    HX_CLASS_PROTOTYPE(hxTarget_WaitForButton)

public:
    void Spawn() {}
    void FrameUpdate() override;

private:
    void Event_Activate(hxEntity* activator);
};
