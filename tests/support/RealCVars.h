// The engine's own console-variable system with this program's static variables registered, for
// suites whose code reads variables through their static handles.
#pragma once

#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"

class hxRealCVars {
public:
    // Call from SetUpTestSuite and TearDownTestSuite.
    static void Start() {
        saved = hxLib::cvarService;
        hxLib::cvarService = cvarSystem;
        Restart();
    }
    // Fresh command and variable systems with the static variables registered again, for a test
    // that emptied them; the service to give back at the end stays the one Start saved.
    static void Restart() {
        cvarSystem->Shutdown();
        cmdSystem->Shutdown();
        cmdSystem->Init();
        cvarSystem->Init();
        hxCVar::RegisterStaticVars();
        hxCVar::RegisterStaticVarsAgain();
    }
    // The system stays up: static handles keep pointing at its variables for later suites.
    static void Stop() { hxLib::cvarService = saved; }
    // For suites whose records go with the system, as the engine's shutdown leaves them. The
    // static handles are registered again in a fresh system, so that a later suite reading them
    // without starting one of its own reads a live variable, not a freed record.
    static void ShutDown() {
        Restart();
        Stop();
    }
    static void Set(const char* name, const char* value) { cvarSystem->SetCVarString(name, value); }

private:
    static inline hxCVarSystem* saved = nullptr;
};
