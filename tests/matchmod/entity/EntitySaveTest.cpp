// Entities in a save game: a map with bound, targeted, signalled, hidden and fading entities
// saves, loads with the same state (signal functions found by name, new render handles) and
// saves again to the same bytes; damaged counts and references refuse the whole load.
#include "framework/files/File.h"
#include "matchmod/mapents/Light.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Event.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/Thread.h"
#include "tests/matchmod/SmallMapFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Starts a small map of named entities, puts state on them, and writes and reads whole save games
// in memory. SaveNow turns the running game into bytes and LoadNow starts the game again from
// them, so entity pointers taken before a load are stale and each entity is looked up by name
// again. One test compares the restored state and then two successive saves; the other spoils a
// value before saving, or patches the bytes, and lets RefusedLoad check the error and the empty
// entity table. A refused load leaves no map, so the next case loads it afresh.
constexpr int32_t kMarkedHealth = 0x5A5A1234;

class EntitySaveTest : public SmallMapFixture {
protected:
    void SetUp() override {
        SmallMapFixture::SetUp();
        // The casts of "lamp" and "lamp2" to hxLight rely on this spawn class.
        decls.DefineEntity("light_entity", {{"spawnclass", "hxLight"}});
        PutMap("saved", {{{"classname", "worldspawn"}},
                         {{"classname", "info_player_deathmatch"}, {"name", "spot"}, {"origin", "0 0 0"}},
                         {{"classname", "light_entity"}, {"name", "lamp"}, {"origin", "64 0 0"}},
                         {{"classname", "light_entity"}, {"name", "lamp2"}, {"origin", "0 64 0"}},
                         {{"classname", "light"}, {"name", "crate"}, {"origin", "0 0 32"}},
                         {{"classname", "light"}, {"name", "box"}, {"origin", "0 0 64"}}});
        // The signal's function belongs to the program the map starts with.
        TestFileSystem().Put("scripts/defs.script", "");
        TestFileSystem().Put("scripts/main.script", "float fired;\nvoid on_trigger() { fired = 1; }\n");
        program().Startup("scripts/main.script");
        // Load returns the error text, which is empty on success.
        ASSERT_EQ(Load("maps/saved"), "");
        onTrigger = program().FindFunction("on_trigger");
        ASSERT_NE(onTrigger, nullptr);
    }
    void TearDown() override {
        // Threads and queued events are kept outside the test object, so they are cleared here;
        // one left behind could otherwise reach into the next test.
        hxThread::Restart();
        hxEvent::ClearEventList();
        SmallMapFixture::TearDown();
    }
    static hxProgram& program() { return gameLocal.program; }
    static hxEntity* Named(const char* name) { return gameLocal.FindEntity(name); }

    // Copies the bytes out, because the memory file that holds them dies on return.
    std::vector<uint8_t> SaveNow() {
        hxFile_Memory file;
        gameLocal.WriteSaveGame(&file);
        const auto* data = reinterpret_cast<const uint8_t*>(file.GetDataPtr());
        return std::vector<uint8_t>(data, data + file.Length());
    }
    // An error raised by the load is not caught here; callers wrap the call in ErrorOf to get its
    // text.
    bool LoadNow(const std::vector<uint8_t>& bytes) {
        hxFile_Memory file("save");
        file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
        return gameLocal.InitFromSaveGame("maps/saved", &renderWorld, &file);
    }
    // Walks the entity table and not the spawned list, so an entity that left the list but still
    // holds a slot is counted. RefusedLoad checks the list separately.
    static int LiveEntities() {
        int count = 0;
        for (hxEntity* entity : gameLocal.entities) count += entity != nullptr;
        return count;
    }
    // The load's error; the failed load must leave no entity behind.
    std::string RefusedLoad(const std::vector<uint8_t>& bytes) {
        const std::string error = ErrorOf([&] { LoadNow(bytes); });
        EXPECT_EQ(LiveEntities(), 0);
        EXPECT_EQ(gameLocal.spawnedEntities.First(), nullptr);
        return error;
    }

    // Tests use this pointer only before a load; afterwards they find the function again by name.
    hxScriptFunction* onTrigger = nullptr;
};

