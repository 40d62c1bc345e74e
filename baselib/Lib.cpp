// The base library's service pointers, start-up and shutdown, byte order, colour packing and
// reporting.
#include "baselib/Lib.h"

#include "baselib/containers/Dict.h"
#include "baselib/heap/Heap.h"
#include "baselib/math/Vector.h"
#include "baselib/math/Math.h"
#include "baselib/math/Polynomial.h"
#include "baselib/simd/Simd.h"
#include "baselib/text/Str.h"
#include "framework/Common.h"

#include "sys/Sys.h"

#include <bit>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

// Brings the base library up and down and holds the service pointers through which it reports.
// Init first tests the host's byte order and fills a file-wide table of function pointers; the
// big-endian conversions and the sixtet coders then jump through that table, so they depend on
// Init or ByteOrderInit having run. Colour packing and unpacking use no such state and work at any
// time. Error and Warning format their text locally and pass it to the common service, which must
// be set by then.
hxSys* hxLib::systemService = nullptr;
hxCommon* hxLib::commonService = nullptr;
hxCVarSystem* hxLib::cvarService = nullptr;
hxFileSystem* hxLib::fileService = nullptr;
int hxLib::frameNumber = 0;

namespace {

// The byte-order table; the little-endian forms do not consult it.
struct ByteOrderTable {
    // ByteOrderInit fills the members by position, so their order here must match both of its
    // lists.
    int32_t (*bigShort)(int16_t);
    int32_t (*littleShort)(int16_t);
    int32_t (*bigLong)(int32_t);
    int32_t (*littleLong)(int32_t);
    float (*bigFloat)(float);
    float (*littleFloat)(float);
    void (*bigArray)(void*, int, int);
    void (*littleArray)(void*, int, int);
    void (*intToSixtets)(uint8_t*, int32_t);
    int32_t (*sixtetsToInt)(const uint8_t*);
};
// The pointers are null until ByteOrderInit runs.
ByteOrderTable byteOrder;

// The bytes 1, 0 read as 1 on a little-endian host and as 256 on a big-endian one. Copying with
// memcpy avoids reading the bytes through a pointer of another type.
bool HostReadsOneFromBytesOneZero() {
    const uint8_t bytes[2] = {1, 0};
    int16_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return value == 1;
}

}  // namespace

void ByteOrderInit() {
    if (HostReadsOneFromBytesOneZero()) {
        byteOrder = {SwapShort, KeepShort, SwapLong, KeepLong, SwapFloat, KeepFloat,
                     SwapArray, KeepArray, IntToSixtetsLittle, SixtetsToIntLittle};
    } else {
        byteOrder = {KeepShort, SwapShort, KeepLong, SwapLong, KeepFloat, SwapFloat,
                     KeepArray, SwapArray, IntToSixtetsBig, SixtetsToIntBig};
    }
}

// Tests the host directly, so it also works before ByteOrderInit.
bool IsBigEndianHost() { return !HostReadsOneFromBytesOneZero(); }

int32_t BigEndianShort(int16_t value) { return static_cast<int16_t>(byteOrder.bigShort(value)); }
int32_t LittleEndianShort(int16_t value) { return value; }
int32_t BigEndianLong(int32_t value) { return byteOrder.bigLong(value); }
int32_t LittleEndianLong(int32_t value) { return value; }
float BigEndianFloat(float value) { return byteOrder.bigFloat(value); }
float LittleEndianFloat(float value) { return value; }
void BigEndianArray(void* elements, int elementSize, int count) {
    byteOrder.bigArray(elements, elementSize, count);
}
void LittleEndianArray(void*, int, int) {}
void IntToSixtets(uint8_t* out, int32_t value) { byteOrder.intToSixtets(out, value); }
int32_t SixtetsToInt(const uint8_t* in) { return byteOrder.sixtetsToInt(in); }

// Swaps in unsigned arithmetic so no sign bits are shifted in, then widens with sign: 0x0080
// becomes 0x8000, returned as -32768.
int32_t SwapShort(int16_t value) {
    uint16_t u = static_cast<uint16_t>(value);
    return static_cast<int16_t>(static_cast<uint16_t>((u >> 8) | (u << 8)));
}
int32_t KeepShort(int16_t value) { return value; }

