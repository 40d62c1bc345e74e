// The material expression language: grouping, folding, shared constants, table lookups, the
// run-time terms and the evaluation of each op, through stage colours of parsed materials.
#include "tests/renderer/image/MaterialTestSupport.h"

#include "baselib/text/Lexer.h"
#include "framework/decl/DeclTable.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

std::string ColourBody(const std::string& expression) { return "{ { map textures/a\n rgb " + expression + "\n } }"; }

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

}  // namespace

class MaterialExpressionTest : public MaterialFixture {
protected:
    // The red register's value and the op count of a material whose stage colour is the expression.
    struct Result {
        int reg = 0;
        int ops = 0;
        float value = 0.0f;
        bool defaulted = false;
    };
    Result Run(const std::string& expression, float time = 0.0f, std::vector<float> parms = {}) {
        const hxMaterial* m = Parse(ColourBody(expression), "textures/t", "table sinTable { { 0, 1 } }\n");
        Result r;
        r.defaulted = Defaulted(m);
        if (r.defaulted) return r;
        r.reg = m->GetStage(0)->colorRegisters[0];
        r.ops = m->GetNumOps();
        r.value = Evaluate(m, time, parms)[static_cast<size_t>(r.reg)];
        return r;
    }
};

TEST_F(MaterialExpressionTest, GroupingFoldingAndValues) {
    struct Case {
        const char* expression;
        float value;
        int ops;      // -1: not checked
        int reg;      // -1: not checked
    } cases[] = {
        {"1 - 2 - 3", 2.0f, 2, -1},          // equal priorities group to the right
        {"8 / 4 / 2", 4.0f, 2, -1},
        {"2 * 3 + 4", 10.0f, 0, -1},         // constants fold
        {"2 + 3", 5.0f, 0, -1},
        {"parm0 * 1", 0.5f, 0, EXP_REG_PARM0},
        {"1 * parm0", 0.5f, 0, EXP_REG_PARM0},
        {"parm0 + 0", 0.5f, 0, EXP_REG_PARM0},
        {"0 * parm0", 0.0f, 0, -1},
        {"(time)", 0.25f, 0, EXP_REG_TIME},
        {"-3", -3.0f, 0, -1},
        {"DecalLife", 4.0f, 0, EXP_REG_PARM4},
        {"parm4", 4.0f, 0, EXP_REG_PARM4},
        {"time % 0", 0.0f, 1, -1},           // the divisor 0 becomes 1
        {"-7 % 3", -1.0f, 1, -1},
        {"0 && 0 || 1", 0.0f, 2, -1},       // && and || group to the right too
        {"parm0 > 0.25 && time < 1", 1.0f, 3, -1},
        {"time >= 0.25", 1.0f, 1, -1},
        {"time == 0.5", 0.0f, 1, -1},
        {"time != 0.5", 1.0f, 1, -1},
        {"sinTable[ time * 0.1 ]", 0.05f, 2, -1},
        {"global2", 0.0f, 0, EXP_REG_GLOBAL0 + 2},
    };
    for (const Case& c : cases) {
        const Result r = Run(c.expression, 0.25f, {0.5f, 0, 0, 0, 4.0f});
        ASSERT_FALSE(r.defaulted) << c.expression << (TestCommon().warnings.empty() ? std::string("") : TestCommon().warnings.back()) << TestCommon().printed;
        EXPECT_FLOAT_EQ(r.value, c.value) << c.expression;
        if (c.ops >= 0) {
            EXPECT_EQ(r.ops, c.ops) << c.expression;
        }
        if (c.reg >= 0) {
            EXPECT_EQ(r.reg, c.reg) << c.expression;
        } else if (c.ops == 0) {
            EXPECT_GE(r.reg, EXP_REG_NUM_PREDEFINED) << c.expression << " is a constant";
        }
    }
}

