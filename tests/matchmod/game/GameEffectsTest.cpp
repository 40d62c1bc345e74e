// World effects and instant-hit shots: the effect a key chooses, playing and broadcasting,
// client debris, decals, and shots in a small room of boxes with their materials.
#include "baselib/geometry/Winding.h"
#include "baselib/msg/BitMsg.h"
#include "framework/decl/DeclMatType.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameSnapshot.h"
#include "matchmod/player/Player.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/entity/ClientMoveable.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/script/Event.h"
#include "renderer/Material.h"
#include "renderer/world/RenderWorld.h"
#include "tests/matchmod/game/GameFixture.h"
#include "tests/matchmod/weapon/DefaultDefinition.h"
#include "tests/support/TestDeclManager.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// A box in the test room that records what the shots do to it.
class ShotTarget : public hxEntity {
    HX_CLASS_PROTOTYPE(ShotTarget)

public:
    bool IsActor() const override { return actor; }
    bool IsMover() const override { return mover; }
    // This override and the next record the call and do nothing else, so a struck box neither
    // moves nor loses health and can be shot again. Counts therefore add up over all the shots of
    // a test.
    void ApplyImpulseAt(hxEntity*, int, const hxVec3&, const hxVec3& impulse) override { impulses.push_back(impulse); }
    void ReceiveDamage(hxEntity*, hxEntity*, const hxVec3&, const char* damage, float scale, int) override {
        damages.push_back({damage, scale});
    }
    // Setting refuses turns down every attacker; otherwise the normal rule of hxEntity still
    // decides, so a test that leaves it false exercises the real answer.
    bool DamageAllowedBetween(const hxEntity* attacker, const hxEntity* target) const override {
        return !refuses && hxEntity::DamageAllowedBetween(attacker, target);
    }
    struct Damage {
        std::string name;
        float scale;
    };
    // These three are read at the moment of the shot, so a test can spawn a box first and choose
    // its role afterwards, even between two shots at the same box.
    bool actor = false;
    bool mover = false;
    bool refuses = false;
    std::vector<Damage> damages;
    std::vector<hxVec3> impulses;
};
HX_CLASS_DECLARATION(hxEntity, ShotTarget)

namespace {

// Stands in for the renderer and keeps what each projection was asked to do. Material and start
// time are dropped, as no test looks at them.
class DecalWorld : public hxRenderWorld {
public:
    void ProjectWorldDecal(const hxFixedWinding& winding, const hxVec3& origin, bool parallel, float fade,
                           const hxMaterial*, int) override {
        Decal d;
        // The corners are copied out as plain positions, because the winding is the caller's and
        // need not outlive the call, while the tests read the record later.
        for (int i = 0; i < winding.GetNumPoints(); i++) d.corners.push_back(winding[i].ToVec3());
        d.origin = origin;
        d.parallel = parallel;
        d.fade = fade;
        decals.push_back(d);
    }
    struct Decal {
        std::vector<hxVec3> corners;
        hxVec3 origin;
        bool parallel;
        float fade;
    };
    std::vector<Decal> decals;
};

// Sets the game up as a multiplayer listen server on a new frame, the state in which effects are
// both shown and broadcast. Tests then switch off one condition at a time. The list of played
// effects is static and outlives a test, so it is emptied at both ends.
class EffectsTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        gameLocal.ResetNetworkState();
        gameLocal.isMultiplayer = true;
        gameLocal.isServer = true;
        gameLocal.isListenServer = true;
        gameLocal.newFrame = true;
        // No map: one area that every player stands in.
        gameLocal.gamePVS.Init(nullptr);
        wzClientEffect::Played().Clear();
        // The type gets its name from this base, and that name is what the typed keys carry:
        // "fx_impact" with "metal" gives "fx_impact_metal". The type merely borrows the pointer,
        // so TearDown takes it back while metalBase still owns the object.
        metalBase = std::make_unique<hxTestDeclBase>("metal");
        metal.base = metalBase.get();
    }
    void TearDown() override {
        gameLocal.gamePVS.Release();
        wzClientEffect::Played().Clear();
        metal.base = nullptr;
        // The cvars outlive the test that changed them. They are put back to "1" whether or not
        // this test touched them, so the next test starts with decals and full trails.
        for (const char* name : {"g_decals", "g_rocketTrail", "g_grenadeTrail"}) cvarSystem->SetCVarString(name, "1");
        gameLocal.FreeNetworkState();
        GameFixture::TearDown();
    }
    // Turns "no effect" into a printable word, so that a missing effect can be compared like a
    // name and reads clearly in a failure message.
    std::string Chosen(const hxDict& def, const char* key, const wzDeclMatType* type = nullptr) {
        const wzDeclEffect* effect = gameLocal.GetEffect(def, key, type);
        return effect != nullptr ? effect->GetName() : "<none>";
    }
    // Names come in the order of playing, which lets tests check sequence as well as presence.
    std::vector<std::string> PlayedNames() const {
        std::vector<std::string> out;
        const hxList<wzClientEffect::Record>& played = wzClientEffect::Played();
        for (int i = 0; i < played.Num(); i++) out.emplace_back(played[i].name.Text());
        return out;
    }

    std::unique_ptr<hxTestDeclBase> metalBase;
    wzDeclMatType metal;
};