// 0x11223344 becomes 0x44332211. The unsigned copy makes u >> 24 fill with zeros for negative
// values too.
int32_t SwapLong(int32_t value) {
    uint32_t u = static_cast<uint32_t>(value);
    u = (u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24);
    return static_cast<int32_t>(u);
}
int32_t KeepLong(int32_t value) { return value; }

// The bit pattern is reversed, not the value converted.
float SwapFloat(float value) {
    return std::bit_cast<float>(SwapLong(std::bit_cast<int32_t>(value)));
}
float KeepFloat(float value) { return value; }

// Reverses the bytes of each element in place, so elements needs no alignment: 1 2 3 4 becomes 4 3
// 2 1. The middle byte of an odd size stays put, and a count of 0 or less changes nothing.
void SwapArray(void* elements, int elementSize, int count) {
    if (elementSize < 2) return;
    uint8_t* p = static_cast<uint8_t*>(elements);
    for (int i = 0; i < count; i++, p += elementSize) {
        for (int a = 0, b = elementSize - 1; a < b; a++, b--) {
            uint8_t t = p[a];
            p[a] = p[b];
            p[b] = t;
        }
    }
}
void KeepArray(void*, int, int) {}

// Splits the low three bytes into four 6-bit values, lowest byte first and its high bits first;
// the top byte is dropped. 0x030201 gives 0, 16, 8, 3.
void IntToSixtetsLittle(uint8_t* out, int32_t value) {
    uint32_t u = static_cast<uint32_t>(value);
    uint8_t b0 = static_cast<uint8_t>(u), b1 = static_cast<uint8_t>(u >> 8),
            b2 = static_cast<uint8_t>(u >> 16);
    out[0] = static_cast<uint8_t>(b0 >> 2);
    out[1] = static_cast<uint8_t>(((b0 & 3) << 4) + (b1 >> 4));
    out[2] = static_cast<uint8_t>(((b1 & 0x0F) << 2) + (b2 >> 6));
    out[3] = static_cast<uint8_t>(b2 & 0x3F);
}

// Undoes IntToSixtetsLittle: 0, 16, 8, 3 gives 0x030201. The narrowing casts discard bits that
// belong to the neighbouring byte. The result has 24 bits and no sign, so -1 comes back as
// 0xFFFFFF. Inputs are expected in 0 to 63.
int32_t SixtetsToIntLittle(const uint8_t* in) {
    uint32_t b0 = static_cast<uint8_t>((in[0] << 2) | ((in[1] & 0x30) >> 4));
    uint32_t b1 = static_cast<uint8_t>((in[1] << 4) | ((in[2] & 0x3C) >> 2));
    uint32_t b2 = static_cast<uint8_t>((in[2] << 6) | in[3]);
    return static_cast<int32_t>(b0 | (b1 << 8) | (b2 << 16));
}

// Takes six bits at a time from the low end: 0x030201 gives 1, 8, 48, 0. Bits 24 and up are lost.
void IntToSixtetsBig(uint8_t* out, int32_t value) {
    for (int i = 0; i < 4; i++) {
        out[i] = static_cast<uint8_t>(value & 0x3F);
        value >>= 6;
    }
}

int32_t SixtetsToIntBig(const uint8_t* in) {
    return in[0] | (in[1] << 6) | (in[2] << 12) | (in[3] << 18);
}

const hxVec4 blackColor(0.00f, 0.00f, 0.00f, 1.00f);
const hxVec4 whiteColor(1.00f, 1.00f, 1.00f, 1.00f);
const hxVec4 redColor(1.00f, 0.00f, 0.00f, 1.00f);
const hxVec4 greenColor(0.00f, 1.00f, 0.00f, 1.00f);
const hxVec4 blueColor(0.00f, 0.00f, 1.00f, 1.00f);
const hxVec4 yellowColor(1.00f, 1.00f, 0.00f, 1.00f);
const hxVec4 magentaColor(1.00f, 0.00f, 1.00f, 1.00f);
const hxVec4 cyanColor(0.00f, 1.00f, 1.00f, 1.00f);
const hxVec4 orangeColor(1.00f, 0.50f, 0.00f, 1.00f);
const hxVec4 purpleColor(0.60f, 0.00f, 0.60f, 1.00f);
const hxVec4 pinkColor(0.73f, 0.40f, 0.48f, 1.00f);
const hxVec4 brownColor(0.40f, 0.35f, 0.08f, 1.00f);
const hxVec4 lightGreyColor(0.75f, 0.75f, 0.75f, 1.00f);
const hxVec4 mediumGreyColor(0.50f, 0.50f, 0.50f, 1.00f);
const hxVec4 darkGreyColor(0.25f, 0.25f, 0.25f, 1.00f);

