// hxStr storage, lifecycle, assignment, appending, case tables, comparisons, search and substrings.
#include "baselib/text/Str.h"

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// Strings take their blocks straight from the system allocator; this pair is the one place that knows.
char* AllocStrBlock(int32_t size) {
    return new char[size];
}

void FreeStrBlock(char* block) {
    delete[] block;
}

// The C library's toupper is undefined for negative chars; only 'a'-'z' change under it anyway.
inline char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}

// Meant for a difference that is not 0, since 0 would give -1; CompareTexts handles equal
// characters before it calls this.
inline int SignOf(int d) {
    return d > 0 ? 1 : -1;
}

// The four comparisons share one loop; a negative limit never matches the count.
template <bool kNoCase>
int CompareTexts(const char* a, const char* b, int32_t n) {
    int32_t count = 0;
    for (;;) {
        // The limit is tested before either text is read, so n = 0 gives 0 without touching them.
        // A negative n leaves the NUL as the only end.
        if (count == n) {
            return 0;
        }
        // As signed values, bytes from 0x80 up are negative and sort before all ASCII characters,
        // even before the NUL that ends a shorter text.
        int c1 = static_cast<signed char>(*a++);
        int c2 = static_cast<signed char>(*b++);
        int d = c1 - c2;
        count++;
        if (d == 0) {
            if (c1 == 0) {
                return 0;
            }
            continue;
        }
        // Moves the difference to what it would be in lower case. 'A' against 'a' is 65 - 97 =
        // -32, and adding 32 gives 0, a match. For 'A' against 'B' both steps apply and cancel,
        // leaving -1. The order is therefore that of lower case: 'Z' sorts after '_', although its
        // own code is smaller.
        if (kNoCase) {
            if (c1 >= 'A' && c1 <= 'Z') {
                d += 'a' - 'A';
                if (d == 0) {
                    continue;
                }
            }
            if (c2 >= 'A' && c2 <= 'Z') {
                d -= 'a' - 'A';
                if (d == 0) {
                    continue;
                }
            }
        }
        return SignOf(d);
    }
}

}  // namespace

// Letters and their case, indexed by the unsigned character; 0 marks a character that is no letter.
const char hxStr::LowerCaseTable[256] = {
    '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00',
    '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00',
    '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00',
    '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00',
    '\x00', '\x61', '\x62', '\x63', '\x64', '\x65', '\x66', '\x67', '\x68', '\x69', '\x6A', '\x6B', '\x6C', '\x6D', '\x6E', '\x6F',
    '\x70', '\x71', '\x72', '\x73', '\x74', '\x75', '\x76', '\x77', '\x78', '\x79', '\x7A', '\x00', '\x00', '\x00', '\x00', '\x00',
    '\x00', '\x61', '\x62', '\x63', '\x64', '\x65', '\x66', '\x67', '\x68', '\x69', '\x6A', '\x6B', '\x6C', '\x6D', '\x6E', '\x6F',
    '\x70', '\x71', '\x72', '\x73', '\x74', '\x75', '\x76', '\x77', '\x78', '\x79', '\x7A', '\x00', '\x00', '\x00', '\x00', '\x00',
    '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x9A', '\x00', '\x9C', '\x9D', '\x9E', '\x9F',
    '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x9A', '\x00', '\x9C', '\x9D', '\x9E', '\x9F',
    '\x00', '\x00', '\x00', '\xB3', '\x00', '\xB9', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\xAF',
    '\x00', '\x00', '\x00', '\xB3', '\x00', '\x00', '\x00', '\x00', '\x00', '\xB9', '\x00', '\x00', '\x00', '\x00', '\x00', '\xAF',
    '\xE0', '\xE1', '\xE2', '\xE3', '\xE4', '\xE5', '\xE6', '\xE7', '\xE8', '\xE9', '\xEA', '\xEB', '\xEC', '\xED', '\xEE', '\xEF',
    '\xF0', '\xF1', '\xF2', '\xF3', '\xF4', '\xF5', '\xF6', '\x00', '\xF8', '\xF9', '\xFA', '\xFB', '\xFC', '\xFD', '\xFE', '\xDF',
    '\xE0', '\xE1', '\xE2', '\xE3', '\xE4', '\xE5', '\xE6', '\xE7', '\xE8', '\xE9', '\xEA', '\xEB', '\xEC', '\xED', '\xEE', '\xEF',
    '\xF0', '\xF1', '\xF2', '\xF3', '\xF4', '\xF5', '\xF6', '\x00', '\xF8', '\xF9', '\xFA', '\xFB', '\xFC', '\xFD', '\xFE', '\xDF',
};

