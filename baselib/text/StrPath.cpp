// Path and file-name operations of hxStr (slashes, extensions, directory and file parts,
// joining, folder-first comparison, canonical and safe names, path hash) and wildcard matching.
#include "baselib/text/Str.h"

#include <cstring>

namespace {

inline bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// Without case, the C library's upper-case mapping, which changes only 'a'-'z'.
inline int Fold(char c, bool caseSensitive) {
    if (!caseSensitive && c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - ('a' - 'A'));
    }
    // Bytes above 127 become negative, which also places them below the ASCII characters in the
    // range tests of MatchWildcard.
    return static_cast<signed char>(c);
}

// Start of the file name: the last character is never taken as a separator.
int32_t FileNameStart(const char* text, int32_t length) {
    // An empty text yields -1, which the callers must handle. As the last character is exempt,
    // "a/b/" yields 2, the start of "b/".
    int32_t p = length - 1;
    while (p > 0 && !IsSeparator(text[p - 1])) {
        p--;
    }
    return p;
}

// Scans forward from a differing character to the next separator or the end.
bool MeetsSeparator(const char* text) {
    while (*text && !IsSeparator(*text)) {
        text++;
    }
    return *text != '\0';
}

// Orders two paths without regard to case or slash direction, and puts folders before files. At
// most n characters are compared; a negative n sets no limit, since count starts at 0 and never
// meets it.
int ComparePathTexts(const char* a, const char* b, int32_t n) {
    for (int32_t count = 0;; count++) {
        if (count == n) {
            return 0;
        }
        int c1 = static_cast<signed char>(*a);
        int c2 = static_cast<signed char>(*b);
        int d = c1 - c2;
        if (d == 0) {
            if (c1 == 0) {
                return 0;
            }
            a++;
            b++;
            continue;
        }
        if (c1 >= 'A' && c1 <= 'Z') {
            d += 'a' - 'A';
            if (d == 0) {
                a++, b++;
                continue;
            }
        }
        // Makes a backslash count as a slash by correcting the difference: '\' against '/' starts
        // at 45 and drops to 0. The corrections for b below have the opposite sign.
        if (c1 == '\\') {
            d -= '\\' - '/';
            if (d == 0) {
                a++, b++;
                continue;
            }
        }
        if (c2 >= 'A' && c2 <= 'Z') {
            d -= 'a' - 'A';
            if (d == 0) {
                a++, b++;
                continue;
            }
        }
        if (c2 == '\\') {
            d += '\\' - '/';
            if (d == 0) {
                a++, b++;
                continue;
            }
        }
        // At the first real difference, the side that still has a separator ahead lies in a folder
        // and sorts first: "b/x" comes before "a", although 'b' is greater than 'a'. Only if both
        // or neither have one does the character decide.
        bool aFolder = MeetsSeparator(a);
        bool bFolder = MeetsSeparator(b);
        if (aFolder && !bFolder) {
            return -1;
        }
        if (!aFolder && bFolder) {
            return 1;
        }
        return d > 0 ? 1 : -1;
    }
}

}  // namespace

void hxStr::ToForwardSlashes() {
    ReplaceChar('\\', '/');
}

void hxStr::ToBackSlashes() {
    ReplaceChar('/', '\\');
}

void hxStr::RemoveExtension() {
    int32_t p = FindLast('.');
    if (p >= 0) {
        text[p] = '\0';
        length = p;
    }
}

void hxStr::RemoveAllExtensions() {
    int32_t p = FindChar('.');
    if (p >= 0) {
        text[p] = '\0';
        length = p;
    }
}

void hxStr::AddExtensionIfMissing(const char* extension) {
    if (FindChar('.') >= 0) {
        return;
    }
    // The extension may be given with or without its point. An empty one also fails this test and
    // leaves a bare point at the end.
    if (extension[0] != '.') {
        AppendChar('.');
    }
    AppendText(extension);
}

// The extension must not point into this string's own text, because RemoveExtension writes a NUL
// there before it is read.
void hxStr::ReplaceExtension(const char* extension) {
    RemoveExtension();
    if (extension[0] != '.') {
        AppendChar('.');
    }
    AppendText(extension);
}

// Unlike FileNameStart, this takes a separator at the very end into account, so "a/b/" becomes
// empty. The move includes the NUL, hence the + 1.
void hxStr::RemoveDirectory() {
    int32_t p = length;
    while (p > 0 && !IsSeparator(text[p - 1])) {
        p--;
    }
    if (p > 0) {
        std::memmove(text, text + p, length - p + 1);
        length -= p;
    }
}

