// The material expression language: the parser that compiles expressions into the material's
// register file and op list (folding constants as it goes), their evaluation and their print.
#include "renderer/image/MaterialParse.h"

#include "baselib/Lib.h"
#include "framework/console/CVarSystem.h"
#include "baselib/text/DecimalText.h"
#include "baselib/text/Lexer.h"
#include "framework/Common.h"
#include "framework/session/Session.h"
#include "framework/decl/DeclTable.h"
#include "renderer/image/ImageFiles.h"
#include "renderer/world/ViewDef.h"
#include "sound/SoundEmitter.h"
#include "sound/SoundSystem.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Values the back end supplies when it binds a program; a term naming one yields -1 - position.
const char* const programEnvironmentNames[] = {
    "lightOrigin", "viewOrigin", "lightProject_s", "lightProject_t", "lightProject_q", "lightFalloff_s",
    "bumpMatrix_s", "bumpMatrix_t", "diffuseMatrix_s", "diffuseMatrix_t", "specularMatrix_s",
    "specularMatrix_t", "colorModulate", "colorAdd", "diffuseColor", "specularColor", "colorMatrix0",
    "colorMatrix1", "colorMatrix2", "projectionMatrix0", "projectionMatrix1", "projectionMatrix2",
    "projectionMatrix3", "modelMatrix0", "modelMatrix1", "modelMatrix2", "globalEyePos", "mvpMatrix0",
    "mvpMatrix1", "mvpMatrix2", "mvpMatrix3", "gaussianSampleOffsets", "gaussianSampleWeights",
    "gaussianSampleOffsetsHorizontal", "gaussianSampleOffsetsVertical", "gaussianSampleWeights2",
};

struct BinaryOperator {
    const char* text;
    int priority;
    int opType;
};

const BinaryOperator binaryOperators[] = {
    {"*", 1, OP_TYPE_MULTIPLY}, {"/", 1, OP_TYPE_DIVIDE}, {"%", 1, OP_TYPE_MOD},   {"+", 2, OP_TYPE_ADD},
    {"-", 2, OP_TYPE_SUBTRACT}, {">", 3, OP_TYPE_GT},     {">=", 3, OP_TYPE_GE},   {"<", 3, OP_TYPE_LT},
    {"<=", 3, OP_TYPE_LE},      {"==", 3, OP_TYPE_EQ},    {"!=", 3, OP_TYPE_NE},   {"&&", 4, OP_TYPE_AND},
    {"||", 4, OP_TYPE_OR},
};

// For each first character: the operator it spells alone, and the one it spells followed by
// second (indexes into binaryOperators, -1 for none).
struct OperatorStart {
    int8_t alone;
    int8_t withSecond;
    char second;
};

constexpr std::array<OperatorStart, 256> MakeOperatorStarts() {
    std::array<OperatorStart, 256> starts{};
    for (OperatorStart& start : starts) start = {-1, -1, '\0'};
    starts[static_cast<uint8_t>('*')] = {0, -1, '\0'};
    starts[static_cast<uint8_t>('/')] = {1, -1, '\0'};
    starts[static_cast<uint8_t>('%')] = {2, -1, '\0'};
    starts[static_cast<uint8_t>('+')] = {3, -1, '\0'};
    starts[static_cast<uint8_t>('-')] = {4, -1, '\0'};
    starts[static_cast<uint8_t>('>')] = {5, 6, '='};
    starts[static_cast<uint8_t>('<')] = {7, 8, '='};
    starts[static_cast<uint8_t>('=')] = {-1, 9, '='};
    starts[static_cast<uint8_t>('!')] = {-1, 10, '='};
    starts[static_cast<uint8_t>('&')] = {-1, 11, '&'};
    starts[static_cast<uint8_t>('|')] = {-1, 12, '|'};
    return starts;
}

constexpr std::array<OperatorStart, 256> operatorStarts = MakeOperatorStarts();

// The operator a token of up to two characters spells, or null: one table look-up in place of
// a scan of the operators (or a jump on the first character) for every token after a term.
const BinaryOperator* FindOperator(char c0, char c1) {
    const OperatorStart& start = operatorStarts[static_cast<uint8_t>(c0)];
    const int index = c1 == '\0' ? start.alone : c1 == start.second ? start.withSecond : -1;
    return index >= 0 ? &binaryOperators[index] : nullptr;
}

const char* const opNames[] = {
    "OP_TYPE_ADD", "OP_TYPE_SUBTRACT", "OP_TYPE_MULTIPLY", "OP_TYPE_DIVIDE", "OP_TYPE_MOD", "OP_TYPE_TABLE",
    "OP_TYPE_GT",  "OP_TYPE_GE",       "OP_TYPE_LT",       "OP_TYPE_LE",     "OP_TYPE_EQ",  "OP_TYPE_NE",
    "OP_TYPE_AND", "OP_TYPE_OR",       "OP_TYPE_SOUND",    "OP_TYPE_GLSL_PROGRAMS", "OP_TYPE_POT_CORRECTION_X",
    "OP_TYPE_POT_CORRECTION_Y",
};

float PowerOfTwoCorrection(int size) {
    const int pot = size <= 1 ? 1 : NextPowerOfTwo(size);
    return static_cast<float>(size) / static_cast<float>(pot);
}

