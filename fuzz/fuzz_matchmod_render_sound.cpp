// Arbitrary spawn dictionaries through the two game-edit parses: the render entity (models by
// definition or file, skins, shaders, axis, parms, GUIs) and the sound reference (volume,
// distances, flags, shader). Nothing crashes, and the records hold what every caller relies on:
// no emitter, no selector, a volume between 0 and 5, and only GUIs the manager handed out.
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/Game.h"
#include "matchmod/entity/Entity.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/RenderDecls.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    TestCommon().Clear();

    // Fresh doubles per input, so what one input makes does not pile up.
    hxTestModelManager models;
    models.Define("models/crate.mesh").AddBox(hxBounds(hxVec3(-8, -8, 0), hxVec3(8, 8, 16)), nullptr);
    hxRenderDeclManager decls(&FuzzDecls());
    decls.DefineModel("crate", "{ mesh models/crate.mesh skin skins/crate }");
    decls.DefineModel("nomesh", "{ skin }");
    hxStateGuiManager guis;
    hxRenderModelManager* savedModels = renderModelManager;
    hxDeclManager* savedDecls = declManager;
    hxUserInterfaceManager* savedGuis = uiManager;
    renderModelManager = &models;
    declManager = &decls;
    uiManager = &guis;

    hxDict args;
    FuzzReadPairs(data, size, args);
    hxRenderEntityParms render;
    hxRefSoundParms sound;
    FuzzStep([&] {
        GameEditLocal()->RenderEntityFromSpawnArgs(&render, &args);
        GameEditLocal()->ParseSpawnArgsToRefSound(&args, &sound);
    });

    renderModelManager = savedModels;
    declManager = savedDecls;
    uiManager = savedGuis;

    if (render.selector != -1 || render.callback != nullptr || render.joints != nullptr) __builtin_trap();
    for (hxUserInterface* gui : render.guis) {
        if (gui != nullptr && guis.lookups.empty()) __builtin_trap();
    }
    if (sound.emitterHandle != -1) __builtin_trap();
    if (!(sound.parms.volume >= 0.0f && sound.parms.volume <= 5.0f)) __builtin_trap();
    return 0;
}
