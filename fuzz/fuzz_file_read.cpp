// Reads typed values, strings, sync markers and seeks, in an order chosen by the input, from a
// memory file over the input's bytes.
#include "baselib/Exception.h"
#include "baselib/geometry/Bounds.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzServices.h"
#include "tests/support/TestServices.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Splits the input into a count byte, that many operation bytes, and the contents of the memory
// file. The operations run in turn on one file, so each starts at the position the previous one
// left. An hxException ends the sequence and is an accepted outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    TestCommon().Clear();
    if (size < 1) return 0;
    // The count is capped by what follows it: 10 bytes starting with 3 give 3 operations and a
    // 6-byte file, a first byte of 200 gives 9 operations and an empty file.
    const size_t opCount = std::min<size_t>(data[0], size - 1);
    const uint8_t* ops = data + 1;
    // An exact copy, so that reading past the end is caught.
    std::vector<char> bytes(data + 1 + opCount, data + size);

    hxFile_Memory file("fuzz");
    file.SetData(bytes.data(), static_cast<int>(bytes.size()));
    int32_t i32 = 0;
    uint32_t u32 = 0;
    int16_t i16 = 0;
    uint16_t u16 = 0;
    char c = 0;
    uint8_t u8 = 0;
    float f = 0.0f;
    bool b = false;
    hxStr s;
    hxVec6 v6;
    hxMat3 m;
    hxBounds bounds;
    char block[64];
    try {
        for (size_t i = 0; i < opCount; i++) {
            const uint8_t op = ops[i];
            switch (op % 16) {
                case 0: file.ReadInt(i32); break;
                case 1: file.ReadUnsignedInt(u32); break;
                case 2: file.ReadShort(i16); break;
                case 3: file.ReadUnsignedShort(u16); break;
                case 4: file.ReadChar(c); break;
                case 5: file.ReadUnsignedChar(u8); break;
                case 6: file.ReadFloat(f); break;
                case 7: file.ReadBool(b); break;
                case 8: file.ReadString(s); break;
                case 9: file.ReadVec6(v6); break;
                case 10: file.ReadMat3(m); break;
                case 11: file.ReadBounds(bounds); break;
                case 12: file.ReadSyncId("fuzz", (op & 16) ? "hxFuzz" : nullptr); break;
                // The high four bits give lengths from -8 to 52, so negative and zero requests
                // occur and the largest still fits the 64-byte block.
                case 13: file.Read(block, static_cast<int>(op >> 4) * 4 - 8); break;
                // Offsets run from -8 to 7, and the origin is 0, 1 or 2.
                case 14: file.Seek(static_cast<int32_t>(op >> 4) - 8, (op >> 4) % 3); break;
                case 15: file.Rewind(); break;
            }
        }
    } catch (const hxException&) {
    }
    return 0;
}
