// A user interface's demo record: what a demo writes comes back into the same GUI, and a
// damaged record (short, of another window tree, a register outside the shared array, a text
// longer than the stream) is refused with the GUI as it was.
#include "tests/gui/GuiFixture.h"

#include "framework/files/DemoFile.h"
#include "framework/files/File.h"
#include "tests/support/RealCVars.h"

#include <cstring>
#include <string>

namespace {

// Plain windows become simple ones; "child" keeps expressions (registers) and a script.
const char* const DEMO_GUI =
    "windowDef Desktop { rect 0, 0, 640, 480 backcolor 0, 0, 0, 1\n"
    "  windowDef child { rect 10, 20, 100, 50 visible \"gui::count\" > 1 text \"gui::label\"\n"
    "    backcolor 0.5, 0.5, 0.5, 1 onAction { set \"cmd\" \"go\"; } }\n"
    "  windowDef plain { rect 200, 200, 40, 40 backcolor 1, 0, 0, 1 text \"box\" } }\n";

class GuiDemoTest : public GuiTest {
protected:
    // The demo file reads its own console variables through their static handles.
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::ShutDown(); }
    void SetUp() override {
        GuiTest::SetUp();
        gui = Load("guis/demo.gui", DEMO_GUI);
        ASSERT_NE(gui, nullptr);
        gui->SetStateText("count", "3");
        gui->SetStateText("label", "first");
        gui->PlaceCursor(120.0f, 90.0f);
        gui->DrawFrame(16);
    }
    // The GUI's demo record, as the stream's bytes after the demo file's header.
    std::string Record() {
        hxDemoFile demo;
        EXPECT_TRUE(demo.OpenForWriting("demos/gui.demo"));
        gui->SaveStateToDemo(&demo);
        demo.Close();
        return TestFileSystem().Get("demos/gui.demo");
    }
    // Loads a whole demo file's bytes into the GUI.
    bool LoadFile(const std::string& file) {
        TestFileSystem().Put("demos/read.demo", file);
        hxDemoFile demo;
        if (!demo.OpenForReading("demos/read.demo")) return false;
        return gui->LoadStateFromDemo(&demo);
    }
    // A demo file of uncompressed stream bytes.
    static std::string Uncompressed(const std::string& stream) {
        return std::string("Orvanz RDEMO\0", hxDemoFile::MAGIC_LENGTH) + std::string("\0\0\0\0", 4) + stream;
    }
    std::string SavedState() {
        hxFile_Memory saved("saved");
        gui->SaveStateToSaveGame(&saved);
        return std::string(saved.GetDataPtr(), static_cast<size_t>(saved.Length()));
    }

    hxUserInterfaceLocal* gui = nullptr;
};

