// The editor-tools interface: the order of its operations, the stub's fixed answers and what the
// common object forwards to it.
#include "framework/Tools.h"

#include "baselib/containers/CmdArgs.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/KeyInput.h"
#include "tests/support/NullCommon.h"
#include "tests/support/ToolsRecorder.h"
#include "baselib/Lib.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the wzTools interface from both ends: that each operation keeps its place in the vtable,
// and that calls made through the free Tools functions arrive at whatever object editorTools
// points to. Two objects stand behind that pointer in most tests: the stub, whose answers are
// compared with a table, and hxRecordingTools, which logs calls as strings for the tests to
// compare. editorTools, the recorded unloads and the restart count are globals, so fixtures and
// tests must reset them or one test would see another's leftovers. The later fixtures build on
// each other: ToolsFullscreenTest brings up the command and variable systems, and ToolsOpenTest
// adds a counting common object and a held key. The address of probe serves throughout as a
// recognisable non-null pointer.
int probe = 0;

// Under the Itanium C++ ABI a pointer to a virtual member holds 1 + the byte offset of its vtable
// entry; the destructor takes the first two entries, so entry n is position n when the destructor
// counts as position 1.
template <typename F>
long VtableIndex(F member) {
    // A member pointer is two words in this ABI, the function part and the adjustment to this. The
    // copy below would be cut short or overrun with another layout, so such a build stops here.
    static_assert(sizeof(F) == 2 * sizeof(uintptr_t));
    uintptr_t words[2];
    std::memcpy(words, &member, sizeof(words));
    // The low bit marks a virtual member. This is an EXPECT because the ASSERT macros return
    // without a value and so cannot be used in a function that returns long.
    EXPECT_EQ(words[0] & 1, 1u) << "not a virtual operation";
    // With 8-byte pointers, Reserved1 holds 17: taking off the marker leaves byte offset 16, and
    // 16 / 8 gives entry 2, the first after the two destructor entries.
    return static_cast<long>((words[0] - 1) / sizeof(void*));
}

// One row of the layout table: position is the place written down by hand, index the one measured
// from the compiled interface. The name only labels a failed comparison.
struct Slot {
    const char* name;
    long position;
    long index;
};

