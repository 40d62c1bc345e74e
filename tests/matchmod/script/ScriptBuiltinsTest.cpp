// The script language's built-in functions, run from the corpus's builtins script: what the
// script checks itself, what reaches the engine through the recording doubles, the argument
// mixes through the handler trampolines, and the errors the functions raise.
#include "tests/support/AFFigures.h"
#include "tests/matchmod/script/ScriptFixture.h"

#include "baselib/containers/CmdArgs.h"
#include "collision/CollisionModel.h"
#include "matchmod/af/AFEntity.h"
#include "matchmod/mapents/Camera.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/player/Player.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/script/Event.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/Thread.h"
#include "matchmod/vehicle/Vehicle.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestRenderModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
#include "tests/support/TestSkeleton.h"

namespace {

// Answers the callback request with its own value, and records its activations.
class BuiltinsBox : public hxEntity {
    HX_CLASS_PROTOTYPE(BuiltinsBox)

public:
    void Event_SetCallback() { hxThread::ReturnFloat(callbackResult); }
    void Event_Activate(hxEntity* activator) { activators.push_back(activator); }
    void ReceiveDamage(hxEntity*, hxEntity*, const hxVec3&, const char* damageDefName, float, int) override {
        damaged.push_back(damageDefName);
    }
    std::vector<std::string> damaged;
    float callbackResult = 0.0f;
    std::vector<hxEntity*> activators;
};

}  // namespace

HX_CLASS_DECLARATION_EVENTS(hxEntity, BuiltinsBox)
HX_EVENT(EV_Script_setcallback, BuiltinsBox::Event_SetCallback)
HX_EVENT(EV_Activate, BuiltinsBox::Event_Activate)
HX_END_CLASS

namespace {

std::vector<std::string> commandsRun;
void RecordCommand(const hxCmdArgs& args) {
    std::string line;
    for (int i = 0; i < args.Argc(); i++) line += std::string(i ? "|" : "") + args.Argv(i);
    commandsRun.push_back(line);
}

class ScriptBuiltinsTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        gameLocal.gameTime = 1000;
        gameLocal.frameMsec = 16;
        gameLocal.ticRate = 60;
        gameLocal.renderWorld = &world;
        renderSystem = &render;
        soundSystem = &sound;
        declManager = &recordingDecls;
        uiManager = &guis;
        commandsRun.clear();
        cmdSystem->AddCommand("say", RecordCommand, 0, "");
        cmdSystem->AddCommand("quit", RecordCommand, 0, "");
        decls.DefineEntity("bi_thing", {{"spawnclass", "hxStaticEntity"}});
        TestFileSystem().Put("scripts/defs.script", ReadScriptCorpus("defs.script"));
        TestFileSystem().Put("scripts/main.script", ReadScriptCorpus("builtins.script"));
        hxThread::Restart();
        ASSERT_NO_THROW(program().Startup("scripts/main.script")) << TestCommon().printed;

