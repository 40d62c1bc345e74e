// The declaration manager over the memory file system: types, canonical lookup, parsing on
// demand, defaults, level loads, the checksum, declaration files and their reloads.
#include "tests/framework/decl/DeclFixture.h"

#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclTable.h"
#include "renderer/Material.h"

namespace {

// A type whose default definition fails to parse, so defaulting recurses.
class hxLoopingDecl final : public hxDecl {
public:
    const char* DefaultDefinition() const override { return "{ bad }"; }
    // Ignores the text and always fails after asking for the default again. MakeDefault parses the
    // default text, which comes back here, so only a guard in MakeDefault can end the loop.
    bool Parse(const char*, int, bool) override {
        MakeDefault();
        return false;
    }
};

hxDecl* NewLoopingDecl() { return new hxLoopingDecl; }
// Returns a plain hxDecl so that a dynamic_cast to hxDeclTable can tell which of two factories the
// manager kept.
hxDecl* NewOtherTable() { return new hxDecl; }

}  // namespace

TEST_F(DeclManagerTest, CanonicalNamesFindTheSameDeclaration) {
    fs().Put("def/monsters.def", "entityDef monsters/imp {\n\t\"health\" \"10\"\n}\n");
    dm.Init();
    dm.RegisterDeclFolder("def", ".def", DECL_ENTITYDEF, false, false);
    // Backslash, capitals and extension all differ from the file's spelling; the lookup reduces
    // them to monsters/imp before comparing.
    hxDecl* decl = dm.FindType(DECL_ENTITYDEF, "Monsters\\Imp.def", false);
    ASSERT_NE(decl, nullptr);
    EXPECT_STREQ(decl->GetName(), "monsters/imp");
    const hxDeclEntityDef* def = static_cast<const hxDeclEntityDef*>(decl);
    EXPECT_STREQ(def->dict.GetString("health"), "10");
    // The file's text has no classname key. Parsing adds it with the declaration's own name.
    EXPECT_STREQ(def->dict.GetString("classname"), "monsters/imp");

    char canonical[64];
    ASSERT_TRUE(hxDeclManagerLocal::MakeNameCanonical("Models\\Foo.Bar", canonical, sizeof(canonical)));
    EXPECT_STREQ(canonical, "models/foo");
    // Only the last extension is cut: a.b.c becomes a.b, not a.
    ASSERT_TRUE(hxDeclManagerLocal::MakeNameCanonical("a.b.c", canonical, sizeof(canonical)));
    EXPECT_STREQ(canonical, "a.b");
}

TEST_F(DeclManagerTest, EmptyNamesAndOverlongNames) {
    dm.Init();
    hxDecl* empty = dm.FindType(DECL_TABLE, "", true);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty->GetName(), "_emptyname");
    // A null name takes the same path as an empty one and must give the same object, not a second
    // declaration.
    EXPECT_EQ(dm.FindType(DECL_TABLE, nullptr, true), empty);

    // Cutting would make two long names one: they are refused, found as none and never made.
    const int before = dm.GetNumDecls(DECL_TABLE);
    // 1024 characters is the first refused length; 1023, tried at the end, is still accepted. Both
    // finding and creating must refuse, and the count shows that nothing was added.
    const std::string longName(1024, 'a');
    EXPECT_EQ(dm.FindType(DECL_TABLE, longName.c_str(), true), nullptr);
    EXPECT_EQ(dm.CreateNewDecl(DECL_TABLE, longName.c_str(), "tables/x.tbl"), nullptr);
    EXPECT_EQ(dm.GetNumDecls(DECL_TABLE), before);
    EXPECT_NE(dm.FindType(DECL_TABLE, std::string(1023, 'a').c_str(), true), nullptr);
}

