// The command system: registration, the text buffer's order, splitting, waits and overflow,
// execution and refusal, the built-in commands, reload replay and completion.
#include "framework/console/CmdSystemLocal.h"
#include "framework/decl/DeclManager.h"
#include "framework/session/Session.h"
#include "baselib/Lib.h"
#include "tests/support/NullCVarSystem.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include "tests/support/NullDecl.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// Each run of a recording command as its arguments joined by '|', so boundaries show.
std::vector<std::string> ran;

// The bar goes only before arguments after the first, so `rec` alone joins to "rec" and an empty
// second argument would still show as "rec|". A command without any arguments joins to an empty
// string.
std::string Joined(const hxCmdArgs& args) {
    std::string line;
    for (int i = 0; i < args.Argc(); i++) line += (i ? "|" : "") + std::string(args.Argv(i));
    return line;
}
void Record(const hxCmdArgs& args) { ran.push_back(Joined(args)); }
// The prefix tells the two handlers apart, so a test can see which one a name is bound to after it
// was registered twice.
void OtherRecord(const hxCmdArgs& args) { ran.push_back("other:" + Joined(args)); }

std::vector<std::string> received;
void Collect(const char* text) { received.push_back(text); }

// Hands back the first argument as it was typed, not the registered spelling, so the output shows
// that the line itself reached the completion function.
void CompleteRecord(const hxCmdArgs& args, hxCompletionCallback callback) {
    callback((std::string(args.Argv(0)) + " done").c_str());
}

// Folder listings held in a table, keyed by path and extension, counting the lookups.
class hxListingCmdSystem final : public hxCmdSystemLocal {
public:
    // The key is path, bar, extension, as in "maps/dm|.map"; the extension "/" asks for folders.
    std::map<std::string, std::vector<std::string>> listings;
    int listCalls = 0;

protected:
    // Counts each lookup, including ones that find nothing, so a test can tell a fresh listing
    // from a remembered one. An unknown key yields an empty list, because the map's index operator
    // creates the missing entry.
    void ListFolder(const char* path, const char* extension, hxList<hxStr>& names) override {
        listCalls++;
        for (const std::string& name : listings[std::string(path) + "|" + extension]) names.Append(name.c_str());
    }
};

// A declaration that only knows its name and type.
class hxNamedDeclBase final : public hxNullDeclBase {
public:
    hxNamedDeclBase(std::string name_, int type_) : name(std::move(name_)), type(type_) {}
    const char* GetName() const override { return name.c_str(); }
    int GetType() const override { return type; }
    // Completion needs names only. Parsing a declaration for it would be wasted work, so a call
    // here fails the test and names the declaration.
    void EnsureParsed() override { ADD_FAILURE() << "completion parsed " << name; }

private:
    std::string name;
    int type;
};

class hxListDeclManager final : public hxNullDeclManager {
public:
    // Entry i of a type's bases belongs to entry i of its decls, and each hxDecl points at its
    // base without owning it. Holding both through unique_ptr keeps those raw pointers valid while
    // the vectors grow. The decls are destroyed first, being declared second.
    std::map<int, std::vector<std::unique_ptr<hxNamedDeclBase>>> bases;
    std::map<int, std::vector<std::unique_ptr<hxDecl>>> decls;

    // The only place that fills the two maps, always in pairs; adding to one alone would leave an
    // index without its partner.
    void Add(int type, const char* name) {
        bases[type].push_back(std::make_unique<hxNamedDeclBase>(name, type));
        decls[type].push_back(std::make_unique<hxDecl>());
        decls[type].back()->base = bases[type].back().get();
    }
    // The types that hold a declaration are the registered ones.
    int GetNumDeclTypes() const override { return bases.empty() ? 0 : bases.rbegin()->first + 1; }
    // Type numbers may have gaps. With types 4 and 18 filled the count is 19, and 0 to 3 and 5 to
    // 17 give null here. GetNumDecls may create an empty entry for such a type, but in decls and
    // not in bases, so the type stays unnamed.
    const char* TypeNameByIndex(int type) const override { return bases.count(type) != 0 ? "listed" : nullptr; }
    int GetNumDecls(int type) override { return static_cast<int>(decls[type].size()); }
    // The index must lie below GetNumDecls for the type, as it isn't checked. Asking for a forced
    // parse fails the test, the same rule EnsureParsed guards from the other side.
    hxDecl* DeclByIndex(int type, int index, bool forceParse) override {
        EXPECT_FALSE(forceParse);
        return decls[type][static_cast<size_t>(index)].get();
    }
};

