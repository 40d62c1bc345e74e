// The terminal console: bytes typed on stdin become lines within their limits, end of input is
// no error, and a completed line reaches the event queue as a console event.
#include "sys/Platform.h"

#include "baselib/heap/Heap.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Types bytes at the console, either straight through Sys_ConsoleFeed or through a pipe put in
// place of stdin, and compares the text that Sys_ConsoleInput hands back. The console buffer, the
// event queue and platformState outlive a single test, so the fixture resets them on both sides of
// each one. The two pipe classes swap descriptors 0 and 1 and put the old ones back in their
// destructors, which ties each redirection to a scope. Later tests follow the lines further,
// through the timed wait, into the event queue and up against a set error text.
class ConsoleTest : public testing::Test {
protected:
    void SetUp() override {
        savedEcho = platformState.outputEditString;
        platformState.outputEditString = false;
        Sys_ConsoleReset();
        Sys_ClearEvents();
    }
    void TearDown() override {
        Sys_ConsoleReset();
        Sys_ClearEvents();
        platformState.outputEditString = savedEcho;
    }
    static std::string Take() {
        const char* text = Sys_ConsoleInput();
        // Null means no completed line is waiting. The marker keeps that apart from an empty text
        // and avoids building a std::string from null, which is undefined.
        return text != nullptr ? text : "<none>";
    }
    // The length travels with the bytes, so a zero byte inside the string reaches the console too.
    static void Feed(const std::string& bytes) { Sys_ConsoleFeed(bytes.data(), static_cast<int>(bytes.size())); }
    bool savedEcho = true;
};

// Puts a pipe in place of stdin for the test's lifetime.
class StdinPipe {
public:
    StdinPipe() {
        int fds[2];
        if (pipe(fds) != 0) std::abort();
        savedStdin = dup(STDIN_FILENO);
        dup2(fds[0], STDIN_FILENO);
        // Descriptor 0 now refers to the read end, so the first copy can go. The write end has a
        // single descriptor, and closing it is what gives the reader end of input.
        close(fds[0]);
        writeEnd = fds[1];
    }
    ~StdinPipe() {
        CloseWriteEnd();
        dup2(savedStdin, STDIN_FILENO);
        close(savedStdin);
    }
    void Write(const std::string& bytes) {
        if (write(writeEnd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    }
    void CloseWriteEnd() {
        if (writeEnd >= 0) close(writeEnd);
        // The -1 makes a second call harmless: the destructor calls this again after a test has
        // already closed the end itself.
        writeEnd = -1;
    }

private:
    int savedStdin = -1;
    int writeEnd = -1;
};

// Puts a pipe in place of stdout for the test's lifetime; Text reads what was written so far.
class StdoutPipe {
public:
    StdoutPipe() {
        int fds[2];
        if (pipe(fds) != 0) std::abort();
        // Text still buffered by stdio belongs to the real stdout; without the flush it would come
        // out later, into the pipe.
        std::fflush(stdout);
        savedStdout = dup(STDOUT_FILENO);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        readEnd = fds[0];
        // This object's own stdout keeps the pipe's write end open, so a blocking read would hang
        // once the pipe is empty. Non-blocking, read returns -1 there and the loop in Text ends.
        fcntl(readEnd, F_SETFL, O_NONBLOCK);
    }
    ~StdoutPipe() {
        dup2(savedStdout, STDOUT_FILENO);
        close(savedStdout);
        close(readEnd);
    }
    std::string Text() {
        char buffer[4096];
        ssize_t n;
        while ((n = read(readEnd, buffer, sizeof(buffer))) > 0) text.append(buffer, static_cast<size_t>(n));
        return text;
    }

private:
    int savedStdout = -1;
    int readEnd = -1;
    std::string text;
};

}  // namespace

TEST_F(ConsoleTest, LinesEndAtAnyLineEndAndWaitTogether) {
    // The \r\n pair ends one line, not two, and "next" has no line end yet, so it stays behind
    // until the following Feed completes it.
    Feed("help\nquit\r\nset a 1\rnext");
    EXPECT_EQ(Take(), "help\nquit\nset a 1\n");
    EXPECT_EQ(Take(), "<none>");
    Feed("\n\n\r\n");
    EXPECT_EQ(Take(), "next\n") << "empty lines run nothing";
}

TEST_F(ConsoleTest, ControlBytesAndEscapeSequencesAreDropped) {
    // The cursor sequences vanish whole, parameters included, and \x7f rubs out the b before it,
    // which leaves "echo a c!". The literal is split after \x7f because the c would otherwise be
    // read as another hex digit.
    Feed("ec\x1b[Aho\x01 a b\x7f" "c\x1b[1;5D!\n");
    EXPECT_EQ(Take(), "echo a c!\n");
    // The explicit length of 4 carries the zero byte in; built from the bare literal, the string
    // would end at "a".
    Feed(std::string("a\0b\n", 4));
    EXPECT_EQ(Take(), "ab\n");
}

TEST_F(ConsoleTest, ALineKeeps256CharactersAndTheWaitingText507) {
    Feed(std::string(300, 'x') + "\n");
    EXPECT_EQ(Take(), std::string(256, 'x') + "\n");
    // Two lines of 200 take 402 characters with their line ends. That leaves 105 of the 507, so
    // the third line keeps 104 characters and still gets its line end.
    for (int i = 0; i < 3; i++) Feed(std::string(200, 'a' + i) + "\n");
    std::string waiting = Take();
    EXPECT_EQ(waiting.size(), 507u);
    EXPECT_EQ(waiting, std::string(200, 'a') + "\n" + std::string(200, 'b') + "\n" + std::string(104, 'c') + "\n");
    Feed("after\n");
    EXPECT_EQ(Take(), "after\n");
}

// A terminal or pipe shows no edit that stops at the limit, so a cut line says so; characters
// rubbed out bring the line back within it.
TEST_F(ConsoleTest, ALineCutAtTheLimitIsReported) {
    const struct {
        std::string typed;
        std::string taken;
        const char* report;   // null: nothing said
    } cases[] = {
        {std::string(256, 'x') + "\n", std::string(256, 'x') + "\n", nullptr},
        {std::string(257, 'x') + "\n", std::string(256, 'x') + "\n", "the last 1 were dropped"},
        {"echo " + std::string(995, 'y') + "\n", "echo " + std::string(251, 'y') + "\n", "the last 744 were dropped"},
        {std::string(300, 'z') + std::string(50, '\x7f') + "\n", std::string(250, 'z') + "\n", nullptr},
    };
    // The fixture turned this off, and the report is looked for with it on. In the third case 1000
    // characters are typed and 256 kept, "echo " and 251 y, so 744 are dropped. In the last, 50
    // rub-outs bring 300 down to 250, below the limit, and nothing is reported.
    platformState.outputEditString = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.size());
        // A new pipe for each case, so a report found in it can't stem from the case before.
        StdoutPipe output;
        Feed(c.typed);
        EXPECT_EQ(Take(), c.taken);
        const std::string said = output.Text();
        if (c.report == nullptr) {
            EXPECT_EQ(said.find("cut"), std::string::npos) << said;
        } else {
            EXPECT_NE(said.find(std::string("console line cut to 256 characters: ") + c.report), std::string::npos)
                << said;
        }
    }
    // The next line starts with nothing dropped.
    StdoutPipe output;
    Feed("status\n");
    EXPECT_EQ(Take(), "status\n");
    EXPECT_EQ(output.Text().find("cut"), std::string::npos);
}

