// The material facts the collision model reads, and its one way to find a material.
#include "collision/CollisionMaterial.h"

#include "framework/decl/DeclManager.h"
#include "renderer/Material.h"

// Answers questions about a material by forwarding them to it, with a neutral result for a null
// material: 0, false, empty text or null, so callers need no check of their own.
int CMMaterialContents(const hxMaterial* material) { return material != nullptr ? material->GetContentFlags() : 0; }

int CMMaterialSurfaceFlags(const hxMaterial* material) { return material != nullptr ? material->GetSurfaceFlags() : 0; }

bool CMMaterialTwoSided(const hxMaterial* material) {
    // Either condition is enough; a null material counts as one-sided.
    return material != nullptr &&
           (material->GetCullType() == hxMaterial::CT_TWO_SIDED || material->ShouldCreateBackSides());
}

const char* CMMaterialName(const hxMaterial* material) {
    // A material whose base is null also gets the empty text, without GetName being called.
    return material != nullptr && material->base != nullptr ? material->GetName() : "";
}

bool CMMaterialHasTypeMap(const hxMaterial* material) { return material != nullptr && material->HasMaterialTypeMap(); }

const wzDeclMatType* CMMaterialDefaultType(const hxMaterial* material) {
    return material != nullptr ? material->GetMaterialType() : nullptr;
}

const wzDeclMatType* CMMaterialTypeAt(const hxMaterial* material, float s, float t) {
    if (material == nullptr) return nullptr;
    // The lookup takes one array, s first and then t.
    float st[2] = {s, t};
    return material->MaterialTypeAtTexCoord(st);
}

const hxMaterial* CMFindMaterial(const char* name, bool makeDefault) {
    // Only the manager is checked here; name is passed on as given, even when null.
    return declManager != nullptr ? declManager->FindMaterial(name, makeDefault) : nullptr;
}
