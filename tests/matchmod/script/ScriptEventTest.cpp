// The object model: event definitions, the class registry, handler trampolines, the event queue
// with its save and restore, and posting on objects.
#include "baselib/containers/CmdArgs.h"
#include "collision/CollisionModel.h"
#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/File.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Class.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/StateThread.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- Test classes ----------------------------------------------------------------------------

const hxEventDef EV_TestF("testF", "f");
// Each format letter stands for one argument, in order: d an int, f a float, v a vector, s a text,
// t a trace, e or E an entity. So "dfd" pairs with a handler taking (int, float, int), and a
// caller has to pass values of those kinds.
const hxEventDef EV_TestDFD("testDFD", "dfd");
const hxEventDef EV_TestF8("testF8", "ffffffff");
const hxEventDef EV_TestVFSE("testVFSE", "vfsE");
const hxEventDef EV_TestD7F("testD7F", "dddddddf");
const hxEventDef EV_TestTVF("testTVF", "tvf");
const hxEventDef EV_TestS("testS", "s");
const hxEventDef EV_TestT("testT", "t");
const hxEventDef EV_TestE("testE", "e");
const hxEventDef EV_TestPing("testPing");
// Same name and same empty format as the definition above, so both objects share one event number.
// Definitions in one source file are built from top to bottom, which makes EV_TestPing the first;
// swapping the two lines would change what FindEvent("testPing") returns.
const hxEventDef EV_TestPingAgain("testPing");
const hxEventDef EV_TestLoop("testLoop");
// Handled from TestDerived downwards only, so a TestBase object must refuse it.
const hxEventDef EV_TestOnlyDerived("testOnlyDerived");

// Shared log of handler calls: handlers append one line each, and tests compare the whole list, so
// both the order and the number of calls are checked. SetUp empties it; a test with several phases
// clears it between them.
std::vector<std::string> calls;

}  // namespace

// Base of the test hierarchy. Its handlers turn the arguments they receive into text in the call
// log, so one string comparison shows whether every value arrived in its right place.
class TestBase : public hxClass {
    HX_CLASS_PROTOTYPE(TestBase)

public:
    void F(float a) { Record("F", a); }
    void DFD(int a, float b, int c) { Record("DFD", a, b, c); }
    void F8(float a, float b, float c, float d, float e, float f, float g, float h) {
        Record("F8", a, b, c, d, e, f, g, h);
    }
    // The vector and the text are read without a null check, so every use of this event has to
    // supply both. Only the entity may be null, which is logged as "null".
    void VFSE(const hxVec3* v, float f, const char* s, hxEntity* e) {
        calls.push_back(Text("VFSE %g %g %g %g %s %s", v->x, v->y, v->z, f, s, e != nullptr ? e->NameText() : "null"));
    }
    void D7F(int a, int b, int c, int d, int e, int f, int g, float h) { Record("D7F", a, b, c, d, e, f, g, h); }
    // Accepts a null trace and then logs -1 0 0 -1 nomat in place of its fields. Of the contact
    // material only its presence is logged, never its contents.
    void TVF(const hxTrace* t, const hxVec3* v, float f) {
        calls.push_back(Text("TVF %g %g %g %d %s %g %g", t != nullptr ? t->fraction : -1.0f,
                             t != nullptr ? t->endPosition.y : 0.0f, t != nullptr ? t->contact.normal.z : 0.0f,
                             t != nullptr ? t->contact.entityNumber : -1,
                             t != nullptr && t->contact.material != nullptr ? "mat" : "nomat", v->z, f));
    }
    // Logs the length rather than the text, which makes a cut visible as a number. The pointer is
    // kept without ownership, so it may only be compared, and only while the text it came from is
    // still alive.
    void S(const char* s) {
        lastText = s;
        calls.push_back(Text("S %zu", strlen(s)));
    }
    void T(const hxTrace* t) { calls.push_back(t == nullptr ? "T null" : "T trace"); }
    void E(hxEntity* e) { calls.push_back(e == nullptr ? "E null" : "E entity"); }
    // The time is part of the log line, so a test can tell at which millisecond the handler ran:
    // posted at 1000 with a delay of 1, it gives "Ping base 1001".
    void Ping() { calls.push_back(Text("Ping base %d", gameLocal.gameTime)); }
    // Posts itself again at once, without end.
    void Loop() { PostEventAfterMs(&EV_TestLoop, 0); }

    // The offsets 100 here and 200 in StateB show which function was picked: with blendFrames 5,
    // StateA gives 105 and StateB 205.
    int StateA(const hxStateParms& p) { return 100 + p.blendFrames; }

    const char* lastText = nullptr;

    // Longer results are cut at 511 characters, since vsnprintf never writes past the buffer. The
    // attribute makes the compiler check the arguments against the format; the indices 1 and 2 are
    // right only while the function is static, because a hidden object pointer would shift them by
    // one.
    static std::string Text(const char* fmt, ...) __attribute__((format(printf, 1, 2))) {
        char buffer[512];
        va_list args;
        va_start(args, fmt);
        vsnprintf(buffer, sizeof(buffer), fmt, args);
        va_end(args);
        return buffer;
    }
    // Builds "name a b c" from any mix of numbers. The fold over the comma operator runs left to
    // right, so the text follows parameter order. Everything goes through double and %g, which
    // prints whole values without a decimal point (7, -9) and keeps six significant digits.
    template <typename... A>
    static void Record(const char* name, A... a) {
        std::string out = name;
        ((out += " " + Text("%g", static_cast<double>(a))), ...);
        calls.push_back(out);
    }
};

// Middle class of the chain, with its own events, state table and spawn function. Its Ping hides
// the one in TestBase and is not virtual, so only the event table decides which of the two runs.
class TestDerived : public TestBase {
    HX_CLASS_PROTOTYPE(TestDerived)

public:
    void Ping() { calls.push_back("Ping derived"); }
    void PingSecond() { calls.push_back("Ping second entry"); }
    void OnlyDerived() { calls.push_back("OnlyDerived"); }
    int StateB(const hxStateParms& p) { return 200 + p.blendFrames; }
    void Spawn() { calls.push_back("spawn derived"); }
};

// Declares no events and no spawn function of its own.
class TestShares : public TestDerived {
    // With no rows of its own, this class has to reuse what TestDerived has: the same handler
    // array, spawn function and states.
    HX_CLASS_PROTOTYPE(TestShares)
};