// Knows one variable, "known"; records what the command system asks of it.
class hxRecordingCVars final : public hxNullCVarSystem {
public:
    std::vector<std::string> calls;
    // The result tells the command system whether the line was a variable's: true ends the matter,
    // false makes it print "Unknown command". The call is recorded in both cases.
    bool Command(const hxCmdArgs& args) override {
        calls.push_back("command " + Joined(args));
        return hxStr::CompareNoCase(args.Argv(0), "known") == 0;
    }
    // Keeps the flags in the record too, so a variable set to "server one" with no flags reads
    // "set si_name=server one 0".
    void SetCVarString(const char* name, const char* text, int flags) override {
        calls.push_back("set " + std::string(name) + "=" + text + " " + std::to_string(flags));
    }
};

// Installs the recording variables as the library's service for one scope.
class hxCVarsScope {
public:
    // The old service is saved in the initializer, before the body replaces it. The scope doesn't
    // own the variables, so they must be declared before it and outlive it.
    explicit hxCVarsScope(hxCVarSystem* cvars) : saved(hxLib::cvarService) { hxLib::cvarService = cvars; }
    ~hxCVarsScope() { hxLib::cvarService = saved; }

private:
    hxCVarSystem* saved;
};

class hxNetworkSession final : public hxSession {
public:
    // Can be switched in the middle of a test, so one session object serves both the network and
    // the local case.
    bool network = true;
    bool IsNetworkGame() const override { return network; }
};

class CmdSystemTest : public testing::Test {
protected:
    std::unique_ptr<hxListingCmdSystem> cmds = std::make_unique<hxListingCmdSystem>();

    // The recorders and the common and file services are shared between tests, so they are emptied
    // before Init. Anything printed by an earlier test would otherwise break the exact comparisons
    // of Printed. "rec" is added after Init and therefore heads the command list.
    void SetUp() override {
        ran.clear();
        received.clear();
        TestCommon().Clear();
        TestFileSystem().Clear();
        cmds->Init();
        cmds->AddCommand("rec", Record, CMDFLAG_SYSTEM, "records its arguments");
    }
    // The variables outlive the fixture. A leftover net_allowCheats would change the outcome of a
    // later test, so the ones named here are erased.
    void TearDown() override {
        cmds->Shutdown();
        TestCVars().values.erase("net_allowCheats");
        TestCVars().values.erase("line");
    }

    // Uses the same vector as the completion tests, so calling it throws away whatever Collect
    // gathered before.
    std::vector<std::string> Names() {
        received.clear();
        cmds->ListCommandNames(Collect);
        return received;
    }
    // Appends and then runs the buffer once. The text should end in a line break, or a later
    // append would continue its last line, and whatever stands behind a wait stays in the buffer
    // after this returns.
    void Run(const char* text) {
        cmds->BufferCommandText(CMDMODE_APPEND, text);
        cmds->RunBuffer();
    }
    std::string& Printed() { return TestCommon().printed; }
};

using Lines = std::vector<std::string>;

TEST_F(CmdSystemTest, RegistrationComparesWithCaseAndLooksUpWithout) {
    // The eleven built-in commands and "rec".
    EXPECT_EQ(Names().size(), 12u);
    EXPECT_EQ(Names().front(), "rec");  // newest first

    // The same name with the same handler is accepted silently; only a different handler draws the
    // message. In neither case does the list grow.
    cmds->AddCommand("rec", Record, CMDFLAG_GAME, "again");
    EXPECT_EQ(Printed(), "");
    cmds->AddCommand("rec", OtherRecord, CMDFLAG_GAME, "again");
    EXPECT_EQ(Printed(), "hxCmdSystemLocal::AddCommand: rec already defined\n");
    EXPECT_EQ(Names().size(), 12u);

    Run("REC a\n");
    EXPECT_EQ(ran, Lines{"REC|a"});  // the first registration's handler

    // Typed in another case the built-in runs; registered in another case it is a second command.
    Printed().clear();
    Run("LISTCMDS\n");
    EXPECT_NE(Printed().find("12 commands\n"), std::string::npos);
    cmds->AddCommand("LISTCMDS", OtherRecord, CMDFLAG_SYSTEM, "shadow");
    EXPECT_EQ(Names().size(), 13u);

    // A command that ran moves to the front of the list.
    Run("echo\n");
    EXPECT_EQ(Names().front(), "echo");
}

