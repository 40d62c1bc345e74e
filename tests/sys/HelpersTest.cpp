// System helpers: the module's file name, time-stamp texts, listings, paths, call-stack text,
// the clipboard, and the two helpers that must start nothing.
#include "sys/Platform.h"

#include "baselib/Lib.h"
#include "baselib/containers/List.h"
#include "baselib/heap/Heap.h"
#include "baselib/text/Str.h"
#include "tests/support/NullCommon.h"
#include "tests/support/RunChild.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestServices.h"
#include "tests/support/ToolsRecorder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

// Turns local calendar fields into a time_t, so that formatting it back in local time gives the
// same clock reading in whatever zone the test runs. The tm fields count years from 1900 and
// months from 0: year 2006, month 11 become 106 and 10.
time_t LocalTime(int year, int month, int day, int hour, int minute) {
    tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    // A negative value leaves it to mktime to work out whether daylight saving applies on that
    // date.
    t.tm_isdst = -1;
    return mktime(&t);
}

// Directory entries come in no fixed order, so names are sorted before a comparison. The order is
// by bytes: dots, then upper case, then lower case.
std::vector<std::string> Sorted(const hxList<hxStr>& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.Num(); i++) names.push_back(list[i].Text());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(SysHelpers, ModuleFileNameUsesTheSharedObjectSuffix) {
    char name[64];
    hxSysInstance()->DLL_FileName("game", name, sizeof(name));
    EXPECT_STREQ(name, "gamex86.so");
    // Six bytes hold five characters and the terminator, so "gamex86.so" is cut to "gamex" and
    // still ends in a null.
    char small[6];
    hxSysInstance()->DLL_FileName("game", small, sizeof(small));
    EXPECT_STREQ(small, "gamex");
}

TEST(SysHelpers, TimeStampTextFollowsTheLanguage) {
    // The formatter reads sys_lang through this pointer. The test's own variables stand in for the
    // duration, and the saved pointer goes back at the end.
    hxCVarSystem* saved = hxLib::cvarService;
    hxLib::cvarService = &TestCVars();
    // The hours sit on the edges of the twelve-hour clock: 0 reads as 12am, 12 as 12pm and 13 as
    // 01pm. On 5 November day and month differ, so a swapped order shows: 11/05 in English, 05/11
    // in French.
    struct {
        const char* language;
        int hour, minute;
        const char* text;
    } cases[] = {
        {"english", 0, 30, "11/05/2006 12:30am"}, {"english", 12, 30, "11/05/2006 12:30pm"},
        {"english", 13, 5, "11/05/2006 01:05pm"}, {"english", 9, 7, "11/05/2006 09:07am"},
        {"french", 13, 5, "05/11/2006 13:05"},    {"french", 0, 30, "05/11/2006 00:30"},
    };
    for (const auto& c : cases) {
        TestCVars().Set("sys_lang", c.language);
        EXPECT_STREQ(Sys_TimeStampText(LocalTime(2006, 11, 5, c.hour, c.minute)), c.text) << c.language;
    }
    TestCVars().Clear();
    hxLib::cvarService = saved;
}

