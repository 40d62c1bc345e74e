// The engine's own declaration types: lookup tables, skins and entity definitions.
#include "tests/framework/decl/DeclFixture.h"

#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclSkin.h"
#include "framework/decl/DeclTable.h"
#include "renderer/Material.h"

#include <cmath>
#include <limits>

namespace {

// One lookup: a table's text from its opening brace on, without type and name, the index to look
// up and the value it must give.
struct LookupCase {
    const char* text;
    float index;
    float expected;
};

const LookupCase lookupCases[] = {
    {"{ { 0, 1 } }", 0.0f, 0.0f},
    {"{ { 0, 1 } }", 0.25f, 0.5f},
    {"{ { 0, 1 } }", 0.5f, 1.0f},
    {"{ { 0, 1 } }", 0.75f, 0.5f},
    {"{ { 0, 1 } }", 1.0f, 0.0f},
    {"{ { 0, 1 } }", -0.25f, 0.5f},
    {"{ { 0, 1 } }", 3.75f, 0.5f},
    {"{ snap { 0, 1 } }", 0.25f, 0.0f},
    {"{ snap { 0, 1 } }", 0.5f, 1.0f},
    {"{ clamp { 0, 1, 2 } }", -0.5f, 0.0f},
    {"{ clamp { 0, 1, 2 } }", 0.25f, 0.5f},
    {"{ clamp { 0, 1, 2 } }", 0.5f, 1.0f},
    {"{ clamp { 0, 1, 2 } }", 0.75f, 1.5f},
    {"{ clamp { 0, 1, 2 } }", 1.0f, 2.0f},
    {"{ clamp { 0, 1, 2 } }", 7.0f, 2.0f},
    {"{ { 5 } }", 0.3f, 1.0f},
    {"{ { 0, 1 } { 2, 3 } }", 0.5f, 2.0f},
};

}  // namespace

TEST_F(DeclManagerTest, TableLookups) {
    dm.Init();
    for (const LookupCase& c : lookupCases) {
        // Each row gets a declaration of its own, so no values or flags of an earlier table can
        // affect the next one.
        hxDecl* decl = dm.AllocateDecl(DECL_TABLE);
        const hxDeclTable* table = static_cast<const hxDeclTable*>(decl);
        EXPECT_TRUE(decl->Parse(c.text, static_cast<int>(std::strlen(c.text)), false)) << c.text;
        EXPECT_FLOAT_EQ(table->TableLookup(c.index), c.expected) << c.text << " at " << c.index;
        // The base is reached through the declaration, so it has to be deleted first.
        delete decl->base;
        delete decl;
    }
}

TEST_F(DeclManagerTest, TableLookupsOutsideAnyRangeStayInside) {
    fs().Put("tables/t.tbl", "table wave { { 0, 1, 0, -1 } }\ntable ramp { clamp { 0, 1, 2 } }\n");
    dm.Init();
    dm.RegisterDeclFolder("tables", ".tbl", DECL_TABLE, false, false);
    const hxDeclTable* wave = dm.FindTable("wave");
    const hxDeclTable* ramp = dm.FindTable("ramp");
    EXPECT_FLOAT_EQ(wave->MinValue(), -1.0f);
    EXPECT_FLOAT_EQ(wave->MaxValue(), 1.0f);
    // Besides NaN and the infinities, these are finite values that do not fit a 32-bit int: 3e9 is
    // above 2147483647. Converting such a float straight to int is undefined in C++, so a lookup
    // has to deal with them before it forms an array position.
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1e20f, -1e20f, 3e9f};
    for (float index : odd) {
        const float w = wave->TableLookup(index);
        // Comparisons with NaN are false, so this form also fails if the lookup returns NaN.
        EXPECT_TRUE(w >= -1.0f && w <= 1.0f) << index;
        const float r = ramp->TableLookup(index);
        EXPECT_TRUE(r >= 0.0f && r <= 2.0f) << index;
    }
    // For a clamped table positive infinity is simply past the end and gives the last value.
    EXPECT_FLOAT_EQ(ramp->TableLookup(std::numeric_limits<float>::infinity()), 2.0f);
}

TEST_F(DeclManagerTest, TableSyntaxErrorsGiveTheDefaultTable) {
    // Table a lacks the comma between its numbers, and table b has a number where a brace group or
    // a keyword should stand.
    fs().Put("tables/t.tbl", "table a { { 0 1 } }\ntable b { 3 }\n");
    dm.Init();
    dm.RegisterDeclFolder("tables", ".tbl", DECL_TABLE, false, false);
    for (const char* name : {"a", "b"}) {
        const hxDeclTable* table = dm.FindTable(name);
        EXPECT_EQ(table->GetState(), DECL_STATE_DEFAULTED);
        // Two stored values fit a default text with one number, as a table stores one value more
        // than it is given. The lookup then gives 1.
        ASSERT_EQ(table->Values().Num(), 2);
        EXPECT_FLOAT_EQ(table->TableLookup(0.4f), 1.0f);
    }
    EXPECT_TRUE(AnyContains(warnings(), "expected comma or brace"));
    EXPECT_TRUE(AnyContains(warnings(), "unknown token '3'"));
    hxStr report;
    EXPECT_TRUE(dm.TestDecl(DECL_TABLE, 0, report) == false);
}

