// The light entity: levels stepped by activation, counts and "break", the broken model's name,
// fades, the shader parm index range, its snapshot state and the ambient-light list.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/Game.h"
#include "matchmod/mapents/Light.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/RenderDecls.h"
#include "tests/support/StateGui.h"

#include <cmath>
#include <string>

namespace {

// Lights find their models and materials through global managers, so the fixture swaps in doubles
// for both. A test can then decide which models exist and which material is ambient.
class LightTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        savedModels = renderModelManager;
        savedDecls = declManager;
        renderModelManager = &models;
        declManager = &renderDecls;
    }
    // The globals are put back before the fixture's members are destroyed, so they do not point at
    // dead managers.
    void TearDown() override {
        renderModelManager = savedModels;
        declManager = savedDecls;
        EntityFixture::TearDown();
    }
    // The result is null when the light's spawn ends in an error, and some tests expect just that.
    hxLight* Light(std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        return Spawn<hxLight>(pairs);
    }
    static const hxEventDef* Ev(const char* name) {
        const hxEventDef* ev = hxEventDef::FindEvent(name);
        // An ASSERT cannot be used in a function that returns a value, so an unknown name is
        // reported here and the null is still passed on.
        EXPECT_NE(ev, nullptr) << name;
        return ev;
    }
    // The cast gives the missing activator the type of an entity pointer, which a bare nullptr
    // does not have.
    static void Activate(hxLight* light) { light->ProcessEvent(Ev("activate"), static_cast<hxEntity*>(nullptr)); }

    hxTestModelManager models;
    hxRenderDeclManager renderDecls;

private:
    hxRenderModelManager* savedModels = nullptr;
    hxDeclManager* savedDecls = nullptr;
};

TEST_F(LightTest, ActivationStepsDownThroughTheLevelsThenTurnsOn) {
    hxLight* light = Light({{"levels", "3"}, {"_color", "0.9 0.6 0.3"}});
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->activeLevel, 3);
    // Each activation goes one level down, and from 0 the light returns to its full level 3.
    const int expected[] = {2, 1, 0, 3};
    for (int level : expected) {
        Activate(light);
        EXPECT_EQ(light->activeLevel, level);
        // The colour is scaled by level / levels: at level 2 the red is 0.9 * 2 / 3 = 0.6, and at
        // level 0 it is 0. The light and its visible model must carry the same scaled colour, so
        // slot 1 of the render entity is checked as well.
        EXPECT_FLOAT_EQ(light->renderLight.shaderParms[0], 0.9f * float(level) / 3.0f);
        EXPECT_FLOAT_EQ(light->renderEntity.shaderParms[1], 0.6f * float(level) / 3.0f);
        EXPECT_EQ(light->levelCount, 3);
    }
}

TEST_F(LightTest, CountAndBreakOnActivation) {
    // With a count of 2 the first activation is swallowed and the second switches. The counter
    // then starts again, so the third does nothing and the fourth turns the light on.
    hxLight* every2 = Light({{"count", "2"}});
    Activate(every2);
    EXPECT_EQ(every2->activeLevel, 1);
    Activate(every2);
    EXPECT_EQ(every2->activeLevel, 0);
    Activate(every2);
    EXPECT_EQ(every2->activeLevel, 0);
    Activate(every2);
    EXPECT_EQ(every2->activeLevel, 1);

    // Set before the activation because breaking stamps the time into parm 4 as negative seconds:
    // 4000 ms gives -4.
    gameLocal.gameTime = 4000;
    hxLight* breaks = Light({{"break", "1"}});
    Activate(breaks);
    EXPECT_EQ(breaks->activeLevel, 1) << "broken instead of switched";
    EXPECT_EQ(breaks->renderLight.shaderParms[7], 1.0f);
    EXPECT_FLOAT_EQ(breaks->renderLight.shaderParms[4], -4.0f);
    // Breaking uses the flag up, so the next activation is an ordinary switch and takes the level
    // from 1 to 0.
    EXPECT_FALSE(breaks->breaksOnActivate);
    Activate(breaks);
    EXPECT_EQ(breaks->activeLevel, 0);
}