TEST_F(CmdSystemTest, RemovalByNameAndByFlags) {
    cmds->AddCommand("gameA", Record, CMDFLAG_GAME, "");
    cmds->AddCommand("gameCheat", Record, CMDFLAG_GAME | CMDFLAG_CHEAT, "");
    cmds->AddCommand("sound", Record, CMDFLAG_SOUND | CMDFLAG_CHEAT, "");
    cmds->RemoveCommand("SOUND");  // with case: nothing
    EXPECT_EQ(Names().size(), 15u);
    // One shared flag is enough for removal: gameCheat goes although it is also a cheat, while
    // sound, a cheat but no game command, stays. That takes 15 down to 13.
    cmds->RemoveFlaggedCommands(CMDFLAG_GAME);
    EXPECT_EQ(Names().size(), 13u);
    EXPECT_EQ(Names().front(), "sound");
    cmds->RemoveCommand("sound");
    cmds->RemoveCommand("rec");
    cmds->RemoveCommand("nothing");
    EXPECT_EQ(Names().size(), 11u);
    // The eleven commands left are the built-in ones, and all of them carry the system flag, so
    // the list ends empty.
    cmds->RemoveFlaggedCommands(CMDFLAG_SYSTEM);
    EXPECT_TRUE(Names().empty());
}

TEST_F(CmdSystemTest, BufferModesKeepTheirOrder) {
    cmds->BufferCommandText(CMDMODE_APPEND, "rec 1\n");
    cmds->BufferCommandText(CMDMODE_INSERT, "rec 0");  // gets its own line break
    // A semicolon, a carriage return and a line feed each end a command, so this one text gives
    // three.
    cmds->BufferCommandText(CMDMODE_APPEND, "rec 2;rec 3\rrec 4\n");
    // Runs ahead of everything buffered and leaves the buffer as it was. The semicolon becomes an
    // argument of its own here, which is why x doesn't run as a second command.
    cmds->BufferCommandText(CMDMODE_NOW, "rec now;x");  // at once, and not split
    EXPECT_EQ(ran, Lines{"rec|now|;|x"});
    cmds->RunBuffer();
    EXPECT_EQ(ran, (Lines{"rec|now|;|x", "rec|0", "rec|1", "rec|2", "rec|3", "rec|4"}));
    EXPECT_EQ(cmds->BufferedLength(), 0);

    EXPECT_THROW(cmds->BufferCommandText(static_cast<hxCmdExecMode>(7), "rec"), hxTestFatalError);
    EXPECT_EQ(TestCommon().errors.back(), "hxCmdSystemLocal::BufferCommandText: bad exec type");
    // Tokenized arguments can be appended or run at once, but not inserted; the request is a fatal
    // error, which the test services turn into an exception.
    EXPECT_THROW(cmds->BufferCommandArgs(CMDMODE_INSERT, hxCmdArgs("rec", false)), hxTestFatalError);
    EXPECT_EQ(TestCommon().errors.back(), "hxCmdSystemLocal::BufferCommandArgs: bad exec type");
}

TEST_F(CmdSystemTest, SemicolonInsideQuotesDoesNotSplit) {
    Run("rec a \"b;c\" ;rec x\n");
    EXPECT_EQ(ran, (Lines{"rec|a|b;c", "rec|x"}));
}

TEST_F(CmdSystemTest, WaitDefersTheRestOfTheBuffer) {
    struct Case {
        const char* text;
        int runsBefore;  // executions that stop before the recorded line
    };
    // The run that executes the wait counts as the first one held back. So "wait 3" stops three
    // runs and the fourth records the line; a word that is no number waits zero runs.
    const Case cases[] = {{"wait 3\nrec x\n", 3}, {"wait\nrec x\n", 1}, {"wait x\nrec x\n", 0}, {"wait 1 2\nrec x\n", 1}};
    for (const Case& c : cases) {
        ran.clear();
        cmds->BufferCommandText(CMDMODE_APPEND, c.text);
        for (int i = 0; i < c.runsBefore; i++) {
            cmds->RunBuffer();
            EXPECT_TRUE(ran.empty()) << c.text << " run " << i;
        }
        cmds->RunBuffer();
        EXPECT_EQ(ran, Lines{"rec|x"}) << c.text;
        EXPECT_EQ(cmds->WaitCount(), 0);
    }
    // Counts past the limit (past the int range too) wait the limit and say so, instead of
    // holding the buffer or wrapping to an arbitrary count; negative ones do not wait.
    const int most = hxCmdSystemLocal::MAX_WAIT_FRAMES;
    struct Count {
        const char* text;
        int expected;
        bool told;
    };
    // 4294967297 is 2^32 + 1 and would become 1 if cut to 32 bits, so expecting the limit shows it
    // wasn't. 600 is the limit itself and passes without a message; 601 is the first count that is
    // cut down.
    const Count counts[] = {{"wait 99999999999999\n", most, true},  {"wait -99999999999999\n", 0, false},
                            {"wait 4294967297\n", most, true},      {"wait 1000000000\n", most, true},
                            {"wait 600\n", most, false},            {"wait 601\n", most, true},
                            {"wait -5\n", 0, false}};
    for (const Count& c : counts) {
        Printed().clear();
        Run(c.text);
        EXPECT_EQ(cmds->WaitCount(), c.expected) << c.text;
        EXPECT_EQ(Printed().find("the most one wait holds") != std::string::npos, c.told) << c.text;
        // Nothing followed the wait in the buffer, so its count is still pending and would hold
        // back the next case's text.
        cmds->SetWait(0);
    }
}