        box = Spawn<BuiltinsBox>({{"name", "box"}, {"color", "red"}});
        plain = Spawn<hxEntity>({{"name", "nocallback"}});
        camera = Spawn<hxCameraView>({{"name", "camera"}});
        ASSERT_TRUE(box != nullptr && plain != nullptr && camera != nullptr);
        program().SetEntity("box", box);
        program().SetEntity("nocallback", plain);
        program().SetEntity("camera", camera);
        Global("boxNumber")->WriteFloat(static_cast<float>(box->entityNumber));
    }
    void TearDown() override {
        gameLocal.renderWorld = nullptr;
        // Without flags the command system's shutdown keeps them: a later test would find them.
        cmdSystem->RemoveCommand("say");
        cmdSystem->RemoveCommand("quit");
        ScriptFixture::TearDown();
    }
    static hxVarDef* Global(const char* name) { return program().LookupDef(nullptr, name, &defNamespace); }

    // The local player in slot 0 with its GUIs, a vehicle and an active influence.
    hxPlayer* LocalPlayer() {
        gameLocal.spawnArgs.Set("spawn_entnum", "0");
        hxPlayer* player = Spawn<hxPlayer>({{"cursor", "guis/cursor.gui"}, {"cinematicHud", "guis/cinematic.gui"}});
        gameLocal.localClientNum = 0;
        player->hud = &hud;
        player->cinematicHud = &cinematicHud;
        player->influenceLevel = 2;
        player->viewAngles = hxAngles(0.0f, 90.0f, 0.0f);
        decls.DefineEntity("vehicle_ai_null_position", {});
        wzVehicle* vehicle = Spawn<wzVehicle>({{"gui_hud", "guis/vehicle.gui"}});
        EXPECT_TRUE(player->TryEnterVehicle(vehicle));
        // Only what the script sends counts: boarding told the HUD of the way out.
        if (hxStateGui* vehicleHud = guis.Gui("guis/vehicle.gui")) vehicleHud->namedEvents.clear();
        return player;
    }

    // Runs the function on a kept thread, a millisecond a step, until it ends or the steps run out.
    hxThread* Run(const char* function, int steps = 2000) {
        hxScriptFunction* f = program().FindFunction(function);
        EXPECT_NE(f, nullptr) << function;
        hxThread* thread = new hxThread(f);
        thread->KeepWhenDone();
        thread->Execute();
        for (int i = 0; i < steps && !thread->Interpreter().threadDying; i++) {
            gameLocal.gameTime += 1;
            hxEvent::ServiceEvents();
        }
        return thread;
    }
    // The error of running the function, "" when it ran clean.
    std::string Fails(const char* function) {
        try {
            Run(function, 0);
        } catch (const hxException& e) {
            return e.GetError();
        }
        return "";
    }

    hxRecordingRenderWorld world;
    hxRecordingRenderSystem render;
    hxRecordingSoundSystem sound;
    hxRecordingDeclManager recordingDecls{&decls};
    hxStateGuiManager guis;
    hxStateGui hud;
    hxStateGui cinematicHud;
    BuiltinsBox* box = nullptr;
    hxEntity* plain = nullptr;
    hxCameraView* camera = nullptr;
};