TEST_F(LightTest, TheBrokenModelNameIsDerivedWhenItExists) {
    // The model must be defined before the light spawns, since the spawn looks for it: "_broken"
    // goes in front of the extension, and the name is kept if such a model is found.
    models.Define("lights/lamp_broken.lwo");
    hxLight* found = Light({{"health", "5"}, {"model", "lights/lamp.lwo"}});
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->brokenModelName.Text(), "lights/lamp_broken.lwo");
    EXPECT_TRUE(found->HasFlag(EF_TAKEDAMAGE));
    hxLight* missing = Light({{"health", "5"}, {"model", "lights/bulb.lwo"}});
    // No "lights/bulb_broken.lwo" is defined. A derived name that leads nowhere is dropped without
    // failing the spawn, unlike a name given with "broken".
    EXPECT_STREQ(missing->brokenModelName.Text(), "");
    models.Define("lamp_broken");
    // A name without an extension gets the suffix at its end.
    hxLight* noDot = Light({{"health", "5"}, {"model", "lamp"}});
    EXPECT_STREQ(noDot->brokenModelName.Text(), "lamp_broken");
    // A named broken model that does not exist, and a breakable light without a model, end the map.
    EXPECT_EQ(Light({{"health", "5"}, {"model", "lamp"}, {"broken", "nothing"}}), nullptr);
    EXPECT_EQ(Light({{"health", "5"}}), nullptr);
    // Zero levels are refused at spawn; the level / levels scale would have nothing to divide by.
    EXPECT_EQ(Light({{"levels", "0"}}), nullptr);
}

TEST_F(LightTest, FadeOutKeepsTheLevel) {
    gameLocal.gameTime = 10000;
    hxLight* light = Light();
    // The event takes seconds and the end is kept in milliseconds: 10000 + 2 * 1000 = 12000.
    light->ProcessEvent(Ev("fadeOutLight"), 2.0f);
    EXPECT_EQ(light->fadeEndTime, 12000);
    gameLocal.gameTime = 11000;
    // 1000 of 2000 ms have passed, so the red is halfway from 1 to 0.
    light->FrameUpdate();
    EXPECT_FLOAT_EQ(light->renderLight.shaderParms[0], 0.5f);
    gameLocal.gameTime = 12000;
    // At the end time itself the target colour is set exactly, the end time goes back to 0 and the
    // light stops thinking.
    light->FrameUpdate();
    EXPECT_EQ(light->ColorVec4(), hxVec4(0, 0, 0, 1));
    EXPECT_EQ(light->fadeEndTime, 0);
    EXPECT_EQ(light->thinkFlags & TH_THINK, 0u);
    // The answer comes from the level and not from the colour, so a light faded to black still
    // counts as on.
    light->ProcessEvent(Ev("isOn"));
    EXPECT_EQ(ReturnedFloat(), 1.0f);
    // A fade too long for the time field ends at its last millisecond.
    light->FadeTo(hxVec4(1, 1, 1, 1), 1e30f);
    EXPECT_EQ(light->fadeEndTime, 2147483647);
}

TEST_F(LightTest, AGuiSourceGivesTheLightItsColourEachFrame) {
    hxLight* light = Light({{"_color", "0.2 0.3 0.4"}});
    ASSERT_NE(light, nullptr);
    hxStaticEntity* screen = Thing({{"name", "screen"}});
    ASSERT_NE(screen, nullptr);
    // A name without an entity, or an entity without a GUI, leaves the colour alone.
    light->ProcessEvent(Ev("setLightGUI"), "nothing");
    light->ProcessEvent(Ev("setLightGUI"), "screen");
    // Both calls above were refused: the first name has no entity, and "screen" has no GUI in slot
    // 0 yet.
    EXPECT_EQ(light->guiSourceEntity.GetEntity(), nullptr);
    hxStateGui gui;
    screen->renderEntity.guis[0] = &gui;
    light->ProcessEvent(Ev("setLightGUI"), "screen");
    EXPECT_EQ(light->guiSourceEntity.GetEntity(), screen);
    // Choosing the source does not touch the colour; the values are fetched in FrameUpdate.
    EXPECT_FLOAT_EQ(light->ColorVec4().x, 0.2f);
    light->FrameUpdate();
    // The desktop's four values, as red, green, blue and alpha.
    EXPECT_EQ(light->ColorVec4(), gui.DesktopRect());
    // The GUI is a local that dies at the end of this test while the screen entity lives on, so
    // the pointer must be cleared first.
    screen->renderEntity.guis[0] = nullptr;
}