TEST_F(EffectsTest, SurfaceAndMultiplayerVariantsOfAKeyInTheirOrder) {
    hxDict def;
    def.Set("fx_impact_metal_mp", "metal_mp");
    def.Set("fx_impact_metal", "metal");
    def.Set("fx_impact_mp", "plain_mp");
    def.Set("fx_impact", "plain");
    const char* order[] = {"fx_impact_metal_mp", "fx_impact_metal", "fx_impact_mp", "fx_impact"};
    const char* expected[] = {"metal_mp", "metal", "plain_mp", "plain", "<none>"};
    for (int removed = 0; removed <= 4; removed++) {
        EXPECT_EQ(Chosen(def, "fx_impact", &metal), expected[removed]) << removed;
        if (removed < 4) def.Delete(order[removed]);
    }
    // Without a surface type the typed keys are not looked at.
    def.Set("fx_impact_metal", "metal");
    // Both keys are present now, so "plain" can win only because the call passes no surface type.
    def.Set("fx_impact", "plain");
    EXPECT_EQ(Chosen(def, "fx_impact"), "plain");
}

TEST_F(EffectsTest, AChanceOfAQuarterPlaysAboutOneInFour) {
    hxDict def;
    def.Set("fx_impact", "spark");
    def.Set("effectchance fx_impact", "0.25");
    // A fixed seed makes the 4000 draws the same on every run, so the limits below cannot fail by
    // chance now and then.
    gameLocal.random.SetSeed(1234);
    int played = 0;
    for (int i = 0; i < 4000; i++) played += gameLocal.GetEffect(def, "fx_impact", nullptr) != nullptr;
    // The expected count is 4000 * 0.25 = 1000. The standard deviation is about 27, so a margin of
    // 150 passes any fair generator yet still rejects a chance of, say, 0.2, which gives about
    // 800.
    EXPECT_GT(played, 850);
    EXPECT_LT(played, 1150);
    // Without the chance key an effect is certain: all 100 calls must return it.
    def.Delete("effectchance fx_impact");
    played = 0;
    for (int i = 0; i < 100; i++) played += gameLocal.GetEffect(def, "fx_impact", nullptr) != nullptr;
    EXPECT_EQ(played, 100);
}

TEST_F(EffectsTest, LowDetailTrails) {
    hxDict grenade;
    grenade.Set("classname", "projectile_grenade_mp");
    grenade.Set("fx_fly", "smoke");
    // The two trails fall back differently. A grenade with its trail switched off has no effect at
    // all, while a rocket keeps its full trail until the definition offers a "_mp_low" key to
    // replace it.
    cvarSystem->SetCVarString("g_grenadeTrail", "0");
    EXPECT_EQ(Chosen(grenade, "fx_fly"), "<none>");
    hxDict rocket;
    rocket.Set("classname", "projectile_rocket");
    rocket.Set("fx_fly", "trail");
    cvarSystem->SetCVarString("g_rocketTrail", "0");
    EXPECT_EQ(Chosen(rocket, "fx_fly"), "trail");
    rocket.Set("fx_fly_mp_low", "thin");
    EXPECT_EQ(Chosen(rocket, "fx_fly"), "thin");
    // The low key is still in the definition here, so this shows that its mere presence does not
    // thin the trail; the cvar must ask for it.
    cvarSystem->SetCVarString("g_rocketTrail", "1");
    EXPECT_EQ(Chosen(rocket, "fx_fly"), "trail");
}

