// Arbitrary export declarations and MD5 file heads read by the model exporter, with no converter
// library. The first byte chooses: the input as a ".def" file, whose entries build command lines
// from their options, or as the head of a mesh's target. No converter is ever reached, so only
// a target whose head holds the exact command line counts as converted.
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/anim/ModelExport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kLine = "mesh models/a.ma -dest models/a.md5mesh -game zvbase";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (FuzzStartGame()) {
        cvarSystem->SetCVarString("fs_importpath", "import/", 0);
        cvarSystem->SetCVarString("fs_game", "", 0);
        TestFileSystem().Put("import/models/a.ma", "scene", 5);
        TestFileSystem().Put("import/src/a.ma", "scene", 5);
    }
    if (size < 1 || size > 1 << 16) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    TestCommon().Clear();
    hxModelExport exporter;
    if (data[0] & 1) {
        TestFileSystem().Put("def/fuzz.def", text);
        int count = 0;
        FuzzStep([&] { count = exporter.ExportDefFile("def/fuzz.def"); });
        // Nothing converts without a converter, and no target is up to date.
        if (count != 0) std::abort();
    } else {
        TestFileSystem().Put("models/a.md5mesh", text, 9);
        bool converted = false;
        FuzzStep([&] { converted = exporter.ExportMesh("models/a.ma"); });
        if (converted && text.find(kLine) == std::string::npos) std::abort();
        TestFileSystem().files.erase("models/a.md5mesh");
    }
    hxModelExport::UnloadExporterLibrary();
    return 0;
}
