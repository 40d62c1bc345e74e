// wzVertexLayout: the component table, the layout derived from the counts and types, the text
// form of "VertexFormat" blocks and the GL array binding.
#include "renderer/model/VertexLayout.h"

#include "baselib/Lib.h"
#include "baselib/text/BinaryLexer.h"
#include "baselib/text/Lexer.h"
#include "framework/Common.h"
#include "framework/files/File.h"
#include "sys/QGL.h"

#include <cctype>
#include <cstdint>
#include <cstring>

// Describes how one vertex is laid out in memory: which components it has, how many values each
// holds, their numeric types and their byte offsets. A layout is filled either from counts and
// types through Init or from a text block through Parse, and both end in ComputeOffsets, which
// derives the offsets, vertex size, word codes and array mask. Write gives back the text that
// Parse reads, leaving out default types. For drawing, BindArrays hands the offsets to GL as array
// pointers, while EnableArrays separately passes the mask to the renderer. Covers and
// SameComponentTypes compare two layouts by content and by type.
void RB_SetVertexArrayMask(uint32_t mask);

namespace {

// Per-word counts, word codes and GL columns in type-code order.
const wzComponentTypeInfo typeTable[wzComponentType::Count] = {
    {"", 0, 0x00, 0, 0, false},
    {"Float", 1, 0x80, GL_FLOAT, 0, false},
    {"Float16", 2, 0x41, GL_FLOAT, 0, false},
    {"Int", 1, 0x01, GL_INT, 0, false},
    {"UInt", 1, 0x41, GL_UNSIGNED_INT, 0, false},
    {"IntN", 1, 0x01, GL_INT, 0, true},
    {"UIntN", 1, 0x41, GL_UNSIGNED_INT, 0, true},
    {"Color", 1, 0x41, GL_UNSIGNED_BYTE, 4, true},
    {"UByte", 1, 0x41, GL_UNSIGNED_BYTE, 4, false},
    {"Byte", 1, 0x41, GL_BYTE, 4, false},
    {"UByteN", 1, 0x41, GL_UNSIGNED_BYTE, 4, true},
    {"ByteN", 1, 0x41, GL_BYTE, 4, true},
    {"Short", 2, 0x41, GL_SHORT, 0, false},
    {"UShort", 2, 0x41, GL_UNSIGNED_SHORT, 0, false},
    {"ShortN", 2, 0x41, GL_SHORT, 0, true},
    {"UShortN", 2, 0x41, GL_UNSIGNED_SHORT, 0, true},
    {"UDec_10_10_10", 3, 0x41, GL_UNSIGNED_BYTE, 3, false},
    {"Dec_10_10_10", 3, 0x41, GL_BYTE, 3, false},
    {"UDec_10_10_10N", 3, 0x41, GL_UNSIGNED_BYTE, 3, true},
    {"Dec_10_10_10N", 3, 0x41, GL_BYTE, 3, true},
    {"UDec_10_11_11", 3, 0x41, GL_UNSIGNED_SHORT, 3, false},
    {"Dec_10_11_11", 3, 0x41, GL_SHORT, 3, false},
    {"UDec_10_11_11N", 3, 0x41, GL_UNSIGNED_SHORT, 3, true},
    {"Dec_10_11_11N", 3, 0x41, GL_SHORT, 3, true},
    {"UDec_11_11_10", 3, 0x41, GL_UNSIGNED_INT, 3, false},
    {"Dec_11_11_10", 3, 0x41, GL_INT, 3, false},
    {"UDec_11_11_10N", 3, 0x41, GL_UNSIGNED_INT, 3, true},
    {"Dec_11_11_10N", 3, 0x41, GL_INT, 3, true},
};

// The type names the text form reads, grouped by first letter and tried in this order; the
// signed packed types read as "DEC_...", though they are written as "Dec_...".
struct TypeReadName {
    const char* name;
    uint8_t type;
};
using T = wzComponentType;
// Whole names are compared, so "Float" does not catch "Float16" and the order within a letter does
// not affect the result. A type missing here can still be written by name but would not be
// recognised when read.
const TypeReadName typeReadNames[] = {
    {"Byte", T::Byte}, {"ByteN", T::ByteN}, {"Color", T::Color},
    {"DEC_10_10_10", T::Dec_10_10_10}, {"DEC_10_10_10N", T::Dec_10_10_10N}, {"DEC_10_11_11", T::Dec_10_11_11},
    {"DEC_10_11_11N", T::Dec_10_11_11N}, {"DEC_11_11_10", T::Dec_11_11_10}, {"DEC_11_11_10N", T::Dec_11_11_10N},
    {"Float", T::Float}, {"Float16", T::Float16}, {"Int", T::Int}, {"IntN", T::IntN},
    {"Short", T::Short}, {"ShortN", T::ShortN},
    {"UInt", T::UInt}, {"UIntN", T::UIntN}, {"UByte", T::UByte}, {"UByteN", T::UByteN},
    {"UShort", T::UShort}, {"UShortN", T::UShortN}, {"UDec_10_10_10", T::UDec_10_10_10},
    {"UDec_10_10_10N", T::UDec_10_10_10N}, {"UDec_10_11_11", T::UDec_10_11_11}, {"UDec_10_11_11N", T::UDec_10_11_11N},
    {"UDec_11_11_10", T::UDec_11_11_10}, {"UDec_11_11_10N", T::UDec_11_11_10N},
};

// The type a name read after a keyword stands for, looked up among the names of its first
// letter (any case); 0 for none.
uint8_t TypeFromReadName(const char* text) {
    // Upper-casing matches the capital that starts each table name. An empty text gives a zero
    // character, matches nothing and returns 0.
    const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    for (const TypeReadName& entry : typeReadNames) {
        if (entry.name[0] == first && hxStr::CompareNoCase(text, entry.name) == 0) return entry.type;
    }
    return 0;
}

// The keywords of the text form by component index 0-10.
const char* const keywords[wzComponent::TexCoord + 1] = {
    "Position", "PositionSwizzled", "BlendIndex", "BlendWeight", "Normal", "Tangent",
    "Binormal", "DiffuseColor", "SpecularColor", "PointSize", "TexCoord",
};

// The components after the position, in layout order, with their array-mask bits.
struct LayoutStep {
    int32_t component;
    // Bit in the mask given to RB_SetVertexArrayMask. Components bound as generic attributes use
    // 16 plus the attribute index in BindArrays: blend weights are attribute 5 and bit 21, point
    // size is attribute 15 and bit 31. Normal and diffuse colour go through the fixed GL pointers
    // and use low bits. Keep both places in step.
    int32_t maskBit;
};
// The order of this table is the order of the components in memory, since ComputeOffsets walks it
// to hand out offsets. Moving an entry changes the layout of vertices that contain it.
const LayoutStep layoutSteps[] = {
    {wzComponent::BlendIndex, 17}, {wzComponent::BlendWeight, 21}, {wzComponent::Normal, 1},
    {wzComponent::Tangent, 22},    {wzComponent::Binormal, 23},    {wzComponent::DiffuseColor, 2},
    {wzComponent::SpecularColor, 20}, {wzComponent::PointSize, 31},
};

// These three messages are shared by Init, which reports through the common service, and Parse,
// which reports through the lexer.
constexpr const char* kPositionDimError = "Vertex format was initialized with an unsupported position dimension";
constexpr const char* kWeightsError = "Vertex format was initialized with an unsupported number of blend weights";
constexpr const char* kTransformsError =
    "Vertex format was initialized with an unsupported number of blend transforms";

// Components that take one 32-bit word whatever their type. Blend indices and colours count as
// four values in ComponentValues, but those values are bytes of a single word.
bool OneWordComponent(int32_t component) {
    return component == wzComponent::BlendIndex || component == wzComponent::DiffuseColor ||
           component == wzComponent::SpecularColor || component == wzComponent::PointSize;
}

// With a GL array buffer bound, the pointer argument of the array calls is read as a byte offset
// into that buffer, so the offset is passed in the form of a pointer.
const void* BufferOffset(int64_t offset) { return reinterpret_cast<const void*>(static_cast<intptr_t>(offset)); }

}  // namespace