TEST_F(CmdSystemTest, AHugeWaitStillRunsTheLinesTypedAfterIt) {
    cmds->BufferCommandText(CMDMODE_APPEND, "wait 1000000000\n");
    cmds->RunBuffer();
    cmds->BufferCommandText(CMDMODE_APPEND, "rec typed\n");
    int runs = 0;
    // The bound only keeps the test from hanging should the wait never run out.
    while (ran.empty() && runs < 10 * hxCmdSystemLocal::MAX_WAIT_FRAMES) {
        cmds->RunBuffer();
        runs++;
    }
    EXPECT_EQ(ran, Lines{"rec|typed"});
    // The wait ran with nothing behind it, so its whole count was still due when the line was
    // typed: 600 runs count it down and the next one executes the line.
    EXPECT_EQ(runs, hxCmdSystemLocal::MAX_WAIT_FRAMES + 1);
}

TEST_F(CmdSystemTest, OverflowDropsTheNewTextWhole) {
    // Three letters and MAX_CMD_BUFFER - 4 spaces leave room for one more character. Appending "x"
    // would fill the buffer completely and is refused. Inserting "x" adds a line break as well,
    // two characters in all, and is refused too, but the lone line break of an empty insert fits.
    const std::string nearlyFull = "rec" + std::string(hxCmdSystemLocal::MAX_CMD_BUFFER - 4, ' ');
    EXPECT_TRUE(cmds->AppendText(nearlyFull.c_str()));
    EXPECT_FALSE(cmds->AppendText("x"));
    EXPECT_EQ(Printed(), "hxCmdSystemLocal::AppendText: buffer overflow\n");
    EXPECT_FALSE(cmds->InsertText("x"));
    EXPECT_NE(Printed().find("hxCmdSystemLocal::InsertText: buffer overflow\n"), std::string::npos);
    // An empty insert fills the buffer exactly: the last line then ends at its very end.
    EXPECT_TRUE(cmds->InsertText(""));
    EXPECT_EQ(cmds->BufferedLength(), hxCmdSystemLocal::MAX_CMD_BUFFER);
    cmds->RunBuffer();
    EXPECT_EQ(ran, Lines{"rec"});
    EXPECT_EQ(cmds->BufferedLength(), 0);

    // A dropped marker keeps no arguments for a later one.
    EXPECT_TRUE(cmds->AppendText(nearlyFull.c_str()));
    // The buffer has no room for the marker that stands for these arguments, so they must be
    // dropped with it. If they stayed queued, the next marker would pick them up and run "rec
    // lost" in place of "rec kept".
    hxCmdArgs args("rec lost", false);
    cmds->BufferCommandArgs(CMDMODE_APPEND, args);
    cmds->RunBuffer();
    cmds->BufferCommandArgs(CMDMODE_APPEND, hxCmdArgs("rec kept", false));
    cmds->RunBuffer();
    EXPECT_EQ(ran, (Lines{"rec", "rec", "rec|kept"}));
}

TEST_F(CmdSystemTest, UnknownCommandsAndTheMarker) {
    cmds->AddCommand("noHandler", nullptr, CMDFLAG_SYSTEM, "");
    // A command without a handler is reported like an unknown one, under the name as typed. The
    // marker, typed by hand with no arguments queued for it, does nothing and prints nothing.
    Run("nosuch 1\nnohandler\n_execTokenized\nrec after\n");
    EXPECT_EQ(Printed(), "Unknown command 'nosuch'\nUnknown command 'nohandler'\n");
    EXPECT_EQ(ran, Lines{"rec|after"});
}

TEST_F(CmdSystemTest, LinesNamingNoCommandGoToTheVariables) {
    hxRecordingCVars cvars;
    hxCVarsScope scope(&cvars);
    cmds->AddCommand("bare", nullptr, CMDFLAG_SYSTEM, "");
    // "bare" is registered but has no handler, so it too is offered to the variables. Only lines
    // they turn down are reported, which is why "known" is absent from the printed text.
    Run("known 1 \"a b\"\nbare\nrec x\nunknown\n");
    EXPECT_EQ(cvars.calls, (Lines{"command known|1|a b", "command bare", "command unknown"}));
    EXPECT_EQ(ran, Lines{"rec|x"});
    EXPECT_EQ(Printed(), "Unknown command 'bare'\nUnknown command 'unknown'\n");
}

