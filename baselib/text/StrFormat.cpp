// printf-style helpers of hxStr: bounded copies into fixed arrays, the rotating temporary
// buffers, printing into strings, float lists, grouped integers and sizes in units of 1024.
#include "baselib/text/Str.h"

#include "baselib/Lib.h"
#include "framework/Common.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t kTempBufferCount = 8;
constexpr int32_t kFloatBufferCount = 4;
constexpr int32_t kTempBufferSize = 16384;
constexpr int32_t kPrintBufferSize = 32000;

// Shared by every caller; the module runs on one thread.
char tempBuffers[kTempBufferCount][kTempBufferSize];
int32_t tempIndex = 0;
char floatBuffers[kFloatBufferCount][kTempBufferSize];
int32_t floatIndex = 0;

// Removes trailing zeros and then trailing points in front of position n; returns the new n.
int32_t StripTrailingZeros(char* text, int32_t n) {
    while (n > 0 && text[n - 1] == '0') {
        text[--n] = '\0';
    }
    while (n > 0 && text[n - 1] == '.') {
        text[--n] = '\0';
    }
    return n;
}

}  // namespace

hxStr::NumberGroup hxStr::NumberGroups[3] = {{1000000000, 0}, {1000000, 0}, {1000, 0}};

const char* const hxStr::UnitNames[2][4] = {
    {"B", "KB", "MB", "GB"},
    {"B/s", "KB/s", "MB/s", "GB/s"},
};

void hxStr::Copynz(char* destination, const char* source, int32_t size) {
    if (!source) {
        hxLib::commonService->DeveloperWarning("hxStr::Copynz: NULL src");
        return;
    }
    if (size < 1) {
        hxLib::commonService->DeveloperWarning("hxStr::Copynz: destsize < 1");
        return;
    }
    // strncpy's bytes (the text, zeros up to size - 1, and the last zero) from the text's length
    // and two block operations; memmove, as a caller may copy a slot onto itself.
    const size_t limit = static_cast<size_t>(size) - 1;
    const size_t length = strnlen(source, limit);
    std::memmove(destination, source, length);
    std::memset(destination + length, 0, limit - length + 1);
}

void hxStr::Append(char* destination, int32_t size, const char* source) {
    // An unterminated array must not be read past its size.
    int32_t l = size > 0 ? static_cast<int32_t>(strnlen(destination, size)) : 0;
    if (l >= size) {
        hxLib::commonService->Error("hxStr::Append: already overflowed");
    }
    Copynz(destination + l, source, size - l);
}

int32_t hxStr::snPrintf(char* destination, int32_t size, const char* format, ...) {
    char buffer[kPrintBufferSize];
    va_list args;
    va_start(args, format);
    int32_t n = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (n < 0 || n >= kPrintBufferSize) {
        hxLib::commonService->Error("hxStr::snPrintf: overflowed buffer");
        // Should the error come back, go on with what the buffer holds.
        if (n < 0) {
            buffer[0] = '\0';
            n = 0;
        } else {
            n = kPrintBufferSize - 1;
        }
    }
    if (n >= size) {
        hxLib::commonService->DeveloperWarning("hxStr::snPrintf: overflow of %i in %i\n", n, size);
        n = size;
    }
    Copynz(destination, buffer, size);
    return n;
}

int32_t hxStr::FormatBounded(char* destination, int32_t size, const char* format, va_list args) {
    if (size < 1) {
        return -1;
    }
    int32_t n = std::vsnprintf(destination, size, format, args);
    destination[size - 1] = '\0';
    if (n < 0 || n >= size) {
        return -1;
    }
    return n;
}

char* FormatTemp(const char* format, ...) {
    char* buffer = tempBuffers[tempIndex];
    tempIndex = (tempIndex + 1) & (kTempBufferCount - 1);
    va_list args;
    va_start(args, format);
    // A text too long for the buffer is cut; vsnprintf never writes past it.
    int n = std::vsnprintf(buffer, kTempBufferSize, format, args);
    va_end(args);
    if (n < 0) {
        buffer[0] = '\0';
    }
    return buffer;
}

int32_t FormatToStrV(hxStr& string, const char* format, va_list args) {
    char buffer[kPrintBufferSize];
    int32_t n = std::vsnprintf(buffer, kPrintBufferSize - 1, format, args);
    buffer[kPrintBufferSize - 2] = '\0';
    buffer[kPrintBufferSize - 1] = '\0';
    if (n < 0) {
        buffer[0] = '\0';
    }
    string.Assign(buffer);
    if (n < 0 || n >= kPrintBufferSize - 1) {
        return -1;
    }
    return n;
}

