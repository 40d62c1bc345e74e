// The program's save-game block: the files compiled after start-up come back compiled, changed
// globals come back exactly, a changed script refuses the load, and a damaged block is corrupt.
#include "tests/matchmod/script/ScriptFixture.h"

#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Event.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/Thread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// What was written so far, before the writer's closing records.
std::vector<uint8_t> BytesOf(hxFile_Memory& file) {
    const auto* data = reinterpret_cast<const uint8_t*>(file.GetDataPtr());
    // The bytes are copied, as the callers' file object ends with their function.
    return std::vector<uint8_t>(data, data + file.Length());
}

// startValue is the one that scripts change; untouched shows that a restore leaves other globals
// at their initial value.
const char* const kMain = "float startValue = 3;\nfloat untouched = 9;\nvoid setStart() { startValue = 8; }\n";
// Uses startValue without declaring it, so it compiles only after the main script.
const char* const kMap = "float mapValue = 2;\nstring mapText;\n"
                         "void main() { mapValue = 41; mapText = \"kept\"; startValue = 11; }\n";

class ScriptSaveTest : public ScriptFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        // The definitions file may be empty here, since these scripts call no events.
        TestFileSystem().Put("scripts/defs.script", "");
        TestFileSystem().Put("scripts/main.script", kMain);
        TestFileSystem().Put("maps/saved.script", kMap);
        ASSERT_NO_THROW(program().Startup("scripts/main.script"));
    }

    // The thread is not kept, so it may be gone when Execute returns. The functions run here never
    // wait, so their changes are complete by then.
    void Run(const char* function) {
        hxThread* thread = new hxThread(program().FindFunction(function));
        thread->Execute();
    }
    std::vector<uint8_t> SaveBlock() {
        hxFile_Memory file;
        hxSaveGame save(&file);
        program().Save(&save);
        return BytesOf(file);
    }
    // 1 when the block restored with its checksum, 0 when the checksum differed, -1 when the
    // reader failed or the load ended with an error.
    int RestoreBlock(const std::vector<uint8_t>& bytes) {
        hxFile_Memory file("save");
        file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
        hxRestoreGame restore(&file);
        try {
            const bool matched = program().Restore(&restore);
            // The reader's failure is asked for first: a result worked out from data that was cut
            // short says nothing about the checksum.
            if (restore.Failed()) return -1;
            return matched ? 1 : 0;
        } catch (const hxException&) {
            return -1;
        }
    }
    std::string Globals() const {
        // Takes the whole area and not just the bytes in use, so a stray write beyond them is
        // noticed too.
        return std::string(reinterpret_cast<const char*>(program().Globals()), MAX_GLOBALS);
    }
};

// Writes a block field by field: file names, the current file, the changes, the added bytes,
// the counts and the checksum.
struct Block {
    std::vector<std::string> files;
    std::string currentName;
    int currentIndex = 0;
    // Each pair is a position in the globals and the new value of that byte.
    std::vector<std::pair<int, uint8_t>> changes;
    int globalBytes = 0;
    // Kept apart from globalBytes, so a block can claim more bytes than it carries.
    int addedBytes = 0;
    int counts[5] = {};
    uint32_t checksum = 0;

    std::vector<uint8_t> Bytes() const {
        hxFile_Memory file;
        {
            hxSaveGame save(&file);
            save.WriteInt(static_cast<int>(files.size()));
            for (const std::string& name : files) save.WriteString(name.c_str());
            save.WriteString(currentName.c_str());
            save.WriteInt(currentIndex);
            for (const auto& [at, value] : changes) {
                save.WriteInt(at);
                save.WriteByte(value);
            }
            // Ends the list of changes; no position is negative, so the reader can tell it from a
            // change.
            save.WriteInt(-1);
            save.WriteInt(globalBytes);
            for (int i = 0; i < addedBytes; i++) save.WriteByte(0);
            for (int count : counts) save.WriteInt(count);
            save.WriteInt(static_cast<int32_t>(checksum));
            // Copied while the writer is still open, as its closing records do not belong to the
            // block.
            return BytesOf(file);
        }
    }
};

