// wzRenderModelBSE: the model of an effect (".bse" names). It reads no file; the effects system
// fills its surfaces, and its bounds always hold the origin.
#pragma once

#include "renderer/model/ModelLocal.h"

class wzRenderModelBSE final : public hxRenderModelStatic {
public:
    wzRenderModelBSE();
    void InitFromFile(const char* fileName) override;
    void CompleteSurfaces() override;
    hxDynamicModelKind DynamicKind() const override { return DM_CACHED; }
};
