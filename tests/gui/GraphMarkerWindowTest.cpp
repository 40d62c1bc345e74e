// Graph windows (the sample ring and the stacked bars) and marker windows (the statistics file,
// its picture, the time label and the clicks).
#include "tests/gui/GuiFixture.h"

#include "framework/files/File.h"
#include "gui/GraphWindow.h"
#include "gui/MarkerWindow.h"
#include "sys/Sys.h"

#include <climits>
#include <cstring>

namespace {

using GraphWindowTest = GuiTest;

// The filled rectangles drawn, as "image x y w h" calls after their colour.
std::vector<std::string> Calls(const hxRecordingRenderSystem& render, const char* prefix) {
    std::vector<std::string> out;
    for (const std::string& c : render.calls) {
        // Searching backwards from position 0 can match only at the start, so this is a plain
        // prefix test and a name inside a call's arguments doesn't count.
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    }
    return out;
}

TEST_F(GraphWindowTest, StackedColumnsClippedAtTheTop) {
    hxUserInterfaceLocal* gui = Load("guis/graph.gui",
                                     "windowDef Desktop { rect 0,0,640,480\n"
                                     " graphDef g { rect 0,0,12,54 statSize 1 scale 10 watch1 3 watch2 4 "
                                     "watchcolor1 1,0,0,1 watchcolor2 0,1,0,1 }\n}\n");
    hxGraphWindow* g = dynamic_cast<hxGraphWindow*>(Child(gui, "g"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->numWatches, 2);
    ASSERT_TRUE(g->HasRing());
    gui->NotifyStateChanged(0);   // one sample
    // Calls recorded during loading and sampling are dropped, so what follows is from this one
    // frame.
    render.calls.clear();
    gui->DrawFrame(0);
    // The text area is 2 inside: 10 wide and 52 high; 3 x 10 = 30, then 4 x 10 = 40 clipped to 52 - 30.
    const std::vector<std::string> images = Calls(render, "image");
    ASSERT_GE(images.size(), 2u);
    // Columns grow upward from the bottom edge at 2 + 52 = 54. The first has its top at 54 - 30 =
    // 24; the second stands on it and fills the 22 left up to the top edge at 2. Only the last two
    // images are compared, as the window may draw others before them.
    EXPECT_EQ(images[images.size() - 2], "image 2 24 10 30 0 0 0 0 none");
    EXPECT_EQ(images.back(), "image 2 2 10 22 0 0 0 0 none");
}

TEST_F(GraphWindowTest, ColumnsCoverTheWidth) {
    hxUserInterfaceLocal* gui = Load("guis/graph64.gui", "windowDef Desktop { rect 0,0,640,480\n"
                                                         " graphDef g { rect 0,0,102,54 statSize 64 watch 1 }\n}\n");
    hxGraphWindow* g = dynamic_cast<hxGraphWindow*>(Child(gui, "g"));
    ASSERT_NE(g, nullptr);
    // One sample for each slot of the ring, so that every column has something to draw.
    for (int i = 0; i < 64; i++) gui->NotifyStateChanged(0);
    render.calls.clear();
    gui->DrawFrame(0);
    // The area starts at 2 and is 102 - 2 = 100 wide. 100 / 64 is about 1.56, so whole-pixel
    // columns must mix widths: 36 of 2 and 28 of 1 give 100.
    float next = 2.0f;
    int columns = 0;
    for (const std::string& c : Calls(render, "image")) {
        float x = 0, y = 0, w = 0, h = 0;
        ASSERT_EQ(std::sscanf(c.c_str(), "image %f %f %f %f", &x, &y, &w, &h), 4) << c;
        // Each column must begin exactly where the one before it ended, which rules out both gaps
        // and overlaps from rounding.
        EXPECT_EQ(x, next);
        EXPECT_TRUE(w == 1.0f || w == 2.0f) << c;
        next = x + w;
        columns++;
    }
    EXPECT_EQ(columns, 64);
    EXPECT_EQ(next, 102.0f);
}

TEST_F(GraphWindowTest, SamplesOnKeyDownsOnly) {
    hxUserInterfaceLocal* gui = Load("guis/graphkeys.gui", "windowDef Desktop { rect 0,0,640,480\n"
                                                           " graphDef g { rect 0,0,100,50 statSize 8 watch 1 axis 2 }\n}\n");
    hxGraphWindow* g = dynamic_cast<hxGraphWindow*>(Child(gui, "g"));
    ASSERT_NE(g, nullptr);
    const hxSysEvent down{SE_KEY, 65, 1, 0, nullptr};
    const hxSysEvent up{SE_KEY, 65, 0, 0, nullptr};
    g->ProcessEvent(&down, nullptr);
    g->ProcessEvent(&up, nullptr);
    // The press took a sample and the release did not.
    EXPECT_EQ(g->statIndex, 1);
    const hxSysEvent character{SE_CHAR, 'x', 0, 0, nullptr};
    g->ProcessEvent(&character, nullptr);
    // A character event has 0 in the third field, just like the key's release, yet it is sampled:
    // the test for a press applies to key events alone.
    EXPECT_EQ(g->statIndex, 2);
    EXPECT_TRUE(g->axisEnabled[0]);
}

TEST_F(GraphWindowTest, RingSizesThatCannotBeHeldLeaveNoRing) {
    const struct {
        const char* statSize;
        bool ring;
    } cases[] = {{"", false}, {"statSize 0", false}, {"statSize -5", false}, {"statSize 2147483647", false}, {"statSize 100", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statSize);
        // The file's text is replaced under the same name on each pass; Load asks for a private
        // copy, so each case gets a window with its own ring size.
        hxUserInterfaceLocal* gui = Load("guis/ring.gui", std::string("windowDef Desktop { rect 0,0,640,480\n graphDef g { rect 0,0,10,10 ") +
                                                              c.statSize + " watch4 1 axis3 1 }\n}\n");
        hxGraphWindow* g = dynamic_cast<hxGraphWindow*>(Child(gui, "g"));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->HasRing(), c.ring);
        // Sampling and drawing must also work without a ring, here with only the fourth watch and
        // the third axis given.
        gui->NotifyStateChanged(0);
        render.calls.clear();
        gui->DrawFrame(0);
        EXPECT_FALSE(Calls(render, "image").empty());   // the axis at least
    }
}

// A statistics file of that count and those records.
std::string StatsFile(int32_t count, const std::vector<std::array<int16_t, 4>>& records, int extraBytes = 0) {
    // The count is written as passed, whatever the number of records, so that a case can make the
    // two disagree.
    std::string out(reinterpret_cast<const char*>(&count), 4);
    for (const auto& r : records) out.append(reinterpret_cast<const char*>(r.data()), 8);
    out.append(static_cast<size_t>(extraBytes), '\0');
    return out;
}

using MarkerWindowTest = GuiTest;

TEST_F(MarkerWindowTest, StatisticsKeepOnlyWholeRecords) {
    std::vector<std::array<int16_t, 4>> many(10000, std::array<int16_t, 4>{1, -2, 3, 4});
    // The kept number is the least of the count, the whole records present and 7200; a negative
    // count keeps none. With a count of 50, 3 records and 5 extra bytes, the 5 are less than a
    // record's 8 and are dropped, leaving 3.
    const struct {
        int32_t count;
        size_t records;
        int extra;
        size_t kept;
    } cases[] = {{3, 3, 0, 3}, {10000, 10000, 0, 7200}, {-1, 3, 0, 0}, {50, 3, 5, 3}, {INT32_MAX, 2, 0, 2}, {1, 1, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const std::string data =
            StatsFile(c.count, std::vector<std::array<int16_t, 4>>(many.begin(), many.begin() + static_cast<long>(c.records)), c.extra);
        hxFile_Memory file("stats");
        file.Write(data.data(), static_cast<int>(data.size()));
        // Writing leaves the position at the end, so the file is rewound before it is read.
        file.Rewind();
        const auto stats = hxMarkerWindow::ReadStats(&file);
        ASSERT_EQ(stats.size(), c.kept);
        if (!stats.empty()) {
            EXPECT_EQ(stats[0][1], 0);   // negatives become 0
            EXPECT_EQ(stats[0][3], 4);
        }
    }
}

TEST_F(MarkerWindowTest, PictureOfTheCurves) {
    std::vector<uint8_t> image;
    hxMarkerWindow::PaintStats({{100, 0, 0, 0}}, image);
    EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 0; }));   // one record draws nothing
    hxMarkerWindow::PaintStats({{100, 0, 0, 0}, {100, 0, 0, 0}}, image);
    // Channel 0 at 100 % is row 63, the top row, stored first; red, with the others' zero lines at the bottom.
    EXPECT_EQ(image[0], 255);
    EXPECT_EQ(image[1], 0);
    // Pixel 511 is the last of the 512 in a row, at 4 bytes each: two records already stretch the
    // curve over the full width.
    EXPECT_EQ(image[511 * 4], 255);
    const size_t bottom = static_cast<size_t>(63 * 512) * 4;
    EXPECT_EQ(image[bottom + 0], 255);   // channel 3 (yellow) drawn last at 0
    EXPECT_EQ(image[bottom + 1], 255);
}