TEST_F(CmdSystemTest, TokenizedCommandsKeepTheirBoundaries) {
    hxCmdArgs first;
    first.AppendArg("rec");
    first.AppendArg("a b");
    // Each appended set of arguments is held apart and a marker takes its place in the text. That
    // keeps the order among ordinary lines and lets "a b" stay one argument instead of being split
    // again.
    cmds->BufferCommandArgs(CMDMODE_APPEND, first);
    cmds->BufferCommandText(CMDMODE_APPEND, "rec middle\n");
    cmds->BufferCommandArgs(CMDMODE_APPEND, hxCmdArgs("rec second", false));
    cmds->BufferCommandArgs(CMDMODE_NOW, hxCmdArgs("rec now", false));
    cmds->RunBuffer();
    EXPECT_EQ(ran, (Lines{"rec|now", "rec|a b", "rec|middle", "rec|second"}));
}

TEST_F(CmdSystemTest, CheatAndToolCommandsRefusedInNetworkGames) {
    cmds->AddCommand("cheat", Record, CMDFLAG_GAME | CMDFLAG_CHEAT, "");
    cmds->AddCommand("tool", Record, CMDFLAG_TOOL, "");
    hxNetworkSession net;
    hxSession* const saved = session;
    // The global now points at a local object, so the old session has to be put back before this
    // function ends.
    session = &net;
    TestCVars().Set("net_allowCheats", "0");
    Run("cheat 1\ntool 1\nrec 1\n");
    EXPECT_EQ(ran, Lines{"rec|1"});
    EXPECT_EQ(Printed(), "Command 'cheat' not valid in multiplayer mode.\nCommand 'tool' not valid in multiplayer mode.\n");

    // Each of the next three runs lifts the refusal by one condition alone: cheats allowed in a
    // network game, a session that is no network game, and no session at all.
    TestCVars().Set("net_allowCheats", "1");
    Run("tool 2\n");
    net.network = false;
    TestCVars().Set("net_allowCheats", "0");
    Run("tool 3\n");
    session = nullptr;
    Run("cheat 4\n");
    session = saved;
    EXPECT_EQ(ran, (Lines{"rec|1", "tool|2", "tool|3", "cheat|4"}));
}

TEST_F(CmdSystemTest, ListingFiltersSortsAndCounts) {
    cmds->AddCommand("zGame", Record, CMDFLAG_GAME | CMDFLAG_CHEAT, "game one");
    cmds->AddCommand("aGame", Record, CMDFLAG_GAME, "game two");
    Run("listGameCmds\n");
    EXPECT_EQ(Printed(), "  aGame                 game two\n  zGame                 game one\n2 commands\n");

    Printed().clear();
    Run("listCmds lis t\n");
    EXPECT_EQ(Printed(),
              "  listCmds              lists commands\n"
              "  listGameCmds          lists game commands\n"
              "  listRendererCmds      lists renderer commands\n"
              "  listSoundCmds         lists sound commands\n"
              "  listSystemCmds        lists system commands\n"
              "  listToolCmds          lists tool commands\n"
              "6 commands\n");

    Printed().clear();
    Run("listToolCmds\nlistSystemCmds zz*\n");
    EXPECT_EQ(Printed(), "0 commands\n0 commands\n");
}

TEST_F(CmdSystemTest, ExecRunsScriptsBeforeTheRestOfTheBuffer) {
    TestFileSystem().Put("a.cfg", "rec a1\nexec b.cfg\nrec a2\n");
    // No line break at the end on purpose: inserting the script must supply one, or "rec b1" would
    // run together with "rec a2".
    TestFileSystem().Put("b.cfg", "rec b1");
    TestFileSystem().Put("cfg.d/c.cfg", "rec c1\n");
    // Each script goes in front of what is still buffered, so b1 runs between a1 and a2. A name
    // without an extension gets .cfg, and the dot in the folder cfg.d doesn't count as one.
    Run("exec a\nrec after\nexec missing\nexec\nexec cfg.d/c\nrec end\n");
    EXPECT_EQ(ran, (Lines{"rec|a1", "rec|b1", "rec|a2", "rec|after", "rec|c1", "rec|end"}));
    EXPECT_EQ(Printed(), "execing a\nexecing b.cfg\ncouldn't exec missing\nexec <filename> : execute a script file\n"
                         "execing cfg.d/c\n");
}

TEST_F(CmdSystemTest, ExecSaysWhereANulByteEndsTheScript) {
    // The length is given because a plain literal would end at the NUL. Seven bytes for the first
    // line and six for "rec n2" put the NUL at offset 13, and the 21 bytes include the line behind
    // it.
    TestFileSystem().Put("nul.cfg", std::string("rec n1\nrec n2\0rec n3\n", 21));
    TestFileSystem().Put("wide.cfg", std::string("r\0e\0c\0", 6));
    Run("exec nul\nexec wide\nrec end\n");
    EXPECT_EQ(ran, (Lines{"rec|n1", "rec|n2", "rec|end"}));
    EXPECT_EQ(Printed(), "execing nul\nexec nul: a NUL byte at offset 13 ends the script there\n"
                         "execing wide\nexec wide: a NUL byte at offset 1 ends the script there\n"
                         "Unknown command 'r'\n");
}

