// hxStr: the library's string, a value type with a 20-byte internal buffer that grows on the
// heap in 32-byte steps. Its editing, formatting and path operations live in Str*.cpp beside it.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstring>

template <typename T>
class hxList;
class hxVec4;
class hxCmdArgs;

#define HX_STR_PRINTF_LIKE(fmt, args) __attribute__((format(printf, fmt, args)))

// Colour escape types, one bit each; a mask is their OR.
enum hxEscapeType : int32_t {
    HX_ESCAPE_NONE = 1,
    HX_ESCAPE_C = 2,
    HX_ESCAPE_DIGIT = 4,
    HX_ESCAPE_I = 8,
    HX_ESCAPE_NR = 16,
    HX_ESCAPE_ALL = 30,
};

class hxStr {
public:
    // Texts of up to 19 characters need no heap block.
    static constexpr int32_t kInternalSize = 20;
    // Heap blocks are multiples of this size and never shrink.
    static constexpr int32_t kGranularity = 32;

    hxStr() { Init(); }
    // Short texts are built here, inline; longer ones take their heap block in Str.cpp.
    hxStr(const char* source) {
        Init();
        if (source) {
            const size_t l = std::strlen(source);
            if (l < static_cast<size_t>(kInternalSize)) {
                std::memcpy(internal, source, l + 1);
                length = static_cast<int32_t>(l);
            } else {
                InitLong(source, static_cast<int32_t>(l));
            }
        }
    }
    hxStr(const hxStr& other) {
        Init();
        if (other.length < kInternalSize) {
            // The whole internal buffer: every array a string points at holds at least as many bytes.
            std::memcpy(internal, other.text, kInternalSize);
            length = other.length;
        } else {
            InitLong(other.text, other.length);
        }
    }
    explicit hxStr(int32_t value);
    explicit hxStr(float value);
    ~hxStr() {
        if (text != internal) {
            FreeData();
        }
    }

    // Capacity.
    void Reallocate(int32_t amount, bool keepText);
    void EnsureCapacity(int32_t amount, bool keepText = true) {
        if (amount > allocated) {
            Reallocate(amount, keepText);
        }
    }
    // Room for extra more characters in a text built piece by piece: the block at least
    // doubles when it must grow, so that building costs time linear in the length (growing in
    // 32-byte steps costs the square of it, minutes for a text of a few megabytes).
    void ReserveToAppend(int32_t extra);
    void FreeData();
    void Reset();
    void SetEmpty();
    static void StartUpMemory();
    static void ShutDownMemory();
    // The "showStringMemory" command: strings keep no pool of their own, so it prints nothing.
    static void ShowMemoryUsage(const hxCmdArgs& args);

    // Assignment.
    void Assign(const char* text);
    void Assign(const hxStr& other);
    hxStr& operator=(const char* text) { Assign(text); return *this; }
    hxStr& operator=(const hxStr& other) { Assign(other); return *this; }

    // Appending and inserting; all keep the old text when they grow.
    // The fields are read once, before the stores into the text (which may alias anything).
    void AppendChar(char c) {
        const int32_t l = length;
        if (l + 2 > allocated) {
            Reallocate(l + 2, true);
        }
        char* t = text;
        length = l + 1;
        t[l] = c;
        t[l + 1] = '\0';
    }
    void AppendText(const char* source) {
        if (source) {
            AppendExact(source, static_cast<int32_t>(std::strlen(source)));
        }
    }
    void AppendCounted(const char* text, int32_t n);
    void AppendString(const hxStr& other);
    void InsertChar(char c, int32_t index);
    friend hxStr operator+(const hxStr& a, const hxStr& b);
    friend hxStr operator+(const hxStr& a, const char* b);
    friend hxStr operator+(const char* a, const hxStr& b);

    // Access; the caller keeps indexes within 0 to Length().
    int32_t Length() const { return length; }
    int32_t Allocated() const { return allocated; }
    const char* Text() const { return text; }
    char operator[](int32_t index) const { return text[index]; }
    char& operator[](int32_t index) { return text[index]; }

