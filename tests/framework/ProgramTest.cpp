// The built Orvan program from outside: its start-up lines, typed commands, the ways it ends, the
// console log, configuration files and the command line, the errors and the first start's
// machine classification. Each test runs the program with its own save path.
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// One run of the program with pipes on stdin and stdout (stderr joins stdout).
class hxProgramRun {
public:
    // A file size limit of 0 or more is the child's RLIMIT_FSIZE.
    hxProgramRun(const std::string& dataHome, const std::vector<std::string>& args, long fileSizeLimit = -1) {
        // Each pipe has its read end at [0] and its write end at [1]; the child reads from in and
        // writes to out.
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            // Errors go into the same pipe as normal output, so tests can search one text for
            // both.
            dup2(out[1], 2);
            // The originals must go once they are duplicated. A child that kept in[1] would hold
            // its own input open and never see its end.
            close(in[0]);
            close(in[1]);
            close(out[0]);
            close(out[1]);
            // Set after the fork, so the test process keeps its own environment.
            setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
            if (fileSizeLimit >= 0) {
                const rlimit limit = {static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
                // The limit is set in the child alone and survives execv, so the program runs
                // under it while the test can still write files of any size.
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(ORVAN_PROGRAM));
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            // execv needs a null pointer after the last argument.
            argv.push_back(nullptr);
            execv(ORVAN_PROGRAM, argv.data());
            // Reached when execv fails. Unlike exit, _exit runs none of the exit handlers copied
            // from the test process and flushes none of its buffers; Wait then reports 127.
            _exit(127);
        }
        close(in[0]);
        // While the parent held this write end, reading would never meet the end of the output,
        // even after the child is gone.
        close(out[1]);
        input = in[1];
        output = out[0];
    }
    ~hxProgramRun() {
        // A test that failed early may leave the program running. It is killed and then waited
        // for, so no process or zombie stays behind; one already collected by Wait is left alone,
        // as its number may belong to another process by then.
        if (pid > 0 && !ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        CloseInput();
        if (output >= 0) close(output);
    }

    void Type(const std::string& text) {
        // After a failed or partial write the input is closed, and later calls do nothing.
        if (input >= 0 && write(input, text.data(), text.size()) != static_cast<ssize_t>(text.size())) CloseInput();
    }
    void CloseInput() {
        if (input >= 0) close(input);
        // The -1 makes a second call harmless; the destructor calls this even when a test has
        // closed the input already.
        input = -1;
    }
    // Reads output until the text appears (true) or the time is up.
    bool WaitFor(const std::string& text, int milliseconds = 20000) {
        // A fixed end on the steady clock keeps the total time bounded, however many small reads
        // it takes, and is not moved by changes of the system time.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        // Searches everything read so far, so a text that came before this call counts as found.
        // Text split over two reads is found too, because the pieces are joined first.
        while (printed.find(text, 0) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return false;
        }
        return true;
    }
    // The exit status (or 128 + the signal), -1 when it still runs after the time.
    int Wait(int milliseconds = 20000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            int status = 0;
            // WNOHANG lets the loop go on reading while the child runs. A program that fills the
            // pipe with nobody reading would block in its write and never exit.
            if (waitpid(pid, &status, WNOHANG) == pid) {
                // The child is collected now and its status cannot be fetched again, so a further
                // Wait would find no child and end with -1.
                ended = true;
                // Output written just before the exit may still lie in the pipe; reading goes on
                // until the pipe ends or stays silent for 100 ms.
                while (ReadSome(100)) {
                }
                // For example, a program killed by SIGKILL, signal 9, gives 128 + 9 = 137.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() > end) return -1;
            // Serves both as the pause between two looks at the child and as the reading that
            // keeps its pipe from filling.
            ReadSome(50);
        }
    }
    void Signal(int signal) { kill(pid, signal); }
    const std::string& Output() const { return printed; }

private:
    bool ReadSome(int milliseconds) {
        pollfd p = {output, POLLIN, 0};
        // A closed pipe also wakes poll; read then returns 0. The caller gets false for a timeout,
        // the end of output and an error alike.
        if (poll(&p, 1, milliseconds) <= 0) return false;
        char buffer[4096];
        const ssize_t n = read(output, buffer, sizeof(buffer));
        if (n <= 0) return false;
        printed.append(buffer, static_cast<size_t>(n));
        return true;
    }

    pid_t pid = -1;
    int input = -1;
    int output = -1;
    bool ended = false;
    std::string printed;
};

class ProgramTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so every test begins with an empty data home
    // and its first run is a first start.
    ProgramTest() : home("program") {}

