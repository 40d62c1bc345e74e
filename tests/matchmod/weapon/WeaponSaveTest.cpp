// The weapon's save record: the flag sets as three bytes built from their masks, lowest byte
// first, read back through them; the whole record round trip with its owner and rebuilt
// attack data; and damaged records.
#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "matchmod/game/SaveGame.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/weapon/WeaponFixture.h"

#include <vector>

namespace {

class WeaponSaveTest : public WeaponFixture {
protected:
    std::vector<uint8_t> SavedWeapon(const wzWeapon& saved) {
        return Saved([&](hxSaveGame& save) {
            save.AddObject(player);
            saved.Save(&save);
        });
    }
    // A new weapon restored from the bytes with the player as object 1; false after an error.
    bool RestoreInto(wzWeapon& into, const std::vector<uint8_t>& bytes) {
        hxFile_Memory file("save");
        file.SetData(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
        hxRestoreGame restore(&file);
        restore.AddObject(player);
        try {
            into.Restore(&restore);
        } catch (const hxException&) {
            return false;
        }
        return !restore.Failed();
    }
};

TEST_F(WeaponSaveTest, FlagSetsAreThreeBytesOfTheirNamedBits) {
    ASSERT_NE(MakeTest({}), nullptr);
    struct Case {
        uint8_t flagsA;
        uint16_t flagsB;
        uint8_t bytes[3];
        uint16_t restoredB;
    };
    const Case cases[] = {
        {0, 0, {0, 0, 0}, 0},
        {WFA_ATTACK_HELD | WFA_OWNER_ZOOMED, WFB_ALT_HITSCAN | WFB_HAS_WINDUP, {0x81, 0x01, 0x01},
         WFB_ALT_HITSCAN | WFB_HAS_WINDUP},
        {0xFF, WFB_HIDING | WFB_IN_CINEMATIC | WFB_ZOOM_HIDES_CROSSHAIR, {0xFF, 0x4C, 0x00},
         WFB_HIDING | WFB_IN_CINEMATIC | WFB_ZOOM_HIDES_CROSSHAIR},
        // Bits no mask names are not written.
        {0, 0xFE80 | WFB_SILENT_FIRE, {0x00, 0x20, 0x00}, WFB_SILENT_FIRE},
    };
    for (const Case& c : cases) {
        weapon->flagsA = c.flagsA;
        weapon->flagsB = c.flagsB;
        const std::vector<uint8_t> bytes = SavedWeapon(*weapon);
        ASSERT_GE(bytes.size(), 3u);
        EXPECT_EQ(bytes[0], c.bytes[0]);
        EXPECT_EQ(bytes[1], c.bytes[1]);
        EXPECT_EQ(bytes[2], c.bytes[2]);
        wzTestWeapon restored;
        ASSERT_TRUE(RestoreInto(restored, bytes));
        EXPECT_EQ(restored.flagsA, c.flagsA);
        // The attack data is rebuilt: the hitscan bits come from the definitions, not the save.
        EXPECT_EQ(restored.flagsB, c.restoredB & uint16_t(~(WFB_HITSCAN | WFB_ALT_HITSCAN)));
    }
    // Unnamed bits read from a file are dropped too.
    std::vector<uint8_t> bytes = SavedWeapon(*weapon);
    bytes[1] = 0x80;
    bytes[2] = 0xFE;
    wzTestWeapon restored;
    ASSERT_TRUE(RestoreInto(restored, bytes));
    EXPECT_EQ(restored.flagsB, 0);
}

TEST_F(WeaponSaveTest, TheRecordComesBackWithItsOwnerModelsAndAttackData) {
    decls.DefineEntity("hitscan_rail", {{"damage", "80"}});
    player->inventory.ammo[1] = 20;
    player->spawnArgs.Set("def_weapon0", "weapon_test");
    wzTestWeapon* test = MakeTest({{"clipSize", "8"}, {"ammoRequired", "1"}, {"ammoType", "ammo_shells"},
                                   {"fireRate", "0.2"}, {"def_hitscan", "hitscan_rail"}, {"mtr_icon", "gfx/icon"}});
    ASSERT_NE(test, nullptr);
    test->barrelJointView = 3;
    test->flashlightJointWorld = 7;
    test->lightHandles[wzWeapon::LIGHT_GUI] = -1;
    test->lights[wzWeapon::LIGHT_GUI].lightRadius = hxVec3(64, 64, 64);
    test->kickAngles = hxAngles(1, 2, 3);
    test->animDoneTime[4] = 1234;
    test->SetState("Fire", 2);
    const std::vector<uint8_t> bytes = SavedWeapon(*test);

    wzTestWeapon restored;
    ASSERT_TRUE(RestoreInto(restored, bytes));
    EXPECT_EQ(restored.owner, player);
    EXPECT_EQ(restored.ViewModel(), view);
    EXPECT_EQ(restored.WorldModel(), world);
    EXPECT_EQ(restored.barrelJointView, 3);
    EXPECT_EQ(restored.flashlightJointWorld, 7);
    EXPECT_EQ(restored.fireRate, 200);
    EXPECT_EQ(restored.altFireRate, 200);
    EXPECT_EQ(restored.clipSize, 8);
    EXPECT_EQ(restored.ammoClip, 8);
    EXPECT_EQ(restored.kickAngles, hxAngles(1, 2, 3));
    EXPECT_EQ(restored.animDoneTime[4], 1234);
    EXPECT_EQ(restored.lights[wzWeapon::LIGHT_GUI].lightRadius, hxVec3(64, 64, 64));
    EXPECT_STREQ(restored.icon.Text(), "gfx/icon");
    EXPECT_NE(restored.flagsB & WFB_HITSCAN, 0);
    EXPECT_NE(restored.projectileDict.FindKey("damage"), nullptr);
    EXPECT_EQ(restored.nextAttackTime, 0);
    EXPECT_TRUE(restored.stateThread.CurrentStateIs("Fire"));
    // Saving the restored weapon gives the same bytes.
    EXPECT_EQ(SavedWeapon(restored), bytes);
}

TEST_F(WeaponSaveTest, ShortAndDamagedRecordsEndInAnError) {
    ASSERT_NE(MakeTest({}), nullptr);
    // The record alone, without what the writer adds when it closes.
    hxFile_Memory file;
    std::vector<uint8_t> bytes;
    {
        hxSaveGame save(&file);
        weapon->Save(&save);
        const auto* data = reinterpret_cast<const uint8_t*>(file.GetDataPtr());
        bytes.assign(data, data + file.Length());
    }
    wzTestWeapon whole;
    ASSERT_TRUE(RestoreInto(whole, bytes));
    for (const size_t length : {size_t(0), size_t(2), size_t(40), bytes.size() / 2, bytes.size() - 1}) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(length));
        wzTestWeapon restored;
        EXPECT_FALSE(RestoreInto(restored, cut)) << length;
    }
}

}  // namespace
