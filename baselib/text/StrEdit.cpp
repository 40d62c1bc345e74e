// In-place editing of hxStr: replacing, trimming, prefixes, suffixes and quotes, removing
// characters that may not be shown, the character classes, and splitting at a separator.
#include "baselib/text/Str.h"

#include "baselib/Lib.h"
#include "baselib/containers/List.h"
#include "framework/Common.h"

#include <cstring>

// 1 for a character that may be shown unchanged.
const unsigned char hxStr::PrintableTable[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 00
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 20
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 40
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0,  // 60
    1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1,  // 80
    0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1,  // A0
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // C0
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // E0
};

bool hxStr::IsNumeric(const char* source) {
    if (*source == '-') {
        source++;
    }
    bool point = false;
    for (; *source; source++) {
        if (*source == '.') {
            if (point) {
                return false;
            }
            point = true;
        } else if (*source < '0' || *source > '9') {
            return false;
        }
    }
    return true;
}

// Only a-z (or A-Z) map onto their own unsigned value through the tables taken as signed.
bool hxStr::HasLower(const char* source) {
    if (!source) {
        return false;
    }
    for (; *source; source++) {
        unsigned char c = static_cast<unsigned char>(*source);
        if (static_cast<signed char>(LowerCaseTable[c]) == c) {
            return true;
        }
    }
    return false;
}

bool hxStr::HasUpper(const char* source) {
    if (!source) {
        return false;
    }
    for (; *source; source++) {
        unsigned char c = static_cast<unsigned char>(*source);
        if (static_cast<signed char>(UpperCaseTable[c]) == c) {
            return true;
        }
    }
    return false;
}

void hxStr::ReplaceChar(char oldChar, char newChar) {
    for (int32_t i = 0; i < length; i++) {
        if (text[i] == oldChar) {
            text[i] = newChar;
        }
    }
}

void hxStr::ReplaceCharsOf(const char* set, char newChar) {
    for (; *set; set++) {
        ReplaceChar(*set, newChar);
    }
}

int32_t hxStr::Replace(const char* oldText, const char* newText) {
    int32_t oldLength = static_cast<int32_t>(std::strlen(oldText));
    if (oldLength == 0) {
        return 0;
    }
    // The scan reads a copy while the string itself is rewritten.
    const hxStr copy(*this);
    int32_t count = 0;
    for (int32_t i = 0; i < copy.length;) {
        if (std::strncmp(copy.text + i, oldText, oldLength) == 0) {
            count++;
            i += oldLength;
        } else {
            i++;
        }
    }
    if (count == 0) {
        return 0;
    }
    int32_t newLength = static_cast<int32_t>(std::strlen(newText));
    EnsureCapacity(length + (newLength - oldLength) * count + 2, false);
    int32_t out = 0;
    int32_t replaced = 0;
    for (int32_t i = 0; i < copy.length;) {
        if (std::strncmp(copy.text + i, oldText, oldLength) == 0) {
            std::memcpy(text + out, newText, newLength);
            out += newLength;
            i += oldLength;
            replaced++;
        } else {
            text[out++] = copy.text[i++];
        }
    }
    text[out] = '\0';
    length = out;
    return replaced;
}

void hxStr::RemoveLeadingChar(char c) {
    if (c == '\0') {
        return;
    }
    int32_t n = 0;
    while (text[n] == c) {
        n++;
    }
    if (n > 0) {
        std::memmove(text, text + n, length - n + 1);
        length -= n;
    }
}

void hxStr::RemoveLeadingUntilChar(char c) {
    int32_t n = 0;
    while (n < length && text[n] != c) {
        n++;
    }
    if (n > 0) {
        std::memmove(text, text + n, length - n + 1);
        length -= n;
    }
}

void hxStr::RemoveTrailingChar(char c) {
    while (length > 0 && text[length - 1] == c) {
        text[--length] = '\0';
    }
}

void hxStr::RemoveTrailingWhitespace() {
    while (length > 0) {
        unsigned char c = static_cast<unsigned char>(text[length - 1]);
        if (c < 1 || c > ' ') {
            break;
        }
        text[--length] = '\0';
    }
}

hxStr& hxStr::RemoveQuotes() {
    if (text[0] != '"') {
        return *this;
    }
    if (text[length - 1] == '"') {
        text[--length] = '\0';
    }
    if (length > 0) {
        std::memmove(text, text + 1, length);
        length--;
    }
    return *this;
}

bool hxStr::RemovePrefixOnce(const char* prefix) {
    int32_t n = static_cast<int32_t>(std::strlen(prefix));
    if (n == 0 || std::strncmp(text, prefix, n) != 0) {
        return false;
    }
    std::memmove(text, text + n, length - n + 1);
    length -= n;
    return true;
}

void hxStr::RemovePrefixRepeated(const char* prefix) {
    while (RemovePrefixOnce(prefix)) {
    }
}

bool hxStr::RemoveSuffixOnce(const char* suffix) {
    int32_t n = static_cast<int32_t>(std::strlen(suffix));
    if (n == 0 || length < n || std::memcmp(text + length - n, suffix, n) != 0) {
        return false;
    }
    length -= n;
    text[length] = '\0';
    return true;
}

void hxStr::RemoveSuffixRepeated(const char* suffix) {
    while (RemoveSuffixOnce(suffix)) {
    }
}

void hxStr::RemoveNonPrintable() {
    int32_t out = 0;
    for (int32_t i = 0; i < length; i++) {
        if (IsPrintableChar(text[i])) {
            text[out++] = text[i];
        }
    }
    text[out] = '\0';
    length = out;
}

void hxStr::Split(const char* source, hxList<hxStr>& list, char separator, char group) {
    // A copy, since the source may be a string of the list itself.
    const hxStr copy(source);
    list.Clear();
    hxStr element;
    for (int32_t p = 0; p < copy.length;) {
        char c = copy.text[p];
        if (c == group) {
            int32_t q = FindChar(copy.text, group, p + 1);
            if (q < 0) {
                hxLib::commonService->Error("Couldn't find expected char %c in hxStr::Split\n", group);
                // Should the error come back, the open group ends the text.
                break;
            }
            copy.SubstringInto(p + 1, q - p - 1, element);
            list.Append(element);
            element.SetEmpty();
            p = q + 1;
            // The group has ended its element: a separator after it ends nothing more. Taken
            // as a second, empty element, the script-call texts would shift every parameter
            // after a quoted one ("f 'a b' c" calling f with 'a b' and '' and dropping c).
            if (p < copy.length && copy.text[p] == separator) {
                p++;
            }
        } else if (c == separator) {
            list.Append(element);
            element.SetEmpty();
            p++;
        } else {
            element.AppendChar(c);
            p++;
        }
    }
    if (element.length > 0) {
        list.Append(element);
    }
}