TEST_F(GuiDemoTest, ARecordComesBackIntoTheSameGui) {
    hxWindow* child = Child(gui, "child");
    hxSimpleWindow* plain = Simple(gui, "plain");
    ASSERT_NE(child, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_TRUE(child->visible.Value());
    const int entries = child->Registers().Num();
    ASSERT_GT(entries, 0);
    const std::string file = Record();

    gui->SetStateText("label", "second");
    gui->SetStateText("count", "0");
    gui->PlaceCursor(5.0f, 6.0f);
    child->rect.SetVector(hxVec4(1.0f, 2.0f, 3.0f, 4.0f));
    child->backColor.SetVector(hxVec4(0.0f, 1.0f, 0.0f, 1.0f));
    plain->backColor.SetVector(hxVec4(0.0f, 0.0f, 1.0f, 1.0f));
    plain->text.SetText("changed");

    ASSERT_TRUE(LoadFile(file));
    EXPECT_STREQ(gui->StateText("label"), "first");
    EXPECT_STREQ(gui->StateText("count"), "3");
    EXPECT_FLOAT_EQ(gui->CursorPosX(), 120.0f);
    EXPECT_FLOAT_EQ(gui->CursorPosY(), 90.0f);
    EXPECT_EQ(child->rect.Value().ToVec4(), hxVec4(10.0f, 20.0f, 100.0f, 50.0f));
    EXPECT_EQ(child->backColor.Value(), hxVec4(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(plain->backColor.Value(), hxVec4(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_STREQ(plain->text.Text(), "box");
    EXPECT_STREQ(gui->SourceName(), "guis/demo.gui");
    // The register entries are made again and still drive their variables.
    ASSERT_EQ(child->Registers().Num(), entries);
    for (int i = 0; i < entries; i++) EXPECT_NE(child->Registers().At(i)->variable, nullptr) << i;
    gui->SetStateText("count", "0");
    gui->DrawFrame(32);
    EXPECT_FALSE(child->visible.Value());
}

TEST_F(GuiDemoTest, DamagedRecordsLeaveTheGuiAsItWas) {
    const std::string file = Record();
    const std::string header = Uncompressed("");
    ASSERT_GT(file.size(), header.size() + 64);
    // The written stream, once more without compression, to cut and change.
    hxDemoFile demo;
    TestFileSystem().Put("demos/copy.demo", file);
    ASSERT_TRUE(demo.OpenForReading("demos/copy.demo"));
    std::string stream;
    char byte = 0;
    while (demo.Read(&byte, 1) == 1) stream.push_back(byte);
    demo.Close();
    ASSERT_TRUE(LoadFile(Uncompressed(stream)));

    hxWindow* child = Child(gui, "child");
    child->rect.SetVector(hxVec4(1.0f, 2.0f, 3.0f, 4.0f));
    gui->SetStateText("label", "kept");
    gui->PlaceCursor(7.0f, 8.0f);
    const std::string before = SavedState();
    const struct {
        const char* what;
        std::string stream;
    } cases[] = {
        {"cut in the desktop", stream.substr(0, 80)},
        {"cut before the cursor", stream.substr(0, stream.size() - 6)},
        {"empty", std::string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(LoadFile(Uncompressed(c.stream)));
        EXPECT_EQ(SavedState(), before);
        EXPECT_STREQ(gui->StateText("label"), "kept");
        EXPECT_FLOAT_EQ(gui->CursorPosX(), 7.0f);
    }
}

// A record whose child reads a register table of another size and is cut right after it: the
// child keeps its registers, and the desktop's empty text, which the record had set, is empty again.
TEST_F(GuiDemoTest, ARecordDamagedAfterARegisterTableLeavesTheRegisters) {
    hxWindow* child = Child(gui, "child");
    hxRegisterTable& table = child->Registers();
    ASSERT_GE(table.Num(), 1);
    const int entries = table.Num();
    // The written stream without compression, of a desktop with a text.
    gui->Desktop()->text.SetText("shown");
    TestFileSystem().Put("demos/copy.demo", Record());
    hxDemoFile copy;
    ASSERT_TRUE(copy.OpenForReading("demos/copy.demo"));
    std::string stream;
    char byte = 0;
    while (copy.Read(&byte, 1) == 1) stream.push_back(byte);
    copy.Close();
    // An entry is active, type, count, four indexes, then its name's length and characters.
    // The child's table: the first place its first name follows a count of its size.
    const std::string first = table.At(0)->name.Text();
    const size_t before_name = 4 + 16 + 4 + 4 + 1 + 4;
    size_t start = std::string::npos;
    for (size_t at = stream.find(first); at != std::string::npos && start == std::string::npos;
         at = stream.find(first, at + 1)) {
        int32_t count = 0;
        if (at >= before_name) std::memcpy(&count, stream.data() + at - before_name, 4);
        if (count == entries) start = at - before_name;
    }
    ASSERT_NE(start, std::string::npos);
    const std::string damaged = stream.substr(0, start) + std::string(4, '\0');

    gui->Desktop()->text.SetText("");
    const std::string before = SavedState();
    EXPECT_FALSE(LoadFile(Uncompressed(damaged)));
    EXPECT_EQ(table.Num(), entries);
    EXPECT_STREQ(gui->Desktop()->text.Text(), "");
    EXPECT_EQ(SavedState(), before);
}

TEST_F(GuiDemoTest, AWindowTreeOfAnotherShapeIsRefused) {
    const std::string file = Record();
    hxUserInterfaceLocal* other = Load("guis/other.gui", "windowDef Desktop { rect 0, 0, 640, 480 }");
    ASSERT_NE(other, nullptr);
    other->SetStateText("mine", "1");
    TestFileSystem().Put("demos/read.demo", file);
    hxDemoFile demo;
    ASSERT_TRUE(demo.OpenForReading("demos/read.demo"));
    EXPECT_FALSE(other->LoadStateFromDemo(&demo));
    EXPECT_STREQ(other->StateText("mine"), "1");
    EXPECT_STREQ(other->SourceName(), "guis/other.gui");
}

TEST_F(GuiDemoTest, RegisterRecordsAreChecked) {
    hxRegisterTable& table = Child(gui, "child")->Registers();
    ASSERT_GE(table.Num(), 1);
    const hxRegister* first = table.At(0);
    const std::string name = first->name.Text();
    // One entry: active, type, count, four indexes, the name.
    auto entry = [&](int type, int count, int index, int32_t nameLength) {
        hxFile_Memory f("entry");
        f.WriteInt(1);
        f.WriteBool(true);
        f.WriteInt(type);
        f.WriteInt(count);
        for (int i = 0; i < 4; i++) f.WriteInt(i == 0 ? index : 0);
        f.WriteInt(nameLength);
        f.Write(name.data(), static_cast<int>(name.size()));
        return std::string(f.GetDataPtr(), static_cast<size_t>(f.Length()));
    };
    const int length = static_cast<int>(name.size());
    const struct {
        const char* what;
        std::string stream;
        bool accepted;
    } cases[] = {
        {"valid", entry(HX_REG_FLOAT, 1, 4095, length), true},
        {"index 4096", entry(HX_REG_FLOAT, 1, 4096, length), false},
        {"negative index", entry(HX_REG_FLOAT, 1, -1, length), false},
        {"count not of the type", entry(HX_REG_FLOAT, 4, 7, length), false},
        {"unknown type", entry(9, 1, 7, length), false},
        {"name past the end", entry(HX_REG_FLOAT, 1, 7, 1 << 30), false},
        {"negative name length", entry(HX_REG_FLOAT, 1, 7, -5), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = table.Num();
        const hxWinVar* variable = table.At(0)->variable;
        TestFileSystem().Put("demos/regs.demo", Uncompressed(c.stream));
        hxDemoFile demo;
        ASSERT_TRUE(demo.OpenForReading("demos/regs.demo"));
        EXPECT_EQ(table.LoadFromDemo(&demo), c.accepted);
        // What was read takes effect once the whole GUI's record is read.
        EXPECT_EQ(table.Num(), before);
        table.FinishDemoLoad(true);
        if (c.accepted) {
            ASSERT_EQ(table.Num(), 1);
            EXPECT_EQ(table.At(0)->indexes[0], 4095);
            EXPECT_EQ(table.At(0)->variable, variable);
        } else {
            EXPECT_EQ(table.Num(), before);
        }
    }
}

}  // namespace
