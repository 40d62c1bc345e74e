// Explodable entities: hidden until activated; the radius damage with the activator as inflictor
// and attacker and the explodable left out, the shader parameters, the targets, the removal two
// seconds later, and a second activation that repeats it all.
#include "matchmod/mapents/Explodable.h"
#include "tests/matchmod/mapents/TriggerFixture.h"

#include <string>

namespace {

// Activates an explodable beside witness entities, which record the damage, inflictors and
// activations that reach them. The helper Explodable() spawns it at a fixed place with "w1" as its
// target and resolves that target by hand, so the tests spawn w1 first. The clock starts at 3000
// in every test and is moved by the tests, because both the time stamp in the shader parameters
// and the delayed removal are measured against it.
class ExplodableTest : public TriggerFixture {
protected:
    void SetUp() override {
        TriggerFixture::SetUp();
        // The radius of 128 takes in w1, which stands 80 units from the explosion, and leaves out
        // the hero, about 707 units away.
        decls.DefineEntity("damage_blast", {{"damage", "40"}, {"radius", "128"}});
        gameLocal.gameTime = 3000;
    }
    hxExplodable* Explodable(const Pairs& keys) {
        Pairs all = {{"name", "boom"}, {"origin", "0 0 64"}, {"target", "w1"}};
        all.insert(all.end(), keys.begin(), keys.end());
        auto* boom = Make<hxExplodable>(all);
        // A failed spawn is handed back as null, so that the test can report it instead of
        // crashing here.
        if (boom != nullptr) boom->ResolveTargets();
        return boom;
    }
};

TEST_F(ExplodableTest, ActivationShowsItDamagesAroundFiresTheTargetsAndRemovesItLater) {
    const struct {
        const char* name;
        Pairs keys;
        size_t hits;
    } cases[] = {
        {"with a damage definition", {{"def_damage", "damage_blast"}}, 1},
        {"without one: only seen and heard", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hxTestWitness* w1 = Witness("w1", "0 80 64");
        hxTestWitness* hero = Witness("hero", "500 500 64");
        hxExplodable* boom = Explodable(c.keys);
        ASSERT_NE(boom, nullptr);
        EXPECT_TRUE(boom->IsConcealed());
        boom->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(hero));
        EXPECT_FALSE(boom->IsConcealed());
        // The count must hold before damage[0] and inflictors[0] are read, hence ASSERT.
        ASSERT_EQ(w1->damage.size(), c.hits);
        if (c.hits > 0) {
            EXPECT_EQ(w1->damage[0], "damage_blast");
            // The activator is the inflictor (and the attacker).
            EXPECT_EQ(w1->inflictors[0], "hero");
        }
        ASSERT_EQ(w1->activations.size(), 1u);
        EXPECT_EQ(w1->activations[0].second, "hero");
        const float* parms = boom->renderEntity.shaderParms;
        for (int i = 0; i < 4; i++) EXPECT_EQ(parms[i], 1.0f) << i;
        // Minus the activation time in seconds: 3000 ms gives -3.
        EXPECT_FLOAT_EQ(parms[4], -3.0f);
        EXPECT_EQ(parms[5], 0.0f);

        const hxEntityHandle handle(boom);
        // Up to 16 ms before the removal is due the entity must still exist; the Tick that follows
        // carries the clock to the due time.
        gameLocal.gameTime += hxExplodable::REMOVE_DELAY_MSEC - 16;
        hxEvent::ServiceEvents();
        EXPECT_NE(handle.GetEntity(), nullptr);
        Tick();
        EXPECT_EQ(handle.GetEntity(), nullptr);
        // The next case spawns witnesses under the same names, and it needs the clock back at 3000
        // for the expected -3.
        delete w1;
        delete hero;
        gameLocal.gameTime = 3000;
    }
}

TEST_F(ExplodableTest, TheExplodableItselfTakesNoneOfItsDamage) {
    hxTestWitness* w1 = Witness("w1", "0 80 64");
    hxExplodable* boom = Explodable({{"def_damage", "damage_blast"}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}});
    // With a box, health and the damage flag it could be hurt by a blast; without them the
    // unchanged health would prove nothing.
    boom->SetFlag(EF_TAKEDAMAGE, true);
    boom->health = 100;
    boom->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    EXPECT_EQ(boom->health, 100);
    // The witness was hit, so the blast did take place, even with no activator.
    EXPECT_EQ(w1->damage.size(), 1u);
}

TEST_F(ExplodableTest, ASecondActivationRepeatsTheExplosion) {
    hxTestWitness* w1 = Witness("w1", "0 80 64");
    hxExplodable* boom = Explodable({{"def_damage", "damage_blast"}});
    const hxEntityHandle handle(boom);
    boom->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    gameLocal.gameTime = 4000;
    boom->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    EXPECT_EQ(w1->damage.size(), 2u);
    EXPECT_EQ(w1->activations.size(), 2u);
    // The stamp follows the latest activation: 4000 ms gives -4, no longer the -3 of the first.
    EXPECT_FLOAT_EQ(boom->renderEntity.shaderParms[4], -4.0f);
    // The first removal, due at 5000, takes it.
    gameLocal.gameTime = 5000;
    hxEvent::ServiceEvents();
    EXPECT_EQ(handle.GetEntity(), nullptr);
}

}  // namespace