// The separator goes as well: "a/b.txt" becomes "a". A text without a separator becomes empty, and
// the clamp below covers the empty text, where p starts at -1.
void hxStr::RemoveFileName() {
    int32_t p = length - 1;
    while (p > 0 && !IsSeparator(text[p])) {
        p--;
    }
    if (p < 0) {
        p = 0;
    }
    text[p] = '\0';
    length = p;
}

void hxStr::AppendPath(const char* element) {
    if (!element || !element[0]) {
        return;
    }
    if (element >= text && element < text + allocated) {
        // Growing would free the element with our old block.
        const hxStr copy(element);
        // The copy's text lies outside our block, so the nested call fails the range test and goes
        // on to append.
        AppendPath(copy.text);
        return;
    }
    // The two extra characters are the joining slash and the NUL; the writes below do no checks of
    // their own.
    EnsureCapacity(length + static_cast<int32_t>(std::strlen(element)) + 2);
    if (length > 0 && text[length - 1] != '/') {
        text[length++] = '/';
    }
    // Drops one leading slash, so that "a" and "/b\c" join to "a/b/c" without a doubled separator.
    // An empty string gets no slash in front.
    if (element[0] == '/') {
        element++;
    }
    for (; *element; element++) {
        text[length++] = (*element == '\\') ? '/' : *element;
    }
    text[length] = '\0';
}

void hxStr::PrependPathIfRelative(const char* base) {
    if (IsSeparator(text[0])) {
        return;
    }
    hxStr joined(base);
    // Nothing is put between the two parts, so base has to bring its own trailing separator.
    joined.AppendString(*this);
    Assign(joined);
}

void hxStr::MakeCanonicalPath() {
    ToLower();
    ToForwardSlashes();
    RemoveExtension();
}

void hxStr::ToSafeName() {
    // Escapes have to go first: once the loop had turned their carets into '_', they could no
    // longer be recognised and their digits would stay. "^1My Map.x" ends as "My_Map".
    StripColorCodes(HX_ESCAPE_ALL);
    RemoveExtension();
    for (int32_t i = 0; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool letter = LowerCaseTable[c] != 0 || UpperCaseTable[c] != 0;
        if (!letter && (c < '0' || c > '9')) {
            text[i] = '_';
        }
    }
}

void hxStr::DirectoryOf(hxStr& result) const {
    // Writing to result would destroy the text still being read, so a call on the same object
    // works from a copy. The three methods below do the same.
    if (&result == this) {
        const hxStr copy(*this);
        copy.DirectoryOf(result);
        return;
    }
    int32_t p = length;
    while (p > 0 && !IsSeparator(text[p - 1])) {
        p--;
    }
    // True for an empty text or one that ends in a separator, which already is a directory.
    // Otherwise the separator is kept, "a/b" giving "a/", where RemoveFileName would leave "a".
    if (p == length) {
        result.Assign(*this);
        return;
    }
    result.SetEmpty();
    result.AppendCounted(text, p);
}

void hxStr::FileNameOf(hxStr& result) const {
    if (&result == this) {
        const hxStr copy(*this);
        copy.FileNameOf(result);
        return;
    }
    int32_t p = FileNameStart(text, length);
    // Zero means that no separator precedes the name, -1 that the text is empty; either way the
    // whole text is the result.
    if (p <= 0) {
        result.Assign(*this);
        return;
    }
    result.SetEmpty();
    result.AppendCounted(text + p, length - p);
}

void hxStr::BaseNameOf(hxStr& result) const {
    if (&result == this) {
        const hxStr copy(*this);
        copy.BaseNameOf(result);
        return;
    }
    int32_t start = FileNameStart(text, length);
    if (start < 0) {
        start = 0;
    }
    int32_t end = start;
    // Stops at the first point or comma of the file name, so "dir/a.b.c" gives "a".
    while (end < length && text[end] != '.' && text[end] != ',') {
        end++;
    }
    result.SetEmpty();
    result.AppendCounted(text + start, end - start);
}

void hxStr::ExtensionOf(hxStr& result) const {
    if (&result == this) {
        const hxStr copy(*this);
        copy.ExtensionOf(result);
        return;
    }
    int32_t p = length - 1;
    // Starts at the last character, so a point at the very end has no extension after it: "a."
    // gives an empty result, "a.b" gives "b".
    while (p > 0 && text[p - 1] != '.') {
        p--;
    }
    result.SetEmpty();
    if (p > 0) {
        result.AppendCounted(text + p, length - p);
    }
}

int hxStr::ComparePaths(const char* a, const char* b) {
    return ComparePathTexts(a, b, -1);
}