TEST_F(DeclManagerTest, RegistrationKeepsTheFirstAndRefusesBadNumbers) {
    dm.Init();
    // Registers the table number a second time with another factory. The manager warns and goes on
    // using the first one.
    dm.RegisterDeclType("table", DECL_TABLE, NewOtherTable);
    EXPECT_TRUE(AnyContains(warnings(), "hxDeclManager::RegisterDeclType: type 'table' already exists"));
    hxDecl* scratch = dm.AllocateDecl(DECL_TABLE);
    EXPECT_NE(dynamic_cast<hxDeclTable*>(scratch), nullptr);
    // AllocateDecl leaves ownership with the caller, and the result is two objects. The base goes
    // first because its pointer is read from the declaration.
    delete scratch->base;
    delete scratch;

    const int types = dm.GetNumDeclTypes();
    TestCommon().Clear();
    // One number below the range and two above it; each gives its own warning and the type count
    // must not grow.
    for (int bad : {-1, 32, 1000}) dm.RegisterDeclType("odd", bad, NewOtherTable);
    EXPECT_EQ(warnings().size(), 3u);
    EXPECT_EQ(dm.GetNumDeclTypes(), types);
    // DECL_MAX_TYPES is the answer for an unknown name, so callers have to compare with it and not
    // with a negative number. The next check shows that case is ignored.
    EXPECT_EQ(dm.GetDeclTypeFromName("odd"), DECL_MAX_TYPES);
    EXPECT_EQ(dm.GetDeclTypeFromName("ENTITYDEF"), DECL_ENTITYDEF);
    EXPECT_THROW(dm.GetDeclNameFromType(5), hxTestFatalError);   // the game registers 5
}

TEST_F(DeclManagerTest, FindMarksReferencedByIndexDoesNot) {
    fs().Put("materials/a.mtr", "textures/a { solid }\ntextures/b { water }\n");
    dm.Init();
    // Index 1 is textures/b, in the order the file lists them. Forcing the parse changes its state
    // but leaves both reference marks unset, so listing or walking declarations does not make them
    // count as used.
    hxDecl* byIndex = dm.DeclByIndex(DECL_MATERIAL, 1, true);
    EXPECT_EQ(byIndex->GetState(), DECL_STATE_PARSED);
    EXPECT_FALSE(Local(byIndex)->referencedThisLevel);
    EXPECT_FALSE(byIndex->WasEverReferenced());
    hxDecl* found = dm.FindType(DECL_MATERIAL, "textures/a");
    EXPECT_TRUE(Local(found)->referencedThisLevel);
    EXPECT_TRUE(found->WasEverReferenced());
    // With two materials the valid indices are 0 and 1, so the count itself is already out of
    // range and throws.
    EXPECT_THROW(dm.DeclByIndex(DECL_MATERIAL, 2, false), hxException);
    EXPECT_NE(std::string(TestCommon().LastErrorText()).find("out of range for type 1 (index desired: 2, max: 2)"),
              std::string::npos);
}

TEST_F(DeclManagerTest, UniqueNamesAndNoCaching) {
    dm.Init();
    // The number is appended even though plain "t" is free, starting at 1. Once t1 exists the next
    // free name is t2.
    EXPECT_STREQ(dm.MakeUniqueName(DECL_TABLE, "t").Text(), "t1");
    dm.CreateNewDecl(DECL_TABLE, "t1", "tables\\new.tbl");
    EXPECT_STREQ(dm.MakeUniqueName(DECL_TABLE, "t").Text(), "t2");
    hxDecl* made = dm.FindType(DECL_TABLE, "t1", false);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetFileName(), "tables/new.tbl");
    EXPECT_EQ(made->GetState(), DECL_STATE_PARSED);

    fs().Put("materials/n.mtr", "textures/n { solid }\n");
    // The material file was put after dm.Init had read its folders, so the folder is registered
    // again to pick it up.
    dm.RegisterDeclFolder("materials", ".mtr", DECL_MATERIAL, false, false);
    // The last argument asks for no caching: the declaration is found but handed back unparsed, so
    // a caller can't rely on its parsed contents.
    hxDecl* decl = dm.FindType(DECL_MATERIAL, "textures/n", false, true);
    ASSERT_NE(decl, nullptr);
    EXPECT_EQ(decl->GetState(), DECL_STATE_UNPARSED);
}

TEST_F(DeclManagerTest, ParseErrorsWarnWithFileAndLineAndDefault) {
    // Three tables for three outcomes: bad lacks a comma on the file's third line, good is valid,
    // and word holds a number where a nested list or keyword belongs.
    fs().Put("tables/t.tbl", "table bad {\n\n { 0 1 } }\ntable good { { 0, 1 } }\ntable word { 5 }\n");
    dm.Init();
    dm.RegisterDeclFolder("tables", ".tbl", DECL_TABLE, false, false);
    hxDecl* bad = dm.FindType(DECL_TABLE, "bad");
    EXPECT_EQ(bad->GetState(), DECL_STATE_DEFAULTED);
    // The line is counted from the start of the file, not from the start of the declaration's
    // text, so the warning can be followed directly to the source.
    EXPECT_TRUE(AnyContains(warnings(), "file tables/t.tbl, line 3: expected comma or brace"));
    hxDecl* word = dm.FindType(DECL_TABLE, "word");
    EXPECT_EQ(word->GetState(), DECL_STATE_DEFAULTED);
    EXPECT_TRUE(AnyContains(warnings(), "unknown token '5'"));
    // A broken neighbour in the same file doesn't affect this one.
    EXPECT_EQ(dm.FindType(DECL_TABLE, "good")->GetState(), DECL_STATE_PARSED);
    EXPECT_STREQ(dm.FindType(DECL_TABLE, "nothing", true)->GetFileName(), "<implicit file>");

    // A declaration with no source file at all answers with a fixed text, which differs from that
    // of an implicit one.
    hxDeclLocal orphan;
    EXPECT_STREQ(orphan.GetFileName(), "*invalid*");
}