    // Case, through the two 256-entry tables indexed by the unsigned character; 0 marks no letter.
    static const char LowerCaseTable[256];
    static const char UpperCaseTable[256];
    static char ToLower(char c) {
        char lower = LowerCaseTable[static_cast<unsigned char>(c)];
        return lower ? lower : c;
    }
    static char ToUpper(char c) {
        char upper = UpperCaseTable[static_cast<unsigned char>(c)];
        return upper ? upper : c;
    }
    void ToLower();

    // Comparisons give -1, 0 or 1 over signed characters; without case only A-Z fold.
    static int Compare(const char* a, const char* b);
    static int CompareLimited(const char* a, const char* b, int32_t n);
    static int CompareNoCase(const char* a, const char* b);
    static int CompareNoCaseLimited(const char* a, const char* b, int32_t n);
    int Compare(const char* other) const { return Compare(text, other); }
    int CompareLimited(const char* other, int32_t n) const { return CompareLimited(text, other, n); }
    int CompareNoCase(const char* other) const { return CompareNoCase(text, other); }
    int CompareNoCaseLimited(const char* other, int32_t n) const { return CompareNoCaseLimited(text, other, n); }
    friend bool operator==(const hxStr& a, const hxStr& b) { return Compare(a.text, b.text) == 0; }
    friend bool operator==(const hxStr& a, const char* b) { return Compare(a.text, b) == 0; }
    friend bool operator==(const char* a, const hxStr& b) { return Compare(a, b.text) == 0; }
    friend bool operator!=(const hxStr& a, const hxStr& b) { return !(a == b); }
    friend bool operator!=(const hxStr& a, const char* b) { return !(a == b); }
    friend bool operator!=(const char* a, const hxStr& b) { return !(a == b); }

    // Search; an end of -1 stands for the end of the text.
    static int32_t FindChar(const char* text, char c, int32_t start, int32_t end = -1);
    static int32_t FindText(const char* text, const char* needle, bool caseSensitive, int32_t start,
                            int32_t end = -1);
    int32_t FindChar(char c, int32_t start = 0, int32_t end = -1) const { return FindChar(text, c, start, end); }
    int32_t FindText(const char* needle, bool caseSensitive = true, int32_t start = 0, int32_t end = -1) const {
        return FindText(text, needle, caseSensitive, start, end);
    }
    int32_t FindLast(char c) const;
    bool ContainsChar(char c) const;
    bool ContainsAnyOf(const char* set) const;

    // Substrings.
    hxStr Substring(int32_t start, int32_t count) const;
    const char* SubstringInto(int32_t start, int32_t count, hxStr& result) const;
    hxStr Prefix(int32_t n) const { return Substring(0, n); }
    hxStr Suffix(int32_t n) const;

    // Character classes.
    static const unsigned char PrintableTable[256];
    static bool IsPrintableChar(char c) { return PrintableTable[static_cast<unsigned char>(c)] != 0; }
    static bool IsNumeric(const char* text);
    static bool HasLower(const char* text);
    static bool HasUpper(const char* text);

    // In-place editing.
    void ReplaceChar(char oldChar, char newChar);
    void ReplaceCharsOf(const char* set, char newChar);
    int32_t Replace(const char* oldText, const char* newText);
    void RemoveLeadingChar(char c);
    void RemoveLeadingUntilChar(char c);
    void RemoveTrailingChar(char c);
    void RemoveTrailingWhitespace();
    hxStr& RemoveQuotes();
    bool RemovePrefixOnce(const char* prefix);
    void RemovePrefixRepeated(const char* prefix);
    bool RemoveSuffixOnce(const char* suffix);
    void RemoveSuffixRepeated(const char* suffix);
    void RemoveNonPrintable();

    // Splits at the separator; a group between two group characters is one element.
    static void Split(const char* source, hxList<hxStr>& list, char separator, char group);
    void Split(hxList<hxStr>& list, char separator, char group) const { Split(text, list, separator, group); }

