// The targets that write into other entities: spawn keys and GUI state, shader parameters, the
// shader time of entities and of the game, and a script function of each target's object.
#pragma once

#include "matchmod/mapents/Target.h"

class hxStr;

// Writes each "keyval" pair ("key;value") into its targets' spawn keys and "gui_" GUI state.
class hxTarget_SetKeyVal : public hxTarget {
    HX_CLASS_PROTOTYPE(hxTarget_SetKeyVal)

public:
    void Spawn() {}
    // Splits at the first ';': false when there is none or it comes first. The value may be
    // empty and may hold further ';'.
    static bool SplitKeyVal(const char* text, hxStr& key, hxStr& value);

private:
    void Event_Activate(hxEntity* activator);
};

// Sets "_color" and "shaderParm0".."shaderParm11" on its targets; "toggle" flips 0/1 values.
class hxTarget_SetShaderParm : public hxTarget {
    HX_CLASS_PROTOTYPE(hxTarget_SetShaderParm)

public:
    void Spawn() {}

private:
    void Event_Activate(hxEntity* activator);
};

// Stamps the negated game time (seconds) into shader parm 4 of its targets (and light parm 4).
class hxTarget_SetShaderTime : public hxTarget {
    HX_CLASS_PROTOTYPE(hxTarget_SetShaderTime)

public:
    void Spawn() {}

private:
    void Event_Activate(hxEntity* activator);
};

// Stamps the negated game time into the game's global shader parm "globalParm".
class hxTarget_SetGlobalShaderTime : public hxTarget {
    HX_CLASS_PROTOTYPE(hxTarget_SetGlobalShaderTime)

public:
    void Spawn() {}

private:
    void Event_Activate(hxEntity* activator);
};

// Runs the script function "call" of each target's script object, with the target as self.
class hxTarget_CallObjectFunction : public hxTarget {
    HX_CLASS_PROTOTYPE(hxTarget_CallObjectFunction)

public:
    void Spawn() {}

private:
    void Event_Activate(hxEntity* activator);
};
