// A running map saved through the game interface and loaded back: entity numbers, spawn
// identifiers and game state return; a changed program or a damaged file gives nothing back.
#include "framework/files/File.h"
#include "matchmod/player/Player.h"
#include "matchmod/ai/AI.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Event.h"
#include "tests/matchmod/SmallMapFixture.h"
#include "tests/support/RenderDecls.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestDeclManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Entities told apart by their class names in the save's object list.
#define SAVE_ORDER_ENTITY(name)               \
    class name : public hxEntity {            \
        HX_CLASS_PROTOTYPE(name)              \
    };                                        \
    HX_CLASS_DECLARATION(hxEntity, name)
SAVE_ORDER_ENTITY(SaveOrderMaster)
SAVE_ORDER_ENTITY(SaveOrderFirst)
SAVE_ORDER_ENTITY(SaveOrderDeep)
SAVE_ORDER_ENTITY(SaveOrderLate)
#undef SAVE_ORDER_ENTITY

// The class names of the object list, which follows the build number.
std::vector<std::string> ObjectListOf(const std::vector<uint8_t>& bytes) {
    auto readInt = [&bytes](size_t at) {
        int32_t value = 0;
        if (at + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + at, 4);
        return value;
    };
    std::vector<std::string> names;
    const int32_t count = readInt(4);
    size_t at = 8;
    for (int32_t i = 0; i < count && at + 4 <= bytes.size(); i++) {
        const int32_t length = readInt(at);
        at += 4;
        if (length < 0 || at + size_t(length) > bytes.size()) break;
        names.emplace_back(reinterpret_cast<const char*>(bytes.data() + at), size_t(length));
        at += size_t(length);
    }
    return names;
}

class SaveGameFileTest : public SmallMapFixture {
protected:
    void SetUp() override {
        SmallMapFixture::SetUp();
        PutMap("saved", {{{"classname", "worldspawn"}},
                         {{"classname", "info_player_deathmatch"}, {"name", "spot"}, {"origin", "0 0 0"}},
                         {{"classname", "light"}, {"name", "lamp"}},
                         {{"classname", "light"}, {"name", "lamp2"}}});
        ASSERT_EQ(Load("maps/saved"), "");
    }

    std::vector<uint8_t> SaveNow() {
        hxFile_Memory file;
        gameLocal.WriteSaveGame(&file);
        const auto* data = reinterpret_cast<const uint8_t*>(file.GetDataPtr());
        return std::vector<uint8_t>(data, data + file.Length());
    }

    // The reader's answer; throws the game error of a damaged file.
    bool LoadNow(const std::vector<uint8_t>& bytes) {
        hxFile_Memory file("save");
        file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
        return gameLocal.InitFromSaveGame("maps/saved", &renderWorld, &file);
    }

    struct Slot {
        int number;
        int32_t spawnId;
        std::string className;
        bool operator==(const Slot&) const = default;
    };
    std::vector<Slot> Slots() const {
        std::vector<Slot> slots;
        for (int i = 0; i < MAX_GENTITIES; i++) {
            if (gameLocal.entities[i] != nullptr) {
                slots.push_back({i, gameLocal.spawnIds[i], gameLocal.entities[i]->GetClassname()});
            }
        }
        return slots;
    }
};

