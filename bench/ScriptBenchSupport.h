// What the script benchmarks share: the game's services for compiling and running script, a
// script function's loop run in a fresh thread each iteration, and a Lua function's loop beside it.
#pragma once

#include "framework/Common.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/script/Class.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/Thread.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

// The game's services as a quiet test engine gives them, for the time of one benchmark.
class hxScriptBenchServices {
public:
    hxScriptBenchServices() {
        savedCommon = common;
        savedFiles = fileSystem;
        common = &TestCommon();
        fileSystem = &TestFileSystem();
        TestFileSystem().Put("scripts/defs.script", "");
        if (!hxEvent::IsInitialized()) hxEvent::Init();
        if (!hxClass::IsInitialized()) hxClass::Init();
        gameLocal.program.BeginCompile();
    }
    ~hxScriptBenchServices() {
        hxThread::Restart();
        hxEvent::ClearEventList();
        gameLocal.program.Clear();
        common = savedCommon;
        fileSystem = savedFiles;
    }
    hxScriptBenchServices(const hxScriptBenchServices&) = delete;
    hxScriptBenchServices& operator=(const hxScriptBenchServices&) = delete;

private:
    hxCommon* savedCommon;
    hxFileSystem* savedFiles;
};

// Compiles `script` as `name` and runs its `function` once an iteration, each run doing
// `loopCount` items; the script's float "result" is kept from being optimised away.
inline void RunScriptLoop(benchmark::State& state, const char* name, const char* script, const char* function,
                          int loopCount) {
    hxScriptBenchServices services;
    gameLocal.program.CompileText(name, script, true);
    hxScriptFunction* f = gameLocal.program.FindFunction(function);
    if (f == nullptr) {
        state.SkipWithError("the benchmark script did not compile");
        return;
    }
    for (auto _ : state) {
        hxThread* thread = new hxThread(f);
        thread->KeepWhenDone();
        thread->Execute();
        delete thread;
    }
    benchmark::DoNotOptimize(gameLocal.program.LookupDef(nullptr, "result", &defNamespace)->ReadFloat());
    state.SetItemsProcessed(state.iterations() * loopCount);
}

// Calls the global Lua `function` of the loaded `lua` once an iteration, each call doing
// `loopCount` items, and closes `lua`.
inline void RunLuaLoop(benchmark::State& state, lua_State* lua, const char* function, int loopCount) {
    for (auto _ : state) {
        lua_getglobal(lua, function);
        lua_call(lua, 0, 1);
        benchmark::DoNotOptimize(lua_tonumber(lua, -1));
        lua_pop(lua, 1);
    }
    lua_close(lua);
    state.SetItemsProcessed(state.iterations() * loopCount);
}
