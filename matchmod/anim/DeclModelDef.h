// hxDeclModelDef: the model definition (type 5), registered by the game module. Read so far:
// the mesh it draws ("mesh") and the skin it draws it with ("skin"); the rest of the body
// (anims, joints, offsets) is passed over.
#pragma once

#include "baselib/math/Vector.h"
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

    // The mesh's render model: the one set in code, else the named mesh found (and loaded)
    // through the render-model manager; null without either.
    hxRenderModel* RenderModel() const;
    // The skin set in code, else the one the definition names, or null.
    const hxDeclSkin* DefaultSkin() const;
    const char* MeshName() const { return meshName.Text(); }
    const hxVec3& ModelOffset() const { return modelOffset; }

    // Set by whoever makes a definition in code (tools, tests): they stand for a mesh and skin
    // read from the body.
    hxRenderModel* renderModel = nullptr;
    const hxDeclSkin* defaultSkin = nullptr;
    hxVec3 modelOffset{0.0f, 0.0f, 0.0f};

private:
    hxStr meshName;
    hxStr skinName;
};
