// The external forms of hxDict: a braced block of quoted keys and values read through the
// parser, and the byte form (count, then NUL-terminated keys and values) in files and buffers.
#include "baselib/containers/Dict.h"

#include "baselib/Lib.h"
#include "baselib/text/Parser.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"

#include <cstring>

namespace {

constexpr int kMaxWrittenText = 1022; // longest key or value written to a file
constexpr int kReadBufferSize = 1024; // a reader takes up to 1023 bytes before the zero

} // namespace

bool hxDict::Parse(hxParser& parser) {
    hxToken token;
    hxToken value;
    bool redefined = false;

    parser.RequireString("{");
    parser.ReadToken(&token);
    for (;;) {
        if (token.type == TOKEN_PUNCTUATION && token.Compare("}") == 0) {
            return !redefined;
        }
        if (token.type != TOKEN_STRING) {
            parser.Error("Expected quoted string, but found '%s'", token.Text());
        }
        if (!parser.ReadToken(&value)) {
            parser.Error("Unexpected end of file");
            return false;
        }
        if (FindKey(token.Text()) != nullptr) {
            parser.Warning("'%s' already defined", token.Text());
            redefined = true;
        }
        // Pairs are set as they are read, so those before an early end of the block stay.
        Set(token.Text(), value.Text());
        if (!parser.ReadToken(&token)) {
            parser.Error("Unexpected end of file");
            return false;
        }
    }
}

void hxDict::WriteToFileHandle(hxFile* file) const {
    int32_t count = LittleEndianLong(Count());
    file->Write(&count, 4);
    for (int i = 0; i < Count(); i++) {
        const hxKeyValue* kv = PairAt(i);
        for (const hxStr* text : {&kv->Key(), &kv->Value()}) {
            if (text->Length() > kMaxWrittenText) {
                hxLib::commonService->Error("hxDict::WriteToFileHandle: bad string");
                return;
            }
            file->Write(text->Text(), text->Length() + 1);
        }
    }
}

// One NUL-terminated text, a byte at a time; false when the file ends first.
static bool ReadFileString(hxFile* file, char* buffer) {
    for (int i = 0;; i++) {
        if (i == kReadBufferSize) {
            hxLib::commonService->Error("hxDict::ReadFromFileHandle: bad string");
            return false;
        }
        if (file->Read(&buffer[i], 1) != 1) {
            return false;
        }
        if (buffer[i] == '\0') {
            return true;
        }
    }
}

void hxDict::ReadFromFileHandle(hxFile* file) {
    Clear();
    int32_t count;
    if (file->Read(&count, 4) != 4) {
        return;
    }
    count = LittleEndianLong(count);
    char key[kReadBufferSize];
    char value[kReadBufferSize];
    for (int32_t i = 0; i < count; i++) {
        // A file that ends inside the stated pairs is refused whole.
        if (!ReadFileString(file, key) || !ReadFileString(file, value)) {
            Clear();
            return;
        }
        Set(key, value);
    }
}

int hxDict::WriteToBuffer(uint8_t* buffer, int maxSize) const {
    if (maxSize < 4) {
        return 0; // not even the count fits
    }
    if (buffer) {
        int32_t count = Count(); // host order: the same bytes as the file on little-endian hosts
        std::memcpy(buffer, &count, 4);
    }
    int total = 4;
    for (int i = 0; i < Count(); i++) {
        const hxKeyValue* kv = PairAt(i);
        int keySize = kv->Key().Length() + 1;
        if (keySize > maxSize - total) {
            return total;
        }
        if (buffer) {
            std::memcpy(buffer + total, kv->Key().Text(), keySize);
        }
        total += keySize;
        int valueSize = kv->Value().Length() + 1;
        if (valueSize > maxSize - total) {
            return total; // this key is in, its value is not
        }
        if (buffer) {
            std::memcpy(buffer + total, kv->Value().Text(), valueSize);
        }
        total += valueSize;
    }
    return total;
}

void hxDict::ReadFromBuffer(const uint8_t* buffer, int size) {
    Clear();
    if (!buffer || size < 4) {
        return;
    }
    int32_t count;
    std::memcpy(&count, buffer, 4);
    const char* text = reinterpret_cast<const char*>(buffer);
    int pos = 4;
    for (int32_t i = 0; i < count; i++) {
        // The buffer may end between texts (a form cut to size by WriteToBuffer keeps its
        // whole pairs); a text that runs past the end is damage, and nothing is kept.
        if (pos >= size) {
            return;
        }
        const char* key = text + pos;
        const void* keyEnd = std::memchr(key, '\0', size - pos);
        if (!keyEnd) {
            Clear();
            return;
        }
        pos += static_cast<int>(static_cast<const char*>(keyEnd) - key) + 1;
        if (pos >= size) {
            return;
        }
        const char* value = text + pos;
        const void* valueEnd = std::memchr(value, '\0', size - pos);
        if (!valueEnd) {
            Clear();
            return;
        }
        pos += static_cast<int>(static_cast<const char*>(valueEnd) - value) + 1;
        Set(key, value);
    }
}