// A script too large for the command buffer is named, with the word that none of it ran; the rest
// of the buffer runs on.
TEST_F(CmdSystemTest, ExecOfAScriptTooLargeForTheBufferSaysItDidNotRun) {
    std::string big;
    while (big.size() < 70000) big += "rec big\n";
    // The lines are 8 bytes long, so the loop stops at exactly 70000 bytes. The insert is refused
    // whole and the text already buffered isn't touched, so "rec after" still runs.
    TestFileSystem().Put("big.cfg", big);
    Run("exec big\nrec after\n");
    EXPECT_EQ(ran, (Lines{"rec|after"}));
    const std::string said = "exec big: " + std::to_string(big.size()) +
                             " bytes do not fit in the command buffer: nothing in it ran\n";
    EXPECT_EQ(Printed(), "execing big\nhxCmdSystemLocal::InsertText: buffer overflow\n" + said);
}

// A script that runs itself, or a variable that runs itself, stops at the run's limit instead of
// holding the buffer (and the program) for ever; the rest of the buffer runs, and the next run
// may expand as many again.
TEST_F(CmdSystemTest, SelfRunningScriptsAndVariablesStop) {
    struct Case {
        const char* setup;   // a file "loop.cfg" or the variable "line"
        const char* text;
        const char* refusal;
    };
    // Both loops expand themselves once per pass and record one "rec l" each time, giving 1024
    // records before expansion 1025 is refused.
    const Case cases[] = {{"rec l\nexec loop\n", "exec loop\nrec after\n", "exec loop: refused, 1024 "},
                          {"rec l;vstr line", "vstr line\nrec after\n", "vstr line: refused, 1024 "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ran.clear();
        Printed().clear();
        if (c.text[0] == 'e') TestFileSystem().Put("loop.cfg", c.setup);
        else TestCVars().Set("line", c.setup);
        Run(c.text);
        EXPECT_EQ(cmds->BufferedLength(), 0);
        const size_t loops = std::count(ran.begin(), ran.end(), "rec|l");
        EXPECT_EQ(loops, size_t(hxCmdSystemLocal::MAX_EXPANSIONS_PER_RUN));
        EXPECT_EQ(std::count(ran.begin(), ran.end(), "rec|after"), 1);
        EXPECT_NE(Printed().find(c.refusal), std::string::npos) << Printed().substr(Printed().size() - 300);
    }
    // A command that throws out of a run (a dropped map) leaves the next run its whole limit.
    cmds->AddCommand("boom", [](const hxCmdArgs&) { throw std::runtime_error("dropped"); }, CMDFLAG_SYSTEM, "");
    TestCVars().Set("v", "rec v");
    std::string spent;
    // These spend 1000 of the 1024 expansions. Since vstr appends behind the buffer, "boom" throws
    // before the expanded text has run.
    for (int k = 0; k < 1000; k++) spent += "vstr v\n";
    cmds->BufferCommandText(CMDMODE_APPEND, (spent + "boom\n").c_str());
    EXPECT_THROW(cmds->RunBuffer(), std::runtime_error);
    // Runs what the exception left in the buffer, so the count below sees the loop alone.
    cmds->RunBuffer();
    ran.clear();
    Run("exec loop\n");
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "rec|l"), hxCmdSystemLocal::MAX_EXPANSIONS_PER_RUN);
    TestCVars().values.erase("v");

    // Chains well inside the limit run whole, run after run.
    TestFileSystem().Put("one.cfg", "rec one\nexec two\n");
    TestFileSystem().Put("two.cfg", "rec two\n");
    for (int i = 0; i < 2; i++) {
        ran.clear();
        std::string text;
        // Each "exec one" leads to an "exec two", so 500 lines make 1000 expansions, just under
        // 1024, and 1000 records. The second pass would fail if the first one's expansions still
        // counted.
        for (int k = 0; k < 500; k++) text += "exec one\n";
        Run(text.c_str());
        EXPECT_EQ(ran.size(), 1000u);
    }
}

