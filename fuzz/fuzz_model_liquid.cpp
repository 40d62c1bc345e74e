// Arbitrary text as a liquid model file through its load, then snapshots of its surface.
#include "fuzz/support/FuzzModel.h"
#include "renderer/RenderDefs.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/model/ModelLocal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzModelFile("models/fuzz.liquid", data, size, 1 << 18, [](const char* name) {
        hxRenderModelLiquid model;
        model.InitFromFile(name);
        model.GetBounds(nullptr);
        // Two views a second apart: the second steps the simulation.
        for (int time : {0, 1000}) {
            hxViewDef view;
            view.renderView.time = time;
            delete model.InstantiateDynamicModel(nullptr, &view, nullptr, 0);
        }
    });
    return 0;
}