TEST_F(EffectsTest, ABroadcastEffectOnADedicatedServerSendsAndCreatesNothing) {
    hxPlayer* player = Spawn<hxPlayer>({{"spawn_entnum", "1"}});
    ASSERT_NE(player, nullptr);
    // The player sits in slot 1 and needs a PVS there for the broadcast to have a receiver. The
    // count of 2 covers slots 0 and 1.
    gameLocal.clientPVS[1] = gameLocal.gamePVS.AllocCurrentPVS(0, PVS_DEFAULT);
    gameLocal.numClients = 2;
    gameLocal.isListenServer = false;
    const wzDeclEffect* effect = decls.FindEffect("explosion", true);
    const hxVec3 origin(1, 2, 3);
    const hxVec4 white(1, 1, 1, 1);
    // The sixth argument asks for the broadcast; it is true here and false in the calls further
    // down. The eighth, 1, is the category that the played record shows later.
    EXPECT_EQ(gameLocal.PlayEffect(effect, origin, hxMat3::IDENTITY, false, origin, true, false, 1, white), nullptr);
    // The message waits in client 1's unreliable queue, while nothing is played or spawned on the
    // server itself.
    EXPECT_GT(gameSnapshots.Slot(1).unreliableMessages.GetTotalSize(), 0);
    EXPECT_TRUE(PlayedNames().empty());
    EXPECT_EQ(gameLocal.clientSpawnedEntities.Num(), 0);

    // A listen server shows it; a re-predicted frame shows nothing.
    gameLocal.isListenServer = true;
    wzClientEffect* shown = gameLocal.PlayEffect(effect, origin, hxMat3::IDENTITY, false, origin, false, false, 1, white);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(PlayedNames(), std::vector<std::string>{"explosion"});
    EXPECT_EQ(wzClientEffect::Played()[0].category, 1);
    // The call is the same as the one before and only newFrame differs, so the null result must
    // come from the repeated frame. Otherwise every re-prediction would add another copy of the
    // effect.
    gameLocal.newFrame = false;
    EXPECT_EQ(gameLocal.PlayEffect(effect, origin, hxMat3::IDENTITY, false, origin, false, false, 1, white), nullptr);
    // Without a renderer the effect goes on its first frame.
    gameLocal.RunClientEntityFrames();
    hxEvent::ServiceEvents();
    EXPECT_EQ(gameLocal.clientSpawnedEntities.Num(), 0);
}

TEST_F(EffectsTest, ClientDebrisLivesFiveSecondsAndFadesFromHalfway) {
    decls.DefineEntity("debris", {{"clipmodel", "simpletri"}});
    const hxVec3 zero(0, 0, 0);
    gameLocal.gameTime = 1000;
    gameLocal.SpawnClientEntityFromDef("debris", 0, hxVec3(5, 0, 0), hxMat3::IDENTITY, hxVec3(0, 0, 100), zero);
    wzClientEntity* entity = gameLocal.clientSpawnedEntities.First();
    ASSERT_NE(entity, nullptr);
    // The cast on the next line is unchecked, so the type is asserted first.
    ASSERT_TRUE(entity->IsType(wzClientMoveable::Type));
    auto* debris = static_cast<wzClientMoveable*>(entity);
    EXPECT_EQ(debris->rigidBody.LinearVelocityOf(0), hxVec3(0, 0, 100));
    EXPECT_EQ(debris->rigidBody.OriginOf(0), hxVec3(5, 0, 0));
    // The debris is spawned at 1000 and lives 5000 ms, so halfway is 3500. The last millisecond
    // before it, 3499, must still leave the shadow on.
    for (int t : {1000, 3499}) {
        gameLocal.gameTime = t;
        hxEvent::ServiceEvents();
    }
    EXPECT_FALSE(debris->renderEntity.noShadow);
    gameLocal.gameTime = 3500;
    hxEvent::ServiceEvents();
    // The fade starts in the model's material: no shadow, the start time in shader parm 7.
    EXPECT_TRUE(debris->renderEntity.noShadow);
    // Shader parms count in seconds, so the game time of 3500 ms arrives as 3.5.
    EXPECT_FLOAT_EQ(debris->renderEntity.shaderParms[7], 3.5f);
    // The end is pinned from both sides: at 5999 the debris is still in the list, at 1000 + 5000 =
    // 6000 it is gone.
    gameLocal.gameTime = 5999;
    hxEvent::ServiceEvents();
    EXPECT_EQ(gameLocal.clientSpawnedEntities.Num(), 1);
    gameLocal.gameTime = 6000;
    hxEvent::ServiceEvents();
    EXPECT_EQ(gameLocal.clientSpawnedEntities.Num(), 0);

    // "nospawn" and unknown definitions spawn nothing.
    decls.DefineEntity("hidden", {{"nospawn", "1"}});
    gameLocal.SpawnClientEntityFromDef("hidden", 0, zero, hxMat3::IDENTITY, zero, zero);
    gameLocal.SpawnClientEntityFromDef("missing", 0, zero, hxMat3::IDENTITY, zero, zero);
    EXPECT_EQ(gameLocal.clientSpawnedEntities.Num(), 0);
}

