// Languages: found from the ".lang" files under "strings", loaded in sorted order, voice-over
// noted, and chosen through sys_lang with a selection that always ends.
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/CommonLocal.h"
#include "framework/console/CVar.h"
#include "framework/GameBinding.h"
#include "framework/MemInfo.h"
#include "matchmod/Game.h"
#include "tests/support/CommandNames.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the real common object, variables and commands over an in-memory file system, and checks
// which languages are found, which texts win and what the memory reports print. The suite starts
// the variable system once; SetUp then puts the services in place, clears files and state and
// begins a print capture. Output flows through KeepCapture into one shared string, which Printed
// returns. Tests put their files first and call LoadLanguages or the reload command afterwards,
// since languages come from the files present at that moment.
std::string& Captured() {
    static std::string text;
    return text;
}
// The capture takes a plain function without a context argument, which is why the text is kept in
// a function's static and not in the fixture.
void KeepCapture(const char* text) { Captured() += text; }

class LanguagesTest : public testing::Test {
protected:
    // Static because the suite-wide functions use it, and they run without a fixture object.
    static inline hxFileSystem* savedFiles = nullptr;
    hxCommon* savedCommon = nullptr;
    char captureBuffer[16384];

    static void SetUpTestSuite() {
        // Saved before the variable system starts, so the suite's end can put back the service
        // that stood here first.
        savedFiles = hxLib::fileService;
        hxRealCVars::Start();
    }
    static void TearDownTestSuite() {
        hxRealCVars::ShutDown();
        hxLib::fileService = savedFiles;
    }
    void SetUp() override {
        savedCommon = hxLib::commonService;
        hxLib::commonService = &CommonLocal();
        hxLib::cvarService = cvarSystem;
        hxLib::fileService = &TestFileSystem();
        TestFileSystem().Clear();
        CommonLocal().ResetForTests();
        // The variable outlives each test, so a language chosen by an earlier one must be undone
        // here.
        cvarSystem->SetCVarString("sys_lang", "default");
        Captured().clear();
        // Begun last, so nothing printed by the steps above reaches a test's text. The buffer is a
        // member and must stay alive until the capture ends in TearDown.
        CommonLocal().StartPrintCapture(captureBuffer, sizeof(captureBuffer), KeepCapture, 0);
    }
    void TearDown() override {
        CommonLocal().EndPrintCapture();
        CommonLocal().ResetForTests();
        TestFileSystem().Clear();
        hxLib::commonService = savedCommon;
    }
    std::string Printed() {
        // Ending the capture hands over what the buffer still holds; a new one begins at once for
        // later prints. The result is all text since SetUp, not just the text since the previous
        // call.
        CommonLocal().EndPrintCapture();
        CommonLocal().StartPrintCapture(captureBuffer, sizeof(captureBuffer), KeepCapture, 0);
        return Captured();
    }
    void PutLanguageFiles() {
        // Sorted, "english_code" comes before "english_main", so "#str_1" is read first as "code
        // one" and then as "main one". The id "#str_2" stands in the first file alone and shows
        // that both were loaded.
        TestFileSystem().Put("strings/english_code.lang", "{ \"#str_1\" \"code one\" \"#str_2\" \"two\" }");
        TestFileSystem().Put("strings/english_main.lang", "{ \"#str_1\" \"main one\" }");
        TestFileSystem().Put("strings/french_main.lang", "{ \"#str_1\" \"un\" }");
        TestFileSystem().Put("strings/german_main.lang", "{ \"#str_1\" \"eins\" }");
        // Sorts before german_main.lang, as '.' comes before '_', so its text is the first in the
        // german table.
        TestFileSystem().Put("strings/german.lang", "{ \"#str_3\" \"drei\" }");
        TestFileSystem().Put("sound/vo_german/menu/a.wav", "x");
    }
};