TEST_F(ScriptSaveTest, RightAfterStartupTheChangesAreTheEndMarkAlone) {
    const std::vector<uint8_t> bytes = SaveBlock();
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    // The starting values differ from the expected ones, so a read that stores nothing fails the
    // checks below.
    int32_t files = -2;
    hxStr name;
    int32_t index = -2;
    int32_t mark = 0;
    int32_t globalBytes = 0;
    restore.ReadInt(files);
    restore.ReadString(name);
    restore.ReadInt(index);
    restore.ReadInt(mark);
    restore.ReadInt(globalBytes);
    EXPECT_EQ(files, 0);
    EXPECT_EQ(mark, -1);
    EXPECT_EQ(globalBytes, program().GlobalBytes());
    int32_t counts[5] = {};
    // The counts follow straight after the global size, because no bytes were added since
    // start-up.
    for (int32_t& count : counts) restore.ReadInt(count);
    EXPECT_EQ(counts[1], program().NumStatements());
    int32_t checksum = 0;
    restore.ReadInt(checksum);
    EXPECT_EQ(static_cast<uint32_t>(checksum), program().StatementChecksum());
    // Nothing is left over, so the fields read here are the whole block.
    EXPECT_EQ(restore.Remaining(), 0);
    EXPECT_FALSE(restore.Failed());

    // Nothing compiled after start-up: restore compiles nothing and checks start-up alone.
    program().Restart();
    EXPECT_EQ(RestoreBlock(bytes), 1);
}

TEST_F(ScriptSaveTest, TheMapScriptIsCompiledAgainAndChangedGlobalsComeBackExactly) {
    ASSERT_TRUE(program().CompileFile("maps/saved.script", true));
    Run("main");
    const std::vector<uint8_t> bytes = SaveBlock();
    const std::string saved = Globals();
    const int statements = program().NumStatements();

    // Goes back to the state after start-up: the map's functions are gone and startValue is 3
    // again, so what is found later must come from the block.
    program().Restart();
    EXPECT_EQ(program().FindFunction("main"), nullptr);
    EXPECT_FLOAT_EQ(Float("startValue"), 3.0f);
    ASSERT_EQ(RestoreBlock(bytes), 1);
    EXPECT_NE(program().FindFunction("main"), nullptr);
    EXPECT_EQ(program().NumStatements(), statements);
    // Comparing the area byte by byte also covers strings and the space around the variables.
    EXPECT_EQ(Globals(), saved);
    EXPECT_FLOAT_EQ(Float("startValue"), 11.0f);
    EXPECT_FLOAT_EQ(Float("mapValue"), 41.0f);
    EXPECT_FLOAT_EQ(Float("untouched"), 9.0f);
    EXPECT_STREQ(program().LookupDef(nullptr, "mapText", &defNamespace)->ReadString(), "kept");

    // One changed global costs one (position, byte) pair per changed byte only.
    program().Restart();
    const std::vector<uint8_t> clean = SaveBlock();
    Run("setStart");
    const std::vector<uint8_t> changed = SaveBlock();
    EXPECT_GT(changed.size(), clean.size());
    // A changed byte costs 5: 4 for its position and 1 for its value, so a float adds at most 20.
    // Going from 3 to 8, hex 40400000 to 41000000, changes two bytes, which is 10.
    EXPECT_LE(changed.size(), clean.size() + 4 * 5);
}

TEST_F(ScriptSaveTest, AChangedLineNumberRefusesTheLoad) {
    ASSERT_TRUE(program().CompileFile("maps/saved.script", true));
    const std::vector<uint8_t> bytes = SaveBlock();
    program().Restart();
    // The blank line in front moves every statement down by one and changes nothing else, so the
    // refusal shows that line numbers are part of the checksum.
    TestFileSystem().Put("maps/saved.script", std::string("\n") + kMap);
    EXPECT_EQ(RestoreBlock(bytes), 0);

    // A listed file that has gone is the load's error.
    program().Restart();
    TestFileSystem().RemoveFile("maps/saved.script", nullptr);
    EXPECT_EQ(RestoreBlock(bytes), -1);
    EXPECT_NE(std::string(TestCommon().LastErrorText()).find("Couldn't load maps/saved.script"), std::string::npos);
}