    std::string SavePath() const { return home.Folder() + "/orvan"; }
    // A file in the save path's base game folder, read by exec before the program's own folder.
    void PutConfig(const char* name, const std::string& text) {
        std::filesystem::create_directories(SavePath() + "/zvbase");
        home.Put((std::string("orvan/zvbase/") + name).c_str(), text);
    }
    // Every file of that name anywhere under the data home.
    std::vector<std::string> Find(const char* name) const {
        std::vector<std::string> found;
        // With the error code, a folder that cannot be opened gives an empty list and no
        // exception.
        std::error_code ignored;
        for (const auto& e : std::filesystem::recursive_directory_iterator(home.Folder(), ignored)) {
            if (e.path().filename() == name) found.push_back(e.path().string());
        }
        return found;
    }
    static std::string Contents(const std::string& path) {
        std::string out;
        FILE* f = std::fopen(path.c_str(), "rb");
        // A file that cannot be opened reads as empty, which lets the polling loops below simply
        // try again.
        if (f == nullptr) return out;
        // The character is held in an int so that the byte 0xFF stays distinct from EOF.
        for (int c; (c = std::fgetc(f)) != EOF;) out += static_cast<char>(c);
        std::fclose(f);
        return out;
    }

    hxTestTempFolder home;
};

// Printed after the common initialization is complete, so waiting for it means that the start is
// over; its absence shows a start that failed.
const char* const kReady = "Type 'help' for dedicated server info.";

TEST_F(ProgramTest, StartsInOrderAndRunsTypedLines) {
    hxProgramRun run(home.Folder(), {});
    // Typed before the program is ready: the lines wait in the pipe until it reads its input, so
    // no mark is needed.
    run.Type("help\necho typed_line_ran\nquit\n");
    EXPECT_EQ(run.Wait(), 0);
    const std::string& out = run.Output();
    size_t at = 0;
    for (const char* line : {"Orvan  V1.4.2 ", "execing default.cfg", "------ Common Initialization Complete -------",
                             kReady, "\nCommonly used commands:\n", "  spawnServer      - start the server.\n",
                             "  g_mapCycle       - name of .scriptcfg file for cycling maps.\n",
                             "See mapcycle.scriptcfg for an example of a mapcyle script.\n", "typed_line_ran"}) {
        const size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << out;
        at = found;
    }
}

TEST_F(ProgramTest, TheServerRunsWithoutSoundAndKeepsItSo) {
    hxProgramRun run(home.Folder(), {});
    // The first line asks for the value and the second tries to change it, so the output must hold
    // both the answer "1" and the refusal.
    run.Type("s_noSound\ns_noSound 0\nquit\n");
    EXPECT_EQ(run.Wait(), 0);
    EXPECT_NE(run.Output().find("\"s_noSound\" is:\"1\""), std::string::npos) << run.Output();
    EXPECT_NE(run.Output().find("s_noSound is read only."), std::string::npos) << run.Output();
}

TEST_F(ProgramTest, QuitsWithStatusZero) {
    {
        hxProgramRun run(home.Folder(), {"+quit"});
        run.CloseInput();
        EXPECT_EQ(run.Wait(), 0) << run.Output();
    }
    for (int sig : {SIGINT, SIGTERM}) {
        hxProgramRun run(home.Folder(), {});
        run.CloseInput();
        ASSERT_TRUE(run.WaitFor(kReady)) << run.Output();
        // The end of input is no reason to stop.
        EXPECT_EQ(run.Wait(1000), -1) << sig;
        run.Signal(sig);
        // Status 0 shows that the signal was handled as a normal quit. Without a handler SIGINT
        // would give 128 + 2 = 130 and SIGTERM 128 + 15 = 143.
        EXPECT_EQ(run.Wait(), 0) << sig << "\n" << run.Output();
    }
}

