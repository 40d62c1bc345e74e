// hxDeclModelDef: the model definition (type 5), registered by the game module. Its body is not
// read yet (there is no mesh reader): it parses as a plain declaration, and what the animator
// asks of it (its render model, default skin and visual offset) is set by whoever makes one.
#pragma once

#include "baselib/math/Vector.h"
#include "framework/decl/DeclManager.h"

class hxDeclSkin;
class hxRenderModel;

class hxDeclModelDef : public hxDecl {
public:
    const hxRenderModel* RenderModel() const { return renderModel; }
    const hxDeclSkin* DefaultSkin() const { return defaultSkin; }
    const hxVec3& ModelOffset() const { return modelOffset; }

    const hxRenderModel* renderModel = nullptr;
    const hxDeclSkin* defaultSkin = nullptr;
    hxVec3 modelOffset{0.0f, 0.0f, 0.0f};
};