// Pins the vtable order, since a module built separately against the interface calls by entry and
// not by name. Inserting, removing or swapping a virtual operation shifts every later entry, and
// the rows from that point on fail. Renaming one breaks the build here instead.
TEST(Tools, OperationsSitInTheirPositions) {
    const Slot slots[] = {
        {"Reserved1", 2, VtableIndex(&wzTools::Reserved1)},
        {"Reserved2", 3, VtableIndex(&wzTools::Reserved2)},
        {"Reserved3", 4, VtableIndex(&wzTools::Reserved3)},
        {"MayDraw", 5, VtableIndex(&wzTools::MayDraw)},
        {"InitTool", 6, VtableIndex(&wzTools::InitTool)},
        {"EndTool", 7, VtableIndex(&wzTools::EndTool)},
        {"IsToolActive", 8, VtableIndex(&wzTools::IsToolActive)},
        {"PlatformFrame", 9, VtableIndex(&wzTools::PlatformFrame)},
        {"Shutdown", 10, VtableIndex(&wzTools::Shutdown)},
        {"ProgressText", 11, VtableIndex(&wzTools::ProgressText)},
        {"BeginLevelLoad", 12, VtableIndex(&wzTools::BeginLevelLoad)},
        {"EndLevelLoad", 13, VtableIndex(&wzTools::EndLevelLoad)},
        {"ReleaseMap", 14, VtableIndex(&wzTools::ReleaseMap)},
        {"Query", 15, VtableIndex(&wzTools::Query)},
        {"Reserved4", 16, VtableIndex(&wzTools::Reserved4)},
        {"Reserved5", 17, VtableIndex(&wzTools::Reserved5)},
        {"Reserved6", 18, VtableIndex(&wzTools::Reserved6)},
        {"Reserved7", 19, VtableIndex(&wzTools::Reserved7)},
        {"PlaybackNotice", 20, VtableIndex(&wzTools::PlaybackNotice)},
        {"ErrorHook", 21, VtableIndex(&wzTools::ErrorHook)},
        {"RunFrame", 22, VtableIndex(&wzTools::RunFrame)},
        {"ClearColor", 23, VtableIndex(&wzTools::ClearColor)},
        {"Reserved9", 24, VtableIndex(&wzTools::Reserved9)},
        {"Reserved10", 25, VtableIndex(&wzTools::Reserved10)},
        {"Reserved11", 26, VtableIndex(&wzTools::Reserved11)},
        {"Reserved12", 27, VtableIndex(&wzTools::Reserved12)},
        {"Reserved13", 28, VtableIndex(&wzTools::Reserved13)},
        {"Reserved14", 29, VtableIndex(&wzTools::Reserved14)},
        {"Reserved15", 30, VtableIndex(&wzTools::Reserved15)},
        {"CloseProgress", 31, VtableIndex(&wzTools::CloseProgress)},
        {"Reserved16", 32, VtableIndex(&wzTools::Reserved16)},
        {"Reserved17", 33, VtableIndex(&wzTools::Reserved17)},
        {"Reserved18", 34, VtableIndex(&wzTools::Reserved18)},
        {"Reserved19", 35, VtableIndex(&wzTools::Reserved19)},
        {"Reserved20", 36, VtableIndex(&wzTools::Reserved20)},
        {"Reserved21", 37, VtableIndex(&wzTools::Reserved21)},
        {"Reserved22", 38, VtableIndex(&wzTools::Reserved22)},
        {"Reserved23", 39, VtableIndex(&wzTools::Reserved23)},
        {"Notify", 40, VtableIndex(&wzTools::Notify)},
        {"ShadowVolumeCreated", 41, VtableIndex(&wzTools::ShadowVolumeCreated)},
        {"OptimizeShadowCaps", 42, VtableIndex(&wzTools::OptimizeShadowCaps)},
        {"PrintHook", 43, VtableIndex(&wzTools::PrintHook)},
        {"SetListenerArea", 44, VtableIndex(&wzTools::SetListenerArea)},
        {"Reserved27", 45, VtableIndex(&wzTools::Reserved27)},
        {"GuiScriptWarning", 46, VtableIndex(&wzTools::GuiScriptWarning)},
        {"Reserved29", 47, VtableIndex(&wzTools::Reserved29)},
        {"Reserved30", 48, VtableIndex(&wzTools::Reserved30)},
        {"Reserved31", 49, VtableIndex(&wzTools::Reserved31)},
        {"Reserved32", 50, VtableIndex(&wzTools::Reserved32)},
        {"Reserved33", 51, VtableIndex(&wzTools::Reserved33)},
        {"Reserved34", 52, VtableIndex(&wzTools::Reserved34)},
        {"Reserved35", 53, VtableIndex(&wzTools::Reserved35)},
        {"Reserved36", 54, VtableIndex(&wzTools::Reserved36)},
        {"Reserved37", 55, VtableIndex(&wzTools::Reserved37)},
        {"Reserved38", 56, VtableIndex(&wzTools::Reserved38)},
        {"Reserved39", 57, VtableIndex(&wzTools::Reserved39)},
        {"Reserved40", 58, VtableIndex(&wzTools::Reserved40)},
        {"Reserved41", 59, VtableIndex(&wzTools::Reserved41)},
        {"Reserved42", 60, VtableIndex(&wzTools::Reserved42)},
        {"Reserved43", 61, VtableIndex(&wzTools::Reserved43)},
        {"Reserved44", 62, VtableIndex(&wzTools::Reserved44)},
        {"Reserved45", 63, VtableIndex(&wzTools::Reserved45)},
        {"Reserved46", 64, VtableIndex(&wzTools::Reserved46)},
    };
    // Positions run from 2 to 64 without a gap, which makes 63 rows. A row dropped from the table
    // is caught at compile time.
    static_assert(sizeof(slots) / sizeof(slots[0]) == 63);
    for (const Slot& s : slots) EXPECT_EQ(s.index, s.position) << s.name;
}

TEST(Tools, StubHasNoDataAndIsTheStartingObject) {
    // The size of one pointer leaves room for the vtable pointer and nothing else, so the stub can
    // hold no state between calls.
    static_assert(sizeof(wzToolsStub) == sizeof(void*));
    // This holds at any point in the run only because tests that install another module put the
    // stub back when they end.
    EXPECT_EQ(editorTools, static_cast<wzTools*>(&ToolsStub()));
}

// One row of the answer table. The call is a plain function pointer, which a lambda without
// captures converts to, and the results are widened to long long so that bool, int and pointer
// answers fit in one column.
struct Answer {
    const char* name;
    long long (*call)(wzTools& t);
    long long expected;
};

