// The built Orvan from outside, for what the platform layer does: a forced processor string from
// the command line, and crashing on purpose ("+crash"): the report lands under CrashReports/
// beside the program and begins with its own path, and the process dies by the signal itself.
#include "tests/support/CrashFrames.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

hxProgramRun RunOrvan(const std::string& dataHome, const std::vector<std::string>& args) {
    return hxRunProgram(ORVAN_PROGRAM, args, {"XDG_DATA_HOME=" + dataHome}, "", 120);
}

}  // namespace

TEST(ProgramTest, ACommandLineProcessorStringForcesTheFeatures) {
    hxTestTempFolder data("syscpu");
    const hxProgramRun run = RunOrvan(data.Folder(), {"+set", "sys_cpustring", "sse mmx", "+quit"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("forcing CPU type to sse mmx\n0 kB 1st level cache, 0 kB 2nd level cache, 0 kB 3rd "
                              "level cache\n"),
              std::string::npos)
        << run.output.substr(0, 400);
}

TEST(ProgramTest, CrashWritesItsReportThenDiesByTheSignal) {
    hxTestTempFolder data("syscrash");
    const hxProgramRun run = RunOrvan(data.Folder(), {"+set", "developer", "1", "+crash"});
    EXPECT_EQ(run.signal, SIGSEGV) << run.output.substr(run.output.size() > 2000 ? run.output.size() - 2000 : 0);

    const std::string marker = "crashed! writing report out to ";
    size_t at = run.output.find(marker);
    ASSERT_NE(at, std::string::npos) << run.output;
    size_t start = at + marker.size();
    std::string path = run.output.substr(start, run.output.find(" and exiting.\n", start) - start);
    std::string program = ORVAN_PROGRAM;
    std::string folder = program.substr(0, program.rfind('/')) + "/CrashReports/";
    EXPECT_EQ(path.rfind(folder, 0), 0u) << path;
    // The version text's spaces and slashes stay out of the name.
    const std::string name = path.substr(path.rfind('/') + 1);
    EXPECT_EQ(name.find_first_of(" /:"), std::string::npos) << name;
    EXPECT_NE(name.find("_Orvan_V1.4.2_"), std::string::npos) << name;

    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    std::string report;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) report.append(buffer, n);
    std::fclose(f);
    EXPECT_EQ(report.rfind(path + "\n\n", 0), 0u);
    // The last printed lines, then the call stack.
    EXPECT_NE(report.find("Type 'help' for dedicated server info."), std::string::npos);
    // Each frame in the program names its file and an offset inside it that addr2line resolves.
    const std::string programFile = std::filesystem::canonical(ORVAN_PROGRAM).string();
    std::vector<uint64_t> offsets;
    for (const hxCrashFrame& frame : hxCrashFramesOf(report)) {
        if (frame.module == programFile) offsets.push_back(frame.offset);
    }
    ASSERT_FALSE(offsets.empty()) << "no frame names the program\n" << report;
    for (uint64_t offset : offsets) EXPECT_LT(offset, std::filesystem::file_size(programFile));
    EXPECT_NE(hxResolveWithAddr2line(programFile, offsets).find("Common.cpp:"), std::string::npos) << report;

    std::remove(path.c_str());
    std::string day = path.substr(0, path.rfind('/'));
    rmdir(day.c_str());
    rmdir(folder.c_str());
}

TEST(ProgramTest, WithoutTheHandlerNothingIsWritten) {
    hxTestTempFolder data("syscrash");
    const hxProgramRun run = RunOrvan(data.Folder(), {"+set", "developer", "1", "+winExceptionHandler", "0", "+crash"});
    EXPECT_NE(run.output.find("Exception handler is not installed"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("crashed! writing report"), std::string::npos);
    EXPECT_NE(run.status, 0);
}
