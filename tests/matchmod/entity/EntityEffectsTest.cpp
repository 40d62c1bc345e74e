// The entity's effects: bound in its render frame, stopped by declaration, the world entity's
// going to the game's world effects, and the damage effect's wound decal: its material chosen
// among the prefixed keys, its planes, and the animated-model rule; the animated entity's damage
// effect: event 5 from the server, the same wound from the event on a client, and its keys.
#include "baselib/geometry/Plane.h"
#include "baselib/msg/BitMsg.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/entity/AnimatedEntity.h"
#include "matchmod/entity/ClientEffect.h"
#include "renderer/Material.h"
#include "renderer/world/RenderWorld.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/RecordingNetworkSystem.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestRenderModel.h"

#include <bit>
#include <map>
#include <string>
#include <vector>

namespace {

// Keeps one entity definition and records the overlays projected on it.
class OverlayWorld final : public hxRenderWorld {
public:
    int CreateEntityDef(const hxRenderEntityParms&) override { return 0; }
    void ProjectOverlay(int handle, const hxPlane* planes, const hxMaterial* material) override {
        (void)handle;
        materials.push_back(material != nullptr ? material->GetName() : "<none>");
        last[0] = planes[0];
        last[1] = planes[1];
    }
    std::vector<std::string> materials;
    hxPlane last[2];
};

// The fixture's entity definitions, the one test surface as material 0, and materials made by
// name for the wounds.
class DamageDecls final : public hxNullDeclManager {
public:
    DamageDecls(hxDeclManager* definitions, const hxMaterial* material) : defs(definitions), surface(material) {}
    hxDecl* FindType(int type, const char* name, bool makeDefault, bool noCaching) override {
        return defs->FindType(type, name, makeDefault, noCaching);
    }
    int GetNumDecls(int type) override { return type == DECL_MATERIAL ? 1 : defs->GetNumDecls(type); }
    hxDecl* DeclByIndex(int type, int index, bool parse) override {
        if (type == DECL_MATERIAL) return index == 0 ? const_cast<hxMaterial*>(surface) : nullptr;
        return defs->DeclByIndex(type, index, parse);
    }
    const hxMaterial* MaterialByIndex(int index, bool) override { return index == 0 ? surface : nullptr; }
    const hxMaterial* FindMaterial(const char* name, bool makeDefault) override {
        return named.FindMaterial(name, makeDefault);
    }
    const char* GetDeclNameFromType(int type) const override { return type == DECL_MATERIAL ? "material" : "entityDef"; }

private:
    hxDeclManager* defs;
    const hxMaterial* surface;
    hxRecordingDeclManager named;
};

class EntityEffectsTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        gameLocal.newFrame = true;
        wzClientEffect::Played().Clear();
        surfaces.Define("skin", "{ flesh }");
        hxDeclManager* saved = declManager;
        declManager = &surfaces;
        flesh = surfaces.FindMaterial("skin", false);
        declManager = saved;
        ASSERT_NE(flesh, nullptr);
        ASSERT_EQ(flesh->GetSurfaceType(), 3);
        decls.DefineEntity("damage_bullet", {{"bleed", "1"}});
        decls.DefineEntity("damage_dry", {{"bleed", "0"}, {"mtr_wound_flesh", "dry"}});
    }
    void TearDown() override {
        gameLocal.renderWorld = nullptr;
        declManager = &decls;
        wzClientEffect::Played().Clear();
        EntityFixture::TearDown();
    }
    // An entity with an animated model in the overlay world, hit on its flesh.
    hxEntity* Target(std::initializer_list<std::pair<const char*, const char*>> pairs) {
        hxEntity* entity = Thing(pairs);
        model.dynamicKind = DM_CACHED;
        entity->renderEntity.model = &model;
        entity->modelDefHandle = 0;
        return entity;
    }
    hxTrace FleshHit(const hxVec3& point) const {
        hxTrace trace{};
        trace.fraction = 0.5f;
        trace.endPosition = point;
        trace.contact.material = flesh;
        return trace;
    }

    hxTestDeclManager surfaces;
    const hxMaterial* flesh = nullptr;
    hxTestRenderModel model;
    OverlayWorld world;
};

