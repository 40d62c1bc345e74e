// hxPlayerIcon: one sprite floating over a player (team mate, chat, award), a render entity of
// the game's render world while its handle is not -1. A freed icon keeps its object; showing it
// again makes a new render entity.
#pragma once

#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "renderer/RenderDefs.h"

class hxPlayerIcon {
public:
    // The sprite's size sits in these shader parameters.
    static constexpr int SHADERPARM_SPRITE_WIDTH = 8;
    static constexpr int SHADERPARM_SPRITE_HEIGHT = 9;
    static constexpr float DEFAULT_SIZE = 16.0f;

    hxPlayerIcon() = default;
    hxPlayerIcon(const hxPlayerIcon&) = delete;
    hxPlayerIcon& operator=(const hxPlayerIcon&) = delete;
    // The owner frees it from the render world first (FreeIcon): at module exit the world may be
    // gone already, so the destructor only forgets the handle.
    ~hxPlayerIcon() = default;

    // A white sprite of the material, kept out of the view of that number (0: seen everywhere),
    // added to the render world. One already made is freed first.
    // The new handle, -1 where no render world keeps it.
    int CreateIcon(const char* materialName, int viewNumber);
    void UpdateIcon(const hxVec3& origin, const hxMat3& axis);
    void FreeIcon();
    int SpriteWidth() const { return int(renderEntity.shaderParms[SHADERPARM_SPRITE_WIDTH]); }
    int SpriteHeight() const { return int(renderEntity.shaderParms[SHADERPARM_SPRITE_HEIGHT]); }
    int GetHandle() const { return iconHandle; }
    const hxRenderEntityParms& RenderEntity() const { return renderEntity; }

private:
    hxRenderEntityParms renderEntity = DefaultSprite();
    int iconHandle = -1;

    static hxRenderEntityParms DefaultSprite() {
        hxRenderEntityParms parms;
        parms.shaderParms[SHADERPARM_SPRITE_WIDTH] = DEFAULT_SIZE;
        parms.shaderParms[SHADERPARM_SPRITE_HEIGHT] = DEFAULT_SIZE;
        return parms;
    }
};