// Codes out of range fall back to entry 0, which has an empty name, no values per word and word
// code 0, so callers need not check the type first.
const wzComponentTypeInfo& wzGetComponentTypeInfo(int32_t type) {
    return typeTable[type >= 0 && type < wzComponentType::Count ? type : 0];
}

// The type a component has when none is given. Write omits a type equal to this default and Parse
// puts it back, so changing a default here changes the meaning of text already written without a
// type.
uint8_t wzDefaultComponentType(int32_t component) {
    switch (component) {
    case wzComponent::PositionSwizzled: return wzComponentType::None;
    case wzComponent::BlendIndex: return wzComponentType::UByteN;
    case wzComponent::DiffuseColor:
    case wzComponent::SpecularColor: return wzComponentType::Color;
    default: return wzComponentType::Float;
    }
}

wzVertexLayout::wzVertexLayout(uint32_t flags, int32_t positionDim, int32_t weights, int32_t transforms,
                               const int32_t* texDims) {
    // Init tests IsEmpty before it does anything else, so the fields must hold known values by
    // then.
    Clear();
    Init(flags, positionDim, weights, transforms, texDims, nullptr);
}

wzVertexLayout& wzVertexLayout::operator=(const wzVertexLayout& other) {
    // Without this test a self-assignment would wipe the layout in Clear before copying it.
    if (this == &other) return *this;
    Clear();
    componentFlags = other.componentFlags;
    dimensions = other.dimensions;
    vertexSize = other.vertexSize;
    wordCount = other.wordCount;
    std::memcpy(componentOffsets, other.componentOffsets, sizeof(componentOffsets));
    std::memcpy(wordCodes, other.wordCodes, sizeof(wordCodes));
    std::memcpy(componentTypes, other.componentTypes, sizeof(componentTypes));
    arrayMask = other.arrayMask;
    return *this;
}

