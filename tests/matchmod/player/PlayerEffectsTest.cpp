// The signs of a player's powerups: effects at its body and render origin kept by handle, the
// slot the arena powerups share, the once-only buy-mode effects and their pending flags, the
// crawl effect of the last of quad damage and regeneration, the invisibility skin, the flag
// models (never in the carrier's own view, no shadow) and their removal, and the restart of
// every active powerup's signs after a stale period.
#include "framework/decl/DeclSkin.h"
#include "renderer/Material.h"
#include "matchmod/player/Player.h"
#include "matchmod/player/PlayerRules.h"
#include "matchmod/entity/ClientModel.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/weapon/Weapon.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/NullDecl.h"
#include "tests/support/TestSkeleton.h"

#include <map>
#include <memory>
#include "tests/support/TestSkeleton.h"

#include <string>

namespace {

// The fixture's definitions and effects, and skins made by name on their first look-up.
class SkinDecls final : public hxNullDeclManager {
public:
    explicit SkinDecls(hxDeclManager* behind) : defs(behind) {}
    // Entity definitions and the other typed look-ups pass straight through to the fixture's
    // manager, so definitions a test adds to decls are found here too.
    hxDecl* FindType(int type, const char* name, bool makeDefault, bool noCaching) override {
        return defs->FindType(type, name, makeDefault, noCaching);
    }
    int GetNumDecls(int type) override { return defs->GetNumDecls(type); }
    hxDecl* DeclByIndex(int type, int index, bool parse) override { return defs->DeclByIndex(type, index, parse); }
    const wzDeclEffect* FindEffect(const char* name, bool makeDefault) override {
        return defs->FindEffect(name, makeDefault);
    }
    // Hands out a skin for whatever name is asked, ignoring the default flag, so it never returns
    // null. A second look-up of a name finds the filled entry and returns the same pointer, which
    // stays valid because map entries do not move when others are added.
    const hxDeclSkin* FindSkin(const char* name, bool) override {
        Skin& skin = skins[name];
        if (!skin.skin) {
            skin.base = std::make_unique<Base>(name);
            skin.skin = std::make_unique<hxDeclSkin>();
            // The skin gets its name only through this base: GetName on the skin is answered by
            // the Base object, so the tests can tell skins apart by name.
            skin.skin->base = skin.base.get();
        }
        return skin.skin.get();
    }

private:
    class Base final : public hxNullDeclBase {
    public:
        explicit Base(std::string declName) : name(std::move(declName)) {}
        const char* GetName() const override { return name.c_str(); }

