// The built game module, and its twin linked in reverse order, between dlopen and GetGameAPI: its
// module-wide objects as loading left them, read through the module's symbol table, and an unload
// right after the load. The module's engine interface pointers are still null then, so a
// destructor that reached for the engine would crash the test.
#include "matchmod/Game.h"
#include "matchmod/player/IconManager.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/mover/SplineMover.h"
#include "matchmod/mp/StatManager.h"
#include "matchmod/ai/AI.h"
#include "matchmod/ai/AI_pathing.h"
#include "matchmod/ai/AI_routeSearch.h"
#include "matchmod/ai/ObstacleTracker.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/physics/Physics_AF.h"
#include "matchmod/script/Event.h"
#include "tests/matchmod/module/ModuleSymbols.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

// An intrusive list node as it lies in memory: previous, next, owner.
struct RawLinkNode {
    const void* prev;
    const void* next;
    const void* owner;
};
// Unlinked reads real list nodes through this struct, so the two must agree in size.
static_assert(sizeof(RawLinkNode) == sizeof(hxLinkNode<hxEvent>));
// Where an event keeps its list node: after the definition, arguments, time, target and type;
// its flag and small argument block follow.
constexpr size_t kEventLinkOffset = 5 * sizeof(void*);
// With 8-byte pointers the node starts at byte 40. The sum counts one pointer-sized slot for the
// flag and then the argument block, so a member added to hxEvent stops the build here before the
// offset goes wrong.
static_assert(sizeof(hxEvent) == kEventLinkOffset + sizeof(RawLinkNode) + sizeof(void*) + hxEvent::LOCAL_ARG_BYTES);

// A node in no list points to itself both ways. The test must be made on the node's own address in
// the module, since a copy would still point at the original.
bool Unlinked(const void* node) {
    const auto* raw = static_cast<const RawLinkNode*>(node);
    return raw->next == node && raw->prev == node;
}

// Loads one build of the module per parameter and reads its private objects where they lie. An
// object's address is the load base plus the symbol's offset: with the base at 0x10000, a symbol
// at 0x2000 is found at 0x12000.
class ModuleStaticsTest : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // Cleared before the load, so anything the module's constructors print is caught in
        // TearDown.
        TestCommon().Clear();
        offsets = ModuleSymbolOffsets(GetParam(), "bdrBDR");  // data objects only
        handle = dlopen(GetParam(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        getGameAPI = reinterpret_cast<hxGetGameAPIFn>(dlsym(handle, GAME_API_SYMBOL));
        ASSERT_NE(getGameAPI, nullptr);
        Dl_info info{};
        // dladdr names the library that holds the entry point and where it was loaded; it returns
        // 0 when it finds none.
        ASSERT_NE(dladdr(reinterpret_cast<void*>(getGameAPI), &info), 0);
        base = reinterpret_cast<uintptr_t>(info.dli_fbase);
    }
    void TearDown() override {
        if (handle != nullptr) {
            EXPECT_EQ(dlclose(handle), 0);
        }
        // Null means the library is out of memory. The output checks come after this, so they
        // cover the module's destructors too.
        EXPECT_EQ(dlopen(GetParam(), RTLD_NOW | RTLD_NOLOAD), nullptr);
        // Nothing of the module reached the engine's services.
        EXPECT_EQ(TestCommon().printed, "");
        EXPECT_TRUE(TestCommon().warnings.empty());
    }

    // The type is the caller's claim and is not checked against the symbol. A missing symbol
    // records a failure and returns null, so callers must test the result before using it. The
    // object belongs to the module and is valid only until it is closed.
    template <typename T>
    const T* Object(const char* name) {
        const auto at = offsets.find(name);
        if (at == offsets.end()) {
            ADD_FAILURE() << "no symbol " << name;
            return nullptr;
        }
        return reinterpret_cast<const T*>(base + at->second);
    }

    std::map<std::string, uintptr_t> offsets;
    void* handle = nullptr;
    hxGetGameAPIFn getGameAPI = nullptr;
    uintptr_t base = 0;
};

}  // namespace