TEST_F(ProgramTest, LogBeginsWithItsOpeningLineAndConfigStaysInTheSavePath) {
    hxProgramRun run(home.Folder(), {"+set", "logFile", "1"});
    // One name climbs out of the folder and the other is absolute; neither may create a file
    // outside the save path. The echo then shows that the console ran on after both.
    run.Type("writeConfig ../x\nwriteConfig /tmp/orvan-absolute-x\necho done_writing\nquit\n");
    EXPECT_EQ(run.Wait(), 0);
    EXPECT_NE(run.Output().find("Couldn't write ../x.cfg."), std::string::npos) << run.Output();
    EXPECT_TRUE(Find("x.cfg").empty());
    EXPECT_FALSE(std::filesystem::exists("/tmp/orvan-absolute-x.cfg"));

    const std::vector<std::string> logs = Find("qconsole.log");
    ASSERT_EQ(logs.size(), 1u);
    // rfind with position 0 can match only at the start, so this asks whether the path begins with
    // the save path.
    EXPECT_EQ(logs[0].rfind(SavePath() + "/", 0), 0u) << logs[0];
    const std::string log = Contents(logs[0]);
    const std::string head = "log file 'qconsole.log' opened on ";
    // Guards the index used below: the opening words are followed by 24 characters of time and
    // then the newline.
    ASSERT_GT(log.size(), head.size() + 25);
    EXPECT_EQ(log.substr(0, head.size()), head);
    EXPECT_EQ(log[head.size() + 24], '\n') << log.substr(0, 80);
    EXPECT_NE(log.find("done_writing"), std::string::npos);
    // What the console printed, asked-for passwords included, is the owner's to read.
    struct stat info {};
    ASSERT_EQ(stat(logs[0].c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type, leaving read and write for the
    // owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << std::oct << (info.st_mode & 0777);
}

// A log past the file size limit (as on a full disk) is named once on the terminal with its path
// and reason; the server runs on and quits cleanly.
TEST_F(ProgramTest, ALogPastTheFileSizeLimitIsSaidOnceOnTheTerminal) {
    hxProgramRun run(home.Folder(), {"+set", "logFile", "1"}, 16384);
    std::string typed;
    // Without "echo ", the lines are 99 to 101 characters with their newline. 10 * 99 + 90 * 100 +
    // 100 * 101 gives 20090 bytes, so the filler alone passes the 16384 byte limit.
    for (int i = 0; i < 200; i++) {
        typed += "echo log_filler_line_" + std::to_string(i) + "_" + std::string(80, 'x') + "\n";
    }
    run.Type(typed + "echo done_filling\nquit\n");
    // A write past the limit raises SIGXFSZ, which ends a process by default. Status 0 therefore
    // needs the program to survive that signal and take the failed write as an error.
    EXPECT_EQ(run.Wait(), 0) << run.Output().substr(0, 2000);
    // The leading newline requires the message to start a line of its own.
    const std::string said = "\nlog file '" + SavePath() +
                             "/ruvu/qconsole.log' cannot be written (File too large): lines are lost until it can\n";
    const size_t first = run.Output().find(said);
    // On failure only the last 3000 characters are shown; the comparison keeps the subtraction
    // from wrapping below zero when there are fewer.
    const size_t tail = run.Output().size() > 3000 ? run.Output().size() - 3000 : 0;
    ASSERT_NE(first, std::string::npos) << run.Output().substr(tail);
    // The search begins one character past the first find, so any repetition would be caught.
    EXPECT_EQ(run.Output().find(said, first + 1), std::string::npos);
    EXPECT_NE(run.Output().find("done_filling"), std::string::npos);
    EXPECT_LE(Contents(SavePath() + "/ruvu/qconsole.log").size(), 16384u);
}

// A log that cannot be opened at the start ends it, naming the file's path and the reason.
TEST_F(ProgramTest, ALogThatCannotBeOpenedNamesItsPathAndWhy) {
    // A folder with the log's name makes the opening fail for every user, including one whom file
    // permissions would not stop.
    std::filesystem::create_directories(SavePath() + "/ruvu/qconsole.log");
    hxProgramRun run(home.Folder(), {"+set", "logFile", "1"});
    run.CloseInput();
    EXPECT_EQ(run.Wait(), 1) << run.Output();
    EXPECT_NE(run.Output().find("failed to open log file 'qconsole.log' at '" + SavePath() +
                                "/ruvu/qconsole.log' (Is a directory)"),
              std::string::npos)
        << run.Output();
}

// A client started on the save path of a running client ends with a failure and says why.
TEST_F(ProgramTest, ASecondClientOnOneSavePathSaysWhyAndFails) {
    std::filesystem::create_directories(SavePath());
    // O_CLOEXEC matters here: the lock belongs to the open file, which the forked child shares,
    // and the program must not start with that descriptor in hand.
    const int held = open((SavePath() + "/ORVAN.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    // LOCK_NB makes the test fail at once instead of hanging when somebody else holds the lock.
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    hxProgramRun run(home.Folder(), {"+set", "net_serverDedicated", "0"});
    run.CloseInput();
    EXPECT_EQ(run.Wait(), 1) << run.Output();
    EXPECT_NE(run.Output().find("another client is running from the save path '" + SavePath() +
                                "' (it holds ORVAN.lock there)"),
              std::string::npos)
        << run.Output();
    // Held until the program has ended; closing the last descriptor of the open file releases the
    // lock.
    close(held);
}

// The log opens while the file system adds its folders; it still lands in the game folder that
// the configuration and every later write go to, the default one or the command line's.
TEST_F(ProgramTest, TheLogAndTheConfigurationShareOneGameFolder) {
    struct Case {
        std::vector<std::string> args;
        const char* folder;
    };
    for (const Case& c : {Case{{"+set", "logFile", "1"}, "ruvu"},
                          Case{{"+set", "logFile", "1", "+set", "fs_game", "opsmod"}, "opsmod"}}) {
        std::error_code ignored;
        // Both cases use one data home, so the first one's files must go or Find would count them
        // in the second.
        std::filesystem::remove_all(SavePath(), ignored);
        hxProgramRun run(home.Folder(), c.args);
        run.Type("seta com_allowConsole 1\necho archived\n");
        ASSERT_TRUE(run.WaitFor("archived\n")) << run.Output();
        // Waits up to 100 * 20 ms = 2 seconds for the file to appear while the program still runs.
        for (int i = 0; i < 100 && Find("OrvanConfig.cfg").empty(); i++) usleep(20000);
        run.Type("quit\n");
        EXPECT_EQ(run.Wait(), 0) << run.Output();
        const std::string folder = SavePath() + "/" + c.folder;
        const std::vector<std::string> logs = Find("qconsole.log");
        const std::vector<std::string> configs = Find("OrvanConfig.cfg");
        // Comparing the whole list demands exactly one log, and in this folder; a second copy
        // elsewhere under the data home fails as well.
        EXPECT_EQ(logs, std::vector<std::string>{folder + "/qconsole.log"}) << c.folder;
        EXPECT_EQ(configs, std::vector<std::string>{folder + "/OrvanConfig.cfg"}) << c.folder;
        // The log has the file system's own lines, printed while it opened.
        EXPECT_NE(Contents(folder + "/qconsole.log").find("file system initialized."), std::string::npos);
    }
}

// A player's GUID is made once and kept: servers ban by it. It is on disk within a frame of the
// start, so a program that is killed keeps it too.
TEST_F(ProgramTest, APlayerGuidIsMadeOnceAndKept) {
    auto guidOf = [](const std::string& out) {
        const std::string head = "\"com_guid\" is:\"";
        const size_t at = out.find(head);
        if (at == std::string::npos) return std::string("(none)");
        // Takes what lies between the quotes: the start is the end of the head, and the length is
        // the closing quote's position minus that start.
        return out.substr(at + head.size(), out.find('"', at + head.size()) - at - head.size());
    };
    std::string first;
    {
        hxProgramRun run(home.Folder(), {});
        run.Type("com_guid\n");
        ASSERT_TRUE(run.WaitFor("\"com_guid\" is:\"")) << run.Output();
        ASSERT_TRUE(run.WaitFor("\n", 2000));
        first = guidOf(run.Output());
        std::string config;
        // Looks for the complete line up to 250 times, 20 ms apart, because the file may not exist
        // yet or may lack the line.
        for (int i = 0; i < 250 && config.find("seta com_guid \"" + first + "\"") == std::string::npos; i++) {
            usleep(20000);
            const std::vector<std::string> configs = Find("OrvanConfig.cfg");
            if (configs.size() == 1) config = Contents(configs[0]);
        }
        EXPECT_NE(config.find("seta com_guid \"" + first + "\""), std::string::npos) << config;
        // SIGKILL leaves no chance to save on the way out, so a GUID that survives must have been
        // on disk before.
        run.Signal(SIGKILL);
        // Collects the killed program, so the next run on this data home does not overlap it.
        run.Wait();
    }
    ASSERT_EQ(first.size(), 11u) << first;
    for (char c : first) EXPECT_TRUE(std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c))) << first;

    // The plain restart comes first, so nothing the override in the second row might leave in the
    // data home can affect it. The "!" marks a GUID that must differ from the first run's.
    const struct {
        std::vector<std::string> args;
        bool fresh;        // another data home
        std::string want;  // empty: the first run's GUID
    } cases[] = {
        {{}, false, ""},
        {{"+set", "com_guid", "OWNGUID0001"}, false, "OWNGUID0001"},
        {{}, true, "!"},   // a new home: a new GUID
    };
    for (const auto& c : cases) {
        hxTestTempFolder other("program_other");
        hxProgramRun run(c.fresh ? other.Folder() : home.Folder(), c.args);
        run.Type("com_guid\nquit\n");
        EXPECT_EQ(run.Wait(), 0) << run.Output();
        const std::string got = guidOf(run.Output());
        if (c.want == "!") {
            EXPECT_EQ(got.size(), 11u) << got;
            EXPECT_NE(got, first);
        } else {
            EXPECT_EQ(got, c.want.empty() ? first : c.want) << run.Output();
        }
    }
}

TEST_F(ProgramTest, CommandLineSetsWinOverTheConfigurationUnlessSafe) {
    // The second variable stands in the file alone. Its value proves that the file was executed,
    // so the command line's name won over it and was not merely the only one set.
    PutConfig("OrvanConfig.cfg", "seta si_name \"from config\"\nseta cmt_onlyInConfig 5\n");
    {
        hxProgramRun run(home.Folder(), {"+set", "si_name", "from command line"});
        run.Type("si_name\ncmt_onlyInConfig\nquit\n");
        EXPECT_EQ(run.Wait(), 0);
        EXPECT_NE(run.Output().find("\"si_name\" is:\"from command line\""), std::string::npos) << run.Output();
        EXPECT_NE(run.Output().find("\"cmt_onlyInConfig\" is:\"5\""), std::string::npos) << run.Output();
    }
    {
        hxProgramRun run(home.Folder(), {"+safe"});
        // With +safe the file is skipped, so the variable never comes into being and its name is
        // taken for an unknown command.
        run.Type("cmt_onlyInConfig\nquit\n");
        EXPECT_EQ(run.Wait(), 0);
        EXPECT_NE(run.Output().find("Unknown command 'cmt_onlyInConfig'"), std::string::npos) << run.Output();
        // The word itself must be consumed by the start and not be run as a command.
        EXPECT_EQ(run.Output().find("Unknown command 'safe'"), std::string::npos);
    }
}

TEST_F(ProgramTest, AnArchivedChangeIsWrittenAsSetaLines) {
    hxProgramRun run(home.Folder(), {});
    run.Type("seta com_allowConsole 1\necho archived\n");
    ASSERT_TRUE(run.WaitFor("archived\n"));
    // The next frame writes the file; it may be found before it is all written.
    std::vector<std::string> configs;
    std::string config;
    // Asks for the line near the file's start and the changed variable together, so a file read
    // before it is complete does not end the wait.
    auto whole = [&] {
        return config.find("unbindall") != std::string::npos &&
               config.find("seta com_allowConsole \"1\"") != std::string::npos;
    };
    for (int i = 0; i < 250 && !whole(); i++) {
        usleep(20000);
        configs = Find("OrvanConfig.cfg");
        if (configs.size() == 1) config = Contents(configs[0]);
    }
    ASSERT_EQ(configs.size(), 1u);
    EXPECT_NE(config.find("seta com_allowConsole \"1\""), std::string::npos) << config;
    EXPECT_NE(config.find("unbindall"), std::string::npos);
    // Typed after the file has been checked, so the write is shown to happen while the program
    // runs and not when it quits.
    run.Type("quit\n");
    EXPECT_EQ(run.Wait(), 0);
}

TEST_F(ProgramTest, TheConfigurationWithThePasswordsIsForItsOwnerOnly) {
    // An earlier file that anyone could read is narrowed too (writes go to the game folder).
    std::filesystem::create_directories(SavePath() + "/ruvu");
    home.Put("orvan/ruvu/pw.cfg", "");
    // Readable by all before the run, so the 0600 found afterwards must come from the program's
    // write.
    std::filesystem::permissions(SavePath() + "/ruvu/pw.cfg", std::filesystem::perms(0644));
    hxProgramRun run(home.Folder(), {});
    // Writes over the existing file and to a new name, as the two may get their permissions in
    // different ways.
    run.Type("g_password \"not so secret\"\nwriteConfig pw\nwriteConfig fresh\nquit\n");
    EXPECT_EQ(run.Wait(), 0);
    for (const char* name : {"pw.cfg", "fresh.cfg"}) {
        const std::vector<std::string> found = Find(name);
        ASSERT_EQ(found.size(), 1u) << name << run.Output();
        struct stat info {};
        ASSERT_EQ(stat(found[0].c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
        EXPECT_NE(Contents(found[0]).find("seta g_password \"not so secret\""), std::string::npos) << name;
    }
}

// A configuration is written beside the old one and renamed over it: whoever holds the old file
// (here a second link to it) keeps it whole, a cut file is never in its place, and no temporary
// file stays behind.
TEST_F(ProgramTest, ARewrittenConfigurationReplacesTheOldOneWhole) {
    std::filesystem::create_directories(SavePath() + "/ruvu");
    const std::string old = "seta g_password \"the old one\"\n";
    home.Put("orvan/ruvu/kept.cfg", old);
    // Both names now lead to one file. Writing into it would change held.cfg too, whereas a rename
    // gives kept.cfg a new file and leaves the old text under the other name.
    std::filesystem::create_hard_link(SavePath() + "/ruvu/kept.cfg", SavePath() + "/ruvu/held.cfg");
    hxProgramRun run(home.Folder(), {});
    run.Type("g_password \"the new one\"\nwriteConfig kept\nquit\n");
    EXPECT_EQ(run.Wait(), 0);
    EXPECT_EQ(Contents(SavePath() + "/ruvu/held.cfg"), old);
    EXPECT_NE(Contents(SavePath() + "/ruvu/kept.cfg").find("seta g_password \"the new one\""), std::string::npos);
    for (const auto& e : std::filesystem::directory_iterator(SavePath() + "/ruvu")) {
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
    }
    struct stat info {};
    ASSERT_EQ(stat((SavePath() + "/ruvu/kept.cfg").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Two servers on one save path write their configurations through temporaries of their own: one
// writing never empties or renames away the other's half-written file.
TEST_F(ProgramTest, AConfigurationWriteLeavesAnotherProgramsTemporaryAlone) {
    std::filesystem::create_directories(SavePath() + "/ruvu");
    const std::string others = "seta si_name \"the other server\"\n";
    // Has the name one would get by adding ".tmp" to the configuration's name. It stands for
    // another program's unfinished write and must come through unchanged.
    home.Put("orvan/ruvu/OrvanConfig.cfg.tmp", others);
    hxProgramRun run(home.Folder(), {});
    run.Type("si_name \"this server\"\nwriteConfig OrvanConfig\nquit\n");
    EXPECT_EQ(run.Wait(), 0) << run.Output();
    EXPECT_EQ(Contents(SavePath() + "/ruvu/OrvanConfig.cfg.tmp"), others);
    const std::string config = Contents(SavePath() + "/ruvu/OrvanConfig.cfg");
    // The file must begin with this line, so none of the other program's text can stand before it.
    EXPECT_EQ(config.rfind("unbindall", 0), 0u) << config.substr(0, 200);
    EXPECT_NE(config.find("seta si_name \"this server\""), std::string::npos);
}

TEST_F(ProgramTest, DropErrorsRunOnAndFatalErrorsExitOne) {
    {
        hxProgramRun run(home.Folder(), {"+set", "developer", "1", "+error"});
        // A drop error abandons what is being done but keeps the program alive, which the echo
        // typed afterwards confirms.
        ASSERT_TRUE(run.WaitFor("Error ERP_DROP: Testing drop error\n")) << run.Output();
        ASSERT_TRUE(run.WaitFor("********************\nERROR: Testing drop error\n********************\n"));
        run.Type("echo still_running\nquit\n");
        EXPECT_TRUE(run.WaitFor("still_running"));
        EXPECT_EQ(run.Wait(), 0);
    }
    {
        // The argument 1 turns the same command's error into a fatal one, which ends the program
        // with status 1.
        hxProgramRun run(home.Folder(), {"+set", "developer", "1", "+error", "1"});
        run.CloseInput();
        EXPECT_EQ(run.Wait(), 1);
        EXPECT_NE(run.Output().find("Fatal Error: Testing fatal error"), std::string::npos) << run.Output();
    }
    {
        // Without developer mode the command refuses, raises no error, and the program quits
        // normally.
        hxProgramRun run(home.Folder(), {"+error"});
        run.Type("quit\n");
        EXPECT_EQ(run.Wait(), 0);
        EXPECT_NE(run.Output().find("error may only be used in developer mode"), std::string::npos);
    }
}

TEST_F(ProgramTest, LinesPastThirtyTwoAreDroppedWithAWarning) {
    std::vector<std::string> args;
    // Each round adds one "+" line of three arguments. Numbers 0 to 31 fill the 32 places, so
    // cmt_line31 is the last one kept.
    for (int i = 0; i < 32; i++) {
        args.push_back("+set");
        args.push_back("cmt_line" + std::to_string(i));
        args.push_back("1");
    }
    // Two more lines, "+set cmt_dropped 1" and "+echo never", which is the 2 in the expected
    // warning.
    for (const char* dropped : {"+set", "cmt_dropped", "1", "+echo", "never"}) args.push_back(dropped);
    hxProgramRun run(home.Folder(), args);
    run.Type("cmt_line31\ncmt_dropped\nquit\n");
    EXPECT_EQ(run.Wait(), 0);
    const std::string& out = run.Output();
    EXPECT_NE(out.find("WARNING: only 32 '+' command lines are kept; 2 more were dropped"), std::string::npos) << out;
    EXPECT_NE(out.find("\"cmt_line31\" is:\"1\""), std::string::npos);
    // The dropped line never created the variable, so typing its name finds neither a variable nor
    // a command.
    EXPECT_NE(out.find("Unknown command 'cmt_dropped'"), std::string::npos);
    EXPECT_EQ(out.find("never"), std::string::npos);
}

TEST_F(ProgramTest, AnErrorDuringStartUpEndsIt) {
    // The file is executed during the start. The plain error command, which a running program
    // survives, must end the program there.
    PutConfig("autoexec.cfg", "set developer 1\nerror\n");
    hxProgramRun run(home.Folder(), {});
    run.CloseInput();
    EXPECT_EQ(run.Wait(), 1);
    EXPECT_NE(run.Output().find("Error during initialization"), std::string::npos) << run.Output();
    EXPECT_EQ(run.Output().find(kReady), std::string::npos);
}

TEST_F(ProgramTest, TheFirstStartClassifiesTheMachineOnce) {
    {
        hxProgramRun run(home.Folder(), {});
        run.Type("image_downSize\nimage_downSizeLimit\nimage_downSizeSpecular\nimage_downSizeSpecularLimit\n"
                 "image_downSizeBump\nimage_downSizeBumpLimit\ns_numberOfSpeakers\nquit\n");
        EXPECT_EQ(run.Wait(), 0);
        const std::string& out = run.Output();
        EXPECT_NE(out.find("This system qualifies for Low quality.\n"), std::string::npos) << out;
        // The answers must come in the order the names were typed, which ties each value to its
        // own question.
        size_t at = 0;
        for (const char* line : {"\"image_downSize\" is:\"1\"", "\"image_downSizeLimit\" is:\"128\"",
                                 "\"image_downSizeSpecular\" is:\"1\"", "\"image_downSizeSpecularLimit\" is:\"64\"",
                                 "\"image_downSizeBump\" is:\"1\"", "\"image_downSizeBumpLimit\" is:\"128\"",
                                 "\"s_numberOfSpeakers\" is:\"6\""}) {
            const size_t found = out.find(line, at);
            ASSERT_NE(found, std::string::npos) << line << "\n" << out;
            at = found;
        }
        // This file is left by the first start and is still in the data home when the second run
        // begins.
        EXPECT_EQ(Find("config.spec").size(), 1u);
    }
    {
        hxProgramRun run(home.Folder(), {});
        run.Type("quit\n");
        EXPECT_EQ(run.Wait(), 0);
        // Neither the detection's lines nor its verdict may appear again on the same data home.
        EXPECT_EQ(run.Output().find("Detected"), std::string::npos) << run.Output();
        EXPECT_EQ(run.Output().find("qualifies"), std::string::npos);
    }
}

}  // namespace