// Compares each answering operation of the stub with its fixed value. Most answer zero, false or
// null; the exceptions are MayDraw with 1, and Reserved27 and Reserved45 with -1, so a stub that
// returned zero throughout would fail.
TEST(Tools, StubGivesItsFixedAnswers) {
    const Answer answers[] = {
        {"Reserved1", [](wzTools& t) { return static_cast<long long>(t.Reserved1()); }, 0},
        {"Reserved2", [](wzTools& t) { return static_cast<long long>(t.Reserved2()); }, 0},
        {"Reserved3", [](wzTools& t) { return static_cast<long long>(t.Reserved3()); }, 0},
        {"MayDraw", [](wzTools& t) { return static_cast<long long>(t.MayDraw()); }, 1},
        {"IsToolActive", [](wzTools& t) { return static_cast<long long>(t.IsToolActive(-1)); }, 0},
        {"Query", [](wzTools& t) { return static_cast<long long>(reinterpret_cast<intptr_t>(t.Query())); }, 0},
        {"Reserved4", [](wzTools& t) { return static_cast<long long>(t.Reserved4()); }, 0},
        {"ClearColor", [](wzTools& t) { return static_cast<long long>(reinterpret_cast<intptr_t>(t.ClearColor(&probe))); }, 0},
        {"Reserved9", [](wzTools& t) { return static_cast<long long>(t.Reserved9(&probe)); }, 0},
        {"Reserved10", [](wzTools& t) { return static_cast<long long>(t.Reserved10(&probe)); }, 0},
        {"Reserved11", [](wzTools& t) { return static_cast<long long>(t.Reserved11()); }, 0},
        {"Reserved12", [](wzTools& t) { return static_cast<long long>(t.Reserved12()); }, 0},
        {"OptimizeShadowCaps", [](wzTools& t) {
             // The two counts start at different non-zero values so that a write to either shows
             // up. If one changes, the row yields -2, which can never equal the expected 0, and so
             // a single number checks both the answer and the untouched counts.
             int32_t buffer[8] = {}, verts = 4, indexes = 6;
             const bool answer = t.OptimizeShadowCaps(nullptr, &verts, 8, buffer, &indexes, 8, 0, 0, nullptr, nullptr, nullptr);
             // The counts stay as the builder left them.
             return verts == 4 && indexes == 6 ? static_cast<long long>(answer) : -2LL;
         }, 0},
        {"Reserved27", [](wzTools& t) { return static_cast<long long>(t.Reserved27()); }, -1},
        {"Reserved44", [](wzTools& t) { return static_cast<long long>(t.Reserved44(&probe)); }, 0},
        {"Reserved45", [](wzTools& t) { return static_cast<long long>(t.Reserved45(&probe)); }, -1},
        {"Reserved46", [](wzTools& t) { return static_cast<long long>(t.Reserved46(&probe)); }, 0},
        {"JointFlags", [](wzTools& t) { return static_cast<long long>(t.JointFlags(&probe, 3)); }, 0},
    };
    wzTools& t = ToolsStub();
    for (const Answer& a : answers) EXPECT_EQ(a.call(t), a.expected) << a.name;
    // No tool is ever active, whatever the mask.
    for (int flags : {0, 2, 4, 8, 8192, 65536, int(TOOL_EDITOR_MASK), 0x1A2002, -1}) EXPECT_EQ(t.IsToolActive(flags), 0);
}

// These operations return nothing, so the test can only look for side effects: probe must keep its
// value although its address is passed to many of them, and editorTools must still be the stub,
// even after EndTool and Shutdown.
TEST(Tools, StubOperationsWithoutAnswerLeaveEverythingAlone) {
    wzTools& t = ToolsStub();
    // Any value other than the initial 0 will do; it lets the check at the end notice a write of
    // zero as well.
    probe = 7;
    t.InitTool(0, nullptr);
    t.EndTool(-1);
    t.PlatformFrame();
    t.Shutdown();
    t.ProgressText("text\n");
    t.BeginLevelLoad();
    t.EndLevelLoad();
    t.ReleaseMap();
    t.Reserved5();
    t.Reserved6(&probe, &probe);
    t.Reserved7(&probe);
    t.PlaybackNotice();
    t.ErrorHook("text\n");
    t.RunFrame();
    t.Reserved13();
    t.Reserved14(&probe);
    t.Reserved15();
    t.CloseProgress();
    t.Reserved16(&probe);
    t.Reserved17(&probe);
    t.Reserved18(&probe);
    t.Reserved19(&probe, &probe, &probe);
    t.Reserved20(&probe, &probe, &probe);
    t.Reserved21(&probe, &probe, &probe, &probe);
    t.Reserved22();
    t.Reserved23(&probe);
    t.Notify(1, &probe, &probe);
    t.ShadowVolumeCreated(2, nullptr);
    t.PrintHook("text\n");
    t.SetListenerArea(3);
    t.GuiScriptWarning("text\n");
    t.Reserved29(&probe);
    t.Reserved30(&probe);
    t.Reserved31(&probe);
    t.Reserved32(&probe);
    t.Reserved33(&probe);
    t.Reserved34(&probe);
    t.Reserved35(&probe);
    t.Reserved36(&probe);
    t.Reserved37(&probe);
    t.Reserved38(&probe);
    t.Reserved39(&probe);
    t.Reserved40(&probe);
    t.Reserved41(&probe);
    t.Reserved42(&probe);
    t.Reserved43(&probe);
    EXPECT_EQ(probe, 7);
    EXPECT_EQ(editorTools, static_cast<wzTools*>(&ToolsStub()));
}