TEST(SysHelpers, ListingsKeepTheRealCaseAndMatchExtensionsWithoutCase) {
    hxTestTempFolder temp("syslist");
    temp.Put("Autoexec.CFG", "");
    temp.Put("default.cfg", "");
    temp.Put("notes.txt", "");
    // A name equal to the extension without its dot must not match ".cfg".
    temp.Put("cfg", "");
    // This folder carries the extension in its name, yet a listing by extension must leave it out;
    // it turns up in the "/" listing only.
    mkdir(temp.Path("Maps.cfg").c_str(), 0755);
    mkdir(temp.Path("sub").c_str(), 0755);

    hxList<hxStr> list;
    EXPECT_EQ(Sys_ListDirectory(temp.Folder().c_str(), ".cfg", list), 2);
    EXPECT_EQ(Sorted(list), (std::vector<std::string>{"Autoexec.CFG", "default.cfg"}));
    EXPECT_EQ(Sys_ListDirectory(temp.Folder().c_str(), "", list), 4);
    // A slash in place of an extension asks for folders. The two made above come with "." and
    // "..", which gives 4. The list is reused, so each call must replace what the one before left
    // in it.
    EXPECT_EQ(Sys_ListDirectory(temp.Folder().c_str(), "/", list), 4);
    EXPECT_EQ(Sorted(list), (std::vector<std::string>{".", "..", "Maps.cfg", "sub"}));
    // The list still holds four names from the call before, so the zero count that follows shows
    // that a failing call empties it.
    EXPECT_EQ(Sys_ListDirectory(temp.Path("missing").c_str(), ".cfg", list), -1);
    EXPECT_EQ(list.Num(), 0);
    // A folder with nothing of that kind finds nothing at all, as a missing one does.
    EXPECT_EQ(Sys_ListDirectory(temp.Folder().c_str(), ".dat", list), -1);
    EXPECT_EQ(list.Num(), 0);
}

TEST(SysHelpers, FoldersAreMadeOnceAndAnExistingOneIsNoError) {
    hxTestTempFolder temp("sysmkdir");
    EXPECT_TRUE(Sys_MakeDirectory(temp.Path("a").c_str()));
    EXPECT_TRUE(Sys_MakeDirectory(temp.Path("a").c_str()));
    temp.Put("file", "");
    // The name is taken by a plain file, which does not count as an existing folder.
    EXPECT_FALSE(Sys_MakeDirectory(temp.Path("file").c_str()));
    // Only the last part of a path is made: with "none" missing, the call fails and does not
    // create the parent.
    EXPECT_FALSE(Sys_MakeDirectory(temp.Path("none/b").c_str()));
}

TEST(SysHelpers, BaseIsTheProgramsFolderAndSaveFollowsXdg) {
    std::string exe = Sys_ExecutablePath();
    ASSERT_FALSE(exe.empty());
    // The base path carries no slash at its end, so joining it to the file name with one slash
    // must give back the full program path.
    EXPECT_EQ(std::string(Sys_BasePathDefault()) + "/" + exe.substr(exe.rfind('/') + 1), exe);
    EXPECT_STREQ(Sys_CDPathDefault(), "");

    const char* savedXdg = std::getenv("XDG_DATA_HOME");
    // The value is copied because a later setenv may invalidate the pointer from getenv. After
    // that the pointer serves only to tell a set variable from an unset one.
    std::string keptXdg = savedXdg != nullptr ? savedXdg : "";
    const char* savedHome = std::getenv("HOME");
    std::string keptHome = savedHome != nullptr ? savedHome : "";
    setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_STREQ(Sys_SavePathDefault(), "/srv/data/orvan");
    // A relative value is not a base directory under the XDG rules.
    setenv("XDG_DATA_HOME", "rel", 1);
    // With no usable XDG_DATA_HOME the path is built from HOME plus "/.local/share", once for a
    // relative value and once for an unset one.
    setenv("HOME", "/home/someone", 1);
    EXPECT_STREQ(Sys_SavePathDefault(), "/home/someone/.local/share/orvan");
    unsetenv("XDG_DATA_HOME");
    EXPECT_STREQ(Sys_SavePathDefault(), "/home/someone/.local/share/orvan");
    if (savedXdg != nullptr) setenv("XDG_DATA_HOME", keptXdg.c_str(), 1);
    // HOME needs the else branch since it still holds the test's value here; XDG_DATA_HOME was
    // already unset above.
    if (savedHome != nullptr) setenv("HOME", keptHome.c_str(), 1); else unsetenv("HOME");
}