TEST_F(LightTest, ShaderParmIndexOutsideTheRangeIsRefused) {
    // A "shaderParm5" spawn argument fills slot 5, which the getter then reads back.
    hxLight* light = Light({{"shaderParm5", "0.25"}});
    light->ProcessEvent(Ev("getLightParm"), 5);
    EXPECT_EQ(ReturnedFloat(), 0.25f);
    light->ProcessEvent(Ev("setLightParm"), 11, 3.0f);
    EXPECT_EQ(light->renderLight.shaderParms[11], 3.0f);
    // The two neighbours of the valid range 0 to 11 and the smallest int. That one is written as a
    // difference because 2147483648 does not fit an int before the minus is applied.
    for (int index : {-1, 12, -2147483647 - 1}) {
        TestCommon().Clear();
        EXPECT_THROW(light->ProcessEvent(Ev("getLightParm"), index), hxException) << index;
        EXPECT_THROW(light->ProcessEvent(Ev("setLightParm"), index, 9.0f), hxException) << index;
        EXPECT_EQ(TestCommon().LastErrorText(), "shader parm index (" + std::to_string(index) + ") out of range");
    }
    // The refused writes carried 9, so the 3 in the last valid slot shows that index 12 did not
    // spill into it.
    EXPECT_EQ(light->renderLight.shaderParms[11], 3.0f);
}

// Packs one light and unpacks the result into another through a local buffer, with no network
// between them. Neither side gets a base state, so the values cannot come from an earlier
// snapshot. PackSnapshot and UnpackSnapshot must handle the same fields in the same order and
// sizes, or the later ones are misread. Returns `to`.
hxLight* RoundTrip(const hxLight* from, hxLight* to) {
    uint8_t baseBytes[256];
    uint8_t deltaBytes[256];
    hxBitMsg newBase, delta;
    newBase.Init(baseBytes, sizeof(baseBytes));
    newBase.BeginWriting();
    delta.Init(deltaBytes, sizeof(deltaBytes));
    delta.BeginWriting();
    hxDeltaBitMsg writer;
    writer.Init(nullptr, &newBase, &delta, nullptr);
    from->PackSnapshot(writer);
    // Turns the buffer that was just written into the reader's source, so it has to follow
    // PackSnapshot.
    delta.BeginReading();
    hxDeltaBitMsg reader;
    reader.Init(nullptr, nullptr, nullptr, &delta);
    to->UnpackSnapshot(reader);
    return to;
}

