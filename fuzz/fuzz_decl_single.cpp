// Arbitrary bytes as a map's single declaration file, read in the single-file mode (both
// groups, stubs pointing into a small source file), then every declaration is parsed, written
// out again and read back.
#include "baselib/Exception.h"
#include "framework/decl/DeclManagerLocal.h"
#include "fuzz/support/FuzzServices.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// The first declarations of each type and the last one: an index near the file's limit makes a
// million placeholders, which need no parse each to show what they hold.
void ParseEverything(hxDeclManagerLocal& dm) {
    for (int type = 0; type < dm.GetNumDeclTypes(); type++) {
        if (dm.GetDeclType(type) == nullptr) continue;
        const int count = dm.GetNumDecls(type);
        for (int i = 0; i < count && i < 256; i++) dm.DeclByIndex(type, i, true);
        if (count > 256) dm.DeclByIndex(type, count - 1, true);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    hxTestFileSystem& fs = TestFileSystem();
    fs.Clear();
    TestCommon().Clear();
    TestCVars().Clear();
    fs.Put(".decls", std::string(reinterpret_cast<const char*>(data), size));
    fs.Put("tables/src.tbl", "table s { { 1, 2 } }\nguide table g ramp( 1 )\n");
    fs.Put("guides/g.guide", "guide ramp( a ) { { a, a } }\n");
    TestCVars().Set("com_SingleDeclFile", "1");

    hxDeclManagerLocal& dm = declManagerLocal;
    declManager = &dm;
    try {
        dm.Init();
        dm.LoadSingleDeclFile();
        dm.CloseSingleDeclFile();
        ParseEverything(dm);
        dm.FlushDecls();
        ParseEverything(dm);
    } catch (const hxException&) {
    }
    dm.Shutdown();
    return 0;
}
