// The shipped effect declarations: every one parses into a timeline that shows something, and
// every "fx_" key of the shipped entity definitions names one of them.
#include "framework/decl/DeclEffect.h"
#include "framework/decl/DeclEntityDef.h"
#include "tests/framework/decl/DeclFixture.h"

#include <set>
#include <string>

TEST_F(DeclManagerTest, EveryShippedEffectParsesAndEveryEffectKeyNamesOne) {
    PutDefaultData();
    dm.Init();
    dm.RegisterDeclType("model", DECL_MODELDEF, [] { return new hxDecl; });
    dm.RegisterDeclFolder("def", ".def", DECL_ENTITYDEF, false, false);
    ASSERT_TRUE(warnings().empty()) << warnings().front();

    // The declarations the effect files hold, before any key asks for one.
    std::set<std::string> declared;
    const int effects = dm.GetNumDecls(DECL_EFFECT);
    for (int i = 0; i < effects; i++) {
        const auto* effect = static_cast<const wzDeclEffect*>(dm.DeclByIndex(DECL_EFFECT, i, true));
        ASSERT_NE(effect, nullptr);
        EXPECT_FALSE(effect->IsImplicit()) << effect->GetName();
        EXPECT_GT(effect->Segments().Num(), 0) << effect->GetName();
        EXPECT_GT(effect->Length(), 0.0f) << effect->GetName();
        declared.insert(effect->GetName());
    }
    EXPECT_TRUE(warnings().empty()) << warnings().front();

    std::set<std::string> named;
    const int defs = dm.GetNumDecls(DECL_ENTITYDEF);
    for (int i = 0; i < defs; i++) {
        const auto* def = static_cast<const hxDeclEntityDef*>(dm.DeclByIndex(DECL_ENTITYDEF, i, true));
        for (const hxKeyValue* kv = def->dict.MatchPrefix("fx_"); kv != nullptr; kv = def->dict.MatchPrefix("fx_", kv)) {
            EXPECT_EQ(declared.count(kv->Value().Text()), 1u)
                << def->GetName() << " " << kv->Key().Text() << " names " << kv->Value().Text();
            named.insert(kv->Value().Text());
        }
    }
    EXPECT_GE(named.size(), 25u);
    // The keys the player, a weapon, a projectile, an item and a flag play through.
    const struct {
        const char* def;
        const char* key;
    } played[] = {
        {"player_marine", "fx_teleport"},          {"player_marine", "fx_quaddamage"},
        {"player_marine", "fx_ctf_marine_flag_world"}, {"weapon_machinegun", "fx_muzzleflash"},
        {"projectile_rocket", "fx_impact"},        {"projectile_rocket", "fx_fly"},
        {"item_health_small", "fx_respawn"},       {"powerup_haste", "fx_idle"},
        {"monster_turret", "fx_shieldHit"},        {"vehicle_buggy", "fx_death"},
    };
    for (const auto& p : played) {
        const auto* def = static_cast<const hxDeclEntityDef*>(dm.FindType(DECL_ENTITYDEF, p.def, false));
        ASSERT_NE(def, nullptr) << p.def;
        EXPECT_EQ(declared.count(def->dict.GetString(p.key)), 1u) << p.def << " " << p.key;
    }
}