TEST_F(DeclManagerTest, DefaultDefinitionThatDefaultsAgainIsFatal) {
    dm.Init();
    dm.RegisterDeclType("looping", 20, NewLoopingDecl);
    // No file defines x, so it gets its default text. Parse then calls MakeDefault again, and the
    // nested call must end in a fatal error; without that the two would call each other until the
    // stack ran out.
    EXPECT_THROW(dm.FindType(20, "x", true), hxTestFatalError);
    EXPECT_STREQ(TestCommon().LastErrorText(), "hxDecl::MakeDefault: bad DefaultDefinition(): { bad }");
}

TEST_F(DeclManagerTest, LevelLoadsAndMaterialCounters) {
    fs().Put("materials/a.mtr", "textures/a { solid }\n");
    fs().Put("tables/t.tbl", "table early { { 1, 2 } }\ntable late { { 3, 4 } }\n");
    dm.Init();
    dm.RegisterDeclFolder("tables", ".tbl", DECL_TABLE, false, false);
    // Parsed before any level load starts, which is what lets it survive the second StartLevelLoad
    // below.
    dm.FindType(DECL_TABLE, "early");
    dm.StartLevelLoad();
    const hxMaterial* material = dm.FindMaterial("textures/a");
    dm.FindMaterial("textures/a");
    // Two lookups count as two uses, although the material is parsed and made only once.
    EXPECT_EQ(material->GetLevelUseCount(), 2);
    EXPECT_EQ(material->GetTotalUseCount(), 2);
    hxDecl* late = dm.FindType(DECL_TABLE, "late");
    EXPECT_FALSE(Local(late)->parsedOutsideLevelLoad);
    dm.EndLevelLoad();

    dm.StartLevelLoad();
    // Found during the previous level: back to unparsed; parsed outside levels: kept.
    EXPECT_EQ(late->GetState(), DECL_STATE_UNPARSED);
    EXPECT_EQ(dm.FindType(DECL_TABLE, "early")->GetState(), DECL_STATE_PARSED);
    // Starting a level clears the per-level count and keeps the total, so 2 and 2 become 0 and 2.
    EXPECT_EQ(material->GetLevelUseCount(), 0);
    EXPECT_EQ(material->GetTotalUseCount(), 2);
    // Fetching a material by index does count as a use in the level, while a fetch by index
    // elsewhere sets no reference mark.
    dm.MaterialByIndex(0, true);
    EXPECT_EQ(material->GetLevelUseCount(), 1);
    dm.EndLevelLoad();
}

TEST_F(DeclManagerTest, ChecksumIgnoresPdaMailVideoAudioAndCodeMadeDecls) {
    fs().Put("tables/t.tbl", "table a { { 1 } }\n");
    dm.Init();
    dm.RegisterDeclFolder("tables", ".tbl", DECL_TABLE, false, false);
    // Taken with one table loaded, as the value that the ignored types and the implicit table must
    // leave unchanged.
    const uint32_t checksum = dm.GetChecksum();
    fs().Put("pdas/p.pda", "pda p1 { }\nemail e1 { }\nvideo v1 { }\naudio a1 { }\n");
    dm.RegisterDeclFolder("pdas", ".pda", DECL_PDA, false, false);
    dm.FindType(DECL_TABLE, "implicit", true);
    // Shows that the file was really read; without it an equal checksum could just mean that
    // nothing was loaded.
    EXPECT_EQ(dm.GetNumDecls(DECL_EMAIL), 1);
    EXPECT_EQ(dm.GetChecksum(), checksum);
    fs().Put("tables/u.tbl", "table b { { 2 } }\n");
    // Registering the same folder again picks up the new file, and a real table from a file must
    // change the checksum.
    dm.RegisterDeclFolder("tables", ".tbl", DECL_TABLE, false, false);
    EXPECT_NE(dm.GetChecksum(), checksum);
}