TEST_F(MaterialExpressionTest, TheTableLookupEmitsAMultiplyThenATableOp) {
    const hxMaterial* m = Parse(ColourBody("sinTable[ time * 0.1 ]"), "textures/t", "table sinTable { { 0, 1 } }\n");
    ASSERT_EQ(m->GetNumOps(), 2);
    EXPECT_EQ(m->GetOps()[0].opType, OP_TYPE_MULTIPLY);
    EXPECT_EQ(m->GetOps()[0].a, EXP_REG_TIME);
    EXPECT_EQ(m->GetOps()[1].opType, OP_TYPE_TABLE);
    EXPECT_EQ(m->GetOps()[1].a, declManagerLocal.FindTable("sinTable")->Index());
    EXPECT_EQ(m->GetOps()[1].b, m->GetOps()[0].c);
}

TEST_F(MaterialExpressionTest, EqualConstantsShareOneRegister) {
    const hxMaterial* m = Parse("{ { map textures/a\n color 1, 1, 1, 1\n if 1\n alphaTest 1 }\n"
                                "{ map textures/b\n rgba 1\n scale 1, 1 } }");
    ASSERT_FALSE(Defaulted(m));
    int ones = 0;
    for (int i = EXP_REG_NUM_PREDEFINED; i < m->GetNumRegisters(); i++) {
        if (m->GetExpressionRegisters()[i] == 1.0f) ones++;
    }
    EXPECT_EQ(ones, 1);
    EXPECT_EQ(m->GetNumOps(), 0);
}

TEST_F(MaterialExpressionTest, BadTermsDefaultTheMaterial) {
    struct Case {
        const char* expression;
        const char* warning;
    } cases[] = {
        {"nosuch[ 1 ]", "Bad term 'nosuch'"},
        {"- time", "Bad negative number 'time'"},
    };
    for (const Case& c : cases) {
        const Result r = Run(c.expression);
        EXPECT_TRUE(r.defaulted) << c.expression;
        EXPECT_TRUE(Warned(c.warning)) << c.expression;
    }
}

TEST_F(MaterialExpressionTest, OnlyMaterialsOfFixedValuesAreEvaluatedOnce) {
    struct Case {
        const char* body;
        bool constant;
    } cases[] = {
        {"{ { map textures/a\n rgb 0.5 * 2 } }", true},
        {"{ { map textures/a\n rgb sinTable[ 0.25 ] } }", true},
        {"{ { map textures/a\n rgb IsMultiplayer } }", true},
        {"{ { map textures/a\n rgb time } }", false},
        {"{ { map textures/a\n rgb parm0 } }", false},
        {"{ { map textures/a\n colored } }", false},
        {"{ { map textures/a\n rgb sound } }", false},
    };
    for (const Case& c : cases) {
        const hxMaterial* m = Parse(c.body, "textures/t", "table sinTable { { 0, 1 } }\n");
        ASSERT_FALSE(Defaulted(m)) << c.body;
        EXPECT_EQ(m->ConstantRegisters() != nullptr, c.constant) << c.body;
    }
    const hxMaterial* m = Parse("{ { map textures/a\n rgb sinTable[ 0.25 ] } }", "textures/t",
                                "table sinTable { { 0, 1 } }\n");
    const int red = m->GetStage(0)->colorRegisters[0];
    EXPECT_FLOAT_EQ(m->ConstantRegisters()[red], 0.5f);
}