TEST_F(ScriptBuiltinsTest, MainCallsEveryBuiltInAndItsChecksHold) {
    hxPlayer* player = LocalPlayer();
    gameLocal.random.SetSeed(1234);
    hxRandom expected(1234);
    const float expectedRandom = expected.RandomFloat() * 10.0f;

    hxThread* main = Run("main");
    EXPECT_EQ(Float("finished"), 1.0f) << main->Interpreter().CurrentLine() << " " << TestCommon().printed;
    EXPECT_EQ(String("firstFailure"), "");
    EXPECT_EQ(Float("failures"), 0.0f);
    EXPECT_GT(Float("checks"), 60.0f);
    EXPECT_STREQ(main->GetThreadName(), "builtins main");

    // The script declares and calls every built-in the thread answers.
    const std::string source = ReadScriptCorpus("builtins.script");
    int builtIns = 0;
    for (int n = 0; n < hxEventDef::EventCount(); n++) {
        const hxEventDef* def = hxEventDef::EventAt(n);
        if (def->GetName()[0] == '<') continue;
        if (!hxThread::Type.RespondsTo(*def) || hxClass::Type.RespondsTo(*def)) continue;
        builtIns++;
        EXPECT_NE(Global(def->GetName()), nullptr) << def->GetName();
        EXPECT_NE(source.find(std::string("sys.") + def->GetName() + "("), std::string::npos) << def->GetName();
    }
    EXPECT_EQ(builtIns, 100 - 2 + 2);   // 3-102 less "<execute>" and "<script_setcallback>", with the entity's two

    EXPECT_EQ(Float("drawnRandom"), expectedRandom);
    EXPECT_NEAR(Float("waitedMs"), 1.0f, 0.01f);   // "wait" (0) goes on one millisecond later (in steps of 1 ms)
    EXPECT_EQ(Float("afterWaitFor"), 1.0f);
    EXPECT_EQ(Float("timeBeforeWaitFor"), Float("timeAfterWaitFor"));   // a callback of 0 does not wait

    // "say": one command, the text one argument without its quotes and line breaks.
    EXPECT_EQ(commandsRun, (std::vector<std::string>{"say|hello ; quitquit"}));
    EXPECT_NE(TestCommon().printed.find("bi print bi println\n"), std::string::npos);

    // The trigger signal ran the waiting thread's function, and "activate" came from the player.
    EXPECT_EQ(Float("triggered"), 1.0f);
    EXPECT_EQ(box->activators, (std::vector<hxEntity*>{player}));
    EXPECT_EQ(box->NumSignalEntries(SIG_TRIGGER), 0);

    // Spawning used the thread's own spawn arguments.
    const hxEntity* spawned = gameLocal.FindEntity("thing");
    ASSERT_NE(spawned, nullptr);
    EXPECT_EQ(Global("spawned")->ReadInt(), spawned->entityNumber + 1);
    EXPECT_STREQ(spawned->spawnArgs.GetString("color"), "red");
    EXPECT_EQ(gameLocal.persistentLevelInfo.GetInt("kept"), 5);
    int unknownBlasts = 0;
    for (const std::string& w : TestCommon().warnings) unknownBlasts += w.find("Unknown damageDef 'bi_no_blast'") != std::string::npos;
    EXPECT_EQ(unknownBlasts, 1);

    // What reached the engine.
    EXPECT_EQ(gameLocal.globalShaderParms[11], 0.5f);
    EXPECT_EQ(gameLocal.globalShaderParms[0], -2.0f);
    EXPECT_EQ(gameLocal.GetCamera(), nullptr);   // "firstPerson" after "setCamera"
    EXPECT_EQ(player->playerView.fadeToColor, hxVec4(0.1f, 0.2f, 0.3f, 0.75f));
    EXPECT_EQ(player->playerView.fadeTime - gameLocal.realClientTime, 1000);   // 1.0005 s
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"restart 1 'bi_music' -1", "restart 1 '' -1"}));
    EXPECT_EQ(render.calls, (std::vector<std::string>{"effect 3 on", "effect 3 off", "parm 2 1 0.125"}));
    // The camera's cinematic told the HUD and brought the player's own overlay.
    EXPECT_EQ(hud.namedEvents, (std::vector<std::string>{"radioChatterDown", "toHud"}));
    ASSERT_NE(guis.Gui("guis/cinematic.gui"), nullptr);
    EXPECT_EQ(player->cinematicHud, guis.Gui("guis/cinematic.gui"));
    EXPECT_EQ(guis.Gui("guis/cinematic.gui")->namedEvents, (std::vector<std::string>{"cinematicStart", "toCinematic"}));
    ASSERT_NE(guis.Gui("guis/vehicle.gui"), nullptr);
    EXPECT_EQ(guis.Gui("guis/vehicle.gui")->namedEvents, (std::vector<std::string>{"toVehicle"}));
    ASSERT_NE(guis.Gui("guis/cursor.gui"), nullptr);
    EXPECT_EQ(guis.Gui("guis/cursor.gui")->namedEvents, (std::vector<std::string>{"toCursor"}));
    EXPECT_EQ(recordingDecls.SortOf("bi_near"), "7");
    EXPECT_EQ(recordingDecls.SortOf("bi_unknown"), "2");
    EXPECT_EQ(recordingDecls.SortOf("bi_post"), "100");
    const std::vector<std::string> finds = recordingDecls.finds;
    for (const char* find : {"sound bi_sound default", "effect bi_effect default", "material bi_near default"}) {
        EXPECT_NE(std::find(finds.begin(), finds.end(), find), finds.end()) << find;
    }
    EXPECT_EQ(world.calls,
              (std::vector<std::string>{
                  "line 1 0 0 0 | 0 0 0 | 1 1 1 | 250 nodepth",
                  "arrow 0 1 0 0 | 0 0 0 | 0 0 8 | 4 1500",
                  "circle 0 0 1 0 | 1 2 3 | 0 0 1 | 2.5 16 2 nodepth",
                  "bounds 1 1 0 0 | -1 -2 -3 | 1 2 3 | 0 0 0 | 3000 nodepth",
                  "text label | 4 5 6 | 0.5 | 1 1 1 0 | " + recorders::V(player->viewAngles.ToMat3()[0]) + " / " +
                      recorders::V(player->viewAngles.ToMat3()[1]) + " / " +
                      recorders::V(player->viewAngles.ToMat3()[2]) + " | 1 2000 nodepth",
              }));
    delete main;
}

