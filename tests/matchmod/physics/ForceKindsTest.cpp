// The kinds of force: drag, constant, spring (coinciding ends included), the force field with its
// shapes, apply types and filters, the force-field entity's keys, their save records, and the
// figure solver's contact-constraint factory.
#include "matchmod/mapents/Item.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mapents/ForceField.h"
#include "matchmod/physics/Force_Constant.h"
#include "matchmod/physics/Force_Drag.h"
#include "matchmod/physics/Force_Field.h"
#include "matchmod/physics/Force_Spring.h"
#include "matchmod/physics/Physics_AF.h"
#include "matchmod/physics/Physics_Monster.h"
#include "tests/matchmod/physics/ClipFixture.h"
#include "tests/matchmod/physics/SavedRecord.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A body at a pose that keeps the velocities it is given and records the forces it receives.
class RecordingBody : public hxPhysics_Base {
public:
    // Poses and velocities are plain public members handed back as they are, whatever body id is
    // passed, so a test places or moves the body by writing the member.
    const hxVec3& OriginOf(int = 0) const override { return origin; }
    const hxMat3& AxisOf(int = 0) const override { return axis; }
    void AssignLinearVelocity(const hxVec3& v, int = 0) override { linear = v; }
    void AssignAngularVelocity(const hxVec3& v, int = 0) override { angular = v; }
    const hxVec3& LinearVelocityOf(int = 0) const override { return linear; }
    const hxVec3& AngularVelocityOf(int = 0) const override { return angular; }
    // The two lists grow together, so points[i] is where forces[i] was applied. The body id is
    // dropped, and nothing moves the body in response.
    void ApplyForceAt(int, const hxVec3& point, const hxVec3& force) override {
        points.push_back(point);
        forces.push_back(force);
    }
    // The same linear velocity is reported for whichever point is asked about. The angular
    // velocity does not enter, which keeps the damping figures below easy to work out by hand.
    void ImpactInfoAt(int, const hxVec3&, hxImpactInfo* info) const override {
        *info = hxImpactInfo{};
        info->velocity = linear;
    }

    hxVec3 origin{0.0f, 0.0f, 0.0f};
    hxMat3 axis = hxMat3::IDENTITY;
    hxVec3 linear{0.0f, 0.0f, 0.0f};
    hxVec3 angular{0.0f, 0.0f, 0.0f};
    std::vector<hxVec3> points;
    std::vector<hxVec3> forces;
};

// The tolerance is absolute and applies per component, so an expected zero is held to it as
// strictly as a large value.
void ExpectNear(const hxVec3& a, const hxVec3& b, float tolerance) {
    for (int i = 0; i < 3; i++) EXPECT_NEAR(a[i], b[i], tolerance) << "component " << i;
}

class ForceKindsTest : public ClipFixture {
protected:
    void SetUp() override {
        ClipFixture::SetUp();
        // A fixed frame of 16 ms, or 0.016 s. The drag test's expected speed divides by it, so
        // changing one means changing the other.
        gameLocal.frameMsec = 16;
    }
};

TEST_F(ForceKindsTest, DragKeepsItsDampingFractionAndPullsTowardsTheTarget) {
    RecordingBody body;
    body.linear.Set(100, 0, 0);
    hxForce_Drag drag;
    drag.Attach(&body, 0, hxVec3(10, 0, 0));
    // The target is the dragged point itself, so the pull is zero and just the damping is left:
    // 100 times the default 0.5 gives 50.
    drag.AssignDragPosition(drag.DraggedPoint());
    drag.ActOnPhysics(0);
    ExpectNear(body.linear, hxVec3(50, 0, 0), 1e-4f);
    ExpectNear(body.angular, hxVec3(0, 0, 0), 1e-6f);

    // Out of [0, 1) the damping stays.
    drag.AssignDamping(1.0f);
    // One value on either side of the range: 1 is already outside, since the upper end is
    // excluded, and a negative is refused too. The default of 0.5 survives both calls.
    drag.AssignDamping(-0.5f);
    EXPECT_EQ(drag.Damping(), 0.5f);
    drag.AssignDamping(0.0f);
    body.linear.Zero();
    // Zero is a valid damping, so nothing of the old velocity remains. The dragged point is at x =
    // 10 and the target at x = 20; covering 10 units in one 0.016 s frame takes a speed of 625.
    drag.AssignDragPosition(hxVec3(20, 0, 0));
    drag.ActOnPhysics(0);
    ExpectNear(body.linear, hxVec3(10.0f / 0.016f, 0, 0), 1e-2f);

    // The target is still 10 units from the dragged point, so an attached body would be given a
    // velocity again. Staying at zero shows that the force has let go of it.
    drag.ForgetPhysics(&body);
    body.linear.Zero();
    drag.ActOnPhysics(0);
    EXPECT_EQ(body.linear, hxVec3(0, 0, 0));
}

