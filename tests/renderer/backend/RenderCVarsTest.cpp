// The render commands and the debug graph: the view-size steps and the graph's newest column.
#include "framework/CVarSystem.h"
#include "framework/CmdSystem.h"
#include "renderer/RenderSystemLocal.h"
#include "tests/support/RealCVars.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> completed;
void Collect(const char* text) { completed.emplace_back(text); }

class RenderCVarsTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }
    void SetUp() override { R_RegisterRenderCommands(); }
    void TearDown() override { hxRealCVars::Set("r_screenFraction", "100"); }
};

TEST_F(RenderCVarsTest, SizeStepsStayWithinTenAndAHundred) {
    const struct {
        const char* start;
        const char* command;
        int result;
    } cases[] = {{"15", "sizeDown", 10}, {"10", "sizeDown", 10}, {"20", "sizeDown", 10}, {"50", "sizeDown", 40},
                 {"95", "sizeUp", 100}, {"100", "sizeUp", 100}, {"40", "sizeUp", 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " " << c.start);
        hxRealCVars::Set("r_screenFraction", c.start);
        cmdSystem->BufferCommandText(CMDMODE_NOW, c.command);
        EXPECT_EQ(cvarSystem->GetCVarInteger("r_screenFraction"), c.result);
    }
}

TEST_F(RenderCVarsTest, VariablesCompleteTheirValues) {
    const struct {
        const char* name;
        std::vector<std::string> values;
    } cases[] = {{"r_useVertexBuffers", {"0", "1"}},
                 {"r_useIndexBuffers", {"0", "1"}},
                 {"r_showSafeArea", {"0", "1"}},
                 {"r_useInteractionScissors", {"-2", "-1", "0", "1", "2"}},
                 {"r_showShadowCount", {"0", "1", "2", "3", "4"}},
                 {"r_renderer", {"best", "arb", "arb2", "nv10", "nv20", "r200"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        completed.clear();
        cvarSystem->CompleteVariableArguments(c.name, Collect);
        std::vector<std::string> expected;
        for (const std::string& v : c.values) expected.push_back(std::string(c.name) + " " + v);
        EXPECT_EQ(completed, expected);
    }
}

TEST_F(RenderCVarsTest, CommandsWithOddArgumentsDoNotFail) {
    for (const char* line : {"vid_restart", "vid_restart partial windowed junk", "gfxInfo 1 2 3", "listModes x",
                             "touchGui", "touchGui \"\"", "sizeUp 99", "sizeDown -1"}) {
        SCOPED_TRACE(line);
        cmdSystem->BufferCommandText(CMDMODE_NOW, line);
    }
    SUCCEED();
}

TEST_F(RenderCVarsTest, TheGraphsNewestColumnFollowsTheValue) {
    const hxVec4 colour(1.0f, 0.5f, 0.0f, 1.0f);
    const struct {
        float value;
        int transparentRows;
    } cases[] = {{10.0f, 0}, {0.0f, 64}, {25.0f, 0}, {-3.0f, 64}, {5.0f, 32}, {7.5f, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        tr.PlotDebugGraphValue(c.value, 0.0f, 10.0f, colour);
        int transparent = 0;
        for (int row = 0; row < hxRenderSystemLocal::GRAPH_HEIGHT; row++) {
            const uint8_t* pixel = tr.debugGraph[row][hxRenderSystemLocal::GRAPH_WIDTH - 1];
            const bool clear = pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0 && pixel[3] == 0;
            if (clear) {
                transparent++;
                EXPECT_LT(row, c.transparentRows);
            } else {
                EXPECT_EQ(pixel[0], 255);
                EXPECT_EQ(pixel[1], 128);
                EXPECT_EQ(pixel[2], 0);
            }
        }
        EXPECT_EQ(transparent, c.transparentRows);
    }
    // the older samples moved one pixel to the left
    EXPECT_EQ(tr.debugGraph[0][hxRenderSystemLocal::GRAPH_WIDTH - 2][0], 0);
    EXPECT_EQ(tr.debugGraph[63][hxRenderSystemLocal::GRAPH_WIDTH - 2][0], 255);
}

}  // namespace
