// The entity registry: automatic and requested numbers, spawn identifiers and handles, the
// client-side registry, and the name hash.
#include "matchmod/edit/EntitySelector.h"
#include "matchmod/player/Player.h"
#include "matchmod/script/Event.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/Thread.h"
#include "matchmod/mapents/StaticEntity.h"
#include "matchmod/mapents/Worldspawn.h"
#include "tests/matchmod/game/GameFixture.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives gameLocal's entity tables through the fixture's Spawn and then reads the counters, slots
// and lists directly. A spawn either takes the number in spawn_entnum or searches upward from
// firstFreeIndex, receives the next spawn identifier, and can then be reached by slot, handle,
// name or definition. Deleting an entity empties its slot, ends its handles and may lower
// firstFreeIndex again. The tests read these counters as absolute values, so the order of spawns
// and deletes inside a test matters. Client entities use tables and a spawn counter of their own,
// with different answers when those run out.
class RegistryTest : public GameFixture {
protected:
    // Fills every automatic number from the first free one up to last.
    std::vector<hxEntity*> FillUpTo(int last) {
        // Each successful spawn moves firstFreeIndex up, which is what ends the loop, so last may
        // not exceed MAX_NORMAL_ENTITY_NUM. The result is in number order: on an empty registry
        // made[i] has number 32 + i.
        std::vector<hxEntity*> made;
        while (gameLocal.firstFreeIndex <= last) made.push_back(Spawn<hxEntity>());
        return made;
    }
};

// Counts its deletions, so the removal of a full registry's newcomer shows.
class CountedClientEntity : public wzClientEntity {
public:
    // The counter is borrowed from the test and must outlive the entity, because the destructor
    // writes to it.
    explicit CountedClientEntity(int* deleted_) : deleted(deleted_) {}
    ~CountedClientEntity() override { ++*deleted; }
    int* deleted;
};

}  // namespace

TEST_F(RegistryTest, AutomaticNumbersStartAt32AndReuseFreedNumbersAbove31) {
    hxEntity* first = Spawn<hxEntity>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->entityNumber, 32);
    // The first identifier handed out is 1 and the counter then stands at the next one, 2.
    EXPECT_EQ(gameLocal.spawnIds[32], 1);
    EXPECT_EQ(gameLocal.GetSpawnCount(), 2);
    // Number 32 is already taken, so this makes 33 to 54 and leaves the search at 55.
    std::vector<hxEntity*> made = FillUpTo(54);
    ASSERT_EQ(gameLocal.firstFreeIndex, 55);
    hxEntity* forty = gameLocal.entities[40];
    // Freeing a number below the search start pulls the start down to it, here from 55 to 40.
    delete forty;
    EXPECT_EQ(gameLocal.firstFreeIndex, 40);
    hxEntity* again = Spawn<hxEntity>();
    EXPECT_EQ(again->entityNumber, 40);
    // The search start moves just one past the number taken, although 41 to 54 are still in use.
    // The next search has to step over them.
    EXPECT_EQ(gameLocal.firstFreeIndex, 41);

    // A client slot leaves the search where it was.
    hxEntity* client = Spawn<hxEntity>({{"spawn_entnum", "20"}});
    ASSERT_NE(client, nullptr);
    const int before = gameLocal.firstFreeIndex;
    delete client;
    EXPECT_EQ(gameLocal.firstFreeIndex, before);
    EXPECT_EQ(gameLocal.entities[20], nullptr);
    // A freed slot holds -1, which no living entity's identifier equals.
    EXPECT_EQ(gameLocal.spawnIds[20], -1);
    // This search starts at 41, passes the occupied numbers up to 54 and ends at 55. Had deleting
    // number 20 lowered the start, the answer would differ.
    EXPECT_EQ(Spawn<hxEntity>()->entityNumber, 55);
}

