// The declaration commands through the engine's command system: listings, prints, touch,
// resave, reload and the Huffman frequency table.
#include "tests/framework/decl/DeclFixture.h"

#include "baselib/containers/CmdArgs.h"
#include "framework/console/CmdSystem.h"
#include "framework/decl/DeclHuffman.h"
#include "framework/decl/DeclTable.h"

// Runs the declaration commands as typed lines and compares what they print with the expected
// text. Each test starts from three tables and one skin held in memory files, with the command
// system and the declaration manager both started. A line goes through Run, which empties the
// collected output first, so the returned text belongs to that one command. Where a command should
// leave declarations alone or change them, the tests also look at the manager directly. Tests that
// restart the manager or count stored texts depend on this small fixed set of files.
class DeclCommandsTest : public DeclManagerTest {
protected:
    void SetUp() override {
        DeclManagerTest::SetUp();
        cmdSystem->Init();
        fs().Put("tables/t.tbl", "table a { { 1 } }\ntable b { { 2 } }\ntable c { { 3 } }\n");
        // No skins folder is registered here, yet listDecls later counts two files: dm.Init reads
        // skins itself, so this file must be in place before it.
        fs().Put("skins/s.skin", "skin s1 { \"*\" m/x }\n");
        dm.Init();
        dm.RegisterDeclFolder("tables", ".tbl", DECL_TABLE, false, false);
    }
    void TearDown() override {
        cmdSystem->Shutdown();
        DeclManagerTest::TearDown();
    }
    // What the command printed.
    std::string Run(const char* line) {
        TestCommon().Clear();
        // CMDMODE_NOW executes the line before returning, so the output is complete when it is
        // read below.
        cmdSystem->BufferCommandText(CMDMODE_NOW, line);
        return printed();
    }
};

TEST_F(DeclCommandsTest, ListingsSelectCurrentEverAndAll) {
    dm.FindTable("a");
    dm.DeclByIndex(DECL_TABLE, 1, true);
    EXPECT_EQ(Run("listTables"), "--------------------\n*    0: a\n--------------------\n1 of 3 table\n");
    // b appears under "ever" although it was only fetched by index, which makes it without
    // referencing it. The star stays with a, the one looked up by name.
    EXPECT_EQ(Run("listTables ever"),
              "--------------------\n*    0: a\n     1: b\n--------------------\n2 of 3 table\n");
    EXPECT_EQ(Run("listTables all"),
              "--------------------\n*    0: a\n     1: b\n     2: c\n--------------------\n3 of 3 table\n");

    const std::string summary = Run("listDecls");
    EXPECT_NE(summary.find("   3 table\n"), std::string::npos);
    EXPECT_EQ(dm.FindTypeWithoutParsing(DECL_TABLE, "c", false)->self, nullptr);   // sized, not made
    // Calling the summary directly must not make c either; otherwise asking for memory use would
    // itself use memory.
    EXPECT_GE(dm.PrintMemorySummary(), 0);
    EXPECT_EQ(dm.FindTypeWithoutParsing(DECL_TABLE, "c", false)->self, nullptr);
    EXPECT_NE(summary.find(" total decls is 2 decl files\n"), std::string::npos);
    EXPECT_NE(summary.find("KB in text, "), std::string::npos);
    const std::string everything = Run("listAllDecls");
    EXPECT_NE(everything.find("Starting table\n----\na\nb\nc\n----\n"), std::string::npos);

    TestCommon().Clear();
    EXPECT_GE(dm.PrintMemorySummary(), 0);
    // rfind with position 0 can match only at the start, so a result of 0 means the output begins
    // with this text.
    EXPECT_EQ(printed().rfind("Decls           - ", 0), 0u);
}

TEST_F(DeclCommandsTest, PrintShowsTextStateAndReferencesWithoutMaking) {
    EXPECT_EQ(Run("printTable"), "USAGE: Print<decl type> <decl name> [type specific parms]\n");
    // Printing an unknown name must not create an implicit skin, so the count is taken before and
    // compared after.
    const int skins = dm.GetNumDecls(DECL_SKIN);
    EXPECT_EQ(Run("printSkin nothing"), "skin 'nothing' not found.\n");
    EXPECT_EQ(dm.GetNumDecls(DECL_SKIN), skins);
    EXPECT_EQ(Run("printTable b"),
              "table b:\nsource: tables/t.tbl:1\n----------\n{ { 2 } }\n----------\nUnparsed.\nNever referenced.\n");
    dm.FindTable("b");
    const std::string parsed = Run("printTable b");
    EXPECT_NE(parsed.find("Parsed.\nCurrently referenced this level.\n"), std::string::npos);
}

TEST_F(DeclCommandsTest, TouchMakesAndParses) {
    // "model" is absent between entityDef and materialType because its number has no registered
    // type yet.
    EXPECT_EQ(Run("touch"), "usage: touch <type> <name>\nvalid types: table material skin sound entityDef "
                            "materialType lipSync playback effect articulatedFigure pda video audio email mapDef "
                            "playerModel \n");
    EXPECT_EQ(Run("touch nosuch x"), "unknown decl type 'nosuch'\n");
    Run("touch skin made/up");
    // With false as the last argument the lookup makes nothing, so a result proves that the touch
    // command created the skin.
    hxDecl* made = dm.FindType(DECL_SKIN, "made/up", false);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsImplicit());
    EXPECT_NE(made->GetState(), DECL_STATE_UNPARSED);

    hxTestFile* file = static_cast<hxTestFile*>(fs().OpenFileWrite("touch.cfg", "fs_savepath", false));
    TestCommon().Clear();
    dm.WriteTouchCommands(file);
    fs().CloseFile(file);
    // The console gets plain newlines and the file gets \r\n. Skin s1 is loaded but was never
    // asked for, so it has no line.
    EXPECT_EQ(printed(), "touch material _default\ntouch skin made/up\n");
    EXPECT_EQ(fs().Get("touch.cfg"), "touch material _default\r\ntouch skin made/up\r\n");
}

