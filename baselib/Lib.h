// hxLib: the base library's start-up and shutdown and the four engine services it reaches;
// the byte-order functions chosen at start-up, colour packing and the assertion report.
#pragma once

#include <cstdint>

class hxSys;
class hxCommon;
class hxCVarSystem;
class hxFileSystem;

class hxLib {
public:
    // Set by the deliverable before Init; library code reaches the engine only through these.
    static hxSys* systemService;
    static hxCommon* commonService;
    static hxCVarSystem* cvarService;
    static hxFileSystem* fileService;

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
