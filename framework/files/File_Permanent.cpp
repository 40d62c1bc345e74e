// hxFile_Permanent and hxFile_ASCII: files on disk over the platform layer's stdio streams,
// the second writing a readable dump of typed values.
#include "framework/files/File.h"

#include "baselib/Lib.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"
#include "sys/Sys.h"

#include <cstring>

namespace {

// Reads and writes disk files through the system service's streams, and offers a variant that
// writes typed values as readable text. hxFile_Permanent repeats short transfers until the request
// is met or the stream stops giving, and its destructor closes the stream. hxFile_ASCII sends its
// text through the same Write but turns plain byte blocks into hex. Its nesting counter tells the
// two apart: while it is not zero, bytes pass through unchanged.
void CountRead(int bytes) {
    if (hxLib::fileService) hxLib::fileService->AddToReadCounter(bytes);
}

// Makes the widening to double explicit for the %f arguments of the dump lines.
double D(float value) { return static_cast<double>(value); }

}  // namespace

hxFile_Permanent::hxFile_Permanent() : name("invalid"), fullPath("invalid") {}

// Deleting the object closes the stream. The test matters because AttachOSFile deletes a file
// whose open failed, with no handle set.
hxFile_Permanent::~hxFile_Permanent() {
    if (handle) hxLib::systemService->FileClose(handle);
}

// Returns the number of bytes delivered, which is less than len only at the end of the data or on
// an error. With 30 bytes left and 100 asked for, the stream gives 30, then 0, then 0 again, and
// the result is 30.
int hxFile_Permanent::Read(void* buffer, int len) {
    if (!(mode & FS_READ)) {
        hxLib::commonService->FatalError("hxFile_Permanent::Read: %s not opened in read mode", name.Text());
        return 0;
    }
    if (!handle || len <= 0) return 0;
    char* out = static_cast<char*>(buffer);
    int remaining = len;
    bool triedOnce = false;
    while (remaining > 0) {
        int read = hxLib::systemService->FileRead(out, 1, remaining, handle);
        // One read of 0 bytes is forgiven: it falls through, changes nothing and the loop asks
        // again. The second one in the same call counts as the end.
        if (read == 0) {
            if (triedOnce) {
                CountRead(len - remaining);
                return len - remaining;
            }
            triedOnce = true;
        }
        if (read == -1) {
            hxLib::commonService->FatalError("hxFile_Permanent::Read: -1 bytes read from %s", name.Text());
            return 0;
        }
        remaining -= read;
        out += read;
    }
    CountRead(len);
    return len;
}

// Returns len or 0, never a part. After a failure some bytes may already be out and counted in
// fileSize, so 0 does not mean that the file is untouched.
int hxFile_Permanent::Write(const void* buffer, int len) {
    if (!(mode & FS_WRITE)) {
        hxLib::commonService->FatalError("hxFile_Permanent::Write: %s not opened in write mode", name.Text());
        return 0;
    }
    if (!handle || len <= 0) return 0;
    const char* in = static_cast<const char*>(buffer);
    int remaining = len;
    bool triedOnce = false;
    while (remaining > 0) {
        int written = hxLib::systemService->FileWrite(in, 1, remaining, handle);
        // As in Read, a first result of 0 gets one more try before the write is given up.
        if (written == 0) {
            if (triedOnce) {
                hxLib::commonService->Printf("hxFile_Permanent::Write: 0 bytes written to %s\n", name.Text());
                return 0;
            }
            triedOnce = true;
        }
        if (written == -1) {
            hxLib::commonService->Printf("hxFile_Permanent::Write: -1 bytes written to %s\n", name.Text());
            return 0;
        }
        remaining -= written;
        in += written;
        fileSize += written;
    }
    // Set by OpenFileAppend's sync argument, so that each finished write leaves the stream's
    // buffer at once, at the cost of a flush per call.
    if (handleSync) hxLib::systemService->FileFlush(handle);
    return len;
}

uint32_t hxFile_Permanent::Timestamp() { return handle ? hxLib::systemService->FileTimeStamp(handle) : 0; }

int hxFile_Permanent::Tell() { return handle ? hxLib::systemService->FileTell(handle) : 0; }

