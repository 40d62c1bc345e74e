// hxFile_Common: the operations every file class shares, written once over Read, Write and Seek.
#include "framework/files/File.h"

#include "baselib/Lib.h"
#include "baselib/geometry/Bounds.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"
#include "framework/Common.h"

#include <bit>
#include <cstring>

// Typed values go to file as their packed floats.
static_assert(sizeof(hxVec2) == 8 && sizeof(hxVec3) == 12 && sizeof(hxVec4) == 16, "packed vectors");
static_assert(sizeof(hxVec5) == 20 && sizeof(hxVec6) == 24, "packed vectors");
// ReadFloats and WriteFloats treat these types as flat arrays of 4-byte floats, so padding inside
// one would shift everything after it in the file.
static_assert(sizeof(hxMat3) == 36, "three packed rows");

namespace {

constexpr int kFormatBufferSize = 4096;
// A stored string length grows the string by at most this much ahead of the bytes that came,
// so a corrupt length cannot make one huge allocation.
constexpr int32_t kStringReadStep = 65536;

// Reads straight into the caller's floats and then converts them in place from the file's
// little-endian order. The result is in bytes, so a whole hxVec3 gives 12. The conversion covers
// all the elements even after a short read.
int ReadFloats(hxFile* file, float* elements, int count) {
    int result = file->Read(elements, count * 4);
    LittleEndianArray(elements, 4, count);
    return result;
}

int WriteFloats(hxFile* file, const float* elements, int count) {
    // The caller's values must keep their own byte order, so a copy is converted. Nine floats fit
    // hxMat3, the largest type written here; a larger count would overrun the array.
    float copy[9];
    std::memcpy(copy, elements, static_cast<size_t>(count) * 4);
    LittleEndianArray(copy, 4, count);
    return file->Write(copy, count * 4);
}

// Appends one snPrintf piece in the room that is left; a cut piece keeps what fitted.
class hxFloatStringBuffer {
public:
    // Needs a size of at least 1 for the terminator; FS_WriteFloatString returns early below that.
    hxFloatStringBuffer(char* buffer_, int size_) : buffer(buffer_), size(size_) { buffer[0] = '\0'; }

    // The last byte is kept for the terminator: a buffer of 8 is full at index 7.
    bool Full() const { return index >= size - 1; }
    int Count() const { return index; }

    template <typename... Args>
    void Append(const char* format, Args... args) {
        if (Full()) return;
        // The room includes the terminator. With size 8 and index 3 there are 5 bytes left, so a
        // piece of seven characters is cut to four and index ends at 7, which is full.
        int left = size - index;
        int n = hxStr::snPrintf(buffer + index, left, format, args...);
        // snPrintf gives the room itself back when the piece did not fit and then holds one less.
        index += n >= left ? left - 1 : n;
    }