void wzVertexLayout::Clear() {
    componentFlags = 0;
    dimensions = 0;
    vertexSize = 0;
    wordCount = 0;
    std::memset(componentOffsets, 0, sizeof(componentOffsets));
    std::memset(wordCodes, 0, sizeof(wordCodes));
    std::memset(componentTypes, 0, sizeof(componentTypes));
    arrayMask = 0;
}

// Number of values, not of words or bytes: a colour gives 4 although it fills one word. Position,
// weight and texture counts come from the packed dimensions; the rest are fixed. An unknown
// component gives 0.
int32_t wzVertexLayout::ComponentValues(int32_t component) const {
    switch (component) {
    case wzComponent::Position: return PositionDimension();
    case wzComponent::PositionSwizzled: return 3;
    case wzComponent::BlendWeight: return WeightCount();
    case wzComponent::Normal:
    case wzComponent::Tangent:
    case wzComponent::Binormal: return 3;
    case wzComponent::BlendIndex:
    case wzComponent::DiffuseColor:
    case wzComponent::SpecularColor: return 4;
    case wzComponent::PointSize: return 1;
    default: return component >= wzComponent::TexCoord && component < wzComponent::Count
                        ? TexCoordDimension(component - wzComponent::TexCoord)
                        : 0;
    }
}

// Adds the 32-bit words needed for the values, rounding up. Three Float values take three words;
// three Float16 values at two per word take two (3, then 1, then -1), so 8 bytes; a packed type
// holds three in one word. Zero values add nothing.
void wzVertexLayout::AppendWords(int32_t values, int32_t type) {
    const int32_t perWord = wzGetComponentTypeInfo(type).perWord;
    // A type without a per-word count (none) still takes its words one value at a time.
    const int32_t step = perWord > 0 ? perWord : 1;
    // The limit keeps writes inside wordCodes. Once it is reached the remaining values add neither
    // words nor size.
    while (values > 0 && wordCount < WZ_MAX_VERTEX_WORDS) {
        wordCodes[wordCount++] = wzGetComponentTypeInfo(type).wordCode;
        vertexSize += 4;
        values -= step;
    }
}

