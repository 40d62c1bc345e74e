// The entity definition's parser: quoted key and value pairs, the class name, inheritance from
// the definitions named by "inherit" keys, and the game's media precache.
#include "framework/decl/DeclEntityDef.h"

#include "baselib/Lib.h"
#include "baselib/text/Lexer.h"
#include "framework/Common.h"
#include "framework/decl/DeclManagerLocal.h"
#include "framework/Tools.h"

#include <vector>

namespace {

// Tools that edit definitions themselves want no media loaded behind them.
constexpr int NO_PRECACHE_TOOLS = 0x1A2002;

}  // namespace

// The dictionary is filled in a fixed order: own keys, then the class name, then the parents' keys
// as defaults. A child with health 50 under a parent with health 100 and speed 20 ends with 50 and
// 20.
bool hxDeclEntityDef::Parse(const char* text, int textLength, bool noCaching) {
    hxLexer src(DECL_LEXER_FLAGS);
    src.LoadMemory(text, textLength, GetFileName(), GetLineNumber());
    src.SkipPastString("{");

    hxToken key, value;
    hxDeclPair read;
    while ((read = ReadDeclPair(src, key, value)) == hxDeclPair::READ) {
        if (dict.FindKey(key.Text()) != nullptr) src.Warning("'%s' already defined", key.Text());
        // A repeated key draws a warning, and the later value replaces the earlier one.
        dict.Set(key.Text(), value.Text());
    }
    if (read == hxDeclPair::MALFORMED) {
        MakeDefault();
        return false;
    }
    // Set before the parents are merged, so that their class names don't take its place.
    dict.Set("classname", GetName());

    std::vector<const hxDeclEntityDef*> parents;
    while (const hxKeyValue* inherit = dict.MatchPrefix("inherit")) {
        const hxStr parentName = inherit->Value();
        const hxStr keyName = inherit->Key();
        // Passing noCaching on keeps parents parsed by this lookup from loading media too.
        const hxDecl* parent = declManagerLocal.FindType(DECL_ENTITYDEF, parentName.Text(), false, noCaching);
        if (parent != nullptr) {
            parents.push_back(static_cast<const hxDeclEntityDef*>(parent));
        } else {
            src.Warning("Unknown entityDef '%s' inherited by '%s'", parentName.Text(), GetName());
        }
        // Deleted even when the parent is unknown, or the loop would find the same key forever.
        // The name and key were copied above because this removes the pair that holds them.
        dict.Delete(keyName.Text());
    }
    for (const hxDeclEntityDef* parent : parents) dict.SetDefaults(parent->dict);

    if (!noCaching) {
        const bool toolActive = editorTools != nullptr && editorTools->IsToolActive(NO_PRECACHE_TOOLS) != 0;
        // Runs after the merge, so media named by inherited keys is included.
        if (!toolActive && precacheDictMedia != nullptr) precacheDictMedia(&dict);
    }
    return true;
}

bool hxDeclEntityDef::TestText(const char* text, int textLength, hxStr&) {
    return declManagerLocal.ParseScratch(DECL_ENTITYDEF, text, textLength, false);
}

void hxDeclEntityDef::PrintKeys() const {
    for (int i = 0; i < dict.Count(); i++) {
        const hxKeyValue* pair = dict.PairAt(i);
        hxLib::commonService->Printf("%s = %s\n", pair->Key().Text(), pair->Value().Text());
    }
}
