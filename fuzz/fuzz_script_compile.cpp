// Compiles arbitrary text as a console script: every input ends in a compiled program, which is
// then listed, or in one compile error, and the program is rebuilt for the next input. An input
// that starts with a zero byte instead splices its bytes into the corpus definitions file, at the
// offset its next two bytes give, and compiles that as the definitions every text starts with.
#include "baselib/Exception.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/script/Class.h"
#include "matchmod/script/Program.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const hxEventDef EV_FuzzScriptCall("fuzzScriptCall", "efvs", 'f');
// The corpus's own test events, which its definitions file declares.
const hxEventDef EV_CorpusHealth("corpusHealth", nullptr, 'f');
const hxEventDef EV_CorpusTake("corpusTake", "dfsvE");
const hxEventDef EV_CorpusName("corpusName", nullptr, 's');

const char* const kFuzzDefs =
    "#define true 1\nscriptEvent float fuzzScriptCall(entity e, float f, vector v, string s);\n"
    "object fuzzBase { float health; vector at; void init(); };\nvoid fuzzBase::init() {}\n";

std::string CorpusDefs() {
    std::ifstream in(ORVAN_SCRIPT_CORPUS "/defs.script");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    static bool started = false;
    if (!started) {
        started = true;
        common = &TestCommon();
        fileSystem = &TestFileSystem();
        hxEvent::Init();
        hxClass::Init();
    }
    static const std::string corpusDefs = CorpusDefs();
    if (size > 65536) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    if (size >= 3 && data[0] == 0) {
        const size_t at = (static_cast<size_t>(data[1]) | static_cast<size_t>(data[2]) << 8) % (corpusDefs.size() + 1);
        std::string defs = corpusDefs;
        defs.insert(at, reinterpret_cast<const char*>(data + 3), size - 3);
        TestFileSystem().Put("scripts/defs.script", defs);
        text = "void main() { sys.wait(0.5); sys.print(\"main\"); }\n";
    } else {
        TestFileSystem().Put("scripts/defs.script", kFuzzDefs);
    }
    TestCommon().Clear();
    try {
        gameLocal.program.BeginCompile();
        // Whatever compiled, the listing describes every operand it made.
        if (gameLocal.program.CompileText("console", text.c_str(), true)) gameLocal.program.WriteDisassembly();
    } catch (const hxException&) {
    }
    return 0;
}