// The mixes of floats, vectors and integers reach the handlers in their places, bit for bit.
TEST_F(ScriptBuiltinsTest, ArgumentMixesArriveExactThroughTheTrampolines) {
    hxPlayer* player = LocalPlayer();
    hxThread* thread = new hxThread();
    thread->KeepWhenDone();
    const hxVec3 colour(0.1f, 0.2f, 0.3f);
    const hxVec3 origin(-1.5f, 1e-7f, 3.25e5f);
    const hxVec3 direction(0.0f, -0.0f, 1.0f);
    const hxEventDef* fadeTo = hxEventDef::FindEvent("fadeTo");
    const hxEventDef* clampFloat = hxEventDef::FindEvent("clampFloat");
    const hxEventDef* debugCircle = hxEventDef::FindEvent("debugCircle");
    const hxEventDef* drawText = hxEventDef::FindEvent("drawText");
    ASSERT_TRUE(fadeTo && clampFloat && debugCircle && drawText);
    EXPECT_STREQ(fadeTo->GetArgFormat(), "vff");
    EXPECT_STREQ(clampFloat->GetArgFormat(), "fff");
    EXPECT_STREQ(debugCircle->GetArgFormat(), "vvvfdf");
    EXPECT_STREQ(drawText->GetArgFormat(), "svfvdf");

    gameLocal.gameTime = 5000;
    ASSERT_TRUE(thread->ProcessEvent(fadeTo, &colour, 0.625f, 0.25f));
    EXPECT_EQ(player->playerView.fadeToColor, hxVec4(0.1f, 0.2f, 0.3f, 0.625f));
    EXPECT_EQ(player->playerView.fadeTime, gameLocal.realClientTime + 250);

    ASSERT_TRUE(thread->ProcessEvent(clampFloat, 1.0f, 2.0f, 1.5f));
    EXPECT_EQ(program().ReturnValueDef()->ReadFloat(), 1.5f);
    ASSERT_TRUE(thread->ProcessEvent(clampFloat, -0.75f, 0.5f, -3.0f));
    EXPECT_EQ(program().ReturnValueDef()->ReadFloat(), -0.75f);

    ASSERT_TRUE(thread->ProcessEvent(debugCircle, &colour, &origin, &direction, 7.5f, 24, 0.5f));
    ASSERT_TRUE(thread->ProcessEvent(drawText, "mixed", &origin, 0.375f, &colour, 2, 1.25f));
    using namespace recorders;
    ASSERT_EQ(world.calls.size(), 2u);
    EXPECT_EQ(world.calls[0], "circle " + V4(hxVec4(0.1f, 0.2f, 0.3f, 0.0f)) + " | " + V(origin) + " | " + V(direction) +
                                  " | 7.5 24 500 nodepth");
    EXPECT_EQ(world.calls[1].substr(0, world.calls[1].find(" | ", world.calls[1].find("0.375"))),
              "text mixed | " + V(origin) + " | 0.375");
    EXPECT_NE(world.calls[1].find(" | 2 1250 nodepth"), std::string::npos);
    delete thread;
}

TEST_F(ScriptBuiltinsTest, ErrorsOfTheBuiltIns) {
    const struct {
        const char* function;
        const char* message;
    } cases[] = {
        {"fail_error", "bi stop"},
        {"fail_shaderParmHigh", "shader parm index (12) out of range"},
        {"fail_shaderParmNegative", "shader parm index (-1) out of range"},
        {"fail_entityNumberHigh", "Entity number in string out of range."},
        {"fail_entityNumberNegative", "Entity number in string out of range."},
        {"fail_entityNumberHuge", "Entity number in string out of range."},   // 4095 in 32 bits
        {"fail_signalHigh", "Signal out of range"},
        {"fail_signalNegative", "Signal out of range"},
        {"fail_signalFunction", "Function 'noSuchFunction' not found"},
        {"fail_notACamera", "Entity is not a camera"},
    };
    for (const auto& c : cases) {
        const std::string error = Fails(c.function);
        EXPECT_NE(error.find(std::string("Thread '") + c.function + "': " + c.message), std::string::npos)
            << c.function << ": " << error;
        hxThread::Restart();
    }
}

