/*
 * Turns "#str_" keys into localized texts. Load reads key and value pairs between braces from a
 * file and passes each to Add, which appends an entry and files its position in a chained hash
 * index. GetString hashes a key the same way and walks its chain. The index holds only positions
 * in the entry array, so the two must change together.
 */
#include "baselib/containers/StringTable.h"

#include "baselib/Lib.h"
#include "baselib/text/Lexer.h"
#include "baselib/text/Token.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"

#include <cstring>

namespace {

constexpr char KEY_PREFIX[] = "#str_";
constexpr size_t KEY_PREFIX_LENGTH = sizeof(KEY_PREFIX) - 1;

bool IsStringKey(const char* text) { return std::strncmp(text, KEY_PREFIX, KEY_PREFIX_LENGTH) == 0; }

}  // namespace

uint32_t hxStringTable::KeyHash(const char* key) {
    uint32_t h = 0;
    const size_t length = std::strlen(key);
    // "#str_107" builds 1, 10, 107. "#str_0107" also gives 107, so equal hashes don't prove equal
    // keys.
    for (size_t i = KEY_PREFIX_LENGTH; i < length; i++)
        h = h * 10u + static_cast<uint32_t>(static_cast<unsigned char>(key[i])) - static_cast<uint32_t>('0');
    return h;
}

const char* hxStringTable::GetKey(int i) const {
    return i >= 0 && i < Num() ? entries[static_cast<size_t>(i)].key.Text() : nullptr;
}

const char* hxStringTable::GetValue(int i) const {
    return i >= 0 && i < Num() ? entries[static_cast<size_t>(i)].value.Text() : nullptr;
}

void hxStringTable::Clear() {
    entries.clear();
    index.Reset(MIN_HASH_SIZE, MIN_HASH_SIZE);
}

// Refiling in ascending order keeps a later duplicate ahead of an earlier one in its chain.
void hxStringTable::Rehash(int hashSize) {
    index.Reset(hashSize, hashSize);
    for (size_t i = 0; i < entries.size(); i++) index.Add(static_cast<int>(entries[i].hash), static_cast<int>(i));
}

void hxStringTable::Add(const char* key, const char* value) {
    const uint32_t hash = KeyHash(key);
    entries.push_back(Entry{hxStr(key), hxStr(value), hash});
    if (Num() > index.HashSize()) {
        // The new entry is already in the array, so this files it too; adding it again would file
        // it twice. The 1025th entry takes 1024 buckets to 2048.
        Rehash(index.HashSize() * 2);
    } else {
        index.Add(static_cast<int>(hash), Num() - 1);
    }
}

// The result may be the caller's own pointer or text inside an entry, which stays valid only until
// the table changes.
const char* hxStringTable::GetString(const char* text) const {
    if (text == nullptr || text[0] == '\0') return "";
    if (!IsStringKey(text)) return text;
    const uint32_t hash = KeyHash(text);
    for (int i = index.First(static_cast<int>(hash)); i != -1; i = index.Next(i)) {
        const Entry& entry = entries[static_cast<size_t>(i)];
        if (entry.hash == hash && std::strcmp(entry.key.Text(), text) == 0) return entry.value.Text();
    }
    if (hxLib::commonService != nullptr) hxLib::commonService->DeveloperWarning("Unknown string id %s", text);
    return text;
}

bool hxStringTable::Load(const char* fileName, bool clear) {
    // Emptied before the read, so a failed load leaves no old strings.
    if (clear) Clear();
    if (hxLib::fileService == nullptr) return false;
    void* buffer = nullptr;
    const int length = hxLib::fileService->ReadFile(fileName, &buffer, nullptr);
    if (length <= 0 || buffer == nullptr) {
        if (buffer != nullptr) hxLib::fileService->FreeFile(buffer);
        return false;
    }
    {
        // The inner scope ends the lexer's life before its source buffer is freed.
        hxLexer lexer(LEXF_NO_STRING_JOINING | LEXF_NO_ESCAPES | LEXF_ERRORS_AS_WARNINGS);
        lexer.LoadMemory(static_cast<const char*>(buffer), length, fileName);
        hxToken token, value;
        if (lexer.ReadToken(&token) && hxStr::Compare(token.Text(), "{") == 0) {
            while (lexer.ReadToken(&token) && hxStr::Compare(token.Text(), "}") != 0) {
                // A key with no value is dropped; pairs already added stay.
                if (!lexer.ReadToken(&value) || hxStr::Compare(value.Text(), "}") == 0) break;
                if (!IsStringKey(token.Text())) {
                    if (hxLib::commonService != nullptr)
                        hxLib::commonService->DeveloperWarning("Invalid token id '%s' in '%s' line %d", token.Text(),
                                                               fileName, lexer.GetLineNum());
                    // Key and value are both consumed, so reading resumes at the next pair.
                    continue;
                }
                Add(token.Text(), value.Text());
            }
        }
    }
    if (hxLib::commonService != nullptr) hxLib::commonService->Printf("%i strings read from %s\n", Num(), fileName);
    hxLib::fileService->FreeFile(buffer);
    return true;
}