    private:
        std::string name;
    };
    struct Skin {
        // Owns the name part that the skin points at with a raw pointer. It is declared first, so
        // it is destroyed after the skin.
        std::unique_ptr<Base> base;
        std::unique_ptr<hxDeclSkin> skin;
    };
    // Borrowed, not owned: the manager behind has to outlive this one.
    hxDeclManager* defs;
    std::map<std::string, Skin> skins;
};

class PlayerEffectsTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        gameLocal.newFrame = true;
        // The record of played effects is static and outlives a test, so it is emptied here and
        // again in TearDown. Without that, the exact counts below would include effects of earlier
        // tests.
        wzClientEffect::Played().Clear();
        // Installed after the base SetUp, so that the look-ups of the players spawned by the tests
        // come through here.
        declManager = &skinDecls;
        // Each names itself, as a parsed definition does.
        decls.DefineEntity("mp_ctf_flag_pole",
                           {{"classname", "mp_ctf_flag_pole"}, {"model", ""}, {"origin", "8 0 0"}, {"angles", "0 90 0"}});
        decls.DefineEntity("mp_ctf_marine_flag_world", {{"classname", "mp_ctf_marine_flag_world"}, {"model", ""}});
        decls.DefineEntity("mp_ctf_one_flag", {{"classname", "mp_ctf_one_flag"}, {"model", ""}});
    }
    void TearDown() override {
        // skinDecls is a member and dies with the test, so the global must stop pointing at it. It
        // goes back to the fixture's manager before the base TearDown runs.
        declManager = &decls;
        // Undoes BuyMode, whose two settings live in the global game and would turn the next test
        // into a buy-mode one. It runs for every test, also those that never called BuyMode.
        gameLocal.serverInfo.Delete("si_isBuyingEnabled");
        gameLocal.gameType = 0;
        wzClientEffect::Played().Clear();
        EntityFixture::TearDown();
    }
    // Every key has a value of its own, so an effect's name tells which key it was started from.
    // In buy mode regeneration shows the guard effect and the damage boost the doubler one, while
    // fx_regeneration feeds the crawl effect.
    hxPlayer* Player() {
        return Spawn<hxPlayer>({{"fx_haste", "fx/haste"},
                                {"fx_guard", "fx/guard"},
                                {"fx_doubler", "fx/doubler"},
                                {"fx_scout", "fx/scout"},
                                {"fx_ammoregen", "fx/ammoregen"},
                                {"fx_quaddamage_crawl", "fx/quadcrawl"},
                                {"fx_regeneration", "fx/regen"},
                                {"skin_invisibility", "skins/invisible"}});
    }
    // Both the server's buying key and the game type are set. Call it before the powerups are
    // started, as the tests do.
    static void BuyMode() {
        gameLocal.serverInfo.Set("si_isBuyingEnabled", "1");
        gameLocal.gameType = 3;
    }
    // Null when the handle names no living client entity, or one that is not an effect. The type
    // is checked before the cast, so a null result can be read as "no effect in this slot".
    static wzClientEffect* Effect(const hxEntityHandle& handle) {
        wzClientEntity* entity = gameLocal.ClientEntityFromHandle(handle);
        return entity != nullptr && entity->IsType(wzClientEffect::Type) ? static_cast<wzClientEffect*>(entity)
                                                                           : nullptr;
    }
    static int ModelsBoundTo(hxPlayer* player) {
        int n = 0;
        // The list is a ring with the player's own node as its head, so the walk ends on coming
        // back to that node, and an empty list gives 0.
        for (hxLinkNode<wzClientEntity>* node = player->clientEntities.Next(); node != &player->clientEntities;
             node = node->Next()) {
            // Other client entities can be bound to the player as well, so only models are
            // counted.
            if (node->Owner() != nullptr && node->Owner()->IsType(wzClientModel::Type)) n++;
        }
        return n;
    }

    // The origin relative to the player of its bound model of that definition.
    static hxVec3 AttachedOriginOf(hxPlayer* player, const char* defName) {
        for (hxLinkNode<wzClientEntity>* node = player->clientEntities.Next(); node != &player->clientEntities;
             node = node->Next()) {
            // Cast without a type check, so this may be called only while models are all that is
            // bound to the player.
            auto* model = static_cast<wzClientModel*>(node->Owner());
            if (model->classname.CompareNoCase(defName) == 0) return model->bindOrigin;
        }
        // Stands for "not found". It fails each of the three coordinate checks made on the pole,
        // whose expected origin is 0, 8, 0.
        return hxVec3(-1.0f, -1.0f, -1.0f);
    }

    // The base fixture's decls is constructed before this member, so its address can be taken
    // here.
    SkinDecls skinDecls{&decls};
};

}  // namespace

TEST_F(PlayerEffectsTest, HasteStartsAtTheBodyAndKeepsItsHandle) {
    hxPlayer* player = Player();
    ASSERT_NE(player, nullptr);
    // Lives on the stack of this test while the player lives on until the fixture's teardown,
    // which is why both pointers to it are cleared at the end.
    const hxMaterial hasteOverlay;
    player->overlayMaterials[1] = &hasteOverlay;
    player->StartPowerupEffects(POWERUP_KIND_HASTE);
    wzClientEffect* haste = Effect(player->hasteEffect);
    ASSERT_NE(haste, nullptr);
    EXPECT_STREQ(haste->EffectName(), "fx/haste");
    EXPECT_EQ(player->powerupOverlay, player->overlayMaterials[1]);
    // SetUp emptied the record before the player was spawned, so a count of 1 also shows that
    // spawning played nothing.
    ASSERT_EQ(wzClientEffect::Played().Num(), 1);
    EXPECT_TRUE(wzClientEffect::Played()[0].loop);
    EXPECT_EQ(wzClientEffect::Played()[0].boundTo, player->entityNumber);
    player->overlayMaterials[1] = nullptr;
    player->powerupOverlay = nullptr;
}