TEST_F(MaterialExpressionTest, DividingByZeroWarnsAtEveryEvaluationAndGivesTheDividend) {
    const hxMaterial* m = Parse(ColourBody("time / 0"));
    const int red = m->GetStage(0)->colorRegisters[0];
    TestCommon().Clear();
    EXPECT_FLOAT_EQ(Evaluate(m, 3.0f)[static_cast<size_t>(red)], 3.0f);
    EXPECT_FLOAT_EQ(Evaluate(m, 4.0f)[static_cast<size_t>(red)], 4.0f);
    int warnings = 0;
    for (const std::string& w : TestCommon().warnings) {
        if (w.find("Divide by zero in material 'textures/t'") != std::string::npos) warnings++;
    }
    EXPECT_EQ(warnings, 2);

    // Two in one evaluation, one of them in a division whose quotient the next op takes.
    const hxMaterial* two = Parse(ColourBody("(time / 0 + 1) * (parm0 / parm1)"));
    TestCommon().Clear();
    EXPECT_FLOAT_EQ(Evaluate(two, 3.0f, {5.0f, 0.0f})[static_cast<size_t>(two->GetStage(0)->colorRegisters[0])], 20.0f);
    warnings = 0;
    for (const std::string& w : TestCommon().warnings) {
        if (w.find("Divide by zero in material 'textures/t'") != std::string::npos) warnings++;
    }
    EXPECT_EQ(warnings, 2);
}

// A number term has the value the lexer's own token gives it, to the bit, in every form the
// lexer reads: integers (one past the 32-bit range wraps as the token's integer does), fractions
// of many digits, exponents, octal and hex, and a float suffix.
TEST_F(MaterialExpressionTest, NumberTermsTakeTheTokensOwnValue) {
    for (const char* text : {"0", "7", "123456789", "4294967297", "0.1", "2.5", ".5", "3.", "0.333333333333",
                             "1234.5678e-2", "2.5e3", "1e40", "017", "0x1F", "0.1f"}) {
        SCOPED_TRACE(text);
        hxLexer lexer;
        lexer.LoadMemory(text, static_cast<int32_t>(std::strlen(text)), "number");
        lexer.SetFlags(0x189C);
        hxToken token;
        ASSERT_TRUE(lexer.ReadToken(&token));
        ASSERT_EQ(token.type, TOKEN_NUMBER);
        const float expected = static_cast<float>(token.GetFloatValue());
        for (const bool negative : {false, true}) {
            if (negative && expected == 0.0f) continue;   // -0 is the register of a 0 made before
            const Result r = Run(std::string(negative ? "-" : "") + text);
            ASSERT_FALSE(r.defaulted);
            EXPECT_EQ(std::bit_cast<uint32_t>(r.value), std::bit_cast<uint32_t>(negative ? -expected : expected));
        }
    }
}

