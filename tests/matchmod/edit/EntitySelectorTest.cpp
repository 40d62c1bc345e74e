// The entity selector: a selected speaker of a missing sound drawn magenta with its arrows and
// label, the nearer of two entities on the view ray selected, one selection per 300 ms, and no
// selection without an edit mode.
#include "matchmod/game/GameCvars.h"
#include "matchmod/mapents/Sound.h"
#include "matchmod/edit/EntitySelector.h"
#include "sound/SoundShader.h"
#include "tests/matchmod/edit/EditPlayerFixture.h"
#include "tests/support/NullDecl.h"

#include <algorithm>
#include <string>

namespace {

// Checks which entities the selector draws, picks and lets go. Drawing is recorded as text lines
// in the render world, and Count tallies those that begin with a given prefix. The tests either
// add an entity to the selection directly or send a ray through SelectEntity, with
// g_editEntityMode deciding whether picking is on. The selector and that variable are shared
// between tests, so tear-down empties the selection and sets the mode to 0 while the player and
// world still exist.
class EntitySelectorTest : public EditPlayerFixture {
protected:
    void TearDown() override {
        EntitySelector().ClearSelectedEntities();
        g_editEntityMode.SetInteger(0);
        EditPlayerFixture::TearDown();
    }
    hxEntity* Box(const char* name, const char* origin) {
        return Spawn<hxEntity>({{"name", name}, {"origin", origin}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}});
    }
    // Searching backwards from position 0 can match only at the start of the line. "bounds " thus
    // counts boxes of any colour, and "bounds 1 0 1 1 |" only the magenta ones.
    int Count(const std::string& prefix) const {
        return int(std::count_if(world.calls.begin(), world.calls.end(),
                                 [&](const std::string& call) { return call.rfind(prefix, 0) == 0; }));
    }
};

// Sound shaders by name, each parsed as the test set it up.
class SpeakerSounds final : public hxNullDeclManager {
public:
    // Reports itself as parsed, so the shaders built on it don't pass for missing sounds.
    struct Parsed final : public hxNullDeclBase {
        hxDeclState GetState() const override { return DECL_STATE_PARSED; }
    };
    // The shaders point at members of this same object, so it must not be copied or moved.
    SpeakerSounds() {
        plain.base = &parsed;
        alternate.base = &parsed;
        withAlternate.base = &parsed;
        withAlternate.altSound = &alternate;
    }
    // Only the exact name "siren" gets the shader with an alternate. Every other name gets the
    // plain one.
    const hxSoundShader* FindSound(const char* name, bool) override {
        return hxStr::Compare(name, "siren") == 0 ? &withAlternate : &plain;
    }
    Parsed parsed;
    hxSoundShader plain, alternate, withAlternate;
};

}  // namespace

TEST_F(EntitySelectorTest, ASpeakerWhoseShaderHasAnAlternateSoundIsMagentaAndAPlainOneIsNot) {
    SpeakerSounds sounds;
    hxDeclManager* saved = declManager;
    declManager = &sounds;
    g_editEntityMode.SetInteger(2);
    for (const char* shader : {"siren", "hum"}) {
        hxSound* speaker = Spawn<hxSound>({{"name", shader}, {"origin", "100 0 16"}, {"s_shader", shader}});
        ASSERT_NE(speaker, nullptr);
        // Starts each round with an empty record, so the counts below belong to one speaker.
        world.calls.clear();
        EntitySelector().DisplayEntities();
        const bool alternate = std::string(shader) == "siren";
        EXPECT_EQ(Count("bounds 1 0 1 1 |"), alternate ? 1 : 0) << shader;
        EXPECT_EQ(Count("bounds "), 1) << shader;
        // The first speaker must be gone before the second round, or two boxes would be drawn
        // where one is expected.
        delete speaker;
    }
    declManager = saved;
}

TEST_F(EntitySelectorTest, ASelectedSpeakerOfAMissingSoundIsMagentaWithArrowsAndItsLabel) {
    hxSound* speaker = Spawn<hxSound>({{"name", "horn"}, {"origin", "100 0 16"}, {"s_shader", "missing"}});
    ASSERT_NE(speaker, nullptr);
    g_editEntityMode.SetInteger(2);
    EntitySelector().AddSelectedEntity(speaker);
    EntitySelector().DisplayEntities();
    EXPECT_EQ(Count("bounds 1 0 1 1 |"), 1);
    EXPECT_EQ(Count("arrow "), 6);
    // The label gives the shader's name first and the entity's name in brackets.
    EXPECT_EQ(Count("text missing ( horn ) |"), 1);
    EXPECT_EQ(Count("text x+ |"), 1);
    EXPECT_NE(speaker->SoundFlags() & 0x10000, 0);
    EntitySelector().ClearSelectedEntities();
    delete speaker;
}

TEST_F(EntitySelectorTest, TheNearerOfTwoOnTheRayIsSelectedOncePerThreeHundredMs) {
    // The farther box is spawned first, so picking the near one can't come from spawn order. All
    // three are centred at height 40, the height of the rays.
    hxEntity* far = Box("far", "300 0 40");
    hxEntity* near = Box("near", "150 0 40");
    hxEntity* aside = Box("aside", "0 200 40");
    ASSERT_NE(far, nullptr);
    ASSERT_NE(near, nullptr);
    ASSERT_NE(aside, nullptr);
    hxEntitySelector& selector = EntitySelector();
    g_editEntityMode.SetInteger(0);
    // In mode 0 the call reports false, even with two boxes on the ray.
    EXPECT_FALSE(selector.SelectEntity(hxVec3(0, 0, 40), hxVec3(1, 0, 0), player));

    g_editEntityMode.SetInteger(6);
    ASSERT_TRUE(selector.ChooseClasses(6));
    gameLocal.gameTime = 10000;
    EXPECT_TRUE(selector.SelectEntity(hxVec3(0, 0, 40), hxVec3(1, 0, 0), player));
    ASSERT_EQ(selector.SelectedEntities().Num(), 1);
    EXPECT_EQ(selector.SelectedEntities()[0], near);
    EXPECT_TRUE(near->HasFlag(EF_EDITOR_SELECTED));
    EXPECT_NE(TestCommon().printed.find("'near'"), std::string::npos);

    // The first pick was at 10000. At 10299 the call still returns true but leaves the selection
    // alone, and at 10300 the next pick goes through.
    gameLocal.gameTime += hxEntitySelector::SELECT_INTERVAL_MS - 1;
    EXPECT_TRUE(selector.SelectEntity(hxVec3(0, 0, 40), hxVec3(0, 1, 0), player));
    EXPECT_EQ(selector.SelectedEntities()[0], near);
    gameLocal.gameTime += 1;
    EXPECT_TRUE(selector.SelectEntity(hxVec3(0, 0, 40), hxVec3(0, 1, 0), player));
    EXPECT_EQ(selector.SelectedEntities()[0], aside);
    // A new pick replaces the old one, and the entity that drops out loses its flag.
    EXPECT_FALSE(near->HasFlag(EF_EDITOR_SELECTED));

    // An entity that leaves the game leaves the selection.
    delete aside;
    EXPECT_EQ(selector.SelectedEntities().Num(), 0);
    delete far;
    delete near;
}