TEST_F(ForceKindsTest, AConstantForceActsAtItsPointUntilItsBodyGoes) {
    RecordingBody body;
    body.origin.Set(0, 0, 100);
    hxForce_Constant force;
    // The position is local to the body. With the origin at (0, 0, 100) and no rotation, (1, 0, 0)
    // becomes the world point (1, 0, 100) checked below.
    force.AssignPosition(&body, 0, hxVec3(1, 0, 0));
    force.AssignForce(hxVec3(0, 0, 5));
    force.ActOnPhysics(0);
    ASSERT_EQ(body.forces.size(), 1u);
    EXPECT_EQ(body.points[0], hxVec3(1, 0, 100));
    EXPECT_EQ(body.forces[0], hxVec3(0, 0, 5));
    force.ForgetPhysics(&body);
    force.ActOnPhysics(0);
    // The count is still the one from the first call: acting without a body applies nothing and
    // does not touch the old pointer.
    EXPECT_EQ(body.forces.size(), 1u);
}

TEST_F(ForceKindsTest, SpringsPullWithTheSquareOfTheirExtension) {
    RecordingBody a;
    RecordingBody b;
    hxForce_Spring spring;
    // Stretching uses the first constant, 2. Damping is 0 so that the spring term stands alone,
    // and the rest length is 10.
    spring.AssignSpring(2.0f, 3.0f, 0.0f, 10.0f);
    for (float extension : {1.0f, 2.0f, 4.0f}) {
        a.forces.clear();
        b.forces.clear();
        // Both ends sit at their body's origin, so the distance beyond the rest length is exactly
        // the extension. Extensions 1, 2 and 4 give forces of 2, 8 and 32; a linear spring would
        // give 2, 4 and 8.
        b.origin.Set(10.0f + extension, 0, 0);
        spring.AssignEnds(&a, 0, hxVec3(0, 0, 0), &b, 0, hxVec3(0, 0, 0));
        spring.ActOnPhysics(0);
        ASSERT_EQ(a.forces.size(), 1u);
        ASSERT_EQ(b.forces.size(), 1u);
        ExpectNear(a.forces[0], hxVec3(2.0f * extension * extension, 0, 0), 1e-3f);   // towards b
        ExpectNear(b.forces[0], -a.forces[0], 1e-6f);
    }
    // A fixed end is its local point in the world and receives nothing.
    a.forces.clear();
    // With no second body the last point is taken as world coordinates. The distance is 12, the
    // extension 2, and the force 2 * 2 * 2 = 8 along +z, towards the fixed end.
    spring.AssignEnds(&a, 0, hxVec3(0, 0, 0), nullptr, 0, hxVec3(0, 0, 12));
    spring.ActOnPhysics(0);
    ASSERT_EQ(a.forces.size(), 1u);
    ExpectNear(a.forces[0], hxVec3(0, 0, 8), 1e-4f);
}