TEST_F(LightTest, SnapshotSendsWholeSecondsAndTheFullLevel) {
    // Parm 4 travels as a 32-bit whole number cut toward zero, so -12.7 and -12.2 both arrive as
    // -12. Parm 7 is held to the 16-bit range, so 70000 arrives as 32767. NaN arrives as 0 in
    // both.
    const struct {
        float parm4;
        float parm7;
        float sent4;
        float sent7;
    } cases[] = {{-12.7f, 1.0f, -12.0f, 1.0f},
                 {-12.2f, 0.0f, -12.0f, 0.0f},
                 {1e20f, 70000.0f, 2147483647.0f, 32767.0f},
                 {-1e20f, -70000.0f, -2147483648.0f, -32768.0f},
                 {NAN, NAN, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        hxLight* server = Light({{"levels", "2"}, {"light_radius", "100 200 300"}});
        // The client is given no radius of its own, so the 100 200 300 checked below has to come
        // out of the snapshot.
        hxLight* client = Light({{"levels", "2"}});
        server->renderLight.shaderParms[4] = c.parm4;
        server->renderLight.shaderParms[7] = c.parm7;
        RoundTrip(server, client);
        // Exact comparison works at the upper limit too: as a float, 2147483647 rounds to
        // 2147483648 both in the table and in the received value.
        EXPECT_EQ(client->renderLight.shaderParms[4], c.sent4) << c.parm4;
        EXPECT_EQ(client->renderLight.shaderParms[7], c.sent7) << c.parm7;
        EXPECT_EQ(client->renderLight.lightRadius, hxVec3(100, 200, 300));
    }
    hxLight* server = Light({{"levels", "2"}});
    hxLight* client = Light({{"levels", "2"}});
    // Written straight to the field, so the server light differs from its spawn state in the level
    // but not in its colour.
    server->activeLevel = 1;
    RoundTrip(server, client);
    EXPECT_EQ(client->activeLevel, 2) << "a changed level turns the client's light fully on";
}

TEST_F(LightTest, ADestroyedAmbientLightLeavesTheList) {
    hxLight* plain = Light({{"texture", "lights/plain"}});
    EXPECT_EQ(gameLocal.ambientLightEntities.Num(), 0);
    // The double's materials are empty ones: mark this one ambient through its text.
    hxMaterial* ambient = const_cast<hxMaterial*>(renderDecls.FindMaterial("lights/ambient", false));
    const char text[] = "{ ambientLight }";
    // The length leaves out the terminating zero that sizeof counts. The parse has to come before
    // the light spawns, since the spawn decides whether it joins the list.
    ambient->Parse(text, int(sizeof(text)) - 1, false);
    ASSERT_TRUE(ambient->IsAmbientLight());
    hxLight* light = Light({{"texture", "lights/ambient"}, {"networkSync", "1"}});
    ASSERT_EQ(gameLocal.ambientLightEntities.Num(), 1);
    EXPECT_EQ(gameLocal.ambientLightEntities[0], light);
    // Sync was asked for in the spawn arguments, but an ambient light gives the flag up.
    EXPECT_FALSE(light->HasFlag(EF_NETWORK_SYNC));
    // Destruction must take the light off the list, or the list would keep a pointer to freed
    // memory.
    delete light;
    EXPECT_EQ(gameLocal.ambientLightEntities.Num(), 0);
    delete plain;
}

TEST_F(LightTest, StartOffFlickerAndInvalidLights) {
    hxLight* off = Light({{"start_off", "1"}, {"_color", "1 0.5 0.5"}});
    // A light that starts off is at level 0, so its colour is scaled to black although "_color" is
    // set.
    EXPECT_EQ(off->activeLevel, 0);
    EXPECT_EQ(off->ColorVec3(), hxVec3(0, 0, 0));

    // With "wait" an activation switches the light and posts a timer event for the next switch. A
    // second activation finds the timer pending and cancels it.
    hxLight* flicker = Light({{"wait", "0.5"}});
    Activate(flicker);
    EXPECT_EQ(flicker->activeLevel, 0);
    EXPECT_TRUE(flicker->EventIsPosted(Ev("<lightTimer>")));
    Activate(flicker);
    EXPECT_FALSE(flicker->EventIsPosted(Ev("<lightTimer>")));
    EXPECT_EQ(flicker->levelCount, 1);

    TestCommon().Clear();
    // One zero component is enough to make the radius invalid.
    hxLight* invalid = Light({{"name", "bad"}, {"light_radius", "0 10 10"}});
    // Ends the test here if there is no warning, because back() on an empty vector is undefined.
    ASSERT_FALSE(TestCommon().warnings.empty());
    EXPECT_EQ(TestCommon().warnings.back(), "Removing invalid light named: bad");
    // The removal is posted and not done during the spawn, so the pointer is still valid at this
    // point.
    EXPECT_TRUE(invalid->EventIsPosted(Ev("<immediateremove>")));
}

TEST_F(LightTest, ATremorBreaksOnceThenOnlySwitchesOff) {
    // A chance of 1 keeps luck out of the result, and the off time is in seconds.
    hxLight* light = Light({{"orvanChance", "1"}, {"orvanBreak", "1"}, {"orvanOffTime", "2.5"}});
    light->ProcessEvent(Ev("earthorvan"), 0.0f);
    EXPECT_EQ(light->renderLight.shaderParms[7], 1.0f);
    EXPECT_EQ(light->activeLevel, 1);
    // The break is recorded by rewriting the light's own spawn argument, so the second tremor
    // finds "0" and switches the light off instead.
    EXPECT_STREQ(light->spawnArgs.GetString("orvanBreak"), "0");
    light->ProcessEvent(Ev("earthorvan"), 0.0f);
    EXPECT_EQ(light->activeLevel, 0);
    // One millisecond before the 2.5 s are over the posted event is not due, so servicing the
    // queue leaves the light off.
    gameLocal.gameTime = 2499;
    hxEvent::ServiceEvents();
    EXPECT_EQ(light->activeLevel, 0);
    gameLocal.gameTime = 2500;
    hxEvent::ServiceEvents();
    EXPECT_EQ(light->activeLevel, 1) << "back on after the off time";
    // Without "orvanChance" nothing happens.
    hxLight* calm = Light();
    calm->ProcessEvent(Ev("earthorvan"), 0.0f);
    EXPECT_EQ(calm->activeLevel, 1);
}

TEST_F(LightTest, TheEditorSetsLevelsAndRadius) {
    hxLight* light = Light({{"levels", "4"}});
    // The new count, level and radius all take effect at once: one radius serves the three axes,
    // and level 1 of 2 gives a red of 0.5.
    GameEditLocal()->LightSetParms(light, 2, 1, 50.0f);
    EXPECT_EQ(light->levelCount, 2);
    EXPECT_EQ(light->activeLevel, 1);
    EXPECT_EQ(light->renderLight.lightRadius, hxVec3(50, 50, 50));
    EXPECT_FLOAT_EQ(light->renderLight.shaderParms[0], 0.5f);
    hxStaticEntity* thing = Thing();
    const float before = thing->renderEntity.shaderParms[0];
    // An entity that is no light and a null entity are both ignored, so the caller need not check
    // what is selected.
    GameEditLocal()->LightSetParms(thing, 2, 1, 50.0f);
    GameEditLocal()->LightSetParms(nullptr, 2, 1, 50.0f);
    EXPECT_EQ(thing->renderEntity.shaderParms[0], before);
}

}  // namespace

namespace {

TEST_F(LightTest, ALiveChangeRefillsTheRenderLightAndTheSound) {
    hxLight* light = Light({{"light_radius", "100 100 100"}});
    ASSERT_NE(light, nullptr);
    hxDict changed;
    changed.Set("light_radius", "40 50 60");
    changed.Set("s_shader", "hum");
    changed.Set("origin", "0 0 0");
    // The render light and the sound are filled from the passed dictionary, and the light's own
    // spawn arguments keep their radius of 100.
    light->ApplySpawnArgChanges(&changed);
    EXPECT_EQ(light->renderLight.lightRadius, hxVec3(40, 50, 60));
    // Has to hold before the name is read through the pointer on the next line.
    ASSERT_NE(light->refSound.shader, nullptr);
    EXPECT_STREQ(light->refSound.shader->GetName(), "hum");
    // Without a dictionary its own arguments are read again.
    light->ApplySpawnArgChanges(nullptr);
    EXPECT_EQ(light->renderLight.lightRadius, hxVec3(100, 100, 100));
    // The light's own arguments name no sound, so reading them again takes "hum" away.
    EXPECT_EQ(light->refSound.shader, nullptr);
    delete light;
}

}  // namespace