TEST_F(EntitySaveTest, AMapWithEntityStateLoadsTheSameAndSavesAgainToTheSameBytes) {
    hxEntity* crate = Named("crate");
    hxEntity* box = Named("box");
    auto* lamp = static_cast<hxLight*>(Named("lamp"));
    auto* lamp2 = static_cast<hxLight*>(Named("lamp2"));
    ASSERT_TRUE(crate && box && lamp && lamp2);
    ASSERT_TRUE(lamp->IsType(hxLight::Type));

    // Makes crate the team master with box as the next member, which the checks after the load
    // expect to find again.
    box->AttachTo(crate, true);
    crate->AppendTarget(box);
    // A handle to a spawn id that no entity holds: entity number 77 in the low bits and 12345
    // above them. It must come back as the same value although it resolves to null.
    hxEntityHandle dead;
    dead.SetSpawnId((12345 << GENTITYNUM_BITS) | 77);
    crate->targets.Append(dead);
    box->Conceal();
    crate->health = 10;
    crate->SetSignal(SIG_TRIGGER, new hxThread(onTrigger), onTrigger);
    crate->numPVSAreas = 2;
    crate->pvsAreas[0] = 0;
    crate->pvsAreas[1] = 3;
    crate->renderEntity.shaderParms[5] = 0.25f;
    // Set before the fade, which starts at the current time: 1000 plus 2.0 seconds ends at 3000.
    gameLocal.gameTime = 1000;
    lamp->FadeOut(2.0f);
    lamp2->masterLight.Set(lamp);
    lamp2->renderLight.shaderParms[7] = 1.0f;
    // Copied now, since crate no longer points to a live entity once the load has replaced the
    // map.
    const int32_t crateSpawnId = gameLocal.spawnIds[crate->entityNumber];

    const std::vector<uint8_t> bytes = SaveNow();
    ASSERT_EQ(ErrorOf([&] { ASSERT_TRUE(LoadNow(bytes)); }), "");
    // Runs the events that are due before the state is checked, so that the next save is taken
    // from a settled map.
    hxEvent::ServiceEvents();

    crate = Named("crate");
    box = Named("box");
    lamp = static_cast<hxLight*>(Named("lamp"));
    lamp2 = static_cast<hxLight*>(Named("lamp2"));
    ASSERT_TRUE(crate && box && lamp && lamp2);
    EXPECT_EQ(gameLocal.spawnIds[crate->entityNumber], crateSpawnId);
    EXPECT_EQ(box->AttachMaster(), crate);
    EXPECT_EQ(box->TeamMaster(), crate);
    EXPECT_EQ(crate->NextTeamMember(), box);
    ASSERT_EQ(crate->targets.Num(), 2);
    EXPECT_EQ(crate->TargetAt(0), box);
    EXPECT_EQ(crate->targets[1], dead);
    EXPECT_EQ(crate->TargetAt(1), nullptr);
    EXPECT_TRUE(box->IsConcealed());
    EXPECT_FALSE(crate->IsConcealed());
    EXPECT_EQ(crate->health, 10);
    // The areas read back are recomputed from the restored physics: the load refreshes every
    // entity's visuals.
    EXPECT_EQ(crate->numPVSAreas, -1);
    // Only the count went back to -1. The list still holds the 3 from the save, which shows that
    // it was read before the refresh.
    EXPECT_EQ(crate->pvsAreas[1], 3);
    EXPECT_EQ(crate->renderEntity.shaderParms[5], 0.25f);
    ASSERT_EQ(crate->NumSignalEntries(SIG_TRIGGER), 1);
    EXPECT_EQ(crate->signals->signal[SIG_TRIGGER][0].function, program().FindFunction("on_trigger"));
    EXPECT_EQ(box->signals, nullptr);
    EXPECT_EQ(lamp->fadeStartTime, 1000);
    EXPECT_EQ(lamp->fadeEndTime, 3000);
    EXPECT_EQ(lamp->fadeEndColor, hxVec4(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(lamp2->MasterLight(), lamp);
    EXPECT_EQ(lamp2->renderLight.shaderParms[7], 1.0f);
    EXPECT_EQ(lamp2->renderLight.prelightModel, nullptr);
    // The render world's handles are made again.
    EXPECT_NE(lamp->lightDefHandle, -1);
    EXPECT_NE(lamp2->lightDefHandle, -1);
    EXPECT_NE(lamp->lightDefHandle, lamp2->lightDefHandle);

    // Refreshed by the load, the map then saves and loads to the same bytes each time.
    const std::vector<uint8_t> again = SaveNow();
    // Only the sizes can agree with the first save: its area count of 2 has become -1 through the
    // load. From the second save on the state is already refreshed, so the bytes must agree too.
    ASSERT_EQ(again.size(), bytes.size());
    ASSERT_EQ(ErrorOf([&] { ASSERT_TRUE(LoadNow(again)); }), "");
    hxEvent::ServiceEvents();
    const std::vector<uint8_t> third = SaveNow();
    ASSERT_EQ(third.size(), again.size());
    // The equal sizes asserted above matter here, because std::mismatch is given no end for the
    // second range and would read past it.
    const auto mismatch = std::mismatch(third.begin(), third.end(), again.begin());
    EXPECT_TRUE(mismatch.first == third.end()) << "first difference at byte " << (mismatch.first - third.begin());
}

// Each damaged value refuses the load with its error and leaves nothing built.
TEST_F(EntitySaveTest, DamagedCountsAndReferencesRefuseTheLoad) {
    hxEntity* crate = Named("crate");
    ASSERT_NE(crate, nullptr);

    // One over the limit of 4, hence the 5 in the message. The count goes back to -1 right after
    // the save, so the live crate never uses a count larger than its array.
    crate->numPVSAreas = MAX_PVS_AREAS + 1;
    std::vector<uint8_t> bytes = SaveNow();
    crate->numPVSAreas = -1;
    EXPECT_EQ(RefusedLoad(bytes), "hxEntity::Restore: 'crate' counts in 5 PVS areas");
    ASSERT_EQ(Load("maps/saved"), "");

    crate = Named("crate");
    hxScriptFunction* fn = program().FindFunction("on_trigger");
    ASSERT_NE(fn, nullptr);
    crate->signals = std::make_unique<hxSignalList>();
    // The "<=" appends one entry more than the limit, 17 in all. The list is filled directly,
    // without SetSignal.
    for (int i = 0; i <= MAX_SIGNAL_THREADS; i++) crate->signals->signal[SIG_TRIGGER].Append(hxSignal{i + 1, fn});
    bytes = SaveNow();
    crate->signals.reset();
    EXPECT_EQ(RefusedLoad(bytes), "hxEntity::Restore: 'crate' has 17 threads on one signal");
    ASSERT_EQ(Load("maps/saved"), "");

    // A function the program no longer has.
    crate = Named("crate");
    // Exists only on this stack and is unknown to the program, so the lookup by name fails during
    // the load. The crate drops its signals after the save and keeps no pointer to it.
    hxScriptFunction gone;
    gone.name = "gone_function";
    crate->SetSignal(SIG_TRIGGER, new hxThread(program().FindFunction("on_trigger")), &gone);
    bytes = SaveNow();
    crate->signals.reset();
    EXPECT_EQ(RefusedLoad(bytes), "Function 'gone_function' not found");
    ASSERT_EQ(Load("maps/saved"), "");

    // The client-entity list naming an object that is no client entity (object 1, an entity):
    // the empty list after the marked health becomes a list of one.
    crate = Named("crate");
    crate->health = kMarkedHealth;
    bytes = SaveNow();
    uint8_t pattern[8] = {};
    // The other four bytes stay zero and match the count of the empty list behind the health. On a
    // little-endian machine the marker lies in memory as 34 12 5A 5A.
    std::memcpy(pattern, &kMarkedHealth, 4);
    const auto at = std::search(bytes.begin(), bytes.end(), pattern, pattern + 8);
    ASSERT_NE(at, bytes.end());
    // Kept as an offset and not as an iterator, because the insert below invalidates iterators
    // into the vector.
    const size_t count = static_cast<size_t>(at - bytes.begin()) + 4;
    bytes[count] = 1;
    const uint8_t index[4] = {1, 0, 0, 0};
    // A count of one needs an entry, so the object index goes in right behind the four count
    // bytes. Without it the load would take the next field for the index and read the rest
    // shifted.
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(count + 4), index, index + 4);
    const std::string error = RefusedLoad(bytes);
    // Searching backwards from position 0 tests for a prefix; the rest of the message, after "is a
    // ", is left open.
    EXPECT_EQ(error.rfind("hxEntity::Restore: client entity 0 of 'crate' is a ", 0), 0u) << error;
}

}  // namespace
