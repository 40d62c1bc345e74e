// What the render system registers and starts for the render resources: the mega-texture
// builder's command, and the cinematic decoder that a start-up and shutdown bracket.
#include "framework/console/CmdSystem.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/image/Cinematic.h"
#include "tests/support/RealCVars.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

std::set<std::string>* names = nullptr;
void Collect(const char* name) { names->insert(name); }

TEST(RenderStartupTest, MakeMegaTextureIsARenderCommand) {
    hxRealCVars::Start();
    R_RegisterRenderCommands();
    std::set<std::string> seen;
    names = &seen;
    cmdSystem->ListCommandNames(Collect);
    names = nullptr;
    EXPECT_EQ(seen.count("MakeMegaTexture"), 1u);
    // renderer commands go when the renderer's are removed
    cmdSystem->RemoveFlaggedCommands(CMDFLAG_RENDERER);
    seen.clear();
    names = &seen;
    cmdSystem->ListCommandNames(Collect);
    names = nullptr;
    EXPECT_EQ(seen.count("MakeMegaTexture"), 0u);
    hxRealCVars::Stop();
}

TEST(RenderStartupTest, CinematicSystemStartsAndStopsTwice) {
    for (int round = 0; round < 2; round++) {
        hxCinematic::StartUpSystem();
        hxCinematic* video = hxCinematic::Alloc();
        EXPECT_FALSE(video->OpenVideo("video/none", false, 0));
        delete video;
        hxCinematic::ShutDownSystem();
    }
}

}  // namespace