const char hxStr::UpperCaseTable[256] = {
    '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00',
    '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00',
    '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00',
    '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00',
    '\x00', '\x41', '\x42', '\x43', '\x44', '\x45', '\x46', '\x47', '\x48', '\x49', '\x4A', '\x4B', '\x4C', '\x4D', '\x4E', '\x4F',
    '\x50', '\x51', '\x52', '\x53', '\x54', '\x55', '\x56', '\x57', '\x58', '\x59', '\x5A', '\x00', '\x00', '\x00', '\x00', '\x00',
    '\x00', '\x41', '\x42', '\x43', '\x44', '\x45', '\x46', '\x47', '\x48', '\x49', '\x4A', '\x4B', '\x4C', '\x4D', '\x4E', '\x4F',
    '\x50', '\x51', '\x52', '\x53', '\x54', '\x55', '\x56', '\x57', '\x58', '\x59', '\x5A', '\x00', '\x00', '\x00', '\x00', '\x00',
    '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x8A', '\x00', '\x8C', '\x8D', '\x8E', '\x8E',
    '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x8A', '\x00', '\x8C', '\x8D', '\x8E', '\x8F',
    '\x00', '\x00', '\x00', '\xA3', '\x00', '\xA5', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\xBF',
    '\x00', '\x00', '\x00', '\xA3', '\x00', '\x00', '\x00', '\x00', '\x00', '\xA5', '\x00', '\x00', '\x00', '\x00', '\x00', '\xBF',
    '\xC0', '\xC1', '\xC2', '\xC3', '\xC4', '\xC5', '\xC6', '\xC7', '\xC8', '\xC9', '\xCA', '\xCB', '\xCC', '\xCD', '\xCE', '\xCF',
    '\xD0', '\xD1', '\xD2', '\xD3', '\xD4', '\xD5', '\xD6', '\x00', '\xD8', '\xD9', '\xDA', '\xDB', '\xDC', '\xDD', '\xDE', '\xDF',
    '\xC0', '\xC1', '\xC2', '\xC3', '\xC4', '\xC5', '\xC6', '\xC7', '\xC8', '\xC9', '\xCA', '\xCB', '\xCC', '\xCD', '\xCE', '\xCF',
    '\xD0', '\xD1', '\xD2', '\xD3', '\xD4', '\xD5', '\xD6', '\x00', '\xD8', '\xD9', '\xDA', '\xDB', '\xDC', '\xDD', '\xDE', '\xDF',
};

// Init must have run first, because growing reads text, length and allocated. For l = 20 the
// request is 21 bytes, which exceeds the internal buffer and becomes a block of 32.
void hxStr::InitLong(const char* source, int32_t l) {
    EnsureCapacity(l + 1);
    std::memcpy(text, source, static_cast<size_t>(l));
    text[l] = '\0';
    length = l;
}

hxStr::hxStr(int32_t value) {
    Init();
    // The longest value, "-2147483648", takes 12 bytes with its NUL.
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%d", value);
    Assign(buffer);
}

hxStr::hxStr(float value) {
    Init();
    char buffer[64];
    int n = std::snprintf(buffer, sizeof(buffer), "%f", static_cast<double>(value));
    if (n < 0) {
        n = 0;
        buffer[0] = '\0';
    } else if (n >= static_cast<int>(sizeof(buffer))) {
        n = sizeof(buffer) - 1;
    }
    // Zeros go first, then the point: 2.5 prints as "2.500000" and becomes "2.5", while 100 goes
    // from "100.000000" to "100." to "100". The point stops the first loop, which protects the
    // zeros of the whole part.
    while (n > 0 && buffer[n - 1] == '0') {
        buffer[--n] = '\0';
    }
    while (n > 0 && buffer[n - 1] == '.') {
        buffer[--n] = '\0';
    }
    Assign(buffer);
}

void hxStr::Reallocate(int32_t amount, bool keepText) {
    // A kept text must fit the new block: a smaller request would copy it past the block's end.
    if (keepText && amount < length + 1) {
        amount = length + 1;
    }
    // Rounds up to a multiple of 32: 33 gives (33 + 31) / 32 * 32 = 64. A request of 0 gives 0
    // here and is raised to one full step below.
    int32_t size = (amount + kGranularity - 1) / kGranularity * kGranularity;
    if (size < kGranularity) {
        size = kGranularity;
    }
    // Take the new block first: when that throws, the string still describes its old buffer.
    char* block = AllocStrBlock(size);
    if (keepText) {
        text[length] = '\0';
        std::memcpy(block, text, length + 1);
    } else {
        // Only the text is cleared, not length, which still has its old value on return; a caller
        // that drops the text must set length itself, as both Assign methods do.
        block[0] = '\0';
    }
    if (text != internal) {
        FreeStrBlock(text);
    }
    text = block;
    allocated = size;
}

