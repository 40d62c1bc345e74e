// What only shows with a real font (the project's own, as scripts/make_font.py makes it): a
// password field's stars and cursor, a long field's scroll and its seven-character jump back, a
// growing log kept at its end, a field that hides the start of a long text, and the marker
// window's time label kept inside the window near its right edge.
#include "tests/gui/GuiFixture.h"

#include "gui/EditWindow.h"
#include "gui/FieldWindow.h"
#include "gui/MarkerWindow.h"
#include "gui/SliderWindow.h"
#include "gui/WindowKeys.h"
#include "renderer/RenderSystemLocal.h"
#include "sys/Sys.h"
#include "tests/support/RealCVars.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int KEY_LEFTARROW = 336;

class FontMeasuredTest : public GuiTest {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::ShutDown(); }
    void SetUp() override {
        GuiTest::SetUp();
        for (const char* size : {"12", "24", "48"}) {
            const std::string path = std::string(ORVAN_TEST_FONT) + "_" + size + ".fontdat";
            std::ifstream in(path, std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            ASSERT_FALSE(bytes.str().empty()) << path;
            TestFileSystem().Put(std::string("fonts/english/chain_") + size + ".fontdat", bytes.str());
        }
        render.loadFont = [](hxFontInfoEx& out) { return tr.LoadFont("fonts/english/chain", out); };
        // The manager's device context loads its fonts as it starts.
        UiManagerLocal().Shutdown();
        UiManagerLocal().Init();
    }
    void TearDown() override {
        render.loadFont = nullptr;
        GuiTest::TearDown();
    }
    hxEditWindow* MakeEdit(const std::string& rect, const std::string& body) {
        gui = Load("guis/edit.gui", "windowDef Desktop { rect 0,0,640,480\n editDef e { rect " + rect + " textscale 0.25 " +
                                        body + " }\n}\n");
        hxEditWindow* e = dynamic_cast<hxEditWindow*>(Child(gui, "e"));
        if (e != nullptr) {
            e->dc->SetOverStrike(false);
            gui->Desktop()->SetFocus(e, false);
        }
        return e;
    }
    static void Type(hxEditWindow* e, const std::string& s) {
        for (char c : s) {
            const hxSysEvent ev{SE_CHAR, static_cast<unsigned char>(c), 0, 0, nullptr};
            e->ProcessEvent(&ev, nullptr);
        }
    }
    // The glyph quads of the last frame: x, y, width, and the atlas s where the glyph starts.
    struct Quad {
        float x, y, w, s;
    };
    std::vector<Quad> Glyphs() const {
        std::vector<Quad> out;
        for (const std::string& call : render.calls) {
            Quad q{};
            float h = 0.0f, t = 0.0f, s2 = 0.0f, t2 = 0.0f;
            if (std::sscanf(call.c_str(), "image %f %f %f %f %f %f %f %f", &q.x, &q.y, &q.w, &h, &q.s, &t, &s2, &t2) == 8 &&
                s2 > q.s && q.w < 20.0f) {
                out.push_back(q);
            }
        }
        return out;
    }
    // Where a glyph of the small size (the one text scale 0.25 draws with) starts in its atlas.
    static float GlyphS(unsigned char c) {
        hxFontInfoEx font;
        tr.LoadFont("fonts/english/chain", font);
        return font.fontInfoSmall.glyphs[c].s;
    }

    hxUserInterfaceLocal* gui = nullptr;
};

TEST_F(FontMeasuredTest, APasswordShowsStarsAndPlacesTheCursorByTheirWidth) {
    hxEditWindow* e = MakeEdit("0,0,200,20", "password 1");
    ASSERT_NE(e, nullptr);
    Type(e, "abc");
    render.calls.clear();
    gui->DrawFrame(0);
    int stars = 0;
    for (const Quad& q : Glyphs()) {
        EXPECT_NE(q.s, GlyphS('a'));
        stars += q.s == GlyphS('*') ? 1 : 0;
    }
    EXPECT_EQ(stars, 3);
    // A field narrower than ten stars scrolls by the stars' width, not by the letters'.
    hxEditWindow* narrow = MakeEdit("0,0,40,20", "password 1");
    Type(narrow, "iiiiiiiiii");
    const int star = narrow->dc->CharWidth('*', 0.25f);
    const int widest = narrow->dc->MaxCharWidth(0.25f);
    ASSERT_GT(star, 0);
    EXPECT_EQ(narrow->paintOffset, 10 * star - static_cast<int>(narrow->textArea.w) + widest);
}