TEST_F(RegistryTest, ARequestedNumberRaisesTheCountByOneOnly) {
    // numEntities counts entities and is no highest number: taking slot 4094 adds 1 to it and does
    // not raise it to 4095.
    const int count = gameLocal.numEntities;
    hxEntity* world = Spawn<hxWorldspawn>({{"spawn_entnum", "4094"}});
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->entityNumber, WORLD_ENTITY_NUM);
    EXPECT_EQ(gameLocal.numEntities, count + 1);
    EXPECT_EQ(gameLocal.entities[4094], world);
    // The spawn arguments moved into the entity.
    EXPECT_EQ(gameLocal.spawnArgs.Count(), 0);
    EXPECT_STREQ(world->spawnArgs.GetString("spawn_entnum"), "4094");
}

TEST_F(RegistryTest, RequestedNumbersOutsideTheTablesOrOnAnEntityAreRefused) {
    // Number 7 is occupied first, so the last case meets a living entity while the other three
    // miss the range.
    hxEntity* taken = Spawn<hxEntity>({{"spawn_entnum", "7"}});
    ASSERT_NE(taken, nullptr);
    const struct {
        const char* number;
        const char* error;
    } cases[] = {
        {"5000", "hxGameLocal::RegisterEntity: spawn_entnum 5000 is outside 0 - 4095"},
        {"4096", "hxGameLocal::RegisterEntity: spawn_entnum 4096 is outside 0 - 4095"},
        {"-1", "hxGameLocal::RegisterEntity: spawn_entnum -1 is outside 0 - 4095"},
        {"7", "hxGameLocal::RegisterEntity: spawn_entnum 7 is already taken"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        // Both counters are taken before the attempt, since a refused spawn must use up neither a
        // spawn identifier nor a place in the count.
        const int spawnCount = gameLocal.spawnCount;
        const int numEntities = gameLocal.numEntities;
        EXPECT_EQ(Spawn<hxEntity>({{"spawn_entnum", c.number}}), nullptr);
        EXPECT_EQ(TestCommon().errors.back(), c.error);
        EXPECT_EQ(gameLocal.spawnCount, spawnCount);
        EXPECT_EQ(gameLocal.numEntities, numEntities);
        // One entity in the list means that the refused newcomer was not left linked there; only
        // the holder of number 7 remains.
        EXPECT_EQ(gameLocal.spawnedEntities.Num(), 1);
    }
    EXPECT_EQ(gameLocal.entities[7], taken);
}

// The editor's selection forgets every deleted entity, registered or not: a pointer left there
// would be drawn after the entity is gone.
TEST_F(RegistryTest, ADeletedEntityLeavesTheEditorSelectionEvenOutsideTheTables) {
    hxEntity* registered = Spawn<hxEntity>();
    ASSERT_NE(registered, nullptr);
    // Created with plain new, it never passes through RegisterEntity and so keeps NO_ENTITY_NUM.
    // Its removal from the selection cannot depend on having a slot.
    hxEntity* outside = new hxEntity();
    ASSERT_EQ(outside->entityNumber, NO_ENTITY_NUM);
    EntitySelector().AddSelectedEntity(registered);
    EntitySelector().AddSelectedEntity(outside);
    ASSERT_EQ(EntitySelector().SelectedEntities().Num(), 2);
    delete outside;
    delete registered;
    EXPECT_EQ(EntitySelector().SelectedEntities().Num(), 0);
}

TEST_F(RegistryTest, HandlesResolveOnlyWhileTheirEntityLives) {
    EXPECT_EQ(hxEntityHandle().GetEntity(), nullptr);   // handle 0
    hxEntity* entity = Spawn<hxEntity>();
    const hxEntityHandle handle(entity);
    // A handle packs the spawn identifier above the low GENTITYNUM_BITS bits and the entity number
    // into them: identifier 1 and number 32 here.
    EXPECT_EQ(handle.GetSpawnId(), (1 << GENTITYNUM_BITS) | 32);
    EXPECT_EQ(handle.GetEntity(), entity);
    delete entity;
    EXPECT_EQ(handle.GetEntity(), nullptr);
    // The successor gets the same number 32 but a later spawn identifier. The old handle still
    // carries identifier 1, so the comparison fails and it does not resolve to the new entity.
    hxEntity* successor = Spawn<hxEntity>();
    EXPECT_EQ(successor->entityNumber, 32);
    EXPECT_EQ(handle.GetEntity(), nullptr);
    EXPECT_EQ(hxEntityHandle(successor).GetEntity(), successor);
}

TEST_F(RegistryTest, AFullTableRefusesTheNextAutomaticEntity) {
    std::vector<hxEntity*> made = FillUpTo(MAX_NORMAL_ENTITY_NUM);
    // Numbers 32 to 4092 give 4092 - 32 + 1 = 4061 entities. The three slots above them stay
    // empty, as the automatic search does not enter them.
    EXPECT_EQ(made.size(), 4061u);
    EXPECT_EQ(gameLocal.entities[4093], nullptr);
    EXPECT_EQ(gameLocal.entities[4094], nullptr);
    EXPECT_EQ(gameLocal.entities[4095], nullptr);
    EXPECT_EQ(Spawn<hxEntity>(), nullptr);
    EXPECT_EQ(TestCommon().errors.back(), "no free entities");
    // made[100] has number 32 + 100 = 132. One freed slot is enough for the next spawn to succeed.
    delete made[100];
    EXPECT_EQ(Spawn<hxEntity>()->entityNumber, 132);
}

TEST_F(RegistryTest, AFullClientRegistryRemovesTheNewcomerAndWarns) {
    int deleted = 0;
    std::vector<wzClientEntity*> made;
    // Client entities are numbered from 0 with no reserved range, so 4096 of them fill the table
    // up to 4095.
    for (int i = 0; i < MAX_GENTITIES; i++) {
        made.push_back(new wzClientEntity);
        gameLocal.RegisterClientEntity(made.back());
    }
    EXPECT_EQ(made.back()->entityNumber, 4095);
    auto* extra = new CountedClientEntity(&deleted);
    gameLocal.RegisterClientEntity(extra);
    // The newcomer is still alive here, with -1 for its number. Its deletion is seen after the
    // events have run, so the pointer must not be used past ServiceEvents.
    EXPECT_EQ(extra->entityNumber, -1);
    ASSERT_FALSE(TestCommon().warnings.empty());
    EXPECT_EQ(TestCommon().warnings.back(), "hxGameLocal::RegisterClientEntity: no free client entities");
    hxEvent::ServiceEvents();
    EXPECT_EQ(deleted, 1);

    // Freeing slot 10 makes it the one free slot, and the replacement takes it. The table is full
    // again for the memory estimate below.
    delete made[10];
    made[10] = new wzClientEntity;
    gameLocal.RegisterClientEntity(made[10]);
    EXPECT_EQ(made[10]->entityNumber, 10);
    // Every client entity counts the size of the base object, whatever its class.
    EXPECT_EQ(gameLocal.EntityMemoryEstimate(), static_cast<int>(sizeof(wzClientEntity)) * MAX_GENTITIES);
    // The test made these entities and deletes them. Each destructor also unlinks its entity from
    // clientSpawnedEntities, which ends empty.
    for (wzClientEntity* entity : made) delete entity;
    EXPECT_EQ(gameLocal.clientSpawnedEntities.Num(), 0);
}

TEST_F(RegistryTest, TheClientSpawnCountRestartsPast20Bits) {
    // 0x100000 is 1 << 20, the first value that needs a 21st bit. The client counter starts over:
    // identifier 1 is given out and 2 comes next.
    gameLocal.clientSpawnCount = 0x100000;
    wzClientEntity entity;
    gameLocal.RegisterClientEntity(&entity);
    EXPECT_EQ(gameLocal.clientSpawnIds[entity.entityNumber], 1);
    EXPECT_EQ(gameLocal.clientSpawnCount, 2);
    // The same value in the entity counter is an error instead of a restart, and the spawn gives
    // null.
    gameLocal.spawnCount = 0x100000;
    EXPECT_EQ(Spawn<hxEntity>(), nullptr);
    EXPECT_EQ(TestCommon().errors.back(), "hxGameLocal::RegisterEntity: spawn count overflow");
}

TEST_F(RegistryTest, NamesAreFoundIgnoringCaseUnderACaseSensitiveKeyAndAreUnique) {
    hxEntity* door = Spawn<hxEntity>({{"name", "Door1"}});
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(gameLocal.FindEntity("Door1"), door);
    // Another spelling is found only when it hashes to the same key.
    EXPECT_NE(gameLocal.NameHashKey("door1") & 1023, gameLocal.NameHashKey("Door1") & 1023);
    // The first letters differ by 32 and the first position weighs 119, so the keys differ by
    // 3808, which is 736 under the mask 1023. The lookup goes to another chain and never compares
    // the names.
    EXPECT_EQ(gameLocal.FindEntity("door1"), nullptr);
    EXPECT_EQ(gameLocal.FindEntity("nothing"), nullptr);

    // A duplicate name fails the whole spawn, and the hash keeps its first holder.
    EXPECT_EQ(Spawn<hxEntity>({{"name", "Door1"}}), nullptr);
    EXPECT_EQ(TestCommon().errors.back(), "Multiple entities named 'Door1'");
    EXPECT_EQ(gameLocal.FindEntity("Door1"), door);

    // Renaming has to move the hash entry: it leaves the key of the old name and enters under that
    // of the new one.
    door->SetName("Gate");
    EXPECT_EQ(gameLocal.FindEntity("Door1"), nullptr);
    EXPECT_EQ(gameLocal.FindEntity("Gate"), door);
    // Nothing is left under the old name, so there is nothing to remove and the answer is false.
    EXPECT_FALSE(gameLocal.RemoveEntityFromHash("Door1", door));
    delete door;
    EXPECT_EQ(gameLocal.FindEntity("Gate"), nullptr);
}

TEST_F(RegistryTest, TheNameKeyWeighsCharactersAsSigned8BitValues) {
    const char* names[] = {"caf\xC3\xA9", "\xFF\x80\x7F", "plain_name_longer_than_eight"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        uint32_t expected = 0;
        for (size_t i = 0; i < std::strlen(name); i++) {
            // The int8_t cast sign-extends bytes from 0x80 up, whatever the platform's char is,
            // and unsigned arithmetic lets the sum wrap without undefined behaviour. The second
            // name gives -1 * 119 - 128 * 120 + 127 * 121 = -112.
            expected += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(name[i]))) *
                        static_cast<uint32_t>(i + 119);
        }
        EXPECT_EQ(static_cast<uint32_t>(gameLocal.NameHashKey(name)), expected);
        hxEntity* entity = Spawn<hxEntity>({{"name", name}});
        EXPECT_EQ(gameLocal.FindEntity(name), entity);
    }
}