TEST_P(ModuleStaticsTest, GameCoreMatchAndEventSystemAsLoaded) {
    // A static buffer inside a function, already filled in although GetGameAPI has not been
    // called.
    const char* gameName = Object<char>("(anonymous namespace)::FormGameName()::text");
    ASSERT_NE(gameName, nullptr);
    EXPECT_STREQ(gameName, "RUVU 1.4.2");

    const auto* queue = Object<hxLinkNode<hxEvent>>("(anonymous namespace)::eventQueue");
    const auto* freeList = Object<hxLinkNode<hxEvent>>("(anonymous namespace)::freeEvents");
    ASSERT_TRUE(queue != nullptr && freeList != nullptr);
    EXPECT_TRUE(Unlinked(queue));
    // The free list is empty too: loading builds the pool's events but does not chain them
    // together.
    EXPECT_TRUE(Unlinked(freeList));
    const auto* pool = Object<hxEvent>("(anonymous namespace)::eventPool");
    ASSERT_NE(pool, nullptr);
    int unlinked = 0;
    for (int i = 0; i < hxEvent::MAX_EVENTS; i++) {
        const hxEvent& e = pool[i];
        // The node is reached by offset; the getters cover the definition, the data and the target
        // object.
        if (Unlinked(reinterpret_cast<const uint8_t*>(&e) + kEventLinkOffset) && e.GetEventDef() == nullptr &&
            e.GetData() == nullptr && e.GetObject() == nullptr) {
            unlinked++;
        }
    }
    // Counting gives one failure for the pool instead of thousands, and the literal also fixes its
    // size.
    EXPECT_EQ(unlinked, 8192);

    const auto* icons = Object<hxIconManager>("iconManagerLocal");
    ASSERT_NE(icons, nullptr);
    for (int i = 0; i < ICON_CLIENTS; i++) {
        EXPECT_EQ(icons->chatIcons[i].GetHandle(), -1) << i;
        EXPECT_EQ(icons->teamIcons[i].GetHandle(), -1) << i;
        // Asks for allocated room, not for elements: a list that had reserved memory and stayed
        // empty would fail.
        EXPECT_EQ(icons->iconList[i].NumAllocated(), 0);
    }
    const auto* stats = Object<wzStatManager>("statManagerLocal");
    ASSERT_NE(stats, nullptr);
    // Neither number can be negative, so a sum of 0 means both are 0.
    EXPECT_EQ(stats->statQueue.NumAllocated() + stats->awardQueue.NumAllocated(), 0);
    for (const wzPlayerStats& record : stats->playerStats) {
        EXPECT_EQ(record.endGameAwards.NumAllocated(), 0);
        EXPECT_EQ(record.kills + record.deaths + record.suicides + record.weaponKills[15], 0);
    }
    for (const hxList<hxPlayer*>* list : {&stats->team1Players, &stats->team2Players, &stats->dmPlayers, &stats->spectators}) {
        EXPECT_EQ(list->NumAllocated(), 0);
    }
    EXPECT_EQ(stats->statAllocator.requests, 0);
}