TEST_F(MarkerWindowTest, LabelsClicksAndTheRightEdge) {
    // 7380 at 60 a second is 123 seconds, or 2:03.
    EXPECT_STREQ(hxMarkerWindow::TimeLabel(7380).Text(), "02:03");
    // The empty inner window keeps markerText a full window. A plain one would become a simple
    // window, which Child does not return.
    hxUserInterfaceLocal* gui = Load("guis/marker.gui", "windowDef Desktop { rect 0,0,640,480\n"
                                                        " markerDef m { rect 0,100,200,40 }\n"
                                                        " windowDef markerText { rect 0,0,10,10 text \"x\" windowDef in { } }\n}\n");
    hxMarkerWindow* m = dynamic_cast<hxMarkerWindow*>(Child(gui, "m"));
    ASSERT_NE(m, nullptr);
    gui->SetStateInteger("loadLength", 0);
    gui->PlaceCursor(100.0f, 120.0f);
    render.calls.clear();
    gui->DrawFrame(0);
    EXPECT_EQ(m->currentTime, 0);   // a length of 0 counts as 1
    gui->SetStateInteger("loadLength", 20000);
    gui->PlaceCursor(190.0f, 120.0f);
    // Drawing turns the cursor's place into currentTime, which the click then uses, so each move
    // needs a frame before its event. Here 190 / 200 x 20000 = 19000.
    gui->DrawFrame(0);
    EXPECT_EQ(m->currentTime, 19000);
    const hxSysEvent click{SE_KEY, 319, 1, 0, nullptr};
    gui->SetStateText("loadPct", "0.5");
    EXPECT_STREQ(m->ProcessEvent(&click, nullptr), "cmdDemoGotoMarker");   // beyond the loaded 10000
    EXPECT_EQ(gui->State().GetInt("currentMarker"), 19000);
    // 19000 / 60 is 316.67 seconds; the fraction is cut off, giving 5:16.
    EXPECT_STREQ(Child(gui, "markerText")->text.Text(), "Marker set at 05:16");
    gui->PlaceCursor(20.0f, 120.0f);
    gui->DrawFrame(0);
    EXPECT_STREQ(m->ProcessEvent(&click, nullptr), "");   // 2000 lies inside the loaded part
    const hxSysEvent right{SE_KEY, 320, 1, 0, nullptr};
    // The right button gives the command at 2000 too, where the left one has just given none.
    EXPECT_STREQ(m->ProcessEvent(&right, nullptr), "cmdDemoGotoMarker");
    EXPECT_EQ(m->stopTime, -1);
    const hxSysEvent space{SE_KEY, 32, 1, 0, nullptr};
    EXPECT_STREQ(m->ProcessEvent(&space, nullptr), "cmdDemoPauseFrame");
}

}  // namespace