// A configuration line longer than a command holds still runs with what was kept, and says so.
TEST_F(CmdSystemTest, ALineCutToTheCommandLimitsIsReported) {
    // The reported 3011 characters are "rec " (4), the quoted value (3002) and " tail" (5). The
    // value alone exceeds the 2048 bytes, and neither it nor the argument behind it is kept, so
    // the command runs as a bare "rec".
    const std::string value(3000, 'v');
    TestFileSystem().Put("long.cfg", "rec before\nrec \"" + value + "\" tail\nrec after\n");
    Run("exec long\n");
    EXPECT_EQ(ran, (Lines{"rec|before", "rec", "rec|after"}));
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    EXPECT_NE(TestCommon().warnings[0].find("the command line of 'rec' (3011 characters) holds more than the 64 "
                                            "arguments or 2048 bytes a command takes"),
              std::string::npos)
        << TestCommon().warnings[0];

    // The same for a line run at once, and nothing for lines that fit.
    ran.clear();
    TestCommon().warnings.clear();
    cmds->BufferCommandText(CMDMODE_NOW, ("rec " + std::string(2100, 'w')).c_str());
    cmds->BufferCommandText(CMDMODE_NOW, ("rec " + std::string(2000, 'w')).c_str());
    // Two arguments of 1000 characters with the name still stay below 2048 bytes, so only the
    // 2100-character line above adds a warning.
    Run(("rec " + std::string(1000, 'a') + " " + std::string(1000, 'b') + "\n").c_str());
    EXPECT_EQ(ran.size(), 3u);
    EXPECT_EQ(ran[0], "rec");
    EXPECT_EQ(TestCommon().warnings.size(), 1u);
}

TEST_F(CmdSystemTest, VstrEchoAndParse) {
    TestCVars().Set("line", "rec v1;rec v2");
    // Unlike exec, which puts its script in front, vstr lets "rec after" go first.
    Run("vstr line\nrec after\nvstr\n");
    EXPECT_EQ(ran, (Lines{"rec|after", "rec|v1", "rec|v2"}));  // appended behind the buffer
    EXPECT_EQ(Printed(), "vstr <variablename> : execute a variable command\n");

    Printed().clear();
    // echo puts a space behind each argument, hence the blank before the line break, and a bare
    // echo prints only the line break.
    Run("echo a   \"b c\"\nparse x \"y z\"\necho\n");
    EXPECT_EQ(Printed(), "a b c \n0: parse\n1: x\n2: y z\n\n");
}

// echo shows a line as it was typed where the splitting took punctuation apart; arguments that
// came tokenized keep their boundaries.
TEST_F(CmdSystemTest, EchoKeepsWhatTheLineWroteTogether) {
    TestCVars().Set("pair", "x y");
    const struct {
        const char* line;
        const char* printed;
    } cases[] = {
        {"echo ====", "==== \n"},
        {"echo a=b c = d", "a=b c = d \n"},
        {"echo hello, world!", "hello, world! \n"},
        {"echo <$pair>", "<x y> \n"},
        {"echo \"a  b\"   c", "a  b c \n"},
        {"echo -5 x-5", "-5 x-5 \n"},
    };
    for (const auto& c : cases) {
        Printed().clear();
        Run((std::string(c.line) + "\n").c_str());
        EXPECT_EQ(Printed(), c.printed) << c.line;
        Printed().clear();
        cmds->BufferCommandText(CMDMODE_NOW, c.line);
        EXPECT_EQ(Printed(), c.printed) << c.line << " (now)";
    }
    Printed().clear();
    hxCmdArgs tokenized;
    // The same characters typed as "a=b" would print without spaces; here there is no typed line
    // to go back to, so the arguments are printed one by one.
    for (const char* word : {"echo", "a", "=", "b"}) tokenized.AppendArg(word);
    cmds->BufferCommandArgs(CMDMODE_APPEND, tokenized);
    cmds->RunBuffer();
    EXPECT_EQ(Printed(), "a = b \n");
}

TEST_F(CmdSystemTest, ReloadReplaysTheKeptCommandOnce) {
    // Stands in for the command that a queued reload issues, so the test can see it run.
    cmds->AddCommand("reloadEngine", Record, CMDFLAG_SYSTEM, "");
    EXPECT_FALSE(cmds->ReplayAfterReload());
    hxCmdArgs connect;
    connect.AppendArg("rec");
    // One argument with a space in it, which has to come through the reload unsplit.
    connect.AppendArg("connect 1.2.3.4");
    cmds->QueueEngineReload(connect);
    cmds->RunBuffer();
    EXPECT_EQ(ran, Lines{"reloadEngine"});
    hxDict kept;
    kept.Set("si_name", "server one");
    kept.Set("ui_team", "Marine");
    cmds->KeepReloadVariables(kept);
    kept.Clear();  // the command system keeps its own copy

    hxRecordingCVars cvars;
    hxCVarsScope scope(&cvars);
    // The variables are set during this call, while the kept command is seen to run after the next
    // RunBuffer, so it finds them in place. The call also uses up what was kept, and the second
    // one returns false.
    EXPECT_TRUE(cmds->ReplayAfterReload());
    EXPECT_EQ(cvars.calls, (Lines{"set si_name=server one 0", "set ui_team=Marine 0"}));
    EXPECT_FALSE(cmds->ReplayAfterReload());
    cmds->RunBuffer();
    EXPECT_EQ(ran, (Lines{"reloadEngine", "rec|connect 1.2.3.4"}));
    EXPECT_EQ(cvars.calls.size(), 2u);  // the variables were forgotten
}