void hxStr::ReserveToAppend(int32_t extra) {
    const int32_t need = length + extra + 1;
    if (need > allocated) {
        // Past a quarter of INT32_MAX the exact need is used, so that doubling cannot overflow.
        // With 20 bytes allocated and 19 characters held, one more needs 21; doubling asks for 40,
        // and Reallocate rounds that to 64.
        const int32_t doubled = allocated < INT32_MAX / 4 ? 2 * allocated : need;
        Reallocate(need > doubled ? need : doubled, true);
    }
}

// Going back to the internal buffer after the delete keeps the destructor from freeing the same
// block twice. A text that is already internal is left unchanged.
void hxStr::FreeData() {
    if (text != internal) {
        FreeStrBlock(text);
        Init();
    }
}

void hxStr::Reset() {
    FreeData();
    // FreeData does nothing to a text in the internal buffer, so this call is what empties a short
    // string.
    Init();
}

void hxStr::SetEmpty() {
    EnsureCapacity(1);
    text[0] = '\0';
    length = 0;
}

void hxStr::StartUpMemory() {}

void hxStr::ShutDownMemory() {}

void hxStr::ShowMemoryUsage(const hxCmdArgs&) {}

void hxStr::Assign(const char* source) {
    if (!source) {
        EnsureCapacity(1);
        text[0] = '\0';
        length = 0;
        return;
    }
    if (source == text) {
        return;
    }
    // The general path below uses memcpy, which must not be given overlapping ranges. Copying
    // forward works because each character is read before a later write can reach it. With text
    // "abcdef" and source at text + 2, shift is 2, "cdef" moves to the front and length becomes 4.
    // A source at the final NUL gives an empty string.
    if (source > text && source <= text + length) {
        // A suffix of our own text: move it down, first character first.
        int32_t shift = static_cast<int32_t>(source - text);
        int32_t i = 0;
        for (; source[i]; i++) {
            text[i] = source[i];
        }
        text[i] = '\0';
        length -= shift;
        return;
    }
    int32_t l = static_cast<int32_t>(std::strlen(source));
    // The old text is about to be overwritten, so growing need not copy it. That is allowed only
    // because a source inside our own text has been dealt with above.
    EnsureCapacity(l + 1, false);
    std::memcpy(text, source, l + 1);
    length = l;
}

void hxStr::Assign(const hxStr& other) {
    int32_t l = other.length;
    // When a string is assigned to itself, its block already holds l + 1 bytes, so nothing is
    // reallocated and memmove accepts the identical ranges.
    EnsureCapacity(l + 1, false);
    std::memmove(text, other.text, l);
    text[l] = '\0';
    length = l;
}

void hxStr::AppendCounted(const char* source, int32_t n) {
    if (!source || n <= 0) {
        return;
    }
    // Copying stops at a NUL; length grows only by what was copied, so text[length] stays 0.
    AppendExact(source, static_cast<int32_t>(strnlen(source, n)));
}

void hxStr::AppendGrowing(const char* source, int32_t n) {
    // The source may be our own text, which growing would free; keep its offset instead.
    bool own = source >= text && source < text + allocated;
    std::ptrdiff_t offset = source - text;
    EnsureCapacity(length + n + 1);
    // Growing copied the old text to the same offsets in the new block, so the offset finds the
    // source again. For 19 characters appended to themselves, the block grows from 20 to 64 bytes
    // and source becomes the new text + 0.
    if (own) {
        source = text + offset;
    }
    std::memmove(text + length, source, n);
    length += n;
    text[length] = '\0';
}

void hxStr::AppendString(const hxStr& other) {
    // The length is saved first because other may be this string, whose length changes below. Its
    // text pointer, by contrast, is read after growing, so it then names the new block: "ab"
    // appended to itself copies 2 characters and gives "abab".
    int32_t l = other.length;
    EnsureCapacity(length + l + 1);
    std::memmove(text + length, other.text, l);
    length += l;
    text[length] = '\0';
}

void hxStr::InsertChar(char c, int32_t index) {
    if (index < 0) {
        index = 0;
    } else if (index > length) {
        index = length;
    }
    EnsureCapacity(length + 2);
    // The count includes the NUL, so the result stays terminated. Inserting 'b' at index 1 of
    // "acd" moves the three bytes of "cd" and its NUL up by one.
    std::memmove(text + index + 1, text + index, length - index + 1);
    text[index] = c;
    length++;
}

hxStr operator+(const hxStr& a, const hxStr& b) {
    hxStr result(a);
    result.AppendString(b);
    return result;
}

hxStr operator+(const hxStr& a, const char* b) {
    hxStr result(a);
    result.AppendText(b);
    return result;
}