// A loaded tool module as the engine sees it: records every operation that reaches it.
class hxRecordingTools final : public wzTools {
public:
    // The tool bits this module claims to have open. IsToolActive returns their overlap with the
    // mask asked for, so with 0x80 set here a query for 0x100080 gets 0x80 back: non-zero, yet
    // only half of what was asked.
    int activeFlags = 0;
    // What Query hands out. It is non-null by default, so a forwarded answer can be told from the
    // stub's null.
    void* answer = &probe;
    // The pointer InitTool expects to be given. While it is null, a null argument is the one
    // logged as "probe".
    const hxDict* spawnProbe = nullptr;
    // One entry per call, in order of arrival. An entry starts with the operation's name, and any
    // arguments follow after a space; the tests that compare names cut at that first space, so a
    // name must not contain one.
    std::vector<std::string> calls;

    int Reserved1() override { calls.push_back("Reserved1"); return 0; }
    int Reserved2() override { calls.push_back("Reserved2"); return 0; }
    int Reserved3() override { calls.push_back("Reserved3"); return 0; }
    // Answers false where the stub answers true, so the two objects can be told apart by this
    // result.
    bool MayDraw() override { calls.push_back("MayDraw"); return false; }
    // The dictionary is compared by address and never read, which lets a test pass a pointer that
    // does not refer to a real hxDict.
    void InitTool(int flags, const hxDict* spawnArgs) override {
        calls.push_back("InitTool " + std::to_string(flags) + (spawnArgs == spawnProbe ? " probe" : " other"));
    }
    void EndTool(int) override { calls.push_back("EndTool"); }
    int IsToolActive(int flags) override { calls.push_back("IsToolActive " + std::to_string(flags)); return flags & activeFlags; }
    void PlatformFrame() override { calls.push_back("PlatformFrame"); }
    void Shutdown() override { calls.push_back("Shutdown"); }
    void ProgressText(const char*) override { calls.push_back("ProgressText"); }
    void BeginLevelLoad() override { calls.push_back("BeginLevelLoad"); }
    void EndLevelLoad() override { calls.push_back("EndLevelLoad"); }
    void ReleaseMap() override { calls.push_back("ReleaseMap"); }
    void* Query() override { calls.push_back("Query"); return answer; }
    bool Reserved4() override { calls.push_back("Reserved4"); return false; }
    void Reserved5() override { calls.push_back("Reserved5"); }
    void Reserved6(const void*, const void*) override { calls.push_back("Reserved6"); }
    void Reserved7(const void*) override { calls.push_back("Reserved7"); }
    void PlaybackNotice() override { calls.push_back("PlaybackNotice"); }
    void ErrorHook(const char*) override { calls.push_back("ErrorHook"); }
    void RunFrame() override { calls.push_back("RunFrame"); }
    const float* ClearColor(const void*) override { calls.push_back("ClearColor"); return nullptr; }
    bool Reserved9(const void*) override { calls.push_back("Reserved9"); return false; }
    bool Reserved10(const void*) override { calls.push_back("Reserved10"); return false; }
    int Reserved11() override { calls.push_back("Reserved11"); return 0; }
    bool Reserved12() override { calls.push_back("Reserved12"); return false; }
    void Reserved13() override { calls.push_back("Reserved13"); }
    void Reserved14(const void*) override { calls.push_back("Reserved14"); }
    void Reserved15() override { calls.push_back("Reserved15"); }
    void CloseProgress() override { calls.push_back("CloseProgress"); }
    void Reserved16(const void*) override { calls.push_back("Reserved16"); }
    void Reserved17(const void*) override { calls.push_back("Reserved17"); }
    void Reserved18(const void*) override { calls.push_back("Reserved18"); }
    void Reserved19(const void*, const void*, const void*) override { calls.push_back("Reserved19"); }
    void Reserved20(const void*, const void*, const void*) override { calls.push_back("Reserved20"); }
    void Reserved21(const void*, const void*, const void*, const void*) override { calls.push_back("Reserved21"); }
    void Reserved22() override { calls.push_back("Reserved22"); }
    void Reserved23(const void*) override { calls.push_back("Reserved23"); }
    // Logs "probe" only if both pointers arrived as &probe, so losing or replacing either one
    // changes the entry to "other".
    void Notify(int kind, const void* a, const void* b) override { calls.push_back("Notify " + std::to_string(kind) + (a == &probe && b == &probe ? " probe" : " other")); }
    void ShadowVolumeCreated(int, const hxTriangleSurface*) override { calls.push_back("ShadowVolumeCreated"); }
    bool OptimizeShadowCaps(hxVec4*, int32_t*, int32_t, int32_t*, int32_t*, int32_t, int32_t, int32_t, const hxPlane*, const hxVec3*,
                            const hxTriangleSurface*) override {
        calls.push_back("OptimizeShadowCaps");
        return false;
    }
    void PrintHook(const char*) override { calls.push_back("PrintHook"); }
    void SetListenerArea(int area) override { calls.push_back("SetListenerArea " + std::to_string(area)); }
    int Reserved27() override { calls.push_back("Reserved27"); return 0; }
    void GuiScriptWarning(const char*) override { calls.push_back("GuiScriptWarning"); }
    void Reserved29(const void*) override { calls.push_back("Reserved29"); }
    void Reserved30(const void*) override { calls.push_back("Reserved30"); }
    void Reserved31(const void*) override { calls.push_back("Reserved31"); }
    void Reserved32(const void*) override { calls.push_back("Reserved32"); }
    void Reserved33(const void*) override { calls.push_back("Reserved33"); }
    void Reserved34(const void*) override { calls.push_back("Reserved34"); }
    void Reserved35(const void*) override { calls.push_back("Reserved35"); }
    void Reserved36(const void*) override { calls.push_back("Reserved36"); }
    void Reserved37(const void*) override { calls.push_back("Reserved37"); }
    void Reserved38(const void*) override { calls.push_back("Reserved38"); }
    void Reserved39(const void*) override { calls.push_back("Reserved39"); }
    void Reserved40(const void*) override { calls.push_back("Reserved40"); }
    void Reserved41(const void*) override { calls.push_back("Reserved41"); }
    void Reserved42(const void*) override { calls.push_back("Reserved42"); }
    void Reserved43(const void*) override { calls.push_back("Reserved43"); }
    bool Reserved44(const void*) override { calls.push_back("Reserved44"); return false; }
    int Reserved45(const void*) override { calls.push_back("Reserved45"); return 0; }
    bool Reserved46(const void*) override { calls.push_back("Reserved46"); return false; }
};