TEST(SysHelpers, CallStacksPrintSixteenHexDigitsLastEntryFirst) {
    // A tiny, a middling and an all-ones address show the zero padding to sixteen digits and that
    // no high bits are lost.
    const uintptr_t addresses[3] = {0x1, 0x00007f0012345678, 0xffffffffffffffff};
    EXPECT_STREQ(hxSysInstance()->FormatCallStack(addresses, 3),
                 " -> 0xffffffffffffffff -> 0x00007f0012345678 -> 0x0000000000000001");
    uintptr_t captured[200];
    // The filler is not zero, so a zero in the last slot must have been written by the capture.
    // This relies on the real call chain being shorter than 200 entries.
    std::fill(std::begin(captured), std::end(captured), uintptr_t(7));
    hxSysInstance()->CaptureCallStack(captured, 200);
    EXPECT_NE(captured[0], 0u);
    EXPECT_EQ(captured[199], 0u) << "entries past the chain are 0";
    std::string dump = hxSysInstance()->DumpCallStack(2);
    // Each entry has a fixed width, 6 characters of " -> 0x" and 16 digits, so two entries make 44
    // whatever the addresses are.
    EXPECT_EQ(dump.size(), 2 * std::strlen(" -> 0x0000000000000000"));
}

TEST(SysHelpers, ClipboardTextIsCutAtTheFirstLineBreakAfterText) {
    // Breaks ahead of the first text are kept, so "\r\nkept\rgone" loses only what follows "kept".
    // A backspace ends the text just as a line break does.
    struct {
        const char* copied;
        const char* pasted;
    } cases[] = {{"one\ntwo", "one"}, {"\r\nkept\rgone", "\r\nkept"}, {"plain", "plain"}, {"a\bb", "a"}};
    for (const auto& c : cases) {
        Sys_CopyToClipboard(c.copied);
        char* text = Sys_ClipboardText();
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.pasted);
        // The returned text belongs to the caller, who gives it back to the engine's heap.
        MemoryFree(text);
    }
    // Copying an empty text leaves nothing to paste, which is reported as null and not as an empty
    // string.
    Sys_CopyToClipboard("");
    EXPECT_EQ(Sys_ClipboardText(), nullptr);
}

TEST(SysHelpers, UrlsAndProgramsArePrintedAndRefused) {
    TestCommon().Clear();
    hxSysInstance()->OpenURL("http://example.invalid/update.exe", true);
    hxSysInstance()->LaunchProcess("/tmp/update.sh --now", true);
    // The whole text is compared, so any further output would fail the test. The space before the
    // line break in the two refusals is part of the message.
    EXPECT_EQ(TestCommon().printed,
              "Open URL: http://example.invalid/update.exe\n"
              "Could not open url: 'http://example.invalid/update.exe' \n"
              "Could not start process: '/tmp/update.sh --now' \n");
    EXPECT_TRUE(TestCommon().errors.empty());
    // No quit was started: a later URL is not taken for part of an exit.
    EXPECT_FALSE(platformState.exitSequence);
}

// An inactive window slows the loop after two seconds, unless an editor tool holds the input.
TEST(SysHelpers, AnInactiveWindowThrottlesUnlessAnEditorToolHoldsTheInput) {
    hxCommon* const saved = hxLib::commonService;
    hxLib::commonService = &TestCommon();
    for (const bool editor : {false, true}) {
        SCOPED_TRACE(editor ? "editor" : "game");
        TestCommon().editorFocus = editor;
        platformState.appActive = false;
        platformState.wasActive = false;
        // The start of inactivity is put five seconds back, past the two-second limit, so the test
        // need not wait.
        platformState.inactiveSince = Sys_ElapsedMs() - 5000;
        EXPECT_EQ(Sys_ShouldThrottle(), !editor);
    }
    // These globals outlive the test, so the window is left active and the input with the game.
    TestCommon().editorFocus = false;
    platformState.appActive = true;
    platformState.wasActive = true;
    hxLib::commonService = saved;
}