TEST_F(DeclManagerTest, FileEntryErrors) {
    fs().Put("stuff/a.x", "{ skipped }\nloose { }\ntable dup { { 1 } }\ntable\n");
    fs().Put("stuff/b.x", "\ntable dup { { 2 } }\n");
    dm.Init();
    // DECL_MAX_TYPES as the folder's default leaves no type to fall back on, so an entry that
    // starts with an unknown word is an error and not a declaration.
    dm.RegisterDeclFolder("stuff", ".x", DECL_MAX_TYPES, false, false);
    EXPECT_TRUE(AnyContains(warnings(), "line 1: Missing decl name"));
    EXPECT_TRUE(AnyContains(warnings(), "line 2: No type"));
    EXPECT_TRUE(AnyContains(warnings(), "Type without definition at end of file"));
    // A declaration's line is where its span starts: right after the entry before it.
    EXPECT_TRUE(AnyContains(warnings(), "file stuff/b.x, line 2: table 'dup' previously defined at stuff/a.x:2"));
    EXPECT_TRUE(AnyContains(warnings(), "file stuff/a.x, line 2: Missing decl name"));
    const hxDeclTable* dup = dm.FindTable("dup");
    // The first definition wins: the value is 1 from a.x, not 2 from b.x.
    EXPECT_FLOAT_EQ(dup->Values()[0], 1.0f);
    EXPECT_EQ(dm.FindType(DECL_TABLE, "loose", false), nullptr);

    TestCommon().Clear();
    fs().Put("effects/blast.fx", "effect effects/blast { }\neffect blast { }\n");
    // The fourth argument, false in the other calls, demands that a declaration carry its file's
    // path. effects/blast matches effects/blast.fx; plain blast doesn't, which gives exactly one
    // warning.
    dm.RegisterDeclFolder("effects", ".fx", DECL_EFFECT, true, false);
    EXPECT_EQ(warnings().size(), 1u);
    EXPECT_TRUE(AnyContains(warnings(), "blast must be in a file of the same name!"));

    EXPECT_NO_THROW(dm.ReloadFile("nothing", true));
}

TEST_F(DeclManagerTest, ReloadsFollowTheTimestamp) {
    // The last argument of Put is the file's timestamp, which an unforced reload compares with the
    // one it remembers.
    fs().Put("tables/t.tbl", "table a { { 1 } }\ntable b { { 2 } }\n", 5);
    fs().Put("guides/none.guide", "");
    dm.Init();
    dm.RegisterDeclFolder("tables", ".tbl", DECL_TABLE, false, false);
    hxDecl* a = dm.FindType(DECL_TABLE, "a");
    hxDecl* b = dm.FindType(DECL_TABLE, "b");
    const int fileSize = 36;

    fs().Put("tables/t.tbl", "table a { { 7 } }\n", 5);
    dm.Reload(false);
    EXPECT_FLOAT_EQ(static_cast<const hxDeclTable*>(a)->Values()[0], 1.0f) << "same timestamp: not read";

    dm.Reload(true);
    EXPECT_FLOAT_EQ(static_cast<const hxDeclTable*>(a)->Values()[0], 7.0f) << "referenced: parsed at once";
    // The new text no longer contains b. The object stays, because others may hold pointers to it,
    // but falls back to its default.
    EXPECT_EQ(b->GetState(), DECL_STATE_DEFAULTED);
    // The lost table gets an empty span at the end of the new file: "table a { { 7 } }" is 17
    // characters and its newline makes 18, which is also why the line is 2.
    EXPECT_EQ(Local(b)->sourceTextOffset, 18);
    EXPECT_EQ(Local(b)->sourceTextLength, 0);
    EXPECT_EQ(Local(b)->sourceLine, 2);
    EXPECT_EQ(dm.GetNumDecls(DECL_TABLE), 2);
    (void)fileSize;

    fs().Put("tables/t.tbl", "table a { { 8 } }\n", 6);
    // The name matches whatever its case, and timestamp 6 is newer than 5, so the file is read
    // without force.
    dm.ReloadFile("TABLES/T.TBL", false);
    EXPECT_FLOAT_EQ(static_cast<const hxDeclTable*>(a)->Values()[0], 8.0f);
}