// Calls the operations through a wzTools pointer in interface order, so each call goes through the
// vtable. Two entries that were crossed would show up as names in the wrong place. The position
// test measures the entries, while this one checks what is found behind them.
TEST(Tools, EachOperationReachesItsOwnOverrideThroughTheInterface) {
    hxRecordingTools recording;
    wzTools* base = &recording;
    base->Reserved1();
    base->Reserved2();
    base->Reserved3();
    base->MayDraw();
    base->InitTool(0, nullptr);
    base->EndTool(-1);
    base->IsToolActive(-1);
    base->PlatformFrame();
    base->Shutdown();
    base->ProgressText("text\n");
    base->BeginLevelLoad();
    base->EndLevelLoad();
    base->ReleaseMap();
    base->Query();
    base->Reserved4();
    base->Reserved5();
    base->Reserved6(&probe, &probe);
    base->Reserved7(&probe);
    base->PlaybackNotice();
    base->ErrorHook("text\n");
    base->RunFrame();
    base->ClearColor(&probe);
    base->Reserved9(&probe);
    base->Reserved10(&probe);
    base->Reserved11();
    base->Reserved12();
    base->Reserved13();
    base->Reserved14(&probe);
    base->Reserved15();
    base->CloseProgress();
    base->Reserved16(&probe);
    base->Reserved17(&probe);
    base->Reserved18(&probe);
    base->Reserved19(&probe, &probe, &probe);
    base->Reserved20(&probe, &probe, &probe);
    base->Reserved21(&probe, &probe, &probe, &probe);
    base->Reserved22();
    base->Reserved23(&probe);
    base->Notify(1, &probe, &probe);
    base->ShadowVolumeCreated(2, nullptr);
    // Null pointers and zero sizes are fine here because the recording override looks at none of
    // its arguments.
    base->OptimizeShadowCaps(nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0, nullptr, nullptr, nullptr);
    base->PrintHook("text\n");
    base->SetListenerArea(3);
    base->Reserved27();
    base->GuiScriptWarning("text\n");
    base->Reserved29(&probe);
    base->Reserved30(&probe);
    base->Reserved31(&probe);
    base->Reserved32(&probe);
    base->Reserved33(&probe);
    base->Reserved34(&probe);
    base->Reserved35(&probe);
    base->Reserved36(&probe);
    base->Reserved37(&probe);
    base->Reserved38(&probe);
    base->Reserved39(&probe);
    base->Reserved40(&probe);
    base->Reserved41(&probe);
    base->Reserved42(&probe);
    base->Reserved43(&probe);
    base->Reserved44(&probe);
    base->Reserved45(&probe);
    base->Reserved46(&probe);
    // Must follow the order of the calls above; a new operation needs a call, a name here and a
    // change to both counts of 63 below.
    const char* const expected[] = {
        "Reserved1",
        "Reserved2",
        "Reserved3",
        "MayDraw",
        "InitTool",
        "EndTool",
        "IsToolActive",
        "PlatformFrame",
        "Shutdown",
        "ProgressText",
        "BeginLevelLoad",
        "EndLevelLoad",
        "ReleaseMap",
        "Query",
        "Reserved4",
        "Reserved5",
        "Reserved6",
        "Reserved7",
        "PlaybackNotice",
        "ErrorHook",
        "RunFrame",
        "ClearColor",
        "Reserved9",
        "Reserved10",
        "Reserved11",
        "Reserved12",
        "Reserved13",
        "Reserved14",
        "Reserved15",
        "CloseProgress",
        "Reserved16",
        "Reserved17",
        "Reserved18",
        "Reserved19",
        "Reserved20",
        "Reserved21",
        "Reserved22",
        "Reserved23",
        "Notify",
        "ShadowVolumeCreated",
        "OptimizeShadowCaps",
        "PrintHook",
        "SetListenerArea",
        "Reserved27",
        "GuiScriptWarning",
        "Reserved29",
        "Reserved30",
        "Reserved31",
        "Reserved32",
        "Reserved33",
        "Reserved34",
        "Reserved35",
        "Reserved36",
        "Reserved37",
        "Reserved38",
        "Reserved39",
        "Reserved40",
        "Reserved41",
        "Reserved42",
        "Reserved43",
        "Reserved44",
        "Reserved45",
        "Reserved46"
    };
    // An ASSERT and not an EXPECT, because the loop below indexes 63 entries and would read past
    // the end of a shorter log.
    ASSERT_EQ(recording.calls.size(), 63u);
    // Cuts each entry down to its name: "SetListenerArea 3" becomes "SetListenerArea". Where there
    // is no space, find returns npos and substr keeps the whole string.
    for (size_t i = 0; i < 63; i++) EXPECT_EQ(recording.calls[i].substr(0, recording.calls[i].find(' ')), expected[i]) << i;
}