// Rebuilds offsets, size and word codes from the flags, dimensions and types, which must be set
// before. For a three-float position, a diffuse colour and a two-float set 0, the colour lands at
// 12, the texture set at 16 and the size is 24. Bits are only added to arrayMask here; Clear is
// what removes old ones.
void wzVertexLayout::ComputeOffsets() {
    vertexSize = 0;
    wordCount = 0;
    componentOffsets[wzComponent::Position] = 0;
    componentOffsets[wzComponent::PositionSwizzled] = 0;
    // Tested first because Init sets the plain position flag along with the swizzled one. This
    // form takes 12 bytes but adds no word codes and no mask bit, so vertexSize is then 12 more
    // than four times wordCount.
    if (Has(wzComponent::PositionSwizzled)) {
        vertexSize = 12;
    } else if (Has(wzComponent::Position)) {
        AppendWords(PositionDimension(), componentTypes[wzComponent::Position]);
        arrayMask |= 1u << 0;
    }
    for (const LayoutStep& step : layoutSteps) {
        // Set before the presence test, so an absent component gets the offset where the next
        // present one starts. An offset alone therefore does not show that a component exists; ask
        // Has.
        componentOffsets[step.component] = vertexSize;
        if (!Has(step.component)) continue;
        if (OneWordComponent(step.component)) {
            // Float holds one value per word, so this appends exactly one word. The next line then
            // replaces its code with that of the real type. Passing the four values of a byte type
            // to AppendWords would take four words, as the type table lists one per word.
            AppendWords(1, wzComponentType::Float);
            wordCodes[wordCount - 1] = wzGetComponentTypeInfo(componentTypes[step.component]).wordCode;
        } else {
            AppendWords(ComponentValues(step.component), componentTypes[step.component]);
        }
        arrayMask |= 1u << step.maskBit;
    }
    if (Has(wzComponent::TexCoord)) {
        // The one TexCoord flag covers all sets; a set with dimension 0 is absent, adds no words
        // and gets no mask bit.
        for (int32_t s = 0; s < wzComponent::kTexCoordSets; s++) {
            componentOffsets[wzComponent::TexCoord + s] = vertexSize;
            AppendWords(TexCoordDimension(s), componentTypes[wzComponent::TexCoord + s]);
            if (TexCoordDimension(s) != 0) arrayMask |= 1u << (24 + s);
        }
    }
}

// Gives each present component its type, then derives the offsets. The types array is indexed by
// component and may be null; a code of 0 or out of range selects the default.
void wzVertexLayout::SetComponentTypes(const uint8_t* types) {
    for (int32_t c = 0; c < wzComponent::Count; c++) {
        // Swizzled positions have no type slot of their own: they share the one of Position, which
        // is why that slot is filled when either flag is set.
        const bool present = c == wzComponent::Position
                                 ? Has(wzComponent::Position) || Has(wzComponent::PositionSwizzled)
                                 : Has(c);
        if (!present || c == wzComponent::PositionSwizzled) continue;
        // A point size built from counts has no type of its own; it takes its float default.
        if (c == wzComponent::PointSize && componentTypes[c] != wzComponentType::None) continue;
        const uint8_t given = types != nullptr ? types[c] : 0;
        componentTypes[c] = given != 0 && given < wzComponentType::Count ? given : wzDefaultComponentType(c);
    }
    ComputeOffsets();
}

// Builds the layout from counts. The dimensions word holds three bits per count: position at bit
// 0, weights at 3, transforms at 6 and texture set s at 9 + 3 * s. Position 3, weights 4 and
// transforms 5 give 3 + 32 + 320 = 355; a two-value set 0 adds 1024. Offsets are computed only
// after all the checks have passed.
void wzVertexLayout::Init(uint32_t flags, int32_t positionDim, int32_t weights, int32_t transforms,
                          const int32_t* texDims, const uint8_t* types) {
    if (!IsEmpty()) Clear();
    componentFlags = flags;
    // Swizzled positions force three values, so the dimension passed in is ignored and not
    // checked.
    if ((flags & wzComponent::Bit(wzComponent::PositionSwizzled)) != 0) {
        componentFlags |= wzComponent::Bit(wzComponent::Position);
        positionDim = 3;
    } else if (positionDim < 0 || positionDim > 4) {
        hxLib::commonService->Error("%s", kPositionDimError);
        return;
    }
    if (weights < 0 || weights > 4) {
        hxLib::commonService->Error("%s", kWeightsError);
        return;
    }
    // Zero or less means one transform. The upper bound is one more than the weights, so at most
    // five, which still fits the three-bit field.
    if (transforms <= 0) transforms = 1;
    if (transforms > weights + 1) {
        hxLib::commonService->Error("%s", kTransformsError);
        return;
    }
    dimensions = static_cast<uint32_t>(positionDim) | static_cast<uint32_t>(weights) << 3 |
                 static_cast<uint32_t>(transforms) << 6;
    if (Has(wzComponent::TexCoord) && texDims != nullptr) {
        for (int32_t s = 0; s < wzComponent::kTexCoordSets; s++) {
            if (texDims[s] < 0 || texDims[s] > 4) {
                hxLib::commonService->Error("Vertex format was initialized with an unsupported texture dimension");
                return;
            }
            dimensions |= (static_cast<uint32_t>(texDims[s]) & 7u) << (9 + 3 * s);
        }
    }
    SetComponentTypes(types);
}