TEST(SysHelpers, LibrariesLoadByPathAndMissingOnesGiveZero) {
    EXPECT_EQ(hxSysInstance()->DLL_Open("/nonexistent/gamex86.so"), 0u);
    EXPECT_EQ(hxSysInstance()->DLL_Open(""), 0u);
    // Nothing is checked but that unloading the failure handle 0 returns.
    hxSysInstance()->DLL_Unload(0);
    hxLibraryHandle handle = hxSysInstance()->DLL_Open("libm.so.6");
    // A bare name is looked for beside the working folder only, never in the system's folders.
    EXPECT_EQ(handle, 0u);
}

TEST(SysHelpers, TheGameModuleLoadsFromItsPathAndAnswersItsEntry) {
    std::string program = ORVAN_PROGRAM;
    // The module is looked for beside the built program: everything after the last slash of its
    // path is replaced.
    std::string module = program.substr(0, program.rfind('/')) + "/gamex86.so";
    hxLibraryHandle handle = hxSysInstance()->DLL_Open(module.c_str());
    ASSERT_NE(handle, 0u) << module;
    EXPECT_NE(hxSysInstance()->DLL_Symbol(handle, "GetGameAPI"), nullptr);
    EXPECT_EQ(hxSysInstance()->DLL_Symbol(handle, "NoSuchEntry"), nullptr);
    hxSysInstance()->DLL_Unload(handle);
    // A link names the same file, so the loader's file and the named one agree.
    hxTestTempFolder temp("sysdll");
    ASSERT_EQ(symlink(module.c_str(), temp.Path("gamex86.so").c_str()), 0);
    handle = hxSysInstance()->DLL_Open(temp.Path("gamex86.so").c_str());
    EXPECT_NE(handle, 0u);
    hxSysInstance()->DLL_Unload(handle);
}

TEST(SysHelpers, TheHardwareAddressFitsItsBuffer) {
    unsigned char address[16] = {};
    // The limit of 3 is shorter than a six-byte hardware address, so a full copy would go past it.
    // A length of 0 is accepted, as a machine may have no such address.
    int length = hxSysInstance()->ReadEthernetAddress(address, 3);
    EXPECT_GE(length, 0);
    EXPECT_LE(length, 3);
    EXPECT_EQ(hxSysInstance()->ReadEthernetAddress(address, 0), 0);
    EXPECT_EQ(hxSysInstance()->ReadEthernetAddress(nullptr, 6), 0);
}

TEST(SysHelpers, MemoryFactsAreInMegabytes) {
    hxMemoryStatus status;
    Sys_GetMemoryStatus(status);
    EXPECT_GT(status.totalPhysical, 0);
    EXPECT_LE(status.availablePhysical, status.totalPhysical);
    EXPECT_GE(status.memoryLoad, 0);
    EXPECT_LE(status.memoryLoad, 100);
    EXPECT_EQ(Sys_SystemRamMB() % 16, 0);
    // The rounded size is a multiple of 16, so it may differ from the exact total, but by no more
    // than one such step.
    EXPECT_NEAR(Sys_SystemRamMB(), status.totalPhysical, 16);
    EXPECT_STRNE(Sys_GetUserName(), "");
}

// The entry takes the memory status before anything else; without a common object it stops there.
TEST(SysHelpers, TheEntryTakesTheMemoryStatusFirst) {
    // The test clears the common service and runs the program's entry, so it does this in a child
    // process and leaves the test program's own state alone.
    const hxChildResult r = hxRunInChild([] {
        hxLib::commonService = nullptr;
        // Blanked first, so a total above 0 afterwards can only come from the entry.
        platformState.startMemoryStatus = hxMemoryStatus{};
        const char* argv[] = {"Orvan"};
        const int status = hxSysMain(1, argv);
        // The child answers through its exit status, 0 for success and 3 for failure. _exit leaves
        // without running exit handlers or static destructors.
        _exit(status == 1 && platformState.startMemoryStatus.totalPhysical > 0 ? 0 : 3);
    });
    // The exit status means something only if the child ended by itself and not by a signal, so
    // this is asserted first.
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.output;
}

