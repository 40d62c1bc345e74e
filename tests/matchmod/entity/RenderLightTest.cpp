// The render light from a light's spawn arguments: the default point light, radius keys, the
// two warnings, projected vectors, the axis from "light_rotation", "rotation" and "angle" with its
// snapped rows, colour and time offset, and the material.
#include "baselib/math/Angles.h"
#include "matchmod/Game.h"
#include "renderer/RenderDefs.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/RenderDecls.h"

#include <string>

namespace {

// Each test passes key/value pairs to Build, which turns them into a spawn dictionary and has the
// game's edit interface fill the fixture's one render light; the test then checks the returned
// flag, the record and the warnings. The record is shared by the Build calls of a test, so the
// state one call leaves is what the next starts from. For the length of a test the global
// declaration manager is replaced by a recording one, which lets the material lookups be read
// back.
class RenderLightTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        // The base set-up has already run, so the pointer saved is the one it left in place;
        // TearDown puts it back before the base tears down.
        savedDecls = declManager;
        declManager = &renderDecls;
    }
    void TearDown() override {
        declManager = savedDecls;
        EntityFixture::TearDown();
    }
    // Fills a record that starts as garbage, so a field the call leaves alone shows.
    bool Build(std::initializer_list<std::pair<const char*, const char*>> pairs) {
        hxDict args;
        for (const auto& [key, value] : pairs) args.Set(key, value);
        // The default test expects these five fields back at zero or false, so a value that
        // survives the call points to a field that was not reset.
        light.lightId = 99;
        light.suppressInViewId = 5;
        light.globalLight = true;
        light.soundEmitter = 7;
        light.shaderParms[11] = 3.0f;
        TestCommon().warnings.clear();
        return GameEditLocal()->RenderLightFromSpawnArgs(&args, &light);
    }
    // The texts are joined without a separator, so comparing with one exact message also fails
    // when a second warning was given.
    std::string Warnings() const {
        std::string all;
        for (const std::string& text : TestCommon().warnings) all += text;
        return all;
    }

    hxRenderDeclManager renderDecls;
    hxRenderLightParms light;

private:
    hxDeclManager* savedDecls = nullptr;
};

void ExpectAxisNear(const hxMat3& actual, const hxMat3& expected) {
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) EXPECT_NEAR(actual[r][c], expected[r][c], 1e-6f) << r << " " << c;
    }
}

TEST_F(RenderLightTest, NoKeysGiveTheDefaultPointLight) {
    EXPECT_TRUE(Build({}));
    EXPECT_TRUE(light.pointLight);
    EXPECT_EQ(light.lightRadius, hxVec3(320, 320, 320));
    EXPECT_EQ(light.lightCenter, hxVec3(0, 0, 0));
    for (int i = 0; i < 4; i++) EXPECT_EQ(light.shaderParms[i], 1.0f) << i;
    EXPECT_EQ(light.detailLevel, 10.0f);
    ASSERT_NE(light.material, nullptr);
    EXPECT_STREQ(light.material->GetName(), "lights/squarelight1");
    // The last recorded lookup names the material, which shows that the default goes through the
    // declaration manager like a named texture.
    EXPECT_EQ(renderDecls.finds.back(), "material lights/squarelight1");
    ExpectAxisNear(light.axis, hxMat3::IDENTITY);
    // What the entity fills in is cleared here.
    EXPECT_EQ(light.lightId, 0);
    EXPECT_EQ(light.suppressInViewId, 0);
    EXPECT_FALSE(light.globalLight);
    EXPECT_EQ(light.soundEmitter, 0);
    EXPECT_EQ(light.shaderParms[11], 0.0f);
    EXPECT_EQ(light.prelightModel, nullptr);
    EXPECT_TRUE(TestCommon().warnings.empty());
}

TEST_F(RenderLightTest, RadiusKeys) {
    EXPECT_TRUE(Build({{"light", "100"}}));
    EXPECT_EQ(light.lightRadius, hxVec3(100, 100, 100));
    // "light_radius" wins over "light": the 100 is dropped for all three components, not just used
    // as a fallback per axis.
    EXPECT_TRUE(Build({{"light", "100"}, {"light_radius", "10 20 30"}, {"light_center", "1 2 3"}}));
    EXPECT_EQ(light.lightRadius, hxVec3(10, 20, 30));
    EXPECT_EQ(light.lightCenter, hxVec3(1, 2, 3));
}

