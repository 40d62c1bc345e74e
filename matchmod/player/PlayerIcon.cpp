// hxPlayerIcon: the sprite render entity of one icon over a player.
#include "matchmod/player/PlayerIcon.h"

#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameLocal.h"
#include "renderer/ModelManager.h"
#include "renderer/world/RenderWorld.h"

// Keeps one sprite in the render world and tracks it by handle. CreateIcon fills the parameter
// block and registers it, UpdateIcon stores a new place in the block and pushes the whole block,
// and FreeIcon takes the sprite out again. Without a render world the handle stays -1 and the
// world calls are skipped.
int hxPlayerIcon::CreateIcon(const char* materialName, int viewNumber) {
    FreeIcon();
    renderEntity = DefaultSprite();
    renderEntity.model = renderModelManager != nullptr ? renderModelManager->LookupModel("_sprite") : nullptr;
    for (int i = 0; i < 4; i++) renderEntity.shaderParms[i] = 1.0f;
    renderEntity.customShader =
        declManager != nullptr ? declManager->FindMaterial(materialName != nullptr ? materialName : "", true) : nullptr;
    renderEntity.noShadow = true;
    renderEntity.noSelfShadow = true;
    if (renderEntity.model != nullptr) renderEntity.bounds = renderEntity.model->GetBounds(&renderEntity);
    // The view in which the sprite is not drawn: a player never sees its own icons.
    renderEntity.viewSelectors[0] = viewNumber;
    if (gameLocal.renderWorld != nullptr) iconHandle = gameLocal.renderWorld->CreateEntityDef(renderEntity);
    return iconHandle;
}

void hxPlayerIcon::UpdateIcon(const hxVec3& origin, const hxMat3& axis) {
    // Stored even while no sprite is registered, but CreateIcon resets the block, so a new icon
    // needs another update to get its place.
    renderEntity.origin = origin;
    renderEntity.axis = axis;
    if (iconHandle != -1 && gameLocal.renderWorld != nullptr) {
        gameLocal.renderWorld->UpdateEntityDef(iconHandle, renderEntity);
    }
}

void hxPlayerIcon::FreeIcon() {
    if (iconHandle != -1 && gameLocal.renderWorld != nullptr) gameLocal.renderWorld->FreeEntityDef(iconHandle);
    // Cleared even when no world is left to free from, which makes a repeated call harmless.
    iconHandle = -1;
}