// A colour escape is not drawn, so a coloured text that fits its field keeps its first character
// in view; a text one character too wide loses exactly one.
TEST_F(FontMeasuredTest, AFieldMeasuresItsTextWithoutColourEscapes) {
    const int w = [&] {
        hxEditWindow* e = MakeEdit("0,0,100,20", "");
        return e != nullptr ? e->dc->CharWidth('M', 0.25f) : 0;
    }();
    ASSERT_GT(w, 0);
    const int fit = 100 / w;
    for (const int extra : {0, 1}) {
        SCOPED_TRACE(extra);
        const std::string shown(static_cast<size_t>(fit + extra), 'M');
        gui = Load("guis/field.gui", "windowDef Desktop { rect 0,0,640,480\n fieldDef f { rect 0,0,100,20 textscale 0.25 text \"^1" +
                                         shown + "\" }\n}\n");
        hxFieldWindow* f = dynamic_cast<hxFieldWindow*>(Child(gui, "f"));
        ASSERT_NE(f, nullptr);
        gui->DrawFrame(0);
        EXPECT_EQ(f->paintOffset, extra);
    }
}

TEST_F(FontMeasuredTest, ALongFieldScrollsAndJumpsSevenCharactersBack) {
    hxEditWindow* e = MakeEdit("0,0,100,20", "maxchars 64");
    ASSERT_NE(e, nullptr);
    Type(e, std::string(40, 'M'));
    const int w = e->dc->MaxCharWidth(0.25f);
    const int cursorX = e->dc->TextWidth(std::string(40, 'M').c_str(), 0.25f);
    ASSERT_GT(w, 0);
    // The cursor stays one character inside the right edge.
    EXPECT_EQ(e->paintOffset, cursorX - static_cast<int>(e->textArea.w) + w);
    int jumps = 0;
    for (int i = 0; i < 40; i++) {
        const int before = e->paintOffset;
        const hxSysEvent left{SE_KEY, KEY_LEFTARROW, 1, 0, nullptr};
        e->ProcessEvent(&left, nullptr);
        if (e->paintOffset == before) continue;
        jumps++;
        // Past the visible start the view jumps: the cursor lands seven characters in (or the
        // view stops at the text's start).
        const int at = e->dc->TextWidth(std::string(40, 'M').c_str(), 0.25f, e->cursorPos);
        if (e->paintOffset > 0) {
            EXPECT_EQ(at - e->paintOffset, 7 * w) << i;
        }
    }
    EXPECT_GE(jumps, 2);
    EXPECT_EQ(e->paintOffset, 0);
}

TEST_F(FontMeasuredTest, AForcedScrollLogKeepsItsLastLines) {
    hxEditWindow* log = MakeEdit("0,0,120,40", "wrap 1 readonly 1 forceScroll 1");
    ASSERT_NE(log, nullptr);
    std::string text;
    for (int line = 0; line < 12; line++) {
        text += "LINE " + std::to_string(line) + " OF THE LOG ";
        log->text.SetText(text.c_str());
        gui->DrawFrame(16 * line);
        hxStr none;
        log->SetActive(true, none);
        const int visible = static_cast<int>(log->textArea.h / (log->dc->MaxCharHeight(0.25f) * 1.25f));
        const int lines = static_cast<int>(log->breaks.size());
        ASSERT_GT(visible, 0);
        if (lines > visible) {
            EXPECT_EQ(log->scroller->Value(), static_cast<float>(lines - visible)) << line;
        }
    }
    EXPECT_GT(log->scroller->Value(), 0.0f);
}