const uint32_t colorByteMask[2] = {255, 0};

namespace {

// c * 255 truncated to an unsigned integer with the out-of-range cases spelled out: NaN and
// negatives give 0, 2^32 and more give all ones; then the low byte, masked by c's sign.
uint32_t PackComponent(float c) {
    // The fraction is cut, not rounded: 0.5 gives 127.5 and packs as 127. A component of 2.0 gives
    // 510 and packs as 254.
    float v = c * 255.0f;
    if (!(v > 0.0f)) v = 0.0f;
    // Converting a float beyond the range of uint32_t is undefined, so the limit is tested before
    // the cast.
    uint32_t u = v >= 4294967296.0f ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
    return (u & 0xFFu) & colorByteMask[std::bit_cast<uint32_t>(c) >> 31];
}

constexpr float kInv255 = 1.0f / 255.0f;

}  // namespace

// (1, 0.5, 0, 1) packs to 0xFF007FFF.
uint32_t ColorToDword(const hxVec4& color) {
    return PackComponent(color.x) | (PackComponent(color.y) << 8) | (PackComponent(color.z) << 16) |
           (PackComponent(color.w) << 24);
}

// The top byte stays 0, so DwordToColor would read such a word as alpha 0.
uint32_t Color3ToDword(const hxVec3& color) {
    return PackComponent(color.x) | (PackComponent(color.y) << 8) | (PackComponent(color.z) << 16);
}

// Not an exact inverse of ColorToDword, since packing cuts fractions: 0.5 packs as 127 and returns
// as about 0.498.
void DwordToColor(uint32_t word, hxVec4& color) {
    color.x = static_cast<float>(word & 0xFF) * kInv255;
    color.y = static_cast<float>((word >> 8) & 0xFF) * kInv255;
    color.z = static_cast<float>((word >> 16) & 0xFF) * kInv255;
    color.w = static_cast<float>(word >> 24) * kInv255;
}

void DwordToColor3(uint32_t word, hxVec3& color) {
    color.x = static_cast<float>(word & 0xFF) * kInv255;
    color.y = static_cast<float>((word >> 8) & 0xFF) * kInv255;
    color.z = static_cast<float>((word >> 16) & 0xFF) * kInv255;
}

void ReportAssertion(const char* file, int line, const char* expression) {
    if (hxLib::systemService != nullptr) {
        hxLib::systemService->DebugPrint("\n\nASSERTION FAILED!\n%s(%d): '%s'\n", file, line,
                                         expression);
    }
    // The signal goes to this process itself. If SIGINT is handled or ignored, control can return
    // to the code after the failed assertion.
    kill(getpid(), SIGINT);
}

// The order matters: the SIMD processor needs memory, the math tables need the processor.
void hxLib::Init() {
    ByteOrderInit();
    MemoryInit();
    hxStr::StartUpMemory();
    hxSIMD::CreateGeneric();
    hxMath::Init();
    hxPolynomial::Test();
    hxDict::Init();
}

// Memory goes last, after the dictionary, string and SIMD parts have had their own shutdown calls.
void hxLib::ShutDown() {
    hxDict::Shutdown();
    hxStr::ShutDownMemory();
    hxSIMD::Release();
    MemoryShutdown();
}

void hxLib::Error(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    hxStr::FormatBounded(text, sizeof(text), fmt, args);
    va_end(args);
    // The finished text is passed as an argument, not as the format, so a percent sign in it is
    // not interpreted a second time.
    commonService->Error("%s", text);
}

void hxLib::Warning(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    hxStr::FormatBounded(text, sizeof(text), fmt, args);
    va_end(args);
    commonService->DeveloperWarning("%s", text);
}
