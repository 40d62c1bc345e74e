// The script interpreter next to Lua 5.4 running the same loops: a float-arithmetic loop and a
// call-heavy loop; and compiling 1 MB of generated script, next to Lua loading the same amount of
// generated Lua, in bytes per second.
#include "bench/ScriptBenchSupport.h"

#include <string>

namespace {

// Measures running and compiling of script code, each beside Lua doing equivalent work. The
// running benchmarks pass fixed sources and a function name to shared loop helpers, together with
// this count. The compiling benchmarks build their text before the timed loop from one generator
// that writes the same function shapes in either language, and report bytes per second.
constexpr int LOOP_COUNT = 10000;

// The 10000 inside the text is not tied to LOOP_COUNT, so a change to one needs the same change in
// the other and in kLua. The functions return nothing and leave their answer in the global result.
const char* const kScript =
    "float result;\n"
    "void floats() { float i; float x; x = 0; for (i = 0; i < 10000; i++) { x = x * 0.5 + i; } result = x; }\n"
    "float add(float a, float b) { return a + b; }\n"
    "void calls() { float i; float x; x = 0; for (i = 0; i < 10000; i++) { x = add(x, i); } result = x; }\n";

const char* const kLua =
    "function floats() local x = 0.0 for i = 0, 9999 do x = x * 0.5 + i end return x end\n"
    "local function add(a, b) return a + b end\n"
    "function calls() local x = 0.0 for i = 0, 9999 do x = add(x, i) end return x end\n";

void RunScript(benchmark::State& state, const char* function) {
    RunScriptLoop(state, "bench", kScript, function, LOOP_COUNT);
}

void RunLua(benchmark::State& state, const char* function) {
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    // Running the chunk is what defines floats and calls as globals; until then there is no
    // function of either name.
    luaL_dostring(lua, kLua);
    RunLuaLoop(state, lua, function, LOOP_COUNT);
}

void BM_ScriptFloatLoop(benchmark::State& state) { RunScript(state, "floats"); }
void BM_LuaFloatLoop(benchmark::State& state) { RunLua(state, "floats"); }
void BM_ScriptCallLoop(benchmark::State& state) { RunScript(state, "calls"); }
void BM_LuaCallLoop(benchmark::State& state) { RunLua(state, "calls"); }
BENCHMARK(BM_ScriptFloatLoop);
BENCHMARK(BM_LuaFloatLoop);
BENCHMARK(BM_ScriptCallLoop);
BENCHMARK(BM_LuaCallLoop);

// Functions with locals, loops, branches and calls, each repeating its loop four times.
std::string GeneratedScript(bool lua, size_t bytes) {
    std::string text;
    // Only whole functions are added, so the text ends at or slightly above the requested size.
    for (int i = 0; text.size() < bytes; i++) {
        // The index goes into the function's name and into a constant in its body, so no two
        // functions are alike.
        const std::string n = std::to_string(i);
        if (lua) {
            text += "function f" + n + "(a, b) local x = a * 2 + b\n";
            for (int k = 0; k < 4; k++) {
                text += "  for i = 0, 9 do if x > 100 then x = x - " + n + " else x = x + i * 0.5 end end\n";
            }
            text += "  return x end\n";
        } else {
            text += "float f" + n + "(float a, float b) { float x; float i; x = a * 2 + b;\n";
            for (int k = 0; k < 4; k++) {
                text += "  for (i = 0; i < 10; i++) { if (x > 100) x = x - " + n + "; else x = x + i * 0.5; }\n";
            }
            text += "  return x; }\n";
        }
    }
    return text;
}

void BM_ScriptCompile(benchmark::State& state) {
    hxScriptBenchServices services;
    // 1 MB in four texts: a quarter fills about half the program's statement table.
    const std::string text = GeneratedScript(false, 250000);
    // Counts on across iterations, so names do not repeat: the first pass uses generated0 to
    // generated3, the second starts at generated4.
    int n = 0;
    for (auto _ : state) {
        for (int part = 0; part < 4; part++) {
            gameLocal.program.BeginCompile();
            const std::string name = "generated" + std::to_string(n++);
            if (!gameLocal.program.CompileText(name.c_str(), text.c_str(), true)) {
                state.SkipWithError(TestCommon().printed.substr(0, 200).c_str());
                return;
            }
        }
    }
    // Uses the real text size, which can exceed 250000, times the four parts.
    state.SetBytesProcessed(state.iterations() * 4 * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ScriptCompile)->Unit(benchmark::kMillisecond);

void BM_LuaCompile(benchmark::State& state) {
    const std::string text = GeneratedScript(true, 1000000);
    for (auto _ : state) {
        // A new state per iteration keeps earlier chunks from piling up; creating and closing it
        // is part of the measured time.
        lua_State* lua = luaL_newstate();
        // Loading only compiles the chunk and leaves it on the stack. It is never called, so no
        // generated function is defined or run.
        if (luaL_loadbuffer(lua, text.data(), text.size(), "generated") != LUA_OK) {
            state.SkipWithError("the generated Lua did not load");
            lua_close(lua);
            return;
        }
        lua_close(lua);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_LuaCompile)->Unit(benchmark::kMillisecond);

}  // namespace
