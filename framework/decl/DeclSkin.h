// hxDeclSkin: a skin (type 2): material-to-material mappings, one of which may match every
// material, and the models the skin is meant for.
#pragma once

#include "baselib/containers/List.h"
#include "framework/decl/DeclManager.h"

class hxDeclSkin : public hxDecl {
public:
    bool GenerateDefaultText() override;
    const char* DefaultDefinition() const override { return "{\n\t\"*\"\t\"_default\"\n}"; }
    bool Parse(const char* text, int textLength, bool noCaching) override;
    void FreeData() override;
    int Size() const override;
    bool TestText(const char* text, int textLength, hxStr& report) override;

    // The material to draw in place of the given one; undrawn materials stay as they are.
    const hxMaterial* RemapShader(const hxMaterial* material) const;
    int GetNumModelAssociations() const { return associatedModels.Num(); }
    const char* GetAssociatedModel(int index) const { return associatedModels[index].Text(); }
    int GetNumMappings() const { return mappings.Num(); }

private:
    struct Mapping {
        const hxMaterial* from;   // null matches every material
        const hxMaterial* to;
    };
    hxList<Mapping> mappings;
    hxList<hxStr> associatedModels;
};