TEST_F(DeclCommandsTest, ResaveAndReload) {
    EXPECT_EQ(Run("resaveDecl").rfind("usage: resaveDecl <type> [name]\nvalid types: table ", 0), 0u);
    EXPECT_EQ(Run("resaveDecl nosuch"), "unknown decl type 'nosuch'\n");
    const std::string out = Run("resaveDecl table a");
    EXPECT_NE(out.find("...resaving: a\nWriting 'a' to 'tables/t.tbl'...\n"), std::string::npos);
    EXPECT_EQ(fs().Get("tables/t.tbl"), "table a { { 1 } }\ntable b { { 2 } }\ntable c { { 3 } }\n");
    // Without a name the whole type is resaved, including c, which this test never fetched.
    EXPECT_EQ(Run("resaveDecl table").find("...resaving: c\n") != std::string::npos, true);

    fs().Put("tables/t.tbl", "table a { { 5 } }\n", 1);
    const hxDeclTable* a = dm.FindTable("a");
    EXPECT_EQ(Run("reloadDecls"), "Loading guides.... 0 loaded\nreloading changed decl files:\n");
    // The new text was put with timestamp 1, which counts as unchanged, so the plain command
    // leaves the old value. "all" reads the file regardless and updates the same object that a
    // points to.
    EXPECT_FLOAT_EQ(a->Values()[0], 1.0f);
    fs().Put("guides/g.guide", "guide g( x ) { { x } }\n");
    EXPECT_EQ(Run("reloadDecls all").rfind("Loading guides.... 1 loaded\nreloading all decl files:\n", 0), 0u);
    EXPECT_FLOAT_EQ(a->Values()[0], 5.0f);
}

namespace {
// The callback gets only the text, so matches gather in a file-scope vector that has to be cleared
// before each check.
std::vector<std::string> completed;
void Complete(const char* text) { completed.emplace_back(text); }
}  // namespace

TEST_F(DeclCommandsTest, CompletionOfAnUnregisteredTypeCompletesNothing) {
    // Type 5 is the game module's, a gap among the engine's types until the module registers it.
    fs().Put("defs/m.def", "model m1 { }\n");
    completed.clear();
    // Three numbers without a type: a gap in the range, the end marker and a negative one. Each
    // must be passed over without raising an error.
    cmdSystem->CompleteDeclName(hxCmdArgs("printModelDefs", false), Complete, DECL_MODELDEF);
    cmdSystem->CompleteDeclName(hxCmdArgs("x", false), Complete, DECL_MAX_TYPES);
    cmdSystem->CompleteDeclName(hxCmdArgs("x", false), Complete, -1);
    EXPECT_TRUE(completed.empty());
    EXPECT_TRUE(TestCommon().errors.empty());

    dm.RegisterDeclType("model", DECL_MODELDEF, [] { return new hxDecl; });
    dm.RegisterDeclFolder("defs", ".def", DECL_ENTITYDEF, false, false);
    cmdSystem->CompleteDeclName(hxCmdArgs("printModelDefs", false), Complete, DECL_MODELDEF);
    EXPECT_EQ(completed, (std::vector<std::string>{"printModelDefs m1"}));

    // Before the manager starts no type is registered, the player models' neither.
    dm.Shutdown();
    completed.clear();
    cmdSystem->CompleteDeclName(hxCmdArgs("spawn", false), Complete, DECL_ENTITYDEF);
    cmdSystem->CompletePlayerModelName(hxCmdArgs("model", false), Complete, true, true);
    EXPECT_TRUE(completed.empty());
    EXPECT_TRUE(TestCommon().errors.empty());
}

TEST_F(DeclCommandsTest, HuffmanFrequencies) {
    const std::string out = Run("listHuffmanFrequencies");
    EXPECT_EQ(out.rfind("// compression ratio = ", 0), 0u);
    EXPECT_EQ(out.rfind("// compression ratio = 100%\n", 0), std::string::npos) << "texts were stored";
    dm.Shutdown();
    fs().Clear();
    dm.Init();
    // After a restart with no files there is no text to compress, and the ratio reads 100%. The
    // variable out still holds the first listing for the checks below.
    EXPECT_EQ(Run("listHuffmanFrequencies").rfind("// compression ratio = 100%\n", 0), 0u) << "nothing stored yet";
    EXPECT_NE(out.find("static int huffmanFrequencies[] = {\n\t0x00000001, "), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 2), "}\n");
    int lines = 0;
    for (char c : out) lines += c == '\n';
    // 35 newlines: the ratio, the array's opening line, 32 rows of values and the closing brace.
    EXPECT_EQ(lines, 1 + 1 + 32 + 1);
}