// Reads "{", then entries of a keyword, its numbers and an optional type name, up to "}". For
// example "Position 3 TexCoord 2 0 Float16" gives a float position and a half-float set 0 of two
// values. Entries may come in any order, since offsets are computed at the end in layout order. On
// false the layout may be partly filled and its offsets are not computed.
template <class Lexer>
bool wzVertexLayout::Parse(Lexer& lexer) {
    if (!IsEmpty()) Clear();
    if (!lexer.RequireString("{")) return false;
    // Clears the three-bit field before writing it, so a repeated keyword replaces the earlier
    // count instead of mixing bits with it.
    auto setDims = [this](int32_t shift, int32_t value) {
        dimensions = (dimensions & ~(7u << shift)) | (static_cast<uint32_t>(value) & 7u) << shift;
    };
    hxToken token;
    for (;;) {
        if (!lexer.ReadToken(&token)) {
            lexer.Error("Unexpected end-of-token stream");
            return false;
        }
        if (token == "}") break;
        int32_t component = -1;
        for (int32_t k = 0; k <= wzComponent::TexCoord; k++) {
            if (token.CompareNoCase(keywords[k]) == 0) component = k;
        }
        if (component < 0) {
            lexer.Error("Expected vertex format keyword");
            return false;
        }
        int32_t typeSlot = component;
        switch (component) {
        case wzComponent::Position: {
            const int32_t dim = lexer.ParseInt();
            if (dim < 0 || dim > 4) {
                lexer.Error("%s", kPositionDimError);
                return false;
            }
            setDims(0, dim);
            break;
        }
        case wzComponent::PositionSwizzled:
            setDims(0, 3);
            // The value count and type of swizzled positions live in the Position slots.
            typeSlot = wzComponent::Position;
            break;
        case wzComponent::BlendWeight: {
            const int32_t weights = lexer.ParseInt();
            // The numbers follow in the order weights, transforms, and both are read before either
            // is checked. Write puts them out in the same order.
            int32_t transforms = lexer.ParseInt();
            if (weights < 0 || weights > 4) {
                lexer.Error("%s", kWeightsError);
                return false;
            }
            if (transforms <= 0) transforms = 1;
            if (transforms > weights + 1) {
                lexer.Error("%s", kTransformsError);
                return false;
            }
            setDims(3, weights);
            setDims(6, transforms);
            break;
        }
        case wzComponent::TexCoord: {
            const int32_t dim = lexer.ParseInt();
            // The dimension comes first and the set number second, so "TexCoord 2 1" is a
            // two-value set 1.
            const int32_t set = lexer.ParseInt();
            if (dim < 0 || dim > 4) {
                lexer.Error("Vertex format was initialized with an unsupported texture coordinate dimension");
                return false;
            }
            if (set < 0 || set >= wzComponent::kTexCoordSets) {
                lexer.Error("Vertex format was initialized with an unsupported texture coordinate set");
                return false;
            }
            setDims(9 + 3 * set, dim);
            typeSlot = wzComponent::TexCoord + set;
            break;
        }
        default: break;
        }
        // ParseInt reports trouble through the lexer's error state, so it is tested here before
        // the component is recorded.
        if (lexer.HadError()) return false;
        // A texture set raises the common TexCoord flag, while its type goes to the slot of its
        // own set through typeSlot.
        componentFlags |= wzComponent::Bit(component);
        uint8_t type = wzDefaultComponentType(typeSlot);
        hxToken name;
        if (lexer.ReadToken(&name)) {
            const uint8_t found = TypeFromReadName(name.Text());
            if (found != 0) {
                type = found;
            } else {
                // The token was not a type name, so it is the next keyword or the closing brace
                // and must go back for the main loop. In "Position 3 Normal }", "Normal" is first
                // tried as a type for the position.
                lexer.unreadToken(&name);
            }
        }
        // A type name after PositionSwizzled is consumed but not stored; the Position slot becomes
        // Float unless an earlier entry has already set it.
        if (component != wzComponent::PositionSwizzled) componentTypes[typeSlot] = type;
        else if (componentTypes[wzComponent::Position] == 0) componentTypes[wzComponent::Position] = wzComponentType::Float;
    }
    ComputeOffsets();
    // A block without BlendWeight leaves the transform count at 0. It becomes 1, the same minimum
    // Init applies; offsets do not depend on it.
    if (TransformCount() == 0) setDims(6, 1);
    return true;
}