TEST_F(RegistryTest, ClientsDefinitionsAndTargetsAreLookedUp) {
    // Before anything spawns: the definitions are numbered in name order.
    decls.DefineEntity("light", {});
    decls.DefineEntity("func_door", {});
    // With four clients, an empty slot such as 3 gives null, while -1 and 4 fall back to client 0.
    // Numbers 32 and 4095 do not fall back: they give null and the viewer.
    gameLocal.numClients = 4;
    hxEntity* client2 = Spawn<hxPlayer>({{"spawn_entnum", "2"}});
    hxEntity* client0 = Spawn<hxPlayer>({{"spawn_entnum", "0"}});
    hxEntity* viewer = Spawn<hxPlayer>({{"spawn_entnum", "4095"}});
    const struct {
        int client;
        hxEntity* expected;
    } cases[] = {{2, client2}, {3, nullptr}, {32, nullptr}, {4095, viewer}, {-1, client0}, {4, client0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.client);
        EXPECT_EQ(gameLocal.GetClientByNum(c.client), c.expected);
    }

    // Entities are found by the name of their definition, compared without case.
    hxEntity* a = Spawn<hxEntity>({{"classname", "light"}, {"name", "lamp"}});
    hxEntity* b = Spawn<hxEntity>({{"classname", "func_door"}, {"name", "door"}});
    hxEntity* c = Spawn<hxEntity>({{"classname", "light"}});
    // A null start searches from the beginning. Otherwise the search begins after the given
    // entity, so passing the last result steps from lamp over the func_door to the third entity,
    // and then to null.
    EXPECT_EQ(gameLocal.FindEntityUsingDef(nullptr, "LIGHT"), a);
    EXPECT_EQ(gameLocal.FindEntityUsingDef(a, "light"), c);
    EXPECT_EQ(gameLocal.FindEntityUsingDef(c, "light"), nullptr);
    EXPECT_STREQ(client0->DefNameOf(), "*unknown*");

    // Keys match by the prefix "target" without regard to case, which takes in "Target2" and
    // leaves out "other". The value "missing" names no entity and adds no handle, so two remain,
    // in the order of the arguments.
    hxDict args;
    args.Set("target", "door");
    args.Set("Target2", "lamp");
    args.Set("target3", "missing");
    args.Set("other", "door");
    hxList<hxEntityHandle> targets;
    ASSERT_EQ(gameLocal.GetTargets(args, targets, "target"), 2);
    EXPECT_EQ(targets[0].GetEntity(), b);
    EXPECT_EQ(targets[1].GetEntity(), a);
    // Six entities, and the two weapon entities of each of the three players.
    EXPECT_EQ(gameLocal.EntityMemoryEstimate(), 724 * (6 + 2 * 3));
}

