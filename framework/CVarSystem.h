// hxCVarSystem: the console-variable service as the base library and the game reach it.
// Grows with the console-variable system; the order of operations is part of the module contract.
#pragma once

class hxCVarSystem {
public:
    virtual ~hxCVarSystem() = default;

    // Integer value of the named variable is not 0; false for an unknown name.
    virtual bool GetCVarBool(const char* name) const = 0;
    // Integer value of the named variable, 0 for an unknown name.
    virtual int GetCVarInteger(const char* name) const = 0;
    // Value text of the named variable, "" when there is none.
    virtual const char* GetCVarString(const char* name) const = 0;
};