TEST_F(EntityEffectsTest, TheWoundIsChosenAmongThePrefixedKeysAboutHalfEach) {
    hxRecordingDeclManager recording(&decls);
    declManager = &recording;
    gameLocal.renderWorld = &world;
    g_decals.SetBool(true);
    hxEntity* body = Target({{"mtr_wound_flesh1", "cut"}, {"mtr_wound_flesh2", "bruise"}});
    // Each hit draws twice from the game's generator, whose low bit alternates: the choice
    // varies with the game's state, here the seed it starts from.
    for (int i = 0; i < 400; i++) {
        gameLocal.random.SetSeed(i * 7919);
        body->ShowDamageEffect(FleshHit(hxVec3(0, 0, 0)), hxVec3(1, 0, 0), "damage_bullet", nullptr);
    }
    std::map<std::string, int> counts;
    for (const std::string& name : world.materials) counts[name]++;
    ASSERT_EQ(world.materials.size(), 400u);
    EXPECT_EQ(counts.size(), 2u);
    EXPECT_GT(counts["cut"], 150);
    EXPECT_GT(counts["bruise"], 150);

    // No bleeding, no decals, a static model: nothing is projected.
    world.materials.clear();
    body->ShowDamageEffect(FleshHit(hxVec3(0, 0, 0)), hxVec3(1, 0, 0), "damage_dry", nullptr);
    body->ShowDamageEffect(FleshHit(hxVec3(0, 0, 0)), hxVec3(1, 0, 0), "damage_missing", nullptr);
    g_decals.SetBool(false);
    body->ShowDamageEffect(FleshHit(hxVec3(0, 0, 0)), hxVec3(1, 0, 0), "damage_bullet", nullptr);
    g_decals.SetBool(true);
    model.dynamicKind = DM_STATIC;
    body->ShowDamageEffect(FleshHit(hxVec3(0, 0, 0)), hxVec3(1, 0, 0), "damage_bullet", nullptr);
    EXPECT_TRUE(world.materials.empty());
    delete body;
}

TEST_F(EntityEffectsTest, AVerticalDirectionTakesTheFirstAxisAsItsTangent) {
    hxEntity* body = Thing({{"origin", "0 0 0"}});
    hxPlane planes[2];
    ASSERT_TRUE(body->WoundDecalPlanes(hxVec3(10, 4, 0), hxVec3(0, 0, -1), 20.0f, 0.0f, planes));
    // Tangent (1, 0, 0); the second axis is the tangent crossed with the normal, negated.
    EXPECT_FLOAT_EQ(planes[0].a, 0.05f);
    EXPECT_FLOAT_EQ(planes[0].b, 0.0f);
    EXPECT_FLOAT_EQ(planes[0].c, 0.0f);
    EXPECT_FLOAT_EQ(planes[0].d, 0.5f - 0.5f);
    EXPECT_FLOAT_EQ(planes[1].a, 0.0f);
    EXPECT_FLOAT_EQ(planes[1].b, 0.05f);
    EXPECT_FLOAT_EQ(planes[1].d, 0.5f - 0.2f);
    // A sideways direction is not vertical: its tangent lies across it.
    ASSERT_TRUE(body->WoundDecalPlanes(hxVec3(0, 0, 0), hxVec3(0, 1, 0), 10.0f, 0.0f, planes));
    EXPECT_FLOAT_EQ(planes[0].a, 0.1f);
    EXPECT_FLOAT_EQ(planes[0].b, 0.0f);
    EXPECT_FALSE(body->WoundDecalPlanes(hxVec3(0, 0, 0), hxVec3(0, 1, 0), 0.0f, 0.0f, planes));
    delete body;
}