// Sixteen threads fill one signal of an entity (a thread's second registration replaces its
// first); the seventeenth is refused.
TEST_F(ScriptBuiltinsTest, TheSeventeenthSignalEntryIsRefused) {
    for (int i = 0; i < 16; i++) EXPECT_EQ(Fails("registerOnSignal"), "");
    EXPECT_EQ(box->NumSignalEntries(1), 16);
    EXPECT_NE(Fails("registerOnSignal").find("Exceeded maximum number of signals per object"), std::string::npos);
    EXPECT_EQ(box->NumSignalEntries(1), 16);
}

TEST_F(ScriptBuiltinsTest, WaitForWaitsOnlyForACallbackThatTruncatesToNonZero) {
    const std::string text = "float done;\nvoid waitOnBox() { sys.waitFor($box); done = 1; }\n";
    ASSERT_TRUE(program().CompileText("waits", text.c_str(), false)) << TestCommon().printed;
    program().SetEntity("box", box);
    for (float result : {0.0f, 0.5f, -0.75f}) {
        box->callbackResult = result;
        Global("done")->WriteFloat(0.0f);
        delete Run("waitOnBox", 0);
        EXPECT_EQ(Float("done"), 1.0f) << result;
    }
    box->callbackResult = 1.0f;
    Global("done")->WriteFloat(0.0f);
    hxThread* thread = Run("waitOnBox", 50);
    EXPECT_EQ(Float("done"), 0.0f);
    hxThread::ObjectMoveDone(thread->GetThreadNum(), box);
    gameLocal.gameTime += 1;
    hxEvent::ServiceEvents();
    EXPECT_EQ(Float("done"), 1.0f);
    delete thread;
}

// Zero bounds trace a point; any other bounds a box. The hit's joint and body come from an
// active figure.
TEST_F(ScriptBuiltinsTest, TracesAndWhatTheyHit) {
    gameLocal.AddClipWorld(0);
    hxAFEntity_Base* figure = Spawn<hxAFEntity_Base>({{"name", "figure"}});
    ASSERT_NE(figure, nullptr);
    // A model of the figure's that stands for its joint 3.
    hxClipModel limb(hxBounds(hxVec3(-4, -4, -4), hxVec3(4, 4, 4)), CONTENTS_BODY);
    limb.Link(*gameLocal.clipWorlds[0], figure, -1 - 3, hxVec3(0, 0, 0));
    const hxTestSkeleton skeleton({{"root", -1}, {"hip", 0}, {"thigh", 1}, {"knee", 2}});
    skeleton.Bind(*figure->GetAnimator());
    figure->GetAF()->AddBodyOnJoint(BoxBody("pelvis"), 1);
    figure->GetAF()->AddBodyOnJoint(BoxBody("shin"), 3);
    const std::string text =
        "float fPoint; float fBox; float fHit; entity hit; string joint; string body; vector normal;\n"
        "void traceFigure() {\n"
        "  fPoint = sys.trace('-20 0 4.5', '20 0 4.5', '0 0 0', '0 0 0', -1, $camera);\n"
        "  fBox = sys.trace('-20 0 4.5', '20 0 4.5', '0 0 -1', '0 0 0', -1, $camera);\n"
        "  fHit = sys.tracePoint('-20 0 0', '20 0 0', -1, $camera);\n"
        "  hit = sys.getTraceEntity(); joint = sys.getTraceJoint(); body = sys.getTraceBody();\n"
        "  normal = sys.getTraceNormal();\n"
        "}\n";
    ASSERT_TRUE(program().CompileText("tracefigure", text.c_str(), false)) << TestCommon().printed;

    figure->SetActiveAF(true);
    delete Run("traceFigure", 0);
    EXPECT_EQ(Float("fPoint"), 1.0f);   // passes half a unit beside the box
    EXPECT_LT(Float("fBox"), 1.0f);     // the box reaches it
    EXPECT_NEAR(Float("fHit"), 16.0f / 40.0f, 0.3 / 40.0);   // collision traces stop short by a quarter unit
    EXPECT_EQ(Global("hit")->ReadInt(), figure->entityNumber + 1);
    EXPECT_EQ(String("joint"), "knee");
    EXPECT_EQ(String("body"), "shin");
    EXPECT_EQ(hxThread::LastTrace().contact.entityNumber, figure->entityNumber);

    figure->SetActiveAF(false);
    delete Run("traceFigure", 0);
    EXPECT_EQ(String("joint"), "");
    EXPECT_EQ(String("body"), "");

    hxThread::Restart();
    EXPECT_EQ(hxThread::LastTrace().fraction, 0.0f);
    EXPECT_EQ(hxThread::LastTrace().contact.entityNumber, NO_ENTITY_NUM);
}

