// The single declaration file: writing what a run parsed, reading it back in the mode that skips
// the folder scans, placeholders, stubs, and records that do not fit the file.
#include "tests/framework/decl/DeclFixture.h"

#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclTable.h"
#include "tests/support/RealCVars.h"

namespace {

// Builds one record: index, byte count of the body, then the body. Record(3, "table t3\n{ { 3 }
// }\n") starts with 3 and 19. The count always fits the body, so the tests write wrong sizes by
// hand.
std::string Record(int index, const std::string& body) {
    return std::to_string(index) + "\n" + std::to_string(body.size()) + "\n" + body;
}

}  // namespace

// Both modes are off unless set, flagged as the system's static switches.
TEST(DeclSingleFileVariables, AreStaticSystemSwitchesOffByDefault) {
    // Starts the real variable system, since the flags, descriptions and 0-or-1 rule checked here
    // belong to it. It is shut down at the end of the test.
    hxRealCVars::Start();
    const struct {
        const char* name;
        const char* description;
    } cases[] = {{"com_SingleDeclFile", "read a single file with only necessary decls"},
                 {"com_WriteSingleDeclFile", "write a single file with only necessary decls"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const hxCVar* variable = cvarSystem->FindCVar(c.name);
        ASSERT_NE(variable, nullptr);
        // Only the low 16 bits are compared; higher flag bits may differ.
        EXPECT_EQ(variable->GetFlags() & 0xffff, 0x5009);
        EXPECT_STREQ(variable->GetDescription(), c.description);
        EXPECT_STREQ(cvarSystem->GetCVarString(c.name), "0");
        cvarSystem->SetCVarString(c.name, "7");
        EXPECT_STREQ(cvarSystem->GetCVarString(c.name), "1") << "a switch holds 0 or 1";
        cvarSystem->SetCVarString(c.name, "0");
    }
    hxRealCVars::ShutDown();
}

TEST_F(DeclManagerTest, WrittenFileGivesTheSameParsedDeclarations) {
    fs().Put("tables/a.tbl", "table one { { 1, 2 } }\ntable unused { { 5 } }\n");
    fs().Put("tables/b.tbl", "table two { clamp { 3, 4 } }\n");
    fs().Put("def/d.def", "entityDef thing { \"k\" \"v\" }\n");
    dm.Init();
    dm.RegisterDeclFolder("tables", ".tbl", DECL_TABLE, false, false);
    dm.RegisterDeclFolder("def", ".def", DECL_ENTITYDEF, false, false);
    // Looking a table up is what parses it, and only parsed declarations are written. "unused" and
    // "thing" are never looked up, so neither reaches the file.
    dm.FindTable("one");
    dm.FindTable("two");
    dm.WriteSingleDeclFile();
    ASSERT_TRUE(fs().Has(".decls"));
    EXPECT_EQ(fs().lastWriteBase, "fs_savepath");
    const std::string written = fs().Get(".decls");
    // The layout is the number of source files, then for each one its path, its type, its record
    // count and its records. Here that reads 2 files, tables/a.tbl, type 0, 1 record, index 0.
    EXPECT_EQ(written.rfind("2\ntables/a.tbl\n0\n1\n0\n", 0), 0u) << written;
    EXPECT_NE(written.find("table one\n{ { 1, 2 } }\n"), std::string::npos);
    EXPECT_EQ(written.find("unused"), std::string::npos);
    EXPECT_EQ(written.substr(written.size() - 2), "0\n") << "no parsed definition: group 2 is empty";
    // The manager is restarted to read the file back; the written .decls stays in the test file
    // system.
    dm.Shutdown();

    TestCVars().Set("com_SingleDeclFile", "1");
    fs().Put("tables/a.tbl", "table one { { 9 } }\n");   // not read in this mode
    dm.Init();
    const hxDeclTable* one = dm.FindTable("one", false);
    ASSERT_NE(one, nullptr);
    // The table holds one value more than the two in its text. A scan of the changed source would
    // not give 2 at index 1.
    ASSERT_EQ(one->Values().Num(), 3);
    EXPECT_FLOAT_EQ(one->Values()[1], 2.0f);
    EXPECT_EQ(one->GetTextLength(), 0) << "parsed declarations drop their text in this mode";
    EXPECT_TRUE(dm.FindTable("two", false)->IsClamped());
    EXPECT_EQ(dm.FindTable("unused", false), nullptr);
    // Holds even though the source file was changed above.
    EXPECT_FALSE(one->base->IsSourceModified());

    dm.FlushDecls();
    EXPECT_EQ(one->GetState(), DECL_STATE_PARSED) << "parsed outside a level load: kept";
}

TEST_F(DeclManagerTest, IndexGapsBecomePlaceholdersAndStubsReadTheirSpan) {
    const std::string source = "// header\ntable far { { 4, 5 } }\n";
    fs().Put("tables/src.tbl", source);
    // The header line takes 10 bytes, so the stub text becomes "STUB: 10 23": an offset into the
    // source file and a length reaching to its end.
    const int start = static_cast<int>(source.find("table far"));
    const std::string stub = "table far\n{ STUB: " + std::to_string(start) + " " +
                             std::to_string(source.size() - start) + " }\n";
    // The records come in the order 3, 1, 5, so each must be placed by its own index. The closing
    // 0 is the empty second group.
    const std::string file = "1\ntables/src.tbl\n0\n3\n" + Record(3, "table t3\n{ { 3 } }\n") +
                             Record(1, "table t1\n{ { 1 } }\n") + Record(5, stub) + "0\n";
    fs().Put(".decls", file);
    TestCVars().Set("com_SingleDeclFile", "1");
    dm.Init();
    // The highest index is 5, so there are six entries, and the unused places 0, 2 and 4 are
    // filled by placeholders with an empty name.
    ASSERT_EQ(dm.GetNumDecls(DECL_TABLE), 6);
    EXPECT_STREQ(dm.DeclByIndex(DECL_TABLE, 0, false)->GetName(), "");
    EXPECT_STREQ(dm.DeclByIndex(DECL_TABLE, 1, false)->GetName(), "t1");
    EXPECT_STREQ(dm.DeclByIndex(DECL_TABLE, 3, false)->GetName(), "t3");
    hxDecl* far = dm.DeclByIndex(DECL_TABLE, 5, false);
    EXPECT_STREQ(far->GetName(), "far");
    // Loading records only where the stub points. The source is read on the first real lookup
    // below, which also brings the precache warning.
    EXPECT_EQ(far->GetState(), DECL_STATE_UNPARSED);

    const hxDeclTable* table = dm.FindTable("far");
    ASSERT_EQ(table->Values().Num(), 3);
    EXPECT_FLOAT_EQ(table->Values()[1], 5.0f);
    EXPECT_TRUE(Local(table)->isStub);
    EXPECT_GT(table->GetTextLength(), 0) << "a stub keeps its text";
    EXPECT_TRUE(AnyContains(warnings(), "You should precache: far"));
}

TEST_F(DeclManagerTest, SingleFileRecordsThatDoNotFitAreRefused) {
    fs().Put("tables/src.tbl", "table s { { 1 } }\n");
    // records is the part after the file header, and count is the number of records that header
    // claims, whether or not they can all be read.
    struct Case {
        std::string records;
        int count;
        int expectedDecls;
        const char* warning;
    };
    // 1048577 is 2^20 + 1. In the first case the good record survives the bad one after it. The
    // stub cases still expect one declaration, because the span is checked when the stub is
    // parsed: 5 + 100000 runs past the 18 bytes of src.tbl, and -1 starts before it.
    const Case cases[] = {
        // A size beyond the bytes left is refused before anything is allocated.
        {Record(0, "table ok\n{ { 1 } }\n") + "1\n2000000000\ntable big\n", 2, 1, "bytes with"},
        {"0\n-5\n", 1, 0, "declaration record of -5 bytes"},
        // An index above the limit is refused with its record; the next one still loads.
        {Record(1048577, "table huge\n{ { 1 } }\n") + Record(0, "table ok\n{ { 1 } }\n"), 2, 1, "index 1048577 refused"},
        {"x\n", 1, 0, "truncated declaration record"},
        // Stubs must lie inside their file.
        {Record(0, "table s\n{ STUB: 5 100000 }\n"), 1, 1, "is outside"},
        {Record(0, "table s\n{ STUB: -1 4 }\n"), 1, 1, "is outside"},
    };
    for (const Case& c : cases) {
        TestCommon().Clear();
        fs().Put(".decls", "1\ntables/src.tbl\n0\n" + std::to_string(c.count) + "\n" + c.records);
        TestCVars().Set("com_SingleDeclFile", "1");
        dm.Init();
        EXPECT_EQ(dm.GetNumDecls(DECL_TABLE), c.expectedDecls) << c.records;
        if (dm.GetNumDecls(DECL_TABLE) > 0) {
            // Passing true forces the parse, which the stub cases need to produce their warning.
            // The result may be a default, but it must not stay unparsed.
            hxDecl* decl = dm.DeclByIndex(DECL_TABLE, 0, true);
            EXPECT_NE(decl->GetState(), DECL_STATE_UNPARSED);
        }
        EXPECT_TRUE(AnyContains(warnings(), c.warning)) << c.records;
        // Each case starts from an empty manager, so no declarations carry over to the next count.
        dm.Shutdown();
    }
}

TEST_F(DeclManagerTest, SecondGroupLoadsAfterTheGameRegisteredItsTypes) {
    // The leading 0 is an empty first group. The second group has one source file, of type 4, with
    // one record.
    const std::string file = "0\n1\ndef/d.def\n4\n1\n" + Record(0, "entityDef thing\n{ \"k\" \"v\" }\n");
    fs().Put(".decls", file);
    TestCVars().Set("com_SingleDeclFile", "1");
    dm.Init();
    // Init reads the first group only, so the definition is not there until LoadSingleDeclFile
    // reads on to the second. The file may be closed only after that.
    EXPECT_EQ(dm.GetNumDecls(DECL_ENTITYDEF), 0);
    dm.LoadSingleDeclFile();
    dm.CloseSingleDeclFile();
    const hxDeclEntityDef* thing = static_cast<const hxDeclEntityDef*>(dm.FindType(DECL_ENTITYDEF, "thing", false));
    ASSERT_NE(thing, nullptr);
    EXPECT_STREQ(thing->dict.GetString("k"), "v");
}

TEST_F(DeclManagerTest, SingleFileIndexOfANamedDeclarationDoesNotReplaceIt) {
    // Both records claim index 0. The first one read keeps it, and the second is moved instead of
    // overwriting it or being dropped.
    fs().Put(".decls", "1\ntables/src.tbl\n0\n2\n" + Record(0, "table a\n{ { 1 } }\n") + Record(0, "table b\n{ { 2 } }\n") +
                           "0\n");
    TestCVars().Set("com_SingleDeclFile", "1");
    dm.Init();
    const hxDeclTable* a = dm.FindTable("a", false);
    ASSERT_NE(a, nullptr);
    const hxDeclTable* b = dm.FindTable("b", false);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->Index(), 0);
    EXPECT_EQ(b->Index(), 1) << "a may be in use: b goes to the end";
    // Checks the contents as well as the index: a must still hold its own 1, not the 2 from b.
    EXPECT_FLOAT_EQ(a->Values()[0], 1.0f);
}
