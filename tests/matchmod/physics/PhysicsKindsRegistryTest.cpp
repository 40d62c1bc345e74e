// The physics kinds and forces of the moving bodies in the class registry: each is made by name
// under its superclass, and every force made so enters the force list.
#include "matchmod/physics/Force.h"
#include "tests/matchmod/game/GameFixture.h"

#include <memory>
#include <string>

namespace {

using PhysicsKindsRegistryTest = GameFixture;

TEST_F(PhysicsKindsRegistryTest, EachKindIsMadeByNameUnderItsSuperclass) {
    const struct {
        const char* name;
        const char* superclass;
        bool force;
    } cases[] = {
        {"hxPhysics_Monster", "hxPhysics_Actor", false},  {"wzPhysics_Particle", "hxPhysics_Base", false},
        {"hxPhysics_StaticMulti", "hxPhysics", false},    {"hxForce_Drag", "hxForce", true},
        {"hxForce_Constant", "hxForce", true},            {"hxForce_Spring", "hxForce", true},
        {"hxForce_Field", "hxForce", true},               {"hxForceField", "hxEntity", false},
        {"hxItem", "hxEntity", false},                    {"hxAI", "hxActor", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const hxClassType* type = hxClass::GetClass(c.name);
        ASSERT_NE(type, nullptr);
        ASSERT_NE(type->superType, nullptr);
        EXPECT_STREQ(type->superType->className, c.superclass);
        if (!c.force) continue;
        const int before = hxForce::ForceList().Num();
        std::unique_ptr<hxClass> made(hxClass::CreateInstanceByName(c.name));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(hxForce::ForceList().Num(), before + 1);
        EXPECT_EQ(hxForce::ForceList()[before], made.get());
        made.reset();
        EXPECT_EQ(hxForce::ForceList().Num(), before);
    }
}

}  // namespace
