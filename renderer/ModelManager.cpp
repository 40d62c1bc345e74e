// The render-model manager as far as it exists: it knows no model yet.
#include "renderer/ModelManager.h"

#include "renderer/RenderWorld.h"

namespace {

class hxRenderModelManagerLocal final : public hxRenderModelManager {
public:
    hxRenderModel* LookupModel(const char*) override { return nullptr; }
    hxRenderModel* LookupModelNoDefault(const char*) override { return nullptr; }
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
