// wzVertexLayout: what a render-mesh vertex carries and in which numeric types, the interleaved
// layout derived from it (size, offsets, a code per 32-bit word, GL array mask) and its text form.
#pragma once

#include <cstdint>

class hxFile;
class hxLexer;

// Component indexes; the seven texture sets follow TexCoord (index 10 + set).
struct wzComponent {
    enum : int32_t {
        Position = 0,
        PositionSwizzled,
        BlendIndex,
        BlendWeight,
        Normal,
        Tangent,
        Binormal,
        DiffuseColor,
        SpecularColor,
        PointSize,
        TexCoord,
        Count = 17,
    };
    static constexpr int32_t kTexCoordSets = 7;
    // The flag bit of a component; every texture set shares one bit.
    static constexpr uint32_t Bit(int32_t component) {
        return component >= TexCoord ? 0x400u : 1u << component;
    }
};

// Component type codes, as stored in formats and files.
struct wzComponentType {
    enum : uint8_t {
        None = 0,
        Float,
        Float16,
        Int,
        UInt,
        IntN,
        UIntN,
        Color,
        UByte,
        Byte,
        UByteN,
        ByteN,
        Short,
        UShort,
        ShortN,
        UShortN,
        UDec_10_10_10,
        Dec_10_10_10,
        UDec_10_10_10N,
        Dec_10_10_10N,
        UDec_10_11_11,
        Dec_10_11_11,
        UDec_10_11_11N,
        Dec_10_11_11N,
        UDec_11_11_10,
        Dec_11_11_10,
        UDec_11_11_10N,
        Dec_11_11_10N,
        Count,
    };
};

// One row of the type table.
struct wzComponentTypeInfo {
    const char* name;
    int32_t perWord;     // values packed in one 32-bit word
    uint8_t wordCode;    // bit 7 set: a float word
    uint32_t glType;
    int32_t glSize;      // 0: the component's value count
    bool normalized;
};
const wzComponentTypeInfo& wzGetComponentTypeInfo(int32_t type);

constexpr uint8_t WZ_WORD_FLOAT = 0x80;
constexpr int32_t WZ_MAX_VERTEX_WORDS = 72;

class wzVertexLayout {
public:
    wzVertexLayout() { Clear(); }
    wzVertexLayout(uint32_t flags, int32_t positionDim, int32_t weights, int32_t transforms,
                   const int32_t* texDims);
    wzVertexLayout(const wzVertexLayout& other) { *this = other; }
    wzVertexLayout& operator=(const wzVertexLayout& other);

    void Clear();
    // texDims: seven set dimensions (null: none); types: 17 codes by component (null: defaults).
    // Bad counts are errors through the common object.
    void Init(uint32_t flags, int32_t positionDim, int32_t weights, int32_t transforms, const int32_t* texDims,
              const uint8_t* types = nullptr);
    void SetComponentTypes(const uint8_t* types);
    void ComputeOffsets();

    // Reads "{ ... }" from a text or token-file lexer; false after a lexer error.
    template <class Lexer> bool Parse(Lexer& lexer);
    void Write(hxFile* file) const;

    void GetComponentWordCodes(int32_t component, uint8_t codes[4]) const;
    void BindArrays(int32_t firstVertex) const;
    void EnableArrays() const;
    bool Covers(const wzVertexLayout& other) const;
    bool SameComponentTypes(const wzVertexLayout& other) const;

    bool Has(int32_t component) const { return (componentFlags & wzComponent::Bit(component)) != 0; }
    bool IsEmpty() const { return componentFlags == 0; }
    int32_t PositionDimension() const { return static_cast<int32_t>(dimensions & 7); }
    int32_t WeightCount() const { return static_cast<int32_t>((dimensions >> 3) & 7); }
    int32_t TransformCount() const { return static_cast<int32_t>((dimensions >> 6) & 7); }
    int32_t TexCoordDimension(int32_t set) const {
        return static_cast<int32_t>((dimensions >> (9 + 3 * set)) & 7);
    }
    // Values of a component when it is read or bound as an array of its own.
    int32_t ComponentValues(int32_t component) const;

    uint32_t componentFlags;
    uint32_t dimensions;
    int32_t vertexSize;
    int32_t wordCount;
    int32_t componentOffsets[wzComponent::Count];
    uint8_t wordCodes[WZ_MAX_VERTEX_WORDS];
    uint8_t componentTypes[wzComponent::Count];
    uint32_t arrayMask;

private:
    void AppendWords(int32_t values, int32_t type);
};

// The default type of a component (None for PositionSwizzled).
uint8_t wzDefaultComponentType(int32_t component);

// Copies one component of count elements between strided arrays, converting its type and value
// count. remap (may be null) picks the source element of each destination element; fill (may be
// null) gives the values a float destination has beyond the source's.
void wzConvertVertexComponent(void* dest, int32_t destStride, int32_t destType, int32_t destValues,
                              const void* source, int32_t sourceStride, int32_t sourceType, int32_t sourceValues,
                              int32_t count, const int32_t* remap, const float* fill, bool absolute);

// The half-float word forms of the conversion, for the benchmarks and the tests.
uint16_t wzPackHalf(float value);
float wzUnpackHalf(uint16_t half);
