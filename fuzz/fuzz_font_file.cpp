// Arbitrary bytes as a 9236-byte font file: every glyph value the record keeps is finite and
// bounded, so text measuring never converts NaN or huge floats to integers.
#include "framework/decl/DeclManager.h"
#include "fuzz/support/FuzzServices.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/Font.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    hxTestFileSystem& fs = TestFileSystem();
    fs.Clear();
    TestCommon().Clear();
    std::string file(reinterpret_cast<const char*>(data), size < FONT_FILE_SIZE ? size : FONT_FILE_SIZE);
    file.resize(FONT_FILE_SIZE, '\0');
    fs.Put("fonts/english/fuzz_24.fontdat", file);
    static hxFontInfoEx font;
    // The glyph values are the subject: the atlas material is left unresolved.
    hxDeclManager* decls = declManager;
    declManager = nullptr;
    const bool loaded = tr.LoadFont("fonts/english/fuzz", font);
    declManager = decls;
    if (!loaded) __builtin_trap();
    for (const hxFontInfo* set : {&font.fontInfoSmall, &font.fontInfoMedium, &font.fontInfoLarge}) {
        for (const hxGlyphInfo& g : set->glyphs) {
            const float* v = &g.width;
            for (int k = 0; k < GLYPH_FLOATS; k++) {
                if (!std::isfinite(v[k]) || std::fabs(v[k]) > MAX_GLYPH_EXTENT) __builtin_trap();
            }
            if (g.width < 0.0f || g.height < 0.0f || g.xSkip < 0.0f) __builtin_trap();
        }
    }
    if (fs.openFiles != 0) __builtin_trap();
    fs.Clear();
    return 0;
}