TEST_F(LanguagesTest, FoundLoadedAndEnglishFirst) {
    PutLanguageFiles();
    CommonLocal().LoadLanguages();
    // Five files make three languages: the two English files share one, and german.lang adds none
    // of its own.
    ASSERT_EQ(CommonLocal().LanguageCount(), 3);
    EXPECT_STREQ(CommonLocal().GetLanguageName(0), "english");
    EXPECT_STREQ(CommonLocal().GetLanguageName(1), "french");
    EXPECT_STREQ(CommonLocal().GetLanguageName(2), "german");
    EXPECT_STREQ(CommonLocal().GetLanguageName(-1), "english");   // no sys_lang, no language paks
    // English counts as voiced although no vo_english folder was put here; german owes its voice
    // to the file under sound/vo_german, and french has none.
    EXPECT_TRUE(CommonLocal().LanguageHasVoice(0));
    EXPECT_FALSE(CommonLocal().LanguageHasVoice(1));
    EXPECT_TRUE(CommonLocal().LanguageHasVoice(2));
    // Both English files load, in sorted order, so the main file's text wins.
    EXPECT_STREQ(CommonLocal().GetLocalizedString("#str_1"), "main one");
    EXPECT_STREQ(CommonLocal().GetLocalizedString("#str_2"), "two");
    // By place and language: english holds "#str_1" twice, the main file's last.
    EXPECT_STREQ(CommonLocal().GetLocalizedString("#str_3", 2), "drei");
    EXPECT_STREQ(CommonLocal().GetLocalizedString("#str_1", 0), "main one");
    const hxStringTable& english = CommonLocal().Language(0).strings;
    ASSERT_GE(english.Num(), 1);
    const hxLanguageEntry last = CommonLocal().GetLanguageKeyValue(english.Num() - 1, 0);
    EXPECT_STREQ(last.key, english.GetKey(english.Num() - 1));
    EXPECT_STREQ(last.value, english.GetValue(english.Num() - 1));
    const hxLanguageEntry german = CommonLocal().GetLanguageKeyValue(0, 2);
    EXPECT_STREQ(german.key, CommonLocal().Language(2).strings.GetKey(0));
    // A place before the first or past the last pair gives empty strings, not null pointers, so
    // callers can read both fields without a test.
    for (const int outside : {-1, 1000}) {
        const hxLanguageEntry none = CommonLocal().GetLanguageKeyValue(outside, 0);
        EXPECT_STREQ(none.key, "");
        EXPECT_STREQ(none.value, "");
    }
    // French holds one string, yet the answer for index 1 is english's 2 + 1 = 3, with the doubled
    // "#str_1" counted twice.
    EXPECT_EQ(CommonLocal().LanguageStringCount(1), 3);   // the first language's count
    // Text that is no string id comes back unchanged.
    EXPECT_STREQ(CommonLocal().GetLocalizedString("plain"), "plain");
    // german.lang names no language, but loads into german.
    EXPECT_STREQ(CommonLocal().Language(2).strings.GetString("#str_3"), "drei");
    const std::string printed = Printed();
    // The counts are running totals for a language, not for a file: english_main.lang holds one
    // pair but reports 2 + 1 = 3, and german_main.lang reports 2 because german.lang was read
    // before it.
    for (const char* line : {"Found default language English with VO\n",
                             ".... found additional language 'french' without VO\n",
                             ".... found additional language 'german' with VO\n",
                             "2 strings read from strings/english_code.lang\n",
                             "3 strings read from strings/english_main.lang\n",
                             "1 strings read from strings/french_main.lang\n",
                             "2 strings read from strings/german_main.lang\n"})
        EXPECT_NE(printed.find(line), std::string::npos) << line;
}

