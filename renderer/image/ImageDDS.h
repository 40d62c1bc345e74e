// Precompressed (DDS) images: the 128-byte header read and written field by field, the format
// tables of the writer and the reader, and the plan of which file levels an upload takes.
#pragma once

#include <cstdint>

// The magic word and the header that follows it.
constexpr int DDS_FILE_HEADER_BYTES = 128;
constexpr uint32_t DDS_MAGIC = 0x20534444u;   // "DDS "
// The largest side a DDS file may announce, as for the source decoders.
constexpr uint32_t DDS_MAX_SIDE = 16384;
// Beyond this a file is damaged: a 16384 side has 15 levels.
constexpr uint32_t DDS_MAX_LEVELS = 32;

constexpr uint32_t DDSF_CAPS = 0x1;
constexpr uint32_t DDSF_HEIGHT = 0x2;
constexpr uint32_t DDSF_WIDTH = 0x4;
constexpr uint32_t DDSF_PITCH = 0x8;
constexpr uint32_t DDSF_PIXELFORMAT = 0x1000;
constexpr uint32_t DDSF_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDSF_LINEARSIZE = 0x80000;
constexpr uint32_t DDSF_MONOCHROME = 0x20000000;

constexpr uint32_t DDSPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDSPF_FOURCC = 0x4;
constexpr uint32_t DDSPF_RGB = 0x40;
constexpr uint32_t DDSPF_PALETTED_NORMALS = 0x10000000;

// Source layouts named by the tables (OpenGL's values).
constexpr int GL_ALPHA = 0x1906;
constexpr int GL_BGR_EXT = 0x80E0;
constexpr int GL_BGRA_EXT = 0x80E1;

// The header fields after the magic, at their file offsets (magic at 0, size at 4, ...).
struct hxDDSHeader {
    uint32_t size = 124;            // 4
    uint32_t flags = 0;             // 8
    uint32_t height = 0;            // 12
    uint32_t width = 0;             // 16
    uint32_t pitchOrLinearSize = 0; // 20
    uint32_t depth = 0;             // 24
    uint32_t mipMapCount = 0;       // 28; reserved words 32-75 are zero
    uint32_t pfSize = 32;           // 76
    uint32_t pfFlags = 0;           // 80
    uint32_t fourCC = 0;            // 84
    uint32_t rgbBitCount = 0;       // 88
    uint32_t rMask = 0;             // 92
    uint32_t gMask = 0;             // 96
    uint32_t bMask = 0;             // 100
    uint32_t aMask = 0;             // 104
    uint32_t caps1 = 0;             // 108; caps 2-4 and the reserved word are zero
};

constexpr uint32_t R_FourCC(const char code[5]) {
    return static_cast<uint32_t>(static_cast<unsigned char>(code[0])) |
           static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(code[3])) << 24;
}

// The 128 bytes of the magic and the header, little-endian.
void R_WriteDDSHeader(const hxDDSHeader& header, uint8_t out[DDS_FILE_HEADER_BYTES]);
// False when fewer than 128 bytes are given or the magic is not "DDS ".
bool R_ReadDDSHeader(const uint8_t* data, int64_t length, hxDDSHeader& header);

// The writer's header for an uploaded texture; false (nothing to write) for a format it does not
// store. levels counts mip levels including level 0.
bool R_MakeDDSHeader(int internalFormat, int width, int height, int levels, bool monochrome, hxDDSHeader& header);

// What the reader's table makes of a header: internal format (0 for none), source layout, and the
// size rule of its levels.
struct hxDDSFormat {
    int internalFormat = 0;
    int sourceFormat = 0;
    int blockBytes = 0;   // 8 or 16 for compressed data, 0 otherwise
    int bitsPerPixel = 0;
};
// Prints the table's warning for an unknown layout and returns false.
bool R_DDSFormatOf(const hxDDSHeader& header, hxDDSFormat& format);
// Bytes of one level (w, h >= 1) in 64 bits.
int64_t R_DDSLevelBytes(const hxDDSFormat& format, int64_t width, int64_t height);

// The levels an upload takes from a file: those that fit within the limit, renumbered from 0.
struct hxDDSLevel {
    int fileLevel = 0;
    int textureLevel = 0;
    int width = 0;
    int height = 0;
    int64_t offset = 0;   // from the start of the file
    int64_t bytes = 0;
};
struct hxDDSPlan {
    hxDDSHeader header;
    hxDDSFormat format;
    int fileLevels = 0;
    int numLevels = 0;
    hxDDSLevel levels[DDS_MAX_LEVELS];
    // Each uploaded level is turned into palette indexes afterwards (8-bit normal maps).
    bool convertToPalette = false;
};
// False for a damaged file: short, wrong magic, unknown layout, a side of 0 or above 16384, or a
// level that the file does not hold in full (every level is checked before any is used).
bool R_PlanDDSUpload(const uint8_t* data, int64_t length, int limitWidth, int limitHeight, hxDDSPlan& plan);

// The name's lower-cased text without spaces through CRC-32.
uint32_t R_NameChecksum(const char* name);
// The folder, the file name without extension cut to 33 characters, and "_%08x" of the checksum.
class hxStr;
void R_BundleFileName(const char* name, uint32_t checksum, hxStr& out);
