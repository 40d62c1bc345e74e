// The module's entry point: which import records it takes, what it answers, and the base
// library services it points at the engine's.
#include "matchmod/game/GameLocal.h"

#include "baselib/Lib.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Distinct fake addresses: the entry point only copies the pointers, never calls through them.
template <typename T>
T* Fake(uintptr_t n) {
    return reinterpret_cast<T*>(n * 16);
}

hxGameImport NumberedImport(int32_t version, uintptr_t base) {
    hxGameImport import{};
    import.version = version;
    import.sys = Fake<hxSys>(base + 1);
    import.common = Fake<hxCommon>(base + 2);
    import.cmdSystem = Fake<hxCmdSystem>(base + 3);
    import.cvarSystem = Fake<hxCVarSystem>(base + 4);
    import.fileSystem = Fake<hxFileSystem>(base + 5);
    import.networkSystem = Fake<hxNetworkSystem>(base + 6);
    import.renderSystem = Fake<hxRenderSystem>(base + 7);
    import.soundSystem = Fake<hxSoundSystem>(base + 8);
    import.renderModelManager = Fake<hxRenderModelManager>(base + 9);
    import.uiManager = Fake<hxUserInterfaceManager>(base + 10);
    import.declManager = Fake<hxDeclManager>(base + 11);
    import.AASFileManager = Fake<hxAASFileManager>(base + 12);
    import.collisionModelManager = Fake<hxCollisionModelManager>(base + 13);
    import.bse = Fake<wzBSEManager>(base + 14);
    return import;
}

// The module's fourteen pointers as an import record, to compare with what went in.
hxGameImport ModulePointers() {
    return hxGameImport{GAME_INTERFACE_VERSION, sys, common, cmdSystem, cvarSystem, fileSystem,
                        networkSystem, renderSystem, soundSystem, renderModelManager, uiManager,
                        declManager, AASFileManager, collisionModelManager, bse};
}

void ExpectSamePointers(const hxGameImport& a, const hxGameImport& b) {
    EXPECT_EQ(a.sys, b.sys);
    EXPECT_EQ(a.common, b.common);
    EXPECT_EQ(a.cmdSystem, b.cmdSystem);
    EXPECT_EQ(a.cvarSystem, b.cvarSystem);
    EXPECT_EQ(a.fileSystem, b.fileSystem);
    EXPECT_EQ(a.networkSystem, b.networkSystem);
    EXPECT_EQ(a.renderSystem, b.renderSystem);
    EXPECT_EQ(a.soundSystem, b.soundSystem);
    EXPECT_EQ(a.renderModelManager, b.renderModelManager);
    EXPECT_EQ(a.uiManager, b.uiManager);
    EXPECT_EQ(a.declManager, b.declManager);
    EXPECT_EQ(a.AASFileManager, b.AASFileManager);
    EXPECT_EQ(a.collisionModelManager, b.collisionModelManager);
    EXPECT_EQ(a.bse, b.bse);
}

// The test main's services and the module's pointers (the engine's in this process), put back
// after each test.
class GameAPITest : public testing::Test {
protected:
    ~GameAPITest() override {
        GetGameAPI(&savedModule);
        hxLib::systemService = savedSys;
        hxLib::commonService = savedCommon;
        hxLib::cvarService = savedCVars;
        hxLib::fileService = savedFiles;
    }

    hxGameImport savedModule = ModulePointers();
    hxSys* savedSys = hxLib::systemService;
    hxCommon* savedCommon = hxLib::commonService;
    hxCVarSystem* savedCVars = hxLib::cvarService;
    hxFileSystem* savedFiles = hxLib::fileService;
};

}  // namespace

TEST(GameRecordsTest, LayoutIsAVersionWordThenPointersInOrder) {
    EXPECT_EQ(offsetof(hxGameImport, version), 0u);
    EXPECT_EQ(offsetof(hxGameImport, common) - offsetof(hxGameImport, sys), sizeof(void*));
    EXPECT_EQ(offsetof(hxGameImport, declManager) - offsetof(hxGameImport, sys), 10 * sizeof(void*));
    EXPECT_EQ(offsetof(hxGameExport, version), 0u);
    EXPECT_EQ(offsetof(hxGameExport, gameEdit) - offsetof(hxGameExport, game), sizeof(void*));
    EXPECT_EQ(GAME_INTERFACE_VERSION, 37);
}

TEST_F(GameAPITest, Version37CopiesTheFourteenPointersAndTheLibraryServices) {
    hxGameImport import = NumberedImport(37, 100);
    hxGameExport* out = GetGameAPI(&import);
    ASSERT_NE(out, nullptr);
    ExpectSamePointers(ModulePointers(), import);
    EXPECT_EQ(hxLib::systemService, import.sys);
    EXPECT_EQ(hxLib::commonService, import.common);
    EXPECT_EQ(hxLib::cvarService, import.cvarSystem);
    EXPECT_EQ(hxLib::fileService, import.fileSystem);

    EXPECT_EQ(out->version, 37);
    EXPECT_EQ(out->game, &gameLocal);
    EXPECT_NE(out->gameEdit, nullptr);
    EXPECT_NE(out->gameLog, nullptr);
    // One static record, the same on every call.
    EXPECT_EQ(GetGameAPI(&import), out);
}

TEST_F(GameAPITest, OtherVersionsCopyNothingButStillAnswer37) {
    hxGameImport first = NumberedImport(37, 200);
    GetGameAPI(&first);
    for (int32_t version : {0, 36, 38, -37}) {
        SCOPED_TRACE(version);
        hxGameImport other = NumberedImport(version, 300);
        hxGameExport* out = GetGameAPI(&other);
        ExpectSamePointers(ModulePointers(), first);
        // The library services follow the module's pointers, which kept the first record's.
        EXPECT_EQ(hxLib::commonService, first.common);
        EXPECT_EQ(hxLib::fileService, first.fileSystem);
        EXPECT_EQ(out->version, 37);
        EXPECT_EQ(out->game, &gameLocal);
    }
}