TEST_F(EffectsTest, DecalsAreProjectedOnlyWhenDecalsAreOnAndNotOnADedicatedServer) {
    DecalWorld world;
    gameLocal.renderWorld = &world;
    const hxVec3 origin(0, 0, 10);
    const hxVec3 down(0, 0, -1);
    // The first two calls each fail on one condition alone: here decals are off on a listen
    // server, next they are on but the server is dedicated. The third call meets both and must be
    // the first to reach the render world.
    cvarSystem->SetCVarString("g_decals", "0");
    gameLocal.ProjectDecal(origin, down, 4.0f, true, 8.0f, "blood", 1.0f);
    EXPECT_TRUE(world.decals.empty());

    cvarSystem->SetCVarString("g_decals", "1");
    gameLocal.isListenServer = false;
    gameLocal.ProjectDecal(origin, down, 4.0f, true, 8.0f, "blood", 1.0f);
    EXPECT_TRUE(world.decals.empty());

    gameLocal.isListenServer = true;
    gameLocal.ProjectDecal(origin, down, 4.0f, true, 8.0f, "blood", 1.0f);
    ASSERT_EQ(world.decals.size(), 1u);
    // This refers into the vector, which may move its elements when it grows. All checks on it
    // therefore come before the two further decals are projected.
    const DecalWorld::Decal& d = world.decals[0];
    ASSERT_EQ(d.corners.size(), 4u);
    EXPECT_TRUE(d.parallel);
    EXPECT_FLOAT_EQ(d.fade, 2.0f);
    // The decal is aimed from (0, 0, 10) straight down. The projection starts 4 units back along
    // that direction, at z 14, and its winding lies 4 units ahead, at z 6.
    EXPECT_EQ(d.origin, hxVec3(0, 0, 14));
    for (const hxVec3& corner : d.corners) {
        EXPECT_FLOAT_EQ(corner.z, 6.0f);
        // A square with sides of 8 has its corners 4 * 1.414, about 5.66, from its centre. That
        // distance is the same at every angle, so the check does not depend on the angle passed
        // in.
        EXPECT_NEAR((corner - hxVec3(0, 0, 6)).Length(), 4.0f * 1.41421356f, 1e-4f);
    }
    // Angle 0 draws a new angle each time.
    gameLocal.ProjectDecal(origin, down, 4.0f, true, 8.0f, "blood", 0.0f);
    gameLocal.ProjectDecal(origin, down, 4.0f, true, 8.0f, "blood", 0.0f);
    ASSERT_EQ(world.decals.size(), 3u);
    // Both calls had the same arguments, so their first corners can differ only by the angle that
    // was drawn.
    EXPECT_NE(world.decals[1].corners[0], world.decals[2].corners[0]);
    // The world is a local of this test, so the game must let go of it before it is destroyed.
    gameLocal.renderWorld = nullptr;
}