// Installs a recording module for one test and puts the stub back afterwards.
class ToolsForwardTest : public testing::Test {
protected:
    void SetUp() override { editorTools = &module; }
    void TearDown() override { editorTools = &ToolsStub(); }
    // Being a member, the module is built before SetUp and destroyed after TearDown, so it
    // outlives the time editorTools points to it. GoogleTest makes a new fixture for each test, so
    // the log starts empty.
    hxRecordingTools module;
};

// The comparison of the whole log also shows that each forwarding function makes exactly one call,
// with its arguments passed on unchanged.
TEST_F(ToolsForwardTest, QueryFrameAndNotifyReachTheLoadedModule) {
    EXPECT_EQ(ToolsQuery(), &probe);
    ToolsRunFrame();
    ToolsNotify(3, &probe, &probe);
    EXPECT_EQ(module.calls, (std::vector<std::string>{"Query", "RunFrame", "Notify 3 probe"}));
}

TEST_F(ToolsForwardTest, EditorIsActiveOnlyWithBothOfItsBits) {
    // 0x100080 is 0x80 and 0x100000 together. Either bit alone must give false, which a plain
    // non-zero test of the answer would get wrong; 0x2000 is outside the mask, and -1 has every
    // bit set, so both are covered.
    const struct {
        int active;
        bool editor;
    } cases[] = {{0, false}, {0x80, false}, {0x100000, false}, {0x100080, true}, {-1, true}, {0x2000, false}};
    for (const auto& c : cases) {
        module.activeFlags = c.active;
        // The log is compared in full for each case, so entries from the case before have to go
        // first.
        module.calls.clear();
        EXPECT_EQ(ToolsIsEditorActive(), c.editor) << c.active;
        // The module is asked once, with both bits in one mask, and not once for each bit.
        EXPECT_EQ(module.calls, (std::vector<std::string>{"IsToolActive " + std::to_string(0x100080)}));
    }
}