TEST_F(ForceKindsTest, ASpringAtRestLengthOrWithCoincidingEndsOnlyDamps) {
    RecordingBody a;
    RecordingBody b;
    b.origin.Set(10, 0, 0);
    b.linear.Set(5, 0, 0);   // moving apart at 5
    hxForce_Spring spring;
    // The distance of 10 equals the rest length, so the spring term is zero and whatever is
    // applied comes from the damping of 0.5.
    spring.AssignSpring(2.0f, 3.0f, 0.5f, 10.0f);
    spring.AssignEnds(&a, 0, hxVec3(0, 0, 0), &b, 0, hxVec3(0, 0, 0));
    spring.ActOnPhysics(0);
    ASSERT_EQ(a.forces.size(), 1u);
    // Damping force f * 0.5 * (5 * 10) / 100 = (2.5, 0, 0); end 1 gets it, end 2 its opposite.
    ExpectNear(a.forces[0], hxVec3(2.5f, 0, 0), 1e-4f);
    ExpectNear(b.forces[0], hxVec3(-2.5f, 0, 0), 1e-4f);

    // Both ends at one point: no direction, so no damping term and nothing that is not finite.
    a.forces.clear();
    b.forces.clear();
    b.origin.Zero();
    // The rest length drops to 0 along with the distance, so the spring term stays zero. Body b
    // still moves at 5, so the damping would divide zero by a squared length of zero if it were
    // computed.
    spring.AssignSpring(2.0f, 3.0f, 0.5f, 0.0f);
    spring.ActOnPhysics(0);
    ASSERT_EQ(a.forces.size(), 1u);
    for (const hxVec3& f : {a.forces[0], b.forces[0]}) {
        // A NaN compares unequal to everything, itself included, so this exact comparison also
        // fails on a result that is not finite.
        for (int i = 0; i < 3; i++) EXPECT_EQ(f[i], 0.0f);
    }
}

TEST_F(ForceKindsTest, TheSaveRecordsOfConstantAndSpring) {
    hxForce_Constant force;
    force.AssignForce(hxVec3(1, 2, 3));
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) { force.Save(&save); });
    hxForce_Constant back;
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) { back.Restore(&restore); }));
    RecordingBody body;
    // The force was saved without a body, so one is attached before the restored force can act.
    // The force it then applies shows what came through the record.
    back.AssignPhysics(&body);
    back.ActOnPhysics(0);
    ASSERT_EQ(body.forces.size(), 1u);
    EXPECT_EQ(body.forces[0], hxVec3(1, 2, 3));

    hxForce_Spring spring;
    spring.AssignSpring(1, 2, 3, 4);
    const std::vector<uint8_t> springBytes = SavedRecord([&](hxSaveGame& save) { spring.Save(&save); });
    // Sixteen bytes hold the four spring numbers at four bytes apiece and leave no room for the
    // two ends.
    EXPECT_EQ(springBytes.size(), 16u);
    hxForce_Spring untouched;
    // One byte short, the last number cannot be read in full, and the restore has to report
    // failure rather than accept a partial record.
    EXPECT_FALSE(RestoredRecord(std::vector<uint8_t>(springBytes.begin(), springBytes.end() - 1),
                                [&](hxRestoreGame& restore) { untouched.Restore(&restore); }));
}

