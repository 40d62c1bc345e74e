// The physics base: gravity and the ground test, the contact-entity list with its dead handles,
// contacts gathered along gravity, leaving the world, and the save record with the checks its
// restore makes on the counts it reads.
#include "framework/files/File.h"
#include "matchmod/game/SaveGame.h"
#include "tests/matchmod/physics/ClipFixture.h"
#include "tests/matchmod/physics/SavedRecord.h"
#include "matchmod/physics/Physics_Base.h"

#include <functional>
#include <vector>

namespace {

// A base with its contacts, contact entities and world bounds in the test's hands.
class OpenBase : public hxPhysics_Base {
public:
    // Puts a contact straight into the list, so the ground tests can be run on chosen normals
    // without a world to touch.
    void AddContact(const hxVec3& normal, int entityNum = 0, int clipId = 0) {
        // The empty braces value-initialize the contact, so the fields not assigned below don't
        // hold leftover stack values when the list is read or saved.
        hxContactInfo c{};
        c.normal = normal;
        c.entityNumber = entityNum;
        c.clipId = clipId;
        contacts.Append(c);
    }
    void AddHandle(const hxEntity* entity) { contactEntities.Append(hxEntityHandle(entity)); }
    // Ignores the id and hands back the member below, so a test moves the object by assigning
    // bounds, with no clip model involved.
    const hxBounds& WorldBoundsOf(int = -1) const override { return bounds; }
    hxBounds bounds = hxBounds::ZERO;
};

class PhysicsBaseTest : public ClipFixture {
protected:
    void SetUp() override {
        // The fixture's own setup comes before the world is loaded. The slab's top lies at z 0,
        // the height the gravity contact test measures from.
        ClipFixture::SetUp();
        LoadWorld({{hxVec3(-512, -512, -16), hxVec3(512, 512, 0)}});
    }
};

TEST_F(PhysicsBaseTest, GroundIsAnyComponentAgainstGravity) {
    OpenBase base;
    base.AssignGravity(hxVec3(0, 0, -1066));
    EXPECT_NEAR(base.GravityDirection().z, -1.0f, 1e-6f);
    struct Case {
        hxVec3 normal;
        bool ground;
    };
    // With gravity down, the component against it is the normal's z: 0.01 is enough for ground,
    // while a wall's 0 and a ceiling's -1 are not.
    const Case cases[] = {{hxVec3(0, 0, 0.01f), true}, {hxVec3(1, 0, 0), false}, {hxVec3(0, 0, -1), false}};
    for (const Case& c : cases) {
        OpenBase one;
        one.AssignGravity(hxVec3(0, 0, -1066));
        // Entity 7 and clip model 2 are matched below against 8 and 3, so a contact that is ground
        // must still be refused for the wrong entity or the wrong id.
        one.AddContact(c.normal, 7, 2);
        SCOPED_TRACE(c.normal.z);
        EXPECT_EQ(one.TouchesGround(), c.ground);
        EXPECT_EQ(one.StandsOnEntity(7), c.ground);
        EXPECT_FALSE(one.StandsOnEntity(8));
        EXPECT_EQ(one.StandsOnClipModel(7, 2), c.ground);
        EXPECT_FALSE(one.StandsOnClipModel(7, 3));
    }

    // Without gravity there is no down: no contact is ground, and no ground normal.
    base.AssignGravity(hxVec3(0, 0, 0));
    // The direction of a zero vector has to come out as zero, not as the result of a division by
    // its length.
    EXPECT_EQ(base.GravityDirection(), hxVec3(0, 0, 0));
    base.AddContact(hxVec3(0, 0, 1));
    base.AddContact(hxVec3(1, 0, 0));
    EXPECT_FALSE(base.TouchesGround());
    EXPECT_EQ(base.AverageGroundNormal(), hxVec3(0, 0, 0));
    // The normals add up to (1, 0, 1), whose length is the square root of 2, so each component is
    // 0.7071 once normalized; a plain mean would give 0.5.
    const hxVec3 average = base.AverageContactNormal();
    EXPECT_NEAR(average.x, 0.70710677f, 1e-6f);
    EXPECT_NEAR(average.z, 0.70710677f, 1e-6f);
}

TEST_F(PhysicsBaseTest, TheContactEntityListDropsDeadHandles) {
    hxEntity* a = Spawn<hxEntity>();
    hxEntity* b = Spawn<hxEntity>();
    hxEntity* gone = Spawn<hxEntity>();
    OpenBase base;
    base.AddHandle(gone);
    base.AddHandle(a);
    base.AddHandle(b);
    // AddHandle skips the duplicate check, which is how a gets in twice: the list is now gone, a,
    // b, a.
    base.AddHandle(a);
    // The dead handle sits at the front, so a search for a has to pass it before finding its
    // match.
    delete gone;
    // Already there: not added again, and the dead handle on the way is removed.
    base.NoteContactEntity(a);
    ASSERT_EQ(base.NumContactEntities(), 3);
    EXPECT_EQ(base.ContactEntityAt(0).GetEntity(), a);
    // Only the first live handle of the entity goes.
    base.ForgetContactEntity(a);
    // From a, b, a the first entry went and the order of the rest was kept, leaving b, a.
    ASSERT_EQ(base.NumContactEntities(), 2);
    EXPECT_EQ(base.ContactEntityAt(0).GetEntity(), b);
    EXPECT_EQ(base.ContactEntityAt(1).GetEntity(), a);
    base.NoteContactEntity(b);
    EXPECT_EQ(base.NumContactEntities(), 2);
    hxEntity* c = Spawn<hxEntity>();
    base.NoteContactEntity(c);
    EXPECT_EQ(base.NumContactEntities(), 3);
}

TEST_F(PhysicsBaseTest, GravityContactsAppend) {
    hxEntity* owner = Spawn<hxEntity>();
    OpenBase base;
    base.SetOwnerEntity(owner);
    base.AssignGravity(hxVec3(0, 0, -800));
    base.AssignClipMask(CONTENTS_SOLID);
    hxClipModel model(hxBounds(hxVec3(-8, -8, 0), hxVec3(8, 8, 16)), CONTENTS_SOLID);
    // The model's bottom is at its origin, so it hovers 0.1 above the floor: near enough to count
    // as a contact without starting inside the solid.
    model.origin = hxVec3(0, 0, 0.1f);
    base.GatherGravityContacts(&model);
    const int first = base.ContactCount();
    // Without at least one contact the doubling check below would pass on 0 == 2 * 0.
    ASSERT_GT(first, 0);
    ASSERT_LE(first, 10);
    EXPECT_TRUE(base.TouchesGround());
    // A second gathering without dropping appends after the first.
    base.GatherGravityContacts(&model);
    EXPECT_EQ(base.ContactCount(), 2 * first);
    base.DropContacts();
    EXPECT_EQ(base.ContactCount(), 0);
}

TEST_F(PhysicsBaseTest, LeavingTheWorldIsMoreThan128UnitsOut) {
    hxEntity* owner = Spawn<hxEntity>();
    OpenBase base;
    base.SetOwnerEntity(owner);
    const hxBounds& world = gameLocal.GetWorldBounds(owner);
    struct Case {
        float beyond;
        bool outside;
    };
    // The limit itself still counts as inside: a gap of 128 is not outside, 129 is.
    const Case cases[] = {{0.0f, false}, {128.0f, false}, {129.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beyond);
        // Above the world, and beside it on x.
        const float top = world[1].z + c.beyond;
        // The box's lower face is the one nearest the world, so the gap on z is exactly c.beyond,
        // and x and y stay within the world.
        base.bounds = hxBounds(hxVec3(0, 0, top), hxVec3(1, 1, top + 10));
        EXPECT_EQ(base.LiesOutsideWorld(), c.outside);
        const float left = world[0].x - c.beyond;
        base.bounds = hxBounds(hxVec3(left - 10, 0, 0), hxVec3(left, 1, 1));
        EXPECT_EQ(base.LiesOutsideWorld(), c.outside);
    }
}

TEST_F(PhysicsBaseTest, TheSaveRecordRoundTripsAndItsCountsAreChecked) {
    hxEntity* a = Spawn<hxEntity>();
    OpenBase base;
    base.AssignClipMask(CONTENTS_SOLID | CONTENTS_TRIGGER);
    base.AssignGravity(hxVec3(0, 0, -1066));
    base.AddContact(hxVec3(0, 0, 1), 3, 1);
    base.AddContact(hxVec3(1, 0, 0), 4, -2);
    base.AddHandle(a);
    // The raw spawn id is kept so that the restored handle can be compared as stored, not just by
    // the entity it resolves to.
    const int32_t handle = base.ContactEntityAt(0).GetSpawnId();
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) { base.Save(&save); });

    OpenBase back;
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) { back.Restore(&restore); }));
    EXPECT_EQ(back.ClipMaskOf(-1), CONTENTS_SOLID | CONTENTS_TRIGGER);
    EXPECT_EQ(back.GravityVector(), hxVec3(0, 0, -1066));
    EXPECT_EQ(back.GravityDirection(), base.GravityDirection());
    ASSERT_EQ(back.ContactCount(), 2);
    EXPECT_EQ(back.ContactAt(1).normal, hxVec3(1, 0, 0));
    EXPECT_EQ(back.ContactAt(1).clipId, -2);
    ASSERT_EQ(back.NumContactEntities(), 1);
    EXPECT_EQ(back.ContactEntityAt(0).GetSpawnId(), handle);

    // The owner reference (4), mask (4) and two vectors (24) come before the contact count.
    const size_t contactCount = 4 + 4 + 24;
    // Counted from the end: the record closes with the entity count (4) and its one handle (4).
    // Adding a second handle to the base above would shift this offset.
    const size_t entityCount = bytes.size() - 4 - 4;
    struct Case {
        size_t at;
        int32_t count;
        bool good;
    };
    // The counts 2 and 1 rewrite what is already there and must load, which shows the offsets are
    // right. An entity count of 2 asks for a second handle, but only 4 bytes follow it.
    const Case cases[] = {{contactCount, 2, true},   {contactCount, 3, false},      {contactCount, -1, false},
                          {contactCount, 1 << 30, false}, {entityCount, 1, true}, {entityCount, 2, false},
                          {entityCount, -5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at << " " << c.count);
        std::vector<uint8_t> broken = bytes;
        PutRecordInt(broken, c.at, c.count);
        OpenBase target;
        // This mask differs from the saved one, so a restore that assigned fields before checking
        // the counts would show up below.
        target.AssignClipMask(CONTENTS_TRIGGER);
        const bool restored = RestoredRecord(broken, [&](hxRestoreGame& restore) { target.Restore(&restore); });
        EXPECT_EQ(restored, c.good);
        // A refused record leaves the target as it was.
        if (!c.good) {
            EXPECT_EQ(target.ClipMaskOf(-1), CONTENTS_TRIGGER);
            EXPECT_EQ(target.ContactCount(), 0);
        }
    }
}

}  // namespace