TEST_F(DeclManagerTest, SaveToSourceFileMovesLaterSpans) {
    fs().Put("tables/t.tbl", "table a { { 1 } }\ntable b { { 2 } }\n");
    dm.Init();
    dm.RegisterDeclFolder("tables", ".tbl", DECL_TABLE, false, false);
    hxDecl* a = dm.FindType(DECL_TABLE, "a");
    hxDecl* b = dm.FindType(DECL_TABLE, "b");
    const int bOffset = Local(b)->sourceTextOffset;
    // The text is the body; the span keeps the type and name in front of it.
    a->SetText("{ { 1, 2, 3 } }");
    // The old body "{ { 1 } }" has 9 characters and the new one 15, so b's span must move by 6. If
    // it stayed, saving b next would cut into a's text.
    const int grown = a->GetTextLength() - 9;
    ASSERT_TRUE(a->base->SaveToSourceFile());
    EXPECT_EQ(fs().Get("tables/t.tbl"), "table a { { 1, 2, 3 } }\ntable b { { 2 } }\n");
    EXPECT_EQ(fs().lastWriteBase, "fs_devpath");
    EXPECT_EQ(Local(b)->sourceTextOffset, bOffset + grown);
    // Saving a rewrote a file that b shares. The remembered state of the file must be refreshed
    // too, or b would take the engine's own write for an outside change.
    EXPECT_FALSE(b->base->IsSourceModified());

    // A source name that leads out of the tree is not written.
    hxDecl* made = dm.CreateNewDecl(DECL_TABLE, "escape", "../outside.tbl");
    TestCommon().Clear();
    EXPECT_FALSE(made->base->SaveToSourceFile());
    EXPECT_TRUE(AnyContains(warnings(), "Couldn't open ../outside.tbl for writing."));
    EXPECT_FALSE(fs().Has("../outside.tbl"));

    hxDecl* implicit = dm.FindType(DECL_TABLE, "implicit", true);
    // An implicit declaration has no file to go back to, so saving is refused with a warning.
    EXPECT_FALSE(implicit->base->SaveToSourceFile());
    EXPECT_TRUE(AnyContains(warnings(), "Can't save implicit declaration implicit."));

    fs().Put("tables/t.tbl", "changed behind our back\n");
    EXPECT_TRUE(b->base->IsSourceModified());
    // The spans describe the file as it was last read or written. Once the contents differ they
    // point at the wrong characters, so the save is refused and the outside change kept.
    EXPECT_FALSE(b->base->SaveToSourceFile());
    EXPECT_TRUE(AnyContains(warnings(), "The file tables/t.tbl has been modified outside of the engine."));
}

namespace {
// The table's values as written: the parsed list repeats the first one at its end for wrapping.
std::vector<float> TableValues(const hxDecl* decl) {
    // A table written as { 4, 5 } is held as 4, 5, 4, and this returns 4, 5. The declaration must
    // be a parsed table, since the list needs at least one value to drop.
    const hxList<float>& values = static_cast<const hxDeclTable*>(decl)->Values();
    return std::vector<float>(values.Ptr(), values.Ptr() + values.Num() - 1);
}
}  // namespace