// Adds a floor, an owner entity and a box-shaped field to the force fixture. The tests set the
// field's shape and filters, call ActOnPhysics by hand and read the velocities of the walkers
// placed in or out of the box.
class ForceFieldTest : public ForceKindsTest {
protected:
    void SetUp() override {
        ForceKindsTest::SetUp();
        LoadWorld({{hxVec3(-512, -512, -16), hxVec3(512, 512, 0)}});
        fieldOwner = Spawn<hxEntity>();
        field.fieldOwner = fieldOwner;
        // The box reaches 100 units each way from (0, 0, 100), so it spans z from 0 to 200, just
        // above the floor. The model is handed to the field and the fixture does not delete it.
        auto* volume = new hxClipModel(hxBounds(hxVec3(-100, -100, -100), hxVec3(100, 100, 100)), 0);
        volume->Place(hxVec3(0, 0, 100), hxMat3::IDENTITY);
        field.AssignClipModel(volume);
    }
    void TearDown() override {
        // The walkers' physics objects go first, so that they too are destroyed before the base
        // fixture's teardown.
        monsters.clear();
        field.AssignClipModel(nullptr);   // before the trace-model cache is cleared
        // gameLocal is shared between tests, so a match flag left on would change which bodies
        // later tests see pushed.
        gameLocal.isMultiplayer = false;
        ForceKindsTest::TearDown();
    }
    // An entity of class T moved by monster physics, at rest at the origin.
    template <typename T = hxEntity>
    hxPhysics_Monster& Walker(const hxVec3& origin) {
        T* entity = Spawn<T>();
        // Held by pointer so that the object stays where it is when the vector grows. Tests keep
        // several of the returned references at once, and the entity is given its address as well.
        monsters.push_back(std::make_unique<hxPhysics_Monster>());
        hxPhysics_Monster& monster = *monsters.back();
        monster.SetOwnerEntity(entity);
        entity->InstallPhysics(&monster);
        monster.SetClipModel(new hxClipModel(hxBounds(hxVec3(-8, -8, 0), hxVec3(8, 8, 32)), CONTENTS_BODY), 1.0f);
        monster.PlaceOrigin(origin);
        return monster;
    }

    hxEntity* fieldOwner = nullptr;
    hxForce_Field field;
    std::vector<std::unique_ptr<hxPhysics_Monster>> monsters;
};

TEST_F(ForceFieldTest, ShapesAndApplyTypes) {
    hxPhysics_Monster& inside = Walker(hxVec3(50, 0, 100));
    // At x = 400 this body is well beyond the volume's limit of 100, so it shows that the field
    // acts on nothing outside its box.
    hxPhysics_Monster& outside = Walker(hxVec3(400, 0, 100));

    // The vector is split into a unit direction, here (0, 1, 0), and a magnitude of 300. The
    // direction outlives later changes of shape, which the impulse part below depends on.
    field.AssignUniform(hxVec3(0, 300, 0));
    EXPECT_EQ(field.Magnitude(), 300.0f);
    field.applyType = APPLY_AS_VELOCITY;
    field.ActOnPhysics(1234);
    ExpectNear(inside.LinearVelocityOf(0), hxVec3(0, 300, 0), 1e-3f);
    EXPECT_EQ(outside.LinearVelocityOf(0), hxVec3(0, 0, 0));
    EXPECT_EQ(field.LastApplyTime(), 1234);

    // The explosion's direction runs from the field's centre to the body's origin.
    field.AssignExplosion(200.0f);
    field.ActOnPhysics(1250);
    // The field's centre is (0, 0, 100), so this is (1, 0, 0). The explosion therefore gives (200,
    // 0, 0) with no trace of the earlier 300 along y: applied as velocity, the field replaces what
    // the body had.
    const hxVec3 radial = hxVec3(50, 0, 100 - 100) / 50.0f;
    ExpectNear(inside.LinearVelocityOf(0), radial * 200.0f, 1e-3f);
    field.AssignImplosion(200.0f);
    field.ActOnPhysics(1266);
    ExpectNear(inside.LinearVelocityOf(0), -radial * 200.0f, 1e-3f);

    // With a random torque an impulse pushes along the field's own direction, whatever its shape.
    inside.AssignLinearVelocity(hxVec3(0, 0, 0));
    field.AssignExplosion(1000.0f);
    field.AssignRandomTorque(5.0f);
    field.applyType = APPLY_AS_IMPULSE;
    field.ActOnPhysics(1282);
    EXPECT_EQ(field.Direction(), hxVec3(0, 1, 0));   // left by the uniform field before
    // An impulse of 1000 changes this body's speed by 10, hence the factor of 0.01. The result is
    // (0, 10, 0) here and (10, 0, 0) once the push is radial.
    ExpectNear(inside.LinearVelocityOf(0), field.Direction() * (1000.0f * 0.01f), 1e-3f);
    // Without it, radially.
    inside.AssignLinearVelocity(hxVec3(0, 0, 0));
    field.AssignRandomTorque(0.0f);
    field.ActOnPhysics(1298);
    ExpectNear(inside.LinearVelocityOf(0), radial * 10.0f, 1e-3f);
}