// A room of boxes in clip world 0: the shooter at the origin looks along +x.
class HitScanTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        gameLocal.AddClipWorld(0);
        materials.DefineMaterialType("metal", &metal);
        materials.Define("metal_wall", "{ metal materialType metal }");
        // Parsed now, while its material type is looked up here.
        hxDeclManager* saved = declManager;
        // The material type is looked up through the global declaration manager, so that pointer
        // is swapped for the parse and put back at once. The three materials defined afterwards
        // name no type and need no such step.
        declManager = &materials;
        materials.FindMaterial("metal_wall", false);
        declManager = saved;
        materials.Define("bouncy", "{ bounce }");
        materials.Define("water", "{ water }");
        materials.Define("ghost", "{ noimpact }");
        shooter = Spawn<hxPlayer>({{"spawn_entnum", "0"}});
    }
    void TearDown() override {
        // The boxes leave the clip world's sectors before they are destroyed, and both happen
        // before the base class takes the game state down.
        for (auto& model : models) model->UnlinkFromSectors();
        models.clear();
        cvarSystem->SetCVarString("g_perfTest_weaponNoFX", "0");
        EffectsTest::TearDown();
    }
    // The model is linked at the origin, so mins and maxs are world coordinates. The fixture owns
    // the model; the returned entity is what a shot reports when it strikes the box. Material and
    // contents are separate, so a box can look like water and still be solid.
    ShotTarget* Box(const hxVec3& mins, const hxVec3& maxs, const char* material = nullptr, int contents = 1) {
        ShotTarget* target = Spawn<ShotTarget>();
        const hxMaterial* struck = material != nullptr ? materials.FindMaterial(material, false) : nullptr;
        // A box of its own (kept out of the cache's sharing), so that it keeps its own material.
        auto model = std::make_unique<hxClipModel>();
        hxTraceModel box;
        box.SetupBox(hxBounds(mins, maxs));
        model->UseTraceModel(box, struck, true);
        // Contents are set before linking, so the box never stands in the world with other
        // contents than the test asked for.
        model->contents = contents;
        model->Link(*gameLocal.clipWorlds[0], target, 0, hxVec3(0, 0, 0));
        models.push_back(std::move(model));
        return target;
    }
    // All shots start at the origin, so a box's coordinates are also its distances. The result is
    // the entity struck, or null for a miss, and 1.0f is the damage scale that the first body hit
    // receives.
    hxEntity* Shoot(const hxDict& def, const hxVec3& dir = hxVec3(1, 0, 0)) {
        return gameLocal.HitScan(def, hxVec3(0, 0, 0), dir, hxVec3(0, 0, 0), shooter, 1.0f, nullptr, nullptr);
    }
    // A shot whose definition has "fx_path" set to "path" leaves one such record for each straight
    // segment. The size of the result is thus the number of segments, and the ends are the points
    // where the shot stopped or turned.
    std::vector<hxVec3> PathEnds() const {
        std::vector<hxVec3> out;
        const hxList<wzClientEffect::Record>& played = wzClientEffect::Played();
        for (int i = 0; i < played.Num(); i++) {
            if (played[i].name == "path") out.push_back(played[i].endOrigin);
        }
        return out;
    }

    hxTestDeclManager materials;
    std::vector<std::unique_ptr<hxClipModel>> models;
    hxPlayer* shooter = nullptr;
};

TEST_F(HitScanTest, RangeAndANegativeReflectionCount) {
    ShotTarget* wall = Box(hxVec3(100, -50, -50), hxVec3(110, 50, 50));
    hxDict def;
    def.Set("fx_path", "path");
    def.Set("def_damage", "damage_bullet");
    def.Set("range", "50");
    EXPECT_EQ(Shoot(def), nullptr);
    // The wall starts at x 100, so a range of 50 falls short, and the path ends in mid-air at the
    // full range.
    EXPECT_EQ(PathEnds(), std::vector<hxVec3>{hxVec3(50, 0, 0)});
    def.Set("range", "200");
    EXPECT_EQ(Shoot(def), wall);
    // The record of the short shot is still in the list, hence the look at the last one.
    EXPECT_EQ(PathEnds().back(), hxVec3(100, 0, 0));
    // A wall takes no damage.
    EXPECT_TRUE(wall->damages.empty());
    // A count below zero stops the shot before its first segment: it neither strikes the wall,
    // which is in range, nor plays a path.
    def.Set("reflect", "-1");
    wzClientEffect::Played().Clear();
    EXPECT_EQ(Shoot(def), nullptr);
    EXPECT_TRUE(PathEnds().empty());
}

