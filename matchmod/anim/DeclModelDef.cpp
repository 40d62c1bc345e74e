// The model definition's body as far as it is read yet, and what it names.
#include "matchmod/anim/DeclModelDef.h"

#include "baselib/text/Lexer.h"
#include "renderer/ModelManager.h"

bool hxDeclModelDef::Parse(const char* text, int textLength, bool) {
    FreeData();
    hxLexer src;
    src.LoadMemory(text, textLength, GetFileName(), GetLineNumber());
    src.SetFlags(0x189C);
    src.SkipPastString("{");
    hxToken token;
    int depth = 1;
    while (depth > 0 && src.ReadToken(&token)) {
        if (token == "{") {
            depth++;
        } else if (token == "}") {
            depth--;
        } else if (depth == 1 && (token.CompareNoCase("mesh") == 0 || token.CompareNoCase("skin") == 0)) {
            hxStr& name = token.CompareNoCase("mesh") == 0 ? meshName : skinName;
            hxToken value;
            if (!src.ReadToken(&value)) break;
            name = value.Text();
        }
    }
    return true;
}

hxRenderModel* hxDeclModelDef::RenderModel() const {
    if (renderModel != nullptr) return renderModel;
    if (meshName.Length() == 0 || renderModelManager == nullptr) return nullptr;
    return renderModelManager->LookupModel(meshName.Text());
}

const hxDeclSkin* hxDeclModelDef::DefaultSkin() const {
    if (defaultSkin != nullptr) return defaultSkin;
    if (skinName.Length() == 0 || declManager == nullptr) return nullptr;
    return declManager->FindSkin(skinName.Text(), true);
}
