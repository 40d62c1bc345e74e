// hxSaveGame and hxRestoreGame: the save-game writer and reader over an open file. Only the
// items the object model and its event queue write are here: 32-bit integers, strings, object
// references (an index into the save's object list, 0 for none) and raw bytes.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/text/Str.h"

#include <cstdint>

class hxClass;
class hxFile;

class hxSaveGame {
public:
    explicit hxSaveGame(hxFile* file);

    // Objects are referred to by their place in this list; index 0 stands for none.
    void AddObject(const hxClass* object);

    void WriteInt(int32_t value);
    void WriteString(const char* text);
    void WriteObject(const hxClass* object);
    void Write(const void* buffer, int length);

private:
    hxFile* file;
    hxList<const hxClass*> objects;
};

class hxRestoreGame {
public:
    explicit hxRestoreGame(hxFile* file);

    void AddObject(hxClass* object);

    // Short reads give zeros and mark the reader failed, so a broken file ends in a clear
    // error rather than in values read past its end.
    void ReadInt(int32_t& value);
    void ReadString(hxStr& text);
    void ReadObject(hxClass*& object);
    void Read(void* buffer, int length);
    // Bytes left to read.
    int Remaining() const;

    // Ends the restore with a game error; callers leave at once, as the error returns while an
    // editor tool is active.
    void Error(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    bool Failed() const { return failed; }

private:
    hxFile* file;
    hxList<hxClass*> objects;
    bool failed = false;
};