TEST_F(HitScanTest, AReflectionMirrorsThePathAndBounceSurfacesAddOne) {
    ShotTarget* wall = Box(hxVec3(100, -300, -50), hxVec3(110, 300, 50));
    // This box ends at x 99, just short of the wall at x 100. The first segment meets the wall at
    // y 100, well before it could reach this box at y 200.
    ShotTarget* side = Box(hxVec3(-300, 200, -50), hxVec3(99, 210, 50));
    hxDict def;
    def.Set("fx_path", "path");
    def.Set("fx_reflect", "reflect");
    // Up and to the right: off the wall at (100, 100), then mirrored to the side wall at y 200.
    hxVec3 dir(1, 1, 0);
    dir.Normalize();
    // With no "reflect" key the shot ends at the first surface.
    EXPECT_EQ(Shoot(def, dir), wall);
    def.Set("reflect", "1");
    wzClientEffect::Played().Clear();
    EXPECT_EQ(Shoot(def, dir), side);
    const std::vector<hxVec3> ends = PathEnds();
    ASSERT_EQ(ends.size(), 2u);
    // Collision traces stop a quarter unit or so short of what they hit.
    EXPECT_NEAR(ends[0].x, 100.0f, 0.5f);
    EXPECT_NEAR(ends[0].y, 100.0f, 0.5f);
    // The bounce turns the direction from (1, 1) to (-1, 1). From (100, 100) the shot climbs
    // another 100 to y 200 and moves back 100 in x, which gives (0, 200). The error in x is
    // allowed to be larger because the shortfall at the first wall carries over.
    EXPECT_NEAR(ends[1].x, 0.0f, 1.0f);
    EXPECT_NEAR(ends[1].y, 200.0f, 0.5f);
    // The expected order is path, reflect, path: the effect at the turning point comes between the
    // two segments.
    EXPECT_EQ(PlayedNames()[1], "reflect");

    // A bounce surface gives a reflection of its own; "noBounce" takes it away.
    for (auto& m : models) m->UnlinkFromSectors();
    models.clear();
    Box(hxVec3(100, -50, -50), hxVec3(110, 50, 50), "bouncy");
    ShotTarget* back = Box(hxVec3(-60, -50, -50), hxVec3(-50, 50, 50));
    // The definition grants no reflection, so the second segment can come only from the surface.
    // The shot turns at x 100, passes its starting point and strikes the box behind at x -50.
    def.Set("reflect", "0");
    wzClientEffect::Played().Clear();
    EXPECT_EQ(Shoot(def), back);
    EXPECT_EQ(PathEnds().size(), 2u);
    def.Set("noBounce", "1");
    wzClientEffect::Played().Clear();
    EXPECT_NE(Shoot(def), back);
    EXPECT_EQ(PathEnds().size(), 1u);
}

// Between two bounce surfaces every hit gives back the reflection it spends: the shot ends after
// a bounded number of segments with its impact on the last surface, where it bounced for ever.
TEST_F(HitScanTest, ABounceCorridorEndsTheShot) {
    ShotTarget* ahead = Box(hxVec3(100, -50, -50), hxVec3(110, 50, 50), "bouncy");
    ShotTarget* behind = Box(hxVec3(-60, -50, -50), hxVec3(-50, 50, 50), "bouncy");
    hxDict def;
    def.Set("fx_path", "path");
    def.Set("fx_impact", "impact");
    const hxEntity* last = Shoot(def);
    // Which of the two ends the shot depends on the limit of segments, so either is accepted.
    EXPECT_TRUE(last == ahead || last == behind);
    const std::vector<std::string> names = PlayedNames();
    EXPECT_GT(std::count(names.begin(), names.end(), "path"), 2);
    EXPECT_EQ(std::count(names.begin(), names.end(), "impact"), 1);
}

