// Compiles arbitrary text as a console script: every input ends in a compiled program or in one
// compile error, and the program is rebuilt for the next input.
#include "baselib/Exception.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/GameLocal.h"
#include "matchmod/script/Class.h"
#include "matchmod/script/Program.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The module-wide pointers the engine, which this program links, does not define.
hxSys* sys = nullptr;
hxAASFileManager* AASFileManager = nullptr;
wzBSEManager* bse = nullptr;

namespace {

const hxEventDef EV_FuzzScriptCall("fuzzScriptCall", "efvs", 'f');

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    static bool started = false;
    if (!started) {
        started = true;
        common = &TestCommon();
        fileSystem = &TestFileSystem();
        TestFileSystem().Put("scripts/defs.script",
                             "#define true 1\nscriptEvent float fuzzScriptCall(entity e, float f, vector v, string s);\n"
                             "object fuzzBase { float health; vector at; void init(); };\nvoid fuzzBase::init() {}\n");
        hxEvent::Init();
        hxClass::Init();
    }
    if (size > 65536) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    TestCommon().Clear();
    try {
        gameLocal.program.BeginCompile();
        gameLocal.program.CompileText("console", text.c_str(), true);
    } catch (const hxException&) {
    }
    return 0;
}
