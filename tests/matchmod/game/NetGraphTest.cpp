// The lag meter: leads and duplicate counts into bar heights, the ring of 64 samples, and the
// bars it draws with the newest at the right.
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/NetGraph.h"
#include "tests/matchmod/player/PlayerFixture.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

class NetGraphTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        materials.Define("_white", "{ }");
        saved = renderSystem;
        renderSystem = &render;
    }
    void TearDown() override {
        renderSystem = saved;
        net_clientLagOMeterResolution.SetInteger(16);
        PlayerFixture::TearDown();
    }
    hxRecordingRenderSystem render;
    hxRenderSystem* saved = nullptr;
};

}  // namespace

TEST_F(NetGraphTest, LeadsAndDuplicatesBecomeBarHeights) {
    struct Case {
        int resolution;
        int lead;
        int dupes;
        int leadPixels;
        int dupePixels;
    };
    const Case cases[] = {
        {16, -1000, 0, -20, 0}, {16, 100, 1, 10, 2}, {16, 40, 6, 4, 12}, {16, -1, 7, -2, 12},
        {16, -160, 100, -20, 12}, {16, -159, 0, -20, 0}, {16, 95, 0, 10, 0}, {16, 80, 0, 10, 0},
        {16, 79, 0, 8, 0},       {1, 3, -5, 6, 0},       {100, 250, 3, 4, 6},
        // Outside the variable's range: held to 1..100, never a division by 0.
        {0, 3, 0, 6, 0},         {-7, 3, 0, 6, 0},       {16, INT32_MIN, INT32_MAX, -20, 12},
    };
    hxNetGraph graph;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.resolution) + " " + std::to_string(c.lead) + " " + std::to_string(c.dupes));
        net_clientLagOMeterResolution.SetInteger(c.resolution);
        graph.AddSample(c.lead, c.dupes);
        EXPECT_EQ(graph.leadSamples[graph.head], c.leadPixels);
        EXPECT_EQ(graph.dupeSamples[graph.head], c.dupePixels);
    }
}

TEST_F(NetGraphTest, TheRingWrapsAndTheGraphAlwaysShowsSixtyFourColumns) {
    hxNetGraph graph;
    EXPECT_EQ(graph.head, 0);
    for (int i = 0; i < 64; i++) graph.AddSample(16, 1);
    EXPECT_EQ(graph.head, 0);
    // The 65th sample overwrites the oldest.
    graph.AddSample(-32, 3);
    EXPECT_EQ(graph.head, 1);
    EXPECT_EQ(graph.leadSamples[1], -4);

    graph.Draw();
    // Each column: a lead bar (its colour, its image) and a duplicate bar (colour, image).
    int dupeBars = 0;
    int leadBars = 0;
    for (const std::string& call : render.calls) {
        if (call.rfind("image ", 0) != 0) continue;
        float x = 0, y = 0, w = 0, h = 0;
        ASSERT_EQ(std::sscanf(call.c_str(), "image %f %f %f %f", &x, &y, &w, &h), 4);
        if (y + h == 424.0f) {
            dupeBars++;
        } else if (y + h == 390.0f || y == 390.0f) {
            leadBars++;
        }
    }
    EXPECT_EQ(dupeBars, 64);
    EXPECT_EQ(leadBars, 64);
    // The newest sample at x 73, a negative lead down from y 390 in yellow.
    const std::vector<std::string>& calls = render.calls;
    const auto newest = std::find(calls.begin(), calls.end(), "image 73 390 1 4 0 0 0 0 _white");
    ASSERT_NE(newest, calls.end());
    EXPECT_EQ(*(newest - 1), "color 1 1 0 1");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "image 73 418 1 6 0 0 0 0 _white"), calls.end());
    // The one before it, a positive lead up from the line in green.
    const auto older = std::find(calls.begin(), calls.end(), "image 72 388 1 2 0 0 0 0 _white");
    ASSERT_NE(older, calls.end());
    EXPECT_EQ(*(older - 1), "color 0 1 0 1");
}

TEST_F(NetGraphTest, AZeroLeadDrawsNoLeadBar) {
    hxNetGraph graph;
    graph.Draw();
    int images = 0;
    for (const std::string& call : render.calls) images += call.rfind("image ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(images, 64);   // duplicate bars of height 0 only
}
