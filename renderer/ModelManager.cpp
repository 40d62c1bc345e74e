// The render-model manager as far as it exists: it reads md5mesh files; every other name, and a
// mesh that fails to load, looked up with a default gets a default model of that name, kept
// until shutdown.
#include "renderer/ModelManager.h"

#include "baselib/text/Str.h"
#include "renderer/ModelMD5.h"
#include "renderer/RenderWorld.h"

#include <memory>
#include <vector>

namespace {

// A model without surfaces whose bounds are a small box around its origin.
class hxDefaultRenderModel final : public hxRenderModel {
public:
    explicit hxDefaultRenderModel(const char* modelName) : name(modelName) {}

    uint32_t FileTimestamp() const override { return 0; }
    hxBounds GetBounds(const hxRenderEntityParms*) const override {
        return hxBounds(hxVec3(-8.0f, -8.0f, -8.0f), hxVec3(8.0f, 8.0f, 8.0f));
    }
    int NumSurfaces() const override { return 0; }
    const hxMaterial* SurfaceMaterial(int) const override { return nullptr; }
    hxRenderSurfaceGeometry SurfaceGeometry(int) const override { return hxRenderSurfaceGeometry{}; }
    bool IsRenderMesh() const override { return false; }
    const char* Name() const override { return name.Text(); }
    bool IsDefaultModel() const override { return true; }

private:
    hxStr name;
};

class hxRenderModelManagerLocal final : public hxRenderModelManager {
public:
    hxRenderModel* LookupModel(const char* name) override {
        if (name == nullptr || name[0] == '\0') return nullptr;
        for (const auto& model : models) {
            if (hxStr::CompareNoCase(model->Name(), name) == 0) return model.get();
        }
        hxStr extension;
        hxStr(name).ExtensionOf(extension);
        if (extension.CompareNoCase("md5mesh") == 0) {
            auto mesh = std::make_unique<hxRenderModelMD5>(name);
            if (mesh->Load()) {
                models.push_back(std::move(mesh));
                return models.back().get();
            }
        }
        models.push_back(std::make_unique<hxDefaultRenderModel>(name));
        return models.back().get();
    }
    hxRenderModel* LookupModelNoDefault(const char*) override { return nullptr; }

private:
    std::vector<std::unique_ptr<hxRenderModel>> models;
};

hxRenderModelManagerLocal localModelManager;

}  // namespace

hxRenderModelManager* renderModelManager = &localModelManager;

// No session draws a map yet; whoever shows one (or a test) names it here.
namespace {
hxRenderWorld* sessionRenderWorld = nullptr;
}  // namespace

hxRenderWorld* SessionRenderWorld() { return sessionRenderWorld; }
void SetSessionRenderWorld(hxRenderWorld* world) { sessionRenderWorld = world; }
