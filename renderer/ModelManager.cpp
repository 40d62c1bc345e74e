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

// No session draws a map yet.
hxRenderWorld* SessionRenderWorld() { return nullptr; }