// The model viewer's joint marks reach the engine only while that tool is active; the stub has none.
TEST(Tools, JointMarksReachTheEngineOnlyWhileTheModelViewerIsActive) {
    // Has to come before the recorder is created, while the stub is still in place.
    EXPECT_EQ(ToolsJointFlags(&probe, 1), 0);
    // The test never assigns editorTools itself; the cases below rely on the construction of this
    // object being enough to have calls reach it.
    hxToolsRecorder tools;
    // Joints 1 and 2 carry a mark and joint 0 has none. The case for joint 0 therefore gets 0
    // although the viewer is open, while the first two cases get 0 for marked joints because it is
    // not.
    tools.jointFlags = {{1, JOINT_FLAG_SELECTED}, {2, JOINT_FLAG_HIDDEN}};
    const struct {
        int open;
        int joint;
        int flags;
    } cases[] = {{0, 1, 0}, {TOOL_GUI_EDITOR, 2, 0}, {TOOL_MODEL_VIEWER, 1, JOINT_FLAG_SELECTED},
                 {TOOL_MODEL_VIEWER, 2, JOINT_FLAG_HIDDEN}, {TOOL_MODEL_VIEWER, 0, 0}};
    for (const auto& c : cases) {
        tools.open = c.open;
        EXPECT_EQ(ToolsJointFlags(&probe, c.joint), c.flags) << c.open << " " << c.joint;
    }
    // The last question asked was for the model viewer's mask and nothing wider, so another open
    // tool cannot let the marks through.
    EXPECT_EQ(tools.queries.back(), int(TOOL_MODEL_VIEWER));
}

TEST(Tools, WithTheStubNoEditorIsActiveAndTheQueryIsEmpty) {
    // The rest of the test means nothing with another module installed, so it stops here in that
    // case.
    ASSERT_EQ(editorTools, static_cast<wzTools*>(&ToolsStub()));
    EXPECT_FALSE(ToolsIsEditorActive());
    EXPECT_EQ(ToolsQuery(), nullptr);
    // These two return nothing; with the stub and null pointers they only have to come back.
    ToolsRunFrame();
    ToolsNotify(1, nullptr, nullptr);
}

// RecordUnload is a free function with no object to store into, so its log lives at namespace
// scope and outlasts a test. Each test that uses it clears it first.
std::vector<void*> unloaded;
void RecordUnload(void* module) { unloaded.push_back(module); }

// The address of a local stands in for the module handle, as the handle is only passed along and
// compared. It must reach the unload function once and unchanged, after which the caller's own
// variable is null, so a second unload would find nothing to release.
TEST_F(ToolsForwardTest, UnloadShutsDownUnloadsAndFallsBackToTheStub) {
    int handle = 0;
    void* moduleHandle = &handle;
    unloaded.clear();
    ToolsUnloadModule(moduleHandle, RecordUnload);
    EXPECT_EQ(module.calls, (std::vector<std::string>{"Shutdown"}));
    EXPECT_EQ(unloaded, (std::vector<void*>{&handle}));
    EXPECT_EQ(moduleHandle, nullptr);
    EXPECT_EQ(editorTools, static_cast<wzTools*>(&ToolsStub()));
}

// With a null handle the unload function must not be called at all, and editorTools stays on the
// stub.
TEST(Tools, UnloadWithoutAModuleOnlyShutsTheStubDown) {
    void* moduleHandle = nullptr;
    unloaded.clear();
    ToolsUnloadModule(moduleHandle, RecordUnload);
    EXPECT_TRUE(unloaded.empty());
    EXPECT_EQ(moduleHandle, nullptr);
    EXPECT_EQ(editorTools, static_cast<wzTools*>(&ToolsStub()));
}

// Counts runs of the vid_restart command. CountRestart is registered under that name, so the tests
// need no display to see that a restart was asked for.
int restarts = 0;
void CountRestart(const hxCmdArgs&) { restarts++; }

// The full-screen step runs on the real command and variable systems.
class ToolsFullscreenTest : public testing::Test {
protected:
    // The command system comes up first because vid_restart is registered with it. The variable
    // system may already be running from an earlier suite and is then not initialised a second
    // time.
    void SetUp() override {
        cmdSystem->Init();
        if (!cvarSystem->IsInitialized()) cvarSystem->Init();
        cmdSystem->AddCommand("vid_restart", CountRestart, CMDFLAG_SYSTEM, "restarts the video mode");
        restarts = 0;
    }
    // Takes the systems down in the reverse of the order they came up. The variables go without a
    // condition, so values set by one test do not carry over to the next through a running system.
    void TearDown() override {
        cvarSystem->Shutdown();
        cmdSystem->Shutdown();
    }
};

