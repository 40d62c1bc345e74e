// The basic script types and the opcode table: kinds, sizes and definitions of the basic types;
// 123 opcodes whose shared texts form runs, with the number ranges the compiler relies on.
#include "matchmod/script/Opcodes.h"
#include "matchmod/script/ScriptTypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// The tables of the script compiler are held against rows written out by hand, so that a moved,
// added or resized entry shows up. The first test walks the basic types in the order of their
// kinds and checks the links between type and definition. The others walk the opcode table by
// index, first for its general form and then for fixed positions. Position matters throughout: an
// entry inserted in the middle shifts the numbers after it, and the rows here must then follow.
TEST(ScriptTypesTest, BasicTypesFollowTheirKindsAndPointAtTheirDefinitions) {
    struct Case {
        hxTypeDef* type;
        hxVarDef* def;
        const char* name;
        int size;
    };
    // The row order is part of the test: kinds count up from 0 for void to 14 for boolean. A
    // vector takes 12 bytes, three floats of 4, and void takes none.
    const Case cases[] = {
        {&typeVoid, &defVoid, "void", 0},
        {&typeScriptEvent, &defScriptEvent, "scriptevent", 4},
        {&typeNamespace, &defNamespace, "namespace", 4},
        {&typeString, &defString, "string", 128},
        {&typeFloat, &defFloat, "float", 4},
        {&typeVector, &defVector, "vector", 12},
        {&typeEntity, &defEntity, "entity", 4},
        {&typeField, &defField, "field", 4},
        {&typeFunction, &defFunction, "function", 4},
        {&typeVirtualFunction, &defVirtualFunction, "virtual function", 4},
        {&typePointer, &defPointer, "pointer", 4},
        {&typeObject, &defObject, "object", 4},
        {&typeJump, &defJump, "<jump>", 4},
        {&typeArgSize, &defArgSize, "<argsize>", 4},
        {&typeBoolean, &defBoolean, "boolean", 4},
    };
    int kind = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(c.type->Kind(), kind++) << c.name;
        EXPECT_STREQ(c.type->Name(), c.name);
        EXPECT_EQ(c.type->Size(), c.size) << c.name;
        EXPECT_EQ(c.type->Definition(), c.def) << c.name;
        EXPECT_EQ(c.def->TypeDef(), c.type) << c.name;
        // Only the function type starts with an auxiliary type, which is void.
        EXPECT_EQ(c.type->AuxiliaryType(), c.type == &typeFunction ? &typeVoid : nullptr) << c.name;
        EXPECT_EQ(c.type->NumParameters(), 0);
        EXPECT_EQ(c.type->NumFunctions(), 0);
    }
    // A copy shares what the lists point at and owns its name.
    hxTypeDef copy(typeFunction);
    copy.SetName("void ()");
    EXPECT_STREQ(typeFunction.Name(), "function");
    EXPECT_EQ(copy.AuxiliaryType(), &typeVoid);
    EXPECT_EQ(copy.Kind(), TYPE_FUNCTION);
}

TEST(ScriptOpcodeTest, SharedTextsFormRunsAndTheTableEndsAt123) {
    // The table has one entry more than NUM_OPCODES, and its null text marks the end for a scan by
    // text.
    EXPECT_EQ(opcodes[NUM_OPCODES].text, nullptr);
    std::set<std::string> closed;
    for (int i = 0; i < NUM_OPCODES; i++) {
        ASSERT_NE(opcodes[i].text, nullptr) << i;
        ASSERT_NE(opcodes[i].typeA, nullptr);
        ASSERT_NE(opcodes[i].typeB, nullptr);
        ASSERT_NE(opcodes[i].typeC, nullptr);
        EXPECT_TRUE(opcodes[i].priority == -1 || (opcodes[i].priority >= 1 && opcodes[i].priority <= 7)) << i;
        const std::string text = opcodes[i].text;
        // An opcode with the same text as the one before continues the run. Any other text starts
        // a new run and must not have been seen: texts a, a, b, a would fail at the fourth.
        if (i > 0 && text == opcodes[i - 1].text) continue;
        EXPECT_EQ(closed.count(text), 0u) << text << " at " << i << " starts a second run";
        closed.insert(text);
    }
    EXPECT_EQ(scriptPunctuations[NUM_SCRIPT_PUNCTUATIONS], nullptr);
    EXPECT_STREQ(scriptPunctuations[0], "+=");
    EXPECT_STREQ(scriptPunctuations[NUM_SCRIPT_PUNCTUATIONS - 1], ":");
}