TEST_F(CmdSystemTest, ArgumentCompletionGoesToTheNamedCommand) {
    // Registration compares with case, so both spellings exist side by side, and "Comp" matches
    // either. The search must go on past the one without a completion function.
    cmds->AddCommand("COMP", Record, CMDFLAG_SYSTEM, "");  // no completion: skipped
    cmds->AddCommand("comp", Record, CMDFLAG_SYSTEM, "", CompleteRecord);
    cmds->CompleteArguments("Comp x", Collect);
    cmds->CompleteArguments("rec x", Collect);
    cmds->CompleteArguments("", Collect);
    EXPECT_EQ(received, Lines{"Comp done"});
}

TEST_F(CmdSystemTest, FileNameCompletionListsOncePerKey) {
    cmds->listings["maps/dm|/"] = {"maps/dm/sub"};
    cmds->listings["maps/dm|.map"] = {"maps/dm/a.map", "maps/dm/b.map"};
    cmds->listings["maps/dm|.cm"] = {"maps/dm/a.cm"};
    const Lines expected = {"map dm/sub/", "map dm/a.map", "map dm/b.map", "map dm/a.cm"};

    const hxCmdArgs args("map dm/", false);
    // The null pointer ends the list of extensions. The three listings are the folders and the two
    // extensions, and the "maps/" prefix is taken off every result.
    cmds->CompleteFileName(args, Collect, "maps/", true, ".map", ".cm", static_cast<const char*>(nullptr));
    EXPECT_EQ(received, expected);
    EXPECT_EQ(cmds->listCalls, 3);

    received.clear();
    // The results still begin with "map" and not "MAP": the remembered lines are replayed as they
    // were built for the first request.
    cmds->CompleteFileName(hxCmdArgs("MAP DM/", false), Collect, "maps/", true, ".map", ".cm",
                           static_cast<const char*>(nullptr));
    EXPECT_EQ(received, expected);  // the same key without case: no new listing
    EXPECT_EQ(cmds->listCalls, 3);

    cmds->ResetCompletion();
    received.clear();
    cmds->CompleteFileName(args, Collect, "maps/", true, ".map", static_cast<const char*>(nullptr));
    EXPECT_EQ(received, (Lines{"map dm/sub/", "map dm/a.map", "map dm/b.map"}));
    // After the reset the folders and .map are listed again, two more lookups on top of three.
    EXPECT_EQ(cmds->listCalls, 5);

    // Without stripping the listing keeps its folders; exec completes scripts from the root.
    cmds->listings["cfg|/"] = {"/cfg/more/"};
    cmds->listings["cfg|.txt"] = {"cfg/x.txt"};
    cmds->listings["|.cfg"] = {"autoexec.cfg"};
    received.clear();
    cmds->CompleteFileName(hxCmdArgs("show cfg/x", false), Collect, "ignored", false, ".txt",
                           static_cast<const char*>(nullptr));
    cmds->CompleteArguments("exec ", Collect);
    EXPECT_EQ(received, (Lines{"show cfg/more/", "show cfg/x.txt", "exec autoexec.cfg"}));
}

TEST_F(CmdSystemTest, DeclarationNamesComplete) {
    hxListDeclManager decls;
    decls.Add(4, "monster_a");
    decls.Add(4, "item_b");
    // A nameless declaration, which model completion has to leave out.
    decls.Add(18, "");
    decls.Add(18, "Model_One");
    decls.Add(18, "model_two");
    decls.Add(18, "other");
    hxDeclManager* const saved = declManager;
    declManager = nullptr;
    cmds->CompleteDeclName(hxCmdArgs("spawn", false), Collect, 4);  // no manager yet: nothing
    declManager = &decls;
    // Offers item_b as well: the typed "m" doesn't narrow the names handed to the callback.
    cmds->CompleteDeclName(hxCmdArgs("spawn m", false), Collect, 4);
    // Both flags false give only the two names that begin with "model_", compared without case.
    // With both true, "other" is offered too, though the empty name is still left out.
    cmds->CompletePlayerModelName(hxCmdArgs("model MODEL_", false), Collect, false, false);
    cmds->CompletePlayerModelName(hxCmdArgs("model", false), Collect, true, true);
    declManager = saved;
    EXPECT_EQ(received, (Lines{"spawn monster_a", "spawn item_b", "model Model_One", "model model_two", "model Model_One",
                               "model model_two", "model other"}));
}

}  // namespace