// Writes the block on one line in component order, whatever order it was read in, with the numbers
// arranged as Parse expects them.
void wzVertexLayout::Write(hxFile* file) const {
    auto typeName = [&](int32_t slot) {
        const uint8_t type = componentTypes[slot];
        // Default types are left out because Parse fills them in itself.
        if (type != wzDefaultComponentType(slot) && type != 0 && type < wzComponentType::Count) {
            file->WriteFloatString("%s ", typeTable[type].name);
        }
    };
    file->WriteFloatString("{ ");
    // One position keyword at most is written. The swizzled one wins when both flags are set, as
    // they are after Init, and carries neither a count nor a type.
    if (Has(wzComponent::PositionSwizzled)) {
        file->WriteFloatString("PositionSwizzled ");
    } else if (Has(wzComponent::Position)) {
        file->WriteFloatString("Position %d ", PositionDimension());
        typeName(wzComponent::Position);
    }
    for (int32_t c = wzComponent::BlendIndex; c < wzComponent::TexCoord; c++) {
        if (!Has(c)) continue;
        if (c == wzComponent::BlendWeight) {
            file->WriteFloatString("BlendWeight %d %d ", WeightCount(), TransformCount());
        } else {
            file->WriteFloatString("%s ", keywords[c]);
        }
        typeName(c);
    }
    if (Has(wzComponent::TexCoord)) {
        for (int32_t s = 0; s < wzComponent::kTexCoordSets; s++) {
            if (TexCoordDimension(s) == 0) continue;
            file->WriteFloatString("TexCoord %d %d ", TexCoordDimension(s), s);
            typeName(wzComponent::TexCoord + s);
        }
    }
    file->WriteFloatString("}\n");
}

// Fills all four entries with the word code of the component's type. Swizzled positions use the
// Position slot; an index out of range gives code 0.
void wzVertexLayout::GetComponentWordCodes(int32_t component, uint8_t codes[4]) const {
    const int32_t slot = component == wzComponent::PositionSwizzled ? wzComponent::Position : component;
    const uint8_t code = wzGetComponentTypeInfo(slot >= 0 && slot < wzComponent::Count ? componentTypes[slot] : 0).wordCode;
    for (int32_t i = 0; i < 4; i++) codes[i] = code;
}