TEST_F(PlayerEffectsTest, ArenaPowerupsShareOneSlotAndEachStopsTheLast) {
    hxPlayer* player = Player();
    ASSERT_NE(player, nullptr);
    const struct {
        int kind;
        const char* effect;
    } order[] = {{POWERUP_KIND_GUARD, "fx/guard"},
                 {POWERUP_KIND_DOUBLER, "fx/doubler"},
                 {POWERUP_KIND_SCOUT, "fx/scout"},
                 {POWERUP_KIND_AMMO_REGEN, "fx/ammoregen"}};
    // Names nothing at first, so the check on the old effect is skipped in the first round. In the
    // second round it names the guard effect, which must have lost its declaration once the
    // doubler started.
    hxEntityHandle previous;
    for (const auto& step : order) {
        SCOPED_TRACE(step.effect);
        player->StartPowerupEffects(step.kind);
        wzClientEffect* now = Effect(player->arenaPowerupEffect);
        ASSERT_NE(now, nullptr);
        EXPECT_STREQ(now->EffectName(), step.effect);
        // Stopped at once: the previous effect lets go of its declaration now, not dying out.
        if (wzClientEffect* old = Effect(previous)) {
            // The old effect may still exist as an entity after it is stopped, so the test looks
            // at its declaration and not at whether the handle still resolves.
            EXPECT_EQ(old->renderEffect.declEffect, nullptr);
        }
        previous = player->arenaPowerupEffect;
    }
}

TEST_F(PlayerEffectsTest, BuyModeEffectsStartOnceAndWaitForADeadPlayer) {
    BuyMode();
    hxPlayer* player = Player();
    ASSERT_NE(player, nullptr);
    const struct {
        int kind;
        // Pointers to members let one loop check the handle and the pending flag that belong to
        // each kind.
        hxEntityHandle hxPlayer::*handle;
        bool hxPlayer::*pending;
        const char* effect;
    } cases[] = {
        {POWERUP_KIND_REGENERATION, &hxPlayer::regenEffect, &hxPlayer::regenEffectPending, "fx/guard"},
        {POWERUP_KIND_AMMO_REGEN, &hxPlayer::ammoRegenEffect, &hxPlayer::ammoRegenEffectPending, "fx/ammoregen"},
        {POWERUP_KIND_DAMAGE_BOOST, &hxPlayer::damageBoostEffect, &hxPlayer::damageBoostEffectPending, "fx/doubler"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.effect);
        // Three starts for each kind: at health 0 only the flag is set, at health 100 the effect
        // starts, and a further start while it runs changes nothing.
        player->health = 0;
        player->StartPowerupEffects(c.kind);
        EXPECT_TRUE(player->*c.pending);
        EXPECT_EQ(Effect(player->*c.handle), nullptr);

        player->health = 100;
        player->StartPowerupEffects(c.kind);
        wzClientEffect* first = Effect(player->*c.handle);
        ASSERT_NE(first, nullptr);
        EXPECT_STREQ(first->EffectName(), c.effect);
        // The cases share one player and one record, so the count is taken afresh here and not
        // compared with a fixed number.
        const int played = wzClientEffect::Played().Num();
        player->StartPowerupEffects(c.kind);
        EXPECT_EQ(wzClientEffect::Played().Num(), played);
        EXPECT_EQ(Effect(player->*c.handle), first);
    }
    // Buy mode keeps the arena slot out of it.
    EXPECT_EQ(Effect(player->arenaPowerupEffect), nullptr);
}

// A damage boost given outside buy mode ("give", a map item) shows its effect all the same.
TEST_F(PlayerEffectsTest, ADamageBoostShowsItsEffectOutsideBuyMode) {
    hxPlayer* player = Player();
    ASSERT_NE(player, nullptr);
    player->health = 100;
    player->StartPowerupEffects(POWERUP_KIND_DAMAGE_BOOST);
    // The same handle as in buy mode. The arena doubler plays an effect of the same name but is
    // kept in arenaPowerupEffect, so the name alone would not tell them apart.
    wzClientEffect* boost = Effect(player->damageBoostEffect);
    ASSERT_NE(boost, nullptr);
    EXPECT_STREQ(boost->EffectName(), "fx/doubler");
}

// The body keeps the skin its spawn gave it and gibs into the one "skin_gibskin" names.
TEST_F(PlayerEffectsTest, TheSpawnSkinIsTheBodysAndTheGibSkinIsLookedUpOnce) {
    hxPlayer* player = Spawn<hxPlayer>({{"skin", "skins/body"}, {"skin_gibskin", "skins/gibbed"}});
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->bodySkin, nullptr);
    EXPECT_STREQ(player->bodySkin->GetName(), "skins/body");
    ASSERT_NE(player->gibSkin, nullptr);
    EXPECT_STREQ(player->gibSkin->GetName(), "skins/gibbed");
    hxPlayer* plain = Spawn<hxPlayer>({});
    ASSERT_NE(plain, nullptr);
    // SkinDecls makes a skin for any name, even an empty one, so a null here shows that a player
    // without the key is given no gib skin at all.
    EXPECT_EQ(plain->gibSkin, nullptr);
}