TEST_F(ConsoleTest, EndOfInputIsNoErrorAndTheWaitStillSleeps) {
    StdinPipe input;
    input.Write("status\nquit");
    input.CloseWriteEnd();
    EXPECT_TRUE(Sys_ReadConsoleInput());
    EXPECT_EQ(Take(), "status\nquit\n") << "the last line needs no line end";
    auto start = std::chrono::steady_clock::now();
    // A pipe without a writer polls as ready at once, so polling alone would return immediately
    // here. The bound of 55 leaves 5 ms of slack on the 60 asked for.
    EXPECT_FALSE(Sys_WaitConsoleInput(60));
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(55)) << "a closed stdin must not turn the wait into a spin";
    EXPECT_FALSE(Sys_ReadConsoleInput());
}

TEST_F(ConsoleTest, WaitingReturnsAsSoonAsALineArrives) {
    StdinPipe input;
    input.Write("map x\n");
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Sys_WaitConsoleInput(2000));
    // Half the allowed wait is still far more than a waiting line needs, so staying under it shows
    // that the line ended the wait and not the timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_EQ(Take(), "map x\n");
    // A part of a line does not end the wait.
    input.Write("par");
    EXPECT_FALSE(Sys_WaitConsoleInput(30));
    input.Write("t\n");
    EXPECT_TRUE(Sys_WaitConsoleInput(2000));
    EXPECT_EQ(Take(), "part\n");
}

TEST_F(ConsoleTest, LinesArrivingFasterThanFramesTakeThemWaitUncut) {
    StdinPipe input;
    std::string expected;
    for (int i = 0; i < 300; i++) {
        std::string line = "echo line " + std::to_string(i) + " " + std::string(static_cast<size_t>(i % 200), 'x') + "\n";
        expected += line;
        // Nobody reads while this loop writes. All 300 lines come to 29240 bytes, which fits the
        // usual 64 KiB of a Linux pipe, so write doesn't block; much longer input would.
        input.Write(line);
    }
    input.CloseWriteEnd();
    std::string taken;
    // The cap on passes turns lost text into a failed comparison below instead of an endless loop.
    for (int frame = 0; frame < 1000 && taken.size() < expected.size(); frame++) {
        Sys_WaitConsoleInput(5);
        const char* text = Sys_ConsoleInput();
        if (text != nullptr) {
            EXPECT_LE(std::strlen(text), 507u);
            taken += text;
        }
    }
    EXPECT_EQ(taken, expected);
}

TEST_F(ConsoleTest, PollingPostsTheTypedLinesAsOneConsoleEvent) {
    StdinPipe input;
    input.Write("help\nsay hi\n");
    hxSysInstance()->PollEvents();
    hxSysEvent event = Sys_GetEvent();
    ASSERT_EQ(event.type, SE_CONSOLE);
    EXPECT_EQ(event.value, 0);
    // The payload length counts the terminating zero: 12 characters and 1 make 13.
    EXPECT_EQ(event.payloadLength, static_cast<int>(std::strlen("help\nsay hi\n") + 1));
    EXPECT_STREQ(static_cast<char*>(event.payload), "help\nsay hi\n");
    // Taking the event hands its payload over, so the receiver frees it.
    MemoryFree(event.payload);
    EXPECT_EQ(Sys_GetEvent().type, SE_NONE);
}

TEST_F(ConsoleTest, AnErrorTakesTheInputLineAway) {
    StdinPipe input;
    // The error is set before the line arrives. The bytes already sitting in the pipe then yield
    // no line, neither from the read nor from the take after it.
    Sys_SetErrorText("Fatal Error: something");
    input.Write("quit\n");
    EXPECT_FALSE(Sys_ReadConsoleInput());
    EXPECT_EQ(Take(), "<none>");
}