TEST_F(LanguagesTest, SelectionFollowsSysLangAndEnds) {
    PutLanguageFiles();
    CommonLocal().LoadLanguages();
    // The capital letter is deliberate input: names are matched without regard to case, as
    // "GERMAN" below shows again.
    cvarSystem->SetCVarString("sys_lang", "French");
    CommonLocal().ApplyLanguageSelection();
    EXPECT_STREQ(CommonLocal().GetLanguageName(-1), "french");
    EXPECT_STREQ(CommonLocal().GetLocalizedString("#str_1"), "un");
    // French lacks this id, so the id itself comes back; the lookup does not fall back to the
    // English "two".
    EXPECT_STREQ(CommonLocal().GetLocalizedString("#str_2"), "#str_2");

    // A language without strings: the variable is reset, and as its default names no language
    // here either, the current language stays and the selection ends.
    cvarSystem->SetCVarString("sys_lang", "klingon");
    CommonLocal().ApplyLanguageSelection();
    EXPECT_STREQ(cvarSystem->GetCVarString("sys_lang"), "default");
    EXPECT_STREQ(CommonLocal().GetLanguageName(-1), "french");
    // A selection that left the variable marked as modified would look like a new request to
    // select.
    EXPECT_FALSE(cvarSystem->FindCVar("sys_lang")->IsModified());

    cvarSystem->SetCVarString("sys_lang", "GERMAN");
    CommonLocal().ApplyLanguageSelection();
    EXPECT_STREQ(CommonLocal().GetLocalizedString("#str_1"), "eins");
    // A reload keeps the choice by matching sys_lang again.
    CommonLocal().LoadLanguages();
    EXPECT_STREQ(CommonLocal().GetLanguageName(-1), "german");
}

// The report commands print through the common object and append their summary line.
TEST_F(LanguagesTest, MemoryReportsAndLanguageReload) {
    CommonLocal().RegisterCommands();
    cmdSystem->BufferCommandText(CMDMODE_NOW, "printMemInfo");
    // Run twice so the file can show that the second report is added after the first and does not
    // replace it.
    cmdSystem->BufferCommandText(CMDMODE_NOW, "printMemInfo");
    std::string printed = Printed();
    for (const char* line : {" Used image memory: ", " Used coll memory : ", " Used anims memory: ",
                             " Used asset memory: "})
        EXPECT_NE(printed.find(line), std::string::npos) << line;
    const std::string appended = TestFileSystem().Get("maps/printmeminfo.txt");
    // The first line must start the file; the search from position 1 below then finds the second
    // run's line.
    EXPECT_EQ(appended.find("total("), 0u) << appended;
    EXPECT_NE(appended.find("total(", 1), std::string::npos) << "each run appends a line";
    EXPECT_NE(appended.find(" aas("), std::string::npos);

    cmdSystem->BufferCommandText(CMDMODE_NOW, "showMemory");
    printed = Printed();
    EXPECT_NE(printed.find("Memory usage:\n"), std::string::npos);
    // No game edit object is set here, so no script, class or entity memory joins the total.
    EXPECT_NE(printed.find("Total           - 0.0Meg\n"), std::string::npos) << printed;

    // Put only now, after the start of the test, so the text can be found only if the command
    // reads the files again.
    TestFileSystem().Put("strings/english_main.lang", "{ \"#str_5\" \"five\" }");
    cmdSystem->BufferCommandText(CMDMODE_NOW, "reloadLanguage");
    EXPECT_STREQ(CommonLocal().GetLocalizedString("#str_5"), "five");
    // The reload must leave loading switched off again when it is done.
    EXPECT_FALSE(TestFileSystem().loadingAllowed);
}

// The game's memory lines come first and count towards the total; its navigation figures
// join the asset report.
class FakeGameEdit final : public hxGameEdit {
public:
    void GetGameMemoryStats(hxMemInfo* stats) override {
        // Adds to the figures and does not overwrite them, because the report collects several
        // sources in one structure.
        stats->aasBytes += 1234567;
        stats->aasItemCount += 2;
    }
    int PrintScriptMemory(const hxCmdArgs&) override { return Line("script", 1024); }
    int PrintClassMemory(const hxCmdArgs&) override { return Line("class", 512); }
    int PrintEntityMemory(const hxCmdArgs&) override { return Line("entity", 1024); }
    std::string order;

private:
    // Notes the call in order and returns the size, so one fake shows both the sequence of the
    // three reports and their sum.
    int Line(const char* name, int kilobytes) {
        order += name;
        order += ' ';
        return kilobytes;
    }
};