// A team boost bought for a dead player shows once the player lives again.
TEST_F(PlayerEffectsTest, BuyModeEffectsWaitingForADeadPlayerStartWithItsNewLife) {
    BuyMode();
    hxPlayer* player = Player();
    ASSERT_NE(player, nullptr);
    // They start at the body's origin joint.
    hxTestSkeleton skeleton({{"origin"}, {"Hips", 0}, {"Chest", 1}, {"Head", 2}, {"neckcontrol", 2}});
    hxAnimator* animator = player->AnimatorOf();
    ASSERT_NE(animator, nullptr);
    ASSERT_NE(skeleton.Bind(*animator), nullptr);
    // The joint keys must name joints of the skeleton bound above, and they are set before Init is
    // called.
    player->spawnArgs.Set("joint_hips", "Hips");
    player->spawnArgs.Set("joint_chest", "Chest");
    player->spawnArgs.Set("joint_head", "Head");
    player->health = 0;
    // Ammo regeneration is left out on purpose, so that the last check can show that Init starts
    // only what was waiting.
    for (int kind : {POWERUP_KIND_REGENERATION, POWERUP_KIND_DAMAGE_BOOST}) player->StartPowerupEffects(kind);
    ASSERT_TRUE(player->regenEffectPending);
    ASSERT_TRUE(player->damageBoostEffectPending);
    player->health = 100;
    // The test makes no further call to StartPowerupEffects, so the effects found below were
    // started by Init, which also clears their flags.
    player->Init();
    EXPECT_FALSE(player->regenEffectPending);
    EXPECT_FALSE(player->damageBoostEffectPending);
    wzClientEffect* guard = Effect(player->regenEffect);
    ASSERT_NE(guard, nullptr);
    EXPECT_STREQ(guard->EffectName(), "fx/guard");
    wzClientEffect* doubler = Effect(player->damageBoostEffect);
    ASSERT_NE(doubler, nullptr);
    EXPECT_STREQ(doubler->EffectName(), "fx/doubler");
    // Nothing was waiting for the ammo regeneration.
    EXPECT_EQ(Effect(player->ammoRegenEffect), nullptr);
}

TEST_F(PlayerEffectsTest, TheLastOfQuadAndRegenerationSetsTheCrawlEffect) {
    hxPlayer* player = Player();
    ASSERT_NE(player, nullptr);
    // The two starts get different times, 5000 and 6000, so the stored time shows which of them
    // wrote it last.
    gameLocal.gameTime = 5000;
    player->StartPowerupEffects(POWERUP_KIND_QUAD);
    ASSERT_NE(player->crawlEffect, nullptr);
    EXPECT_STREQ(player->crawlEffect->GetName(), "fx/quadcrawl");
    EXPECT_EQ(player->crawlEffectKind, 0);
    EXPECT_EQ(player->crawlEffectTime, 5000);
    gameLocal.gameTime = 6000;
    // Quad damage and regeneration write the same three fields, so the later start replaces
    // effect, kind and time together, though quad damage was never stopped.
    player->StartPowerupEffects(POWERUP_KIND_REGENERATION);
    ASSERT_NE(player->crawlEffect, nullptr);
    EXPECT_STREQ(player->crawlEffect->GetName(), "fx/regen");
    EXPECT_EQ(player->crawlEffectKind, 2);
    EXPECT_EQ(player->crawlEffectTime, 6000);
}

TEST_F(PlayerEffectsTest, InvisibilityShowsItsSkinAndSomeKindsStartNothing) {
    hxPlayer* player = Player();
    ASSERT_NE(player, nullptr);
    player->StartPowerupEffects(POWERUP_KIND_INVISIBILITY);
    ASSERT_NE(player->powerupSkin, nullptr);
    EXPECT_STREQ(player->powerupSkin->GetName(), "skins/invisible");

    // Plain numbers, a negative one among them: each has to be accepted and leave no effect and no
    // model behind.
    for (int kind : {11, 13, 14, -1, 16}) {
        SCOPED_TRACE(kind);
        const int played = wzClientEffect::Played().Num();
        player->StartPowerupEffects(kind);
        EXPECT_EQ(wzClientEffect::Played().Num(), played);
        EXPECT_EQ(ModelsBoundTo(player), 0);
    }
}