hxStr operator+(const char* a, const hxStr& b) {
    hxStr result(a);
    result.AppendString(b);
    return result;
}

// Characters without a table entry stay as they are and no NUL is ever written, so length remains
// right.
void hxStr::ToLower() {
    for (int32_t i = 0; text[i]; i++) {
        text[i] = ToLower(text[i]);
    }
}

int hxStr::Compare(const char* a, const char* b) {
    return CompareTexts<false>(a, b, -1);
}

int hxStr::CompareLimited(const char* a, const char* b, int32_t n) {
    return CompareTexts<false>(a, b, n);
}

int hxStr::CompareNoCase(const char* a, const char* b) {
    return CompareTexts<true>(a, b, -1);
}

int hxStr::CompareNoCaseLimited(const char* a, const char* b, int32_t n) {
    return CompareTexts<true>(a, b, n);
}

int32_t hxStr::FindChar(const char* source, char c, int32_t start, int32_t end) {
    int32_t l = static_cast<int32_t>(std::strlen(source));
    // Never read before the text or past the NUL, whatever range the caller gave.
    if (start < 0) {
        start = 0;
    }
    // Here end is inclusive, so -1 becomes l - 1, and an end of l takes in the NUL. For "abc", an
    // end of 2 still finds 'c' at index 2. An empty text gives an end of -1, and the loop does not
    // run.
    if (end == -1 || end > l) {
        end = (end == -1) ? l - 1 : l;
    }
    for (int32_t i = start; i <= end; i++) {
        if (source[i] == c) {
            return i;
        }
    }
    return -1;
}

int32_t hxStr::FindText(const char* source, const char* needle, bool caseSensitive, int32_t start,
                        int32_t end) {
    int32_t l = static_cast<int32_t>(std::strlen(source));
    if (start < 0) {
        start = 0;
    }
    if (end == -1 || end > l) {
        end = l;
    }
    int32_t n = static_cast<int32_t>(std::strlen(needle));
    // Unlike in FindChar, end is exclusive, and the whole needle must fit before it: in "abc" an
    // end of 2 does not find "c". A needle longer than the range never enters the loop, and an
    // empty one matches at start if start is not past end.
    for (int32_t i = start; i <= end - n; i++) {
        int32_t j = 0;
        if (caseSensitive) {
            while (j < n && source[i + j] == needle[j]) {
                j++;
            }
        } else {
            while (j < n && AsciiUpper(source[i + j]) == AsciiUpper(needle[j])) {
                j++;
            }
        }
        if (j == n) {
            return i;
        }
    }
    return -1;
}

int32_t hxStr::FindLast(char c) const {
    for (int32_t i = length - 1; i >= 0; i--) {
        if (text[i] == c) {
            return i;
        }
    }
    return -1;
}

bool hxStr::ContainsChar(char c) const {
    for (int32_t i = 0; i < length; i++) {
        if (text[i] == c) {
            return true;
        }
    }
    return false;
}

bool hxStr::ContainsAnyOf(const char* set) const {
    // The loop stops at the set's own NUL, so strchr is never asked for the terminator, which it
    // would find in every text.
    for (const char* s = set; *s; s++) {
        if (std::strchr(text, *s)) {
            return true;
        }
    }
    return false;
}

hxStr hxStr::Substring(int32_t start, int32_t count) const {
    hxStr result;
    if (start < 0) {
        // Raising start does not reduce count: Substring(-2, 3) of "abcdef" gives "abc". A count
        // that runs past the end is cut below, so Substring(4, 5) gives "ef".
        start = 0;
    }
    if (length == 0 || count <= 0 || start >= length) {
        return result;
    }
    if (start + count >= length) {
        count = length - start;
    }
    result.AppendCounted(text + start, count);
    return result;
}

const char* hxStr::SubstringInto(int32_t start, int32_t count, hxStr& result) const {
    // SetEmpty below would erase the source if result were this string, so the work is done from a
    // copy. The copy is a different object from result, so the call nests only once.
    if (&result == this) {
        hxStr copy(*this);
        return copy.SubstringInto(start, count, result);
    }
    result.SetEmpty();
    if (start < 0) {
        start = 0;
    }
    if (length == 0 || count <= 0 || start >= length) {
        // A range with no characters gives nullptr rather than an empty text, although result has
        // been emptied; callers must test the pointer before using it.
        return nullptr;
    }
    if (start + count >= length) {
        count = length - start;
    }
    result.AppendCounted(text + start, count);
    return result.Text();
}

// An n of 0 or less ends in Substring's count test and gives an empty string; an n beyond the
// length gives the whole text.
hxStr hxStr::Suffix(int32_t n) const {
    if (n >= length) {
        return *this;
    }
    return Substring(length - n, n);
}
