// Arbitrary text through the parse of every declaration type (the first byte picks the type),
// on a scratch declaration as TestText makes them, then through the same type's TestText.
#include "baselib/Exception.h"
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
    static bool started = false;
    hxDeclManagerLocal& dm = declManagerLocal;
    declManager = &dm;
    if (!started) {
        TestFileSystem().Clear();
        dm.Init();
        started = true;
    }
    TestCommon().Clear();
    const int type = data[0] % dm.GetNumDeclTypes();
    if (dm.GetDeclType(type) == nullptr) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    hxDecl* decl = dm.AllocateDecl(type);
    try {
        decl->Parse(text.c_str(), static_cast<int>(text.size()), (data[0] & 0x80) != 0);
        hxStr report;
        decl->TestText(text.c_str(), static_cast<int>(text.size()), report);
        decl->Size();
    } catch (const hxException&) {
    }
    decl->FreeData();
    delete decl->base;
    delete decl;
    return 0;
}