TEST_F(SaveGameFileTest, ALoadedSaveHasTheSameEntityNumbersAndSpawnIds) {
    gameLocal.gameTime = 1234;
    gameLocal.serverInfo.Set("si_name", "saved server");
    // As a frame would: a loaded map's entities show themselves at once, so the state saved
    // again is that of entities that did.
    for (hxEntity* e = gameLocal.spawnedEntities.First(); e != nullptr; e = e->spawnNode.NextOwner()) {
        e->SubmitVisuals();
    }
    const std::vector<Slot> before = Slots();
    ASSERT_GE(before.size(), 4u);
    const std::vector<uint8_t> bytes = SaveNow();
    EXPECT_EQ(bytes[0], SAVE_BUILD_NUMBER & 0xff);
    gameLocal.gameTime = 0;
    ASSERT_TRUE(LoadNow(bytes));
    EXPECT_EQ(Slots(), before);
    EXPECT_EQ(gameLocal.gameTime, 1234);
    EXPECT_EQ(gameLocal.gameState, GAMESTATE_ACTIVE);
    EXPECT_STREQ(gameLocal.serverInfo.GetString("si_name"), "saved server");
    EXPECT_EQ(gameLocal.world, gameLocal.entities[WORLD_ENTITY_NUM]);
    int spawned = 0;
    for (hxEntity* e = gameLocal.spawnedEntities.First(); e != nullptr; e = e->spawnNode.NextOwner()) spawned++;
    EXPECT_EQ(spawned, static_cast<int>(before.size()));
    // Once the restore's own events ran, the loaded game saves to the same bytes.
    hxEvent::ServiceEvents();
    const std::vector<uint8_t> again = SaveNow();
    EXPECT_EQ(again.size(), bytes.size());
    const auto mismatch = std::mismatch(again.begin(), again.end(), bytes.begin(), bytes.end());
    EXPECT_TRUE(mismatch.first == again.end()) << "first difference at byte " << (mismatch.first - again.begin());
}

// A bind team is listed from its master in chain order: members bound to members, and members
// with numbers below the master's, come right after it.
TEST_F(SaveGameFileTest, ABindTeamIsListedAfterItsMasterInChainOrder) {
    auto* master = Spawn<SaveOrderMaster>({{"spawn_entnum", "100"}});
    auto* first = Spawn<SaveOrderFirst>({{"spawn_entnum", "40"}});
    auto* deep = Spawn<SaveOrderDeep>({{"spawn_entnum", "50"}});
    auto* late = Spawn<SaveOrderLate>({{"spawn_entnum", "30"}});
    ASSERT_TRUE(master != nullptr && first != nullptr && deep != nullptr && late != nullptr);
    first->AttachTo(master, true);
    deep->AttachTo(first, true);
    late->AttachTo(master, true);
    std::vector<std::string> chain;
    for (hxEntity* e = master; e != nullptr; e = e->NextTeamMember()) chain.emplace_back(e->GetClassname());
    ASSERT_EQ(chain, (std::vector<std::string>{"SaveOrderMaster", "SaveOrderFirst", "SaveOrderDeep", "SaveOrderLate"}));

    const std::vector<std::string> names = ObjectListOf(SaveNow());
    const auto at = std::find(names.begin(), names.end(), "SaveOrderMaster");
    ASSERT_NE(at, names.end());
    ASSERT_GE(names.end() - at, 4);
    EXPECT_EQ(std::vector<std::string>(at, at + 4), chain);
    // Each listed once.
    for (const std::string& name : chain) EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
}

TEST_F(SaveGameFileTest, TheAIRegistryAndTheLastAlertComeBack) {
    hxEntity* lamp = gameLocal.FindEntity("lamp");
    ASSERT_NE(lamp, nullptr);
    gameLocal.lastAIAlertEntity.Set(lamp);
    gameLocal.lastAIAlertEntityTime = 777;
    gameLocal.lastAIAlertActorTime = 555;
    aiRegistry.chatterTimes[1][5] = 4321;
    // Only this sphere: doors spawned outside a match add theirs.
    aiRegistry.avoids.Clear();
    aiRegistry.avoids.Append({hxVec3(16.0f, -8.0f, 4.0f), 48.0f, 1});
    const std::vector<uint8_t> bytes = SaveNow();
    aiRegistry.chatterTimes[1][5] = 0;
    aiRegistry.avoids.Clear();
    gameLocal.lastAIAlertEntity = hxEntityHandle();
    gameLocal.lastAIAlertEntityTime = gameLocal.lastAIAlertActorTime = 0;
    ASSERT_TRUE(LoadNow(bytes));
    ASSERT_NE(gameLocal.FindEntity("lamp"), nullptr);
    EXPECT_EQ(gameLocal.lastAIAlertEntity.GetEntity(), gameLocal.FindEntity("lamp"));
    EXPECT_EQ(gameLocal.lastAIAlertActor.GetEntity(), nullptr);
    EXPECT_EQ(gameLocal.lastAIAlertEntityTime, 777);
    EXPECT_EQ(gameLocal.lastAIAlertActorTime, 555);
    EXPECT_EQ(aiRegistry.chatterTimes[1][5], 4321);
    ASSERT_EQ(aiRegistry.avoids.Num(), 1);
    EXPECT_EQ(aiRegistry.avoids[0].origin, hxVec3(16.0f, -8.0f, 4.0f));
    EXPECT_EQ(aiRegistry.avoids[0].radius, 48.0f);
    EXPECT_EQ(aiRegistry.avoids[0].team, 1);
    aiRegistry.Clear();
}