TEST_F(DeclManagerTest, SaveWritesTheHeaderOnceWhetherTheTextHoldsItOrNot) {
    // A text read from the file is the body; one set whole (as code-made declarations and
    // rebuilt ones hold) brings its type and name, and a comment of its own may come with it.
    struct Case {
        // Text set on a, text set on b, and the file expected after both are saved.
        const char* aText;
        const char* bText;
        const char* file;
    };
    const Case cases[] = {
        {"table a { { 4, 5 } }", "{ { 6 } }", "table a { { 4, 5 } }\ntable b { { 6 } }\n"},
        {"{ { 4, 5 } }", "table b { { 6 } }", "table a { { 4, 5 } }\ntable b { { 6 } }\n"},
        {"table a { { 4, 5 } }", "\n// rebuilt\ntable b { { 6 } }",
         "table a { { 4, 5 } }\n// rebuilt\ntable b { { 6 } }\n"},
    };
    for (const Case& c : cases) {
        // The round before rewrote the file, so each case starts again from the same two tables.
        fs().Clear();
        fs().Put("tables/t.tbl", "table a { { 1 } }\ntable b { { 2 } }\n", 1);
        dm.Init();
        dm.RegisterDeclFolder("tables", ".tbl", DECL_TABLE, false, false);
        hxDecl* a = dm.FindType(DECL_TABLE, "a");
        hxDecl* b = dm.FindType(DECL_TABLE, "b");
        a->SetText(c.aText);
        ASSERT_TRUE(a->base->SaveToSourceFile()) << c.aText;
        b->SetText(c.bText);
        // This save depends on the one before it: a's new length has already moved b's span and
        // the file's remembered state.
        ASSERT_TRUE(b->base->SaveToSourceFile()) << c.bText;
        EXPECT_EQ(fs().Get("tables/t.tbl"), c.file) << c.aText;
        // Saved again, the file stays as it is.
        ASSERT_TRUE(a->base->SaveToSourceFile());
        // A second save must find the header inside the span and not add another in front of it.
        ASSERT_TRUE(b->base->SaveToSourceFile());
        EXPECT_EQ(fs().Get("tables/t.tbl"), c.file) << c.aText;

        TestCommon().Clear();
        // Reads the saved file back, forced so that its timestamp doesn't matter. A doubled or
        // missing header would show up as a warning, a wrong count or other values.
        dm.Reload(true);
        EXPECT_TRUE(warnings().empty()) << c.aText << ": " << (warnings().empty() ? "" : warnings()[0]);
        EXPECT_EQ(dm.GetNumDecls(DECL_TABLE), 2);
        EXPECT_EQ(a->GetState(), DECL_STATE_PARSED);
        EXPECT_EQ(b->GetState(), DECL_STATE_PARSED);
        EXPECT_EQ(TableValues(a), (std::vector<float>{4.0f, 5.0f})) << c.aText;
        EXPECT_EQ(TableValues(b), (std::vector<float>{6.0f})) << c.aText;
        dm.Shutdown();
    }

    // One its file lost keeps its body and an empty span at the end: written back, it is named.
    fs().Put("tables/t.tbl", "table a { { 1 } }\ntable b { { 2 } }\n", 1);
    dm.Init();
    dm.RegisterDeclFolder("tables", ".tbl", DECL_TABLE, false, false);
    hxDecl* lost = dm.FindType(DECL_TABLE, "b");
    // Timestamp 2 is newer than 1, so the unforced reload reads the file and finds b gone. The new
    // text has no newline at its end, so the save below has to add one before b.
    fs().Put("tables/t.tbl", "table a { { 1 } }", 2);
    dm.Reload(false);
    ASSERT_TRUE(lost->base->SaveToSourceFile());
    EXPECT_EQ(fs().Get("tables/t.tbl"), "table a { { 1 } }\ntable b { { 2 } }");
}

