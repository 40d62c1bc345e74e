// Arbitrary bytes as a ".mega" file: its header, levels and tile reads for view origins taken from
// the input must stay inside the level table and the file.
#include "baselib/Exception.h"
#include "baselib/geometry/DrawVert.h"
#include "fuzz/support/FuzzServices.h"
#include "renderer/image/MegaTexture.h"
#include "tests/support/TestFileSystem.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    TestFileSystem().Put("megaTextures/fuzz.mega", std::string(reinterpret_cast<const char*>(data), size));
    try {
        hxMegaTexture mega;
        if (!mega.InitFromMegaFile("fuzz")) return 0;
        hxDrawVert verts[3] = {};
        verts[1].position.x = 1.0f;
        verts[1].texCoords.x = 1.0f;
        verts[2].position.y = 1.0f;
        verts[2].texCoords.y = 1.0f;
        hxMegaSurface surface{verts, 3};
        mega.SetMappingForSurface(&surface);
        // Origins from the bytes after the header, as floats of any value.
        for (size_t at = 12; at + 12 <= size && at < 12 + 12 * 8; at += 12) {
            float origin[3];
            std::memcpy(origin, data + at, sizeof(origin));
            mega.SetViewOrigin(origin);
        }
        const float centre[3] = {0.5f, 0.5f, 0.0f};
        mega.BindForViewOrigin(centre);
        mega.Unbind();
    } catch (const hxException&) {
    }
    return 0;
}