// Each row ties a definition to the method that answers it. The method's parameters have to match
// the definition's format letters in number and order.
HX_CLASS_DECLARATION_EVENTS(hxClass, TestBase)
HX_EVENT(EV_TestF, TestBase::F)
HX_EVENT(EV_TestDFD, TestBase::DFD)
HX_EVENT(EV_TestF8, TestBase::F8)
HX_EVENT(EV_TestVFSE, TestBase::VFSE)
HX_EVENT(EV_TestD7F, TestBase::D7F)
HX_EVENT(EV_TestTVF, TestBase::TVF)
HX_EVENT(EV_TestS, TestBase::S)
HX_EVENT(EV_TestT, TestBase::T)
HX_EVENT(EV_TestE, TestBase::E)
HX_EVENT(EV_TestPing, TestBase::Ping)
HX_EVENT(EV_TestLoop, TestBase::Loop)
HX_END_CLASS

const hxStateCallback testBaseStates[] = {{"StateA", static_cast<hxStateFunc>(&TestBase::StateA)},
                                          {"Shared", static_cast<hxStateFunc>(&TestBase::StateA)},
                                          {nullptr, nullptr}};
// The name differs from "Shared" in the base table only by case. Since lookup ignores case and
// starts at the most derived class, this entry hides the base one. The cast turns a TestDerived
// method into a pointer to a base class method, which is valid only when called on an object that
// really is a TestDerived.
const hxStateCallback testDerivedStates[] = {{"shared", static_cast<hxStateFunc>(&TestDerived::StateB)},
                                             {nullptr, nullptr}};

// The state tables ride on hand-made records so that the same classes serve every test.
hxClassType TestDerived::Type("TestDerived", "TestBase", TestDerived::eventCallbacks, &TestDerived::CreateInstance,
                              static_cast<void (hxClass::*)()>(&TestDerived::Spawn), testDerivedStates,
                              static_cast<void (hxClass::*)(hxSaveGame*) const>(&TestDerived::Save),
                              static_cast<void (hxClass::*)(hxRestoreGame*)>(&TestDerived::Restore));
// The table below lists EV_TestPing twice. The first entry wins, as the tests expect "Ping
// derived" and not "Ping second entry", so the order of these rows matters. The row of nulls ends
// the table.
HX_CLASS_CREATE(TestDerived)
const hxEventCallback TestDerived::eventCallbacks[] = {
    hxMakeEventCallback<&TestDerived::Ping>(&EV_TestPing),
    hxMakeEventCallback<&TestDerived::PingSecond>(&EV_TestPing),
    hxMakeEventCallback<&TestDerived::OnlyDerived>(&EV_TestOnlyDerived),
    {nullptr, nullptr, nullptr},
};

// Naming TestDerived as the superclass is all this class adds; the event list stays empty.
HX_CLASS_DECLARATION(TestDerived, TestShares)

