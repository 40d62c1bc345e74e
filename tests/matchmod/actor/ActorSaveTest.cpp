// The actor's save record: an actor with enemies, a head, attachments and a flashlight restores
// into another and saves again to the same bytes; the saved light handle only says a light
// existed; damaged counts and references refuse the record with nothing linked.
#include "framework/files/File.h"
#include "matchmod/game/SaveGame.h"
#include "tests/matchmod/actor/ActorFixture.h"
#include "tests/support/EngineRecorders.h"

#include <cstring>
#include <vector>

namespace {

class ActorSaveTest : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        gameLocal.renderWorld = &world;
    }
    void TearDown() override {
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        gameLocal.renderWorld = nullptr;
        ActorFixture::TearDown();
    }
    // The actor's own level of the record, with the objects listed in this order.
    static std::vector<uint8_t> Record(const hxActor* actor, const std::vector<const hxClass*>& objects) {
        hxFile_Memory file;
        std::vector<uint8_t> bytes;
        {
            hxSaveGame save(&file);
            for (const hxClass* object : objects) save.AddObject(object);
            actor->Save(&save);
            const auto* data = reinterpret_cast<const uint8_t*>(file.GetDataPtr());
            bytes.assign(data, data + file.Length());
        }
        return bytes;
    }
    static void Restore(hxActor* into, const std::vector<uint8_t>& bytes, const std::vector<hxClass*>& objects) {
        hxFile_Memory file("save");
        file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
        hxRestoreGame restore(&file);
        for (hxClass* object : objects) restore.AddObject(object);
        into->Restore(&restore);
    }
    hxActor* Full() {
        return SpawnActor({{"def_head", "head_plain"}, {"joint_head", "head"}, {"def_attach", "prop_gun"},
                           {"def_attach2", "prop_lamp"}, {"flashlight", "1"}, {"flashlightRadius", "120"},
                           {"joint_flashlight", "head"}, {"damage_zone chest", "spine"}, {"damage_scale chest", "2"}});
    }
    hxRecordingRenderWorld world;
};

TEST_F(ActorSaveTest, AFullActorRestoresIntoAnotherAndSavesAgainToTheSameBytes) {
    hxActor* actor = Full();
    hxActor* first = SpawnActor({{"name", "first"}});
    hxActor* second = SpawnActor({{"name", "second"}});
    hxActor* copy = SpawnActor({{"name", "copy"}});
    ASSERT_TRUE(actor && first && second && copy);
    ASSERT_NE(actor->Head(), nullptr);
    ASSERT_EQ(actor->flashlight.handle, 1);
    actor->AddEnemy(first);
    actor->AddEnemy(second);
    actor->team = 1;
    actor->painKind = "bullet";
    const std::vector<uint8_t> bytes = Record(actor, {actor, first, second});

    // The live light goes first: the copy's restore must make one of its own.
    actor->SetFlashlight(false);
    EXPECT_TRUE(world.lights.empty());
    Restore(copy, bytes, {copy, first, second});
    EXPECT_EQ(copy->enemyList.Num(), 2);
    EXPECT_EQ(copy->enemyList.First(), first);
    EXPECT_EQ(copy->Head(), actor->Head());
    ASSERT_EQ(copy->attachments.size(), 2u);
    EXPECT_EQ(copy->attachments[1].ent.GetEntity(), actor->attachments[1].ent.GetEntity());
    EXPECT_EQ(copy->damageScales[2], 2.0f);
    EXPECT_EQ(copy->team, 1);
    EXPECT_EQ(copy->flashlight.handle, 1);
    EXPECT_EQ(world.lights.size(), 1u);
    EXPECT_EQ(Record(copy, {copy, first, second}), bytes);
}

TEST_F(ActorSaveTest, ASavedHandleOtherThanMinusOneMakesANewLight) {
    hxActor* actor = SpawnActor({{"flashlightRadius", "120"}, {"joint_flashlight", "head"}});
    hxActor* copy = SpawnActor({{"name", "copy"}});
    ASSERT_TRUE(actor && copy);
    // The light's offset of the record: after the joint (-1 when none), the offset and the light.
    for (int32_t handle : {-1, 7, 0}) {
        actor->flashlight.handle = handle;
        const std::vector<uint8_t> bytes = Record(actor, {actor});
        actor->flashlight.handle = -1;
        world.lights.clear();
        copy->flashlight.handle = -1;
        Restore(copy, bytes, {copy});
        EXPECT_EQ(world.lights.size(), handle == -1 ? 0u : 1u) << handle;
        EXPECT_EQ(copy->flashlight.handle, handle == -1 ? -1 : 1) << handle;
    }
}

TEST_F(ActorSaveTest, ADamagedCountOrReferenceRefusesTheRecordWithNothingLinked) {
    hxActor* actor = SpawnActor();
    hxActor* first = SpawnActor({{"name", "first"}});
    hxActor* copy = SpawnActor({{"name", "copy"}});
    ASSERT_TRUE(actor && first && copy);
    actor->AddEnemy(first);
    const std::vector<uint8_t> bytes = Record(actor, {actor, first});
    // team, rank and the 9 floats of the view axis come first; then the enemy count and the
    // first enemy's object index.
    constexpr size_t COUNT_AT = 4 + 4 + 36;
    const struct {
        size_t offset;
        int32_t value;
        const char* error;
    } cases[] = {
        {COUNT_AT, 0x7fffffff, "invalid count"},
        {COUNT_AT, -3, "invalid count"},
        {COUNT_AT + 4, 99, "invalid object index"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> damaged = bytes;
        const uint32_t v = static_cast<uint32_t>(c.value);
        for (int i = 0; i < 4; i++) damaged[c.offset + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
        const std::string error = ErrorOf([&] { Restore(copy, damaged, {copy, first}); });
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(copy->enemyList.Num(), 0);
    }
    // Cut short anywhere, the record is refused and links nothing.
    for (size_t length : {size_t{10}, bytes.size() / 2, bytes.size() - 1}) {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_NE(ErrorOf([&] { Restore(copy, cut, {copy, first}); }), "") << length;
        EXPECT_EQ(copy->enemyList.Num(), 0);
    }
}

}  // namespace