    void AppendChar(char c) {
        if (Full()) return;
        // The terminator is written again after each character, so the text can be used whenever
        // the loop stops.
        buffer[index++] = c;
        buffer[index] = '\0';
    }

private:
    char* buffer;
    int size;
    int index = 0;
};

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

// Walks the format once, taking one argument per conversion except "%%", and returns the number of
// characters stored. Once the buffer is full the walk ends, leaving the rest of the format and its
// arguments unread. A null format counts as empty.
int FS_WriteFloatString(char* buffer, int size, const char* fmt, va_list args) {
    if (size < 1) return 0;
    hxFloatStringBuffer out(buffer, size);
    const char* p = fmt ? fmt : "";
    while (*p && !out.Full()) {
        if (*p == '%') {
            // Collects the percent sign, flags, width and precision so the piece can be handed to
            // snPrintf unchanged. Length modifiers and "*" are not collected: in "%ld" the letter
            // is taken to be l, which ends in the error below, as does a percent sign at the end
            // of the format.
            hxStr conversion("%");
            ++p;
            while (*p && (std::strchr("0123456789#+-.", *p) != nullptr)) conversion.AppendChar(*p++);
            char letter = *p;
            if (letter) {
                conversion.AppendChar(letter);
                ++p;
            }
            switch (letter) {
                case '%':
                    out.AppendChar('%');
                    break;
                case 'e': case 'f': case 'g': case 'E': case 'G': {
                    double value = va_arg(args, double);
                    // More than two characters means flags, width or precision were given, and
                    // these are obeyed: "%.2f" prints as usual. A bare "%f", "%e" or "%g" gets the
                    // short form below instead.
                    if (conversion.Length() > 2) {
                        out.Append(conversion.Text(), value);
                    } else {
                        // Room for every finite double in "%1.10f": 309 digits, sign, point and 10.
                        char text[400];
                        hxStr::snPrintf(text, sizeof(text), "%1.10f", value);
                        // Trailing zeros go first, then a point left bare: 0.5 passes from
                        // "0.5000000000" to "0.5", and 100 from "100.0000000000" through "100." to
                        // "100". The decimal point stops the loop before it reaches the zeros of
                        // the whole part.
                        size_t n = std::strlen(text);
                        while (n > 0 && text[n - 1] == '0') text[--n] = '\0';
                        if (n > 0 && text[n - 1] == '.') text[--n] = '\0';
                        out.Append("%s", text);
                    }
                    break;
                }
                case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
                    out.Append(conversion.Text(), va_arg(args, int));
                    break;
                case 'c':
                    out.Append(conversion.Text(), va_arg(args, int) & 0xFF);
                    break;
                case 's':
                    out.Append(conversion.Text(), va_arg(args, const char*));
                    break;
                default:
                    hxLib::commonService->Error("FS_WriteFloatString: invalid format %s", conversion.Text());
                    return out.Count();
            }
        } else if (*p == '\\') {
            // These are escapes still spelled as a backslash and a letter in the format at run
            // time. A real newline character takes the plain branch further down.
            char escape = p[1];
            switch (escape) {
                case '\\': out.AppendChar('\\'); break;
                case 'n': out.AppendChar('\n'); break;
                case 't': out.AppendChar('\t'); break;
                case 'v': out.AppendChar('\v'); break;
                default:
                    // A backslash at the end of the format also lands here, because the terminator
                    // matches no case. Returning keeps the step of two from passing the end of the
                    // text.
                    hxLib::commonService->Error("FS_WriteFloatString: unknown escape character '%c'", escape);
                    return out.Count();
            }
            p += 2;
        } else {
            out.AppendChar(*p++);
        }
    }
    return out.Count();
}

// Works only as far as the class can seek; hxDemoFile, for one, answers -1.
int hxFile_Common::Rewind() { return Seek(0, FS_SEEK_SET); }

int hxFile_Common::Printf(const char* fmt, ...) {
    char buffer[kFormatBufferSize];
    va_list args;
    va_start(args, fmt);
    hxStr::FormatBounded(buffer, kFormatBufferSize - 1, fmt, args);
    va_end(args);
    hxStr text(buffer);
    // Line ends are widened after formatting, in a string that can grow beyond the buffer. "a\n"
    // is therefore written as three bytes, and the result counts the added carriage return.
    // VPrintf and WriteFloatString leave line ends as they are.
    text.Replace("\n", "\r\n");
    return Write(text.Text(), text.Length());
}

int hxFile_Common::VPrintf(const char* fmt, va_list args) {
    char buffer[kFormatBufferSize];
    int length = hxStr::FormatBounded(buffer, kFormatBufferSize - 1, fmt, args);
    // A cut text still holds what fitted, terminated.
    if (length < 0) length = static_cast<int>(std::strlen(buffer));
    return Write(buffer, length);
}

#pragma GCC diagnostic pop

int hxFile_Common::WriteFloatString(const char* fmt, ...) {
    char buffer[kFormatBufferSize];
    va_list args;
    va_start(args, fmt);
    int length = FS_WriteFloatString(buffer, kFormatBufferSize, fmt, args);
    va_end(args);
    return Write(buffer, length);
}

// Returns the bytes read, so 4 means success. The value is converted even after a short read;
// callers that go on regardless preset it to 0, which is the same in either byte order. The other
// multi-byte readers below follow the same pattern.
int hxFile_Common::ReadInt(int32_t& value) {
    int result = Read(&value, 4);
    value = LittleEndianLong(value);
    return result;
}

int hxFile_Common::ReadUnsignedInt(uint32_t& value) {
    int result = Read(&value, 4);
    // The swap works on signed values; the casts only carry the bits through it.
    value = static_cast<uint32_t>(LittleEndianLong(static_cast<int32_t>(value)));
    return result;
}

int hxFile_Common::ReadShort(int16_t& value) {
    int result = Read(&value, 2);
    value = static_cast<int16_t>(LittleEndianShort(value));
    return result;
}

int hxFile_Common::ReadUnsignedShort(uint16_t& value) {
    int result = Read(&value, 2);
    value = static_cast<uint16_t>(LittleEndianShort(static_cast<int16_t>(value)));
    return result;
}

int hxFile_Common::ReadChar(char& value) { return Read(&value, 1); }

int hxFile_Common::ReadUnsignedChar(uint8_t& value) { return Read(&value, 1); }

int hxFile_Common::ReadFloat(float& value) {
    int result = Read(&value, 4);
    value = LittleEndianFloat(value);
    return result;
}

int hxFile_Common::ReadBool(bool& value) {
    // The target is only stored to: a caller may hand it over uninitialised, and a failed read
    // leaves it as it was.
    uint8_t byte = 0;
    int result = ReadUnsignedChar(byte);
    if (result == 1) value = byte != 0;
    return result;
}

// Reads what WriteString wrote: a four-byte length, then that many characters with no terminator.
// The result counts the characters alone, without the length.
int hxFile_Common::ReadString(hxStr& string) {
    static const char spaces[] = "                                                                ";
    constexpr int32_t kSpaces = sizeof(spaces) - 1;

    // A missing or negative length leaves the string as it was, while a length of 0 empties it;
    // both return 0.
    int32_t length = 0;
    // Without a whole length there is nothing to read, as for a negative one.
    if (ReadInt(length) != 4 || length < 0) return 0;
    string.SetEmpty();
    int total = 0;
    while (string.Length() < length) {
        int32_t start = string.Length();
        // A length of 150000 is read in steps of 65536, 65536 and 18928.
        int32_t step = length - start < kStringReadStep ? length - start : kStringReadStep;
        // Grown by doubling: a long string read in steps costs time linear in its length.
        string.ReserveToAppend(step);
        // Filling with spaces first makes the string long enough for Read to store the step
        // directly into it.
        for (int32_t filled = 0; filled < step; filled += kSpaces) {
            string.AppendCounted(spaces, step - filled < kSpaces ? step - filled : kSpaces);
        }
        int got = Read(&string[start], step);
        // A negative result from Read is kept out of the total, and the test below then ends the
        // loop.
        if (got > 0) total += got;
        // A short read ends the string after this step; what did not come stays spaces.
        if (got < step) break;
    }
    return total;
}

int hxFile_Common::ReadVec2(hxVec2& vec) { return ReadFloats(this, vec.ToFloatPtr(), 2); }
int hxFile_Common::ReadVec3(hxVec3& vec) { return ReadFloats(this, vec.ToFloatPtr(), 3); }
int hxFile_Common::ReadVec4(hxVec4& vec) { return ReadFloats(this, vec.ToFloatPtr(), 4); }
int hxFile_Common::ReadVec5(hxVec5& vec) { return ReadFloats(this, vec.ToFloatPtr(), 5); }
int hxFile_Common::ReadVec6(hxVec6& vec) { return ReadFloats(this, vec.ToFloatPtr(), 6); }
int hxFile_Common::ReadMat3(hxMat3& mat) { return ReadFloats(this, mat.ToFloatPtr(), 9); }

// The second corner is stored before the first, here and in WriteBounds. Changing the order in one
// of them would exchange the corners. A full read returns 24.
int hxFile_Common::ReadBounds(hxBounds& bounds) {
    int result = ReadVec3(bounds[1]);
    return result + ReadVec3(bounds[0]);
}

// Converts a copy to little-endian order, so files are the same whatever the machine's own order.
int hxFile_Common::WriteInt(int32_t value) {
    int32_t v = LittleEndianLong(value);
    return Write(&v, 4);
}

int hxFile_Common::WriteUnsignedInt(uint32_t value) {
    int32_t v = LittleEndianLong(static_cast<int32_t>(value));
    return Write(&v, 4);
}

int hxFile_Common::WriteShort(int16_t value) {
    int16_t v = static_cast<int16_t>(LittleEndianShort(value));
    return Write(&v, 2);
}

int hxFile_Common::WriteUnsignedShort(uint16_t value) {
    int16_t v = static_cast<int16_t>(LittleEndianShort(static_cast<int16_t>(value)));
    return Write(&v, 2);
}

int hxFile_Common::WriteChar(char value) { return Write(&value, 1); }

int hxFile_Common::WriteUnsignedChar(uint8_t value) { return Write(&value, 1); }

int hxFile_Common::WriteFloat(float value) {
    float v = LittleEndianFloat(value);
    return Write(&v, 4);
}

int hxFile_Common::WriteBool(bool value) { return WriteUnsignedChar(value ? 1 : 0); }

// A null pointer is written like an empty string, as a length of 0. "abc" takes seven bytes in the
// file, but the result is 3, because the four bytes of the length are not counted.
int hxFile_Common::WriteString(const char* string) {
    if (!string) string = "";
    int length = static_cast<int>(std::strlen(string));
    WriteInt(length);
    return Write(string, length);
}

int hxFile_Common::WriteVec2(const hxVec2& vec) { return WriteFloats(this, vec.ToFloatPtr(), 2); }
int hxFile_Common::WriteVec3(const hxVec3& vec) { return WriteFloats(this, vec.ToFloatPtr(), 3); }
int hxFile_Common::WriteVec4(const hxVec4& vec) { return WriteFloats(this, vec.ToFloatPtr(), 4); }
int hxFile_Common::WriteVec5(const hxVec5& vec) { return WriteFloats(this, vec.ToFloatPtr(), 5); }
int hxFile_Common::WriteVec6(const hxVec6& vec) { return WriteFloats(this, vec.ToFloatPtr(), 6); }
int hxFile_Common::WriteMat3(const hxMat3& mat) { return WriteFloats(this, mat.ToFloatPtr(), 9); }

int hxFile_Common::WriteBounds(const hxBounds& bounds) {
    int result = WriteVec3(bounds[1]);
    return result + WriteVec3(bounds[0]);
}

// Writes one text line per row: the prefix if there is one, then each value followed by a space.
// The values lie row after row, so the caller must supply numRows times numColumns of them.
void hxFile_Common::WriteValueTable(int numColumns, const uint32_t* columnDescriptors, int numRows,
                                    const uint32_t* values, const char* rowPrefix) {
    // With no columns the two pointers are not used and may be null; the rows then hold just the
    // prefix and the line end.
    if (numColumns > 0 && (!columnDescriptors || !values)) return;
    for (int row = 0; row < numRows; row++) {
        // The prefix goes out as it stands: a conversion in it would take arguments nobody passed.
        if (rowPrefix) WriteFloatString("%s", rowPrefix);
        for (int column = 0; column < numColumns; column++) {
            uint32_t value = *values++;
            // This bit marks a column whose 32 bits are a float, so the pattern is reinterpreted,
            // not converted: 0x3F800000 prints as "1". Without the bit it prints as the unsigned
            // number 1065353216.
            if (columnDescriptors[column] & 0x80) {
                WriteFloatString("%f ", static_cast<double>(std::bit_cast<float>(value)));
            } else {
                WriteFloatString("%u ", value);
            }
        }
        WriteFloatString("\n");
    }
}

int hxFile_Common::WriteSyncId() { return WriteInt(FILE_SYNC_ID); }

// Must be called at the same point of the stream as WriteSyncId. If the reader has taken more or
// fewer bytes than were written, the four bytes found here will normally differ, and the error
// names the place through detail and, when given, className.
void hxFile_Common::ReadSyncId(const char* detail, const char* className) {
    int32_t value = 0;
    ReadInt(value);
    if (value == FILE_SYNC_ID) return;
    if (className) {
        hxLib::commonService->Error("File synchronisation problem: %s in class %s", detail, className);
    } else {
        hxLib::commonService->Error("File synchronisation problem: %s", detail);
    }
}