    // Paths: '/' and '\\' both separate; joined and canonical paths use '/'.
    void ToForwardSlashes();
    void ToBackSlashes();
    void RemoveExtension();
    void RemoveAllExtensions();
    void AddExtensionIfMissing(const char* extension);
    void ReplaceExtension(const char* extension);
    void RemoveDirectory();
    void RemoveFileName();
    void AppendPath(const char* element);
    void PrependPathIfRelative(const char* base);
    void MakeCanonicalPath();
    void ToSafeName();
    void DirectoryOf(hxStr& result) const;
    void FileNameOf(hxStr& result) const;
    void BaseNameOf(hxStr& result) const;
    void ExtensionOf(hxStr& result) const;
    // Sorts folders first within a folder: "textures/b/c.tga" before "textures/a.tga".
    static int ComparePaths(const char* a, const char* b);
    static int ComparePathsLimited(const char* a, const char* b, int32_t n);
    static bool EndsWithNoCase(const char* name, const char* suffix);
    static void CanonicalPathOf(const char* text, hxStr& result);
    // Matches by prefix, without backtracking: '*', '?', '[...]' classes, "[[" for '['.
    static bool MatchWildcard(const char* filter, const char* name, bool caseSensitive);
    // 0 to 1023, for tables of 1024 buckets keyed by file path; the extension does not count.
    int32_t FilePathHash() const;

    // Bounded copying, appending and printing into character arrays.
    static void Copynz(char* destination, const char* source, int32_t size);
    static void Append(char* destination, int32_t size, const char* source);
    static int32_t snPrintf(char* destination, int32_t size, const char* format, ...) HX_STR_PRINTF_LIKE(3, 4);
    static int32_t FormatBounded(char* destination, int32_t size, const char* format, va_list args)
        HX_STR_PRINTF_LIKE(3, 0);

    // Number formats.
    struct NumberGroup {
        int32_t divisor;
        int32_t count;
    };
    static NumberGroup NumberGroups[3];
    static const char* const UnitNames[2][4];
    // count floats with trailing zeros removed, in one of four rotating buffers.
    static const char* FormatFloatArray(const float* values, int32_t count, int32_t precision);
    static hxStr FormatNumber(int32_t value);
    // A byte count in B, KB, MB or GB with two decimals: "1.50 KB" for 1536.
    static hxStr FormatSize(int32_t bytes);
    void FormatInUnit(const char* format, float value, int32_t unit, int32_t measure);
    int32_t FormatInBestUnit(const char* format, float value, int32_t measure);

    // Colour escapes: '^' and what follows it (see IsColorCode).
    static int32_t IsColorCode(const char* text, int32_t* type = nullptr);
    static char* StripColorCodes(char* text, int32_t mask);
    void StripColorCodes(int32_t mask);
    static int32_t VisibleLength(const char* text);
    static int CompareNoCaseIgnoringColors(const char* a, const char* b);
    hxStr LastColorCode() const;
    // The 16 colours that escapes and running numbers name: red, green, blue, alpha.
    static const hxVec4 ColorPalette[16];
    static const hxVec4& ColorOfCode(int32_t index);

private:
    int32_t length;
    char* text;
    int32_t allocated;
    char internal[kInternalSize];

    // Appends exactly n characters that hold no NUL. Without growth the source stays valid even
    // when it is our own text; growing goes through AppendGrowing, which keeps its offset.
    void AppendExact(const char* source, int32_t n) {
        if (length + n + 1 <= allocated) {
            std::memmove(text + length, source, static_cast<size_t>(n));
            length += n;
            text[length] = '\0';
            return;
        }
        AppendGrowing(source, n);
    }
    void AppendGrowing(const char* source, int32_t n);
    // The copy of a text of l characters (l + 1 > kInternalSize) into a new heap block.
    void InitLong(const char* source, int32_t l);

    void Init() {
        length = 0;
        text = internal;
        allocated = kInternalSize;
        internal[0] = '\0';
    }
};

// printf into one of eight rotating 16384-byte buffers; the text lives until eight more calls.
char* FormatTemp(const char* format, ...) HX_STR_PRINTF_LIKE(1, 2);
// printf into a string through a 32000-byte buffer; -1 when the text was cut.
int32_t FormatToStr(hxStr& string, const char* format, ...) HX_STR_PRINTF_LIKE(2, 3);
int32_t FormatToStrV(hxStr& string, const char* format, va_list args) HX_STR_PRINTF_LIKE(2, 0);
