// The save-game writer and reader: little-endian 32-bit integers, strings as a length and
// their bytes, object references as indices.
#include "matchmod/SaveGame.h"

#include "framework/File.h"
#include "matchmod/GameLocal.h"

#include <cstdarg>
#include <cstring>

// The null entry takes index 0, so the first object added gets index 1 and a written 0 reads back
// as no object.
hxSaveGame::hxSaveGame(hxFile* file_) : file(file_) { objects.Append(nullptr); }

// An object already listed keeps its first index. The reader's AddObject appends without this
// test, so a restore has to add each object once and in the same order for the indices to agree.
void hxSaveGame::AddObject(const hxClass* object) {
    if (objects.FindIndex(object) < 0) objects.Append(object);
}

// Shifting the unsigned value makes the file the same on any host byte order: 258 is written as
// the bytes 2, 1, 0, 0.
void hxSaveGame::WriteInt(int32_t value) {
    uint8_t bytes[4];
    const uint32_t u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; i++) bytes[i] = static_cast<uint8_t>(u >> (8 * i));
    file->Write(bytes, 4);
}

// The terminator is not written: "abc" takes seven bytes, four for the length and three for the
// text.
void hxSaveGame::WriteString(const char* text) {
    const int length = static_cast<int>(strlen(text));
    WriteInt(length);
    file->Write(text, length);
}

// An object that was never added is written as 0 and so restores as null.
void hxSaveGame::WriteObject(const hxClass* object) {
    const int index = object != nullptr ? objects.FindIndex(object) : 0;
    WriteInt(index < 0 ? 0 : index);
}

void hxSaveGame::Write(const void* buffer, int length) { file->Write(buffer, length); }

hxRestoreGame::hxRestoreGame(hxFile* file_) : file(file_) { objects.Append(nullptr); }

void hxRestoreGame::AddObject(hxClass* object) { objects.Append(object); }

int hxRestoreGame::Remaining() const { return file->Length() - file->Tell(); }

// After the first failure each later read of a positive length gives zeros without raising the
// error again. A length of zero or less leaves the buffer untouched.
void hxRestoreGame::Read(void* buffer, int length) {
    if (length <= 0) return;
    if (failed || length > Remaining() || file->Read(buffer, length) != length) {
        memset(buffer, 0, static_cast<size_t>(length));
        if (!failed) Error("hxRestoreGame::Read : unexpected end of file");
    }
}

void hxRestoreGame::ReadInt(int32_t& value) {
    uint8_t bytes[4];
    Read(bytes, 4);
    uint32_t u = 0;
    for (int i = 0; i < 4; i++) u |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    value = static_cast<int32_t>(u);
}

void hxRestoreGame::ReadString(hxStr& text) {
    int32_t length = 0;
    ReadInt(length);
    text.SetEmpty();
    if (failed) return;
    // The length is checked against the bytes left before the list is sized, so a damaged length
    // cannot ask for a huge allocation.
    if (length < 0 || length > Remaining()) {
        Error("hxRestoreGame::ReadString : invalid string length %d", length);
        return;
    }
    hxList<char> bytes;
    bytes.SetNum(length + 1);
    Read(bytes.Ptr(), length);
    bytes[length] = '\0';
    text = bytes.Ptr();
}

void hxRestoreGame::ReadObject(hxClass*& object) {
    int32_t index = 0;
    ReadInt(index);
    object = nullptr;
    if (failed) return;
    // The object is already null here, so a bad index leaves the caller with null and not an old
    // pointer.
    if (index < 0 || index >= objects.Num()) {
        Error("hxRestoreGame::ReadObject: invalid object index");
        return;
    }
    object = objects[index];
}

void hxRestoreGame::Error(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    hxStr::FormatBounded(text, sizeof(text), fmt, args);
    va_end(args);
    // Set before the game error is raised, so the reader is marked failed even if that call does
    // not return. The finished text goes through "%s" so that a percent sign in it is not read as
    // a format.
    failed = true;
    gameLocal.Error("%s", text);
}