TEST(ScriptOpcodeTest, TheRangesTheCompilerReliesOn) {
    struct Range {
        int first;
        int last;
        const char* firstName;
        const char* lastName;
        // Both ends of a range are inclusive, and a null name or text leaves that check out.
        const char* text;   // shared by the whole range, or null
    };
    // Ranges may overlap: 39 to 48 share the text `.`, while the narrower rows inside fix the
    // names at their ends.
    const Range ranges[] = {
        {0, 0, "RETURN", "RETURN", "<RETURN>"},
        {39, 44, "INDIRECT_F", "INDIRECT_OBJ", nullptr},
        {39, 48, nullptr, nullptr, "."},
        {45, 45, "ADDRESS", "ADDRESS", nullptr},
        {46, 48, "EVENTCALL", "SYSCALL", nullptr},
        {49, 69, nullptr, nullptr, "="},
        {70, 74, nullptr, nullptr, "<=>"},
        {94, 95, "IF", "IFNOT", nullptr},
        {96, 98, "CALL", "OBJTHREAD", nullptr},
        {99, 109, nullptr, nullptr, "<PUSH>"},
        {110, 110, "GOTO", "GOTO", nullptr},
        {121, 122, "BREAK", "CONTINUE", nullptr},
    };
    for (const Range& r : ranges) {
        if (r.firstName != nullptr) {
            EXPECT_STREQ(opcodes[r.first].name, r.firstName) << r.first;
        }
        if (r.lastName != nullptr) {
            EXPECT_STREQ(opcodes[r.last].name, r.lastName) << r.last;
        }
        if (r.text == nullptr) continue;
        for (int i = r.first; i <= r.last; i++) EXPECT_STREQ(opcodes[i].text, r.text) << i;
        // The neighbours on both sides must differ, so a run longer than its row fails too. The
        // row starting at 0 has no entry before it.
        if (r.first > 0) {
            EXPECT_STRNE(opcodes[r.first - 1].text, r.text) << r.first;
        }
        EXPECT_STRNE(opcodes[r.last + 1].text, r.text) << r.last;
    }
    EXPECT_STREQ(opcodes[46].text, ".");
    EXPECT_EQ(opcodes[46].priority, 2);
    // Two opcodes carry the same name, 54 and 56, so a name does not identify an opcode; its
    // number does.
    EXPECT_STREQ(opcodes[54].name, "STORE_OBJENT");
    EXPECT_STREQ(opcodes[56].name, "STORE_OBJENT");
    // Unary increments are found at priority 1 with no second operand.
    EXPECT_STREQ(opcodes[OP_UINC_F].text, "++");
    EXPECT_EQ(opcodes[OP_UINC_F].priority, 1);
    EXPECT_TRUE(opcodes[OP_UINC_F].rightAssociative);
    EXPECT_EQ(opcodes[OP_UINC_F].typeB, &defVoid);
    EXPECT_EQ(opcodes[OP_COMP_F].priority, -1);
    EXPECT_EQ(opcodes[OP_ADD_V].typeC, &defVector);
    // Covers both assignment runs, `=` at 49 to 69 and `<=>` at 70 to 74. Being right associative,
    // a chain such as a = b = c groups from the right.
    for (int i = 49; i <= 74; i++) EXPECT_TRUE(opcodes[i].rightAssociative) << i;
}

}  // namespace