// A save loaded again and again on the running map gives back the render handles of the map it
// replaces: the world holds one map's worth of definitions however often it is loaded.
TEST_F(SaveGameFileTest, LoadingASaveAgainOnTheRunningMapKeepsTheRenderHandlesOfOneMap) {
    // Outlives the map, which the fixture shuts down after the test.
    static hxTestModelManager models;
    models.Define("models/box.mesh").AddBox(hxBounds(hxVec3(-8, -8, 0), hxVec3(8, 8, 16)), nullptr);
    hxRenderModelManager* const savedModels = renderModelManager;
    renderModelManager = &models;
    smallmap::Pairs worldspawn = {{"classname", "worldspawn"}};
    std::vector<smallmap::Pairs> ents = {worldspawn, {{"classname", "info_player_deathmatch"}, {"origin", "0 0 0"}}};
    for (int i = 0; i < 20; i++) {
        ents.push_back({{"classname", "light"}, {"name", "box" + std::to_string(i)}, {"model", "models/box.mesh"},
                        {"origin", std::to_string(32 * i) + " 0 0"}});
    }
    PutMap("saved", ents, 2);
    ASSERT_EQ(Load("maps/saved"), "");
    for (hxEntity* e = gameLocal.spawnedEntities.First(); e != nullptr; e = e->spawnNode.NextOwner()) {
        e->SubmitVisuals();
    }
    const int shown = renderWorld.NumEntityDefs();
    ASSERT_GE(shown, 20);
    const std::vector<uint8_t> bytes = SaveNow();
    for (int load = 0; load < 3; load++) {
        ASSERT_TRUE(LoadNow(bytes)) << load;
        hxEvent::ServiceEvents();
        EXPECT_EQ(renderWorld.NumEntityDefs(), shown) << load;
        EXPECT_LE(renderWorld.EntityDefSlots(), shown + 1) << load;
    }
    gameLocal.ShutdownMap();
    EXPECT_EQ(renderWorld.NumEntityDefs(), 0);
    renderModelManager = savedModels;
}

// The view's global material goes with the save; a restored entity that never thinks again
// is placed from its restored physics at once, not from its stale render copy.
TEST_F(SaveGameFileTest, TheGlobalMaterialAndEveryEntitysVisualsComeBack) {
    hxTestDeclManager materials;
    materials.entityDefs = &decls;
    hxDeclManager* const savedDecls = declManager;
    declManager = &materials;
    const hxMaterial* fade = declManager->FindMaterial("textures/fade", true);
    ASSERT_NE(fade, nullptr);
    gameLocal.SetGlobalMaterial(fade);
    hxEntity* lamp = gameLocal.FindEntity("lamp");
    ASSERT_NE(lamp, nullptr);
    const hxVec3 placed = lamp->physics->OriginOf();
    lamp->renderEntity.origin = placed + hxVec3(500.0f, 0.0f, 0.0f);
    lamp->thinkFlags &= ~TH_UPDATEVISUALS;
    lamp->numPVSAreas = 0;
    const std::vector<uint8_t> bytes = SaveNow();
    gameLocal.SetGlobalMaterial(nullptr);
    ASSERT_TRUE(LoadNow(bytes));
    EXPECT_EQ(gameLocal.GetGlobalMaterial(), fade);
    lamp = gameLocal.FindEntity("lamp");
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->renderEntity.origin, placed);
    EXPECT_EQ(lamp->numPVSAreas, -1);
    // No material saved reads back as none.
    gameLocal.SetGlobalMaterial(nullptr);
    const std::vector<uint8_t> none = SaveNow();
    gameLocal.SetGlobalMaterial(fade);
    ASSERT_TRUE(LoadNow(none));
    EXPECT_EQ(gameLocal.GetGlobalMaterial(), nullptr);
    declManager = savedDecls;
}

