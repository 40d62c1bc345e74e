// The script program and its threads. The compiler is not built: Startup reads the main script
// and finds no functions in it.
#pragma once

#include "baselib/text/Str.h"
#include "matchmod/script/Class.h"

class hxScriptFunction;

class hxProgram {
public:
    // Reads the main script file; a missing file is a game error.
    void Startup(const char* defaultScript);
    void Shutdown();
    void FreeData();
    // Every name names no function until scripts compile.
    const hxScriptFunction* FindFunction(const char* name) const;
    const char* MainScript() const { return mainScript.Text(); }
    int ScriptLength() const { return scriptLength; }

private:
    hxStr mainScript;
    int scriptLength = 0;
};

class hxThread : public hxClass {
    HX_CLASS_PROTOTYPE(hxThread)

public:
    // The thread executing now; none while no script runs.
    static hxThread* CurrentThread() { return currentThread; }

    void Error(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void Warning(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

private:
    static inline hxThread* currentThread = nullptr;
};
