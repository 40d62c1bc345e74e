// The lightning gun's beam: a bolt saved as one block of 36 bytes with its effects as object
// references; the chain rules (range 0, team mates, non-actors and dead actors, players never
// chained, links that break and are replaced at once); the damage of a pulse with the chain's
// falloff, once per fire interval, and a client that shows the beam but deals nothing.
#include "framework/files/File.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/ai/AI.h"
#include "matchmod/weapon/WeaponLightningGun.h"
#include "tests/matchmod/game/GameFixture.h"
#include "tests/matchmod/weapon/ClassWeaponFixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// An AI character that records the damage it receives.
class Struck : public hxAI {
public:
    void ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3&, const char* def, float scale,
                       int) override {
        hits.push_back({inflictor, attacker, def, scale});
    }
    struct Hit {
        hxEntity* inflictor;
        hxEntity* attacker;
        std::string def;
        float scale;
    };
    std::vector<Hit> hits;
};

class LightningBoltTest : public ClassWeaponFixture {
protected:
    // A body that is solid too, as a character in a match without its combat model: what the
    // beam and the chain traces stop at.
    static constexpr int CHARACTER_CONTENTS = CONTENTS_SOLID | CONTENTS_BODY;

    void SetUp() override {
        ClassWeaponFixture::SetUp();
        ViewModelJoints({"barrel", "spire_1", "flash"});
        decls.DefineEntity("damage_lightninggun", {{"damage", "10"}});
        player->team = 0;
    }
    void TearDown() override {
        gameLocal.isClient = false;
        ClassWeaponFixture::TearDown();
    }
    wzWeaponLightningGun* MakeGun(const char* chainRange = "150 300") {
        Pairs pairs = {{"weaponclass", "wzWeaponLightningGun"}, {"model_view", "view_class"},
                       {"ammoType", "ammo_cells"},           {"ammoRequired", "1"},
                       {"fireRate", "0.1"},                   {"range", "1000"},
                       {"def_damage", "damage_lightninggun"}, {"chainLightningRange", chainRange},
                       {"fx_trail", "fx/trail"},              {"fx_trail_world", "fx/trail_world"},
                       {"fx_impact", "fx/impact"}};
        if (Make("weapon_lightninggun", pairs) == nullptr) return nullptr;
        auto* gun = static_cast<wzWeaponLightningGun*>(weapon);
        gun->RaiseWeapon();
        gun->Think();
        return gun;
    }
    // A character of the team standing on the floor at (x, y): a box 32 wide and 80 high.
    template <typename T = Struck>
    T* Character(float x, float y, int team, bool listed = true) {
        T* actor = Spawn<T>();
        actor->team = team;
        actor->health = 100;
        actor->SetFlag(EF_TAKEDAMAGE, true);
        actor->AssignClipWorld(player->OwningClipWorld());
        PlaceBox(actor, hxBounds(hxVec3(-16, -16, 0), hxVec3(16, 16, 80)), CHARACTER_CONTENTS, hxVec3(x, y, 0));
        if (listed) aiRegistry.AddToTeam(actor);
        return actor;
    }
    std::vector<const hxEntity*> ChainTargets(const wzWeaponLightningGun& gun) const {
        std::vector<const hxEntity*> targets;
        for (int i = 0; i < gun.chain.Num(); i++) targets.push_back(gun.chain[i].target.GetEntity());
        return targets;
    }
};

