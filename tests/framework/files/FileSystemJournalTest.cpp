// The built server journals the configuration files it reads and plays them back from the
// journal, whatever the files hold by then.
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Runs the built program twice over one data folder: first with com_journal 1, which records, then
// with 2, which plays back. Between the runs autoexec.cfg is rewritten, so the line echoed in the
// second run tells whether the text came from the journal or from the disk.
TEST(FileSystemJournal, ConfigurationReadsComeBackFromTheJournal) {
    hxTestTempFolder data("fsjournal");
    const std::string game = data.Folder() + "/orvan/ruvu";
    std::filesystem::create_directories(game);
    const std::string autoexec = game + "/autoexec.cfg";
    const std::string home = "XDG_DATA_HOME=" + data.Folder();
    auto put = [](const std::string& path, const std::string& text) {
        FILE* f = std::fopen(path.c_str(), "wb");
        // ASSERT returns from this lambda only: the test is marked as failed but goes on.
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    };
    put(autoexec, "echo recorded line\n");
    hxProgramRun record = hxRunProgram(ORVAN_PROGRAM, {"+set", "developer", "1", "+set", "com_journal", "1", "+quit"},
                                       {home}, "", 60);
    ASSERT_EQ(record.status, 0) << record.output;
    EXPECT_NE(record.output.find("Writing default.cfg to journal file.\n"), std::string::npos) << record.output;
    EXPECT_NE(record.output.find("recorded line"), std::string::npos) << record.output;

    put(autoexec, "echo changed line\n");
    // The same home as before, so that this run finds the journal left by the first.
    hxProgramRun replay = hxRunProgram(ORVAN_PROGRAM, {"+set", "developer", "1", "+set", "com_journal", "2", "+quit"},
                                       {home}, "", 60);
    ASSERT_EQ(replay.status, 0) << replay.output;
    EXPECT_NE(replay.output.find("Loading autoexec.cfg from journal file.\n"), std::string::npos) << replay.output;
    EXPECT_NE(replay.output.find("recorded line"), std::string::npos) << replay.output;
    // Together with the check above, this shows that the changed file was not executed as well.
    EXPECT_EQ(replay.output.find("changed line"), std::string::npos) << replay.output;
}

}  // namespace
