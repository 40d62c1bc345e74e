// The force base: the force list in creation order, notifications in list order, the list freed
// at game shutdown, and the class in the registry.
#include "matchmod/physics/Force.h"
#include "tests/matchmod/game/GameFixture.h"

#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::string> heard;

struct NamedForce : hxForce {
    explicit NamedForce(std::string n) : name(std::move(n)) {}
    void ForgetPhysics(const hxPhysics*) override { heard.push_back(name); }
    std::string name;
};

using ForceTest = GameFixture;

TEST_F(ForceTest, TheListKeepsCreationOrderAndNotifiesInIt) {
    heard.clear();
    const auto* gone = reinterpret_cast<const hxPhysics*>(&heard);
    hxForce::NotifyPhysicsRemoved(gone);   // no forces: nothing happens
    EXPECT_TRUE(heard.empty());
    {
        NamedForce a("a");
        auto* b = new NamedForce("b");
        NamedForce c("c");
        delete b;   // the others keep their order
        ASSERT_EQ(hxForce::ForceList().Num(), 2);
        EXPECT_EQ(hxForce::ForceList()[0], &a);
        EXPECT_EQ(hxForce::ForceList()[1], &c);
        hxForce::NotifyPhysicsRemoved(gone);
        EXPECT_EQ(heard, (std::vector<std::string>{"a", "c"}));
        // Game shutdown empties the list; a force destroyed afterwards changes nothing.
        hxForce::ClearForceList();
        EXPECT_EQ(hxForce::ForceList().NumAllocated(), 0);
    }
    EXPECT_EQ(hxForce::ForceList().Num(), 0);
}

TEST_F(ForceTest, TheClassIsRegisteredAndItsFactoryMakesAListedForce) {
    const hxClassType* type = hxClass::GetClass("hxForce");
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->superType->className, "hxClass");
    hxClass* made = type->create();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(hxForce::ForceList().Num(), 1);
    EXPECT_EQ(made->GetClassType(), &hxForce::Type);
    delete made;
    EXPECT_EQ(hxForce::ForceList().Num(), 0);
}

}  // namespace