// Points the GL arrays at the vertices starting with firstVertex, which becomes element 0 for the
// draw. The vertex buffer must be bound beforehand, as the pointers are offsets into it. With
// 32-byte vertices and firstVertex 100, a normal at offset 12 is bound at 3212. This sets pointers
// only; which arrays are on is left to EnableArrays.
void wzVertexLayout::BindArrays(int32_t firstVertex) const {
    // Widened before multiplying, so a large first vertex does not overflow 32 bits.
    const int64_t base = static_cast<int64_t>(vertexSize) * firstVertex;
    auto glSize = [&](int32_t component, int32_t values) {
        // Byte and packed types fix the component count GL is told, such as 4 for Color; other
        // types use the count from the layout.
        const int32_t fixed = wzGetComponentTypeInfo(componentTypes[component]).glSize;
        return fixed != 0 ? fixed : values;
    };
    auto attribute = [&](GLuint index, int32_t component, int32_t values) {
        // Entry points that were not loaded are null; their arrays are then skipped. The normal,
        // colour and vertex pointers are tested the same way.
        if (qgl.qglVertexAttribPointerARB == nullptr) return;
        const wzComponentTypeInfo& info = wzGetComponentTypeInfo(componentTypes[component]);
        qgl.qglVertexAttribPointerARB(index, glSize(component, values), info.glType,
                                      info.normalized ? GL_TRUE : GL_FALSE, vertexSize,
                                      BufferOffset(base + componentOffsets[component]));
    };
    if (Has(wzComponent::BlendIndex)) attribute(1, wzComponent::BlendIndex, 4);
    if (Has(wzComponent::BlendWeight)) attribute(5, wzComponent::BlendWeight, WeightCount());
    if (Has(wzComponent::Normal) && qgl.qglNormalPointer != nullptr) {
        // The GL call takes no size, since a normal has three values by definition.
        qgl.qglNormalPointer(wzGetComponentTypeInfo(componentTypes[wzComponent::Normal]).glType, vertexSize,
                             BufferOffset(base + componentOffsets[wzComponent::Normal]));
    }
    if (Has(wzComponent::Tangent)) attribute(6, wzComponent::Tangent, 3);
    if (Has(wzComponent::Binormal)) attribute(7, wzComponent::Binormal, 3);
    if (Has(wzComponent::DiffuseColor) && qgl.qglColorPointer != nullptr) {
        qgl.qglColorPointer(glSize(wzComponent::DiffuseColor, 4),
                            wzGetComponentTypeInfo(componentTypes[wzComponent::DiffuseColor]).glType, vertexSize,
                            BufferOffset(base + componentOffsets[wzComponent::DiffuseColor]));
    }
    if (Has(wzComponent::SpecularColor)) attribute(4, wzComponent::SpecularColor, 4);
    if (Has(wzComponent::PointSize)) attribute(15, wzComponent::PointSize, 1);
    if (Has(wzComponent::TexCoord)) {
        for (int32_t s = 0; s < wzComponent::kTexCoordSets; s++) {
            if (TexCoordDimension(s) > 0) attribute(static_cast<GLuint>(8 + s), wzComponent::TexCoord + s, TexCoordDimension(s));
        }
    }
    if (Has(wzComponent::Position) && qgl.qglVertexPointer != nullptr) {
        qgl.qglVertexPointer(glSize(wzComponent::Position, PositionDimension()),
                             wzGetComponentTypeInfo(componentTypes[wzComponent::Position]).glType, vertexSize,
                             BufferOffset(base + componentOffsets[wzComponent::Position]));
    }
}

void wzVertexLayout::EnableArrays() const { RB_SetVertexArrayMask(arrayMask); }

// True when this layout has every component of the other with equal value counts. Types, offsets
// and transform counts are not compared, and extra components on this side do not matter. A
// texture set counts only if the other layout gives it a dimension.
bool wzVertexLayout::Covers(const wzVertexLayout& other) const {
    if ((other.componentFlags & ~componentFlags) != 0) return false;
    if (other.Has(wzComponent::Position) && other.PositionDimension() != PositionDimension()) return false;
    if (other.Has(wzComponent::BlendWeight) && other.WeightCount() != WeightCount()) return false;
    if (other.Has(wzComponent::TexCoord)) {
        for (int32_t s = 0; s < wzComponent::kTexCoordSets; s++) {
            if (other.TexCoordDimension(s) != 0 && other.TexCoordDimension(s) != TexCoordDimension(s)) return false;
        }
    }
    return true;
}

// Walks the components present in this layout, but picks texture sets by the other layout's
// dimensions, so swapping the two operands can change the answer. Value counts are not compared;
// that is the part of Covers.
bool wzVertexLayout::SameComponentTypes(const wzVertexLayout& other) const {
    for (int32_t c = 0; c < wzComponent::TexCoord; c++) {
        if (Has(c) && componentTypes[c] != other.componentTypes[c]) return false;
    }
    if (Has(wzComponent::TexCoord)) {
        for (int32_t s = 0; s < wzComponent::kTexCoordSets; s++) {
            const int32_t slot = wzComponent::TexCoord + s;
            if (other.TexCoordDimension(s) != 0 && componentTypes[slot] != other.componentTypes[slot]) return false;
        }
    }
    return true;
}

// The text and its binary token form are read alike.
template bool wzVertexLayout::Parse(hxLexer&);
// The body of Parse is in this source file, so each lexer type that other sources use must be
// instantiated here or the link fails.
template bool wzVertexLayout::Parse(hxBinaryLexer&);