// A thread that raises a signal it listens on itself goes on after its function ran.
TEST_F(ScriptBuiltinsTest, AThreadThatTriggersItsOwnSignal) {
    hxThread* thread = Run("selfTrigger", 5);
    EXPECT_EQ(Float("triggered"), 1.0f);
    EXPECT_EQ(Float("afterSelfTrigger"), 1.0f);
    delete thread;
}

// The ignored entity takes no damage; others in reach do.
TEST_F(ScriptBuiltinsTest, RadiusDamageSparesTheIgnoredEntity) {
    gameLocal.AddClipWorld(0);
    decls.DefineEntity("bi_blast", {{"damage", "30"}, {"radius", "60"}});
    BuiltinsBox* victim = Spawn<BuiltinsBox>({{"name", "victim"}});
    ASSERT_NE(victim, nullptr);
    for (BuiltinsBox* target : {box, victim}) {
        target->SetFlag(EF_TAKEDAMAGE, true);
        PlaceBox(target, hxBounds(hxVec3(0, -5, -5), hxVec3(10, 5, 5)), CONTENTS_BODY,
                 hxVec3(target == box ? 10.0f : -20.0f, 0, 0));
    }
    delete Run("blast", 0);
    EXPECT_TRUE(box->damaged.empty());
    EXPECT_EQ(victim->damaged, (std::vector<std::string>{"bi_blast"}));
}

// Persistent arguments belong to the game, not the map or the program: they stay through a
// restart of the script program.
TEST_F(ScriptBuiltinsTest, PersistentArgumentsOutliveAProgramRestart) {
    delete Run("settings");
    EXPECT_EQ(gameLocal.persistentLevelInfo.GetInt("kept"), 5);
    hxThread::Restart();
    hxEvent::ClearEventList();
    gameLocal.MapClear(true);
    program().Restart();
    delete Run("readPersistent");
    EXPECT_EQ(Float("restartValue"), 5.0f);
}

// Handed a null entity, the built-ins that take one do nothing, or stop with their error.
TEST_F(ScriptBuiltinsTest, NullEntities) {
    hxThread* thread = new hxThread();
    thread->KeepWhenDone();
    const hxEntity* none = nullptr;
    ASSERT_TRUE(thread->ProcessEvent(hxEventDef::FindEvent("copySpawnArgs"), none));
    ASSERT_TRUE(thread->ProcessEvent(hxEventDef::FindEvent("trigger"), none));
    ASSERT_TRUE(thread->ProcessEvent(hxEventDef::FindEvent("waitFor"), none));
    EXPECT_FALSE(thread->IsWaiting());
    for (const char* name : {"clearSignalThread", "clearSignalAllThreads"}) {
        try {
            thread->ProcessEvent(hxEventDef::FindEvent(name), 1, none);
            ADD_FAILURE() << name;
        } catch (const hxException& e) {
            EXPECT_NE(std::string(e.GetError()).find("Entity not found"), std::string::npos) << e.GetError();
        }
    }
    try {
        thread->ProcessEvent(hxEventDef::FindEvent("setCamera"), none);
        ADD_FAILURE();
    } catch (const hxException& e) {
        EXPECT_NE(std::string(e.GetError()).find("Entity not found"), std::string::npos) << e.GetError();
    }
    delete thread;
}

// "waitFrame" waits one frame interval; a thread waiting for itself never goes on, and a kill
// only marks it as dying.
TEST_F(ScriptBuiltinsTest, WaitsForAFrameAndForItself) {
    hxThread* framed = new hxThread();
    framed->KeepWhenDone();
    ASSERT_TRUE(framed->ProcessEvent(hxEventDef::FindEvent("waitFrame")));
    gameLocal.gameTime += gameLocal.frameMsec - 1;
    EXPECT_TRUE(framed->IsWaiting());
    gameLocal.gameTime += 1;
    EXPECT_FALSE(framed->IsWaiting());
    delete framed;

    Global("selfNumber")->WriteFloat(static_cast<float>(hxThread::LastThreadIndex() + 1));
    hxThread* self = Run("waitForItself", 200);
    EXPECT_EQ(Float("selfWaitDone"), 0.0f);
    EXPECT_TRUE(self->IsWaiting());
    hxThread::KillThread(self->GetThreadNum());
    EXPECT_TRUE(self->Interpreter().threadDying);
    for (int i = 0; i < 100; i++) {
        gameLocal.gameTime += 1;
        hxEvent::ServiceEvents();
    }
    EXPECT_EQ(Float("selfWaitDone"), 0.0f);
    delete self;
}

