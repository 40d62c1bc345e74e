// hxLib: the base library's start-up and shutdown and the four engine services it reaches;
// the byte-order functions chosen at start-up, colour packing and the assertion report.
#pragma once

#include <cstdint>

class hxSys;
class hxCommon;
class hxCVarSystem;
class hxFileSystem;
class hxVec3;
class hxVec4;

class hxLib {
public:
    // Set by the deliverable before Init; library code reaches the engine only through these.
    static hxSys* systemService;
    static hxCommon* commonService;
    static hxCVarSystem* cvarService;
    static hxFileSystem* fileService;
    // The engine's frame count, copied by the common frame at the end of each frame.
    static int frameNumber;

    static void Init();
    static void ShutDown();

    // Both format into 1024 bytes; longer text is cut.
    static void Error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    static void Warning(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
};

// Prints the failed assertion when the system service is set, then interrupts the process.
void ReportAssertion(const char* file, int line, const char* expression);

// Byte order: each conversion goes between host order and the named order and is its own
// inverse. The table behind the big-endian forms and the sixtets is filled by ByteOrderInit.
void ByteOrderInit();
bool IsBigEndianHost();

int32_t BigEndianShort(int16_t value);
int32_t LittleEndianShort(int16_t value);
int32_t BigEndianLong(int32_t value);
int32_t LittleEndianLong(int32_t value);
float BigEndianFloat(float value);
float LittleEndianFloat(float value);
void BigEndianArray(void* elements, int elementSize, int count);
void LittleEndianArray(void* elements, int elementSize, int count);
void IntToSixtets(uint8_t* out, int32_t value);
int32_t SixtetsToInt(const uint8_t* in);

// The two implementations of each slot.
int32_t SwapShort(int16_t value);
int32_t KeepShort(int16_t value);
int32_t SwapLong(int32_t value);
int32_t KeepLong(int32_t value);
float SwapFloat(float value);
float KeepFloat(float value);
void SwapArray(void* elements, int elementSize, int count);
void KeepArray(void* elements, int elementSize, int count);
void IntToSixtetsLittle(uint8_t* out, int32_t value);
void IntToSixtetsBig(uint8_t* out, int32_t value);
int32_t SixtetsToIntLittle(const uint8_t* in);
int32_t SixtetsToIntBig(const uint8_t* in);

// Colours as red, green, blue, alpha; packed words hold red in the low byte.
extern const hxVec4 blackColor;
extern const hxVec4 whiteColor;
extern const hxVec4 redColor;
extern const hxVec4 greenColor;
extern const hxVec4 blueColor;
extern const hxVec4 yellowColor;
extern const hxVec4 magentaColor;
extern const hxVec4 cyanColor;
extern const hxVec4 orangeColor;
extern const hxVec4 purpleColor;
extern const hxVec4 pinkColor;
extern const hxVec4 brownColor;
extern const hxVec4 lightGreyColor;
extern const hxVec4 mediumGreyColor;
extern const hxVec4 darkGreyColor;

// Indexed by a float's sign bit: negative components pack to 0.
extern const uint32_t colorByteMask[2];

// Components above 1 keep only the low 8 bits of component * 255.
uint32_t ColorToDword(const hxVec4& color);
uint32_t Color3ToDword(const hxVec3& color);
void DwordToColor(uint32_t word, hxVec4& color);
void DwordToColor3(uint32_t word, hxVec3& color);