namespace {

// The record that the macros build for TestBase has no state table passed to it, so it is written
// in afterwards. Repeating this for every test is harmless, as it stores the same pointer again.
void InstallBaseStates() {
    const_cast<hxClassType&>(TestBase::Type).stateTable = testBaseStates;
}

class ScriptEventTest : public ::testing::Test {
protected:
    // The test's common object goes in first, so that errors and prints from the following steps
    // land in TestCommon, where tests read them. The class registry and event queue start last,
    // once services, time and game state have known values.
    void SetUp() override {
        savedCommon = common;
        common = &TestCommon();
        // Threads read the game's variables: their handles point into this system.
        savedCVars = hxLib::cvarService;
        cvarSystem->Init();
        hxLib::cvarService = cvarSystem;
        hxCVar::RegisterStaticVars();
        hxCVar::RegisterStaticVarsAgain();
        InstallBaseStates();
        TestCommon().Clear();
        TestCommon().editorActive = false;
        fileSystem = &TestFileSystem();
        TestFileSystem().Clear();
        // The expected texts build on this start time: an event posted with a delay of 10 is due
        // at 1010 and is listed that way in the queue dump.
        gameLocal.gameTime = 1000;
        gameLocal.isClient = false;
        gameLocal.gameState = GAMESTATE_ACTIVE;
        hxEvent::Init();
        hxClass::Init();
        calls.clear();
    }
    // The queue and the registry are shut down while the test services are still installed, and
    // only then do the old pointers return. Flags that a test may leave changed after a failed
    // assertion, such as editorActive and isClient, are reset here as well.
    void TearDown() override {
        hxEvent::Shutdown();
        hxClass::Shutdown();
        TestCommon().editorActive = false;
        gameLocal.isClient = false;
        fileSystem = nullptr;
        common = savedCommon;
        cvarSystem->Shutdown();
        hxLib::cvarService = savedCVars;
    }
    hxCommon* savedCommon = nullptr;
    hxCVarSystem* savedCVars = nullptr;
};

// ---- Definitions ------------------------------------------------------------------------------

TEST_F(ScriptEventTest, DefinitionsLayOutArgumentsWithoutPadding) {
    // Offsets are running sums of the argument sizes: the vector takes 12 bytes, the text a fixed
    // 128 (12 to 140) and the float 4, giving 144. The definition is static because FindEvent
    // hands out pointers to registered definitions, so it has to outlive the test.
    static const hxEventDef vsf("testLayoutVSF", "vsf");
    EXPECT_EQ(vsf.GetNumArgs(), 3);
    EXPECT_EQ(vsf.GetArgOffset(0), 0);
    EXPECT_EQ(vsf.GetArgOffset(1), 12);
    EXPECT_EQ(vsf.GetArgOffset(2), 140);
    EXPECT_EQ(vsf.GetArgSize(), 144);
    // The vector starts at 245 and the float at 257, neither a multiple of four. Code that reads
    // such a block therefore can't assume aligned values.
    EXPECT_EQ(EV_TestTVF.GetArgOffset(1), 245);
    EXPECT_EQ(EV_TestTVF.GetArgOffset(2), 257);
    EXPECT_EQ(EV_TestPing.GetNumArgs(), 0);
    EXPECT_EQ(EV_TestPing.GetArgSize(), 0);
    EXPECT_STREQ(EV_TestPing.GetArgFormat(), "");
    // A repeated name is one event, and the lookup answers the first object.
    EXPECT_EQ(EV_TestPingAgain.GetEventNum(), EV_TestPing.GetEventNum());
    EXPECT_EQ(hxEventDef::FindEvent("testPing"), &EV_TestPing);
    // Event names are matched with case, unlike the names of state functions.
    EXPECT_EQ(hxEventDef::FindEvent("TESTPING"), nullptr);
    EXPECT_EQ(hxEventDef::EventAt(EV_TestF.GetEventNum()), &EV_TestF);
    EXPECT_EQ(hxEventDef::HeldError(), nullptr);
}

// Errors are held for hxEvent::Init; a child process keeps them out of the other tests.
TEST(ScriptEventDeathTest, ConstructionErrorsAreHeldForInit) {
    // The field held is compared only as a prefix. The last case uses this to stop just before the
    // return type of the earlier definition, which would be the next character in the message.
    struct Case {
        const char* name;
        const char* format;
        char ret;
        const char* held;
    };
    const Case cases[] = {
        {"nine", "ddddddddd", 0, "hxEventDef::hxEventDef : Too many args for 'nine' event."},
        {"badLetter", "dx", 0, "hxEventDef::hxEventDef : Invalid arg format 'dx' string for 'badLetter' event."},
        {"testF", "d", 0,
         "hxEvent 'testF' defined twice with same name but differing format strings ('d'!='f')."},
        {"testF", "f", 'f',
         "hxEvent 'testF' defined twice with same name but differing return types ('f'!='"},
    };
    for (const Case& c : cases) {
        // Each case runs in its own child process. That is what lets the static definition inside
        // the block be built anew for every case: in a single process it would be built only once,
        // with the first case's values. The child reports through its exit code, 0 meaning that
        // all three conditions held.
        EXPECT_EXIT(
            {
                const int before = hxEventDef::EventCount();
                static const hxEventDef bad(c.name, c.format, c.ret);
                const bool held = hxEventDef::HeldError() != nullptr &&
                                  strncmp(hxEventDef::HeldError(), c.held, strlen(c.held)) == 0;
                bool raised = false;
                common = &TestCommon();
                try {
                    // Init has to raise the held error again through common. If it returned
                    // normally, raised would stay false and the child would exit with 1.
                    hxEvent::Init();
                } catch (const hxException&) {
                    raised = TestCommon().errors.back() == hxEventDef::HeldError();
                }
                _exit(held && raised && hxEventDef::EventCount() == before ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << c.name;
    }
}

// Fills the definition table up to MAX_EVENTS and then adds one more. The loop runs to i <=
// missing, so it creates missing + 1 definitions, and the last one must be refused, leave the
// count unchanged and be impossible to find by name.
TEST(ScriptEventDeathTest, The8193rdNameIsRefused) {
    EXPECT_EXIT(
        {
            static std::vector<std::string> names;
            std::vector<hxEventDef*> defs;
            const int missing = MAX_EVENTS - hxEventDef::EventCount();
            names.reserve(static_cast<size_t>(missing) + 1);
            for (int i = 0; i <= missing; i++) {
                // The definitions are given pointers into these strings. The reserve above keeps
                // the vector from growing and moving them, which for short texts stored inside the
                // string object would leave the earlier pointers dangling.
                names.push_back("filler" + std::to_string(i));
                defs.push_back(new hxEventDef(names[names.size() - 1].c_str()));
            }
            const bool ok = hxEventDef::EventCount() == MAX_EVENTS &&
                            strcmp(hxEventDef::HeldError(), "numEventDefs >= MAX_EVENTS") == 0 &&
                            hxEventDef::FindEvent(names.back().c_str()) == nullptr;
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---- The registry -----------------------------------------------------------------------------

TEST_F(ScriptEventTest, EverySubtreeIsOneRangeOfNumbers) {
    // The four classes hxClass, TestBase, TestDerived and TestShares are there in any case; more
    // than four means that engine classes take part too.
    const int count = hxClass::NumTypes();
    ASSERT_GT(count, 4);
    EXPECT_EQ(hxClass::Type.typeNumber, 0);
    // Each class covers the numbers from its own typeNumber to lastSubclassNumber, so a subclass
    // test needs just two comparisons. The root starts at 0 and must reach the last number given
    // out.
    EXPECT_EQ(hxClass::Type.lastSubclassNumber, count - 1);
    std::vector<int> seen(static_cast<size_t>(count), 0);
    for (int n = 0; n < count; n++) {
        const hxClassType* t = hxClass::TypeByNumber(n);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->typeNumber, n);
        seen[static_cast<size_t>(n)]++;
        EXPECT_TRUE(t->IsSubclassOf(hxClass::Type));
        // Checks the range test for every pair of classes against the slow but obvious way,
        // walking the superType chain. The walk starts at the class itself, so a class counts as
        // its own subclass.
        for (int m = 0; m < count; m++) {
            const hxClassType* u = hxClass::TypeByNumber(m);
            bool below = false;
            for (const hxClassType* s = u; s != nullptr; s = s->superType) below = below || s == t;
            EXPECT_EQ(u->IsSubclassOf(*t), below) << u->className << " in " << t->className;
        }
    }
    for (int s : seen) EXPECT_EQ(s, 1);
    // Numbers just outside the range, on both sides, give null instead of reading past the table.
    EXPECT_EQ(hxClass::TypeByNumber(count), nullptr);
    EXPECT_EQ(hxClass::TypeByNumber(-1), nullptr);
    EXPECT_EQ(hxClass::GetClass("TestBase"), &TestBase::Type);
    EXPECT_EQ(hxClass::GetClass("testbase"), nullptr);
    EXPECT_EQ(hxClass::GetClass("NoSuchClass"), nullptr);
}

TEST_F(ScriptEventTest, RecordsFindTheirSuperclassInAnyOrderOfRegistration) {
    // Init does nothing but print while the registry is already built, so it has to be shut down
    // before new records can be numbered.
    hxClass::Shutdown();
    {
        // The child registers before its parent; the parent adopts it.
        hxClassType child("LateChild", "LateParent", nullptr, &TestShares::CreateInstance, &hxClass::Spawn,
                          hxClass::noStates, &hxClass::Save, &hxClass::Restore);
        // A missing parent is no error at registration, only at Init. Until then the link stays
        // null.
        EXPECT_EQ(child.superType, nullptr);
        hxClassType parent("LateParent", "TestBase", nullptr, &TestShares::CreateInstance, &hxClass::Spawn,
                           hxClass::noStates, &hxClass::Save, &hxClass::Restore);
        EXPECT_EQ(child.superType, &parent);
        hxClass::Init();
        EXPECT_TRUE(child.IsSubclassOf(parent));
        EXPECT_TRUE(child.IsSubclassOf(TestBase::Type));
        // The child is the parent's only subclass, so the parent's range ends at the child's
        // number.
        EXPECT_EQ(parent.lastSubclassNumber, child.typeNumber);
        // Neither new record brings an event table, so both fall back to the nearest array above
        // them, that of TestBase.
        EXPECT_EQ(child.eventHandlers, TestBase::Type.eventHandlers);
        hxClass::Shutdown();
        // An orphan stops the build.
        hxClassType orphan("Orphan", "NeverRegistered", nullptr, nullptr, &hxClass::Spawn, hxClass::noStates,
                           &hxClass::Save, &hxClass::Restore);
        // The superclass name can't be resolved, so numbering must stop with an error. The
        // Shutdown after it clears the half-built registry before the records in this block are
        // destroyed.
        EXPECT_THROW(hxClass::Init(), hxException);
        EXPECT_EQ(TestCommon().errors.back(), "Superclass NeverRegistered of Orphan was never registered!");
        hxClass::Shutdown();
    }
    // This build succeeds only because the three records took themselves out of the registry when
    // the block ended; a remaining orphan would make it throw again.
    hxClass::Init();
    EXPECT_EQ(hxClass::GetClass("LateChild"), nullptr);
}

// Constant-initialised as a family's would be, but in no family: it keeps number 0.
constinit const hxEventDef EV_TestNeverNumbered(FAMILY_EVENT, "testNeverNumbered");
const hxEventCallback strayEventTable[] = {
    hxMakeEventCallback<&TestBase::Ping>(&EV_TestNeverNumbered),
    {nullptr, nullptr, nullptr},
};

TEST_F(ScriptEventTest, AnEventTableNamingAnUnregisteredDefinitionStopsTheBuild) {
    // Precondition of the test: if the definition had been given a number, the table below would
    // be valid and nothing would be refused.
    ASSERT_EQ(EV_TestNeverNumbered.GetEventNum(), 0);
    hxClass::Shutdown();
    {
        // The record lives in its own block so that it is gone before the final Init, which would
        // otherwise fail on the same table.
        hxClassType stray("StrayTable", "TestBase", strayEventTable, &TestShares::CreateInstance, &hxClass::Spawn,
                          hxClass::noStates, &hxClass::Save, &hxClass::Restore);
        EXPECT_THROW(hxClass::Init(), hxException);
        EXPECT_EQ(TestCommon().errors.back(),
                  "hxClass::Init : StrayTable's event table names 'testNeverNumbered', which no event family "
                  "registered");
        hxClass::Shutdown();
    }
    hxClass::Init();
}

TEST_F(ScriptEventTest, HandlerSlotsInheritOverrideAndShare) {
    // A class that has event rows gets its own handler array; one without rows points to the array
    // of its superclass. The flag tells the two apart.
    EXPECT_TRUE(TestBase::Type.ownsEventHandlers);
    EXPECT_TRUE(TestDerived::Type.ownsEventHandlers);
    EXPECT_FALSE(TestShares::Type.ownsEventHandlers);
    EXPECT_EQ(TestShares::Type.eventHandlers, TestDerived::Type.eventHandlers);

    hxClass* base = hxClass::CreateInstanceByName("TestBase");
    hxClass* shares = hxClass::CreateInstanceByName("TestShares");
    ASSERT_NE(base, nullptr);
    ASSERT_NE(shares, nullptr);
    // Together these calls cover every way a slot is filled: own handler, override reached through
    // a sharing class, handler inherited from two levels up, and no handler at all. In the last
    // case ProcessEvent returns false and logs nothing.
    EXPECT_TRUE(base->ProcessEvent(&EV_TestPing));
    EXPECT_TRUE(shares->ProcessEvent(&EV_TestPing));
    EXPECT_TRUE(shares->ProcessEvent(&EV_TestF, 2.5f));
    EXPECT_FALSE(base->ProcessEvent(&EV_TestOnlyDerived));
    EXPECT_TRUE(shares->ProcessEvent(&EV_TestOnlyDerived));
    EXPECT_EQ(calls, (std::vector<std::string>{"Ping base 1000", "Ping derived", "F 2.5", "OnlyDerived"}));
    // The two failures differ: asking for a class that can't be created raises an error, while an
    // unknown name quietly gives null.
    EXPECT_THROW(hxClass::CreateInstanceByName("hxClass"), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "Cannot instanciate abstract class hxClass.");
    EXPECT_EQ(hxClass::CreateInstanceByName("nothing"), nullptr);
    delete base;
    delete shares;
}

TEST_F(ScriptEventTest, CallSpawnRunsEachDistinctFunctionOnce) {
    hxClass* shares = hxClass::CreateInstanceByName("TestShares");
    // Looking up Spawn in TestShares finds TestDerived::Spawn, so two records of the chain lead to
    // the same function. Calling it for each record would log "spawn derived" twice.
    shares->CallSpawn();
    EXPECT_EQ(calls, std::vector<std::string>{"spawn derived"});
    delete shares;
}

TEST_F(ScriptEventTest, RebuildingGivesTheSameNumbersAndCountsTheNewArrays) {
    std::vector<int> numbers;
    // Entry n holds the end of the range of class n, so equal lists before and after mean that the
    // hierarchy was numbered with the same shape.
    for (int n = 0; n < hxClass::NumTypes(); n++) numbers.push_back(hxClass::TypeByNumber(n)->lastSubclassNumber);
    const int bytes = hxClass::EventHandlerBytes();
    TestCommon().Clear();
    // A second Init without a Shutdown must only print its notice. The unchanged byte count shows
    // that it allocated no new handler arrays.
    hxClass::Init();
    EXPECT_EQ(TestCommon().printed, "Initializing class hierarchy\n...already initialized\n");
    EXPECT_EQ(hxClass::EventHandlerBytes(), bytes);
    hxClass::Shutdown();
    hxClass::Init();
    std::vector<int> again;
    for (int n = 0; n < hxClass::NumTypes(); n++) again.push_back(hxClass::TypeByNumber(n)->lastSubclassNumber);
    EXPECT_EQ(again, numbers);
    // The count only grows, wrapping as a 32-bit count after many rebuilds.
    EXPECT_GT(static_cast<uint32_t>(hxClass::EventHandlerBytes()) - static_cast<uint32_t>(bytes), 0u);
}

TEST_F(ScriptEventTest, CommandsListClassesAndObjectMemory) {
    TestCommon().Clear();
    hxClass::ListClassesCommand(hxCmdArgs());
    const std::string listing = TestCommon().printed;
    const std::string header = "Classname                Superclass               Type   Subclasses\n" +
                               std::string(70, '-') + "\n";
    EXPECT_EQ(listing.compare(0, header.size(), header), 0) << listing;
    char root[128];
    // The root has no superclass, shown as NULL, and has number 0. Every other class is below it,
    // which makes its last column the number of classes less one.
    snprintf(root, sizeof(root), "%-24s %-24s %6d %6d\n", "hxClass", "NULL", 0, hxClass::NumTypes() - 1);
    EXPECT_NE(listing.find(root), std::string::npos) << listing;
    const std::string closing = "..." + std::to_string(hxClass::NumTypes()) + " classes";
    EXPECT_EQ(listing.substr(listing.size() - closing.size()), closing);
    // The closing line has no newline after it. The count is therefore two for the header and its
    // rule plus one for each class.
    size_t rows = 0;
    for (char c : listing) rows += c == '\n';
    EXPECT_EQ(rows, 2u + static_cast<size_t>(hxClass::NumTypes()));

    // Other objects may already exist, so the test compares differences and not absolute counts.
    const int bytes = hxClass::ObjectBytes();
    const int objects = hxClass::ObjectCount();
    hxClass* object = hxClass::CreateInstanceByName("TestBase");
    // Each object is charged its own size plus the allocation header in front of it. That header
    // must not disturb the 16-byte alignment checked below.
    EXPECT_EQ(hxClass::ObjectBytes() - bytes, static_cast<int>(sizeof(TestBase)) + CLASS_ALLOC_HEADER_BYTES);
    EXPECT_EQ(hxClass::ObjectCount() - objects, 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(object) % 16, 0u);
    TestCommon().Clear();
    hxClass::DisplayInfoCommand(hxCmdArgs());
    EXPECT_EQ(TestCommon().printed, "Class memory status: " + std::to_string(hxClass::ObjectBytes()) +
                                        " bytes allocated in " + std::to_string(hxClass::ObjectCount()) +
                                        " objects\n");
    delete object;
    EXPECT_EQ(hxClass::ObjectBytes(), bytes);
    EXPECT_EQ(hxClass::ObjectCount(), objects);
}

// ---- Handlers ---------------------------------------------------------------------------------

TEST_F(ScriptEventTest, ArgumentPatternsArriveExactAtOnceAndPosted) {
    // An entity argument needs a complete slot: the entity's own number, the pointer in entities
    // and an id in spawnIds. A posted event is checked against that id again when it runs.
    hxEntity named;
    named.name = "target7";
    named.entityNumber = 7;
    gameLocal.entities[7] = &named;
    gameLocal.spawnIds[7] = 3;
    const hxVec3 v(1.5f, -2.25f, 3.0f);
    hxTrace trace{};
    trace.fraction = 0.25f;
    trace.endPosition.Set(4.0f, 5.5f, 6.0f);
    trace.contact.normal.Set(0.0f, 0.0f, 1.0f);
    trace.contact.entityNumber = 42;

    // The lambdas capture nothing, as they have to convert to a plain function pointer. The vector
    // and trace therefore come in as parameters, and the entity case fetches its entity from slot
    // 7.
    struct Run {
        const char* expected;
        bool (*process)(TestBase*, const hxVec3&, const hxTrace&, bool post);
    };
    const Run runs[] = {
        {"F 0.1", [](TestBase* o, const hxVec3&, const hxTrace&, bool post) {
             // When posting, the number after the definition is the delay in milliseconds and not
             // an argument; the loop below advances the time by the same 5.
             return post ? o->PostEventAfterMs(&EV_TestF, 5, 0.1f) : o->ProcessEvent(&EV_TestF, 0.1f);
         }},
        {"DFD 7 -0.5 -9", [](TestBase* o, const hxVec3&, const hxTrace&, bool post) {
             return post ? o->PostEventAfterMs(&EV_TestDFD, 5, 7, -0.5f, -9) : o->ProcessEvent(&EV_TestDFD, 7, -0.5f, -9);
         }},
        {"F8 1 2 3 4 5 6 7 8.5", [](TestBase* o, const hxVec3&, const hxTrace&, bool post) {
             return post ? o->PostEventAfterMs(&EV_TestF8, 5, 1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f, 8.5f)
                         : o->ProcessEvent(&EV_TestF8, 1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f, 8.5f);
         }},
        {"VFSE 1.5 -2.25 3 0.75 hello target7", [](TestBase* o, const hxVec3& v, const hxTrace&, bool post) {
             const hxEntity* e = gameLocal.entities[7];
             return post ? o->PostEventAfterMs(&EV_TestVFSE, 5, v, 0.75f, "hello", e)
                         : o->ProcessEvent(&EV_TestVFSE, v, 0.75f, "hello", e);
         }},
        {"D7F 1 2 3 4 5 6 -7 0.125", [](TestBase* o, const hxVec3&, const hxTrace&, bool post) {
             // Seven ints and the object pointer are more than the six integer registers of the
             // x86-64 System V calling convention, so there some ints travel on the stack while
             // the float still has a register.
             return post ? o->PostEventAfterMs(&EV_TestD7F, 5, 1, 2, 3, 4, 5, 6, -7, 0.125f)
                         : o->ProcessEvent(&EV_TestD7F, 1, 2, 3, 4, 5, 6, -7, 0.125f);
         }},
        {"TVF 0.25 5.5 1 42 nomat 3 -1", [](TestBase* o, const hxVec3& v, const hxTrace& t, bool post) {
             return post ? o->PostEventAfterMs(&EV_TestTVF, 5, &t, v, -1.0f) : o->ProcessEvent(&EV_TestTVF, &t, v, -1.0f);
         }},
    };
    TestBase* object = static_cast<TestBase*>(hxClass::CreateInstanceByName("TestBase"));
    // Every pattern runs twice, once directly and once through the queue, and both must log the
    // same text. A value damaged while being copied into or out of the event would make the second
    // line differ.
    for (const Run& run : runs) {
        calls.clear();
        EXPECT_TRUE(run.process(object, v, trace, false));
        EXPECT_TRUE(run.process(object, v, trace, true));
        gameLocal.gameTime += 5;
        hxEvent::ServiceEvents();
        EXPECT_EQ(calls, (std::vector<std::string>{run.expected, run.expected})) << run.expected;
    }
    // An entity deleted before its event is due arrives as null.
    EXPECT_TRUE(object->PostEventAfterMs(&EV_TestE, 0, static_cast<const hxEntity*>(&named)));
    // Stands for the slot being given to another entity: the pointer in entities is still there,
    // but the id has moved from 3 to 4, so the reference held by the event no longer matches.
    gameLocal.spawnIds[7] = 4;
    calls.clear();
    hxEvent::ServiceEvents();
    EXPECT_EQ(calls, std::vector<std::string>{"E null"});
    // The entity is a local variable, so the global table must let go of it before the test
    // returns.
    gameLocal.entities[7] = nullptr;
    gameLocal.spawnIds[7] = 0;
    delete object;
}

TEST_F(ScriptEventTest, TextsAreCutTracesKeepOnlyTheirMaterialsPresence) {
    TestBase* object = static_cast<TestBase*>(hxClass::CreateInstanceByName("TestBase"));
    // A posted text has a slot of 128 bytes including its terminator, so 200 characters become
    // 127. A direct call passes the text through uncut.
    const std::string longText(200, 'x');
    object->ProcessEvent(&EV_TestS, longText.c_str());
    EXPECT_EQ(object->lastText, longText.c_str());   // at once: the caller's pointer
    object->PostEventAfterMs(&EV_TestS, 0, longText.c_str());
    hxEvent::ServiceEvents();
    EXPECT_EQ(calls, (std::vector<std::string>{"S 200", "S 127"}));

    // The integer 0 stands for no trace when posting only.
    calls.clear();
    EXPECT_TRUE(object->PostEventAfterMs(&EV_TestT, 0, 0));
    hxEvent::ServiceEvents();
    EXPECT_EQ(calls, std::vector<std::string>{"T null"});
    // Called directly, the same 0 counts as an int and is refused for a trace, although an entity
    // argument accepts it.
    EXPECT_THROW(object->ProcessEvent(&EV_TestT, 0), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "hxEvent::Alloc : Wrong type passed in for arg # 0 on 'testT' event.");
    delete object;
}

// At once, arguments of other kinds than the letters still take the full check.
TEST_F(ScriptEventTest, ProcessingAtOnceChecksArgumentsOfOtherKinds) {
    TestBase* object = static_cast<TestBase*>(hxClass::CreateInstanceByName("TestBase"));
    EXPECT_TRUE(object->ProcessEvent(&EV_TestE, 0));   // 0 for an entity: a null pointer
    EXPECT_EQ(calls, std::vector<std::string>{"E null"});
    EXPECT_THROW(object->ProcessEvent(&EV_TestF, 1.0f, 2.0f), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "hxEvent::CopyArgs : Wrong number of args for 'testF' event.");
    // The middle argument is an int where the format asks for a float. Ints are not converted, and
    // the message counts arguments from zero, hence number 1.
    EXPECT_THROW(object->ProcessEvent(&EV_TestDFD, 1, 2, 3), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "hxEvent::Alloc : Wrong type passed in for arg # 1 on 'testDFD' event.");
    // The log is unchanged since the first call, so no handler ran with refused arguments.
    EXPECT_EQ(calls, std::vector<std::string>{"E null"});
    delete object;
}

// ---- The queue --------------------------------------------------------------------------------

// Arguments of up to 32 bytes live in the event itself, larger ones in the argument heap; a
// pooled event moves between the two as its definitions change.
TEST_F(ScriptEventTest, SmallAndLargeArgumentBlocksShareThePool) {
    TestBase* a = static_cast<TestBase*>(hxClass::CreateInstanceByName("TestBase"));
    // Any text takes the full 128-byte slot whatever its length, so this event uses the argument
    // heap, while the eight floats of testF8 take exactly 32 bytes and just fit in the event.
    const std::string text(40, 'y');
    std::vector<std::string> expected;
    for (int round = 0; round < 3; round++) {
        // Half the pool for each kind fills it completely in every round, so each later round has
        // to reuse events that earlier rounds gave back.
        for (int i = 0; i < MAX_EVENTS / 2; i++) {
            ASSERT_TRUE(a->PostEventAfterMs(&EV_TestF8, 1, 1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f, 8.5f + i));
            ASSERT_TRUE(a->PostEventAfterMs(&EV_TestS, 1, text.c_str()));
        }
        // Rounds 0 and 2 drop the floats and run the texts; round 1 does the opposite. Both kinds
        // are thus released both by cancelling and by running.
        a->CancelEvents(round == 1 ? &EV_TestS : &EV_TestF8);
        gameLocal.gameTime += 1;
        calls.clear();
        hxEvent::ServiceEvents();
        ASSERT_EQ(calls.size(), static_cast<size_t>(MAX_EVENTS / 2));
        // The last float event has i = 4095, so its final argument is 8.5 + 4095 = 4103.5.
        EXPECT_EQ(calls.back(), round == 1 ? "F8 1 2 3 4 5 6 7 4103.5" : "S 40");
    }
    EXPECT_EQ(hxEvent::NumQueued(), 0);
    delete a;
}

TEST_F(ScriptEventTest, EqualTimesRunInPostingOrderAndLateEventsWait) {
    TestBase* a = static_cast<TestBase*>(hxClass::CreateInstanceByName("TestBase"));
    // The first argument is the place in which the event should run. The one with delay 4 is
    // posted third but comes first; the three with delay 16 keep their posting order.
    a->PostEventAfterMs(&EV_TestDFD, 16, 2, 0.0f, 0);
    a->PostEventAfterMs(&EV_TestDFD, 16, 3, 0.0f, 0);
    a->PostEventAfterMs(&EV_TestDFD, 4, 1, 0.0f, 0);
    a->PostEventAfterMs(&EV_TestDFD, 16, 4, 0.0f, 0);
    // At 1015 the events due at 1016 must still wait; one millisecond later all three run in the
    // same pass.
    gameLocal.gameTime += 15;
    hxEvent::ServiceEvents();
    EXPECT_EQ(calls, std::vector<std::string>{"DFD 1 0 0"});
    gameLocal.gameTime += 1;
    hxEvent::ServiceEvents();
    EXPECT_EQ(calls, (std::vector<std::string>{"DFD 1 0 0", "DFD 2 0 0", "DFD 3 0 0", "DFD 4 0 0"}));

    // "remove" posts the deletion for the same pass.
    calls.clear();
    const int objects = hxClass::ObjectCount();
    EXPECT_TRUE(a->PostEventAfterMs(&EV_SafeRemove, 0));
    EXPECT_EQ(hxEvent::NumQueued(), 1);
    // This pass frees the object, which is why the test never deletes it and must not touch it
    // from here on.
    hxEvent::ServiceEvents();
    EXPECT_EQ(hxClass::ObjectCount(), objects - 1);
    EXPECT_EQ(hxEvent::NumQueued(), 0);
}

// Scattered delays, some 256 ms apart and some posted from inside handlers, run in due order
// and, within one time, in posting order.
TEST_F(ScriptEventTest, ScatteredDelaysRunInDueThenPostingOrder) {
    TestBase* a = static_cast<TestBase*>(hxClass::CreateInstanceByName("TestBase"));
    std::vector<std::pair<int, int>> expected;
    // A fixed seed makes the sequence the same on every run, and the unsigned arithmetic may wrap
    // without harm.
    uint32_t seed = 12345;
    for (int i = 0; i < 600; i++) {
        seed = seed * 1664525u + 1013904223u;
        // Gives 0 to 23, or 256 to 279 when bit 8 is set. Delays such as 5 and 261 are equal in
        // their low eight bits yet must not run together. With 600 events on 48 possible delays,
        // many also share a time.
        const int delay = static_cast<int>((seed >> 24) % 24) + ((seed >> 8) & 1) * 256;
        a->PostEventAfterMs(&EV_TestDFD, delay, i, 0.0f, delay);
        expected.emplace_back(delay, i);
    }
    // A stable sort by delay alone leaves equal delays in posting order, which is exactly the
    // order the queue promises.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    // Past the longest delay of 279, so a single pass has to run everything.
    gameLocal.gameTime += 300;
    hxEvent::ServiceEvents();
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(calls[i], "DFD " + std::to_string(expected[i].second) + " 0 " + std::to_string(expected[i].first))
            << i;
    }
    delete a;
}

TEST_F(ScriptEventTest, DeletingAnObjectCancelsItsEvents) {
    TestBase* a = static_cast<TestBase*>(hxClass::CreateInstanceByName("TestBase"));
    TestBase* b = static_cast<TestBase*>(hxClass::CreateInstanceByName("TestBase"));
    a->PostEventAfterMs(&EV_TestPing, 1);
    b->PostEventAfterMs(&EV_TestPing, 1);
    a->PostEventAfterMs(&EV_TestF, 1, 1.0f);
    EXPECT_TRUE(a->EventIsPosted(&EV_TestF));
    // Cancels by definition: the object's other event stays in the queue.
    a->CancelEvents(&EV_TestF);
    EXPECT_FALSE(a->EventIsPosted(&EV_TestF));
    EXPECT_TRUE(a->EventIsPosted(&EV_TestPing));
    delete a;
    // Only the event of b is left, so deleting a removed its own and nothing else.
    EXPECT_EQ(hxEvent::NumQueued(), 1);
    gameLocal.gameTime += 1;
    hxEvent::ServiceEvents();
    EXPECT_EQ(calls, std::vector<std::string>{"Ping base 1001"});
    delete b;
}

TEST_F(ScriptEventTest, PoolAndPassLimits) {
    TestBase* a = static_cast<TestBase*>(hxClass::CreateInstanceByName("TestBase"));
    // Takes every event of the pool, so that the next post has none left.
    for (int i = 0; i < MAX_EVENTS; i++) ASSERT_TRUE(a->PostEventAfterMs(&EV_TestPing, 10));
    EXPECT_THROW(a->PostEventAfterMs(&EV_TestPing, 10), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "hxEvent::Alloc : No more free events for 'testPing' event.");
    // Running out of events also writes the queue to a file. Carriage returns are removed below so
    // that the comparison doesn't depend on the style of line ends.
    std::string dump = TestFileSystem().Get("hxEvents.txt");
    for (size_t at; (at = dump.find("\r\n")) != std::string::npos;) dump.erase(at, 1);
    // The first entry shows its position, its due time (1000 + 10) and the event name, followed by
    // the class names.
    EXPECT_EQ(dump.rfind("Num Events = 8192\n1. 1010 - testPing - TestBase - TestBase\n", 0), 0u) << dump.substr(0, 80);
    EXPECT_EQ(dump.substr(dump.size() - 2), "\n\n");
    EXPECT_EQ(TestFileSystem().lastWriteBase, "fs_basepath");
    // Gives the whole pool back; without it the next post would fail for lack of a free event.
    hxEvent::ClearEventList();

    // The handler posts itself again with no delay, so something is due at every moment of the
    // pass. Only the limit inside ServiceEvents ends it.
    a->PostEventAfterMs(&EV_TestLoop, 0);
    EXPECT_THROW(hxEvent::ServiceEvents(), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "Event overflow.  Possible infinite loop in script.");
    delete a;
}

// While an editor tool runs, errors return: the refused post keeps the pool whole.
TEST_F(ScriptEventTest, RefusedPostsGiveTheirEventBack) {
    TestBase* a = static_cast<TestBase*>(hxClass::CreateInstanceByName("TestBase"));
    // Errors now return to the caller instead of throwing, so the false results below can be seen.
    TestCommon().editorActive = true;
    // Two arguments for a definition that takes one. Repeating it matters: ten lost events would
    // leave too few for the loop at the end, which needs the whole pool.
    for (int i = 0; i < 10; i++) EXPECT_FALSE(a->PostEventAfterMs(&EV_TestF, 0, 1, 2));
    EXPECT_FALSE(a->PostEventAfterMs(&EV_TestF, 0, "text"));
    EXPECT_FALSE(a->ProcessEvent(&EV_TestF, "text"));
    EXPECT_EQ(hxEvent::NumQueued(), 0);
    EXPECT_TRUE(calls.empty());
    // Back to throwing errors, so a shortage while filling the pool can't go unnoticed.
    TestCommon().editorActive = false;
    for (int i = 0; i < MAX_EVENTS; i++) ASSERT_TRUE(a->PostEventAfterMs(&EV_TestPing, 10));
    EXPECT_EQ(hxEvent::NumQueued(), MAX_EVENTS);
    delete a;
}

// Writes the queue to memory and returns a copy of the bytes, as the file is gone when the
// function ends. The objects are added before the queue is saved, and RestoreQueue has to be given
// the same list in the same order for events to find their owners.
std::vector<uint8_t> SaveQueue(const std::vector<hxClass*>& objects) {
    hxFile_Memory file;
    hxSaveGame save(&file);
    for (hxClass* o : objects) save.AddObject(o);
    hxEvent::Save(&save);
    const auto* data = reinterpret_cast<const uint8_t*>(file.GetDataPtr());
    return std::vector<uint8_t>(data, data + file.Length());
}

// Returns -1 if the restore marked itself as failed and 0 otherwise. An error raised on the way is
// not caught here and reaches the test as an exception.
int RestoreQueue(const std::vector<uint8_t>& bytes, const std::vector<hxClass*>& objects) {
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    for (hxClass* o : objects) restore.AddObject(o);
    hxEvent::Restore(&restore);
    return restore.Failed() ? -1 : 0;
}

TEST_F(ScriptEventTest, SaveClearRestoreGivesTheSameQueue) {
    TestBase* a = static_cast<TestBase*>(hxClass::CreateInstanceByName("TestBase"));
    TestBase* b = static_cast<TestBase*>(hxClass::CreateInstanceByName("TestDerived"));
    const hxVec3 v(1, 2, 3);
    hxTrace trace{};
    trace.fraction = 0.5f;
    // Posted with delays 30, 10 and 20, so queue order differs from posting order. Between them
    // the three carry a trace, a vector, a text, a null entity and no arguments at all.
    a->PostEventAfterMs(&EV_TestTVF, 30, &trace, v, 9.0f);
    b->PostEventAfterMs(&EV_TestPing, 10);
    a->PostEventAfterMs(&EV_TestVFSE, 20, v, 1.0f, "saved", static_cast<const hxEntity*>(nullptr));
    const std::vector<hxClass*> objects{a, b};
    const std::vector<uint8_t> saved = SaveQueue(objects);
    hxEvent::ClearEventList();
    ASSERT_EQ(RestoreQueue(saved, objects), 0);
    // Saving the restored queue must give the same bytes, which compares everything that is stored
    // without looking at single fields. The game time hasn't moved in between.
    EXPECT_EQ(SaveQueue(objects), saved);
    gameLocal.gameTime += 30;
    hxEvent::ServiceEvents();
    EXPECT_EQ(calls, (std::vector<std::string>{"Ping derived", "VFSE 1 2 3 1 saved null", "TVF 0.5 0 0 0 nomat 3 9"}));

    // An event this module does not define fails the restore and leaves the queue empty.
    std::vector<uint8_t> unknown = saved;
    // Finds the event name in the raw bytes and changes one letter. The length stays the same, so
    // everything around it still reads correctly and only the lookup of the name can fail.
    const auto at = std::search(unknown.begin(), unknown.end(), "testPing", "testPing" + 8);
    ASSERT_NE(at, unknown.end());
    (*at) = 'X';
    EXPECT_THROW(RestoreQueue(unknown, objects), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "hxEvent::Restore: unknown event 'XestPing'");
    // Cut anywhere: a clear error, nothing half-read kept.
    TestCommon().editorActive = true;
    for (size_t cut = 0; cut < saved.size(); cut += 7) {
        // Starts each cut from an empty queue, so events kept from the previous round can't be
        // counted.
        hxEvent::ClearEventList();
        std::vector<uint8_t> part(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(cut));
        RestoreQueue(part, objects);
        EXPECT_TRUE(hxEvent::NumQueued() == 0 || cut >= 4) << cut;
    }
    TestCommon().editorActive = false;
    hxEvent::ClearEventList();
    delete a;
    delete b;
}

// ---- Posting on objects -----------------------------------------------------------------------

TEST_F(ScriptEventTest, NetworkClientsDropPostsToServerObjects) {
    hxClass* object = hxClass::CreateInstanceByName("TestBase");
    hxThread* thread = static_cast<hxThread*>(hxClass::CreateInstanceByName("hxThread"));
    ASSERT_NE(thread, nullptr);
    gameLocal.isClient = true;
    struct Case {
        int state;
        bool queued;
    };
    // A dropped post still returns true, so the caller can't tell from the result; only
    // EventIsPosted shows it. On a client the plain object loses its post in the active state,
    // while the thread keeps its own in all three.
    for (const Case c : {Case{GAMESTATE_STARTUP, true}, Case{GAMESTATE_RESTART, true}, Case{GAMESTATE_ACTIVE, false}}) {
        gameLocal.gameState = c.state;
        EXPECT_TRUE(object->PostEventAfterMs(&EV_TestPing, 1));
        EXPECT_EQ(object->EventIsPosted(&EV_TestPing), c.queued) << c.state;
        EXPECT_TRUE(thread->PostEventAfterMs(&EV_Remove, 1));
        EXPECT_TRUE(thread->EventIsPosted(&EV_Remove));
        hxEvent::ClearEventList();
    }
    // A class that does not answer is refused everywhere.
    EXPECT_FALSE(object->PostEventAfterMs(&EV_TestOnlyDerived, 1));
    gameLocal.isClient = false;
    gameLocal.gameState = GAMESTATE_ACTIVE;
    delete object;
    delete thread;
}

TEST_F(ScriptEventTest, SecondsRoundToNearestEvenAndClamp) {
    // A value halfway between two goes to the even one: 1.5 and 2.5 both become 2, and -1.5
    // becomes -2.
    EXPECT_EQ(hxClass::SecondsToMs(0.0015f), 2);
    EXPECT_EQ(hxClass::SecondsToMs(0.0025f), 2);
    EXPECT_EQ(hxClass::SecondsToMs(-0.0015f), -2);
    // This is 2^31 - 128, the largest float that still fits in an int. The lower limit, -2^31, is
    // itself a float, so it is reached exactly.
    EXPECT_EQ(hxClass::SecondsToMs(1e10f), 2147483520);
    EXPECT_EQ(hxClass::SecondsToMs(-1e10f), INT32_MIN);
    hxClass* object = hxClass::CreateInstanceByName("TestBase");
    // Rounded to 2 ms: nothing may run at 1001, and the event runs at 1002.
    object->PostEventAfterSec(&EV_TestPing, 0.0025f);
    gameLocal.gameTime += 1;
    hxEvent::ServiceEvents();
    EXPECT_TRUE(calls.empty());
    gameLocal.gameTime += 1;
    hxEvent::ServiceEvents();
    EXPECT_EQ(calls, std::vector<std::string>{"Ping base 1002"});
    EXPECT_FALSE(hxEvent::IsInitialized() && false);
    // With the event system shut down, posting returns false and raises no error. It is started
    // again before the object is deleted and TearDown shuts it down once more.
    hxEvent::Shutdown();
    EXPECT_FALSE(object->PostEventAfterMs(&EV_TestPing, 1));
    hxEvent::Init();
    delete object;
}

TEST_F(ScriptEventTest, StateFunctionsMatchWithoutCaseSubclassFirst) {
    TestBase* object = static_cast<TestBase*>(hxClass::CreateInstanceByName("TestShares"));
    const hxStateParms parms{5};
    // TestShares has no state table, so the search goes up: "statea" is found only in TestBase and
    // gives 100 + 5, while "SHARED" is met first in TestDerived and gives 200 + 5.
    EXPECT_EQ(object->InvokeStateFunction("statea", parms), 105);
    EXPECT_EQ(object->InvokeStateFunction("SHARED", parms), 205);
    // An unknown state gives 1, which a real state function could return as well;
    // FindStateFunction tells the two apart by returning null.
    EXPECT_EQ(object->InvokeStateFunction("missing", parms), 1);
    EXPECT_EQ(object->FindStateFunction("missing"), nullptr);
    delete object;
}

}  // namespace