int32_t FormatToStr(hxStr& string, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int32_t n = FormatToStrV(string, format, args);
    va_end(args);
    return n;
}

// Each value is printed straight into the buffer; only a value that does not fit goes through
// snPrintf, whose cut and warning are then the same as for every value.
const char* hxStr::FormatFloatArray(const float* values, int32_t count, int32_t precision) {
    char* buffer = floatBuffers[floatIndex];
    floatIndex = (floatIndex + 1) & (kFloatBufferCount - 1);
    // A negative precision would make an invalid conversion.
    if (precision < 0) {
        precision = 0;
    }
    // "%.2147483647f" and its spaced form fit 16 bytes, so these are never cut.
    char format[16];
    std::snprintf(format, sizeof(format), "%%.%df", precision);
    int32_t n = std::snprintf(buffer, kTempBufferSize, format, static_cast<double>(values[0]));
    if (n < 0 || n >= kTempBufferSize) {
        n = snPrintf(buffer, kTempBufferSize, format, static_cast<double>(values[0]));
        if (n >= kTempBufferSize) {
            return buffer;
        }
    }
    if (precision > 0) {
        n = StripTrailingZeros(buffer, n);
    }
    std::snprintf(format, sizeof(format), " %%.%df", precision);
    for (int32_t i = 1; i < count; i++) {
        int32_t space = kTempBufferSize - n;
        int32_t printed = std::snprintf(buffer + n, static_cast<size_t>(space), format, static_cast<double>(values[i]));
        if (printed < 0 || printed >= space) {
            printed = snPrintf(buffer + n, space, format, static_cast<double>(values[i]));
        }
        if (printed >= space) {
            // Cut (and warned about) by snPrintf; the buffer is full.
            break;
        }
        n += printed;
        if (precision > 0) {
            n = StripTrailingZeros(buffer, n);
        }
    }
    return buffer;
}

// Divided by 1024 once for each threshold (1024, 1024^2, 1024^3 bytes) the count exceeds.
hxStr hxStr::FormatSize(int32_t bytes) {
    static const char* const units[] = {"B", "KB", "MB", "GB"};
    float value = float(bytes);
    int unit = 0;
    for (int64_t threshold = 1024; unit < 3 && int64_t(bytes) > threshold; threshold *= 1024) {
        value /= 1024.0f;
        unit++;
    }
    char text[64];
    std::snprintf(text, sizeof(text), "%.2f %s", double(value), units[unit]);
    return hxStr(text);
}

hxStr hxStr::FormatNumber(int32_t value) {
    for (NumberGroup& group : NumberGroups) {
        group.count = 0;
    }
    for (;;) {
        NumberGroup* found = nullptr;
        for (NumberGroup& group : NumberGroups) {
            if (group.divisor <= value) {
                found = &group;
                break;
            }
        }
        if (!found) {
            break;
        }
        found->count++;
        value -= found->divisor;
    }
    hxStr result;
    bool started = false;
    for (const NumberGroup& group : NumberGroups) {
        if (group.count != 0) {
            result.AppendText(FormatTemp(started ? "%3.3i," : "%i,", group.count));
            started = true;
        } else if (started) {
            result.AppendText(FormatTemp("%3.3i,", 0));
        }
    }
    result.AppendText(FormatTemp(started ? "%3.3i" : "%i", value));
    while (result.Length() < 11) {
        result.InsertChar(' ', 0);
    }
    return result;
}

void hxStr::FormatInUnit(const char* format, float value, int32_t unit, int32_t measure) {
    // Keep the table lookups inside the tables.
    if (unit < 0) {
        unit = 0;
    } else if (unit > 3) {
        unit = 3;
    }
    measure = (measure == 1) ? 1 : 0;
    float divisor = static_cast<float>(1u << (10 * unit));
    FormatToStr(*this, format, static_cast<double>(value / divisor));
    AppendChar(' ');
    AppendText(UnitNames[measure][unit]);
}

int32_t hxStr::FormatInBestUnit(const char* format, float value, int32_t measure) {
    // Float comparisons only: a NaN stays in bytes, an infinity goes to the largest unit.
    int32_t unit = 1;
    while (unit < 4 && value > static_cast<float>(1u << (10 * unit))) {
        unit++;
    }
    unit--;
    FormatInUnit(format, value, unit, measure);
    return unit;
}