// Asks for an unbuffered stream, a setting that stays for later writes, where Flush below is a
// single flush.
void hxFile_Permanent::ForceFlush() {
    if (handle) hxLib::systemService->FileSetBuffering(handle, nullptr, SYS_BUFFER_NONE, 0);
}

void hxFile_Permanent::Flush() {
    if (handle) hxLib::systemService->FileFlush(handle);
}

// FS_SEEK_END takes a distance back from the end: offset 10 in a 100-byte file is passed on as -10
// and lands at 90. A positive offset therefore never leads past the end.
int hxFile_Permanent::Seek(int32_t offset, int origin) {
    int osOrigin;
    switch (origin) {
        case FS_SEEK_CUR: osOrigin = SYS_SEEK_CUR; break;
        case FS_SEEK_END:
            // Counted back from the end, as for every file; the OS counts forward.
            if (offset == INT32_MIN) return -1;
            // INT32_MIN has been turned away above because its negation, 2147483648, does not fit
            // in 32 bits.
            offset = -offset;
            osOrigin = SYS_SEEK_END;
            break;
        case FS_SEEK_SET: osOrigin = SYS_SEEK_SET; break;
        default:
            hxLib::commonService->FatalError("hxFile_Permanent::Seek: bad origin for %s\n", name.Text());
            return -1;
    }
    if (!handle) return -1;
    return hxLib::systemService->FileSeek(handle, offset, osOrigin);
}

int hxFile_ASCII::Read(void*, int) { return 0; }

// Dumps a block as one line with its length and lower-case hex digits: the bytes 0x3a 0x07 give
// "len=2  3a07". It returns 0 like the typed writes, so a caller cannot compare the result with
// len.
int hxFile_ASCII::Write(const void* buffer, int len) {
    // Text from a dump line arrives here with nesting raised and goes out as it is; otherwise it
    // would be turned into hex itself, which would start another line.
    if (nesting) return hxFile_Permanent::Write(buffer, len);
    nesting = 1;
    WriteFloatString("len=%d  ", len);
    static const char digits[] = "0123456789abcdef";
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    // Room for 512 bytes at two digits each. As used grows by 2 and the size is even, it hits the
    // size exactly and the equality test below cannot miss it.
    char hex[1024];
    int used = 0;
    for (int i = 0; i < len; i++) {
        hex[used++] = digits[bytes[i] >> 4];
        hex[used++] = digits[bytes[i] & 15];
        if (used == static_cast<int>(sizeof(hex))) {
            hxFile_Permanent::Write(hex, used);
            used = 0;
        }
    }
    // Writes the rest that did not fill the buffer: 600 bytes give one full block of 1024 digits
    // and then 176 here.
    if (used) hxFile_Permanent::Write(hex, used);
    WriteFloatString("\r\n");
    // Reset only after the line end is out, as that text also has to pass through unchanged.
    nesting = 0;
    return 0;
}

// A dump cannot be read back. These reads leave the caller's variable as it was and return 0, so
// it must hold a usable value beforehand.
int hxFile_ASCII::ReadInt(int32_t&) { return 0; }
int hxFile_ASCII::ReadUnsignedInt(uint32_t&) { return 0; }
int hxFile_ASCII::ReadShort(int16_t&) { return 0; }
int hxFile_ASCII::ReadUnsignedShort(uint16_t&) { return 0; }
int hxFile_ASCII::ReadChar(char&) { return 0; }
int hxFile_ASCII::ReadUnsignedChar(uint8_t&) { return 0; }
int hxFile_ASCII::ReadFloat(float&) { return 0; }
int hxFile_ASCII::ReadBool(bool&) { return 0; }
int hxFile_ASCII::ReadString(hxStr&) { return 0; }
int hxFile_ASCII::ReadVec2(hxVec2&) { return 0; }
int hxFile_ASCII::ReadVec3(hxVec3&) { return 0; }
int hxFile_ASCII::ReadVec4(hxVec4&) { return 0; }
int hxFile_ASCII::ReadVec5(hxVec5&) { return 0; }
int hxFile_ASCII::ReadVec6(hxVec6&) { return 0; }
int hxFile_ASCII::ReadMat3(hxMat3&) { return 0; }