TEST_F(RenderLightTest, ZeroRadiusWarnsButFillsTheRecord) {
    // One zero component is enough for a false result, yet colour, detail level, material and axis
    // are still filled. The warning's origin is cut toward zero, not rounded: 10.9 gives 10 and
    // -20.7 gives -20.
    EXPECT_FALSE(Build({{"light_radius", "0 50 50"}, {"origin", "10.9 -20.7 30"}, {"_color", "0.5 0.25 1"}}));
    EXPECT_EQ(Warnings(), "PointLight at ( 10, -20, 30 ) has at least one radius component of 0!");
    EXPECT_EQ(light.shaderParms[0], 0.5f);
    EXPECT_EQ(light.detailLevel, 10.0f);
    EXPECT_NE(light.material, nullptr);
    ExpectAxisNear(light.axis, hxMat3::IDENTITY);
    // An origin beyond the integers still prints.
    EXPECT_FALSE(Build({{"light", "0"}, {"origin", "1e20 -1e20 nan"}}));
    EXPECT_EQ(Warnings(), "PointLight at ( 2147483647, -2147483648, 0 ) has at least one radius component of 0!");
}

TEST_F(RenderLightTest, IncompleteProjectionLeavesTheRestZero) {
    // "light_right" is absent, which makes the projection incomplete. The vectors read so far
    // stay, with the end taken from the target, but axis, colour, detail level and material keep
    // zeros instead of their usual defaults.
    EXPECT_FALSE(Build({{"origin", "1 2 3"}, {"light_target", "0 0 -100"}, {"light_up", "0 50 0"}}));
    EXPECT_EQ(Warnings(), "Light at (1.000000,2.000000,3.000000) has bad target info\n");
    EXPECT_EQ(light.origin, hxVec3(1, 2, 3));
    EXPECT_EQ(light.target, hxVec3(0, 0, -100));
    EXPECT_EQ(light.end, hxVec3(0, 0, -100));
    ExpectAxisNear(light.axis, hxMat3::ZERO);
    EXPECT_EQ(light.shaderParms[0], 0.0f);
    EXPECT_EQ(light.shaderParms[3], 0.0f);
    EXPECT_EQ(light.material, nullptr);
    EXPECT_EQ(light.detailLevel, 0.0f);
    EXPECT_FALSE(light.pointLight);
}

TEST_F(RenderLightTest, ProjectedLight) {
    // "light_origin" wins over "origin". With no "light_start" or "light_end" the start is zero
    // and the end equals the target, and the default radius of 320 is not applied to a projected
    // light.
    EXPECT_TRUE(Build({{"light_origin", "5 5 5"}, {"origin", "1 1 1"}, {"light_target", "0 0 -100"},
                       {"light_up", "0 50 0"}, {"light_right", "-50 0 0"}}));
    EXPECT_FALSE(light.pointLight);
    EXPECT_EQ(light.origin, hxVec3(5, 5, 5));
    EXPECT_EQ(light.start, hxVec3(0, 0, 0));
    EXPECT_EQ(light.end, light.target);
    EXPECT_EQ(light.right, hxVec3(-50, 0, 0));
    EXPECT_EQ(light.lightRadius, hxVec3(0, 0, 0));
    EXPECT_TRUE(Build({{"light_target", "0 0 -100"}, {"light_up", "0 50 0"}, {"light_right", "-50 0 0"},
                       {"light_start", "0 0 -1"}, {"light_end", "0 0 -90"}}));
    EXPECT_EQ(light.start, hxVec3(0, 0, -1));
    EXPECT_EQ(light.end, hxVec3(0, 0, -90));
}

