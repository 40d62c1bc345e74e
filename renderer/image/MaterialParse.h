// The scratch a material parse works in, shared by the body, stage and expression parsers; a
// material points at it only while hxMaterial::Parse runs.
#pragma once

#include "baselib/text/Token.h"
#include "renderer/image/Material.h"

#include <bit>
#include <cstdint>
#include <cstring>

// The form a material's ops take for evaluation when every op is plain arithmetic, comparison
// or logic on registers in range (registers stay below 4096, so 16 bits hold them). Each operand
// is read from one of three places: the register file; the previous op's result, taken from the
// value just computed, which keeps a chain of dependent ops out of memory; or, for a register
// that holds its parsed value when the op runs, the plain program's own copy of that value (a is
// then the register less EXP_REG_NUM_PREDEFINED), which spares reading back a store just made.
// code is the op type times nine plus three times a's place plus b's place; the list starts with
// an op that copies the constants in (the program holds them after the list) and ends in an op of
// code PLAIN_OP_END. A code past PLAIN_OP_END runs the op and the one after it together,
// the second taking the first's result (the evaluator's pair codes).
struct hxPlainOp {
    uint16_t code;
    uint16_t a;
    uint16_t b;
    uint16_t c;
};
static_assert(sizeof(hxPlainOp) == 8);
// A plain op as the program holds it: the address of the evaluator's code for it, taken from its
// code once at parse, so that each op jumps there without reading a table.
struct hxThreadedOp {
    const void* target;
    uint16_t a;
    uint16_t b;
    uint16_t c;
    uint16_t code;
};
static_assert(sizeof(hxThreadedOp) == 16);
static_assert(MAX_EXPRESSION_REGISTERS <= 65536);
constexpr int PLAIN_OPERAND_REGISTER = 0;
constexpr int PLAIN_OPERAND_PREVIOUS = 1;
constexpr int PLAIN_OPERAND_CONSTANT = 2;
constexpr uint16_t PLAIN_OP_END = (OP_TYPE_OR + 1) * 9;

struct hxMaterialParseScratch {
    bool registerIsTemporary[MAX_EXPRESSION_REGISTERS];
    float shaderRegisters[MAX_EXPRESSION_REGISTERS];
    hxExpressionOp shaderOps[MAX_EXPRESSION_OPS];
    hxMaterialStage parseStages[MAX_SHADER_STAGES];
    hxProgramStage programStage;   // the stage being read, while it has program keywords
    // The constant registers in register order, with their values: a constant is looked up
    // among these alone, not among every register.
    int numConstants;
    int constantRegisters[MAX_EXPRESSION_REGISTERS];
    float constantValues[MAX_EXPRESSION_REGISTERS];
    bool registersAreConstant;
    bool forceOverlays;
    int expressionDepth;   // nesting of sub-expressions now being read
    // The token after an expression's last term, read once and handed up the priority levels
    // until one takes it as its operator; what none takes goes back to the lexer once, or is
    // the stage's next token after a keyword's expression. A term is read into it too.
    hxToken lookahead;
    bool hasLookahead;
    // The evaluation plan, made as the ops are emitted and finished by PlanEvaluation: each op's
    // short form while every op so far is plain, and whether any op reads something variable.
    hxPlainOp plainOps[MAX_EXPRESSION_OPS];
    bool planPlain;
    bool planVariable;
    bool planPairable;        // the last op may begin a pair with the next
    int planPreviousPlaces;   // the last op's operand places
};

// Deeper nesting (brackets, or a chain of equal-priority operators, which groups to the right)
// defaults the material rather than exhaust the stack on a hostile text.
constexpr int MAX_EXPRESSION_DEPTH = 512;

// Lexer flags of material text, and of the small texts the parser writes itself.
constexpr uint32_t MATERIAL_LEXER_FLAGS = 0x189C;
constexpr uint32_t MATERIAL_STAGE_TEXT_FLAGS = 0x9C;

// Loads an image through the image manager; null where no manager runs (a dedicated server).
hxImage* R_MaterialImage(const char* name, int filter, bool allowDownsizing, int repeat, int depth, int cubeKind,
                         int loadFlags);
hxImage* R_MaterialDefaultImage();

// The keyword chains test one token against many words: the first letter turns most of them away
// before the full comparison.
// A token of the one character c; tokens end in a NUL, so the second test stays inside it.
[[gnu::always_inline]] inline bool IsChar(const hxStr& token, char c) { return token[0] == c && token[1] == '\0'; }

// n bytes (1, 2, 4 or 8) of a word from at, as a little-endian load would read them; caseBits
// gets 0x20 for each letter among them. For the word a literal, both fold into constants.
static_assert(std::endian::native == std::endian::little);
[[gnu::always_inline]] inline uint64_t KeywordChunk(const char* word, int at, int n, uint64_t& caseBits) {
    uint64_t value = 0;
    caseBits = 0;
#pragma GCC unroll 8
    for (int i = 0; i < n; i++) {
        const char w = word[at + i];
        const bool letter = (w >= 'a' && w <= 'z') || (w >= 'A' && w <= 'Z');
        value |= static_cast<uint64_t>(static_cast<uint8_t>(w)) << (8 * i);
        caseBits |= static_cast<uint64_t>(letter ? 0x20 : 0) << (8 * i);
    }
    return value | caseBits;
}

// Whether the n bytes of text from at match the word's there: a letter in either case, anything
// else exactly.
[[gnu::always_inline]] inline bool KeywordChunkMatches(const char* text, const char* word, int at, int n) {
    uint64_t caseBits;
    const uint64_t expected = KeywordChunk(word, at, n, caseBits);
    uint64_t got = 0;
    std::memcpy(&got, text + at, static_cast<size_t>(n));
    return (got | caseBits) == expected;
}

// A text of the literal word's length against the word, in a few chunks of up to 8 bytes (the
// last overlapping the one before), never reading past the length.
[[gnu::always_inline]] inline bool KeywordTextMatches(const char* text, const char* word, int length) {
    const int n = length >= 8 ? 8 : length >= 4 ? 4 : length >= 2 ? 2 : 1;
#pragma GCC unroll 8
    for (int at = 0; at + n < length; at += n) {
        if (!KeywordChunkMatches(text, word, at, n)) return false;
    }
    return KeywordChunkMatches(text, word, length - n, n);
}

// A word written in the call (a literal) turns away a token of another length, then one of
// another first letter by a test on the letter's two cases, and is compared in a few chunks,
// so a chain of keywords costs a few compares each. The words are ASCII, and the case table
// maps no other character to an ASCII letter, so the test agrees with the table's (which folds
// A-Z alone). A word known only at run time goes through the table.
[[gnu::always_inline]] inline bool IsKeyword(const hxStr& token, const char* word) {
    if (__builtin_constant_p(__builtin_strlen(word)) && __builtin_constant_p(word[0])) {
        const int length = static_cast<int>(__builtin_strlen(word));
        if (token.Length() != length) return false;
        const char w = word[0];
        const bool letter = (w >= 'a' && w <= 'z') || (w >= 'A' && w <= 'Z');
        if (letter ? (token[0] | 0x20) != (w | 0x20) : token[0] != w) return false;
        return length == 1 || KeywordTextMatches(token.Text(), word, length);
    }
    return hxStr::ToLower(token[0]) == hxStr::ToLower(word[0]) && token.CompareNoCase(word) == 0;
}