TEST_F(ForceFieldTest, FiltersForPlayersMonstersAndTheMatch) {
    hxPhysics_Monster& monster = Walker(hxVec3(0, 0, 100));
    field.AssignUniform(hxVec3(0, 0, 50));
    field.applyType = APPLY_AS_VELOCITY;
    // The walker belongs to a plain hxEntity and still passes monsterOnly, so the filter does not
    // ask for an owner of a monster class. With both flags set it is held back, as it is no
    // player.
    const struct {
        bool playerOnly;
        bool monsterOnly;
        bool pushed;
    } cases[] = {{true, false, false}, {false, true, true}, {true, true, false}, {false, false, true}};
    for (const auto& c : cases) {
        // A body that is passed by keeps its velocity, so without this reset the push of an
        // earlier row would show up in a later one.
        monster.AssignLinearVelocity(hxVec3(0, 0, 0));
        field.playerOnly = c.playerOnly;
        field.monsterOnly = c.monsterOnly;
        field.ActOnPhysics(0);
        EXPECT_EQ(monster.LinearVelocityOf(0).z, c.pushed ? 50.0f : 0.0f) << c.playerOnly << c.monsterOnly;
    }

    // In a match items are passed by.
    field.playerOnly = false;
    field.monsterOnly = false;
    // The four bodies stand apart from one another inside the volume, so a missing push comes from
    // the filter and not from the position.
    hxPhysics_Monster& item = Walker<hxItem>(hxVec3(30, 30, 100));
    // So are dead players; live ones are pushed.
    hxPhysics_Monster& dead = Walker<hxPlayer>(hxVec3(-30, 30, 100));
    dead.OwnerEntity()->health = 0;
    hxPhysics_Monster& alive = Walker<hxPlayer>(hxVec3(-30, -30, 100));
    gameLocal.isMultiplayer = true;
    field.ActOnPhysics(0);
    EXPECT_EQ(item.LinearVelocityOf(0), hxVec3(0, 0, 0));
    EXPECT_EQ(dead.LinearVelocityOf(0), hxVec3(0, 0, 0));
    EXPECT_EQ(alive.LinearVelocityOf(0), hxVec3(0, 0, 50));
    // The same item and dead player are pushed as soon as the match flag is off, so the two
    // exceptions hold in multiplayer alone.
    gameLocal.isMultiplayer = false;
    field.ActOnPhysics(0);
    EXPECT_EQ(item.LinearVelocityOf(0), hxVec3(0, 0, 50));
    EXPECT_EQ(dead.LinearVelocityOf(0), hxVec3(0, 0, 50));
}

TEST_F(ForceFieldTest, TheSaveRecordRebuildsTheVolume) {
    field.AssignImplosion(75.0f);
    field.AssignRandomTorque(2.0f);
    field.applyType = APPLY_AS_IMPULSE;
    field.monsterOnly = true;
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) { field.Save(&save); });
    // Both restored fields are locals, so they and the volume rebuilt here are gone before
    // TearDown clears the trace-model cache.
    hxForce_Field back;
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) { back.Restore(&restore); }));
    EXPECT_EQ(back.FieldType(), FIELD_SHAPE_IMPLOSION);
    EXPECT_EQ(back.Magnitude(), 75.0f);
    EXPECT_EQ(back.applyType, APPLY_AS_IMPULSE);
    EXPECT_TRUE(back.monsterOnly);
    ASSERT_NE(back.ClipModel(), nullptr);
    EXPECT_EQ(back.ClipModel()->bounds, field.ClipModel()->bounds);
    hxForce_Field untouched;
    EXPECT_FALSE(RestoredRecord(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1),
                                [&](hxRestoreGame& restore) { untouched.Restore(&restore); }));
    // The failed restore must leave the target as it was built: no volume, and the last apply time
    // of -1 that stands for a field that has not acted.
    EXPECT_EQ(untouched.ClipModel(), nullptr);
    EXPECT_EQ(untouched.LastApplyTime(), -1);
}