TEST_F(SaveGameFileTest, AChangedProgramMakesTheLoadAnswerFalse) {
    std::vector<uint8_t> bytes = SaveNow();
    // Past the build number and the object list lies the program's block, which ends in the
    // checksum of its statements.
    size_t at = 4;
    int32_t count = 0;
    std::memcpy(&count, bytes.data() + at, 4);
    at += 4;
    for (int i = 0; i < count; i++) {
        int32_t length = 0;
        std::memcpy(&length, bytes.data() + at, 4);
        at += 4 + static_cast<size_t>(length);
    }
    uint8_t checksum[4];
    const uint32_t value = gameLocal.program.StatementChecksum();
    for (int i = 0; i < 4; i++) checksum[i] = static_cast<uint8_t>(value >> (8 * i));
    const auto found = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), checksum, checksum + 4);
    ASSERT_NE(found, bytes.end());
    *found ^= 1;
    EXPECT_FALSE(LoadNow(bytes));
    EXPECT_TRUE(Slots().empty());
    EXPECT_NE(gameLocal.gameState, GAMESTATE_ACTIVE);
}

TEST_F(SaveGameFileTest, ADamagedSaveEndsTheLoadWithNothingHalfBuilt) {
    const std::vector<uint8_t> bytes = SaveNow();
    for (size_t cut = 5; cut < bytes.size(); cut += bytes.size() / 37) {
        const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(ErrorOf([&] { LoadNow(part); }).empty()) << cut;
        EXPECT_TRUE(Slots().empty()) << cut;
        EXPECT_EQ(gameLocal.spawnedEntities.First(), nullptr) << cut;
    }
    // An entity slot pointing at an object that is no entity.
    std::vector<uint8_t> wrong = bytes;
    EXPECT_TRUE(LoadNow(bytes));
    EXPECT_EQ(ErrorOf([&] {
                  wrong.back() ^= 1;
                  LoadNow(wrong);
              }).rfind("File synchronisation problem", 0),
              0u);
    EXPECT_TRUE(Slots().empty());
}

TEST_F(SaveGameFileTest, CheckSaveRunsWithoutASyncError) {
    hxDict args;
    args.Set("spawn_entnum", "0");
    ASSERT_NE(gameLocal.SpawnEntityType(hxPlayer::Type, &args), nullptr);
    ASSERT_NE(gameLocal.GetLocalPlayer(), nullptr);
    EXPECT_EQ(ErrorOf([] { gameLocal.CheckSave(); }), "");
}

}  // namespace

namespace {

// The save notice reaches the local player's HUD unless the mode asks for a quiet save.
TEST_F(SaveGameFileTest, ModeTwoSavesWithoutTheNotice) {
    decls.DefineEntity("player_marine", {{"spawnclass", "hxPlayer"}});
    decls.DefineEntity("player_marine_mp", {{"spawnclass", "hxPlayer"}});
    gameLocal.SpawnPlayer(0);
    gameLocal.localClientNum = 0;
    hxPlayer* player = static_cast<hxPlayer*>(gameLocal.entities[0]);
    ASSERT_NE(player, nullptr);
    hxStateGui hud;
    player->hud = &hud;
    const struct {
        int mode;
        size_t notices;
    } cases[] = {{2, 0}, {0, 1}, {1, 2}};
    for (const auto& c : cases) {
        hxFile_Memory file;
        gameLocal.WriteSaveGame(&file, c.mode);
        EXPECT_EQ(size_t(std::count(hud.namedEvents.begin(), hud.namedEvents.end(), "saveMessage")), c.notices)
            << c.mode;
    }
    player->hud = nullptr;
}

}  // namespace
