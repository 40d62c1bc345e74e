// hxDeclModelDef: the model definition (type 5), registered by the game module. Read so far:
// the mesh it draws ("mesh") and the skin it draws it with ("skin"); the rest of the body
// (anims, joints, offsets) is passed over.
#pragma once

#include "baselib/text/Str.h"
#include "framework/decl/DeclManager.h"

class hxDeclSkin;
class hxRenderModel;

class hxDeclModelDef : public hxDecl {
public:
    bool Parse(const char* text, int textLength, bool noCaching) override;
    void FreeData() override {
        meshName.SetEmpty();
        skinName.SetEmpty();
    }

    // The mesh's render model, found (and loaded) through the render-model manager; null
    // without a mesh.
    hxRenderModel* RenderModel() const;
    // The skin the definition names, or null.
    const hxDeclSkin* DefaultSkin() const;
    const char* MeshName() const { return meshName.Text(); }

private:
    hxStr meshName;
    hxStr skinName;
};