TEST_F(ForceFieldTest, TheEntityTakesItsFieldFromItsKeys) {
    // The rows fix which key wins: uniform comes before explosion, and applyForce before
    // applyImpulse. With neither apply key, as in the first row, the field sets velocities.
    const struct {
        std::vector<std::pair<const char*, const char*>> keys;
        int type;
        float magnitude;
        int apply;
    } cases[] = {
        {{{"uniform", "0 0 40"}, {"explosion", "9"}}, FIELD_SHAPE_UNIFORM, 40.0f, APPLY_AS_VELOCITY},
        {{{"explosion", "9"}, {"applyForce", "1"}, {"applyImpulse", "1"}}, FIELD_SHAPE_EXPLOSION, 9.0f, APPLY_AS_FORCE},
        {{{"implosion", "7"}, {"applyImpulse", "1"}}, FIELD_SHAPE_IMPLOSION, 7.0f, APPLY_AS_IMPULSE},
    };
    for (const auto& c : cases) {
        // The second row expects an explosion, which a uniform key left over from the first would
        // override. The loop does not clear the arguments itself, so it relies on them being gone
        // after the spawn.
        for (const auto& [key, value] : c.keys) gameLocal.spawnArgs.Set(key, value);
        gameLocal.spawnArgs.Set("mins", "-10 -10 -10");
        gameLocal.spawnArgs.Set("maxs", "10 10 10");
        gameLocal.spawnArgs.Set("monsterOnly", "1");
        hxForceField* entity = Spawn<hxForceField>();
        ASSERT_NE(entity, nullptr);
        EXPECT_EQ(entity->Field().FieldType(), c.type);
        EXPECT_EQ(entity->Field().Magnitude(), c.magnitude);
        EXPECT_EQ(entity->Field().applyType, c.apply);
        EXPECT_TRUE(entity->Field().monsterOnly);
        EXPECT_FALSE(entity->Field().playerOnly);
        ASSERT_NE(entity->Field().ClipModel(), nullptr);
        EXPECT_EQ(entity->Field().ClipModel()->bounds, hxBounds(hxVec3(-10, -10, -10), hxVec3(10, 10, 10)));
        // The entity names itself as the owner of its field, unlike the fixture above, where the
        // owner is a separate entity.
        EXPECT_EQ(entity->Field().fieldOwner, entity);
        delete entity;
    }
}

TEST(FigureSolverTest, ANewContactIsAOneRowFrameConstraint) {
    auto contact = std::make_unique<hxAFConstraint_Contact>();
    EXPECT_STREQ(contact->name.Text(), "contact");
    EXPECT_EQ(contact->type, CONSTRAINT_CONTACT);
    // The number is pinned next to the name, so inserting or reordering kinds in the enumeration
    // fails here.
    EXPECT_EQ(contact->type, 11);
    // The sizes are asserted before the elements are read, as indexing a matrix of another shape
    // would run outside it.
    for (const hxMatX* j : {&contact->J1, &contact->J2}) {
        ASSERT_EQ(j->GetNumRows(), 1);
        ASSERT_EQ(j->GetNumColumns(), 6);
        for (int c = 0; c < 6; c++) EXPECT_EQ((*j)[0][c], 0.0f);
    }
    for (const hxVecX* v : {&contact->c1, &contact->c2}) {
        ASSERT_EQ(v->GetSize(), 1);
        EXPECT_EQ((*v)[0], 0.0f);
    }
    // The bounds keep the base's six unbounded entries.
    ASSERT_EQ(contact->lo.GetSize(), AF_CONSTRAINT_ROWS);
    EXPECT_EQ(contact->lo[0], -1e30f);
    EXPECT_EQ(contact->hi[0], 1e30f);
    EXPECT_EQ(contact->frictionConstraint, nullptr);
    EXPECT_FALSE(contact->flags.primaryAllowed);
    EXPECT_TRUE(contact->flags.frameConstraint);
    EXPECT_EQ(contact->e[0], AF_CONSTRAINT_EPSILON_VECTOR[0]);
}

}  // namespace
