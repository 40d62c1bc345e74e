// The entity base: its flag bytes, its type record, the construction and the spawn from keys, the
// keys that end the map, and the teardown that leaves every list and table.
#include "baselib/math/Angles.h"
#include "matchmod/mapents/Misc.h"
#include "sound/SoundShader.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestRenderModel.h"

#include <cstring>
#include <string>

namespace {

// Networked from its construction on, as some classes are.
class SyncedThing : public hxEntity {
    HX_CLASS_PROTOTYPE(SyncedThing)

public:
    // Setting the flag here puts it in place before the spawn reads any key, so a test can tell a
    // flag the class brought with it from one the "networkSync" key set.
    SyncedThing() { SetFlag(EF_NETWORK_SYNC, true); }
    void Spawn() {}
};

HX_CLASS_DECLARATION(hxEntity, SyncedThing)

// Fails its spawn the way the engine's map error does: the map is shut down, every entity of it
// deleted, this one included, before the error reaches the spawner.
class ShutsTheMapDown : public hxEntity {
    HX_CLASS_PROTOTYPE(ShutsTheMapDown)

public:
    void Spawn() {
        // This call deletes the object the method is running on. After it, no member may be
        // touched, and the error below goes through the global game object and not through this
        // one.
        gameLocal.MapClear(true, -1);
        // Leaves by exception, so the spawner gets control back holding a pointer to an entity
        // that is already gone.
        gameLocal.Error("the map ends");
    }
};

HX_CLASS_DECLARATION(hxEntity, ShutsTheMapDown)

class EntityTest : public EntityFixture {
protected:
    // The map error the spawn ended with; empty when it spawned (the entity is then deleted).
    std::string SpawnError(std::initializer_list<std::pair<const char*, const char*>> pairs) {
        // Clearing first matters because the error text is read back after the spawn, and a
        // message left from an earlier case would pass for this one's.
        TestCommon().Clear();
        hxEntity* entity = Thing(pairs);
        if (entity == nullptr) return TestCommon().LastErrorText();
        // A spawned entity is deleted at once, so a good set of keys leaves the map as empty as a
        // failed one and the caller can check the lists either way.
        delete entity;
        return "";
    }
};

// Goes through a table of flag, byte and mask. EF_USABLE, for example, sits in byte 1 with mask
// 0x40, so setting it alone must give the bytes 00 40 00. A flag moved to another bit would still
// work through SetFlag and HasFlag, and only this comparison would show it.
TEST_F(EntityTest, EveryFlagNamesItsByteAndBit) {
    // Saves write the three bytes raw, so each flag's place is part of the save format.
    const struct {
        hxEntityFlag flag;
        int byte;
        uint8_t mask;
    } flags[] = {
        {EF_NOTARGET, 0, 0x01},         {EF_NOKNOCKBACK, 0, 0x02}, {EF_TAKEDAMAGE, 0, 0x04},
        {EF_HIDDEN, 0, 0x08},           {EF_BIND_ORIENTATED, 0, 0x10}, {EF_SOLID_FOR_TEAM, 0, 0x20},
        {EF_FORCE_VISUAL_UPDATE, 0, 0x40}, {EF_NEVER_DORMANT, 1, 0x01},  {EF_IS_DORMANT, 1, 0x02},
        {EF_HAS_AWAKENED, 1, 0x04},     {EF_NETWORK_SYNC, 1, 0x08},    {EF_SNAPSHOT_STALE, 1, 0x10},
        {EF_TRIGGER_ANIM, 1, 0x20},     {EF_USABLE, 1, 0x40},          {EF_IS_AI_OBSTACLE, 1, 0x80},
        {EF_KEEP_ON_CLEAR, 2, 0x01},
    };
    // The comparisons below cover exactly three bytes, so a grown or shrunk array has to stop the
    // build before it makes them incomplete.
    static_assert(sizeof(hxEntity::entityFlags) == 3, "three raw bytes");
    for (const auto& f : flags) {
        SCOPED_TRACE(f.flag);
        hxStaticEntity entity;
        // The constructor already sets never-dormant, which is bit 0x01 of byte 1. Without this
        // wipe the comparison would fail for the flags in the other positions.
        std::memset(entity.entityFlags, 0, sizeof(entity.entityFlags));
        entity.SetFlag(f.flag, true);
        uint8_t expected[3] = {0, 0, 0};
        expected[f.byte] = f.mask;
        // Comparing all three bytes, not just the one in question, also catches a setter that
        // disturbs a neighbouring flag.
        EXPECT_EQ(std::memcmp(entity.entityFlags, expected, 3), 0);
        EXPECT_TRUE(entity.HasFlag(f.flag));
        entity.SetFlag(f.flag, false);
        EXPECT_EQ(entity.entityFlags[f.byte], 0);
    }
}

TEST_F(EntityTest, TheAbstractClassesRefuseToBeMadeByName) {
    for (const char* name : {"hxEntity", "hxPhysics"}) {
        TestCommon().Clear();
        // Naming an abstract class raises the engine's error as an exception and does not return
        // null, so callers can't rely on a null check for this case.
        EXPECT_THROW(hxClass::CreateInstanceByName(name), hxException) << name;
        EXPECT_EQ(std::string(TestCommon().LastErrorText()), std::string("Cannot instanciate abstract class ") + name + ".");
    }
    hxClass* concrete = hxClass::CreateInstanceByName("hxStaticEntity");
    ASSERT_NE(concrete, nullptr);
    EXPECT_TRUE(concrete->IsType(hxEntity::Type));
    // The instance was created by name and never spawned, so the test owns it and deletes it
    // directly.
    delete concrete;
}

// Builds the entity on the stack without spawning it, so the values seen are the constructor's
// own, before any key is read. The handles and indices start at -1, since 0 could be a real one.
TEST_F(EntityTest, ConstructionLeavesTheEntityUnregisteredWithItsStaticPhysics) {
    hxStaticEntity entity;
    EXPECT_EQ(entity.entityNumber, NO_ENTITY_NUM);
    EXPECT_EQ(entity.entityDefNumber, -1);
    EXPECT_EQ(entity.thinkFlags, 0u);
    EXPECT_FALSE(entity.IsActive());
    // The physics pointer starts out aimed at an object inside the entity itself, so that object's
    // lifetime is the entity's and it must not be freed on its own.
    EXPECT_EQ(entity.physics, &entity.defaultPhysicsObj);
    EXPECT_EQ(entity.physics->OwnerEntity(), &entity);
    EXPECT_EQ(entity.modelDefHandle, -1);
    EXPECT_EQ(entity.refSound.emitterHandle, -1);
    EXPECT_EQ(entity.numPVSAreas, -1);
    EXPECT_EQ(entity.bindJoint, -1);
    EXPECT_EQ(entity.bindBody, -1);
    EXPECT_EQ(entity.guiNetworkState, -1);
    // Only never-dormant is set.
    const uint8_t expected[3] = {0, 0x01, 0};
    EXPECT_EQ(std::memcmp(entity.entityFlags, expected, 3), 0);
}

// The made-up name is class, definition and entity number joined by underscores. With no
// "classname" the middle part is empty, which gives the double underscore in "hxStaticEntity__32".
// A given "name" is used as it stands.
TEST_F(EntityTest, UnnamedEntitiesAreNamedForClassDefinitionAndNumber) {
    const struct {
        const char* classname;   // null: no key
        const char* name;        // null: no key
        const char* expected;
    } cases[] = {
        {"info_player_deathmatch", nullptr, "hxStaticEntity_info_player_deathmatch_32"},
        {nullptr, nullptr, "hxStaticEntity__32"},
        {"crate", "box", "box"},
    };
    for (const auto& c : cases) {
        // Keys are placed in the game's spawn arguments before the spawn reads them. The second
        // case expects an empty definition part, so the "classname" set for the first must not
        // survive into it.
        if (c.classname != nullptr) gameLocal.spawnArgs.Set("classname", c.classname);
        if (c.name != nullptr) gameLocal.spawnArgs.Set("name", c.name);
        hxEntity* entity = Thing();
        ASSERT_NE(entity, nullptr);
        EXPECT_STREQ(entity->NameText(), c.expected);
        EXPECT_EQ(gameLocal.FindEntity(c.expected), entity);
        // Deleting inside the loop frees number 32 again, which the second case counts on for its
        // expected name.
        delete entity;
        EXPECT_EQ(gameLocal.FindEntity(c.expected), nullptr);
    }
}

// Spawns one entity without keys and one with many, so that defaults and keyed values are checked
// against each other, then repeats the network flag with a class that sets it in its constructor.
TEST_F(EntityTest, SpawnKeysSetTheFlagsAndFields) {
    hxEntity* plain = Thing();
    // The distance is stored squared. With no key the value is 768 * 768 = 589824, and the key
    // "10" below gives 10 * 10 = 100.
    EXPECT_EQ(plain->renderEntity.shadowLodDistanceSq, 589824.0f);
    EXPECT_FALSE(plain->HasFlag(EF_NEVER_DORMANT));   // the constructor's flag goes without the key
    EXPECT_FALSE(plain->HasFlag(EF_NETWORK_SYNC));
    EXPECT_FALSE(plain->cinematic);
    EXPECT_EQ(plain->health, 0);
    EXPECT_EQ(plain->refSound.listenerId, plain->entityNumber + 1);
    EXPECT_EQ(plain->renderEntity.entityNum, plain->entityNumber);
    // Dormancy may start five frames after the spawn.
    EXPECT_EQ(plain->dormantStart, gameLocal.gameTime + 5 * gameLocal.frameMsec - DELAY_DORMANT_TIME);
    delete plain;

    hxEntity* keyed = Thing({{"shadow_lod_distance", "10"}, {"neverDormant", "1"}, {"solidForTeam", "1"},
                             {"usable", "1"}, {"trigger_anim", "1"}, {"cinematic", "1"}, {"health", "42"},
                             {"networkSync", "1"}, {"hide", "1"}});
    EXPECT_EQ(keyed->renderEntity.shadowLodDistanceSq, 100.0f);
    for (hxEntityFlag flag : {EF_NEVER_DORMANT, EF_SOLID_FOR_TEAM, EF_USABLE, EF_TRIGGER_ANIM, EF_NETWORK_SYNC,
                              EF_HIDDEN}) {
        EXPECT_TRUE(keyed->HasFlag(flag)) << flag;
    }
    EXPECT_FALSE(keyed->HasFlag(EF_KEEP_ON_CLEAR));
    EXPECT_TRUE(keyed->cinematic);
    EXPECT_EQ(keyed->health, 42);
    // Hiding has two parts: the hidden flag is already set when the spawn returns, while the hide
    // event is still waiting in the queue.
    EXPECT_TRUE(keyed->EventIsPosted(&EV_Hide));
    delete keyed;

    // A class that networks itself keeps the flag unless the key says otherwise.
    SyncedThing* synced = Spawn<SyncedThing>();
    EXPECT_TRUE(synced->HasFlag(EF_NETWORK_SYNC));
    delete synced;
    // An explicit "0" differs from a missing key here: missing leaves the constructor's choice
    // alone, "0" overrides it. Never-dormant behaves otherwise, as a missing key clears it.
    synced = Spawn<SyncedThing>({{"networkSync", "0"}});
    EXPECT_FALSE(synced->HasFlag(EF_NETWORK_SYNC));
    delete synced;
}

// Each case fails at a different check. The size has a negative x, and the bounds have a lowest z
// of 9 above a highest z of 4. The messages are compared whole, so wording, spacing and the two
// decimals all count.
TEST_F(EntityTest, BadKeysEndTheMapWithTheirMessages) {
    const struct {
        std::initializer_list<std::pair<const char*, const char*>> pairs;
        const char* error;
    } cases[] = {
        {{{"name", "NULL"}}, "Cannot name entity 'NULL'.  'NULL' is reserved for script."},
        {{{"name", "null_entity"}}, "Cannot name entity 'null_entity'.  'null_entity' is reserved for script."},
        {{{"name", "a"}, {"size", "-1 8 8"}}, "Invalid size '-1.00 8.00 8.00' on entity 'a'"},
        {{{"name", "b"}, {"mins", "0 0 9"}, {"maxs", "4 4 4"}}, "Invalid bounds '0.00 0.00 9.00'-'4.00 4.00 4.00' on entity 'b'"},
        {{{"name", "c"}, {"scriptobject", "nope"}}, "Script object 'nope' not found on entity 'c'."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpawnError(c.pairs), c.error);
        // Nothing of the failed entity is left in the tables.
        EXPECT_EQ(gameLocal.spawnedEntities.First(), nullptr) << c.error;
        EXPECT_EQ(gameLocal.activeEntities.First(), nullptr) << c.error;
        // A failed spawn must also take its clip model out of the world, or later traces could
        // meet an entity that no longer exists.
        EXPECT_EQ(gameLocal.clipWorlds[0]->NumLinked(), 0) << c.error;
    }
    // Good keys spawn.
    EXPECT_EQ(SpawnError({{"name", "fine"}, {"size", "8 8 8"}}), "");
}

TEST_F(EntityTest, ASpawnWhoseErrorShutTheMapDownIsNotDeletedTwice) {
    // The definition names the class through "spawnclass", so this first attempt takes the path
    // from a dictionary to a class, while the second one hands over the type directly.
    decls.DefineEntity("doomed", {{"spawnclass", "ShutsTheMapDown"}});
    hxDict args;
    args.Set("classname", "doomed");
    hxEntity* out = nullptr;
    EXPECT_THROW(gameLocal.SpawnEntityDef(args, &out), hxException);
    EXPECT_STREQ(TestCommon().LastErrorText(), "the map ends");
    EXPECT_EQ(gameLocal.spawnedEntities.First(), nullptr);
    // The marker for the object under construction has to be reset on the way out by exception
    // too, or it would keep pointing at a deleted entity.
    EXPECT_EQ(gameLocal.objectBeingSpawned, nullptr);
    // By type, the same.
    EXPECT_THROW(gameLocal.SpawnEntityType(ShutsTheMapDown::Type), hxException);
    EXPECT_EQ(gameLocal.spawnedEntities.First(), nullptr);
}

TEST_F(EntityTest, APersonasKeysReplaceTheEntitysOwn) {
    decls.DefineEntity("persona_guard", {{"health", "75"}, {"team", "vornak"}});
    // Both sides give "health", and the persona's 75 wins over the entity's 10. "team" is given by
    // the persona alone and is added to the entity's spawn arguments.
    hxEntity* guard = Thing({{"def_persona", "persona_guard"}, {"health", "10"}, {"name", "guard"}});
    EXPECT_EQ(guard->health, 75);
    EXPECT_STREQ(guard->spawnArgs.GetString("team"), "vornak");
    delete guard;
    // A persona that is no definition changes nothing.
    hxEntity* other = Thing({{"def_persona", "nobody"}, {"health", "10"}});
    EXPECT_EQ(other->health, 10);
    delete other;
}

// The goal exists before either spawn, so the difference between the two results comes from the
// game state and not from a missing target.
TEST_F(EntityTest, TargetsWaitForTheMapsEntitiesWhileItSpawns) {
    hxEntity* goal = Thing({{"name", "goal"}});
    gameLocal.gameState = GAMESTATE_STARTUP;
    hxEntity* early = Thing({{"target", "goal"}});
    EXPECT_EQ(early->targets.Num(), 0);
    // Running the queued events performs the lookup that the startup state put off. Until then the
    // target list is empty, even for a name that could already be found.
    hxEvent::ServiceEvents();
    ASSERT_EQ(early->targets.Num(), 1);
    EXPECT_EQ(early->targets[0].GetEntity(), goal);

    gameLocal.gameState = GAMESTATE_ACTIVE;
    hxEntity* late = Thing({{"target", "goal"}});
    ASSERT_EQ(late->targets.Num(), 1);
    EXPECT_EQ(late->targets[0].GetEntity(), goal);
}

// The counts step across 0x80000, the highest of twenty bits, where a handle that stored too few
// bits or read that bit as a sign would stop resolving. At the maximum the count goes back to 1,
// passing over 0.
TEST_F(EntityTest, HandlesResolveForEveryTwentyBitIdentifierAndTheCountWraps) {
    const struct {
        int count;       // the spawn count before the spawn
        int nextCount;   // after it
    } cases[] = {{1, 2}, {0x7FFFF, 0x80000}, {0x80000, 0x80001}, {MAX_SPAWN_ID, 1}};
    for (const auto& c : cases) {
        gameLocal.spawnCount = c.count;
        hxEntity* entity = Thing();
        ASSERT_NE(entity, nullptr);
        // The entity takes the count as it stood before the spawn, and the advance comes
        // afterwards. With 0x7FFFF the entity gets 0x7FFFF and the next one will get 0x80000.
        EXPECT_EQ(gameLocal.spawnIds[entity->entityNumber], c.count) << c.count;
        EXPECT_EQ(gameLocal.spawnCount, c.nextCount) << c.count;
        const hxEntityHandle handle(entity);
        EXPECT_EQ(handle.GetEntity(), entity) << c.count;
        delete entity;
        // The handle itself is unchanged; it stops resolving because the entity it was made for is
        // gone.
        EXPECT_EQ(handle.GetEntity(), nullptr) << c.count;
    }
}

TEST_F(EntityTest, RemovingTeamMembersKeepsTheRestOfTheTeam) {
    // A team joined without binds: removing the master hands it to the next member.
    hxEntity* e1 = Thing({{"name", "e1"}});
    hxEntity* e2 = Thing({{"name", "e2"}});
    hxEntity* e3 = Thing({{"name", "e3"}});
    // Members are chained in the order they join, giving e1, e2, e3. That order decides who takes
    // over when the master goes.
    e2->JoinTeam(e1);
    e3->JoinTeam(e1);
    ASSERT_EQ(e1->NextTeamMember(), e2);
    ASSERT_EQ(e2->NextTeamMember(), e3);
    delete e1;
    EXPECT_EQ(e2->TeamMaster(), e2);
    // The hand-over must reach the whole chain: a member still naming e1 as its master would hold
    // a pointer to freed memory.
    EXPECT_EQ(e3->TeamMaster(), e2);
    EXPECT_EQ(e2->NextTeamMember(), e3);

    // Removing a middle member keeps the chain whole.
    hxEntity* e4 = Thing({{"name", "e4"}});
    e4->JoinTeam(e2);
    // The chain is now e2, e3, e4, so this takes out the middle one and e2 has to be linked on to
    // e4.
    delete e3;
    EXPECT_EQ(e2->NextTeamMember(), e4);
    EXPECT_EQ(e4->TeamMaster(), e2);
    delete e4;
    EXPECT_EQ(e2->TeamMaster(), nullptr);   // a team of one dissolves

    // What is bound to a removed master is unbound and removed after it.
    hxEntity* rider = Thing({{"name", "rider"}});
    rider->AttachTo(e2, true);
    delete e2;
    EXPECT_FALSE(rider->IsAttached());
    EXPECT_EQ(rider->TeamMaster(), nullptr);
    // The removal is posted and not carried out at once, which is why the rider can still be read
    // after its master was deleted.
    EXPECT_TRUE(rider->EventIsPosted(&EV_Remove));
}

TEST_F(EntityTest, TheScriptDestructorRunsUnlessTheMapIsTornDown) {
    ASSERT_TRUE(program().CompileText("entitytest",
                                      "float destroyed;\n"
                                      "object crate { void destroy(); };\n"
                                      "void crate::destroy() { destroyed = destroyed + 1; }\n",
                                      false))
        << TestCommon().printed;
    // One crate is deleted in each state and the counter ends at 1, not 2, so just one of the two
    // deletions ran the script's destroy.
    for (int state : {GAMESTATE_ACTIVE, GAMESTATE_SHUTDOWN}) {
        gameLocal.gameState = state;
        hxEntity* crate = Thing({{"scriptobject", "crate"}});
        ASSERT_NE(crate, nullptr);
        delete crate;
    }
    EXPECT_EQ(Float("destroyed"), 1.0f);
}

TEST_F(EntityTest, TheTeardownFreesWhatTheRenderAndSoundWorldsHold) {
    hxRenderWorldLocal world;
    hxRecordingSoundSystem sound;
    hxSoundSystem* savedSound = soundSystem;
    // The global is pointed at a recorder on this test's stack, so the old value is kept and must
    // be put back before the test returns.
    soundSystem = &sound;
    gameLocal.renderWorld = &world;
    gameLocal.newFrame = true;
    gameLocal.isLastFrame = true;
    hxTestRenderModel model;

    hxEntity* crate = Thing({{"name", "crate"}});
    EXPECT_EQ(crate->refSound.emitterHandle, -1);   // an emitter comes with the first sound
    hxSoundShader hum;
    EXPECT_TRUE(crate->StartSoundShaderOnChannel(&hum, 1, 0, false, nullptr));
    ASSERT_NE(crate->refSound.emitterHandle, -1);
    EXPECT_TRUE(sound.Emitter(1, crate->refSound.emitterHandle)->IsChannelPlaying(SND_CHANNEL_ANY));
    crate->renderEntity.model = &model;
    crate->RequestVisualUpdate();
    // The handle leaves -1 once the update has added the entity to the render world, and the
    // teardown uses it to take the entry out again.
    ASSERT_NE(crate->modelDefHandle, -1);
    EXPECT_EQ(world.NumEntityDefs(), 1);
    EXPECT_EQ(world.GetRenderEntity(crate->modelDefHandle)->entityNum, crate->entityNumber);
    // The delete has to come while both worlds are still in place, since the counts checked next
    // are theirs.
    delete crate;
    EXPECT_EQ(world.NumEntityDefs(), 0);
    EXPECT_EQ(sound.emitters.NumLive(1), 0);
    EXPECT_EQ(sound.deferredFrees, 1);

    gameLocal.renderWorld = nullptr;
    soundSystem = savedSound;
}

TEST_F(EntityTest, ARemovedCameraTargetIsResolvedAtEachUse) {
    hxStateGui gui;
    hxEntity* camera = Thing({{"name", "cam"}, {"origin", "10 20 30"}});
    hxEntity* screen = Thing({{"name", "screen"}, {"cameraTarget", "cam"}});
    // The camera is looked up by a queued event, so the handle stays empty until the events are
    // run.
    hxEvent::ServiceEvents();
    ASSERT_EQ(screen->cameraTarget.GetEntity(), camera);
    gameLocal.newFrame = true;
    gameLocal.isLastFrame = true;
    screen->RequestVisualUpdate();
    ASSERT_NE(screen->renderEntity.remoteRenderView, nullptr);
    EXPECT_EQ(screen->renderEntity.remoteRenderView->viewOrigin, hxVec3(10, 20, 30));

    delete camera;
    // Starting from null, the check after the update shows that no view is filled in once the
    // camera is gone.
    screen->renderEntity.remoteRenderView = nullptr;
    screen->RequestVisualUpdate();
    EXPECT_EQ(screen->renderEntity.remoteRenderView, nullptr);
    EXPECT_EQ(screen->cameraTarget.GetEntity(), nullptr);
}

TEST_F(EntityTest, BoundClientEntitiesGoWithTheirEntity) {
    hxEntity* carrier = Thing({{"name", "carrier"}});
    wzClientEntity* attached = new wzClientEntity;
    gameLocal.RegisterClientEntity(attached);
    // The slot is copied now because the client entity is deleted along with its carrier and can't
    // be asked for it later.
    const int slot = attached->entityNumber;
    ASSERT_GE(slot, 0);
    // Being linked into the carrier's list is what ties the two lifetimes together. The test never
    // deletes the client entity itself.
    attached->bindNode.AddToEnd(carrier->clientEntities);
    delete carrier;
    EXPECT_EQ(gameLocal.clientEntities[slot], nullptr);
    EXPECT_EQ(gameLocal.clientSpawnedEntities.First(), nullptr);
}

TEST_F(EntityTest, SpawnedGuisTakeTheirParmsAndState) {
    hxStateGui gui;
    // The time is set to a recognisable value because it appears in the GUI's activation record,
    // as "480 quiet".
    gameLocal.gameTime = 480;
    hxEntity* panel = Thing({{"name", "panel"}, {"gui_parmTitle", "Doors"}, {"gui_noninteractive", "1"}});
    // The spawn reads its GUIs' keys after the render entity is built; a GUI given afterwards is
    // told of the keys again through the spawn-argument changes.
    panel->renderEntity.guis[0] = &gui;
    panel->ApplySpawnArgChanges();
    EXPECT_STREQ(gui.StateText("gui_parmTitle"), "Doors");
    // The key loses its "gui_" prefix here, while "gui_parmTitle" above keeps its full name as the
    // state's name.
    EXPECT_STREQ(gui.StateText("noninteractive"), "1");
    EXPECT_FALSE(gui.IsInteractive());
    EXPECT_EQ(gui.activations, (std::vector<std::string>{"480 quiet"}));
    // The GUI lives on this test's stack and the panel is not deleted here, so the pointer is
    // taken out before the GUI goes.
    panel->renderEntity.guis[0] = nullptr;
}

// A changed "cameraTarget" is stored and looked up once the map's entities exist; the camera
// then faces the first "target_null" among its targets, passing over others.
TEST_F(EntityTest, AChangedCameraTargetAimsAtItsTargetNull) {
    // A target null is known by its definition.
    decls.DefineEntity("target_null", {});
    // The crate lies along x and the spot along y, and the crate is named first. The direction the
    // camera ends up facing therefore tells which of the two was chosen.
    hxEntity* camera = Thing({{"name", "cam"}, {"origin", "0 0 0"}, {"target", "crate"}, {"target2", "spot"}});
    Thing({{"name", "crate"}, {"origin", "100 0 0"}});
    Thing({{"name", "spot"}, {"classname", "target_null"}, {"origin", "0 100 0"}});
    hxEntity* panel = Thing({{"name", "panel"}});
    hxEvent::ServiceEvents();
    hxDict changed;
    changed.Set("cameraTarget", "cam");
    panel->ApplySpawnArgChanges(&changed);
    EXPECT_STREQ(panel->spawnArgs.GetString("cameraTarget"), "cam");
    EXPECT_EQ(panel->cameraTarget.GetEntity(), nullptr);
    hxEvent::ServiceEvents();
    EXPECT_EQ(panel->cameraTarget.GetEntity(), camera);
    // The first row of the axis is the forward direction. From the origin to the spot at 0 100 0
    // it is 0 1 0 at unit length; aiming at the crate would have given 1 0 0.
    const hxVec3 forward = camera->physics->AxisOf(0)[0];
    EXPECT_NEAR(forward.x, 0.0f, 1e-5f);
    EXPECT_NEAR(forward.y, 1.0f, 1e-5f);
}

}  // namespace
