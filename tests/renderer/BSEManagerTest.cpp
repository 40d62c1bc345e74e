// The engine's effects manager through the interface the game module holds: the game's frame
// start and end open and close a frame, and a frame an error left open closes at the next start.
#include "renderer/BSEManagerLocal.h"

#include <gtest/gtest.h>

TEST(BSEManagerTest, TheGamesFramesOpenAndCloseThroughItsInterface) {
    wzBSEManager* bse = bseManager;
    ASSERT_EQ(bse, &bseManagerLocal);
    const uint32_t before = bseManagerLocal.FrameCount();
    bse->StartFrame();
    EXPECT_TRUE(bseManagerLocal.InFrame());
    bse->EndFrame();
    EXPECT_FALSE(bseManagerLocal.InFrame());
    bse->StartFrame();
    bse->StartFrame();
    EXPECT_TRUE(bseManagerLocal.InFrame());
    bse->EndFrame();
    EXPECT_EQ(bseManagerLocal.FrameCount() - before, 3u);
    // Nothing is filtered by this manager.
    EXPECT_FALSE(bse->IsEffectFiltered("effects/any", 1));
}
