// The weapon classes' save records: each class level follows the framework's once and comes
// back byte for byte (handles as spawn ids, joints as numbers, the napalm gun's slides field by
// field); a record cut short is refused without harm.
#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/weapon/WeaponBlaster.h"
#include "matchmod/weapon/WeaponHyperblaster.h"
#include "matchmod/weapon/WeaponMachinegun.h"
#include "matchmod/weapon/WeaponNailgun.h"
#include "matchmod/weapon/WeaponNapalmGun.h"
#include "matchmod/weapon/WeaponRailgun.h"
#include "matchmod/weapon/WeaponShotgun.h"
#include "tests/matchmod/weapon/GunFixture.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Saves a weapon into a memory file, restores the bytes into a fresh object and saves that again,
// so a lost or reordered field shows up as a difference. Saved and Restored each register the
// player before the record itself, which keeps the object lists of both sides in step. Record
// sizes are taken per class level, by stopping the save at a chosen base type. SetUp has to name
// the test definition in the player's slot before a weapon is restored.
class WeaponClassesSaveTest : public GunFixture {
protected:
    void SetUp() override {
        GunFixture::SetUp();
        Model({"battery", "drum", "pins", "cyl0", "cyl1"}, {{"raise", 4}, {"idle", 20}});
        // A restored weapon finds its definition again through its owner's slot.
        player->spawnArgs.Set("def_weapon0", "weapon_class_test");
    }
    // With upTo given, the save starts at that type instead of the object's own, so the levels
    // below it are missing from the result. The length is read while the hxSaveGame still lives,
    // so the count covers what was written up to that moment.
    std::vector<uint8_t> Saved(const hxClass& object, const hxClassType* upTo = nullptr) {
        hxFile_Memory file;
        int length = 0;
        {
            hxSaveGame save(&file);
            save.AddObject(player);
            save.CallSave_r(upTo != nullptr ? upTo : object.GetClassType(), &object);
            length = file.Length();
        }
        const auto* data = reinterpret_cast<const uint8_t*>(file.GetDataPtr());
        return std::vector<uint8_t>(data, data + length);
    }
    // A refusal can arrive in two ways, as an exception or as the restore's failed flag; both come
    // back as false. The target may then hold part of the record.
    bool Restored(hxClass& into, const std::vector<uint8_t>& bytes) {
        hxFile_Memory file("save");
        file.SetData(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
        hxRestoreGame restore(&file);
        restore.AddObject(player);
        try {
            restore.CallRestore_r(into.GetClassType(), &into);
        } catch (const hxException&) {
            return false;
        }
        return !restore.Failed();
    }
};

TEST_F(WeaponClassesSaveTest, EachClassLevelComesBackByteForByte) {
    struct Case {
        const char* className;
        Pairs keys;
        size_t classBytes;   // what the class level writes between its two sync markers
    };
    // The sums follow the fields in writing order. The napalm gun writes five groups of 4 + 16 + 4
    // = 24 bytes and two more values, 128 in all; the shotgun writes 0, so its level is just the
    // markers. A new saved field must be added to its sum here.
    const Case cases[] = {
        {"wzWeaponMachinegun", {{"spreadZoom", "0.5"}}, 4 + 1},
        {"wzWeaponBlaster", {{"chargeTime", "1"}, {"chargeGlow", "0.1 0.9"}}, 4 + 4 + 8 + 1 + 4},
        {"wzWeaponShotgun", {{"hitscans", "9"}}, 0},
        {"wzWeaponHyperblaster", {{"joint_view_battery", "battery"}}, 4 + 1},
        {"wzWeaponRailgun", {}, 4},
        {"wzWeaponNailgun", {{"joint_view_drum", "drum"}, {"drumSpeed", "2"}}, 4 * 4 + 1 + 4 * 3 + 4 * 5 + 4 * 2 + 4},
        {"WeaponNapalmGun", {{"cylinder_joint1", "cyl1"}, {"cylinder_offset1", "3"}},
         5 * (4 + 4 * 4 + 4) + 4 + 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        Pairs keys = c.keys;
        keys.emplace_back("clipSize", "10");
        wzWeapon* gun = MakeGun<wzWeapon>(c.className, keys);
        ASSERT_NE(gun, nullptr);
        // Values a fresh object would not hold by itself, so a restore that skipped these fields
        // could not pass by luck.
        if (gun->IsType(wzWeaponNailgun::Type)) {
            auto* nailgun = static_cast<wzWeaponNailgun*>(gun);
            nailgun->guideEnt.SetSpawnId(0x12345);
            nailgun->guideEffect.SetSpawnId(0x54321);
            nailgun->guideLocked = true;
        }
        if (gun->IsType(WeaponNapalmGun::Type)) {
            static_cast<WeaponNapalmGun*>(gun)->cylinderInterpolations[1].Init(100.0f, 500.0f, 0.25f, 3.0f);
        }
        const std::vector<uint8_t> bytes = Saved(*gun);
        // Serves twice: as the part of the size that the class does not add, and as the offset
        // where the byte comparison begins.
        const size_t framework = Saved(*gun, &wzWeapon::Type).size();
        // The class's fields and the two sync markers around them, written once.
        const size_t marker = Saved(*gun, &hxClass::Type).size() / 2;
        EXPECT_EQ(bytes.size(), framework + c.classBytes + 2 * marker);

        // Created from the type without a spawn, so the saved values can come from nothing but the
        // record.
        std::unique_ptr<hxClass> restored(gun->GetClassType()->create());
        ASSERT_NE(restored, nullptr);
        ASSERT_TRUE(Restored(*restored, bytes));
        const std::vector<uint8_t> again = Saved(*restored);
        ASSERT_EQ(again.size(), bytes.size());
        // Before this offset the two records have to agree in length alone.
        EXPECT_TRUE(std::equal(bytes.begin() + long(framework), bytes.end(), again.begin() + long(framework)));
        if (restored->IsType(wzWeaponNailgun::Type)) {
            const auto* nailgun = static_cast<const wzWeaponNailgun*>(restored.get());
            EXPECT_EQ(nailgun->guideEnt.GetSpawnId(), 0x12345);
            EXPECT_EQ(nailgun->guideEffect.GetSpawnId(), 0x54321);
            // The drum is second in the list given to Model and has number 2, as "cyl1" is fifth
            // and has 5: the listed joints count from 1.
            EXPECT_EQ(nailgun->drumJointView, 2);
            EXPECT_FLOAT_EQ(nailgun->drumMultiplier, 2.0f);
        }
        if (restored->IsType(WeaponNapalmGun::Type)) {
            const auto* napalm = static_cast<const WeaponNapalmGun*>(restored.get());
            EXPECT_EQ(napalm->cylinderInterpolations[1].duration, 500.0f);
            EXPECT_EQ(napalm->cylinderInterpolations[1].endValue, 3.0f);
            EXPECT_EQ(napalm->cylinderJoints[1], 5);
        }
        if (restored->IsType(wzWeaponShotgun::Type)) {
            // Nothing saved: the count is the definition's again.
            EXPECT_EQ(static_cast<const wzWeaponShotgun*>(restored.get())->hitscans, 9);
        }
    }
}

TEST_F(WeaponClassesSaveTest, ARecordCutShortIsRefused) {
    auto* gun = MakeGun<WeaponNapalmGun>("WeaponNapalmGun", {{"clipSize", "10"}});
    ASSERT_NE(gun, nullptr);
    const std::vector<uint8_t> bytes = Saved(*gun);
    // Bytes are taken off the end, where the class's own level lies. Cuts of 1, 4 and 30 end
    // inside its 128 bytes and closing marker; half the record removes far more.
    for (size_t cut : {size_t(1), size_t(4), size_t(30), bytes.size() / 2}) {
        SCOPED_TRACE(cut);
        const std::vector<uint8_t> shorter(bytes.begin(), bytes.end() - long(cut));
        // A new object for each cut, destroyed at the end of the pass, so the destructor also has
        // to cope with a half-filled weapon.
        WeaponNapalmGun restored;
        EXPECT_FALSE(Restored(restored, shorter));
    }
}

}  // namespace