TEST_F(HitScanTest, PenetrationHurtsTheSecondActorWithTheKeptPower) {
    ShotTarget* first = Box(hxVec3(50, -10, -10), hxVec3(60, 10, 10));
    ShotTarget* second = Box(hxVec3(80, -10, -10), hxVec3(90, 10, 10));
    Box(hxVec3(200, -50, -50), hxVec3(210, 50, 50));
    for (ShotTarget* t : {first, second}) {
        // Both settings are needed: the actor flag lets the shot pass through the body, and
        // EF_TAKEDAMAGE lets the body be hurt.
        t->actor = true;
        t->SetFlag(EF_TAKEDAMAGE, true);
    }
    hxDict def;
    def.Set("def_damage", "damage_rail");
    def.Set("penetrate", "0.5");
    // The match counts hits for the whole process: only this shot's two are asked for.
    const int hitsBefore = gameLocal.multiplayerGame.weaponHits;
    Shoot(def);
    ASSERT_EQ(first->damages.size(), 1u);
    ASSERT_EQ(second->damages.size(), 1u);
    EXPECT_FLOAT_EQ(first->damages[0].scale, 1.0f);
    // The first body takes the full 1.0, and "penetrate" keeps half of it for the next: 1.0 * 0.5
    // = 0.5. The plain wall behind them ends the shot and is not counted as a hit.
    EXPECT_FLOAT_EQ(second->damages[0].scale, 0.5f);
    EXPECT_EQ(gameLocal.multiplayerGame.weaponHits - hitsBefore, 2);

    // Without penetration the first one stops the shot; on a client nobody is hurt.
    def.Set("penetrate", "0");
    EXPECT_EQ(Shoot(def), first);
    // Still the one hit from the penetrating shot, so nothing got past the first body this time.
    EXPECT_EQ(second->damages.size(), 1u);
    gameLocal.isServer = false;
    gameLocal.isClient = true;
    EXPECT_EQ(Shoot(def), first);
    // Two server shots have hurt the first body by now. The client's shot still reports whom it
    // struck but must not add a third.
    EXPECT_EQ(first->damages.size(), 2u);
}

// The shipped rail slug goes through every actor in its line: each is hurt as the first is, the
// slug gaining nothing from the bodies it passes.
TEST_F(HitScanTest, TheDefaultRailSlugHurtsEveryActorInItsLineAlike) {
    const DefinitionPairs pairs = DefaultDefinition("weapons_classes.def", "hitscan_railgun");
    ASSERT_FALSE(pairs.empty()) << "no hitscan_railgun in the default data";
    hxDict def;
    // The definition is taken over whole, so this test follows the default data and fails if the
    // slug's penetration there changes.
    for (const auto& [key, value] : pairs) def.Set(key.c_str(), value.c_str());
    std::vector<ShotTarget*> line;
    for (float x : {50.0f, 80.0f, 110.0f}) {
        ShotTarget* t = Box(hxVec3(x, -10, -10), hxVec3(x + 10, 10, 10));
        t->actor = true;
        t->SetFlag(EF_TAKEDAMAGE, true);
        line.push_back(t);
    }
    Box(hxVec3(200, -50, -50), hxVec3(210, 50, 50));
    Shoot(def);
    for (ShotTarget* t : line) {
        ASSERT_EQ(t->damages.size(), 1u);
        // Three bodies in line make a loss or a gain visible. With a kept power of 0.5, for
        // example, the second would already show 0.5.
        EXPECT_FLOAT_EQ(t->damages[0].scale, 1.0f);
    }
}

TEST_F(HitScanTest, DamageBySurfaceTypeAndNoImpactSurfaces) {
    ShotTarget* plate = Box(hxVec3(50, -10, -10), hxVec3(60, 10, 10), "metal_wall");
    plate->SetFlag(EF_TAKEDAMAGE, true);
    hxDict def;
    def.Set("def_damage", "damage_plain");
    def.Set("def_damage_metal", "damage_metal");
    def.Set("fx_impact", "impact");
    def.Set("fx_impact_metal", "impact_metal");
    EXPECT_EQ(Shoot(def), plate);
    ASSERT_EQ(plate->damages.size(), 1u);
    // Both the plain and the typed damage key are present, and the metal surface must choose the
    // typed one, for the damage as for the impact effect.
    EXPECT_EQ(plate->damages[0].name, "damage_metal");
    EXPECT_EQ(PlayedNames().back(), "impact_metal");
    EXPECT_EQ(wzClientEffect::Played()[wzClientEffect::Played().Num() - 1].category, 1);

    // A surface marked noimpact lets the shot miss.
    for (auto& m : models) m->UnlinkFromSectors();
    models.clear();
    Box(hxVec3(50, -10, -10), hxVec3(60, 10, 10), "ghost");
    EXPECT_EQ(Shoot(def), nullptr);
}