int hxStr::ComparePathsLimited(const char* a, const char* b, int32_t n) {
    return ComparePathTexts(a, b, n);
}

bool hxStr::EndsWithNoCase(const char* name, const char* suffix) {
    size_t nameLength = std::strlen(name);
    size_t suffixLength = std::strlen(suffix);
    // Must come before the subtraction below, which is unsigned and would wrap for a name shorter
    // than the suffix.
    if (nameLength < suffixLength) {
        return false;
    }
    return CompareNoCase(name + nameLength - suffixLength, suffix) == 0;
}

// Builds the lower-case, forward-slash form up to the first point: "A\B.c.d" gives "a/b". The
// result is emptied first, so source must not be its own text.
void hxStr::CanonicalPathOf(const char* source, hxStr& result) {
    result.SetEmpty();
    for (; *source && *source != '.'; source++) {
        result.AppendChar(*source == '\\' ? '/' : ToLower(*source));
    }
}

// Walks filter and name together and returns true once the filter is used up; what is left of name
// is not examined. That is how a trailing '*' accepts any rest.
bool hxStr::MatchWildcard(const char* filter, const char* name, bool caseSensitive) {
    hxStr run;
    // Neither text is read past its NUL: a '?' or class at the end of the name leaves it there.
    while (*filter) {
        if (*filter == '*') {
            filter++;
            run.SetEmpty();
            // Collects the plain characters after the '*' up to the next wildcard, with "[["
            // standing for a literal '['. The run is then searched for as a whole and name
            // continues behind the place found; no later place is tried.
            while (*filter && *filter != '*' && *filter != '?') {
                if (*filter == '[') {
                    if (filter[1] != '[') {
                        break;
                    }
                    filter++;
                }
                run.AppendChar(*filter++);
            }
            // Nothing plain follows the '*', so name stays where it is and the next wildcard goes
            // on from there.
            if (run.length == 0) {
                continue;
            }
            int32_t found = FindText(name, run.text, caseSensitive, 0);
            if (found < 0) {
                return false;
            }
            name += found + run.length;
        } else if (*filter == '?') {
            filter++;
            if (*name) {
                name++;
            }
        } else if (*filter == '[' && filter[1] == '[') {
            if (*name != '[') {
                return false;
            }
            name++;
            filter += 2;
        } else if (*filter == '[') {
            filter++;
            int c = Fold(*name, caseSensitive);
            bool matched = false;
            while (!matched) {
                // Reaching the closing ']' or the end of the filter here means that no member
                // matched.
                if (*filter == '\0' || (*filter == ']' && filter[1] != ']')) {
                    return false;
                }
                int first = Fold(*filter, caseSensitive);
                // A '-' forms a range only if a member follows it: in "[a-]" it is an ordinary
                // member. Without case, 'B' matches "[a-c]" because 66 lies between 65 and 67.
                if (filter[1] == '-' && filter[2] != '\0' && (filter[2] != ']' || filter[3] == ']')) {
                    int last = Fold(filter[2], caseSensitive);
                    matched = first <= c && c <= last;
                    filter += 3;
                } else {
                    matched = first == c;
                    filter++;
                }
            }
            // Skip the rest of the class; "]]" is a member, a single ']' closes it.
            while (*filter) {
                if (*filter == ']' && filter[1] != ']') {
                    filter++;
                    break;
                }
                filter++;
            }
            if (*name) {
                name++;
            }
        } else {
            // At the end of the name this compares with 0, which no remaining filter character
            // equals, so name is not moved past its NUL.
            if (Fold(*filter, caseSensitive) != Fold(*name, caseSensitive)) {
                return false;
            }
            filter++;
            name++;
        }
    }
    return true;
}

// Paths that differ only in case, slash direction or what follows the first point share a hash
// from 0 to 1023: "a" and "A.x" both give 97 * 119 = 11543, and 11543 & 1023 = 279.
int32_t hxStr::FilePathHash() const {
    uint32_t hash = 0;
    for (int32_t i = 0; text[i]; i++) {
        char c = LowerCaseTable[static_cast<unsigned char>(text[i])];
        // A zero in the table marks a character without a lower-case form, which is then hashed as
        // it is.
        if (c == '\0') {
            c = text[i];
        }
        if (c == '.') {
            break;
        }
        if (c == '\\') {
            c = '/';
        }
        // The weight grows with the position, so the same characters in another order usually give
        // another sum. Unsigned arithmetic lets long paths wrap with a defined result.
        hash += static_cast<uint32_t>(static_cast<signed char>(c)) * static_cast<uint32_t>(i + 119);
    }
    return static_cast<int32_t>(hash & 1023);
}
