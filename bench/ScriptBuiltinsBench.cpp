// Built-in function calls from script ("sin", "vecLength", "strLeft"), 10,000 in a loop, next to
// Lua 5.4 calling its own math.sin, a C function of the vector length and string.sub.
#include "bench/ScriptBenchSupport.h"

#include <cmath>

namespace {

// The loops in both texts below spell out their own bounds (10000, or 0 to 9999), so this figure
// must change together with them; it feeds the items-per-second count.
constexpr int CALL_COUNT = 10000;

// Each function leaves its answer in the global float "result", which RunScriptLoop looks up by
// that name after the timed loop, so a new function has to set it too.
const char* const kScript =
    "scriptEvent float sin(float degrees);\n"
    "scriptEvent float vecLength(vector vec);\n"
    "scriptEvent string strLeft(string text, float num);\n"
    "float result;\n"
    "void sins() { float i; float x; for (i = 0; i < 10000; i++) { x = x + sys.sin(i); } result = x; }\n"
    "void lengths() { float i; float x; vector v; v = '1 2 3';\n"
    "  for (i = 0; i < 10000; i++) { x = x + sys.vecLength(v); } result = x; }\n"
    "void lefts() { float i; float x; string s;\n"
    "  for (i = 0; i < 10000; i++) { s = sys.strLeft(\"built-in functions\", 5); } result = sys.strLeft(s, 1) == \"b\"; }\n";

// math.sin takes radians, hence math.rad, whose cost counts on the Lua side. string.sub counts
// from 1 and includes both ends, so 1, 5 gives "built". Each function returns one number, the
// single result RunLuaLoop asks for.
const char* const kLua =
    "function sins() local x = 0.0 for i = 0, 9999 do x = x + math.sin(math.rad(i)) end return x end\n"
    "function lengths() local x = 0.0 local a, b, c = 1.0, 2.0, 3.0\n"
    "  for i = 0, 9999 do x = x + vecLength(a, b, c) end return x end\n"
    "function lefts() local s for i = 0, 9999 do s = string.sub(\"built-in functions\", 1, 5) end\n"
    "  return string.sub(s, 1, 1) == \"b\" and 1 or 0 end\n";

int LuaVecLength(lua_State* lua) {
    const double x = lua_tonumber(lua, 1);
    const double y = lua_tonumber(lua, 2);
    const double z = lua_tonumber(lua, 3);
    lua_pushnumber(lua, std::sqrt(x * x + y * y + z * z));
    // Tells Lua that the one value on top of the stack is the result; for 1, 2, 3 it is the root
    // of 14, about 3.742.
    return 1;
}

void RunScript(benchmark::State& state, const char* function) {
    RunScriptLoop(state, "builtins_bench", kScript, function, CALL_COUNT);
}

void RunLua(benchmark::State& state, const char* function) {
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    lua_register(lua, "vecLength", LuaVecLength);
    if (luaL_dostring(lua, kLua) != LUA_OK) {
        state.SkipWithError("the benchmark Lua did not load");
        lua_close(lua);
        return;
    }
    // RunLuaLoop closes the state when it is done, so this function closes it itself just on the
    // failed path above.
    RunLuaLoop(state, lua, function, CALL_COUNT);
}

void BM_ScriptBuiltinSin(benchmark::State& state) { RunScript(state, "sins"); }
void BM_LuaBuiltinSin(benchmark::State& state) { RunLua(state, "sins"); }
void BM_ScriptBuiltinVecLength(benchmark::State& state) { RunScript(state, "lengths"); }
void BM_LuaBuiltinVecLength(benchmark::State& state) { RunLua(state, "lengths"); }
void BM_ScriptBuiltinStrLeft(benchmark::State& state) { RunScript(state, "lefts"); }
void BM_LuaBuiltinStrLeft(benchmark::State& state) { RunLua(state, "lefts"); }
BENCHMARK(BM_ScriptBuiltinSin);
BENCHMARK(BM_LuaBuiltinSin);
BENCHMARK(BM_ScriptBuiltinVecLength);
BENCHMARK(BM_LuaBuiltinVecLength);
BENCHMARK(BM_ScriptBuiltinStrLeft);
BENCHMARK(BM_LuaBuiltinStrLeft);

}  // namespace