TEST_F(EntityEffectsTest, AnEffectIsKeptInTheEntitysFrameAndStoppedByItsDeclaration) {
    hxEntity* holder = Thing({{"origin", "100 0 0"}});
    const wzDeclEffect* spark = decls.FindEffect("spark", true);
    const wzDeclEffect* smoke = decls.FindEffect("smoke", true);
    wzClientEffect* first = holder->PlayEffectAt(spark, hxVec3(100, 0, 16), hxMat3::IDENTITY, true, hxVec3(0, 0, 0),
                                                 false, false, 0, hxVec4(0.5f, 1, 1, 1));
    wzClientEffect* second = holder->PlayEffectAt(smoke, hxVec3(90, 0, 0), hxMat3::IDENTITY, true, hxVec3(0, 0, 0),
                                                  false, false, 0, hxVec4(1, 1, 1, 1));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->BindMasterEntity(), holder);
    EXPECT_EQ(first->renderEffect.shaderParms[0], 0.5f);
    first->FollowBindMaster();
    EXPECT_EQ(first->renderEffect.origin, hxVec3(100, 0, 16));
    EXPECT_EQ(holder->clientEntities.Num(), 2);
    // Without a renderer a stop takes the declaration away; the effect goes at its next frame.
    holder->StopEffectByDecl(spark, true);
    EXPECT_EQ(first->renderEffect.declEffect, nullptr);
    EXPECT_EQ(second->renderEffect.declEffect, smoke);
    holder->DeleteClientEntities();
    EXPECT_EQ(holder->clientEntities.Num(), 0);
    // Nothing to play, or a frame played again: nothing.
    EXPECT_EQ(holder->PlayEffectAt(nullptr, hxVec3(0, 0, 0), hxMat3::IDENTITY, false, hxVec3(0, 0, 0), false, false, 0,
                                   hxVec4(1, 1, 1, 1)),
              nullptr);
    gameLocal.newFrame = false;
    EXPECT_EQ(holder->PlayEffectAt(spark, hxVec3(0, 0, 0), hxMat3::IDENTITY, false, hxVec3(0, 0, 0), false, false, 0,
                                   hxVec4(1, 1, 1, 1)),
              nullptr);
    delete holder;
}

// Messages the server sent its clients (a relay gets its own copy).
size_t ToClients(const hxRecordingNetworkSystem& net) {
    size_t count = 0;
    for (const auto& sent : net.sent) count += sent.kind == "server" ? 1 : 0;
    return count;
}