TEST_F(PlayerEffectsTest, FlagModelsAreUnseenByTheirCarrierAndRemovedByName) {
    hxPlayer* player = Player();
    ASSERT_NE(player, nullptr);
    player->StartPowerupEffects(POWERUP_KIND_MARINE_FLAG);
    // Two models for one flag: the pole and the flag itself, each from its own entity definition.
    ASSERT_EQ(ModelsBoundTo(player), 2);
    for (hxLinkNode<wzClientEntity>* node = player->clientEntities.Next(); node != &player->clientEntities;
         node = node->Next()) {
        auto* model = static_cast<wzClientModel*>(node->Owner());
        // One above the entity number: the player with number 0 gives 1, so a selector left at
        // zero fails this check.
        EXPECT_EQ(model->renderEntity.viewSelectors[0], player->entityNumber + 1);
        EXPECT_TRUE(model->renderEntity.noShadow);
        EXPECT_TRUE(model->renderEntity.noSelfShadow);
        EXPECT_EQ(model->BindMasterEntity(), player);
    }
    // The pole's origin is turned by its angles: 8 forward under a yaw of 90 is 8 to the left.
    const hxVec3 pole = AttachedOriginOf(player, "mp_ctf_flag_pole");
    // The turn gives 8 times the cosine of 90 degrees, which is not exactly zero in floating
    // point, hence the tolerance.
    EXPECT_NEAR(pole.x, 0.0f, 1e-4f);
    EXPECT_NEAR(pole.y, 8.0f, 1e-4f);
    EXPECT_NEAR(pole.z, 0.0f, 1e-4f);

    // The definition's name is in lower case, so this also shows that case does not matter. Only
    // the pole goes, and 2 models become 1.
    player->RemoveClientModel("MP_CTF_FLAG_POLE");
    EXPECT_EQ(ModelsBoundTo(player), 1);
    player->StartPowerupEffects(POWERUP_KIND_ONE_FLAG);
    EXPECT_EQ(ModelsBoundTo(player), 2);
    // Takes every bound model whatever its definition, unlike the removal by name above.
    player->RemoveClientModels();
    EXPECT_EQ(ModelsBoundTo(player), 0);
    // A missing name and a name without a definition both give 0 instead of a model.
    EXPECT_EQ(player->AttachClientModel(nullptr, nullptr), 0);
    EXPECT_EQ(player->AttachClientModel("no_such_model", nullptr), 0);
}

TEST_F(PlayerEffectsTest, AfterAStalePeriodEveryActivePowerupStartsAgain) {
    hxPlayer* player = Player();
    ASSERT_NE(player, nullptr);
    // One bit for each kind. Guard is set here but never started by the test, so its effect can
    // only come from the restart reading this mask.
    player->inventory.powerups = (1 << POWERUP_KIND_HASTE) | (1 << POWERUP_KIND_GUARD);
    player->StartPowerupEffects(POWERUP_KIND_HASTE);
    // A copy, because the restart writes a new handle into the player.
    const hxEntityHandle before = player->hasteEffect;
    // Drops the haste just started, so that the count of 2 below covers the restart alone.
    wzClientEffect::Played().Clear();
    gameLocal.frameNum = 77;
    player->OnSnapshotResumed();
    // Both again, the still-running haste included.
    ASSERT_EQ(wzClientEffect::Played().Num(), 2);
    EXPECT_EQ(wzClientEffect::Played()[0].name, hxStr("fx/haste"));
    EXPECT_EQ(wzClientEffect::Played()[1].name, hxStr("fx/guard"));
    // A different spawn id proves that a new effect was made, not that the running one was kept.
    EXPECT_NE(player->hasteEffect.GetSpawnId(), before.GetSpawnId());
    EXPECT_EQ(player->teleportFrame, 77);
    // The smoothed origin is set to where the body is now, so nothing of the place before the gap
    // is left in it.
    EXPECT_EQ(player->smoothedOrigin, player->physicsObj.OriginOf(0));
}

namespace {

// A weapon that counts the restarts of its idle sound.
class IdleCountingWeapon : public wzWeapon {
public:
    // Only counts and does not call the base class, so no sound is started.
    void StartIdleSound() override { idleStarts++; }
    int idleStarts = 0;
};

}  // namespace

// The weapon's idle sound starts again with the snapshots.
TEST_F(PlayerEffectsTest, AfterAStalePeriodTheWeaponsIdleSoundStartsAgain) {
    hxPlayer* player = Player();
    ASSERT_NE(player, nullptr);
    player->OnSnapshotResumed();   // no weapon: nothing to restart
    // A local object, not a spawned entity. The player outlives it, so its weapon pointer has to
    // be cleared before the test ends.
    IdleCountingWeapon held;
    player->weapon = &held;
    player->OnSnapshotResumed();
    player->weapon = nullptr;
    // Exactly one although the snapshots resumed twice, since the first time the player held no
    // weapon.
    EXPECT_EQ(held.idleStarts, 1);
}