// A wrapped field lists its lines by where they start; the cursor's line is the last that starts
// at or before it, and Home, End, Up and Down move by those starts.
TEST_F(FontMeasuredTest, AWrappedFieldFindsTheCursorsLineByTheLineStarts) {
    const int w = UiManagerLocal().Dc().CharWidth('W', 0.25f);
    ASSERT_GT(w, 0);
    // The text area is the rectangle less 2 units: "WWWW " fits a line, "WWWW WWWW" does not.
    hxEditWindow* e = MakeEdit("0,0," + std::to_string(7 * w + 2) + ",200", "wrap 1");
    ASSERT_NE(e, nullptr);
    Type(e, "WWWW WWWW WWWW");
    gui->DrawFrame(0);
    ASSERT_EQ(e->breaks, (std::vector<int>{0, 5, 10}));
    auto key = [&](int k) {
        const hxSysEvent ev{SE_KEY, k, 1, 0, nullptr};
        e->ProcessEvent(&ev, nullptr);
    };
    const struct {
        int at;
        int line;
        int key;
        int after;
    } cases[] = {
        {5, 1, guikey::HOME, 5},   // a line's first character is on that line
        {7, 1, guikey::HOME, 5},
        {7, 1, guikey::END, 9},
        {12, 2, guikey::UPARROW, 7},
        {2, 0, guikey::DOWNARROW, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        e->cursorPos = c.at;
        e->EnsureCursorVisible();
        EXPECT_EQ(e->cursorLine, c.line);
        key(c.key);
        EXPECT_EQ(e->cursorPos, c.after);
    }
}

TEST_F(FontMeasuredTest, AFieldShowsTheEndOfALongText) {
    const int w = UiManagerLocal().Dc().CharWidth('W', 0.25f);
    ASSERT_GT(w, 0);
    // The text area is the rectangle less 2 units: 30 characters wide.
    const std::string width = std::to_string(30 * w + 2);
    const std::string fitting(20, 'W');
    const std::string longer(40, 'W');
    for (const auto& [text, offset] : {std::pair{fitting, 0}, std::pair{longer, 10}}) {
        hxUserInterfaceLocal* g = Load("guis/field.gui", "windowDef Desktop { rect 0,0,640,480\n fieldDef f { rect 0,0," + width +
                                                              ",20 textscale 0.25 text \"" + text + "\" cursorvar \"at\" } }\n");
        auto* f = dynamic_cast<hxFieldWindow*>(Child(g, "f"));
        ASSERT_NE(f, nullptr);
        g->SetStateInteger("at", static_cast<int>(text.size()));
        g->DrawFrame(0);
        EXPECT_EQ(f->paintOffset, offset) << text.size();
    }
}

TEST_F(FontMeasuredTest, TheMarkerLabelStaysInsideTheRightEdge) {
    gui = Load("guis/marker.gui", "windowDef Desktop { rect 0,0,640,480\n markerDef m { rect 0,100,200,40 } }\n");
    ASSERT_NE(Child(gui, "m"), nullptr);
    gui->SetStateInteger("loadLength", 20000);
    const struct {
        float cursorX;
        float labelX;   // where the label's rectangle starts
    } cases[] = {{100.0f, 100.0f}, {160.0f, 160.0f}, {161.0f, 121.0f}, {190.0f, 150.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cursorX);
        gui->PlaceCursor(c.cursorX, 120.0f);
        render.calls.clear();
        gui->DrawFrame(0);
        const std::vector<Quad> glyphs = Glyphs();
        ASSERT_FALSE(glyphs.empty());
        float left = glyphs[0].x;
        float right = 0.0f;
        for (const Quad& q : glyphs) {
            left = std::min(left, q.x);
            right = std::max(right, q.x + q.w);
        }
        EXPECT_GE(left, c.labelX);
        EXPECT_LT(left, c.labelX + 8.0f);
        EXPECT_LE(right, 200.0f);
    }
}

// The match overlay's clock box holds its longest texts on one line: the countdowns of the
// longest count the server takes (3600 s) as well as the running clock.
TEST_F(FontMeasuredTest, TheMatchClockFitsItsBox) {
    std::ifstream in(std::string(ORVAN_TEST_DATA) + "/../../data/zvbase/guis/mphud.gui", std::ios::binary);
    std::stringstream file;
    file << in.rdbuf();
    ASSERT_FALSE(file.str().empty());
    gui = Load("guis/mphud.gui", file.str());
    hxWindow* bar = Child(gui, "scorebar");
    ASSERT_NE(bar, nullptr);
    const float left = bar->rect.Component(0);   // the desktop's child: its rectangle is on the screen
    const float right = left + bar->rect.Component(2);
    for (const std::string text : {"9:59", "Warmup: get ready 3601", "Round starts in 3601", "Warmup: get ready --"}) {
        SCOPED_TRACE(text);
        gui->SetStateText("timeleft", text.c_str());
        render.calls.clear();
        gui->DrawFrame(0);
        const std::vector<Quad> glyphs = Glyphs();
        ASSERT_EQ(glyphs.size(), text.size());   // the blanks are drawn too
        for (const Quad& q : glyphs) {
            EXPECT_EQ(q.y, glyphs[0].y);   // one line: a wrapped second line falls outside the box
            EXPECT_GE(q.x, left);
            EXPECT_LE(q.x + q.w, right);
        }
    }
}

// The overlay's three help lines show whole on one line each: the longest warmup, tourney and
// spectator texts, with a long key name in them.
TEST_F(FontMeasuredTest, TheMatchHelpLinesFitTheScreen) {
    std::ifstream in(std::string(ORVAN_TEST_DATA) + "/../../data/zvbase/guis/mphud.gui", std::ios::binary);
    std::stringstream file;
    file << in.rdbuf();
    gui = Load("guis/mphud.gui", file.str());
    const char* const longest[] = {
        "You are ready for the tourney; waiting for the others. Press RIGHTSHIFT if you are not",
        "Press RIGHTSHIFT when you are ready for the tourney",
        "Press the spectate button to play",
    };
    float lastY = -1.0f;
    for (int line = 0; line < 3; line++) {
        const std::string key = "spectatetext" + std::to_string(line);
        for (int other = 0; other < 3; other++) gui->SetStateText(("spectatetext" + std::to_string(other)).c_str(), "");
        for (const char* text : longest) {
            SCOPED_TRACE(key + ": " + text);
            gui->SetStateText(key.c_str(), text);
            render.calls.clear();
            gui->DrawFrame(0);
            const std::vector<Quad> glyphs = Glyphs();
            ASSERT_EQ(glyphs.size(), strlen(text));
            for (const Quad& q : glyphs) {
                EXPECT_EQ(q.y, glyphs[0].y);
                EXPECT_GE(q.x, 0.0f);
                EXPECT_LE(q.x + q.w, 640.0f);
            }
            // Each line below the one before.
            EXPECT_GT(glyphs[0].y, lastY);
        }
        gui->SetStateText(key.c_str(), "x");
        render.calls.clear();
        gui->DrawFrame(0);
        ASSERT_EQ(Glyphs().size(), 1u);
        lastY = Glyphs()[0].y;
    }
}

// A default GUI's text, as the pak holds it.
std::string DefaultGui(const char* name) {
    std::ifstream in(std::string(ORVAN_TEST_DATA) + "/../../data/zvbase/guis/" + name, std::ios::binary);
    std::stringstream file;
    file << in.rdbuf();
    return file.str();
}

// The glyph rectangles of the last frame inside a screen box.
struct Box {
    float x, y, w, h;
    bool Meets(const Box& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
};

// The HUD's health count stops at 0: a dead player's health below it shows as "0", never as a
// negative number.
TEST_F(FontMeasuredTest, TheHealthCountShowsNoNegativeNumber) {
    const std::string text = DefaultGui("hud.gui");
    ASSERT_FALSE(text.empty());
    gui = Load("guis/hud.gui", text);
    const Box healthBox{16.0f, 432.0f, 120.0f, 32.0f};
    for (const auto& [health, glyphs] : {std::pair{57, 2}, {100, 3}, {1, 1}, {0, 1}, {-4, 1}, {-100, 1}}) {
        SCOPED_TRACE(health);
        gui->SetStateInteger("player_health", health);
        render.calls.clear();
        gui->DrawFrame(0);
        int inBox = 0;
        for (const Quad& q : Glyphs()) {
            if (q.x >= healthBox.x && q.x < healthBox.x + healthBox.w && q.y >= healthBox.y && q.y < healthBox.y + healthBox.h) inBox++;
        }
        EXPECT_EQ(inBox, glyphs);
    }
}

// The newest kill line is never drawn over the match's longest notice, the rank's tie.
TEST_F(FontMeasuredTest, KillLinesClearTheMatchNotice) {
    const auto glyphBoxes = [this]() {
        std::vector<Box> out;
        for (const std::string& call : render.calls) {
            Box b{};
            float s = 0.0f, t = 0.0f, s2 = 0.0f, t2 = 0.0f;
            if (std::sscanf(call.c_str(), "image %f %f %f %f %f %f %f %f", &b.x, &b.y, &b.w, &b.h, &s, &t, &s2, &t2) == 8 &&
                s2 > s && b.w < 20.0f) {
                out.push_back(b);
            }
        }
        return out;
    };
    hxUserInterfaceLocal* overlay = Load("guis/mphud.gui", DefaultGui("mphud.gui"));
    ASSERT_NE(overlay, nullptr);
    overlay->SetStateText("main_notice_text", "Tied for 1st place 12");
    overlay->SetStateInteger("main_notice_persist", 1);
    overlay->ForwardNamedEvent("main_notice");
    render.calls.clear();
    overlay->DrawFrame(0);
    const std::vector<Box> notice = glyphBoxes();
    ASSERT_GT(notice.size(), 10u);

    gui = Load("guis/hud.gui", DefaultGui("hud.gui"));
    ASSERT_NE(gui, nullptr);
    gui->SetStateText("deathinfo", "Longplayername ^r^iw02 Anotherlongname");
    gui->ForwardNamedEvent("addDeathLine");
    render.calls.clear();
    gui->DrawFrame(0);
    const std::vector<Box> line = glyphBoxes();
    ASSERT_GT(line.size(), 10u);
    for (const Box& a : line) {
        for (const Box& b : notice) {
            EXPECT_FALSE(a.Meets(b)) << a.x << "," << a.y << " meets " << b.x << "," << b.y;
        }
    }
}

// The HUD shows a running vote: what is proposed and the keys that answer it, inside the vote
// box, only while the game says a vote is on ("voteNotice").
TEST_F(FontMeasuredTest, TheHudShowsARunningVote) {
    std::ifstream in(std::string(ORVAN_TEST_DATA) + "/../../data/zvbase/guis/hud.gui", std::ios::binary);
    std::stringstream file;
    file << in.rdbuf();
    ASSERT_FALSE(file.str().empty());
    gui = Load("guis/hud.gui", file.str());
    hxWindow* box = Child(gui, "vote");
    ASSERT_NE(box, nullptr);
    const std::string proposal = "Time Limit: 5";
    const std::string prompt = "Vote: F1 yes, F2 no";
    gui->SetStateText("voteInfo_1", proposal.c_str());
    gui->SetStateText("voteNoticeText", prompt.c_str());
    auto drawn = [&](int notice) {
        gui->SetStateInteger("voteNotice", notice);
        render.calls.clear();
        gui->DrawFrame(0);
        return Glyphs();
    };
    const size_t without = drawn(0).size();
    const std::vector<Quad> with = drawn(1);
    ASSERT_EQ(with.size(), without + proposal.size() + prompt.size());
    const float left = box->rect.Component(0);
    const float top = box->rect.Component(1);
    int inside = 0;
    for (const Quad& q : with) {
        if (q.x >= left && q.x + q.w <= left + box->rect.Component(2) && q.y >= top &&
            q.y <= top + box->rect.Component(3)) {
            inside++;
        }
    }
    EXPECT_GE(inside, int(proposal.size() + prompt.size()));
}

TEST_F(FontMeasuredTest, AWindowsTextIsMeasuredAgainstItsTextArea) {
    gui = Load("guis/measure.gui", "windowDef Desktop { rect 0,0,640,480\n"
                                   " windowDef full { rect 0,0,3,20 textscale 0.25 onAction { set \"cmd\" \"x\"; } }\n"
                                   " windowDef plain { rect 0,30,3,20 textscale 0.25 }\n}\n");
    ASSERT_NE(gui, nullptr);
    const std::string text(20, 'M');
    hxDeviceContext& dc = UiManagerLocal().Dc();
    const int whole = dc.TextWidth(text.c_str(), 0.25f);
    ASSERT_NE(Child(gui, "full"), nullptr);
    ASSERT_NE(Simple(gui, "plain"), nullptr);
    const int area = static_cast<int>(Child(gui, "full")->textArea.w);
    ASSERT_EQ(area, static_cast<int>(Simple(gui, "plain")->textArea.w));
    const int bounded = dc.TextWidth(text.c_str(), 0.25f, area);
    ASSERT_LT(bounded, whole);
    for (const char* name : {"full", "plain"}) {
        int width = -1;
        ASSERT_TRUE(gui->MeasureWindowText(name, text.c_str(), &width)) << name;
        EXPECT_EQ(width, bounded) << name;
    }
    int width = -1;
    EXPECT_FALSE(gui->MeasureWindowText("missing", text.c_str(), &width));
}

}  // namespace