TEST_F(LanguagesTest, MemoryReportsAskTheGameEditObject) {
    CommonLocal().RegisterCommands();
    FakeGameEdit fake;
    // The global points at a local object, so it must be cleared before this test can return.
    gameEdit = &fake;
    cmdSystem->BufferCommandText(CMDMODE_NOW, "showMemory");
    std::string printed = Printed();
    EXPECT_EQ(fake.order, "script class entity ");
    // 1024 + 512 + 1024 kilobytes are 2560, and 2560 / 1024 gives 2.5.
    EXPECT_NE(printed.find("Total           - 2.5Meg\n"), std::string::npos) << printed;

    cmdSystem->BufferCommandText(CMDMODE_NOW, "printMemInfo");
    printed = Printed();
    // Cleared before the first ASSERT, which returns from the test on failure and would leave the
    // global pointing at a dead object.
    gameEdit = nullptr;
    const size_t aas = printed.find(" Used AAS memory  : ");
    ASSERT_NE(aas, std::string::npos) << printed;
    // Cuts out the one line, from its label up to the newline, so the checks below cannot match
    // text from another line.
    const std::string aasLine = printed.substr(aas, printed.find('\n', aas) - aas);
    EXPECT_NE(aasLine.find(" 1,234,567 bytes in "), std::string::npos) << aasLine;
    // The expected ending " 2 items" is exactly 8 characters long.
    EXPECT_EQ(aasLine.substr(aasLine.size() - 8), " 2 items") << aasLine;
    const size_t asset = printed.find(" Used asset memory: ");
    ASSERT_NE(asset, std::string::npos);
    // With no assets loaded, the asset figure equals the navigation bytes alone.
    EXPECT_NE(printed.find(" 1,234,567 bytes\n", asset), std::string::npos) << printed;
}

TEST_F(LanguagesTest, BaseLibraryMemoryCommandsAreRegisteredAndQuiet) {
    CommonLocal().RegisterCommands();
    struct Case {
        const char* name;
        int flags;
    };
    const Case cases[] = {{"showMemAlloc", CMDFLAG_TOOL},
                          {"memoryDump", CMDFLAG_SYSTEM | CMDFLAG_CHEAT},
                          {"memoryDumpCompressed", CMDFLAG_SYSTEM | CMDFLAG_CHEAT},
                          {"showStringMemory", CMDFLAG_SYSTEM}};
    for (const Case& c : cases) {
        ASSERT_TRUE(HasCommand(c.name)) << c.name;
        // No block keeps an owner or a tag, and strings keep no pool: nothing to report.
        Printed();
        cmdSystem->BufferCommandText(CMDMODE_NOW, c.name);
        // Printed returns everything since SetUp, so an empty result means that neither the
        // registration nor any command up to here printed.
        EXPECT_EQ(Printed(), "") << c.name;
    }
    // The flags decide which removal takes each one away.
    cmdSystem->RemoveFlaggedCommands(CMDFLAG_TOOL);
    EXPECT_FALSE(HasCommand("showMemAlloc"));
    EXPECT_TRUE(HasCommand("memoryDump"));
    cmdSystem->RemoveFlaggedCommands(CMDFLAG_CHEAT);
    EXPECT_FALSE(HasCommand("memoryDump"));
    EXPECT_FALSE(HasCommand("memoryDumpCompressed"));
    EXPECT_TRUE(HasCommand("showStringMemory"));
    cmdSystem->RemoveFlaggedCommands(CMDFLAG_SYSTEM);
    EXPECT_FALSE(HasCommand("showStringMemory"));
    // Bring back the variable and command systems the removals emptied, for the later tests.
    hxRealCVars::Restart();
    cvarSystem->SetCVarString("sys_lang", "default");
}

TEST_F(LanguagesTest, NoFilesLeavesEnglishAlone) {
    CommonLocal().LoadLanguages();
    // English exists without any file, so there is always a current language; its table is empty
    // and an id comes back as it was given.
    EXPECT_EQ(CommonLocal().LanguageCount(), 1);
    EXPECT_STREQ(CommonLocal().GetLanguageName(-1), "english");
    EXPECT_STREQ(CommonLocal().GetLocalizedString("#str_104346"), "#str_104346");
}

}  // namespace