TEST_F(RenderLightTest, AnglesWrapIntoOneTurn) {
    const struct {
        const char* angle;
        // The equivalent yaw within one turn: 450 - 360 = 90, -90 + 360 = 270, and both 360 and
        // 720 come down to 0.
        float same;
    } cases[] = {{"450", 90.0f}, {"-90", 270.0f}, {"720", 0.0f}, {"360", 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_TRUE(Build({{"angle", c.angle}}));
        hxMat3 expected = hxAngles(0.0f, c.same, 0.0f).ToMat3();
        for (int row = 0; row < 3; row++) {
            for (int col = 0; col < 3; col++) {
                // In floats the cosine of a quarter turn is a tiny residue rather than zero, so
                // the expected matrix gets exact zeros there.
                if (std::fabs(expected[row][col]) < 1e-6f) expected[row][col] = 0.0f;
            }
        }
        ExpectAxisNear(light.axis, expected);
    }
}

// Each row is snapped on its own. Two zero components turn the third into 1 or -1 by its sign, so
// "0 0 -0.3" gives (0, 0, -1), and an all-zero row gives (0, 0, -1) too. A component of 1 or -1
// clears the other two, so "0.5 -1 0.5" gives (0, -1, 0). Other rows pass unchanged, without being
// normalised: "0.3 0.4 0.5" stays as it is.
TEST_F(RenderLightTest, RotationRowsSnap) {
    const struct {
        const char* rotation;
        hxMat3 expected;
    } cases[] = {
        {"0 0.5 0 -1 0.25 0 0.6 0.8 0", hxMat3(hxVec3(0, 1, 0), hxVec3(-1, 0, 0), hxVec3(0.6f, 0.8f, 0))},
        {"0 0 0 0 0 -0.3 0.2 0 0", hxMat3(hxVec3(0, 0, -1), hxVec3(0, 0, -1), hxVec3(1, 0, 0))},
        {"0.5 -1 0.5 0.2 0.3 1 0.3 0.4 0.5", hxMat3(hxVec3(0, -1, 0), hxVec3(0, 0, 1), hxVec3(0.3f, 0.4f, 0.5f))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        EXPECT_TRUE(Build({{"rotation", c.rotation}}));
        ExpectAxisNear(light.axis, c.expected);
    }
    // "light_rotation" wins over "rotation", and either wins over "angle".
    EXPECT_TRUE(Build({{"light_rotation", "0 1 0 -1 0 0 0 0 1"}, {"rotation", "1 0 0 0 1 0 0 0 1"}, {"angle", "45"}}));
    ExpectAxisNear(light.axis, hxMat3(hxVec3(0, 1, 0), hxVec3(-1, 0, 0), hxVec3(0, 0, 1)));
}

TEST_F(RenderLightTest, ShaderParmsAndFlags) {
    // Parameter 4 defaults to the negated game time in seconds, so 12500 ms gives -12.5.
    gameLocal.gameTime = 12500;
    EXPECT_TRUE(Build({{"_color", "0.1 0.2 0.3"}, {"shaderParm3", "0.5"}, {"shaderParm7", "2"}, {"noshadows", "1"},
                       {"nospecular", "1"}, {"noDynamicShadows", "1"}, {"parallel", "1"}, {"detailLevel", "3"}}));
    EXPECT_EQ(light.shaderParms[0], 0.1f);
    EXPECT_EQ(light.shaderParms[2], 0.3f);
    EXPECT_EQ(light.shaderParms[3], 0.5f);
    EXPECT_FLOAT_EQ(light.shaderParms[4], -12.5f);
    EXPECT_EQ(light.shaderParms[7], 2.0f);
    EXPECT_TRUE(light.noShadows && light.noSpecular && light.noDynamicShadows && light.parallel);
    EXPECT_EQ(light.detailLevel, 3.0f);
    // The game time is still 12500, so the 0 can only come from the key replacing the default. The
    // flags set by the previous call must fall back to false in the reused record.
    EXPECT_TRUE(Build({{"shaderParm4", "0"}}));
    EXPECT_EQ(light.shaderParms[4], 0.0f);
    EXPECT_FALSE(light.noShadows || light.noSpecular || light.noDynamicShadows || light.parallel);
}

TEST_F(RenderLightTest, TextureNamingNoMaterialIsNull) {
    // A texture without a material still returns true and does not fall back to the default light
    // material, so the result alone does not tell a caller that the material is usable.
    renderDecls.MissingMaterial("lights/nothing");
    EXPECT_TRUE(Build({{"texture", "lights/nothing"}}));
    EXPECT_EQ(light.material, nullptr);
    EXPECT_EQ(renderDecls.finds.back(), "material lights/nothing");
    EXPECT_TRUE(Build({{"texture", "lights/round"}}));
    ASSERT_NE(light.material, nullptr);
    EXPECT_STREQ(light.material->GetName(), "lights/round");
}

}  // namespace