// An animated entity hit by a bleeding damage: on the server the event with the point, the
// direction, the definition and the surface, the wound where the server has a view, and the same
// wound on a client from the event alone.
TEST_F(EntityEffectsTest, AnAnimatedEntitysDamageEffectTravelsAsEvent5) {
    DamageDecls damageDecls(&decls, flesh);
    declManager = &damageDecls;
    hxRecordingNetworkSystem net;
    // Put back however the test ends: the fixture's teardown uses the network system.
    struct Restore {
        hxNetworkSystem* net = networkSystem;
        ~Restore() {
            networkSystem = net;
            gameLocal.isMultiplayer = gameLocal.isServer = gameLocal.isClient = false;
        }
    } restore;
    networkSystem = &net;
    gameLocal.renderWorld = &world;
    g_decals.SetBool(true);

    auto* body = Spawn<hxAnimatedEntity>({{"bleed", "1"}, {"mtr_wound", "gash"}});
    ASSERT_NE(body, nullptr);
    model.dynamicKind = DM_CACHED;
    body->renderEntity.model = &model;
    body->modelDefHandle = 0;
    const int defIndex = gameLocal.FindEntityDef("damage_bullet", false)->Index();

    gameLocal.isServer = true;
    body->ShowDamageEffect(FleshHit(hxVec3(4, 5, 6)), hxVec3(0, 0, -3), "damage_bullet", nullptr);
    ASSERT_EQ(ToClients(net), 1u);
    size_t first = 0;
    while (net.sent[first].kind != "server") first++;
    const std::vector<uint8_t>& bytes = net.sent[first].bytes;
    hxBitMsg sent;
    sent.Init(const_cast<uint8_t*>(bytes.data()), int(bytes.size()));
    sent.curSize = int(bytes.size());
    sent.BeginReading();
    EXPECT_EQ(sent.ReadBits(8), GAMEMSG_ENTITY_EVENT);
    EXPECT_EQ(sent.ReadBits(32), gameLocal.GetSpawnId(body));
    EXPECT_EQ(sent.ReadBits(8), ENTITY_EVENT_DAMAGE_EFFECT);
    sent.ReadBits(32);
    // Three floats, 24 bits of direction and two declaration indexes: 23 bytes.
    ASSERT_EQ(sent.ReadBits(8), 23);
    uint8_t payload[ENTITY_EVENT_MAX_PAYLOAD] = {};
    for (int i = 0; i < 23; i++) payload[i] = uint8_t(sent.ReadBits(8));
    hxBitMsg reader;
    reader.Init(payload, sizeof(payload));
    reader.curSize = 23;
    reader.BeginReading();
    EXPECT_EQ(std::bit_cast<float>(reader.ReadBits(32)), 4.0f);
    EXPECT_EQ(std::bit_cast<float>(reader.ReadBits(32)), 5.0f);
    EXPECT_EQ(std::bit_cast<float>(reader.ReadBits(32)), 6.0f);
    const hxVec3 direction = hxBitMsg::UnpackDirection(reader.ReadBits(24), 24);
    EXPECT_NEAR(direction.z, -1.0f, 0.01f);   // 24 bits of direction
    EXPECT_EQ(reader.ReadBits(32), defIndex);
    EXPECT_EQ(reader.ReadBits(32), flesh->Index());
    ASSERT_EQ(world.materials, std::vector<std::string>{"gash"});

    // The client presents what the event says and sends nothing.
    gameLocal.isServer = false;
    gameLocal.isClient = true;
    world.materials.clear();
    reader.BeginReading();
    EXPECT_TRUE(body->HandleClientEvent(ENTITY_EVENT_DAMAGE_EFFECT, 1000, reader));
    EXPECT_EQ(world.materials, std::vector<std::string>{"gash"});
    EXPECT_EQ(ToClients(net), 1u);
    // A payload short of what the event reads is dropped before anything is read.
    world.materials.clear();
    hxBitMsg shortReader;
    shortReader.Init(payload, sizeof(payload));
    shortReader.curSize = 22;
    shortReader.BeginReading();
    EXPECT_TRUE(body->HandleClientEvent(ENTITY_EVENT_DAMAGE_EFFECT, 1000, shortReader));
    EXPECT_EQ(shortReader.GetNumBitsRead(), 0);
    EXPECT_TRUE(world.materials.empty());
    // Another number goes to the entity base, which knows no event 4.
    EXPECT_FALSE(body->HandleClientEvent(4, 1000, reader));

    gameLocal.isClient = false;
    gameLocal.isServer = true;
    struct Case {
        const char* what;
        const char* entityBleed;
        const char* damage;
        bool decals;
        bool withMaterial;
        size_t events;
        size_t wounds;
    } cases[] = {
        {"the entity does not bleed", "0", "damage_bullet", true, true, 0, 0},
        {"the damage does not bleed", "1", "damage_dry", true, true, 0, 0},
        {"no such damage", "1", "damage_missing", true, true, 0, 0},
        {"decals off: the event still goes", "1", "damage_bullet", false, true, 1, 0},
        {"no surface material: the clients cannot be told", "1", "damage_bullet", true, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        net.sent.clear();
        world.materials.clear();
        body->spawnArgs.Set("bleed", c.entityBleed);
        g_decals.SetBool(c.decals);
        hxTrace hit = FleshHit(hxVec3(0, 0, 0));
        if (!c.withMaterial) hit.contact.material = nullptr;
        body->ShowDamageEffect(hit, hxVec3(1, 0, 0), c.damage, nullptr);
        EXPECT_EQ(ToClients(net), c.events);
        EXPECT_EQ(world.materials.size(), c.wounds);
    }
    g_decals.SetBool(true);

    // A dedicated server tells its clients and presents nothing itself.
    gameLocal.isMultiplayer = true;
    net.sent.clear();
    world.materials.clear();
    body->spawnArgs.Set("bleed", "1");
    body->ShowDamageEffect(FleshHit(hxVec3(0, 0, 0)), hxVec3(1, 0, 0), "damage_bullet", nullptr);
    EXPECT_EQ(ToClients(net), 1u);
    EXPECT_TRUE(world.materials.empty());

    delete body;
}

}  // namespace