// Both proxy functions wait one frame after their work.
TEST_F(ScriptBuiltinsTest, ProxiesWaitAFrame) {
    for (const char* name : {"refProxy", "releaseProxy"}) {
        hxThread* thread = new hxThread();
        thread->KeepWhenDone();
        ASSERT_TRUE(thread->ProcessEvent(hxEventDef::FindEvent(name), "{ }"));
        EXPECT_TRUE(thread->IsWaiting()) << name;
        gameLocal.gameTime += gameLocal.frameMsec - 1;
        EXPECT_TRUE(thread->IsWaiting()) << name;
        gameLocal.gameTime += 1;
        EXPECT_FALSE(thread->IsWaiting()) << name;
        delete thread;
    }
}

// "getTime" reads the latest time the game reached, which a client replaying predicted frames
// has already passed.
TEST_F(ScriptBuiltinsTest, GetTimeIsTheLatestTimeReached) {
    hxThread* thread = new hxThread();
    thread->KeepWhenDone();
    const hxEventDef* getTime = hxEventDef::FindEvent("getTime");
    gameLocal.gameTime = 2000;
    gameLocal.realClientTime = 2500;
    ASSERT_TRUE(thread->ProcessEvent(getTime));
    EXPECT_EQ(program().ReturnValueDef()->ReadFloat(), 2.5f);
    gameLocal.realClientTime = 2000;
    gameLocal.gameTime = 2016;
    ASSERT_TRUE(thread->ProcessEvent(getTime));
    EXPECT_EQ(program().ReturnValueDef()->ReadFloat(), 2.016f);
    delete thread;
}

// The least forms behind the built-ins: a cursor GUI only from a "cursor" spawn argument, and a
// figure body outside the figure is a game error.
TEST_F(ScriptBuiltinsTest, CursorGuisAndFigureBodies) {
    hxPlayer* player = Spawn<hxPlayer>();
    ASSERT_NE(player, nullptr);
    guis.lookups.clear();   // the wrist computer the spawn looked up
    EXPECT_EQ(player->CursorGui(), nullptr);
    EXPECT_TRUE(guis.lookups.empty());
    player->spawnArgs.Set("cursor", "guis/late.gui");
    hxUserInterface* cursor = player->CursorGui();
    EXPECT_NE(cursor, nullptr);
    EXPECT_EQ(player->CursorGui(), cursor);
    EXPECT_EQ(guis.lookups, (std::vector<std::string>{"guis/late.gui"}));

    hxPhysics_AF physics;
    EXPECT_EQ(physics.AddBody(BoxBody("torso")), 0);
    EXPECT_STREQ(physics.GetBody(0)->name.Text(), "torso");
    EXPECT_ANY_THROW(physics.GetBody(1));
    EXPECT_NE(std::string(TestCommon().LastErrorText()).find("GetBody: no body with id 1 exists"),
              std::string::npos);
}

// Without a local player (a dedicated server) the player's built-ins do nothing.
TEST_F(ScriptBuiltinsTest, ThePlayersBuiltInsDoNothingWithoutALocalPlayer) {
    hxThread* thread = new hxThread();
    thread->KeepWhenDone();
    const hxVec3 colour(1.0f, 1.0f, 1.0f);
    ASSERT_TRUE(thread->ProcessEvent(hxEventDef::FindEvent("fadeOut"), &colour, 1.0f));
    ASSERT_TRUE(thread->ProcessEvent(hxEventDef::FindEvent("sendNamedEvent"), 0, "nobody"));
    ASSERT_TRUE(thread->ProcessEvent(hxEventDef::FindEvent("influenceActive")));
    EXPECT_EQ(program().ReturnValueDef()->ReadFloat(), 0.0f);
    EXPECT_TRUE(guis.lookups.empty());
    delete thread;
}

}  // namespace