// Truncation toward zero into the int range: a NaN counts 0 and an infinite or huge value the
// nearest end, since the bare conversion of those is undefined.
int TruncateToInt(float f) {
    if (std::isnan(f)) return 0;
    if (f >= 2147483520.0f) return std::numeric_limits<int>::max();
    if (f <= -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(f);
}

// n for "<stem>n" (the stem, written in lower case here, in any case; n written without leading
// zeros, below count), else -1. Inlined, so the stem's length is known where it is called.
template <size_t N>
[[gnu::always_inline]] inline int NumberedName(const hxStr& token, const char (&stem)[N], int count) {
    constexpr int stemLength = static_cast<int>(N) - 1;
    const int length = token.Length();
    if (length <= stemLength || length > stemLength + 2) return -1;
    if ((token[0] | 0x20) != stem[0]) return -1;
    if (!KeywordTextMatches(token.Text(), stem, stemLength)) return -1;
    const char* digits = token.Text() + stemLength;
    if (digits[0] == '0' && digits[1] != '\0') return -1;
    int n = 0;
    for (const char* d = digits; *d != '\0'; d++) {
        if (*d < '0' || *d > '9') return -1;
        n = n * 10 + (*d - '0');
    }
    return n < count ? n : -1;
}

// A number term's value: the token's own conversion, rounded to float. The forms most material
// text writes, digits with or without a fraction, are converted here by the token's own steps
// (with the same double arithmetic, so the value is the same to the bit) without the token's
// integer value, which a term never reads.
float NumberTermValue(hxToken& token) {
    const int32_t subtype = token.subtype;
    const char* p = token.Text();
    constexpr int32_t special = NUMBER_INFINITE | NUMBER_INDEFINITE | NUMBER_NAN | NUMBER_VALUES_VALID;
    if ((subtype & (NUMBER_FLOAT | special)) == NUMBER_FLOAT) {
        const double value = DecimalMantissa(p);
        if (*p == '\0') return static_cast<float>(value);
    } else if ((subtype & (NUMBER_FLOAT | NUMBER_DECIMAL | special)) == NUMBER_DECIMAL) {
        uint32_t value = 0;   // wraps as the token's integer value does
        for (; *p; ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
        return static_cast<float>(static_cast<double>(value));
    }
    return static_cast<float>(token.GetFloatValue());
}

int CVarInteger(const char* name) {
    return hxLib::cvarService != nullptr ? hxLib::cvarService->GetCVarInteger(name) : 0;
}

}  // namespace

// ---- parse-time building blocks ----

void hxMaterial::ClearRegistersConstant() {
    if (pd != nullptr) pd->registersAreConstant = false;
}

int hxMaterial::GetExpressionConstant(float value) {
    // The first constant register of an equal value (so -0 finds a 0 made before it).
    const float* values = pd->constantValues;
    for (int k = 0, count = pd->numConstants; k < count; k++) {
        if (values[k] == value) return pd->constantRegisters[k];
    }
    if (numRegisters == MAX_EXPRESSION_REGISTERS) {
        hxLib::commonService->Warning("GetExpressionConstant: material '%s' hit MAX_EXPRESSION_REGISTERS", GetName());
        SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
        return 0;
    }
    pd->registerIsTemporary[numRegisters] = false;
    pd->shaderRegisters[numRegisters] = value;
    pd->constantRegisters[pd->numConstants] = numRegisters;
    pd->constantValues[pd->numConstants] = value;
    pd->numConstants++;
    return numRegisters++;
}

inline int hxMaterial::GetExpressionTemporary() {
    if (numRegisters == MAX_EXPRESSION_REGISTERS) [[unlikely]] {
        hxLib::commonService->Warning("GetExpressionTemporary: material '%s' hit MAX_EXPRESSION_REGISTERS", GetName());
        SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
        return 0;
    }
    pd->registerIsTemporary[numRegisters] = true;
    pd->shaderRegisters[numRegisters] = 0.0f;
    return numRegisters++;
}

inline hxExpressionOp* hxMaterial::GetExpressionOp() {
    if (numOps == MAX_EXPRESSION_OPS) [[unlikely]] {
        hxLib::commonService->Warning("GetExpressionOp: material '%s' hit MAX_EXPRESSION_OPS", GetName());
        SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
        return &pd->shaderOps[0];
    }
    return &pd->shaderOps[numOps++];
}

int hxMaterial::EmitOp(int a, int b, int opType) {
    // Program-environment names are negative and never folded.
    auto isConstant = [this](int r) { return r >= 0 && r < numRegisters && !pd->registerIsTemporary[r]; };
    auto value = [this](int r) { return pd->shaderRegisters[r]; };
    auto isOne = [&](int r) { return isConstant(r) && std::bit_cast<uint32_t>(value(r)) == std::bit_cast<uint32_t>(1.0f); };
    auto isZero = [&](int r) { return isConstant(r) && value(r) == 0.0f; };

    if (opType == OP_TYPE_ADD) {
        if (isZero(a)) return b;
        if (isZero(b)) return a;
        if (isConstant(a) && isConstant(b)) return GetExpressionConstant(value(a) + value(b));
    } else if (opType == OP_TYPE_MULTIPLY) {
        if (isOne(a)) return b;
        if (isZero(a)) return a;
        if (isOne(b)) return a;
        if (isZero(b)) return b;
        if (isConstant(a) && isConstant(b)) return GetExpressionConstant(value(a) * value(b));
    }
    hxExpressionOp* op = GetExpressionOp();
    op->opType = opType;
    op->a = a;
    op->b = b;
    op->c = GetExpressionTemporary();
    PlanOp(static_cast<int>(op - pd->shaderOps));
    return op->c;
}

bool hxMaterial::MatchToken(hxLexer& src, const char* match) {
    if (!src.RequireString(match)) {
        SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
        return false;
    }
    return true;
}

// ---- the grammar ----

int hxMaterial::ParseEmitOp(hxLexer& src, int a, int opType, int priority) {
    if (pd->expressionDepth >= MAX_EXPRESSION_DEPTH) {
        src.Warning("expression nested too deeply");
        SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
        return 0;
    }
    pd->expressionDepth++;
    const int b = ParseExpressionPriority(src, priority);
    pd->expressionDepth--;
    return EmitOp(a, b, opType);
}

int hxMaterial::ParseTerm(hxLexer& src) {
    if (pd->hasLookahead) {
        pd->hasLookahead = false;
        src.unreadToken(&pd->lookahead);
    }
    // The term is read into the lookahead's record, free until the token after the term: every
    // use of the term's text comes before anything else is read.
    hxToken& token = pd->lookahead;
    if (!src.ReadToken(&token)) {
        src.Warning("unexpected end of expression");
        SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
        return 0;
    }
    if (IsChar(token, '(')) {
        const int a = ParseExpressionPriority(src, 4);
        if (!TakeLookahead(src, ')')) MatchToken(src, ")");
        return a;
    }
    // A number is none of the names below.
    if (token.type == TOKEN_NUMBER) return GetExpressionConstant(NumberTermValue(token));
    if (IsKeyword(token, "time")) {
        ClearRegistersConstant();
        return EXP_REG_TIME;
    }
    if (const int parm = NumberedName(token, "parm", MAX_ENTITY_PARMS); parm >= 0) {
        ClearRegistersConstant();
        return EXP_REG_PARM0 + parm;
    }
    if (const int global = NumberedName(token, "global", MAX_GLOBAL_PARMS); global >= 0) {
        ClearRegistersConstant();
        return EXP_REG_GLOBAL0 + global;
    }
    if (IsKeyword(token, "IsMultiplayer")) {
        return GetExpressionConstant(session != nullptr && session->IsNetworkGame() ? 1.0f : 0.0f);
    }
    if (IsKeyword(token, "fragmentPrograms")) {
        return GetExpressionConstant(tr_renderFacts.arbFragmentPrograms ? 1.0f : 0.0f);
    }
    if (IsKeyword(token, "POTCorrectionX2")) {
        return GetExpressionConstant(PowerOfTwoCorrection(tr_renderFacts.vidWidth));
    }
    if (IsKeyword(token, "POTCorrectionY2")) {
        return GetExpressionConstant(PowerOfTwoCorrection(tr_renderFacts.vidHeight));
    }
    if (IsKeyword(token, "VideoWidth")) return GetExpressionConstant(static_cast<float>(tr_renderFacts.vidWidth));
    if (IsKeyword(token, "VideoHeight")) {
        return GetExpressionConstant(static_cast<float>(tr_renderFacts.vidHeight));
    }
    static const struct {
        const char* name;
        int opType;
    } runtimeTerms[] = {{"sound", OP_TYPE_SOUND},
                        {"glslPrograms", OP_TYPE_GLSL_PROGRAMS},
                        {"POTCorrectionX", OP_TYPE_POT_CORRECTION_X},
                        {"POTCorrectionY", OP_TYPE_POT_CORRECTION_Y}};
    for (const auto& term : runtimeTerms) {
        if (IsKeyword(token, term.name)) {
            ClearRegistersConstant();
            return EmitOp(0, 0, term.opType);
        }
    }
    if (IsKeyword(token, "DecalLife")) {
        ClearRegistersConstant();
        return EXP_REG_PARM4;
    }
    if (IsKeyword(token, "DecalSpawn")) {
        ClearRegistersConstant();
        return EXP_REG_PARM5;
    }
    if (IsKeyword(token, "VertexRandomizer")) {
        ClearRegistersConstant();
        return EXP_REG_VERTEX_RANDOMIZER;
    }
    if (IsChar(token, '-')) {
        hxToken next;
        if (src.ReadToken(&next)) {
            if (next.type == TOKEN_NUMBER) return GetExpressionConstant(-NumberTermValue(next));
            if (IsChar(next, '.')) return GetExpressionConstant(-0.0f);
        }
        src.Warning("Bad negative number '%s'", next.Text());
        SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
        return 0;
    }
    if (IsChar(token, '.')) return GetExpressionConstant(0.0f);
    for (int i = 0; i < static_cast<int>(std::size(programEnvironmentNames)); i++) {
        if (IsKeyword(token, programEnvironmentNames[i])) return -1 - i;
    }

    const hxDeclTable* table = declManager != nullptr ? declManager->FindTable(token.Text(), false) : nullptr;
    if (table == nullptr) {
        src.Warning("Bad term '%s'", token.Text());
        SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
        return 0;
    }
    MatchToken(src, "[");
    const int index = ParseExpressionPriority(src, 4);
    if (!TakeLookahead(src, ']')) MatchToken(src, "]");
    return EmitOp(table->Index(), index, OP_TYPE_TABLE);
}

int hxMaterial::ParseExpressionPriority(hxLexer& src, int priority) {
    if (priority == 0) return ParseTerm(src);
    if (priority == 4) {
        if (pd->expressionDepth >= MAX_EXPRESSION_DEPTH) {
            src.Warning("expression nested too deeply");
            SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
            return 0;
        }
        pd->expressionDepth++;
        const int r = ParseLevel(src, priority);
        pd->expressionDepth--;
        return r;
    }
    return ParseLevel(src, priority);
}

// Operators of this priority or tighter: the token after each term is read once here, not once
// for every priority, and each right operand is read at its operator's own priority, so a chain
// of equal-priority operators groups to the right.
int hxMaterial::ParseLevel(hxLexer& src, int priority) {
    int a = ParseTerm(src);
    for (;;) {
        if (TestMaterialFlag(MATERIAL_FLAG_DEFAULTED)) return 0;
        if (!pd->hasLookahead) {
            if (!src.ReadToken(&pd->lookahead)) return a;
            pd->hasLookahead = true;
        }
        const hxToken& token = pd->lookahead;
        // Path names make a lone "/" a name, so operators are matched by their text; every
        // operator is one or two characters.
        const BinaryOperator* found = token.Length() <= 2 ? FindOperator(token[0], token[1]) : nullptr;
        if (found == nullptr || found->priority > priority) return a;   // for a looser level, or the lexer
        pd->hasLookahead = false;
        a = ParseEmitOp(src, a, found->opType, found->priority);
    }
}

// A closing bracket or a separator is most often the token already read after the expression's
// last term: taken from there when it is c; otherwise that token goes back to the lexer for the
// caller.
bool hxMaterial::TakeLookahead(hxLexer& src, char c) {
    if (!pd->hasLookahead) return false;
    pd->hasLookahead = false;
    if (IsChar(pd->lookahead, c)) return true;
    src.unreadToken(&pd->lookahead);
    return false;
}

int hxMaterial::ParseStageExpression(hxLexer& src) { return ParseExpressionPriority(src, 4); }

int hxMaterial::ParseExpression(hxLexer& src) {
    const int r = ParseExpressionPriority(src, 4);
    if (pd->hasLookahead) {
        pd->hasLookahead = false;
        src.unreadToken(&pd->lookahead);
    }
    return r;
}

// ---- evaluation ----

namespace {

// Which operands an op reads as registers: a table op's first operand is its table.
bool ReadsA(int opType) { return opType <= OP_TYPE_MOD || (opType >= OP_TYPE_GT && opType <= OP_TYPE_OR); }
bool ReadsB(int opType) { return ReadsA(opType) || opType == OP_TYPE_TABLE; }
// Arithmetic, comparison and logic: two register operands, nothing else read.
bool IsPlainOp(int opType) {
    constexpr unsigned plainTypes = (1u << (OP_TYPE_OR + 1)) - 1 - (1u << OP_TYPE_MOD) - (1u << OP_TYPE_TABLE);
    return static_cast<unsigned>(opType) <= OP_TYPE_OR && ((plainTypes >> opType) & 1u) != 0;
}
// Out of the evaluation loop: a division by zero warns, and its quotient is the dividend.
[[gnu::noinline, gnu::cold]] float DivideByZero(const char* material, float dividend) {
    hxLib::commonService->DeveloperWarning("Divide by zero in material '%s'", material);
    return dividend;
}
bool ReadsRunTimeState(int opType) {
    return opType == OP_TYPE_SOUND || opType == OP_TYPE_GLSL_PROGRAMS || opType == OP_TYPE_POT_CORRECTION_X ||
           opType == OP_TYPE_POT_CORRECTION_Y;
}

// The plain op types by the names the evaluator's labels use.
#define PLAIN_TYPE_add OP_TYPE_ADD
#define PLAIN_TYPE_subtract OP_TYPE_SUBTRACT
#define PLAIN_TYPE_multiply OP_TYPE_MULTIPLY
#define PLAIN_TYPE_divide OP_TYPE_DIVIDE
#define PLAIN_TYPE_greater OP_TYPE_GT
#define PLAIN_TYPE_greaterEqual OP_TYPE_GE
#define PLAIN_TYPE_less OP_TYPE_LT
#define PLAIN_TYPE_lessEqual OP_TYPE_LE
// The pairs of ops run as one when the second takes the first's result: the arithmetic of
// scaled and offset terms, and a comparison used as a factor. The order is the order of their
// codes.
#define PLAIN_PAIRS(X)                                                                                     \
    X(add, add) X(add, subtract) X(add, multiply) X(subtract, add) X(subtract, subtract)                  \
    X(subtract, multiply) X(multiply, add) X(multiply, subtract) X(multiply, multiply) X(divide, add)     \
    X(divide, subtract) X(divide, multiply) X(greater, multiply) X(greaterEqual, multiply)                \
    X(less, multiply) X(lessEqual, multiply)
// The pairs of arithmetic ops run as one when the second does not read the first's result
// (a product beside a quotient of other registers, say), in the order of their codes.
#define PLAIN_FREE_PAIRS(X)                                                                                \
    X(add, add) X(add, subtract) X(add, multiply) X(add, divide) X(subtract, add) X(subtract, subtract)   \
    X(subtract, multiply) X(subtract, divide) X(multiply, add) X(multiply, subtract)                      \
    X(multiply, multiply) X(multiply, divide) X(divide, add) X(divide, subtract) X(divide, multiply)      \
    X(divide, divide)

struct PlainPair {
    int first;
    int second;
};
#define PLAIN_PAIR_ENTRY(first, second) {PLAIN_TYPE_##first, PLAIN_TYPE_##second},
constexpr PlainPair plainPairs[] = {PLAIN_PAIRS(PLAIN_PAIR_ENTRY)};
#undef PLAIN_PAIR_ENTRY
constexpr int NUM_PLAIN_PAIRS = static_cast<int>(std::size(plainPairs));
#define PLAIN_PAIR_ENTRY(first, second) {PLAIN_TYPE_##first, PLAIN_TYPE_##second},
constexpr PlainPair plainFreePairs[] = {PLAIN_FREE_PAIRS(PLAIN_PAIR_ENTRY)};
#undef PLAIN_PAIR_ENTRY
constexpr int NUM_PLAIN_FREE_PAIRS = static_cast<int>(std::size(plainFreePairs));
// A pair's code: PLAIN_PAIR_FIRST + pair * 36 + the first op's operand places * 4 + the form of
// the second, whose one operand other than the first's result is in the register file or the
// constants (PLAIN_SECOND_* 0 to 3). An independent pair's code is PLAIN_FREE_PAIR_FIRST +
// pair * 36 + the first's places * 4 + the form of the second, whose two operands are each in
// the register file or the constants (PLAIN_SECOND_* 4 to 7, less 4).
constexpr int PLAIN_PAIR_FIRST = PLAIN_OP_END + 1;
constexpr int PLAIN_PAIR_CODES = 36;
constexpr int PLAIN_FREE_PAIR_FIRST = PLAIN_PAIR_FIRST + NUM_PLAIN_PAIRS * PLAIN_PAIR_CODES;
// A plain program's first op copies its constants into the register file: a is where the
// constants start, in records from it, b their count and c the first of the last four. Its code
// says how: PLAIN_COPY_BLOCKS + n copies n blocks of four from the start, then the last four;
// PLAIN_COPY_LOOP does the same for more than five blocks; PLAIN_COPY_FEW copies fewer than four
// one by one.
constexpr int PLAIN_COPY_BLOCKS = PLAIN_FREE_PAIR_FIRST + NUM_PLAIN_FREE_PAIRS * PLAIN_PAIR_CODES;
constexpr int PLAIN_COPY_MOST_BLOCKS = 4;
constexpr int PLAIN_COPY_LOOP = PLAIN_COPY_BLOCKS + PLAIN_COPY_MOST_BLOCKS + 1;
constexpr int PLAIN_COPY_FEW = PLAIN_COPY_LOOP + 1;
// A program's last op, when it is not the second of a pair, returns from its own code rather
// than jump on to the end mark: its code is PLAIN_LAST_FIRST + its code as a single op.
constexpr int PLAIN_LAST_FIRST = PLAIN_COPY_FEW + 1;
static_assert(PLAIN_LAST_FIRST + PLAIN_OP_END < 65536);

// For two plain op types, the index of their pair in the list, or -1.
constexpr int NUM_PLAIN_TYPES = OP_TYPE_OR + 1;
template <size_t N>
constexpr std::array<std::array<int8_t, NUM_PLAIN_TYPES>, NUM_PLAIN_TYPES> MakePlainPairIndexes(const PlainPair (&pairs)[N]) {
    std::array<std::array<int8_t, NUM_PLAIN_TYPES>, NUM_PLAIN_TYPES> indexes{};
    for (auto& row : indexes) {
        for (int8_t& index : row) index = -1;
    }
    for (size_t p = 0; p < N; p++) indexes[pairs[p].first][pairs[p].second] = static_cast<int8_t>(p);
    return indexes;
}
constexpr auto plainPairIndexes = MakePlainPairIndexes(plainPairs);
constexpr auto plainFreePairIndexes = MakePlainPairIndexes(plainFreePairs);

// The form of a pair's second op by its operand places (a * 3 + b): 0 to 3 where it reads the
// first's result exactly once, 4 to 7 where it does not read it, else -1.
constexpr std::array<int8_t, 9> MakePlainSecondForms() {
    std::array<int8_t, 9> forms{};
    for (int8_t& form : forms) form = -1;
    forms[PLAIN_OPERAND_PREVIOUS * 3 + PLAIN_OPERAND_REGISTER] = 0;
    forms[PLAIN_OPERAND_PREVIOUS * 3 + PLAIN_OPERAND_CONSTANT] = 1;
    forms[PLAIN_OPERAND_REGISTER * 3 + PLAIN_OPERAND_PREVIOUS] = 2;
    forms[PLAIN_OPERAND_CONSTANT * 3 + PLAIN_OPERAND_PREVIOUS] = 3;
    forms[PLAIN_OPERAND_REGISTER * 3 + PLAIN_OPERAND_REGISTER] = 4;
    forms[PLAIN_OPERAND_REGISTER * 3 + PLAIN_OPERAND_CONSTANT] = 5;
    forms[PLAIN_OPERAND_CONSTANT * 3 + PLAIN_OPERAND_REGISTER] = 6;
    forms[PLAIN_OPERAND_CONSTANT * 3 + PLAIN_OPERAND_CONSTANT] = 7;
    return forms;
}
constexpr auto plainSecondForms = MakePlainSecondForms();

}  // namespace

// registers[first .. end) from source, in four-float steps while they last: a short copy of a
// length known only here costs less this way than through the library's memcpy.
[[gnu::always_inline]] static inline void CopyRegisters(float* to, const float* from, int first, int end) {
    int r = first;
    for (; r + 4 <= end; r += 4) std::memcpy(to + r, from + r, sizeof(float) * 4);
    for (; r < end; r++) to[r] = from[r];
}

// Every op of a material that is not plain, each operand checked; apart from the plain path,
// so that path needs no registers saved.
[[gnu::noinline]] static void EvaluateOps(const hxMaterial* material, float* registers, int soundEmitter) {
    // A register operand; a negative number reads as 0. Table and run-time ops read their own
    // operands in their cases. IEEE comparisons are false with a NaN operand (!= is true), so
    // the comparisons need no test of their own.
    const auto reg = [registers](int r) { return r >= 0 ? registers[r] : 0.0f; };
    // Locals, so the register stores are not taken to change the op list.
    const hxExpressionOp* const list = material->GetOps();
    const int count = material->GetNumOps();
    for (int i = 0; i < count; i++) {
        const hxExpressionOp& op = list[i];
        float c = 0.0f;
        switch (op.opType) {
            case OP_TYPE_ADD: c = reg(op.a) + reg(op.b); break;
            case OP_TYPE_SUBTRACT: c = reg(op.a) - reg(op.b); break;
            case OP_TYPE_MULTIPLY: c = reg(op.a) * reg(op.b); break;
            case OP_TYPE_DIVIDE: {
                const float a = reg(op.a);
                const float b = reg(op.b);
                c = b == 0.0f ? DivideByZero(material->GetName(), a) : a / b;
                break;
            }
            case OP_TYPE_MOD: {
                int divisor = TruncateToInt(reg(op.b));
                if (divisor == 0) divisor = 1;
                const int dividend = TruncateToInt(reg(op.a));
                // INT_MIN % -1 overflows; its remainder is 0.
                c = divisor == -1 ? 0.0f : static_cast<float>(dividend % divisor);
                break;
            }
            case OP_TYPE_TABLE: {
                const hxDeclTable* table = declManager != nullptr ? declManager->TableByIndex(op.a, true) : nullptr;
                c = table != nullptr ? table->TableLookup(reg(op.b)) : 0.0f;
                break;
            }
            case OP_TYPE_GT: c = reg(op.a) > reg(op.b) ? 1.0f : 0.0f; break;
            case OP_TYPE_GE: c = reg(op.a) >= reg(op.b) ? 1.0f : 0.0f; break;
            case OP_TYPE_LT: c = reg(op.a) < reg(op.b) ? 1.0f : 0.0f; break;
            case OP_TYPE_LE: c = reg(op.a) <= reg(op.b) ? 1.0f : 0.0f; break;
            case OP_TYPE_EQ: c = reg(op.a) == reg(op.b) ? 1.0f : 0.0f; break;
            case OP_TYPE_NE: c = reg(op.a) != reg(op.b) ? 1.0f : 0.0f; break;
            case OP_TYPE_AND: c = reg(op.a) != 0.0f && reg(op.b) != 0.0f ? 1.0f : 0.0f; break;
            case OP_TYPE_OR: c = reg(op.a) != 0.0f || reg(op.b) != 0.0f ? 1.0f : 0.0f; break;
            case OP_TYPE_SOUND:
                c = 0.0f;
                if (soundEmitter != 0 && soundSystem != nullptr) {
                    if (hxSoundEmitter* emitter = soundSystem->EmitterForIndex(-1, soundEmitter); emitter != nullptr) {
                        c = emitter->CurrentAmplitude(-1, false);
                    }
                }
                break;
            case OP_TYPE_GLSL_PROGRAMS:
                c = tr_renderFacts.glslPrograms && CVarInteger("r_skipNewAmbient") == 0 ? 1.0f : 0.0f;
                break;
            case OP_TYPE_POT_CORRECTION_X:
                c = tr_renderFacts.textureNonPowerOfTwo ? 1.0f : PowerOfTwoCorrection(tr_renderFacts.vidWidth);
                break;
            case OP_TYPE_POT_CORRECTION_Y:
                c = tr_renderFacts.textureNonPowerOfTwo ? 1.0f : PowerOfTwoCorrection(tr_renderFacts.vidHeight);
                break;
            default: hxLib::commonService->FatalError("R_EvaluateExpression: bad opcode"); return;
        }
        registers[op.c] = c;
    }
}

// The predefined registers: the view's time and global parameters, the entity's parameters and
// the vertex randomizer. Fixed-size copies: the compiler turns them into a few vector moves.
[[gnu::always_inline]] static inline void SetPredefinedRegisters(float* registers, const float shaderParms[MAX_ENTITY_PARMS],
                                                                 const hxViewDef* view, const float randomizer[3]) {
    static constexpr float noGlobals[MAX_GLOBAL_PARMS] = {};
    static_assert(sizeof(hxViewDef::shaderParms) == sizeof(noGlobals));
    registers[EXP_REG_TIME] = view != nullptr ? view->floatTime : 0.0f;
    std::memcpy(registers + EXP_REG_PARM0, shaderParms, sizeof(float) * MAX_ENTITY_PARMS);
    std::memcpy(registers + EXP_REG_GLOBAL0, view != nullptr ? view->shaderParms : noGlobals,
                sizeof(float) * MAX_GLOBAL_PARMS);
    // No randomizer, the usual case, gives +0 without a taken branch.
    float sum = 0.0f;
    if (randomizer != nullptr) [[unlikely]] sum = randomizer[0] + randomizer[1] + randomizer[2];
    registers[EXP_REG_VERTEX_RANDOMIZER] = sum;
}

// Under clang's coverage or address instrumentation (the fuzz build) the threaded form's
// hundreds of jump targets keep the compiler busy for many minutes; there plain programs are
// evaluated by the general loop, which gives the same registers.
#if defined(__clang__) && defined(__has_feature)
#if __has_feature(coverage_sanitizer) || __has_feature(address_sanitizer)
#define PLAIN_OPS_THREADED 0
#endif
#endif
#ifndef PLAIN_OPS_THREADED
#define PLAIN_OPS_THREADED 1
#endif

#if PLAIN_OPS_THREADED
// GCC would otherwise merge the identical dispatch tails back into one shared jump; clang keeps
// them apart by itself and knows no such attribute.
#if defined(__clang__)
#define KEEP_DISPATCH_TAILS
#else
#define KEEP_DISPATCH_TAILS [[gnu::optimize("no-crossjumping")]]
#endif
// The jump table of the plain ops, handed over by the evaluator called with no registers.
const void* const* plainOpTargets = nullptr;

// The plain program: its constants, then its ops up to the end mark, each result stored, since
// the caller reads the whole register file. Each op jumps straight to the address its record
// holds (one indirect jump per op, each predicted on its own, with no table to read).
// It sets the predefined registers itself, so that evaluating a plain material is one call
// straight into its ops; any other material goes to the other forms from here.
KEEP_DISPATCH_TAILS void R_EvaluateExpression(const hxMaterial* material, float* registers,
                                              const float shaderParms[MAX_ENTITY_PARMS], const hxViewDef* view,
                                              int soundEmitter, const float randomizer[3]) {

#define PLAIN_OP_LAST_LABELS(name)                                                                         \
    &&name##_last_0_0, &&name##_last_0_1, &&name##_last_0_2, &&name##_last_1_0, &&name##_last_1_1,          \
        &&name##_last_1_2, &&name##_last_2_0, &&name##_last_2_1, &&name##_last_2_2
#define PLAIN_OP_LABELS(name)                                                                              \
    &&name##_0_0, &&name##_0_1, &&name##_0_2, &&name##_1_0, &&name##_1_1, &&name##_1_2, &&name##_2_0,     \
        &&name##_2_1, &&name##_2_2
#define PLAIN_PAIR_FORM_LABELS(first, second, placeA, placeB)                                         \
    &&first##_##second##_##placeA##_##placeB##_0, &&first##_##second##_##placeA##_##placeB##_1,          \
        &&first##_##second##_##placeA##_##placeB##_2, &&first##_##second##_##placeA##_##placeB##_3
#define PLAIN_FREE_PAIR_FORM_LABELS(first, second, placeA, placeB)                                    \
    &&first##_##second##_##placeA##_##placeB##_4, &&first##_##second##_##placeA##_##placeB##_5,          \
        &&first##_##second##_##placeA##_##placeB##_6, &&first##_##second##_##placeA##_##placeB##_7
#define PLAIN_PAIR_LABELS_OF(FORM_LABELS, first, second)                                                 \
    FORM_LABELS(first, second, 0, 0), FORM_LABELS(first, second, 0, 1), FORM_LABELS(first, second, 0, 2), \
        FORM_LABELS(first, second, 1, 0), FORM_LABELS(first, second, 1, 1), FORM_LABELS(first, second, 1, 2), \
        FORM_LABELS(first, second, 2, 0), FORM_LABELS(first, second, 2, 1), FORM_LABELS(first, second, 2, 2),
#define PLAIN_PAIR_LABELS(first, second) PLAIN_PAIR_LABELS_OF(PLAIN_PAIR_FORM_LABELS, first, second)
#define PLAIN_FREE_PAIR_LABELS(first, second) PLAIN_PAIR_LABELS_OF(PLAIN_FREE_PAIR_FORM_LABELS, first, second)
    // In code order: the nine forms of each op type, the two types never plain, the end mark,
    // the thirty-six forms of each pair, those of each independent pair, then the copy ops.
    static const void* const next[] = {
        PLAIN_OP_LABELS(add), PLAIN_OP_LABELS(subtract), PLAIN_OP_LABELS(multiply), PLAIN_OP_LABELS(divide),
        PLAIN_OP_LABELS(end), PLAIN_OP_LABELS(end), PLAIN_OP_LABELS(greater), PLAIN_OP_LABELS(greaterEqual),
        PLAIN_OP_LABELS(less), PLAIN_OP_LABELS(lessEqual), PLAIN_OP_LABELS(equal), PLAIN_OP_LABELS(notEqual),
        PLAIN_OP_LABELS(logicalAnd), PLAIN_OP_LABELS(logicalOr), &&end_0_0,
        PLAIN_PAIRS(PLAIN_PAIR_LABELS)
        PLAIN_FREE_PAIRS(PLAIN_FREE_PAIR_LABELS)
        &&copyBlocks0, &&copyBlocks1, &&copyBlocks2, &&copyBlocks3, &&copyBlocks4, &&copyLoop, &&copyFew,
        PLAIN_OP_LAST_LABELS(add), PLAIN_OP_LAST_LABELS(subtract), PLAIN_OP_LAST_LABELS(multiply),
        PLAIN_OP_LAST_LABELS(divide), PLAIN_OP_LABELS(end), PLAIN_OP_LABELS(end), PLAIN_OP_LAST_LABELS(greater),
        PLAIN_OP_LAST_LABELS(greaterEqual), PLAIN_OP_LAST_LABELS(less), PLAIN_OP_LAST_LABELS(lessEqual),
        PLAIN_OP_LAST_LABELS(equal), PLAIN_OP_LAST_LABELS(notEqual), PLAIN_OP_LAST_LABELS(logicalAnd),
        PLAIN_OP_LAST_LABELS(logicalOr),
    };
    static_assert(std::size(next) == PLAIN_LAST_FIRST + PLAIN_OP_END);
#undef PLAIN_FREE_PAIR_LABELS
#undef PLAIN_PAIR_LABELS
#undef PLAIN_PAIR_LABELS_OF
#undef PLAIN_FREE_PAIR_FORM_LABELS
#undef PLAIN_PAIR_FORM_LABELS
#undef PLAIN_OP_LABELS
#undef PLAIN_OP_LAST_LABELS
    const auto* op = reinterpret_cast<const hxThreadedOp*>(material->plainProgram);   // the copy op
    if (op == nullptr) [[unlikely]] {
        // Called with no registers while the first plan is written, it hands over its jump table.
        if (registers == nullptr) {
            plainOpTargets = next;
            return;
        }
        material->EvaluateOtherRegisters(registers, shaderParms, view, soundEmitter, randomizer);
        return;
    }
    SetPredefinedRegisters(registers, shaderParms, view, randomizer);
    const auto* constants = reinterpret_cast<const float*>(op + op->a);
    float* to = registers + EXP_REG_NUM_PREDEFINED;
    float a, b;
    float value = 0.0f;   // the previous op's result
    // The operand in each of its three places.
#define PLAIN_OPERAND_0(field) registers[op->field]
#define PLAIN_OPERAND_1(field) value
#define PLAIN_OPERAND_2(field) constants[op->field]
#define PLAIN_OP_FORM(name, placeA, placeB, result) \
    name##_##placeA##_##placeB:                     \
    a = PLAIN_OPERAND_##placeA(a);                  \
    b = PLAIN_OPERAND_##placeB(b);                  \
    PLAIN_CHECK_##name(placeB);                     \
    value = (result);                               \
    registers[op->c] = value;                       \
    op++;                                           \
    goto* op->target;
#define PLAIN_OP_LAST_FORM(name, placeA, placeB, result) \
    name##_last_##placeA##_##placeB:                     \
    a = PLAIN_OPERAND_##placeA(a);                       \
    b = PLAIN_OPERAND_##placeB(b);                       \
    PLAIN_CHECK_##name(placeB);                          \
    registers[op->c] = (result);                         \
    return;
#define PLAIN_OP(name, result)                                                                        \
    PLAIN_OP_FORM(name, 0, 0, result)                                                                 \
    PLAIN_OP_FORM(name, 0, 1, result)                                                                 \
    PLAIN_OP_FORM(name, 0, 2, result)                                                                 \
    PLAIN_OP_FORM(name, 1, 0, result)                                                                 \
    PLAIN_OP_FORM(name, 1, 1, result)                                                                 \
    PLAIN_OP_FORM(name, 1, 2, result)                                                                 \
    PLAIN_OP_FORM(name, 2, 0, result)                                                                 \
    PLAIN_OP_FORM(name, 2, 1, result)                                                                 \
    PLAIN_OP_FORM(name, 2, 2, result)                                                                 \
    PLAIN_OP_LAST_FORM(name, 0, 0, result)                                                            \
    PLAIN_OP_LAST_FORM(name, 0, 1, result)                                                            \
    PLAIN_OP_LAST_FORM(name, 0, 2, result)                                                            \
    PLAIN_OP_LAST_FORM(name, 1, 0, result)                                                            \
    PLAIN_OP_LAST_FORM(name, 1, 1, result)                                                            \
    PLAIN_OP_LAST_FORM(name, 1, 2, result)                                                            \
    PLAIN_OP_LAST_FORM(name, 2, 0, result)                                                            \
    PLAIN_OP_LAST_FORM(name, 2, 1, result)                                                            \
    PLAIN_OP_LAST_FORM(name, 2, 2, result)
#define PLAIN_RESULT_add a + b
#define PLAIN_RESULT_subtract a - b
#define PLAIN_RESULT_multiply a * b
#define PLAIN_RESULT_divide a / b
#define PLAIN_RESULT_greater a > b ? 1.0f : 0.0f
#define PLAIN_RESULT_greaterEqual a >= b ? 1.0f : 0.0f
#define PLAIN_RESULT_less a < b ? 1.0f : 0.0f
#define PLAIN_RESULT_lessEqual a <= b ? 1.0f : 0.0f
#define PLAIN_RESULT_equal a == b ? 1.0f : 0.0f
#define PLAIN_RESULT_notEqual a != b ? 1.0f : 0.0f
#define PLAIN_RESULT_logicalAnd a != 0.0f && b != 0.0f ? 1.0f : 0.0f
#define PLAIN_RESULT_logicalOr a != 0.0f || b != 0.0f ? 1.0f : 0.0f
    // A division by zero is left to the general loop, which evaluates the material again from
    // the start, gives the dividend and warns: the op loop then makes no call, saves no
    // registers and counts nothing. A constant divisor needs no test: a zero one keeps the
    // material out of the plain form. Each check takes the divisor's place.
#define PLAIN_DIVISOR_CHECK_0 \
    if (__builtin_expect(b == 0.0f, 0)) goto divisionByZero
#define PLAIN_DIVISOR_CHECK_1 PLAIN_DIVISOR_CHECK_0
#define PLAIN_DIVISOR_CHECK_2
#define PLAIN_DIVISOR_CHECK_OF(place) PLAIN_DIVISOR_CHECK_##place
#define PLAIN_CHECK_divide(place) PLAIN_DIVISOR_CHECK_OF(place)
#define PLAIN_CHECK_add(place)
#define PLAIN_CHECK_subtract(place)
#define PLAIN_CHECK_multiply(place)
#define PLAIN_CHECK_greater(place)
#define PLAIN_CHECK_greaterEqual(place)
#define PLAIN_CHECK_less(place)
#define PLAIN_CHECK_lessEqual(place)
#define PLAIN_CHECK_equal(place)
#define PLAIN_CHECK_notEqual(place)
#define PLAIN_CHECK_logicalAnd(place)
#define PLAIN_CHECK_logicalOr(place)
    // A pair's second op: its operands, the first's result being one of them or neither.
#define PLAIN_SECOND_0 a = value, b = registers[op[1].b]
#define PLAIN_SECOND_1 a = value, b = constants[op[1].b]
#define PLAIN_SECOND_2 a = registers[op[1].a], b = value
#define PLAIN_SECOND_3 a = constants[op[1].a], b = value
#define PLAIN_SECOND_4 a = registers[op[1].a], b = registers[op[1].b]
#define PLAIN_SECOND_5 a = registers[op[1].a], b = constants[op[1].b]
#define PLAIN_SECOND_6 a = constants[op[1].a], b = registers[op[1].b]
#define PLAIN_SECOND_7 a = constants[op[1].a], b = constants[op[1].b]
    // The place of its divisor, by form.
#define PLAIN_SECOND_B_0 0
#define PLAIN_SECOND_B_1 2
#define PLAIN_SECOND_B_2 1
#define PLAIN_SECOND_B_3 1
#define PLAIN_SECOND_B_4 0
#define PLAIN_SECOND_B_5 2
#define PLAIN_SECOND_B_6 0
#define PLAIN_SECOND_B_7 2
#define PLAIN_PAIR_FORM(first, second, placeA, placeB, form) \
    first##_##second##_##placeA##_##placeB##_##form:         \
    a = PLAIN_OPERAND_##placeA(a);                           \
    b = PLAIN_OPERAND_##placeB(b);                           \
    PLAIN_CHECK_##first(placeB);                             \
    value = (PLAIN_RESULT_##first);                          \
    registers[op->c] = value;                                \
    PLAIN_SECOND_##form;                                     \
    PLAIN_CHECK_##second(PLAIN_SECOND_B_##form);             \
    value = (PLAIN_RESULT_##second);                         \
    registers[op[1].c] = value;                              \
    op += 2;                                                 \
    goto* op->target;
#define PLAIN_PAIR_PLACES(first, second, placeA, placeB) \
    PLAIN_PAIR_FORM(first, second, placeA, placeB, 0)    \
    PLAIN_PAIR_FORM(first, second, placeA, placeB, 1)    \
    PLAIN_PAIR_FORM(first, second, placeA, placeB, 2)    \
    PLAIN_PAIR_FORM(first, second, placeA, placeB, 3)
#define PLAIN_FREE_PAIR_PLACES(first, second, placeA, placeB) \
    PLAIN_PAIR_FORM(first, second, placeA, placeB, 4)         \
    PLAIN_PAIR_FORM(first, second, placeA, placeB, 5)         \
    PLAIN_PAIR_FORM(first, second, placeA, placeB, 6)         \
    PLAIN_PAIR_FORM(first, second, placeA, placeB, 7)
#define PLAIN_PAIR_OF(PLACES, first, second) \
    PLACES(first, second, 0, 0)              \
    PLACES(first, second, 0, 1)              \
    PLACES(first, second, 0, 2)              \
    PLACES(first, second, 1, 0)              \
    PLACES(first, second, 1, 1)              \
    PLACES(first, second, 1, 2)              \
    PLACES(first, second, 2, 0)              \
    PLACES(first, second, 2, 1)              \
    PLACES(first, second, 2, 2)
#define PLAIN_PAIR(first, second) PLAIN_PAIR_OF(PLAIN_PAIR_PLACES, first, second)
#define PLAIN_FREE_PAIR(first, second) PLAIN_PAIR_OF(PLAIN_FREE_PAIR_PLACES, first, second)
    goto* op->target;
    // Four floats at a time, the last four overlapping the one before.
#define PLAIN_COPY_BLOCK(r) std::memcpy(to + (r), constants + (r), sizeof(float) * 4)
copyBlocks4:
    PLAIN_COPY_BLOCK(12);
copyBlocks3:
    PLAIN_COPY_BLOCK(8);
copyBlocks2:
    PLAIN_COPY_BLOCK(4);
copyBlocks1:
    PLAIN_COPY_BLOCK(0);
copyBlocks0:
    PLAIN_COPY_BLOCK(op->c);
    op++;
    goto* op->target;
copyLoop:
    for (int r = 0; r + 4 < op->b; r += 4) PLAIN_COPY_BLOCK(r);
    PLAIN_COPY_BLOCK(op->c);
    op++;
    goto* op->target;
copyFew:
    for (int r = 0; r < op->b; r++) to[r] = constants[r];
    op++;
    goto* op->target;
#undef PLAIN_COPY_BLOCK
    PLAIN_OP(add, PLAIN_RESULT_add)
    PLAIN_OP(subtract, PLAIN_RESULT_subtract)
    PLAIN_OP(multiply, PLAIN_RESULT_multiply)
    PLAIN_OP(divide, PLAIN_RESULT_divide)
    PLAIN_OP(greater, PLAIN_RESULT_greater)
    PLAIN_OP(greaterEqual, PLAIN_RESULT_greaterEqual)
    PLAIN_OP(less, PLAIN_RESULT_less)
    PLAIN_OP(lessEqual, PLAIN_RESULT_lessEqual)
    PLAIN_OP(equal, PLAIN_RESULT_equal)
    PLAIN_OP(notEqual, PLAIN_RESULT_notEqual)
    PLAIN_OP(logicalAnd, PLAIN_RESULT_logicalAnd)
    PLAIN_OP(logicalOr, PLAIN_RESULT_logicalOr)
    PLAIN_PAIRS(PLAIN_PAIR)
    PLAIN_FREE_PAIRS(PLAIN_FREE_PAIR)
#undef PLAIN_FREE_PAIR
#undef PLAIN_PAIR
#undef PLAIN_PAIR_OF
#undef PLAIN_FREE_PAIR_PLACES
#undef PLAIN_PAIR_PLACES
#undef PLAIN_PAIR_FORM
#undef PLAIN_SECOND_0
#undef PLAIN_SECOND_1
#undef PLAIN_SECOND_2
#undef PLAIN_SECOND_3
#undef PLAIN_SECOND_4
#undef PLAIN_SECOND_5
#undef PLAIN_SECOND_6
#undef PLAIN_SECOND_7
#undef PLAIN_SECOND_B_0
#undef PLAIN_SECOND_B_1
#undef PLAIN_SECOND_B_2
#undef PLAIN_SECOND_B_3
#undef PLAIN_SECOND_B_4
#undef PLAIN_SECOND_B_5
#undef PLAIN_SECOND_B_6
#undef PLAIN_SECOND_B_7
#undef PLAIN_RESULT_add
#undef PLAIN_RESULT_subtract
#undef PLAIN_RESULT_multiply
#undef PLAIN_RESULT_divide
#undef PLAIN_RESULT_greater
#undef PLAIN_RESULT_greaterEqual
#undef PLAIN_RESULT_less
#undef PLAIN_RESULT_lessEqual
#undef PLAIN_RESULT_equal
#undef PLAIN_RESULT_notEqual
#undef PLAIN_RESULT_logicalAnd
#undef PLAIN_RESULT_logicalOr
#undef PLAIN_CHECK_divide
#undef PLAIN_DIVISOR_CHECK_OF
#undef PLAIN_DIVISOR_CHECK_0
#undef PLAIN_DIVISOR_CHECK_1
#undef PLAIN_DIVISOR_CHECK_2
#undef PLAIN_CHECK_add
#undef PLAIN_CHECK_subtract
#undef PLAIN_CHECK_multiply
#undef PLAIN_CHECK_greater
#undef PLAIN_CHECK_greaterEqual
#undef PLAIN_CHECK_less
#undef PLAIN_CHECK_lessEqual
#undef PLAIN_CHECK_equal
#undef PLAIN_CHECK_notEqual
#undef PLAIN_CHECK_logicalAnd
#undef PLAIN_CHECK_logicalOr
#undef PLAIN_OP
#undef PLAIN_OP_FORM
#undef PLAIN_OP_LAST_FORM
#undef PLAIN_OPERAND_0
#undef PLAIN_OPERAND_1
#undef PLAIN_OPERAND_2
end_0_0:
end_0_1:
end_0_2:
end_1_0:
end_1_1:
end_1_2:
end_2_0:
end_2_1:
end_2_2:
    return;
divisionByZero:
    // The predefined registers and the constants are in; the general loop writes every op's
    // result again.
    EvaluateOps(material, registers, 0);
}
#undef KEEP_DISPATCH_TAILS
#endif
#undef PLAIN_FREE_PAIRS
#undef PLAIN_PAIRS
#undef PLAIN_TYPE_add
#undef PLAIN_TYPE_subtract
#undef PLAIN_TYPE_multiply
#undef PLAIN_TYPE_divide
#undef PLAIN_TYPE_greater
#undef PLAIN_TYPE_greaterEqual
#undef PLAIN_TYPE_less
#undef PLAIN_TYPE_lessEqual

namespace {

// Small plain programs lie side by side in shared chunks, in the order their materials are
// parsed, rather than each inside its own material: evaluating the materials of a level one after
// another then reads memory mostly forwards, which the caches fetch ahead, and pulls in no other
// field of the materials. Blocks are a multiple of 16 bytes; a freed one is kept for the next
// program of its size. Only parsing takes the lock: an evaluation reads its program alone.
class hxPlainProgramPool {
public:
    static constexpr size_t GRANULE = 16;
    static constexpr size_t MOST_BYTES = 384;   // larger programs stay in their material's block

    // Null for an empty or a larger program.
    uint8_t* Allocate(size_t bytes) {
        if (bytes == 0 || bytes > MOST_BYTES) return nullptr;
        const size_t size = Rounded(bytes);
        std::lock_guard<std::mutex> guard(lock);
        FreeBlock*& head = freeBlocks[size / GRANULE];
        if (head != nullptr) {
            FreeBlock* block = head;
            head = block->next;
            return reinterpret_cast<uint8_t*>(block);
        }
        if (chunks.empty() || chunkUsed + size > CHUNK_BYTES) {
            chunks.push_back(std::make_unique<uint8_t[]>(CHUNK_BYTES));
            chunkUsed = 0;
        }
        uint8_t* block = chunks.back().get() + chunkUsed;
        chunkUsed += size;
        return block;
    }
    // A block Allocate gave for the same size.
    void Free(uint8_t* block, size_t bytes) {
        std::lock_guard<std::mutex> guard(lock);
        FreeBlock*& head = freeBlocks[Rounded(bytes) / GRANULE];
        head = new (block) FreeBlock{head};
    }

private:
    static constexpr size_t CHUNK_BYTES = 64 * 1024;
    struct FreeBlock {
        FreeBlock* next;
    };
    static_assert(sizeof(FreeBlock) <= GRANULE && alignof(FreeBlock) <= GRANULE);
    static constexpr size_t Rounded(size_t bytes) { return (bytes + GRANULE - 1) / GRANULE * GRANULE; }

    std::mutex lock;
    std::vector<std::unique_ptr<uint8_t[]>> chunks;   // new[] aligns them to 16
    size_t chunkUsed = 0;                              // in the last chunk
    FreeBlock* freeBlocks[MOST_BYTES / GRANULE + 1] = {};
};

// Never destroyed: a material released during exit, after the pool's destructor would have run,
// still gives its program back safely.
hxPlainProgramPool& PlainProgramPool() {
    static auto* pool = new hxPlainProgramPool();
    return *pool;
}

}  // namespace

// The plan rests on how the parser hands out registers: past the predefined ones, each is a
// constant, which keeps its parsed value (no op writes it), or the result of the op that made
// it, written by that op before any later op can read it. (Running out of ops or registers
// defaults the material, which is then parsed again from its default text.) So a register keeps
// its parsed value when an op reads it exactly when it is a constant, and the constants are all
// that must be copied in before the ops run. A material whose ops read neither the predefined
// registers nor run-time state gives the same registers every time.
void hxMaterial::PlanOp(int index) {
    const hxExpressionOp& op = pd->shaderOps[index];
    const auto count = static_cast<unsigned>(numRegisters);
    const bool aInRange = static_cast<unsigned>(op.a) < count;
    const bool bInRange = static_cast<unsigned>(op.b) < count;
    // The result is the register just made, always in range.
    if (!(IsPlainOp(op.opType) & aInRange & bInRange)) {
        pd->planVariable |= ReadsRunTimeState(op.opType) || (ReadsA(op.opType) && aInRange && op.a < EXP_REG_NUM_PREDEFINED) ||
                            (ReadsB(op.opType) && bInRange && op.b < EXP_REG_NUM_PREDEFINED);
        pd->planPlain = false;
        return;
    }
    pd->planVariable |= (op.a < EXP_REG_NUM_PREDEFINED) | (op.b < EXP_REG_NUM_PREDEFINED);
    if (!pd->planPlain) return;   // the short forms go unused
    // Where an operand is read from: the previous op's result, a constant's parsed value (the
    // plain program's own copy) or the register file.
    const int previousResult = index > 0 ? pd->shaderOps[index - 1].c : -1;
    hxPlainOp& plainOp = pd->plainOps[index];
    auto place = [&](int r, uint16_t& field) {
        if (r == previousResult) {
            field = 0;
            return PLAIN_OPERAND_PREVIOUS;
        }
        if (r >= EXP_REG_NUM_PREDEFINED && !pd->registerIsTemporary[r]) {
            field = static_cast<uint16_t>(r - EXP_REG_NUM_PREDEFINED);
            return PLAIN_OPERAND_CONSTANT;
        }
        field = static_cast<uint16_t>(r);
        return PLAIN_OPERAND_REGISTER;
    };
    const int placeA = place(op.a, plainOp.a);
    const int placeB = place(op.b, plainOp.b);
    // The plain code tests no constant divisor: a zero one goes to the general loop.
    if (op.opType == OP_TYPE_DIVIDE && placeB == PLAIN_OPERAND_CONSTANT && pd->shaderRegisters[op.b] == 0.0f) {
        pd->planPlain = false;
        return;
    }
    const int places = placeA * 3 + placeB;
    plainOp.code = static_cast<uint16_t>(op.opType * 9 + places);
    plainOp.c = static_cast<uint16_t>(op.c);
    // Pairs are taken from the front (which on a chain of ops pairs as many as any choice
    // would): an op that is not the second of a pair may begin one with the op after it, which
    // then keeps its record for the pair's code to read. Every op so far is plain, so the types
    // index the tables.
    const int second = plainSecondForms[places];
    int pairCode = -1;
    if (pd->planPairable && second >= 0) {
        const int firstType = pd->shaderOps[index - 1].opType;
        const int pair = second < 4 ? plainPairIndexes[firstType][op.opType] : plainFreePairIndexes[firstType][op.opType];
        const int pairFirst = second < 4 ? PLAIN_PAIR_FIRST : PLAIN_FREE_PAIR_FIRST;
        if (pair >= 0) pairCode = pairFirst + pair * PLAIN_PAIR_CODES + pd->planPreviousPlaces * 4 + second % 4;
    }
    if (pairCode >= 0) {
        pd->plainOps[index - 1].code = static_cast<uint16_t>(pairCode);
        pd->planPairable = false;
    } else {
        pd->planPairable = true;
    }
    pd->planPreviousPlaces = places;
}

void hxMaterial::FreePlainProgram() {
    if (pooledPlainProgram != nullptr) PlainProgramPool().Free(pooledPlainProgram, pooledPlainBytes);
    pooledPlainProgram = nullptr;
    pooledPlainBytes = 0;
    plainProgram = nullptr;
}

void hxMaterial::PlanEvaluation() {
    copiedRegistersEnd = std::max(numRegisters, 0);
    evaluatedOnce = false;
    plainOps = false;
    FreePlainProgram();
    if (numRegisters <= EXP_REG_NUM_PREDEFINED) return;
    // The constants are in register order: the last is the last register to copy in.
    copiedRegistersEnd =
        pd->numConstants > 0 ? pd->constantRegisters[pd->numConstants - 1] + 1 : EXP_REG_NUM_PREDEFINED;
    plainOps = pd->planPlain;
    evaluatedOnce = !pd->planVariable;
    if (!plainOps) return;
    // The copy op, the ops and the end mark, then the constants.
    const int copied = copiedRegistersEnd - EXP_REG_NUM_PREDEFINED;
    const size_t constantBytes = sizeof(float) * static_cast<size_t>(copied);
    const size_t opBytes = sizeof(hxThreadedOp) * static_cast<size_t>(numOps + 2);
    const size_t programBytes = opBytes + constantBytes;
    pooledPlainProgram = PlainProgramPool().Allocate(programBytes);
    uint8_t* at = program;
    if (pooledPlainProgram != nullptr) {
        at = pooledPlainProgram;
        pooledPlainBytes = static_cast<uint32_t>(programBytes);
    }
    std::memcpy(at + opBytes, expressionRegisters + EXP_REG_NUM_PREDEFINED, constantBytes);
    auto* list = reinterpret_cast<hxThreadedOp*>(at);
    const int blocks = copied >= 4 ? (copied - 1) / 4 : 0;
    const int copyCode = copied < 4 ? PLAIN_COPY_FEW
                         : blocks > PLAIN_COPY_MOST_BLOCKS ? PLAIN_COPY_LOOP
                                                           : PLAIN_COPY_BLOCKS + blocks;
    // Each record takes the address of its code from the evaluator's table, once for all
    // materials (none where plain programs run through the general loop).
#if PLAIN_OPS_THREADED
    // The program is not yet set, which the call needs.
    static const void* const* const targets = [this] {
        R_EvaluateExpression(this, nullptr, nullptr, nullptr, 0, nullptr);
        return plainOpTargets;
    }();
#else
    static const void* const* const targets = nullptr;
#endif
    auto threaded = [](const hxPlainOp& plain) {
        return hxThreadedOp{targets != nullptr ? targets[plain.code] : nullptr, plain.a, plain.b, plain.c, plain.code};
    };
    // The copy op's a: where the constants start, in records from it.
    list[0] = threaded({static_cast<uint16_t>(copyCode), static_cast<uint16_t>(numOps + 2),
                        static_cast<uint16_t>(copied), static_cast<uint16_t>(copied >= 4 ? copied - 4 : 0)});
    for (int i = 0; i < numOps; i++) {
        hxPlainOp plain = pd->plainOps[i];
        // A last op standing alone returns itself (the end mark then goes unread).
        if (i == numOps - 1 && pd->planPairable) plain.code = static_cast<uint16_t>(PLAIN_LAST_FIRST + plain.code);
        list[i + 1] = threaded(plain);
    }
    list[numOps + 1] = threaded({PLAIN_OP_END, 0, 0, 0});
    plainProgram = at;
}

void hxMaterial::EvaluateOtherRegisters(float* registers, const float shaderParms[MAX_ENTITY_PARMS],
                                        const hxViewDef* view, int soundEmitter, const float randomizer[3]) const {
    if (numRegisters < EXP_REG_NUM_PREDEFINED) return;
    SetPredefinedRegisters(registers, shaderParms, view, randomizer);
    if (evaluatedOnce && constantRegisters != nullptr) {
        CopyRegisters(registers, constantRegisters, EXP_REG_NUM_PREDEFINED, numRegisters);
        return;
    }
    CopyRegisters(registers, expressionRegisters, EXP_REG_NUM_PREDEFINED, copiedRegistersEnd);

    EvaluateOps(this, registers, soundEmitter);
}

#if !PLAIN_OPS_THREADED
void R_EvaluateExpression(const hxMaterial* material, float* registers, const float shaderParms[MAX_ENTITY_PARMS],
                          const hxViewDef* view, int soundEmitter, const float randomizer[3]) {
    material->EvaluateOtherRegisters(registers, shaderParms, view, soundEmitter, randomizer);
}
#endif

// ---- print ----

void hxMaterial::Print() const {
    for (int i = EXP_REG_NUM_PREDEFINED; i < numRegisters; i++) {
        hxLib::commonService->Printf("register %i: %f\n", i, static_cast<double>(expressionRegisters[i]));
    }
    hxLib::commonService->Printf("\n");
    for (int i = 0; i < numOps; i++) {
        const hxExpressionOp& op = ops[i];
        if (op.opType == OP_TYPE_TABLE) {
            const hxDeclTable* table = declManager != nullptr ? declManager->TableByIndex(op.a, false) : nullptr;
            hxLib::commonService->Printf("%i = %s[ %i ]\n", op.c, table != nullptr ? table->GetName() : "?", op.b);
        } else {
            const char* name = op.opType >= 0 && op.opType < static_cast<int>(std::size(opNames)) ? opNames[op.opType] : "?";
            hxLib::commonService->Printf("%i = %i %s %i\n", op.c, op.a, name, op.b);
        }
    }
}
