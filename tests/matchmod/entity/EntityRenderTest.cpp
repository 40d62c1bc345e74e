// The render entity from spawn arguments: defaults, the axis from "rotation" and "angle", the
// model (a model definition or a file), skins, shader parms and flags, and the three GUIs.
#include "baselib/math/Angles.h"
#include "gui/UserInterface.h"
#include "matchmod/Game.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/RenderDecls.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Builds render entity records from small sets of spawn arguments and checks each field against
// what the keys ask for. The fixture swaps the global model, declaration and GUI managers for
// recording doubles, so a test can define models and declarations by name and then see which were
// looked up, loaded or copied. Most tests go through Build, which dirties a record and hands it to
// RenderEntityFromSpawnArgs; the last one spawns an entity and checks the record it keeps. The
// globals are only borrowed and go back before the base fixture tears down.
class EntityRenderTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        savedModels = renderModelManager;
        savedDecls = declManager;
        savedGuis = uiManager;
        renderModelManager = &models;
        declManager = &renderDecls;
        uiManager = &guis;
    }
    void TearDown() override {
        // The doubles are members of the test object and die with it, so a global still pointing
        // at one would dangle in the next test.
        renderModelManager = savedModels;
        declManager = savedDecls;
        uiManager = savedGuis;
        EntityFixture::TearDown();
    }
    hxRenderEntityParms Build(std::initializer_list<std::pair<const char*, const char*>> pairs) {
        hxDict args;
        for (const auto& [key, value] : pairs) args.Set(key, value);
        hxRenderEntityParms out;
        // Everything the call leaves untouched shows up as this garbage.
        out.entityNum = 77;
        // No key used in these tests sets these fields, so only a clear of the whole record can
        // bring them back to 0 and false, as the defaults test expects.
        out.hideSurfaceMask = 0xffffffffu;
        out.forceUpdate = true;
        GameEditLocal()->RenderEntityFromSpawnArgs(&out, &args);
        return out;
    }
    // Looks for an exact entry in the log of declaration lookups: the kind, the name, and
    // "default" at the end when the caller let a missing declaration be made. "model crate"
    // therefore does not match an entry "model crate default".
    bool Found(const std::string& find) const {
        return std::find(renderDecls.finds.begin(), renderDecls.finds.end(), find) != renderDecls.finds.end();
    }

    hxTestModelManager models;
    hxRenderDeclManager renderDecls{&decls};
    hxStateGuiManager guis;

private:
    // Held between SetUp and TearDown only; the fixture neither owns nor deletes what they point
    // to.
    hxRenderModelManager* savedModels = nullptr;
    hxDeclManager* savedDecls = nullptr;
    hxUserInterfaceManager* savedGuis = nullptr;
};

// Compares cell by cell with a tolerance, because a yaw goes through sine and cosine: in float the
// cosine of 90 degrees comes out close to 0, but not exactly 0.
void ExpectAxisNear(const hxMat3& actual, const hxMat3& expected) {
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) EXPECT_NEAR(actual[r][c], expected[r][c], 1e-6f) << r << " " << c;
    }
}

TEST_F(EntityRenderTest, ADictionaryWithoutKeysGivesTheDefaults) {
    const hxRenderEntityParms out = Build({});
    EXPECT_EQ(out.model, nullptr);
    EXPECT_EQ(out.bounds, hxBounds::ZERO);
    EXPECT_EQ(out.customSkin, nullptr);
    EXPECT_EQ(out.customShader, nullptr);
    EXPECT_EQ(out.origin, hxVec3(0, 0, 0));
    EXPECT_EQ(out.axis, hxMat3::IDENTITY);
    // A cleared record would hold 0 here, so the -1 has to be written after the clear.
    EXPECT_EQ(out.selector, -1);
    // Parms 0 to 2 are the colour that "_color" replaces. Together with parm 3 they default to 1,
    // the rest to 0.
    const float parms[MAX_ENTITY_SHADER_PARMS] = {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < MAX_ENTITY_SHADER_PARMS; i++) EXPECT_EQ(out.shaderParms[i], parms[i]) << i;
    EXPECT_FALSE(out.noShadow || out.noSelfShadow || out.noDynamicInteractions);
    for (hxUserInterface* gui : out.guis) EXPECT_EQ(gui, nullptr);
    // The whole record was cleared first.
    EXPECT_EQ(out.entityNum, 0);
    EXPECT_EQ(out.hideSurfaceMask, 0u);
    EXPECT_FALSE(out.forceUpdate);
    // Without a "model" key the model manager is not asked at all, not even for an empty name.
    EXPECT_TRUE(models.lookups.empty());
}