TEST_F(DeclManagerTest, SkinsRemapDrawnMaterials) {
    // m/clip has no stage in inner braces, which makes it the undrawn material of this test.
    fs().Put("materials/m.mtr", "m/a { { map a } }\nm/b { { map b } }\nm/c { { map c } }\nm/clip { playerclip }\n");
    fs().Put("skins/s.skin",
             "skin one { model models/x.lwo m/a m/b m/a m/c }\n"
             "skin every { \"*\" m/c m/a m/b }\n");
    dm.Init();
    const hxMaterial* a = dm.FindMaterial("m/a");
    const hxMaterial* b = dm.FindMaterial("m/b");
    const hxMaterial* c = dm.FindMaterial("m/c");
    const hxMaterial* clip = dm.FindMaterial("m/clip");

    const hxDeclSkin* one = dm.FindSkin("one");
    // m/a is mapped twice, to m/b and then to m/c. The search goes in text order and stops at the
    // first match.
    EXPECT_EQ(one->RemapShader(a), b) << "the first mapping wins";
    EXPECT_EQ(one->RemapShader(c), c);
    EXPECT_EQ(one->GetNumModelAssociations(), 1);
    EXPECT_STREQ(one->GetAssociatedModel(0), "models/x.lwo");
    // Both pairs are kept although the second can never match; the model line is counted
    // separately as an association.
    EXPECT_EQ(one->GetNumMappings(), 2);
    EXPECT_EQ(one->RemapShader(nullptr), nullptr);

    const hxDeclSkin* every = dm.FindSkin("every");
    // The star matches m/a before its own pair is reached, so the result is m/c and not m/b.
    EXPECT_EQ(every->RemapShader(a), c) << "a star before a mapping hides it";
    EXPECT_EQ(every->RemapShader(clip), clip) << "an undrawn material is not remapped";

    hxDecl* scratch = dm.AllocateDecl(DECL_SKIN);
    // The length 5 covers the whole string, so the text ends after the first half of a pair.
    scratch->Parse("{ m/a", 5, false);
    EXPECT_EQ(scratch->GetState(), DECL_STATE_DEFAULTED);
    EXPECT_TRUE(AnyContains(warnings(), "Unexpected end of file"));
    // A defaulted skin maps a drawn material to "_default", so the broken skin is visible on the
    // model.
    EXPECT_EQ(static_cast<hxDeclSkin*>(scratch)->RemapShader(a), dm.FindMaterial("_default"));
    delete scratch->base;
    delete scratch;

    // A skin named like a material but in no file maps "_default" to that material.
    const hxDeclSkin* implicit = dm.FindSkin("m/b");
    EXPECT_EQ(implicit->RemapShader(dm.FindMaterial("_default")), b);
    EXPECT_EQ(implicit->RemapShader(a), a);
    EXPECT_EQ(implicit->GetTextLength(), 0) << "a generated text is not kept";

    hxStr report;
    EXPECT_FALSE(dm.TestDecl(DECL_SKIN, one->Index(), report));
}