// The remainder truncates its operands; values outside the int range are held at its ends first.
TEST_F(MaterialExpressionTest, TheRemainderOfOutOfRangeOperandsIsDefined) {
    const hxMaterial* m = Parse(ColourBody("parm0 % parm1"));
    const int red = m->GetStage(0)->colorRegisters[0];
    struct Case {
        float a, b, expected;
    } cases[] = {
        {7.0f, 3.0f, 1.0f},       {-7.0f, 3.0f, -1.0f},       {7.9f, 3.9f, 1.0f},
        {7.0f, 0.0f, 0.0f},       {kNaN, 3.0f, 0.0f},         {kInf, 3.0f, 1.0f},   // INT_MAX % 3
        {1e20f, 3.0f, 1.0f},      {-kInf, 3.0f, -2.0f},       {-1e20f, 3.0f, -2.0f},  // INT_MIN % 3
        {-1e20f, -1.0f, 0.0f},    {5.0f, kNaN, 0.0f},         {5.0f, kInf, 5.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(Evaluate(m, 0.0f, {c.a, c.b})[static_cast<size_t>(red)], c.expected) << c.a << " % " << c.b;
    }
}

TEST_F(MaterialExpressionTest, ComparisonsWithANaNAreFalseExceptInequality) {
    struct Case {
        const char* expression;
        float expected;
    } cases[] = {
        {"parm0 > 1", 0.0f}, {"parm0 <= 1", 0.0f}, {"parm0 == parm0", 0.0f},
        {"parm0 != 1", 1.0f}, {"parm0 && 1", 1.0f}, {"parm0 || 0", 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(Run(c.expression, 0.0f, {kNaN}).value, c.expected) << c.expression;
    }
}

TEST_F(MaterialExpressionTest, TheRegisterLimitDefaultsTheMaterial) {
    // 4096 registers hold the 22 fixed ones and 4074 distinct constants: 70 stages of 64 give more.
    std::string body = "{\n";
    int value = 2;
    for (int stage = 0; stage < 70; stage++) {
        body += "{ vertexProgram test.vfp\n";
        for (int parm = 0; parm < MAX_VERTEX_PARMS; parm++) {
            body += " vertexParm " + std::to_string(parm);
            for (int i = 0; i < 4; i++) body += (i ? ", " : " ") + std::to_string(value++);
            body += "\n";
        }
        body += "}\n";
    }
    const hxMaterial* m = Parse(body + "}");
    EXPECT_TRUE(Defaulted(m));
    EXPECT_TRUE(Warned("GetExpressionConstant: material 'textures/t' hit MAX_EXPRESSION_REGISTERS"));
}

TEST_F(MaterialExpressionTest, DeepNestingDefaultsInsteadOfExhaustingTheStack) {
    for (const std::string& expression : {std::string(5000, '(') + "1", [] {
             std::string chain = "1";
             for (int i = 0; i < 5000; i++) chain += " - parm0";
             return chain;
         }()}) {
        EXPECT_TRUE(Run(expression).defaulted);
        EXPECT_TRUE(Warned("expression nested too deeply"));
    }
}

TEST_F(MaterialExpressionTest, ProgramEnvironmentNamesAreNegativeRegisters) {
    const hxMaterial* m = Parse("{ { vertexProgram test.vfp\n vertexParm 0 lightOrigin\n"
                                " vertexParm 1 gaussianSampleWeights2 } }");
    ASSERT_FALSE(Defaulted(m)) << (TestCommon().warnings.empty() ? std::string() : TestCommon().warnings[0]);
    const hxProgramStage* p = m->GetStage(0)->programStage;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->vertexParms[0][0], -1);
    EXPECT_EQ(p->vertexParms[1][3], -36);
}

// Only the registers no op writes first are copied in before the ops run: whatever the buffer
// held before, every register comes out as when it starts cleared, and as a plain float oracle
// computes it.
TEST_F(MaterialExpressionTest, EvaluationDependsOnNothingTheBufferHeldBefore) {
    const float time = 0.75f, p0 = 0.3f, p1 = 0.7f, p2 = 0.5f, p3 = 0.1f;
    const struct {
        const char* expression;
        float value;
    } cases[] = {
        {"(time * 1.5 + parm0) * 0.5 - parm1 / 2 + (time > parm2) * 1.5",
         (time * 1.5f + p0) * 0.5f - (p1 / 2.0f + (time > p2 ? 1.0f : 0.0f) * 1.5f)},
        {"(parm3 * 40) % 3 + time", static_cast<float>(static_cast<int>(p3 * 40.0f) % 3) + time},
        {"sinTable[ time * 0.5 ] * parm1", 0.75f * p1},   // two entries: index 0.375 lies 3/4 along
        {"(parm0 < parm1) && (time != 2) || parm2 == 9", 1.0f},
        {"time / parm0 - 1 / 4", time / p0 - 0.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        const hxMaterial* m = Parse("{ { map textures/a\n rgb " + std::string(c.expression) +
                                        "\n scroll time * 0.25, parm3\n } }",
                                    "textures/t", "table sinTable { { 0, 1 } }\n");
        ASSERT_FALSE(Defaulted(m));
        const int count = m->GetNumRegisters();
        const float parms[MAX_ENTITY_PARMS] = {p0, p1, p2, p3};
        hxViewDef view;
        view.floatTime = time;
        std::vector<float> cleared(static_cast<size_t>(count), 0.0f);
        std::vector<float> stale(static_cast<size_t>(count), kNaN);
        R_EvaluateExpression(m, cleared.data(), parms, &view, 0, nullptr);
        R_EvaluateExpression(m, stale.data(), parms, &view, 0, nullptr);
        for (int r = 0; r < count; r++) {
            EXPECT_EQ(std::bit_cast<uint32_t>(stale[static_cast<size_t>(r)]),
                      std::bit_cast<uint32_t>(cleared[static_cast<size_t>(r)]))
                << "register " << r;
        }
        EXPECT_FLOAT_EQ(cleared[static_cast<size_t>(m->GetStage(0)->colorRegisters[0])], c.value);
        // The same buffer again, now holding another material's leftovers, gives the same.
        std::vector<float> again = stale;
        for (float& v : again) v = -v - 123.0f;
        R_EvaluateExpression(m, again.data(), parms, &view, 0, nullptr);
        EXPECT_EQ(again, cleared);
    }
}

// Materials parsed, freed and parsed again in turn, as a reload does, each keep their own values:
// a new program takes a freed one's place without touching its neighbours, and a program too long
// to share that space, or one no longer run, lives beside them.
TEST_F(MaterialExpressionTest, MaterialsParsedAndFreedInTurnKeepTheirOwnValues) {
    Load("");
    const float time = 0.75f, p0 = 0.3f, p1 = 0.7f;
    std::string longSum = "parm2";   // a quarter: every partial sum is exact
    for (int i = 0; i < 40; i++) longSum += " + parm2";
    struct Live {
        hxDecl* decl;
        float value;
    };
    auto parse = [&](hxDecl* d, const std::string& colour, bool scroll) {
        const std::string text = "textures/p\n{ { map textures/a\n rgb " + colour +
                                 (scroll ? "\n scroll time * 0.25, parm3" : "") + "\n } }\n";
        d->Parse(text.c_str(), static_cast<int>(text.size()), false);
    };
    auto parseK = [&](hxDecl* d, int k) {
        parse(d, "(time * " + std::to_string(k) + " + parm0) * 0.5 - parm1 / " + std::to_string(k + 1), true);
        return Live{d, (time * static_cast<float>(k) + p0) * 0.5f - p1 / static_cast<float>(k + 1)};
    };
    auto release = [](hxDecl* d) {
        d->FreeData();
        delete d->base;
        delete d;
    };
    std::vector<Live> live;
    for (int k = 1; k <= 6; k++) live.push_back(parseK(declManagerLocal.AllocateDecl(DECL_MATERIAL), k));
    release(live[1].decl);
    release(live[3].decl);
    live[1] = parseK(declManagerLocal.AllocateDecl(DECL_MATERIAL), 7);
    live[3] = parseK(declManagerLocal.AllocateDecl(DECL_MATERIAL), 8);
    live[0] = parseK(live[0].decl, 9);   // parsed again in place
    parse(live[2].decl, longSum, true);
    live[2].value = 41.0f * 0.25f;
    parse(live[4].decl, "2 * 3", false);   // nothing variable: evaluated once
    live[4].value = 6.0f;
    live.push_back(parseK(declManagerLocal.AllocateDecl(DECL_MATERIAL), 10));
    const float parms[MAX_ENTITY_PARMS] = {p0, p1, 0.25f};
    for (size_t i = 0; i < live.size(); i++) {
        SCOPED_TRACE("material " + std::to_string(i));
        const auto* m = static_cast<const hxMaterial*>(live[i].decl);
        ASSERT_FALSE(Defaulted(m));
        std::vector<float> registers(static_cast<size_t>(m->GetNumRegisters()), kNaN);
        hxViewDef view;
        view.floatTime = time;
        R_EvaluateExpression(m, registers.data(), parms, &view, 0, nullptr);
        EXPECT_FLOAT_EQ(registers[static_cast<size_t>(m->GetStage(0)->colorRegisters[0])], live[i].value);
    }
    for (const Live& l : live) release(l.decl);
}

// Every register of an evaluation, bit for bit, against a plain interpreter of the material's
// own op list: chains whose ops take the previous result as either operand, every plain op, and
// programs too long for the shared pool of small ones.
TEST_F(MaterialExpressionTest, EvaluationMatchesAPlainInterpreterOfTheOps) {
    std::string longSum = "time * 1.5";
    for (int i = 0; i < 40; i++) longSum += " + parm" + std::to_string(i % 4) + " * " + std::to_string(i + 2);
    std::string longChain = "parm0";
    for (int i = 0; i < 30; i++) longChain = "(" + longChain + " * 1.25 - parm1 / " + std::to_string(i + 3) + ")";
    std::vector<std::string> cases = {
        "(time * 1.5 + parm0) * 0.5 - parm1 / 3 + (time > parm2) * 1.5",
        "parm0 - parm1 * time",                 // the previous result as the right operand
        "(parm0 * time) - parm1",               // and as the left
        "3 - parm0 * time",                     // a constant on the left, the previous on the right
        "(2 > parm0) / (4 - parm1) + 2",
        "(parm0 + parm1) / (parm2 - parm2)",    // a division by zero gives the dividend
        "(time >= parm0) + (time < parm1) * 2 + (parm2 <= parm3) * 4 + (parm0 == parm0) * 8",
        "((parm0 != parm1) && (parm2 > 0)) || (time - 7)",
        longSum,
        longChain,
    };
    // Two ops in a row, the second taking the first's result on either side beside a register or
    // a constant, the first reading from each place (the previous result from a product before).
    for (const char* first : {"+", "-", "*", "/", ">", ">=", "<", "<=", "==", "&&"}) {
        for (const char* second : {"+", "-", "*", "/"}) {
            for (const std::string inner : {"parm0 F parm1", "2 F parm1", "parm0 F 3", "(parm3 * time) F parm1",
                                            "parm1 F (parm3 * time)", "parm2 F parm2"}) {
                std::string firstOp = inner;
                firstOp.replace(firstOp.find('F'), 1, first);
                for (const std::string form : {"(X) S parm2", "(X) S 5", "parm2 S (X)", "5 S (X)", "(X) S (X)"}) {
                    std::string expression = form;
                    for (size_t at; (at = expression.find('X')) != std::string::npos;) expression.replace(at, 1, firstOp);
                    expression.replace(expression.find('S'), 1, second);
                    cases.push_back(expression);
                }
            }
        }
    }
    // Two arithmetic ops in a row, the second not reading the first's result, its operands in the
    // register file or the constants.
    for (const char* first : {"+", "-", "*", "/"}) {
        for (const char* second : {"+", "-", "*", "/"}) {
            for (const std::string form : {"parm2 S parm3", "parm2 S 5", "5 S parm3", "6 S 4"}) {
                std::string secondOp = form;
                secondOp.replace(secondOp.find('S'), 1, second);
                cases.push_back(std::string("(parm0 ") + first + " time) - (" + secondOp + ")");
            }
        }
    }
    // Constant divisors, zero among them.
    for (const char* division : {"parm0 / 4", "parm1 / 0 + parm0", "(parm0 * time) / 0", "2 - parm1 / 0",
                                 "(parm0 - time) / 0.5 * (parm2 / 0)"}) {
        cases.push_back(division);
    }
    const float parms[MAX_ENTITY_PARMS] = {0.3f, 0.7f, 0.5f, 0.1f};
    // The predefined registers from a view or none, with a randomizer or none.
    hxViewDef givenView;
    givenView.floatTime = 0.75f;
    for (int i = 0; i < MAX_GLOBAL_PARMS; i++) givenView.shaderParms[i] = 0.125f * static_cast<float>(i + 1);
    const float givenRandomizer[3] = {0.25f, 0.5f, 1.5f};
    const struct Inputs {
        const hxViewDef* view;
        const float* randomizer;
    } inputs[] = {{&givenView, nullptr}, {&givenView, givenRandomizer}, {nullptr, givenRandomizer}, {nullptr, nullptr}};
    for (const std::string& expression : cases) {
        for (const Inputs& in : inputs) {
            SCOPED_TRACE(expression + (in.view != nullptr ? " with a view" : " without a view") +
                         (in.randomizer != nullptr ? ", a randomizer" : ", no randomizer"));
            const hxMaterial* m = Parse(ColourBody(expression));
            ASSERT_FALSE(Defaulted(m));
            const auto count = static_cast<size_t>(m->GetNumRegisters());
            std::vector<float> expected(m->GetExpressionRegisters(), m->GetExpressionRegisters() + count);
            expected[EXP_REG_TIME] = in.view != nullptr ? in.view->floatTime : 0.0f;
            for (int i = 0; i < MAX_ENTITY_PARMS; i++) expected[static_cast<size_t>(EXP_REG_PARM0 + i)] = parms[i];
            for (int i = 0; i < MAX_GLOBAL_PARMS; i++) {
                const float global = in.view != nullptr ? in.view->shaderParms[i] : 0.0f;
                expected[static_cast<size_t>(EXP_REG_GLOBAL0 + i)] = global;
            }
            expected[EXP_REG_VERTEX_RANDOMIZER] =
                in.randomizer != nullptr ? in.randomizer[0] + in.randomizer[1] + in.randomizer[2] : 0.0f;
            for (int i = 0; i < m->GetNumOps(); i++) {
                const hxExpressionOp& op = m->GetOps()[i];
                const float a = expected[static_cast<size_t>(op.a)];
                const float b = expected[static_cast<size_t>(op.b)];
                float c = 0.0f;
                switch (op.opType) {
                    case OP_TYPE_ADD: c = a + b; break;
                    case OP_TYPE_SUBTRACT: c = a - b; break;
                    case OP_TYPE_MULTIPLY: c = a * b; break;
                    case OP_TYPE_DIVIDE: c = b == 0.0f ? a : a / b; break;
                    case OP_TYPE_GT: c = a > b; break;
                    case OP_TYPE_GE: c = a >= b; break;
                    case OP_TYPE_LT: c = a < b; break;
                    case OP_TYPE_LE: c = a <= b; break;
                    case OP_TYPE_EQ: c = a == b; break;
                    case OP_TYPE_NE: c = a != b; break;
                    case OP_TYPE_AND: c = a != 0.0f && b != 0.0f; break;
                    case OP_TYPE_OR: c = a != 0.0f || b != 0.0f; break;
                    default: FAIL() << "op type " << op.opType;
                }
                expected[static_cast<size_t>(op.c)] = c;
            }
            std::vector<float> registers(count, kNaN);
            R_EvaluateExpression(m, registers.data(), parms, in.view, 0, in.randomizer);
            for (size_t r = 0; r < count; r++) {
                EXPECT_EQ(std::bit_cast<uint32_t>(registers[r]), std::bit_cast<uint32_t>(expected[r]))
                    << "register " << r;
            }
        }
    }
}

// A closing bracket is taken whether it is the token after a term, after a nested bracket or
// after a table lookup; a missing or wrong one defaults the material.
TEST_F(MaterialExpressionTest, BracketsCloseWhereverTheExpressionEnds) {
    struct Case {
        const char* expression;
        bool defaulted;
        float value;
    } cases[] = {
        {"(parm0 + 1) * 2", false, 3.0f},
        {"((parm0 + 1) * (parm1 - 1)) + 4", false, 1.5f * -0.75f + 4.0f},
        {"sinTable[ (parm0) ] * 2", false, 2.0f},        // index 0.5 is the second entry
        {"sinTable[ sinTable[ parm0 ] ] + (1)", false, 1.0f},   // index 1 wraps to the first
        {"(parm0 + 1", true, 0.0f},                        // the stage's closing brace comes next
        {"(parm0 + 1 ]", true, 0.0f},
        {"sinTable[ parm0 )", true, 0.0f},
        {"sinTable parm0 ]", true, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        const Result r = Run(c.expression, 0.0f, {0.5f, 0.25f});
        EXPECT_EQ(r.defaulted, c.defaulted);
        if (!c.defaulted) {
            EXPECT_FLOAT_EQ(r.value, c.value);
        }
    }
}