TEST_F(DeclManagerTest, DeclarationsMadeInCodeForOneFileKeepTheirOwnSpans) {
    // Both start at the end of the same empty file: the first one saved must not be overwritten
    // by the second, nor swallow it.
    dm.Init();
    hxDecl* x = dm.CreateNewDecl(DECL_TABLE, "x", "made/two.tbl");
    hxDecl* y = dm.CreateNewDecl(DECL_TABLE, "y", "made/two.tbl");
    ASSERT_TRUE(x->base->SaveToSourceFile());
    ASSERT_TRUE(y->base->SaveToSourceFile());
    // The second save put a newline between the two, so y begins on its own line after x.
    EXPECT_EQ(fs().Get("made/two.tbl"), "table x { { 0 } }\ntable y { { 0 } }");
    x->SetText("table x { { 1, 2 } }");
    ASSERT_TRUE(x->base->SaveToSourceFile());
    // x has grown since y was written. Saving y again must land on its moved span and leave x's
    // new text whole.
    ASSERT_TRUE(y->base->SaveToSourceFile());
    EXPECT_EQ(fs().Get("made/two.tbl"), "table x { { 1, 2 } }\ntable y { { 0 } }");

    // Read back as a file the folder lists, both are there once.
    const std::string saved = fs().Get("made/two.tbl");
    dm.Shutdown();
    fs().Clear();
    fs().Put("tables/two.tbl", saved, 1);
    dm.Init();
    dm.RegisterDeclFolder("tables", ".tbl", DECL_TABLE, false, false);
    // A table saved twice into the file would be reported here as previously defined.
    EXPECT_TRUE(warnings().empty()) << (warnings().empty() ? "" : warnings()[0]);
    EXPECT_EQ(dm.GetNumDecls(DECL_TABLE), 2);
    EXPECT_EQ(TableValues(dm.FindType(DECL_TABLE, "x", false)), (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(TableValues(dm.FindType(DECL_TABLE, "y", false)), (std::vector<float>{0.0f}));
}

TEST_F(DeclManagerTest, MaterialsReadTheirCollisionFlags) {
    fs().Put("materials/m.mtr",
             "textures/clip { qer_editorimage textures/solid\n playerclip monsterclip nonsolid }\n"
             "textures/mesh { collision metal stone { blend diffusemap map x } twoSided }\n"
             "textures/gui { guisurf entity2 translucent }\n");
    dm.Init();
    const hxMaterial* clip = dm.FindMaterial("textures/clip");
    // The bits of playerclip and monsterclip alone: nonsolid has removed the solid bit a material
    // starts with. Without a stage there is no opaque bit and nothing to draw.
    EXPECT_EQ(clip->GetContentFlags(), 0x8 | 0x10);
    EXPECT_FALSE(clip->IsDrawn());
    const hxMaterial* mesh = dm.FindMaterial("textures/mesh");
    EXPECT_EQ(mesh->GetSurfaceFlags(), hxMaterial::SURF_COLLISION | 2);
    // No contents keyword appears in the text: solid is the starting value and opaque comes from
    // having a stage.
    EXPECT_EQ(mesh->GetContentFlags(), hxMaterial::CONTENTS_SOLID | hxMaterial::CONTENTS_OPAQUE);
    EXPECT_EQ(mesh->GetCullType(), hxMaterial::CT_FRONT_SIDED);
    // twoSided leaves the cull type front sided and asks for back sides to be created instead.
    EXPECT_TRUE(mesh->ShouldCreateBackSides());
    const hxMaterial* gui = dm.FindMaterial("textures/gui");
    // This material has no stage; its gui surface is enough to make it drawn.
    EXPECT_TRUE(gui->IsDrawn());
    EXPECT_EQ(gui->GetContentFlags(), hxMaterial::CONTENTS_SOLID);
    // An unknown name gets the implicit text: one blended stage, solid but not opaque.
    const hxMaterial* made = dm.FindMaterial("textures/unknown");
    EXPECT_EQ(made->GetState(), DECL_STATE_PARSED);
    EXPECT_TRUE(made->IsDrawn());
    EXPECT_EQ(made->GetContentFlags(), hxMaterial::CONTENTS_SOLID);
}

TEST_F(DeclManagerTest, MaterialContentsKeywords) {
    struct Keyword {
        const char* name;
        int contents;
    };
    // Each keyword on its own, besides the solid bit that every material starts with and the
    // opaque bit of a material with a stage.
    const Keyword keywords[] = {
        {"solid", 0x1},           {"water", 0x4},          {"playerclip", 0x8},        {"monsterclip", 0x10},
        {"moveableclip", 0x20},   {"ikclip", 0x40},        {"blood", 0x80},            {"shotClip", 0x200},
        {"trigger", 0x1000},      {"aassolid", 0x2000},    {"aasobstacle", 0x4000},    {"flashlight_trigger", 0x8000},
        {"sightClip", 0x10000},   {"largeShotClip", 0x20000}, {"notacticalfeatures", 0x40000},
        {"vehicleclip", 0x80000}, {"areaportal", 0x100000}, {"qer_nocarve", 0x200000}, {"flyclip", 0x400000},
        {"itemclip", 0x800000},   {"projectileClip", 0x1000000},
    };
    // Bits whose keywords also take the solid bit away: water, shotClip, areaportal and
    // qer_nocarve.
    const int clearsSolid[] = {0x4, 0x200, 0x100000, 0x200000};
    dm.Init();
    for (const Keyword& k : keywords) {
        // A freshly allocated declaration for each keyword keeps flags from one round out of the
        // next.
        hxDecl* decl = dm.AllocateDecl(DECL_MATERIAL);
        const std::string text = std::string("{ ") + k.name + " { map x } }";
        ASSERT_TRUE(decl->Parse(text.c_str(), static_cast<int>(text.size()), false)) << k.name;
        // For "blood" this gives 0x80 with opaque and solid; for "water" the loop below removes
        // solid and leaves 0x4 with opaque.
        int expected = k.contents | hxMaterial::CONTENTS_OPAQUE | hxMaterial::CONTENTS_SOLID;
        for (int bit : clearsSolid) {
            if (k.contents == bit) expected &= ~hxMaterial::CONTENTS_SOLID;
        }
        EXPECT_EQ(static_cast<hxMaterial*>(decl)->GetContentFlags(), expected) << k.name;
        EXPECT_EQ(static_cast<hxMaterial*>(decl)->GetSurfaceFlags(), 0) << k.name;
        // The manager doesn't keep what AllocateDecl returned, so both halves are freed here, the
        // base first.
        delete decl->base;
        delete decl;
    }
}

// A declaration file removed while the program runs is no reason to stop it: the reload warns and
// keeps what was read from the file.
TEST_F(DeclManagerTest, AReloadOfARemovedFileWarnsAndKeepsItsDeclarations) {
    fs().Put("tables/gone.tbl", "table kept { { 3 } }\n", 5);
    fs().Put("guides/none.guide", "");
    dm.Init();
    dm.RegisterDeclFolder("tables", ".tbl", DECL_TABLE, false, false);
    hxDecl* kept = dm.FindType(DECL_TABLE, "kept");
    fs().RemoveFile("tables/gone.tbl", "fs_basepath");
    for (bool force : {false, true}) {
        // Empties only the warnings, so that the forced round can't pass on the message left by
        // the unforced one.
        TestCommon().warnings.clear();
        EXPECT_NO_THROW(dm.Reload(force)) << force;
        EXPECT_TRUE(AnyContains(warnings(), "couldn't load tables/gone.tbl")) << force;
        EXPECT_EQ(kept->GetState(), DECL_STATE_PARSED) << force;
        EXPECT_FLOAT_EQ(static_cast<const hxDeclTable*>(kept)->Values()[0], 3.0f) << force;
    }
    // The two narrower ways to reload, by declaration and by file name, must survive the missing
    // file as well.
    EXPECT_NO_THROW(kept->base->Reload());
    EXPECT_NO_THROW(dm.ReloadFile("tables/gone.tbl", true));
}

TEST_F(DeclManagerTest, CodeMadeDeclarationsRenameAndReload) {
    dm.Init();
    hxDecl* made = dm.CreateNewDecl(DECL_TABLE, "Tables\\Made.x", "new/made.tbl");
    EXPECT_STREQ(made->GetName(), "tables/made");
    // The different file name in the second call has no effect: the existing object comes back and
    // keeps its first file.
    EXPECT_EQ(dm.CreateNewDecl(DECL_TABLE, "tables/made", "other.tbl"), made) << "an existing name is given back";
    EXPECT_TRUE(dm.RenameDecl(DECL_TABLE, "tables/made", "tables/renamed"));
    EXPECT_EQ(dm.FindType(DECL_TABLE, "tables/made", false), nullptr);
    // Renaming keeps the object, so pointers held elsewhere stay valid; only the name that finds
    // it changes.
    EXPECT_EQ(dm.FindType(DECL_TABLE, "tables/renamed", false), made);
    EXPECT_FALSE(dm.RenameDecl(DECL_TABLE, "nothing", "x"));

    // Its file was never on disk: a forced reload passes it by instead of stopping the program.
    EXPECT_NO_THROW(dm.Reload(true));
    EXPECT_NO_THROW(made->base->Reload());
    EXPECT_NO_THROW(dm.FindType(DECL_TABLE, "implicit", true)->base->Reload());
    EXPECT_EQ(made->GetState(), DECL_STATE_PARSED);

    // Saving writes the file with the declaration's full text.
    ASSERT_TRUE(made->base->SaveToSourceFile());
    // The file gets the name the table was made with, because renaming changed the lookup and not
    // the stored text.
    EXPECT_EQ(fs().Get("new/made.tbl"), "table tables/made { { 0 } }");
    dm.RemoveDeclFile("NEW/MADE.TBL");
    // Removing the file from the list, again whatever the case, doesn't take away the
    // declaration's file name, as the next check shows. The implicit table made above adds nothing
    // to this count.
    EXPECT_EQ(dm.NumLoadedFiles(), 0);
    EXPECT_STREQ(made->GetFileName(), "new/made.tbl");
}

TEST_F(DeclManagerTest, MediaLogShowsParsesDefaultsAndReferences) {
    fs().Put("tables/t.tbl", "table a { { 1 } }\ntable bad { x }\n");
    dm.Init();
    dm.RegisterDeclFolder("tables", ".tbl", DECL_TABLE, false, false);
    TestCVars().Set("decl_show", "1");
    TestCommon().Clear();
    dm.FindType(DECL_TABLE, "bad");
    // Level 1 reports parsing and defaulting but not the lookup itself.
    EXPECT_EQ(printed(), "parsing table bad\n    DEFAULTED\n");
    TestCVars().Set("decl_show", "2");
    TestCommon().Clear();
    dm.FindType(DECL_TABLE, "A");
    // Level 2 adds the reference, printed as the caller spelled it, while the parse line has the
    // canonical name.
    EXPECT_EQ(printed(), "referencing table A\nparsing table a\n");
    TestCVars().Set("decl_show", "0");
    TestCommon().Clear();
    // Table a is already parsed, so a reference line is the only thing this lookup could print,
    // and level 0 silences that.
    dm.FindType(DECL_TABLE, "a");
    EXPECT_EQ(printed(), "");
}