TEST_F(DeclManagerTest, EntityDefinitionsInheritInKeyOrder) {
    fs().Put("def/a.def",
             "entityDef base_a { \"shared\" \"a\" \"only_a\" \"1\" }\n"
             "entityDef base_b { \"shared\" \"b\" \"only_b\" \"2\" \"inherit\" \"base_c\" }\n"
             "entityDef base_c { \"deep\" \"3\" }\n"
             "entityDef child { \"inherit\" \"base_a\" \"inherit2\" \"base_b\" \"own\" \"x\" \"classname\" \"other\" }\n"
             "entityDef orphan { \"inherit\" \"missing\" \"own\" \"y\" \"own\" \"z\" }\n"
             "entityDef broken { unquoted \"1\" }\n");
    int precached = 0;
    // An empty hook stands in while the folders are registered; the counting one replaces it
    // afterwards, so the count covers just the lookups below.
    hxDeclEntityDef::precacheDictMedia = [](const hxDict*) {};
    dm.Init();
    dm.RegisterDeclFolder("def", ".def", DECL_ENTITYDEF, false, false);
    // The lambda captures nothing, so it reaches the local count through this static pointer. A
    // static is initialised once, hence the separate assignment, which also holds when the test is
    // repeated in one process.
    static int* counter = nullptr;
    counter = &precached;
    hxDeclEntityDef::precacheDictMedia = [](const hxDict*) { ++*counter; };

    const hxDeclEntityDef* child = static_cast<const hxDeclEntityDef*>(dm.FindType(DECL_ENTITYDEF, "child"));
    // base_a is merged before base_b, and a key that is already present is not replaced by a later
    // parent, so "a" wins over "b".
    EXPECT_STREQ(child->dict.GetString("shared"), "a");
    EXPECT_STREQ(child->dict.GetString("only_b"), "2");
    // base_c is a parent of base_b and not named by child: parents bring in their own parents.
    EXPECT_STREQ(child->dict.GetString("deep"), "3");
    // The name of the definition overrides the classname written in the text.
    EXPECT_STREQ(child->dict.GetString("classname"), "child");
    // The inherit keys serve the merge and are removed afterwards.
    EXPECT_EQ(child->dict.FindKey("inherit"), nullptr);
    EXPECT_EQ(child->dict.FindKey("inherit2"), nullptr);
    EXPECT_EQ(precached, 4) << "child and its three parents";

    // Taken before the lookup of orphan, to show that its unknown parent does not add a definition
    // to the list.
    const int before = dm.GetNumDecls(DECL_ENTITYDEF);
    const hxDeclEntityDef* orphan =
        static_cast<const hxDeclEntityDef*>(dm.FindType(DECL_ENTITYDEF, "orphan", true, true));
    // Within one definition the last value of a repeated key wins, with a warning. This is the
    // reverse of the rule for inherited keys.
    EXPECT_STREQ(orphan->dict.GetString("own"), "z");
    EXPECT_TRUE(AnyContains(warnings(), "Unknown entityDef 'missing' inherited by 'orphan'"));
    EXPECT_TRUE(AnyContains(warnings(), "'own' already defined"));
    EXPECT_EQ(dm.GetNumDecls(DECL_ENTITYDEF), before);
    EXPECT_EQ(precached, 4) << "noCaching does not precache";

    const hxDeclEntityDef* broken = static_cast<const hxDeclEntityDef*>(dm.FindType(DECL_ENTITYDEF, "broken"));
    EXPECT_EQ(broken->GetState(), DECL_STATE_DEFAULTED);
    EXPECT_TRUE(AnyContains(warnings(), "Expected quoted string, but found 'unquoted'"));
    // Nothing of the broken text is left: the two keys are the DEFAULTED mark and the classname.
    EXPECT_EQ(broken->dict.Count(), 2);
    EXPECT_STREQ(broken->dict.GetString("DEFAULTED"), "1");
    EXPECT_STREQ(broken->dict.GetString("classname"), "broken");
    // The hook is static and the counter points to a local of this test, so it must be reset
    // before the test returns.
    hxDeclEntityDef::precacheDictMedia = nullptr;

    // Drops the earlier output, so the match below can come from PrintKeys alone.
    TestCommon().Clear();
    child->PrintKeys();
    EXPECT_NE(printed().find("shared = a\n"), std::string::npos);
}

// The default data's declarations, read from the source folder the pak is packed from.
TEST_F(DeclManagerTest, DefaultDataDeclarationsLoad) {
    PutDefaultData();
    dm.Init();
    // The game module registers the model type; the default data's monster models need it.
    dm.RegisterDeclType("model", DECL_MODELDEF, [] { return new hxDecl; });
    dm.RegisterDeclFolder("def", ".def", DECL_ENTITYDEF, false, false);
    // The message is evaluated on failure alone, so front() is not called on an empty list.
    EXPECT_TRUE(warnings().empty()) << warnings().front();

    const hxDeclTable* triangle = dm.FindTable("triangleWave", false);
    ASSERT_NE(triangle, nullptr);
    EXPECT_FLOAT_EQ(triangle->TableLookup(1.0f / 3.0f), 1.0f);
    // A quarter of the way through its period a sine is at its peak of 1.
    EXPECT_FLOAT_EQ(dm.FindTable("sinTable", false)->TableLookup(0.25f), 1.0f);

    const hxDeclEntityDef* health =
        static_cast<const hxDeclEntityDef*>(dm.FindType(DECL_ENTITYDEF, "item_health_small", false));
    ASSERT_NE(health, nullptr);
    EXPECT_STREQ(health->dict.GetString("spawnclass"), "hxItem");
    EXPECT_STREQ(health->dict.GetString("snd_acquire"), "item_health_small");
    EXPECT_STREQ(static_cast<const hxDeclEntityDef*>(dm.FindType(DECL_ENTITYDEF, "item_armor_shard", false))
                     ->dict.GetString("respawn"),
                 "20");

    const hxDeclSkin* skin = dm.FindSkin("skins/boxroom/allfloor", false);
    ASSERT_NE(skin, nullptr);
    const hxMaterial* floor = dm.FindMaterial("textures/boxroom/floor", false);
    EXPECT_EQ(skin->RemapShader(dm.FindMaterial("textures/boxroom/wall", false)), floor);
    // Masked first, so other content flags on the floor do not matter.
    EXPECT_EQ(floor->GetContentFlags() & hxMaterial::CONTENTS_SOLID, hxMaterial::CONTENTS_SOLID);
    EXPECT_EQ(dm.NumGuides(), 2);
}