TEST_P(ModuleStaticsTest, PhysicsClipAIAndAnimationAsLoaded) {
    const auto* records = Object<wzObstacleTracker>("obstacleTracker");
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(records->NumRecordsUsed(), 0);
    EXPECT_EQ(records->NumLinksUsed(), 0);
    // Each free entry points at the record of the same index. Zeroed memory would hold null
    // pointers here, so this shows that the tracker's constructor has run.
    for (int i = 0; i < wzObstacleTracker::MAX_RECORDS; i++) EXPECT_EQ(records->freeRecords[i], &records->records[i]);
    for (int i = 0; i < wzObstacleTracker::MAX_LINKS; i++) EXPECT_EQ(records->freeLinks[i], &records->links[i]);
    int empty = 0;
    for (const auto* slot : records->byEntity) empty += slot == nullptr ? 1 : 0;
    // The literal fixes the size of the table as well as its emptiness.
    EXPECT_EQ(empty, 4096);
    const auto* search = Object<wzObstacleRouteSearch>("obstacleRouteSearch");
    ASSERT_NE(search, nullptr);
    EXPECT_FALSE(search->crossingHash.IsAllocated());
    EXPECT_FALSE(search->vertexHash.IsAllocated());
    EXPECT_EQ(search->numNodes, 0);

    const auto* links = Object<hxClipLinkAllocator>("clipLinkAllocator");
    const auto* nodes = Object<wzObstaclePathNodeAllocator>("(anonymous namespace)::pathNodeAllocator");
    ASSERT_TRUE(links != nullptr && nodes != nullptr);
    // All three counts are 0 only when no block has been taken yet.
    EXPECT_EQ(links->NumBlocks() + links->GetTotalCount() + links->GetAllocCount(), 0);
    EXPECT_EQ(nodes->NumBlocks() + nodes->GetTotalCount() + nodes->GetAllocCount(), 0);

    const float* epsilon = Object<float>("AF_CONSTRAINT_EPSILON_VECTOR");
    ASSERT_NE(epsilon, nullptr);
    for (int i = 0; i < AF_CONSTRAINT_ROWS; i++) EXPECT_EQ(epsilon[i], 1e-7f) << i;

    const auto* cache = Object<hxList<hxTraceModelCacheEntry*>>("(anonymous namespace)::traceModelCache");
    const auto* hash = Object<hxHashIndex>("(anonymous namespace)::traceModelHash");
    const auto* scratch = Object<hxClipModel>("(anonymous namespace)::scratchBoxModel");
    ASSERT_TRUE(cache != nullptr && hash != nullptr && scratch != nullptr);
    EXPECT_EQ(cache->NumAllocated(), 0);
    EXPECT_FALSE(hash->IsAllocated());
    EXPECT_EQ(scratch->traceModelIndex, -1);
    EXPECT_EQ(scratch->contents, 256);
    // Compared by value with this program's own identity matrix.
    EXPECT_EQ(scratch->axis, hxMat3::IDENTITY);

    // The element type does not matter for reading how much a list has allocated, so void pointers
    // serve.
    const auto* forces = Object<hxList<void*>>("(anonymous namespace)::forceList");
    ASSERT_NE(forces, nullptr);
    EXPECT_EQ(forces->NumAllocated(), 0);
    const auto* registry = Object<wzAIRegistry>("aiRegistry");
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->teams[0].First(), nullptr);
    EXPECT_EQ(registry->teams[1].First(), nullptr);
    // Capacity, not size, because even an empty vector may hold memory.
    EXPECT_EQ(registry->blockedReaches.capacity(), 0u);
    for (const char* name : {"hxVisemeSetName", "(anonymous namespace)::lastExportMessage"}) {
        const auto* text = Object<hxStr>(name);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->Length(), 0) << name;
    }
    const auto* tramCars = Object<wzTramCarList>("tramCarList");
    ASSERT_NE(tramCars, nullptr);
    EXPECT_FALSE(tramCars->InList());
    const auto* radio = Object<hxEntityHandle>("radioChatterEntity");
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->GetSpawnId(), 0);
}

// A refused interface version copies no interface; the unload that follows runs the destructors
// with the engine pointers still null.
TEST_P(ModuleStaticsTest, AnUnloadAfterARefusedVersionTouchesNoEngineInterface) {
    // The record carries a working common interface under a wrong version. Had the module kept it,
    // text printed during the unload would show up in TearDown's checks.
    hxGameImport import{};
    import.version = GAME_INTERFACE_VERSION - 1;
    import.common = &TestCommon();
    hxGameExport* out = getGameAPI(&import);
    ASSERT_NE(out, nullptr);
    // The answer carries the module's own version, so the caller can see the mismatch.
    EXPECT_EQ(out->version, GAME_INTERFACE_VERSION);
}

// Static objects in different source files are constructed in an order that follows the link
// order. Running the same checks on both builds shows that the loaded state does not depend on it.
INSTANTIATE_TEST_SUITE_P(BothBuilds, ModuleStaticsTest, testing::Values(ORVAN_GAME_MODULE, ORVAN_REVERSED_GAME_MODULE),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // The index follows the order of the values above, so the two must be
                             // changed together.
                             return std::string(info.index == 0 ? "Built" : "Reversed");
                         });
