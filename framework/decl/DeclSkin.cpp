// The skin's parser, its implicit text for a material of the same name, and the remapping.
#include "framework/decl/DeclSkin.h"

#include "baselib/text/Lexer.h"
#include "framework/decl/DeclManagerLocal.h"
#include "renderer/Material.h"

// Succeeds only when a material declaration of the skin's own name is found. For a skin named a/b
// the text holds the pair "_default a/b", which Parse turns into one mapping from the material
// _default to the material a/b.
bool hxDeclSkin::GenerateDefaultText() {
    if (declManagerLocal.FindType(DECL_MATERIAL, GetName(), false) == nullptr) return false;
    char text[2048];
    hxStr::snPrintf(text, sizeof(text), "skin %s // IMPLICITLY GENERATED\n{\n_default %s\n}\n", GetName(), GetName());
    SetText(text);
    return true;
}

bool hxDeclSkin::Parse(const char* text, int textLength, bool) {
    hxLexer src(DECL_LEXER_FLAGS);
    src.LoadMemory(text, textLength, GetFileName(), GetLineNumber());
    src.SkipPastString("{");
    associatedModels.Clear();

    hxToken first, second;
    while (src.ReadToken(&first) && first.CompareNoCase("}") != 0) {
        // Entries are read as pairs, so a key without a second token means the text ended inside
        // an entry, and the declaration falls back to its default.
        if (!src.ReadToken(&second)) {
            src.Warning("Unexpected end of file");
            MakeDefault();
            return false;
        }
        if (first.CompareNoCase("model") == 0) {
            associatedModels.Append(second);
            continue;
        }
        Mapping mapping;
        // The null stored for "*" is what RemapShader takes as a match for every material.
        mapping.from = first == "*" ? nullptr : declManagerLocal.FindMaterial(first.Text(), true);
        mapping.to = declManagerLocal.FindMaterial(second.Text(), true);
        mappings.Append(mapping);
    }
    // The skin does not report success.
    return false;
}

void hxDeclSkin::FreeData() { mappings.Clear(); }

int hxDeclSkin::Size() const { return 40 + 8 * mappings.NumAllocated() + 32 * associatedModels.NumAllocated(); }

bool hxDeclSkin::TestText(const char* text, int textLength, hxStr&) {
    return declManagerLocal.ParseScratch(DECL_SKIN, text, textLength, false);
}

const hxMaterial* hxDeclSkin::RemapShader(const hxMaterial* material) const {
    if (material == nullptr || !material->IsDrawn()) return material;
    // The first match wins, so order in the text matters: an entry listed after "*" is never
    // reached.
    for (int i = 0; i < mappings.Num(); i++) {
        if (mappings[i].from == nullptr || mappings[i].from == material) return mappings[i].to;
    }
    return material;
}