TEST_F(LightningBoltTest, ABoltIsOneBlockOf36BytesWithItsEffectsAsObjects) {
    static_assert(wzLightningBolt::SAVE_BYTES == 36);
    const wzDeclEffect* decl = declManager->FindEffect("fx/trail_world", false);
    auto* beam = new wzClientEffect(decl);
    auto* impact = new wzClientEffect(decl);
    struct Case {
        bool effects;
        uint32_t worldRef;
        uint32_t impactRef;
    };
    for (const Case& c : {Case{true, 1, 2}, Case{false, 0, 0}}) {
        SCOPED_TRACE(c.effects);
        wzLightningBolt bolt;
        bolt.target.SetSpawnId(0x12345);
        bolt.point = hxVec3(1.5f, -2, 3);
        bolt.direction = hxVec3(0, 0, 1);
        if (c.effects) {
            bolt.worldEffect = gameLocal.ClientEntityHandle(beam);
            bolt.impactEffect = gameLocal.ClientEntityHandle(impact);
        }
        hxFile_Memory file;
        std::vector<uint8_t> bytes;
        {
            hxSaveGame save(&file);
            save.AddObject(beam);
            save.AddObject(impact);
            const int before = file.Length();
            bolt.Save(&save);
            ASSERT_EQ(file.Length() - before, wzLightningBolt::SAVE_BYTES);
            const auto* data = reinterpret_cast<const uint8_t*>(file.GetDataPtr()) + before;
            bytes.assign(data, data + wzLightningBolt::SAVE_BYTES);
        }
        auto word = [&](int at) {
            uint32_t v = 0;
            for (int i = 0; i < 4; i++) v |= uint32_t(bytes[size_t(at + i)]) << (8 * i);
            return v;
        };
        EXPECT_EQ(word(0), 0x12345u);
        EXPECT_EQ(word(4), std::bit_cast<uint32_t>(1.5f));
        EXPECT_EQ(word(24), std::bit_cast<uint32_t>(1.0f));
        EXPECT_EQ(word(28), c.worldRef);
        EXPECT_EQ(word(32), c.impactRef);

        hxFile_Memory in("save");
        in.SetData(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
        hxRestoreGame restore(&in);
        restore.AddObject(beam);
        restore.AddObject(impact);
        wzLightningBolt back;
        back.Restore(&restore);
        ASSERT_FALSE(restore.Failed());
        EXPECT_EQ(back.target.GetSpawnId(), 0x12345);
        EXPECT_EQ(back.point.y, -2.0f);
        EXPECT_EQ(back.WorldEffect(), c.effects ? beam : nullptr);
        EXPECT_EQ(back.ImpactEffect(), c.effects ? impact : nullptr);
    }
    delete beam;
    delete impact;
}

TEST_F(LightningBoltTest, AChainNeedsAnEnemyActorAsMainTargetAndARange) {
    struct Case {
        const char* name;
        const char* range;
        int mainKind;   // 0 enemy AI, 1 team mate, 2 not an actor, 3 dead
        size_t chained;
    };
    const Case cases[] = {
        {"enemy", "150 300", 0, 2},  {"no search radius", "0 300", 0, 0}, {"team mate", "150 300", 1, 0},
        {"not an actor", "150 300", 2, 0}, {"dead", "150 300", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wzWeaponLightningGun* gun = MakeGun(c.range);
        ASSERT_NE(gun, nullptr);
        hxEntity* main = nullptr;
        if (c.mainKind == 2) {
            main = Spawn<hxEntity>();
            main->SetFlag(EF_TAKEDAMAGE, true);
            main->AssignClipWorld(player->OwningClipWorld());
            PlaceBox(main, hxBounds(hxVec3(-16, -16, 0), hxVec3(16, 16, 80)), CHARACTER_CONTENTS,
                     hxVec3(100, 0, 0));
        } else {
            Struck* actor = Character(100, 0, c.mainKind == 1 ? 0 : 1);
            if (c.mainKind == 3) actor->health = 0;
            main = actor;
        }
        Struck* first = Character(100, 100, 1);
        Struck* second = Character(100, 200, 1);
        gun->SetAttackHeld();
        Frame();
        EXPECT_EQ(gun->mainBolt.target.GetEntity(), main);
        ASSERT_EQ(gun->chain.Num(), int(c.chained));
        if (c.chained == 2) {
            EXPECT_EQ(ChainTargets(*gun), (std::vector<const hxEntity*>{first, second}));
            EXPECT_NE(gun->chain[1].WorldEffect(), nullptr);
        }
        delete weapon;
        weapon = nullptr;
        delete main;
        delete first;
        delete second;
    }
}

TEST_F(LightningBoltTest, PlayersAndUnlistedActorsAreNeverChained) {
    wzWeaponLightningGun* gun = MakeGun();
    ASSERT_NE(gun, nullptr);
    Character(100, 0, 1);
    // A player of the other team in the registry's list, and an AI that is not listed.
    hxPlayer* other = SpawnPlayer(hxVec3(100, 100, 0.25f), 1);
    ASSERT_NE(other, nullptr);
    other->team = 1;
    other->health = 100;
    other->SetFlag(EF_TAKEDAMAGE, true);
    // Solid as in a match, so that a chain trace would reach it.
    other->physics->AssignContents(CHARACTER_CONTENTS);
    aiRegistry.AddToTeam(other);
    ASSERT_EQ(aiRegistry.FirstEnemyOfTeam(0) != nullptr, true);
    Character(100, -100, 1, false);
    gun->SetAttackHeld();
    Frame();
    EXPECT_EQ(gun->chain.Num(), 0);
    aiRegistry.Remove(other);
}

TEST_F(LightningBoltTest, ABrokenLinkIsDroppedAndReplacedInTheSameFrame) {
    wzWeaponLightningGun* gun = MakeGun();
    ASSERT_NE(gun, nullptr);
    Character(100, 0, 1);
    Struck* a = Character(100, 100, 1);
    Struck* b = Character(100, -100, 1);
    gun->SetAttackHeld();
    Frame();
    // b lies 200 from a, beyond the search radius: the chain is a alone.
    ASSERT_EQ(ChainTargets(*gun), std::vector<const hxEntity*>{a});
    // a moves beyond the longest link; b takes its place at once.
    a->physics->PlaceOrigin(hxVec3(100, 1000, 0), -1);
    Frame();
    EXPECT_EQ(ChainTargets(*gun), std::vector<const hxEntity*>{b});
    // Behind another body the link breaks too, and nothing else qualifies.
    Struck* cover = Character(100, -50, 0, false);
    Frame();
    EXPECT_EQ(gun->chain.Num(), 0);
    delete cover;
    Frame();
    EXPECT_EQ(ChainTargets(*gun), std::vector<const hxEntity*>{b});
}

TEST_F(LightningBoltTest, APulseDamagesOncePerFireIntervalWithTheChainFalloff) {
    wzWeaponLightningGun* gun = MakeGun();
    ASSERT_NE(gun, nullptr);
    Struck* main = Character(100, 0, 1);
    Struck* first = Character(100, 100, 1);
    Struck* second = Character(100, 200, 1);
    gun->SetAttackHeld();
    Frame();
    ASSERT_EQ(gun->chain.Num(), 2);
    for (Struck* hit : {main, first, second}) ASSERT_EQ(hit->hits.size(), 1u);
    EXPECT_EQ(main->hits[0].scale, 1.0f);
    EXPECT_EQ(first->hits[0].scale, 1.0f);
    EXPECT_EQ(second->hits[0].scale, 0.75f);
    EXPECT_EQ(main->hits[0].attacker, player);
    EXPECT_EQ(main->hits[0].inflictor, player);
    EXPECT_EQ(main->hits[0].def, "damage_lightninggun");
    EXPECT_EQ(player->inventory.ammo[CELLS], 89);

    // 100 ms between pulses: frames of 16 ms pulse again on the seventh. Between pulses the
    // beam and its impact follow the aim.
    player->firstPersonViewOrigin = hxVec3(0, 0, 60);
    Frame();
    EXPECT_EQ(gun->mainBolt.point.z, 60.0f);
    ASSERT_NE(gun->mainBolt.ImpactEffect(), nullptr);
    EXPECT_EQ(gun->mainBolt.ImpactEffect()->worldOrigin.z, 60.0f);
    for (int i = 0; i < 5; i++) Frame();
    EXPECT_EQ(main->hits.size(), 1u);
    Frame();
    EXPECT_EQ(main->hits.size(), 2u);
    EXPECT_EQ(player->inventory.ammo[CELLS], 88);

    // Released: the beam, its effects and the chain go.
    gun->ReleaseAttack();
    Frame();
    EXPECT_EQ(lightning::EffectOf(gun->viewBeam), nullptr);
    EXPECT_EQ(gun->mainBolt.WorldEffect(), nullptr);
    EXPECT_EQ(gun->chain.Num(), 0);
}

TEST_F(LightningBoltTest, WhereNoEffectCanPlayTheBeamLooksNoneUpYetTakesTheSameDraws) {
    // Each new effect takes one chance draw wherever it is asked for, so that the game's random
    // sequence does not depend on whether effects show here.
    struct Case {
        const char* name;
        bool server, listen, newFrame;
        bool shown;
    };
    const Case cases[] = {
        {"client", false, false, true, true},
        {"listen server", true, true, true, true},
        {"dedicated server", true, false, true, false},
        {"frame run again", false, false, false, false},
    };
    const bool wasNewFrame = gameLocal.newFrame;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wzWeaponLightningGun* gun = MakeGun();
        ASSERT_NE(gun, nullptr);
        Struck* main = Character(100, 0, 1);
        for (int i = 0; i < 10 && !gun->IsReady(); i++) Frame();
        ASSERT_TRUE(gun->IsReady());
        gameLocal.isServer = c.server;
        gameLocal.isListenServer = c.listen;
        gameLocal.newFrame = c.newFrame;
        gun->SetAttackHeld();
        // No pulse: only the beam's three effects draw.
        gun->nextAttackTime = gameLocal.gameTime + 100000;
        gameLocal.random.SetSeed(1234);
        hxRandom expected(1234);
        for (int i = 0; i < 3; i++) expected.RandomInt();
        gun->UpdateBeam();
        EXPECT_EQ(gameLocal.random.GetSeed(), expected.GetSeed());
        EXPECT_EQ(gun->mainBolt.target.GetEntity(), main);
        EXPECT_EQ(lightning::EffectOf(gun->viewBeam) != nullptr, c.shown);
        EXPECT_EQ(gun->mainBolt.WorldEffect() != nullptr, c.shown);
        EXPECT_EQ(gun->mainBolt.ImpactEffect() != nullptr, c.shown);
        gameLocal.isServer = false;
        gameLocal.isListenServer = false;
        gameLocal.newFrame = wasNewFrame;
        delete weapon;
        weapon = nullptr;
        delete main;
    }
}

TEST_F(LightningBoltTest, AClientShowsTheBeamButDealsNoDamageAndUsesNoAmmunition) {
    wzWeaponLightningGun* gun = MakeGun();
    ASSERT_NE(gun, nullptr);
    Struck* main = Character(100, 0, 1);
    gameLocal.isClient = true;
    gun->SetAttackHeld();
    for (int i = 0; i < 10; i++) Frame();
    EXPECT_TRUE(main->hits.empty());
    EXPECT_EQ(player->inventory.ammo[CELLS], 90);
    EXPECT_EQ(gun->mainBolt.target.GetEntity(), main);
    ASSERT_NE(lightning::EffectOf(gun->viewBeam), nullptr);
    // The first-person beam only in the owner's view, the third-person one never there.
    EXPECT_EQ(lightning::EffectOf(gun->viewBeam)->renderEffect.showOnlyInViewId, player->entityNumber + 1);
    ASSERT_NE(gun->mainBolt.WorldEffect(), nullptr);
    EXPECT_EQ(gun->mainBolt.WorldEffect()->renderEffect.hideInViewId, player->entityNumber + 1);
    EXPECT_NE(gun->mainBolt.ImpactEffect(), nullptr);
    EXPECT_EQ(PlayedCount("fx/trail"), 1);
}

}  // namespace

namespace {

TEST_F(LightningBoltTest, EveryBoltIsScaledByTheOwnersDamagePowerup) {
    // Quad damage, powerup 0.
    player->inventory.powerups = 1 << 0;
    const float modifier = player->PowerupModifier(1);
    ASSERT_GT(modifier, 1.0f);
    wzWeaponLightningGun* gun = MakeGun();
    ASSERT_NE(gun, nullptr);
    Struck* main = Character(100, 0, 1);
    Struck* first = Character(100, 100, 1);
    Struck* second = Character(100, 200, 1);
    gun->SetAttackHeld();
    Frame();
    ASSERT_EQ(gun->chain.Num(), 2);
    ASSERT_EQ(second->hits.size(), 1u);
    EXPECT_FLOAT_EQ(main->hits[0].scale, modifier);
    EXPECT_FLOAT_EQ(first->hits[0].scale, modifier);
    EXPECT_FLOAT_EQ(second->hits[0].scale, modifier * 0.75f);
    // The fire interval takes the fire-rate modifier.
    EXPECT_EQ(gun->nextAttackTime, int(float(gameLocal.gameTime) + 100.0f * player->PowerupModifier(5)));
}

}  // namespace
