// One icon's sprite in the render world: what it is made of, and that freeing and re-creating
// never leave a render entity behind.
#include "matchmod/player/PlayerIcon.h"
#include "tests/matchmod/player/PlayerFixture.h"

namespace {

// Takes one icon through create, replace and free against a render world that logs its calls. It
// checks the order of those calls, the sprite's parameters and that no definition remains at the
// end.
class PlayerIconSpriteTest : public PlayerFixture {};

}  // namespace

TEST_F(PlayerIconSpriteTest, CreatingTwiceFreesTheFirstAndFreeingAnUnshownIconDoesNothing) {
    hxEntityDefRenderWorld world;
    hxRenderWorld* saved = gameLocal.renderWorld;
    gameLocal.renderWorld = &world;
    {
        hxPlayerIcon icon;
        icon.FreeIcon();
        EXPECT_TRUE(world.calls.empty());
        EXPECT_EQ(icon.CreateIcon("gfx/one", 3), 0);
        EXPECT_EQ(icon.CreateIcon("gfx/two", 0), 1);
        // Creating the second sprite frees handle 0 first, and the world then hands out 1 rather
        // than using 0 again.
        EXPECT_EQ(world.calls, (std::vector<std::string>{"create 0", "free 0", "create 1"}));
        const hxRenderEntityParms* parms = world.GetRenderEntity(icon.GetHandle());
        ASSERT_NE(parms, nullptr);
        EXPECT_EQ(parms->viewSelectors[0], 0);
        EXPECT_TRUE(parms->noShadow);
        EXPECT_TRUE(parms->noSelfShadow);
        for (int i = 0; i < 4; i++) EXPECT_EQ(parms->shaderParms[i], 1.0f) << i;
        EXPECT_EQ(icon.SpriteWidth(), 16);
        EXPECT_EQ(icon.SpriteHeight(), 16);
        icon.FreeIcon();
        icon.FreeIcon();
        EXPECT_EQ(icon.GetHandle(), -1);
        // The three earlier calls plus one free: the second FreeIcon adds none, since the handle
        // is already -1.
        EXPECT_EQ(world.calls.size(), 4u);
        EXPECT_TRUE(world.defs.empty());
    }
    gameLocal.renderWorld = saved;
}