// "-1" and "-2" are special values for straight up and straight down, not yaws of that many
// degrees. "90" is a yaw: forward turns from +x to +y and left from +y to -x. Text that is no
// number reads as 0 and gives the identity.
TEST_F(EntityRenderTest, TheAngleKeyGivesUpDownIdentityOrAYaw) {
    // The forward row is where the model looks.
    const struct {
        const char* angle;   // null: no key
        hxVec3 forward;
        hxVec3 left;
    } cases[] = {
        {nullptr, hxVec3(1, 0, 0), hxVec3(0, 1, 0)}, {"0", hxVec3(1, 0, 0), hxVec3(0, 1, 0)},
        {"-1", hxVec3(0, 0, 1), hxVec3(0, 1, 0)},    {"-2", hxVec3(0, 0, -1), hxVec3(0, 1, 0)},
        {"90", hxVec3(0, 1, 0), hxVec3(-1, 0, 0)},   {"nonsense", hxVec3(1, 0, 0), hxVec3(0, 1, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle != nullptr ? c.angle : "none");
        const hxRenderEntityParms out = c.angle != nullptr ? Build({{"angle", c.angle}}) : Build({});
        // The third row follows from the other two. For "-1", forward (0,0,1) crossed with left
        // (0,1,0) gives up (-1,0,0).
        const hxVec3 up = c.forward.Cross(c.left);
        ExpectAxisNear(out.axis, hxMat3(c.forward, c.left, up));
    }
}

TEST_F(EntityRenderTest, RotationWinsOverAngleAndMissingComponentsReadZero) {
    // "angle" alone would turn forward to (0,0,1); the result keeps the (0,1,0) of "rotation".
    const hxRenderEntityParms turned = Build({{"rotation", "0 1 0 -1 0 0 0 0 1"}, {"angle", "-1"}});
    EXPECT_EQ(turned.axis, hxMat3(0, 1, 0, -1, 0, 0, 0, 0, 1));
    // Five of nine numbers: the last four cells read 0, so the third row is all zero. The matrix
    // is taken as given and not completed to a rotation.
    const hxRenderEntityParms partial = Build({{"rotation", "1 0 0 0 1"}});
    EXPECT_EQ(partial.axis, hxMat3(1, 0, 0, 0, 1, 0, 0, 0, 0));
    // A key that is present replaces the whole value: "0.5" sets the second and third colour parms
    // to 0 and does not leave them at their default of 1.
    const hxRenderEntityParms placed = Build({{"origin", "1 2"}, {"_color", "0.5"}});
    EXPECT_EQ(placed.origin, hxVec3(1, 2, 0));
    EXPECT_EQ(placed.shaderParms[0], 0.5f);
    EXPECT_EQ(placed.shaderParms[1], 0.0f);
    EXPECT_EQ(placed.shaderParms[2], 0.0f);
}

TEST_F(EntityRenderTest, AModelNameFindsADefinitionOrGoesToTheModelManager) {
    hxTestRenderModel& mesh = models.Define("models/crate.md5mesh");
    mesh.AddBox(hxBounds(hxVec3(-1, -2, -3), hxVec3(4, 5, 6)), nullptr);
    // Marked as not loaded so that the load counter shows who loads it: the first build must, the
    // second must not.
    mesh.loaded = false;
    renderDecls.DefineModel("crate", "{ mesh models/crate.md5mesh skin skins/crate_red }");

    const hxRenderEntityParms viaDef = Build({{"model", "crate"}});
    EXPECT_EQ(viaDef.model, &mesh);
    EXPECT_EQ(mesh.loads, 1);   // loaded on the way
    EXPECT_EQ(viaDef.bounds, hxBounds(hxVec3(-1, -2, -3), hxVec3(4, 5, 6)));
    EXPECT_TRUE(Found("model crate"));   // looked up without making a default
    ASSERT_NE(viaDef.customSkin, nullptr);
    EXPECT_STREQ(viaDef.customSkin->GetName(), "skins/crate_red");
    // Already loaded: not loaded again.
    Build({{"model", "crate"}});
    EXPECT_EQ(mesh.loads, 1);

    // A file name never names a definition.
    renderDecls.finds.clear();
    const hxRenderEntityParms viaFile = Build({{"model", "models/crate.md5mesh"}});
    EXPECT_EQ(viaFile.model, &mesh);
    EXPECT_FALSE(Found("model models/crate.md5mesh"));
    // Only the definition carries the skin, so the same mesh reached by its file name has none.
    EXPECT_EQ(viaFile.customSkin, nullptr);

    // Neither a definition nor a loadable model: the manager's default model of that name.
    const hxRenderEntityParms missing = Build({{"model", "nothing"}});
    EXPECT_TRUE(Found("model nothing"));
    ASSERT_NE(missing.model, nullptr);
    EXPECT_EQ(missing.model, models.DefaultFor("nothing"));
}

// An empty "skin" value counts as no key and leaves the definition's skin in force. The last row
// shows that the key also works when the model is a plain file without a definition.
TEST_F(EntityRenderTest, TheSkinKeyWinsOverTheDefinitionsSkinUnlessItIsEmpty) {
    models.Define("models/door.md5mesh");
    renderDecls.DefineModel("door", "{ mesh models/door.md5mesh skin skins/door_plain }");
    renderDecls.DefineModel("bare", "{ mesh models/door.md5mesh }");
    const struct {
        const char* model;
        const char* skin;   // null: no key
        const char* expected;   // null: no skin
    } cases[] = {
        {"door", nullptr, "skins/door_plain"},
        {"door", "", "skins/door_plain"},
        {"door", "skins/door_rust", "skins/door_rust"},
        {"bare", nullptr, nullptr},
        {"models/door.md5mesh", "skins/any", "skins/any"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " / " + (c.skin != nullptr ? c.skin : "none"));
        // A null skin must leave the key out altogether, since an empty value is a case of its own
        // in the table.
        const hxRenderEntityParms out =
            c.skin != nullptr ? Build({{"model", c.model}, {"skin", c.skin}}) : Build({{"model", c.model}});
        if (c.expected == nullptr) {
            EXPECT_EQ(out.customSkin, nullptr);
        } else {
            ASSERT_NE(out.customSkin, nullptr);
            EXPECT_STREQ(out.customSkin->GetName(), c.expected);
        }
    }
    // A named skin is made as a default one when missing.
    EXPECT_TRUE(Found("skin skins/door_rust default"));
}

TEST_F(EntityRenderTest, ShaderParmsShaderAndShadowFlagsComeFromTheirKeys) {
    // "shaderParm12" lies one past the last parm, 11, and must have no effect.
    // "noDynamicInteractions" is "2" to show that a number other than 1 also reads as true.
    const hxRenderEntityParms out = Build({{"shader", "textures/glow"}, {"_color", "0.25 0.5 0.75"},
                                           {"shaderParm3", "0.1"}, {"shaderParm4", "4"}, {"shaderParm11", "-11"},
                                           {"shaderParm12", "12"}, {"noshadows", "1"}, {"noselfshadows", "0"},
                                           {"noDynamicInteractions", "2"}});
    ASSERT_NE(out.customShader, nullptr);
    EXPECT_STREQ(out.customShader->GetName(), "textures/glow");
    EXPECT_TRUE(Found("material textures/glow default"));
    const float parms[MAX_ENTITY_SHADER_PARMS] = {0.25f, 0.5f, 0.75f, 0.1f, 4, 0, 0, 0, 0, 0, 0, -11};
    for (int i = 0; i < MAX_ENTITY_SHADER_PARMS; i++) EXPECT_EQ(out.shaderParms[i], parms[i]) << i;
    EXPECT_TRUE(out.noShadow);
    EXPECT_FALSE(out.noSelfShadow);
    EXPECT_TRUE(out.noDynamicInteractions);
}

// "gui", "gui2" and "gui3" fill slots 0, 1 and 2, and a gap stays a gap: "gui2" alone leaves slot
// 0 empty. The last two rows add "gui_" keys, which turn the lookup into one for a private copy.
TEST_F(EntityRenderTest, GuiSlotsFollowTheirKeysAndParmsMakeThemPrivate) {
    gameLocal.gameTime = 320;
    const struct {
        std::initializer_list<std::pair<const char*, const char*>> pairs;
        bool filled[3];
        bool unique;
    } cases[] = {
        {{{"gui2", "guis/b.gui"}}, {false, true, false}, false},
        {{{"gui", "guis/a.gui"}, {"gui3", "guis/c.gui"}}, {true, false, true}, false},
        {{{"gui", "guis/a.gui"}, {"gui_noninteractive", "1"}}, {true, false, false}, true},
        {{{"gui", "guis/a.gui"}, {"gui_parmTitle", "x"}, {"gui_noninteractive", "0"}}, {true, false, false}, true},
    };
    for (const auto& c : cases) {
        // The manager's log outlasts a call, so entries of the previous case would upset the count
        // below.
        guis.privateCopies.clear();
        hxDict args;
        for (const auto& [key, value] : c.pairs) args.Set(key, value);
        hxRenderEntityParms out;
        GameEditLocal()->RenderEntityFromSpawnArgs(&out, &args);
        int looked = 0;
        for (int i = 0; i < MAX_RENDERENTITY_GUI; i++) {
            EXPECT_EQ(out.guis[i] != nullptr, c.filled[i]) << i;
            looked += c.filled[i] ? 1 : 0;
        }
        // One entry for each filled slot: an empty slot must not reach the manager.
        ASSERT_EQ(static_cast<int>(guis.privateCopies.size()), looked);
        for (bool unique : guis.privateCopies) EXPECT_EQ(unique, c.unique);
    }
    // The last GUI took its parm, its state flag and the change at the game time.
    hxStateGui* gui = guis.Gui("guis/a.gui");
    ASSERT_NE(gui, nullptr);
    EXPECT_STREQ(gui->StateText("gui_parmTitle"), "x");
    // This key loses its "gui_" prefix on the way into the GUI's state, while "gui_parmTitle"
    // keeps its full name.
    EXPECT_STREQ(gui->StateText("noninteractive"), "0");
    EXPECT_EQ(gui->activations.back(), "320 quiet");
}

TEST_F(EntityRenderTest, ASpawnedEntityKeepsItsRecordWithItsNumber) {
    models.Define("models/lamp.mesh").AddBox(hxBounds(hxVec3(0, 0, 0), hxVec3(2, 2, 8)), nullptr);
    hxEntity* lamp = Thing({{"model", "models/lamp.mesh"}, {"origin", "8 0 0"}, {"angle", "-2"}});
    ASSERT_NE(lamp, nullptr);
    // The conversion clears the number to 0, so the spawn has to write it into the record
    // afterwards.
    EXPECT_EQ(lamp->renderEntity.entityNum, lamp->entityNumber);
    EXPECT_EQ(lamp->renderEntity.bounds, hxBounds(hxVec3(0, 0, 0), hxVec3(2, 2, 8)));
    EXPECT_EQ(lamp->renderEntity.origin, hxVec3(8, 0, 0));
    EXPECT_NEAR(lamp->renderEntity.axis[0].z, -1.0f, 1e-6f);
    // Deleted while the doubles are still installed, because TearDown puts the previous managers
    // back first.
    delete lamp;
}

}  // namespace