// Each typed write is one line of the dump and reports 0 bytes.
#define HX_ASCII_LINE(...)            \
    do {                              \
        nesting++;                    \
        WriteFloatString(__VA_ARGS__); \
        nesting--;                    \
        return 0;                     \
    } while (0)

// The macro contains the return, so nothing placed after it would run. It counts nesting up and
// down instead of setting it, which keeps an outer raised value intact.
int hxFile_ASCII::WriteInt(int32_t value) { HX_ASCII_LINE("Integer: %d\r\n", value); }
int hxFile_ASCII::WriteUnsignedInt(uint32_t value) { HX_ASCII_LINE("Unsigned: %u\r\n", value); }
int hxFile_ASCII::WriteShort(int16_t value) { HX_ASCII_LINE("Short: %d\r\n", static_cast<int>(value)); }
int hxFile_ASCII::WriteUnsignedShort(uint16_t value) {
    HX_ASCII_LINE("Unsigned Short: %u\r\n", static_cast<unsigned>(value));
}
// Whether plain char is signed depends on the platform; through signed char the byte 0xff prints
// as -1 everywhere.
int hxFile_ASCII::WriteChar(char value) { HX_ASCII_LINE("Char: %d\r\n", static_cast<int>(static_cast<signed char>(value))); }
int hxFile_ASCII::WriteUnsignedChar(uint8_t value) { HX_ASCII_LINE("Byte: %u\r\n", static_cast<unsigned>(value)); }
// %f keeps six decimals, so 0.1 shows as 0.100000 and a value such as 0.0000001 as 0.000000.
int hxFile_ASCII::WriteFloat(float value) { HX_ASCII_LINE("Float: %f\r\n", D(value)); }
int hxFile_ASCII::WriteBool(bool value) { HX_ASCII_LINE("Bool: %s\r\n", value ? "true" : "false"); }
int hxFile_ASCII::WriteString(const char* string) {
    // strlen and %s need a real string, so null is dumped as an empty one with len=0.
    if (!string) string = "";
    // The string goes in unescaped and may hold line breaks of its own; the length before it tells
    // where it ends.
    HX_ASCII_LINE("String: len=%d %s\r\n", static_cast<int>(std::strlen(string)), string);
}
int hxFile_ASCII::WriteVec2(const hxVec2& v) { HX_ASCII_LINE("Vec2: %f %f\r\n", D(v[0]), D(v[1])); }
int hxFile_ASCII::WriteVec3(const hxVec3& v) { HX_ASCII_LINE("Vec3: %f %f %f\r\n", D(v[0]), D(v[1]), D(v[2])); }
int hxFile_ASCII::WriteVec4(const hxVec4& v) {
    HX_ASCII_LINE("Vec4: %f %f %f %f\r\n", D(v[0]), D(v[1]), D(v[2]), D(v[3]));
}
int hxFile_ASCII::WriteVec5(const hxVec5& v) {
    HX_ASCII_LINE("Vec5: %f %f %f %f %f\r\n", D(v[0]), D(v[1]), D(v[2]), D(v[3]), D(v[4]));
}
int hxFile_ASCII::WriteVec6(const hxVec6& v) {
    HX_ASCII_LINE("Vec6: %f %f %f %f %f %f\r\n", D(v[0]), D(v[1]), D(v[2]), D(v[3]), D(v[4]), D(v[5]));
}
int hxFile_ASCII::WriteMat3(const hxMat3& m) {
    HX_ASCII_LINE("Mat3: ( %f %f %f ) ( %f %f %f ) ( %f %f %f )\r\n", D(m[0][0]), D(m[0][1]), D(m[0][2]), D(m[1][0]),
                  D(m[1][1]), D(m[1][2]), D(m[2][0]), D(m[2][1]), D(m[2][2]));
}

#undef HX_ASCII_LINE

// Writes a divider line. Unlike the typed writes it returns what WriteFloatString reports instead
// of 0, which is why it does not use the macro.
int hxFile_ASCII::WriteSyncId() {
    nesting++;
    int count = WriteFloatString("==========\r\n");
    nesting--;
    return count;
}