// A proxy whose script object was released is handed out again, with the new type, before a new
// "func_static" is spawned; a new one is listed once.
TEST_F(RegistryTest, AReleasedMapTextEntityIsReusedBeforeANewOneIsSpawned) {
    decls.DefineEntity("func_static", {{"spawnclass", "hxStaticEntity"}});
    TestFileSystem().Put("scripts/defs.script", "");
    gameLocal.program.BeginCompile();
    hxThread::Restart();
    // The two object types must be compiled before the first proxy spawns, because each proxy's
    // script object is given one of them by name.
    ASSERT_TRUE(gameLocal.program.CompileText("proxies", "object crate { float weight; };\nobject barrel { float size; };\n",
                                              false))
        << TestCommon().printed;

    hxEntity* first = gameLocal.SpawnEntityFromMapText("crate");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsType(hxStaticEntity::Type));
    EXPECT_STREQ(first->scriptObject.TypeName(), "crate");
    EXPECT_TRUE(first->spawnArgs.GetBool("noclipmodel"));
    ASSERT_EQ(gameLocal.mapTextEntities.Num(), 1);
    EXPECT_EQ(gameLocal.mapTextEntities[0].GetEntity(), first);

    // In use: the next proxy is another entity.
    hxEntity* second = gameLocal.SpawnEntityFromMapText("barrel");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(gameLocal.mapTextEntities.Num(), 2);

    // Removal by name releases the script object but keeps the entity itself, which is why first
    // can still be read afterwards.
    gameLocal.RemoveEntitiesByName(first->name.Text());
    EXPECT_FALSE(first->scriptObject.HasType());
    hxEntity* again = gameLocal.SpawnEntityFromMapText("barrel");
    EXPECT_EQ(again, first);
    EXPECT_STREQ(first->scriptObject.TypeName(), "barrel");
    // Reuse adds no second handle for the same entity.
    EXPECT_EQ(gameLocal.mapTextEntities.Num(), 2);

    while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
    // The entities are gone before the threads, events and program are cleared, since their script
    // objects have types that belong to that program.
    hxThread::Restart();
    hxEvent::ClearEventList();
    gameLocal.program.Clear();
    TestFileSystem().Clear();
}