TEST_F(HitScanTest, AStruckEntityThatRefusesGetsTheDamageButNoImpactEffect) {
    ShotTarget* plate = Box(hxVec3(50, -10, -10), hxVec3(60, 10, 10));
    plate->SetFlag(EF_TAKEDAMAGE, true);
    hxDict def;
    def.Set("def_damage", "damage_plain");
    def.Set("fx_impact", "impact");
    for (const bool refuses : {false, true}) {
        plate->refuses = refuses;
        wzClientEffect::Played().Clear();
        EXPECT_EQ(Shoot(def), plate);
        const std::vector<std::string> names = PlayedNames();
        // DamageAllowedBetween decides about the effect here, not about the damage. The box
        // records a hit in both rounds, which the count of 2 after the loop confirms.
        EXPECT_EQ(std::count(names.begin(), names.end(), "impact"), refuses ? 0 : 1) << refuses;
    }
    EXPECT_EQ(plate->damages.size(), 2u);
}

TEST_F(HitScanTest, WaterIsPushedAndTheShotGoesOnToTheBottom) {
    // The water fills z -20 down to -100 and the floor begins right where it ends, so a shot
    // straight down from the origin must cross the one to reach the other.
    ShotTarget* water = Box(hxVec3(-50, -50, -100), hxVec3(50, 50, -20), "water", 4);
    ShotTarget* floor = Box(hxVec3(-50, -50, -120), hxVec3(50, 50, -100));
    hxDict def;
    def.Set("fx_impact", "splash");
    def.Set("push", "100");
    EXPECT_EQ(Shoot(def, hxVec3(0, 0, -1)), floor);
    ASSERT_EQ(water->impulses.size(), 1u);
    // The push goes along the shot: (0, 0, -1) * 100.
    EXPECT_EQ(water->impulses[0], hxVec3(0, 0, -100));
    const std::vector<std::string> names = PlayedNames();
    // One splash on the water's surface and one impact on the floor; the definition has a single
    // effect key for both.
    EXPECT_EQ(std::count(names.begin(), names.end(), "splash"), 2);
}

// A solid body under a liquid surface (a water brush that also blocks, a flooded crate) is still
// struck after the shot left the liquid behind: it is passed as liquid once, then hit as a body.
TEST_F(HitScanTest, ASolidLiquidBodyIsPassedOnceThenStruck) {
    for (const int contents : {1, 1 | 4}) {
        for (auto& m : models) m->UnlinkFromSectors();
        models.clear();
        ShotTarget* body = Box(hxVec3(-50, -50, -100), hxVec3(50, 50, -20), "water", contents);
        hxDict def;
        def.Set("push", "100");
        // No other box is in the way, so a shot that went on ignoring this body after passing its
        // surface would return null.
        EXPECT_EQ(Shoot(def, hxVec3(0, 0, -1)), body) << contents;
        // The surface's push comes first; the body's own damage push may follow.
        ASSERT_FALSE(body->impulses.empty()) << contents;
        EXPECT_EQ(body->impulses[0], hxVec3(0, 0, -100)) << contents;
    }
}

TEST_F(HitScanTest, BoxTracesStopAt4096WithTheWarning) {
    Box(hxVec3(20, 6, -10), hxVec3(30, 20, 10));   // beside a point shot, in a box shot's way
    hxDict def;
    def.Set("fx_path", "path");
    def.Set("classname", "hitscan_wide");
    // The box starts at y 6, so a shot of no width along y 0 goes by.
    EXPECT_EQ(Shoot(def), nullptr);
    def.Set("trace_size", "8");
    // A trace size of 8 must reach y 6 to strike, so it counts to each side of the line. Taken as
    // the full width it would reach y 4 and miss.
    EXPECT_NE(Shoot(def), nullptr);
    for (auto& m : models) m->UnlinkFromSectors();
    models.clear();
    // The range asks for 8000, but a shot with a trace size is cut at 4096, and the path must end
    // exactly there.
    def.Set("range", "8000");
    wzClientEffect::Played().Clear();
    EXPECT_EQ(Shoot(def), nullptr);
    EXPECT_EQ(PathEnds(), std::vector<hxVec3>{hxVec3(4096, 0, 0)});
    bool warned = false;
    // Other warnings may be in the list, so all are searched. The class name set above is part of
    // the text, which ties the warning to this definition.
    for (const std::string& w : TestCommon().warnings) warned |= w.find("hitscan def (hitscan_wide) with trace_size") != std::string::npos;
    EXPECT_TRUE(warned);
}

}  // namespace