TEST_F(ScriptSaveTest, OneMovedLineOfTheMainScriptRefusesTheLoad) {
    const std::vector<uint8_t> bytes = SaveBlock();
    const int statements = program().NumStatements();
    // The same statements, only those of setStart one line further down.
    TestFileSystem().Put("scripts/main.script",
                         "float startValue = 3;\nfloat untouched = 9;\n\nvoid setStart() { startValue = 8; }\n");
    // Restart would keep the main script as compiled; it takes Clear and a new Startup to read the
    // changed text.
    program().Clear();
    ASSERT_NO_THROW(program().Startup("scripts/main.script"));
    // With equal statement counts the refusal below has to come from the checksum.
    ASSERT_EQ(program().NumStatements(), statements);
    EXPECT_EQ(RestoreBlock(bytes), 0);

    TestFileSystem().Put("scripts/main.script", kMain);
    program().Clear();
    ASSERT_NO_THROW(program().Startup("scripts/main.script"));
    EXPECT_EQ(RestoreBlock(bytes), 1);
}

TEST_F(ScriptSaveTest, PositionsCountsAndNamesOutsideTheProgramAreCorrupt) {
    Block good;
    good.globalBytes = program().GlobalBytes();
    for (int i = 0; i < 5; i++) good.counts[i] = program().startupCounts[i];
    good.currentName = "scripts/main.script";
    good.currentIndex = program().NumFileNames() - 1;
    good.checksum = program().StatementChecksum();
    // The unspoiled block must load, or the failures below would not show that the spoiled field
    // was the cause.
    ASSERT_EQ(RestoreBlock(good.Bytes()), 1);

    const struct {
        const char* what;
        std::function<void(Block&)> spoil;
    } cases[] = {
        {"a file name out of the tree", [](Block& b) { b.files = {"../outside.script"}; }},
        {"an absolute file name", [](Block& b) { b.files = {"/etc/passwd"}; }},
        {"a change past the area", [](Block& b) { b.changes = {{MAX_GLOBALS, 1}}; }},
        {"global bytes past the area", [](Block& b) { b.globalBytes = MAX_GLOBALS + 1; }},
        {"added bytes the block lacks",
         [](Block& b) {
             // Claims the globals reach the end of the area but supplies just 16 of the added
             // bytes, so the fields after them are read as globals and the data runs out.
             b.globalBytes = MAX_GLOBALS;
             b.addedBytes = 16;
         }},
        {"a negative file index", [](Block& b) { b.currentIndex = -1; }},
        {"a file index past the list", [](Block& b) { b.currentIndex = 9; }},
        {"a start-up count past the program", [](Block& b) { b.counts[1] = MAX_STATEMENTS; }},
        {"a negative start-up count", [](Block& b) { b.counts[3] = -1; }},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy, so one spoiled field does not carry over into the
        // next.
        Block block = good;
        c.spoil(block);
        EXPECT_EQ(RestoreBlock(block.Bytes()), -1) << c.what;
    }
    // A block cut short anywhere fails the reader.
    const std::vector<uint8_t> bytes = good.Bytes();
    // Covers the empty block up to one byte short of the whole; the full length was shown to load
    // above.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        EXPECT_EQ(RestoreBlock(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut))), -1) << cut;
    }
}

}  // namespace

namespace {

// Operands count by definition number: the same statements over definitions made in another
// order give another checksum, the same text gives the same one.
TEST_F(ScriptSaveTest, TheChecksumFollowsTheDefinitionNumbers) {
    const auto checksumOf = [](const char* text) {
        // Clearing first makes the definition numbers start from the same place for each text,
        // which the comparisons depend on.
        program().Clear();
        program().BeginCompile();
        EXPECT_TRUE(program().CompileText("order", text, false)) << TestCommon().printed;
        return program().StatementChecksum();
    };
    const uint32_t first = checksumOf("float a; float b;\nvoid f() { a = b; }\n");
    EXPECT_EQ(checksumOf("float a; float b;\nvoid f() { a = b; }\n"), first);
    // The function's text is the same, but a and b have traded numbers, so the assignment's
    // operands differ.
    EXPECT_NE(checksumOf("float b; float a;\nvoid f() { a = b; }\n"), first);
}

}  // namespace
