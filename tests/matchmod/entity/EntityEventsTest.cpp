// The entity's script events: a table of key, health, type and distance events with what they
// return, the name rules, the target-list events, the visual and thread events' errors, the curve
// a "curve_" key describes (bad counts and bad texts give none), and events sent from a script.
#include "baselib/math/CurveNURBS.h"
#include "baselib/math/CurveSpline.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/physics/Clip.h"
#include "tests/matchmod/entity/EntityFixture.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// The entity's event of that script name.
const hxEventDef* Ev(const char* name) {
    // EXPECT is used here because ASSERT needs a function that returns void. A misspelt name is
    // reported with its text, and the null pointer still goes back to the caller.
    const hxEventDef* event = hxEventDef::FindEvent(name);
    EXPECT_NE(event, nullptr) << name;
    return event;
}

// The tests drive one entity through ProcessEvent and read the result from the program's return
// definitions, not from the call itself. The next event may overwrite that result, so each test
// reads it before sending another event.
class EntityEventsTest : public EntityFixture {
protected:
    static std::string ReturnedString() { return program().ReturnStringDef()->ReadString(); }
    static hxEntity* ReturnedEntity() { return program().ReturnedEntity(); }
    // The game error the call raises, "" when none.
    template <typename F>
    static std::string ErrorOf(F&& call) {
        // Catches hxException and nothing else. The text comes from the recording common object,
        // not from the exception, so it has to be read before another error replaces it. Whatever
        // the call would have done after the error is skipped.
        try {
            call();
        } catch (const hxException&) {
            return TestCommon().LastErrorText();
        }
        return "";
    }
    static bool Warned(const std::string& text) {
        // A substring match over the warnings gathered since the last clear. A test that must tie
        // a warning to one call clears the list before that call.
        for (const std::string& w : TestCommon().warnings) {
            if (w.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

// ---- Keys -----------------------------------------------------------------------------------

TEST_F(EntityEventsTest, KeyEventsReturnTheValueInTheirType) {
    // "count" and "neg" have fractions on both sides of zero, so the integer rows tell truncation
    // from rounding down: 3.7 gives 3, and -2.5 gives -2 where a floor would give -3. "half" has
    // two numbers out of three.
    hxEntity* e = Thing({{"name", "keys"}, {"count", "3.7"}, {"neg", "-2.5"}, {"speed", "1.25"},
                         {"dir", "1 2 3"}, {"half", "4 5"}});
    struct Case {
        const hxEventDef* event;
        const char* key;
        float expected;
    } cases[] = {
        {Ev("getIntKey"), "count", 3.0f},   {Ev("getIntKey"), "neg", -2.0f},     {Ev("getIntKey"), "missing", 0.0f},
        {Ev("getFloatKey"), "count", 3.7f}, {Ev("getFloatKey"), "speed", 1.25f}, {Ev("getFloatKey"), "missing", 0.0f},
    };
    for (const Case& c : cases) {
        // Puts a value in the return slot that no row expects. Without it, an event that returned
        // nothing could pass the "missing" rows on a 0 left by an earlier call.
        program().ReturnValueDef()->WriteFloat(99.0f);
        ASSERT_TRUE(e->ProcessEvent(c.event, c.key)) << c.key;
        EXPECT_FLOAT_EQ(ReturnedFloat(), c.expected) << c.event->GetName() << " " << c.key;
    }
    e->ProcessEvent(Ev("getVectorKey"), "dir");
    EXPECT_EQ(ReturnedVector(), hxVec3(1, 2, 3));
    // A vector text that is short keeps the numbers it has and takes 0 for the rest, so "4 5"
    // reads as 4 5 0.
    e->ProcessEvent(Ev("getVectorKey"), "half");
    EXPECT_EQ(ReturnedVector(), hxVec3(4, 5, 0));
    e->ProcessEvent(Ev("getVectorKey"), "missing");
    EXPECT_EQ(ReturnedVector(), hxVec3(0, 0, 0));

    e->ProcessEvent(Ev("getKey"), "speed");
    EXPECT_EQ(ReturnedString(), "1.25");
    // A missing key reads as the empty string, so a script cannot tell it by getKey from a key
    // whose value is empty.
    e->ProcessEvent(Ev("getKey"), "missing");
    EXPECT_EQ(ReturnedString(), "");
    // One call replaces a value and the other adds a key the entity did not have. Both are then
    // read straight from spawnArgs, which shows that setKey writes to the entity's own dictionary.
    e->ProcessEvent(Ev("setKey"), "speed", "9");
    e->ProcessEvent(Ev("setKey"), "fresh", "new");
    EXPECT_STREQ(e->spawnArgs.GetString("speed"), "9");
    EXPECT_STREQ(e->spawnArgs.GetString("fresh"), "new");
}

// Both event names must give the same walk. "other" lies between two matches and is passed over,
// and "targetB" counts because the prefix may be followed by anything, not just digits.
TEST_F(EntityEventsTest, NextKeyWalksTheKeysOfAPrefixInDictionaryOrder) {
    hxEntity* e = Thing({{"name", "walker"}, {"target1", "a"}, {"other", "x"}, {"target2", "b"}, {"targetB", "c"}});
    for (const hxEventDef* event : {Ev("getNextKey"), Ev("matchPrefix")}) {
        std::vector<std::string> seen;
        std::string last;
        // The key returned by one call is the starting point of the next, and "" marks the end.
        // Three matches need four calls, so the limit of five ends the loop even if the walk never
        // came to its end.
        for (int i = 0; i < 5; i++) {
            e->ProcessEvent(event, "target", last.c_str());
            last = ReturnedString();
            seen.push_back(last);
            if (last.empty()) break;
        }
        EXPECT_EQ(seen, (std::vector<std::string>{"target1", "target2", "targetB", ""})) << event->GetName();
    }
    // A last key the entity lacks starts again at the top.
    e->ProcessEvent(Ev("getNextKey"), "target", "nosuchkey");
    EXPECT_EQ(ReturnedString(), "target1");
}

TEST_F(EntityEventsTest, EntityKeyFindsTheNamedEntityOrWarns) {
    hxEntity* other = Thing({{"name", "other"}});
    hxEntity* e = Thing({{"name", "pointer"}, {"buddy", "other"}, {"ghost", "nobody"}});
    e->ProcessEvent(Ev("getEntityKey"), "buddy");
    EXPECT_EQ(ReturnedEntity(), other);
    TestCommon().warnings.clear();   // the fixture's map-less clip world warns of its extent
    e->ProcessEvent(Ev("getEntityKey"), "missing");
    EXPECT_EQ(ReturnedEntity(), nullptr);
    EXPECT_TRUE(TestCommon().warnings.empty());
    // The key exists this time but names no entity. The result is null as for a missing key, and
    // the warning is what tells the two cases apart.
    e->ProcessEvent(Ev("getEntityKey"), "ghost");
    EXPECT_EQ(ReturnedEntity(), nullptr);
    EXPECT_TRUE(Warned("Couldn't find entity 'nobody' specified in 'ghost' key in entity 'pointer'"));
}

// ---- Names ----------------------------------------------------------------------------------

TEST_F(EntityEventsTest, SetNameKeepsTheHashAndRefusesTheScriptsOwnNames) {
    hxEntity* e = Thing({{"name", "first"}});
    e->ProcessEvent(Ev("getName"));
    EXPECT_EQ(ReturnedString(), "first");
    // Renaming has to take the old name out of the lookup as well as put the new one in, or
    // FindEntity would go on finding the entity under "first".
    e->ProcessEvent(Ev("setName"), "second");
    EXPECT_EQ(gameLocal.FindEntity("second"), e);
    EXPECT_EQ(gameLocal.FindEntity("first"), nullptr);

    // An empty name is accepted: the entity drops out of the lookup under its old name and getName
    // then returns "".
    e->ProcessEvent(Ev("setName"), "");
    EXPECT_EQ(gameLocal.FindEntity("second"), nullptr);
    e->ProcessEvent(Ev("getName"));
    EXPECT_EQ(ReturnedString(), "");

    // The same letters in another case are an ordinary name.
    EXPECT_EQ(ErrorOf([&] { e->ProcessEvent(Ev("setName"), "Null_Entity"); }), "");
    EXPECT_EQ(gameLocal.FindEntity("Null_Entity"), e);
    // The two reserved spellings are compared with their exact case, and a refused name raises a
    // game error instead of a warning.
    EXPECT_EQ(ErrorOf([&] { e->ProcessEvent(Ev("setName"), "null_entity"); }),
              "Cannot name entity 'null_entity'.  'null_entity' is reserved for script.");
    EXPECT_EQ(ErrorOf([&] { e->ProcessEvent(Ev("setName"), "NULL"); }),
              "Cannot name entity 'NULL'.  'NULL' is reserved for script.");
}

// ---- Health, type tests, dormancy, owner ------------------------------------------------------

TEST_F(EntityEventsTest, HealthIsStoredTruncatedTowardZero) {
    hxEntity* e = Thing({{"name", "hurt"}, {"health", "40"}});
    e->ProcessEvent(Ev("getHealth"));
    EXPECT_FLOAT_EQ(ReturnedFloat(), 40.0f);
    // The last two rows lie far outside the range of an int, where a plain C++ conversion from
    // float is undefined. The event must therefore limit the value to the nearest end of the
    // range.
    const struct {
        float set;
        int stored;
    } cases[] = {{-0.9f, 0}, {12.99f, 12}, {-12.99f, -12}, {1e20f, INT32_MAX}, {-1e20f, INT32_MIN}};
    for (const auto& c : cases) {
        e->ProcessEvent(Ev("setHealth"), c.set);
        EXPECT_EQ(e->health, c.stored) << c.set;
        e->ProcessEvent(Ev("getHealth"));
        // A float cannot hold INT32_MAX exactly; it rounds to 2147483648. The expected value goes
        // through the same conversion, so both sides round alike.
        EXPECT_FLOAT_EQ(ReturnedFloat(), static_cast<float>(c.stored));
    }
}

// The argument of isA is the name of an entity definition, and the test is made against the class
// in its "spawnclass" key. The fixture's entity is a hxStaticEntity, so its own class and its base
// hxEntity give 1, while hxWorldspawn gives 0. A definition without a class, with an unknown class
// or not defined at all also gives 0.
TEST_F(EntityEventsTest, IsAFollowsTheDefinitionsSpawnClass) {
    decls.DefineEntity("def_static", {{"spawnclass", "hxStaticEntity"}});
    decls.DefineEntity("def_entity", {{"spawnclass", "hxEntity"}});
    decls.DefineEntity("def_world", {{"spawnclass", "hxWorldspawn"}});
    decls.DefineEntity("def_noclass", {{"model", "x"}});
    decls.DefineEntity("def_badclass", {{"spawnclass", "hxNoSuchClass"}});
    hxEntity* e = Thing({{"name", "typed"}});
    const struct {
        const char* def;
        float expected;
    } cases[] = {{"def_static", 1.0f}, {"def_entity", 1.0f}, {"def_world", 0.0f},
                 {"def_noclass", 0.0f}, {"def_badclass", 0.0f}, {"def_missing", 0.0f}};
    for (const auto& c : cases) {
        e->ProcessEvent(Ev("isA"), c.def);
        EXPECT_FLOAT_EQ(ReturnedFloat(), c.expected) << c.def;
    }
    // This event takes an entity instead of a definition name; an entity is of the same type as
    // itself.
    e->ProcessEvent(Ev("isSameTypeAs"), e);
    EXPECT_FLOAT_EQ(ReturnedFloat(), 1.0f);
}

TEST_F(EntityEventsTest, NeverDormantSetsTheFlagAndStopsTheCount) {
    hxEntity* e = Thing({{"name", "sleepy"}});
    // A nonzero start stands for a dormancy count already running. Setting the flag must also put
    // it back to 0, not just keep a later count from starting.
    e->dormantStart = 500;
    e->ProcessEvent(Ev("setNeverDormant"), 1);
    EXPECT_TRUE(e->HasFlag(EF_NEVER_DORMANT));
    EXPECT_EQ(e->dormantStart, 0);
    e->ProcessEvent(Ev("setNeverDormant"), 0);
    EXPECT_FALSE(e->HasFlag(EF_NEVER_DORMANT));
}

TEST_F(EntityEventsTest, AnOwnersTracesPassItsEntity) {
    hxEntity* thrower = Thing({{"name", "thrower"}});
    hxEntity* thrown = Thing({{"name", "thrown"}});
    hxEntity* bystander = Thing({{"name", "bystander"}});
    // The box spans x 92 to 108, across the path from 0 to 200, and its contents of 1 match the
    // mask of the traces below. It is placed before setOwner because the owner is looked for on
    // the entity's clip model.
    PlaceBox(thrown, hxBounds(hxVec3(-8, -8, -8), hxVec3(8, 8, 8)), 1, hxVec3(100, 0, 0));
    thrown->ProcessEvent(Ev("setOwner"), thrower);
    ASSERT_EQ(thrown->physics->ClipModelCount(), 1);
    EXPECT_EQ(thrown->physics->ClipModelAt(0)->owner, thrower);

    hxTrace trace;
    const hxClipModel* none = nullptr;
    // The trace passes the thrower as the entity to ignore. The box belongs to another entity but
    // is owned by the thrower, so it is ignored too and the trace runs its full length.
    gameLocal.clipWorlds[0]->TraceTranslation(trace, hxVec3(0, 0, 0), hxVec3(200, 0, 0), none, hxMat3::IDENTITY, 1, thrower, nullptr);
    EXPECT_FLOAT_EQ(trace.fraction, 1.0f);
    // The same trace with an unrelated entity is the control: it stops at the box, which proves
    // that the full trace above was due to the owner and not to a box out of the way.
    gameLocal.clipWorlds[0]->TraceTranslation(trace, hxVec3(0, 0, 0), hxVec3(200, 0, 0), none, hxMat3::IDENTITY, 1, bystander, nullptr);
    EXPECT_LT(trace.fraction, 1.0f);
}

// ---- Distances ------------------------------------------------------------------------------

TEST_F(EntityEventsTest, DistancesAreBetweenPhysicsOrigins) {
    hxEntity* a = Thing({{"name", "a"}, {"origin", "0 0 0"}});
    hxEntity* b = Thing({{"name", "b"}, {"origin", "30 40 0"}});
    // The cast gives the null the type of an entity argument. A null entity yields the fixed value
    // 262144 and no error; the script test at the end reaches the same value through $null_entity.
    a->ProcessEvent(Ev("distanceTo"), static_cast<hxEntity*>(nullptr));
    EXPECT_EQ(ReturnedFloat(), 262144.0f);
    a->ProcessEvent(Ev("distanceTo"), b);
    // A 3-4-5 triangle: offsets of 30 and 40 make 50. The tolerance admits a slightly inexact
    // length, while the distance from an entity to itself must be exactly 0.
    EXPECT_NEAR(ReturnedFloat(), 50.0f, 0.1f);
    a->ProcessEvent(Ev("distanceTo"), a);
    EXPECT_EQ(ReturnedFloat(), 0.0f);
    b->ProcessEvent(Ev("distanceToPoint"), hxVec3(30, 40, 12));
    EXPECT_NEAR(ReturnedFloat(), 12.0f, 0.03f);
}

// ---- Binding and targets ----------------------------------------------------------------------

TEST_F(EntityEventsTest, BindEventsSetAndClearTheMaster) {
    hxEntity* master = Thing({{"name", "master"}, {"origin", "100 0 0"}});
    hxEntity* rider = Thing({{"name", "rider"}, {"origin", "110 0 0"}});
    rider->ProcessEvent(Ev("getBindMaster"));
    EXPECT_EQ(ReturnedEntity(), nullptr);
    rider->ProcessEvent(Ev("bind"), master);
    rider->ProcessEvent(Ev("getBindMaster"));
    EXPECT_EQ(ReturnedEntity(), master);
    // The flag is what separates the two ways of binding: bind sets it and bindPosition leaves it
    // clear. The unbind between them makes the second check start from an unbound rider.
    EXPECT_TRUE(rider->HasFlag(EF_BIND_ORIENTATED));
    rider->ProcessEvent(Ev("unbind"));
    rider->ProcessEvent(Ev("getBindMaster"));
    EXPECT_EQ(ReturnedEntity(), nullptr);
    rider->ProcessEvent(Ev("bindPosition"), master);
    EXPECT_EQ(rider->AttachMaster(), master);
    EXPECT_FALSE(rider->HasFlag(EF_BIND_ORIENTATED));
}

// The list holds references that outlive their entities: a deleted target keeps its slot and reads
// as null until the list is pruned. Counts and indices in the list therefore include dead
// elements.
TEST_F(EntityEventsTest, TargetEventsCountDeadElementsAndEditTheList) {
    hxEntity* source = Thing({{"name", "source"}});
    hxEntity* t1 = Thing({{"name", "t1"}});
    hxEntity* t2 = Thing({{"name", "t2"}});
    hxEntity* doomed = Thing({{"name", "doomed"}});

    // appendTarget returns the index of the new element, here 0. For a null entity it returns -1
    // and adds nothing, as the later count of 3 for t1, doomed and t2 shows.
    source->ProcessEvent(Ev("appendTarget"), t1);
    EXPECT_FLOAT_EQ(ReturnedFloat(), 0.0f);
    source->ProcessEvent(Ev("appendTarget"), static_cast<hxEntity*>(nullptr));
    EXPECT_FLOAT_EQ(ReturnedFloat(), -1.0f);
    source->ProcessEvent(Ev("appendTarget"), doomed);
    source->ProcessEvent(Ev("appendTarget"), t2);
    delete doomed;
    source->ProcessEvent(Ev("numTargets"));
    EXPECT_FLOAT_EQ(ReturnedFloat(), 3.0f);
    source->ProcessEvent(Ev("getTarget"), 1.0f);
    EXPECT_EQ(ReturnedEntity(), nullptr);
    // The index arrives as a float and is truncated, so 2.9 means slot 2. Slot 3 is one past the
    // end and, like -1, gives null.
    source->ProcessEvent(Ev("getTarget"), 2.9f);
    EXPECT_EQ(ReturnedEntity(), t2);
    source->ProcessEvent(Ev("getTarget"), 3.0f);
    EXPECT_EQ(ReturnedEntity(), nullptr);
    source->ProcessEvent(Ev("getTarget"), -1.0f);
    EXPECT_EQ(ReturnedEntity(), nullptr);

    // Appended at 3, then the dead one before it is pruned away.
    source->ProcessEvent(Ev("appendTarget"), t1);
    // Before the append the list is t1, dead, t2. The new t1 becomes the fourth element and 3 is
    // returned; pruning then leaves t1, t2, t1, so the new element ends at index 2.
    EXPECT_FLOAT_EQ(ReturnedFloat(), 3.0f);
    ASSERT_EQ(source->targets.Num(), 3);
    // Only the first of the two t1 goes.
    source->ProcessEvent(Ev("removeTarget"), t1);
    ASSERT_EQ(source->targets.Num(), 2);
    // Removing the first t1 moves the rest down and keeps their order, so t2 comes before the
    // remaining t1.
    EXPECT_EQ(source->targets[0].GetEntity(), t2);
    EXPECT_EQ(source->targets[1].GetEntity(), t1);

    // With 0 the list is emptied and the entities stay alive, which the lookup of t1 confirms. The
    // next test passes 1 for the other case.
    source->ProcessEvent(Ev("clearTargetList"), 0.0f);
    EXPECT_EQ(source->targets.Num(), 0);
    EXPECT_EQ(gameLocal.FindEntity("t1"), t1);
}

TEST_F(EntityEventsTest, ClearTargetListWithDestroyRemovesTheLiveTargets) {
    hxEntity* source = Thing({{"name", "source"}});
    // No pointers are kept to these two, since the event destroys them; they are looked up by name
    // before and after.
    Thing({{"name", "gone1"}});
    Thing({{"name", "gone2"}});
    source->AppendTarget(gameLocal.FindEntity("gone1"));
    source->AppendTarget(gameLocal.FindEntity("gone2"));
    source->ProcessEvent(Ev("clearTargetList"), 1.0f);
    EXPECT_EQ(source->targets.Num(), 0);
    // The list must be empty at once, but the entities are checked after a frame, so the test
    // leaves room for a removal that is carried out later.
    Frames(1);
    EXPECT_EQ(gameLocal.FindEntity("gone1"), nullptr);
    EXPECT_EQ(gameLocal.FindEntity("gone2"), nullptr);
}

TEST_F(EntityEventsTest, RandomTargetNeverGivesTheExcludedNameOfTwo) {
    hxEntity* source = Thing({{"name", "source"}});
    hxEntity* first = Thing({{"name", "first"}});
    hxEntity* second = Thing({{"name", "second"}});
    // An empty name excludes nobody, so the null here comes from the empty target list.
    source->ProcessEvent(Ev("randomTarget"), "");
    EXPECT_EQ(ReturnedEntity(), nullptr);
    source->AppendTarget(first);
    // The exclusion needs two targets.
    source->ProcessEvent(Ev("randomTarget"), "first");
    EXPECT_EQ(ReturnedEntity(), first);
    source->AppendTarget(second);
    // The choice is random, so it is repeated. In all 64 rounds an excluded name must leave the
    // other target as the result, while with no exclusion each target has to turn up at least
    // once.
    int seenFirst = 0;
    int seenSecond = 0;
    for (int i = 0; i < 64; i++) {
        source->ProcessEvent(Ev("randomTarget"), "first");
        EXPECT_EQ(ReturnedEntity(), second);
        source->ProcessEvent(Ev("randomTarget"), "second");
        EXPECT_EQ(ReturnedEntity(), first);
        source->ProcessEvent(Ev("randomTarget"), "");
        (ReturnedEntity() == first ? seenFirst : seenSecond)++;
    }
    EXPECT_GT(seenFirst, 0);
    EXPECT_GT(seenSecond, 0);
}

// ---- Visuals --------------------------------------------------------------------------------

TEST_F(EntityEventsTest, ShaderParmIndicesOutsideTheTwelveChangeNothing) {
    // Index 11 is the last of the twelve. The loop then tries 12, the first past the end, and -1,
    // below the start.
    hxEntity* e = Thing({{"name", "painted"}});
    e->ProcessEvent(Ev("setShaderParm"), 11, 0.5f);
    e->ProcessEvent(Ev("getShaderParm"), 11);
    EXPECT_FLOAT_EQ(ReturnedFloat(), 0.5f);
    for (int index : {12, -1}) {
        TestCommon().Clear();
        // A bad index is treated differently by the two events: setting warns and carries on,
        // while getting raises a game error with the same text.
        e->ProcessEvent(Ev("setShaderParm"), index, 7.0f);
        EXPECT_TRUE(Warned("shader parm index (" + std::to_string(index) + ") out of range")) << index;
        EXPECT_EQ(ErrorOf([&] { e->ProcessEvent(Ev("getShaderParm"), index); }),
                  "shader parm index (" + std::to_string(index) + ") out of range");
    }
    // 7 was the value given with the bad indices, so finding it in no slot shows that neither call
    // wrote into the array by some other index.
    for (float parm : e->renderEntity.shaderParms) EXPECT_NE(parm, 7.0f);

    // The four values go to parms 0 to 3, and the colour is read from the first three. The colour
    // events and the parm events thus share the same storage.
    e->ProcessEvent(Ev("setShaderParms"), 0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_FLOAT_EQ(e->renderEntity.shaderParms[3], 0.4f);
    e->ProcessEvent(Ev("getColor"));
    EXPECT_EQ(ReturnedVector(), hxVec3(0.1f, 0.2f, 0.3f));
    e->ProcessEvent(Ev("setColor"), 1.0f, 0.5f, 0.25f);
    e->ProcessEvent(Ev("getColor"));
    EXPECT_EQ(ReturnedVector(), hxVec3(1.0f, 0.5f, 0.25f));
    // Changing the parms is not enough by itself: the entity must also be marked for a visual
    // update.
    EXPECT_TRUE(e->thinkFlags & TH_UPDATEVISUALS);
}

TEST_F(EntityEventsTest, IsHiddenFollowsHideAndShow) {
    hxEntity* e = Thing({{"name", "shy"}});
    e->ProcessEvent(Ev("isHidden"));
    EXPECT_FLOAT_EQ(ReturnedFloat(), 0.0f);
    e->ProcessEvent(&EV_Hide);
    e->ProcessEvent(Ev("isHidden"));
    EXPECT_FLOAT_EQ(ReturnedFloat(), 1.0f);
    e->ProcessEvent(&EV_Show);
    e->ProcessEvent(Ev("isHidden"));
    EXPECT_FLOAT_EQ(ReturnedFloat(), 0.0f);
}

// ---- Threads and functions ------------------------------------------------------------------

TEST_F(EntityEventsTest, WaitNeedsAThreadAndUnknownFunctionsEndTheMap) {
    hxEntity* e = Thing({{"name", "caller"}});
    // wait has to hold up a script thread, and an event sent straight from C++ has none, so it
    // raises an error.
    EXPECT_EQ(ErrorOf([&] { e->ProcessEvent(Ev("wait"), 1.0f); }), "Event 'wait' called from outside thread");
    // Outside a thread waitFrame does nothing.
    EXPECT_EQ(ErrorOf([&] { e->ProcessEvent(Ev("waitFrame")); }), "");
    // hasFunction answers 0 for a name the script does not define, so a script can ask first;
    // callFunction with that name raises a game error.
    e->ProcessEvent(Ev("hasFunction"), "nothing");
    EXPECT_FLOAT_EQ(ReturnedFloat(), 0.0f);
    EXPECT_EQ(ErrorOf([&] { e->ProcessEvent(Ev("callFunction"), "nothing"); }),
              "Unknown function 'nothing' called for frame command on entity 'caller'");
}

TEST_F(EntityEventsTest, PlaybackCallbackPrintsItsThreeNumbers) {
    hxEntity* e = Thing({{"name", "player"}});
    // The first number is printed as the type and the other two as a pair split by a slash, so
    // three different values reveal a swapped argument.
    e->ProcessEvent(Ev("playbackCallback"), 2, 15, -3);
    EXPECT_NE(TestCommon().printed.find("Playback callback type 2 - 15/-3\n"), std::string::npos);
}

// ---- Curves ---------------------------------------------------------------------------------

TEST_F(EntityEventsTest, CurvesFromSpawnArgsHoldTheirPointsAtHundreds) {
    // Each value is a count followed by that many points in parentheses. Spaces between
    // parentheses are optional, as in "2 ((0 0 0)(1 1 1))", and a count of 0 gives a curve without
    // points, which is not the same as no curve.
    const struct {
        const char* key;
        const char* value;
        int points;   // -1: no curve
    } cases[] = {
        {"curve_nurbs", "2 ( ( 0 0 0 ) ( 10 20 30 ) )", 2},
        {"curve_NURBS", "1 ( ( 1 2 3 ) )", 1},
        {"curve_CatmullRomSpline", "3 ( ( 0 0 0 ) ( 1 0 0 ) ( 2 0 0 ) )", 3},
        {"curve_nubs", "2 ((0 0 0)(1 1 1))", 2},
        {"curve_anything", "0 ( )", 0},
        // Counts the text cannot hold, negative counts and lexer errors give none.
        {"curve_nurbs", "2000000000 ( ( 0 0 0 ) )", -1},
        {"curve_nurbs", "3 ( ( 0 0 0 ) ( 10 20 30 ) )", -1},
        {"curve_nurbs", "-1 ( )", -1},
        {"curve_nurbs", "2 ( ( 0 0 0 ) ( 10 20 ) )", -1},
        {"curve_nurbs", "2 ( ( 0 0 0 ) ( 10 20 30 )", -1},
        {"curve_nurbs", "two ( )", -1},
        {"curve_nurbs", "", -1},
        {"curve_nurbs", "1 [ ( 0 0 0 ) ]", -1},
    };
    for (const auto& c : cases) {
        hxDict args;
        args.Set("name", "curved");
        args.Set(c.key, c.value);
        // The caller owns the returned curve, so it goes straight into a unique_ptr that frees it
        // at the end of each pass.
        std::unique_ptr<hxCurve_Spline<hxVec3>> curve(hxEntity::CurveFromSpawnArgs(args));
        if (c.points < 0) {
            EXPECT_EQ(curve, nullptr) << c.value;
            continue;
        }
        ASSERT_NE(curve, nullptr) << c.value;
        EXPECT_EQ(curve->GetBoundaryType(), hxCurve_Spline<hxVec3>::BOUNDARY_CLAMPED);
        ASSERT_EQ(curve->keyTimes.Num(), c.points) << c.value;
        // The text carries no times. Point i is put at 100 * i, so three points stand at 0, 100
        // and 200.
        for (int i = 0; i < c.points; i++) EXPECT_FLOAT_EQ(curve->keyTimes[i], 100.0f * i);
    }
    hxDict none;
    // The value is well formed, so the null result comes from the key: "curvature" does not begin
    // with "curve_".
    none.Set("curvature", "2 ( ( 0 0 0 ) ( 1 1 1 ) )");
    EXPECT_EQ(hxEntity::CurveFromSpawnArgs(none), nullptr);
}

// The part of the key after "curve_" picks the class without regard to case. A name that matches
// no special kind, even an empty one, falls back to a plain B-spline.
TEST_F(EntityEventsTest, TheCurvesKindComesFromItsKeyName) {
    hxEntity* e = Thing({{"name", "curved"}, {"curve_nurbs", "2 ( ( 0 0 0 ) ( 10 20 30 ) )"}});
    std::unique_ptr<hxCurve_Spline<hxVec3>> nurbs(e->CurveFromSpawnArgs());
    ASSERT_NE(nurbs, nullptr);
    EXPECT_NE(dynamic_cast<hxCurve_NURBS<hxVec3>*>(nurbs.get()), nullptr);
    EXPECT_EQ(nurbs->keyValues[1], hxVec3(10, 20, 30));
    const struct {
        const char* key;
        bool catmull, nubs, nurbsKind;
    } kinds[] = {{"curve_catmullromspline", true, false, false},
                 {"curve_Nubs", false, true, false},
                 {"curve_", false, false, false},
                 {"curve_bspline", false, false, false}};
    for (const auto& k : kinds) {
        hxDict args;
        args.Set(k.key, "1 ( ( 0 0 0 ) )");
        std::unique_ptr<hxCurve_Spline<hxVec3>> curve(hxEntity::CurveFromSpawnArgs(args));
        ASSERT_NE(curve, nullptr) << k.key;
        EXPECT_EQ(dynamic_cast<hxCurve_CatmullRomSpline<hxVec3>*>(curve.get()) != nullptr, k.catmull) << k.key;
        // The casts also succeed for derived classes, so this asks for a non-uniform B-spline or
        // anything built on it. "curve_" and "curve_bspline" must fail it.
        EXPECT_EQ(dynamic_cast<hxCurve_NonUniformBSpline<hxVec3>*>(curve.get()) != nullptr, k.nubs || k.nurbsKind)
            << k.key;
        // Comparing for inequality states two rules at once: the Catmull-Rom curve is not a
        // B-spline, and every other kind in the table is.
        EXPECT_NE(dynamic_cast<hxCurve_BSpline<hxVec3>*>(curve.get()) != nullptr, k.catmull) << k.key;
    }
}

}  // namespace

namespace {

// ---- From a script ----------------------------------------------------------------------------

TEST_F(EntityEventsTest, AScriptThreadReadsKeysWaitsOnTheEntityAndMeetsTheReservedName) {
    // The script writes stage just before each call that can stop it, so the value seen from C++
    // tells which call the thread has reached.
    const char* text =
        "scriptEvent void wait(float parm0);\n"
        "scriptEvent void waitFrame();\n"
        "scriptEvent float getIntKey(string parm0);\n"
        "scriptEvent float distanceTo(entity parm0);\n"
        "scriptEvent void setName(string parm0);\n"
        "float count; float far; float stage;\n"
        "void run() {\n"
        "  count = $caller.getIntKey(\"count\");\n"
        "  far = $caller.distanceTo($null_entity);\n"
        "  stage = 1; $caller.waitFrame();\n"
        "  stage = 2; $caller.wait(0.1);\n"
        "  stage = 3; $caller.setName(\"null_entity\");\n"
        "  stage = 4;\n"
        "}\n";
    ASSERT_TRUE(program().CompileText("entityevents", text, false)) << TestCommon().printed;
    hxEntity* caller = Thing({{"name", "caller"}, {"count", "3.7"}});
    ASSERT_NE(caller, nullptr);
    // The frame length fixes the counts below: 0.1 seconds is 100 ms, or 6.25 frames of 16 ms.
    gameLocal.frameMsec = 16;
    hxThread* thread = new hxThread(program().FindFunction("run"));
    thread->KeepWhenDone();
    // Runs the script up to its first waitFrame, so the two key and distance results are already
    // there and stage is 1 before a frame has passed.
    thread->Execute();
    EXPECT_FLOAT_EQ(Float("count"), 3.0f);
    EXPECT_FLOAT_EQ(Float("far"), 262144.0f);
    EXPECT_FLOAT_EQ(Float("stage"), 1.0f);
    // One frame ends waitFrame; the thread goes on to stage 2 and stops again in wait.
    Frames(1);
    EXPECT_FLOAT_EQ(Float("stage"), 2.0f);
    // A tenth of a second is more than five frames.
    Frames(5);
    EXPECT_FLOAT_EQ(Float("stage"), 2.0f);
    std::string error;
    try {
        // Five frames make 80 ms, still short of the 100, and these three bring it to 128. The
        // thread wakes within them, and the error from setName comes out through the frame loop.
        // If none came, the text would stay empty and the check below would fail.
        Frames(3);
    } catch (const hxException&) {
        error = TestCommon().LastErrorText();
    }
    EXPECT_NE(error.find("Cannot name entity 'null_entity'.  'null_entity' is reserved for script."), std::string::npos)
        << error;
    // Stage 4 is not reached: the error ends the script at setName.
    EXPECT_FLOAT_EQ(Float("stage"), 3.0f);
}

}  // namespace