// The count is read straight after the call, with no step in between to run queued commands, so
// the restart has to happen inside ToolsLeaveFullscreen. The true result tells the caller that the
// mode was changed.
TEST_F(ToolsFullscreenTest, FullscreenIsLeftAndTheVideoModeRestartedAtOnce) {
    cvarSystem->SetCVarString("r_fullscreen", "1");
    EXPECT_TRUE(ToolsLeaveFullscreen());
    EXPECT_FALSE(cvarSystem->GetCVarBool("r_fullscreen"));
    EXPECT_EQ(restarts, 1);
}

// The false result goes with no change and no restart, so calling this on a window costs nothing
// visible.
TEST_F(ToolsFullscreenTest, AWindowedDisplayIsLeftAlone) {
    cvarSystem->SetCVarString("r_fullscreen", "0");
    EXPECT_FALSE(ToolsLeaveFullscreen());
    EXPECT_FALSE(cvarSystem->GetCVarBool("r_fullscreen"));
    EXPECT_EQ(restarts, 0);
}

// Counts the common object's reserved hook that opening a tool calls.
class hxHookCountingCommon final : public hxNullCommon {
public:
    int reservedCalls = 0;
    void ReservedOperation2() override { reservedCalls++; }

    // Ordinary messages are dropped to keep the test output short.
    void Printf(const char*, ...) override {}
    void VPrintf(const char*, va_list) override {}
    void DeveloperPrintf(const char*, ...) override {}
    void DeveloperWarning(const char*, ...) override {}
    void Warning(const char*, ...) override {}
    // An error fails the test but returns to the caller, so the remaining checks still run. Only
    // the format string is shown; its arguments are not filled in.
    void Error(const char* fmt, ...) override { ADD_FAILURE() << "unexpected error " << fmt; }
    void FatalError(const char* fmt, ...) override { ADD_FAILURE() << "unexpected fatal error " << fmt; }
};

// Adds to the full-screen fixture what opening a tool touches: the common object, the key states
// and the installed module.
class ToolsOpenTest : public ToolsFullscreenTest {
protected:
    void SetUp() override {
        // The base goes first, so the systems start with the usual common object in place;
        // TearDown puts that object back before the base shuts them down.
        ToolsFullscreenTest::SetUp();
        saved = hxLib::commonService;
        hxLib::commonService = &common;
        // A key held down from the start shows whether opening a tool releases the keys.
        hxKeyInput::SetKeyDown('a', true);
    }
    void TearDown() override {
        hxKeyInput::ClearKeyStates();
        // A test body may have installed a module that is its own local variable. Putting the stub
        // back keeps later tests from calling into an object that is gone.
        editorTools = &ToolsStub();
        hxLib::commonService = saved;
        ToolsFullscreenTest::TearDown();
    }
    hxCommon* saved = nullptr;
    hxHookCountingCommon common;
};

// With a null module handle, opening a tool still leaves full screen and runs the common object's
// hook, but it does not release the keys: the held one stays down.
TEST_F(ToolsOpenTest, WithoutAModuleOnlyTheDisplayChanges) {
    cvarSystem->SetCVarString("r_fullscreen", "1");
    ToolsOpenEditorTool(TOOL_GUI_EDITOR, nullptr, nullptr);
    EXPECT_FALSE(cvarSystem->GetCVarBool("r_fullscreen"));
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(common.reservedCalls, 1);
    EXPECT_TRUE(hxKeyInput::IsKeyDown('a'));
    // Windowed already: no second restart, the hook still runs.
    ToolsOpenEditorTool(TOOL_GUI_EDITOR, nullptr, nullptr);
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(common.reservedCalls, 2);
}

// With a non-null handle the keys are released and InitTool is called. The display is already
// windowed, so the restart count must stay at 0 while the hook still runs.
TEST_F(ToolsOpenTest, ALoadedModuleHasTheKeysReleasedAndTheToolStarted) {
    hxRecordingTools module;
    // Not a real dictionary: the pointer is only passed on and compared by address, so it must
    // never be read through on this path.
    const hxDict* spawnArgs = reinterpret_cast<const hxDict*>(&probe);
    module.spawnProbe = spawnArgs;
    editorTools = &module;
    // Only its address matters, as a non-null handle that stands for a loaded module.
    int handle = 0;
    cvarSystem->SetCVarString("r_fullscreen", "0");
    ToolsOpenEditorTool(TOOL_MATERIAL_EDITOR, spawnArgs, &handle);
    EXPECT_FALSE(hxKeyInput::IsKeyDown('a'));
    // The single entry shows that the tool's flag, 65536, and the dictionary pointer arrive
    // unchanged, and that no other operation of the module is called while the tool opens.
    EXPECT_EQ(module.calls, (std::vector<std::string>{"InitTool 65536 probe"}));
    EXPECT_EQ(common.reservedCalls, 1);
    EXPECT_EQ(restarts, 0);
}

} // namespace
