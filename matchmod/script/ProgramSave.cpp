// The program's block of a save game and the checksum of its statements.
#include "baselib/Checksum.h"
#include "framework/files/PathValidator.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Program.h"

#include <cstring>
#include <vector>

namespace {

constexpr int CHECKSUM_RECORD_BYTES = 20;

// The low byte goes first whatever the machine's byte order, so the checksum block is the same on
// each platform: 0x1234 is stored as 34 12.
void PutU16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void PutI32(uint8_t* at, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; i++) at[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// A pointer would differ from run to run, so an operand is identified by its definition number,
// with -1 for an operand that is absent.
int32_t DefNumber(const hxVarDef* def) { return def != nullptr ? def->number : -1; }

}  // namespace

// Each statement is packed into 20 bytes: opcode at 0, the three operand numbers at 4, 8 and 12,
// line at 16 and file at 18. Bytes 2 and 3 are never written and keep the zero the block starts
// with, so they cannot disturb the result. Changing this layout makes Restore refuse saves written
// with the old one.
uint32_t hxProgram::StatementChecksum() const {
    std::vector<uint8_t> block(static_cast<size_t>(numStatements) * CHECKSUM_RECORD_BYTES, 0);
    for (int i = 0; i < numStatements; i++) {
        const hxStatement& statement = statementRecords[i];
        uint8_t* record = block.data() + static_cast<size_t>(i) * CHECKSUM_RECORD_BYTES;
        PutU16(record, statement.op);
        PutI32(record + 4, DefNumber(statement.a));
        PutI32(record + 8, DefNumber(statement.b));
        PutI32(record + 12, DefNumber(statement.c));
        PutU16(record + 16, statement.line);
        PutU16(record + 18, statement.file);
    }
    return BlockChecksumMD4(block.data(), static_cast<uint32_t>(block.size()));
}

// The order written here is the order Restore reads: files added after start-up, current file,
// changed globals up to the end mark, the globals beyond the defaults, start-up counts and
// checksum. A change on one side needs the same change on the other.
void hxProgram::Save(hxSaveGame* savefile) const {
    // Entry 4 of the start-up counts is the number of file names, so a program with 12 names at
    // start-up and 15 now writes 3.
    savefile->WriteInt(fileNames.Num() - startupCounts[4]);
    for (int i = startupCounts[4]; i < fileNames.Num(); i++) savefile->WriteString(fileNames[i].Text());
    savefile->WriteString(currentFileName.Text());
    savefile->WriteInt(currentFileIndex);

    // Only what differs from start-up, so a save made right after it holds the end mark alone.
    for (int i = 0; i < numGlobalDefaults; i++) {
        if (globals[i] != globalDefaults[i]) {
            savefile->WriteInt(i);
            savefile->WriteByte(globals[i]);
        }
    }
    savefile->WriteInt(-1);

    savefile->WriteInt(globalBytes);
    // These bytes have no default to be compared with, so they are all written, as one unbroken
    // run that Restore reads in a single call.
    for (int i = numGlobalDefaults; i < globalBytes; i++) savefile->WriteByte(globals[i]);

    for (int32_t count : startupCounts) savefile->WriteInt(count);
    savefile->WriteInt(static_cast<int32_t>(StatementChecksum()));
}

// Rebuilds the program by compiling the saved files again, then lays the saved globals over it.
// Globals equal to their default are not in the save, so the program must already hold its
// start-up state when this is called. False means the restore failed or the rebuilt statements
// differ from the saved ones; changes made up to then are not undone.
bool hxProgram::Restore(hxRestoreGame* savefile) {
    // A file name is at least its length.
    const int numFiles = savefile->ReadCount("script files", 4);
    if (numFiles < 0) return false;
    for (int i = 0; i < numFiles; i++) {
        hxStr fileName;
        savefile->ReadString(fileName);
        if (savefile->Failed()) return false;
        // The name comes from the save and is about to be opened as a file, so it must pass the
        // relative path check before it is compiled.
        if (!hxIsSafeRelativePath(fileName.Text())) {
            savefile->Error("hxProgram::Restore: corrupt save: script file name '%s'", fileName.Text());
            return false;
        }
        CompileFile(fileName.Text(), true);
    }

    hxStr fileName;
    int32_t fileIndex = 0;
    savefile->ReadString(fileName);
    savefile->ReadInt(fileIndex);
    if (savefile->Failed()) return false;
    // The index names a listed file, or none with no name (a program just restarted).
    const bool noFile = fileIndex == 0 && fileName.Length() == 0;
    // This comes after the files are compiled, because compiling is what brings their names into
    // the list the index is checked against.
    if (!noFile && (fileIndex < 0 || fileIndex >= fileNames.Num())) {
        savefile->Error("hxProgram::Restore: corrupt save: current file index %d", fileIndex);
        return false;
    }
    currentFileName = fileName;
    currentFileIndex = fileIndex;

    int32_t position = 0;
    savefile->ReadInt(position);
    // The -1 written by Save ends the list. The failure test is needed as well, since a read that
    // fails may leave the position as it was.
    while (position >= 0 && !savefile->Failed()) {
        if (position >= MAX_GLOBALS) {
            savefile->Error("hxProgram::Restore: corrupt save: global position %d", position);
            return false;
        }
        uint8_t value = 0;
        savefile->ReadByte(value);
        if (savefile->Failed()) return false;
        globals[position] = value;
        savefile->ReadInt(position);
    }
    if (savefile->Failed()) return false;

    int32_t savedBytes = 0;
    savefile->ReadInt(savedBytes);
    if (savefile->Failed()) return false;
    if (savedBytes < 0 || savedBytes > MAX_GLOBALS) {
        savefile->Error("hxProgram::Restore: corrupt save: %d global bytes", savedBytes);
        return false;
    }
    if (savedBytes > numGlobalDefaults) {
        const int run = savedBytes - numGlobalDefaults;
        // The run is measured against what is left of the save before it is read straight into the
        // globals: with 1000 default bytes and 1500 saved, 500 must remain.
        if (run > savefile->Remaining()) {
            savefile->Error("hxProgram::Restore: corrupt save: %d global bytes", savedBytes);
            return false;
        }
        savefile->Read(globals + numGlobalDefaults, run);
        if (savefile->Failed()) return false;
    }

    // Counts that Restart would cut the tables to: none may lie beyond what the program holds.
    int32_t counts[5] = {};
    for (int32_t& count : counts) savefile->ReadInt(count);
    if (savefile->Failed()) return false;
    // The order must match startupCounts: functions, statements, types, definitions, file names.
    const int32_t held[5] = {numFunctions, numStatements, types.Num(), defs.Num(), fileNames.Num()};
    for (int i = 0; i < 5; i++) {
        if (counts[i] < 0 || counts[i] > held[i]) {
            savefile->Error("hxProgram::Restore: corrupt save: start-up count %d", counts[i]);
            return false;
        }
    }
    // The counts are stored only after all five passed, so a bad one leaves the program's own
    // counts whole.
    std::memcpy(startupCounts, counts, sizeof(startupCounts));

    int32_t checksum = 0;
    savefile->ReadInt(checksum);
    if (savefile->Failed()) return false;
    // Equal checksums mean the recompiled statements match those the save was made with. Should a
    // script have changed in between, the result is false without an error text from here.
    return static_cast<uint32_t>(checksum) == StatementChecksum();
}