namespace {

// A common object whose frame notes its place among the tools' notices.
class hxFrameOrderCommon final : public hxNullCommon {
public:
    explicit hxFrameOrderCommon(hxToolsRecorder& tools_) : tools(tools_) {}
    // Writes into the recorder's own list, so that one sequence shows frames and tool notices in
    // the order they happened.
    void Frame() override { tools.calls.emplace_back("Frame"); }
    void Printf(const char*, ...) override {}
    void VPrintf(const char*, va_list) override {}
    void DeveloperPrintf(const char*, ...) override {}
    void DeveloperWarning(const char*, ...) override {}
    void Warning(const char*, ...) override {}
    void Error(const char*, ...) override {}
    void FatalError(const char*, ...) override {}

private:
    // Held by reference and not owned: the recorder must be declared before this object, as the
    // test below does.
    hxToolsRecorder& tools;
};

}  // namespace

// Each pass of the main loop calls the tools' hook, then the common frame.
TEST(SysHelpers, EachMainLoopPassCallsTheToolsHookBeforeTheFrame) {
    const hxChildResult r = hxRunInChild([] {
        hxToolsRecorder tools;
        hxFrameOrderCommon frames(tools);
        hxLib::commonService = &frames;
        Sys_MainLoopPass();
        Sys_MainLoopPass();
        // Two passes are expected in full, which also rules out a hook that is called on the first
        // pass only.
        const std::vector<std::string> expected{"PlatformFrame", "Frame", "PlatformFrame", "Frame"};
        _exit(tools.calls == expected ? 0 : 3);
    });
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.output;
}

namespace {

// One set of variables and the names expected from it. A null variable is unset, while "" is set
// but empty.
struct LocaleCase {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* country;
    const char* language;
};

// Restores the three locale variables the cases set.
class LocaleNames : public ::testing::TestWithParam<LocaleCase> {
protected:
    // Keeps a copy of each value in the order of kNames, which TearDown relies on to pair them by
    // index. An empty optional records a variable that was not set at all.
    void SetUp() override {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved.emplace_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        for (size_t i = 0; i < saved.size(); i++) {
            if (saved[i]) setenv(kNames[i], saved[i]->c_str(), 1);
            else unsetenv(kNames[i]);
        }
    }
    // Passes null on as "unset", since setenv needs a real string.
    static void Put(const char* name, const char* value) {
        if (value != nullptr) setenv(name, value, 1);
        else unsetenv(name);
    }
    static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::optional<std::string>> saved;
};

TEST_P(LocaleNames, NamesTheCountryAndLanguageOfTheFirstSetVariable) {
    const LocaleCase& c = GetParam();
    Put("LC_ALL", c.lcAll);
    Put("LC_MESSAGES", c.lcMessages);
    Put("LANG", c.lang);
    char country[256];
    char language[256];
    Sys_LocaleNames(country, sizeof(country), language, sizeof(language));
    EXPECT_STREQ(country, c.country);
    EXPECT_STREQ(language, c.language);
}

// The first variable that is set and not empty decides: "POSIX" in LC_ALL hides de_DE in LANG,
// while an empty LC_ALL gives way to pt_BR. Suffixes such as ".UTF-8" and "@euro" are ignored. A
// code without a known name is returned as it stands, as QQ and xx are.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocaleNames,
    ::testing::Values(LocaleCase{nullptr, nullptr, "de_DE.UTF-8", "Germany", "German"},
                      LocaleCase{"fr_CA.UTF-8", "de_DE", "it_IT", "Canada", "French"},
                      LocaleCase{"", "pt_BR@euro", "en_US", "Brazil", "Portuguese"},
                      LocaleCase{nullptr, nullptr, "sv", "unknown", "Swedish"},
                      LocaleCase{nullptr, nullptr, "C", "unknown", "unknown"},
                      LocaleCase{"POSIX", nullptr, "de_DE", "unknown", "unknown"},
                      LocaleCase{nullptr, nullptr, nullptr, "unknown", "unknown"},
                      LocaleCase{nullptr, nullptr, "xx_QQ.UTF-8", "QQ", "xx"}));

}  // namespace
