// Arbitrary bytes as a declaration file through the folder loader (the first byte picks the
// folder's default type and whether the bytes are also a guide file), then every declaration
// found is parsed, listed, tested and reloaded.
#include "baselib/Exception.h"
#include "baselib/containers/CmdArgs.h"
#include "framework/decl/DeclManagerLocal.h"
#include "fuzz/support/FuzzServices.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (size == 0) return 0;
    hxTestFileSystem& fs = TestFileSystem();
    fs.Clear();
    TestCommon().Clear();
    TestCVars().Clear();
    const int defaultType = data[0] % 20 == 19 ? DECL_MAX_TYPES : data[0] % 20;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    fs.Put("fuzz/f.decl", text);
    if (data[0] & 0x80) fs.Put("guides/f.guide", text);

    hxDeclManagerLocal& dm = declManagerLocal;
    declManager = &dm;
    try {
        dm.Init();
        dm.RegisterDeclFolder("fuzz", ".decl", defaultType, (data[0] & 0x40) != 0, false);
        for (int type = 0; type < dm.GetNumDeclTypes(); type++) {
            if (dm.GetDeclType(type) == nullptr) continue;
            for (int i = 0; i < dm.GetNumDecls(type); i++) {
                hxDecl* decl = dm.DeclByIndex(type, i, true);
                hxStr report;
                dm.TestDecl(type, i, report);
                dm.FindType(type, decl->GetName(), false, (i & 1) != 0);
            }
            dm.ListType(hxCmdArgs("list all", false), type);
        }
        dm.StartLevelLoad();
        dm.EndLevelLoad();
        dm.Reload(true);
    } catch (const hxException&) {
    }
    dm.Shutdown();
    return 0;
}
