// The least session: the server's map through the game (as server, with a render world),
// halting it, a game error during the load, and printed message boxes.
#include "framework/Session.h"

#include "baselib/Exception.h"
#include "framework/GameBinding.h"
#include "tests/support/NullGame.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class RecordingGame final : public hxNullGame {
public:
    void Init(hxGameAllocFn, hxGameFreeFn, hxGameBlockSizeFn) override {}
    void Shutdown() override {}
    void InitMap(const char* name, hxRenderWorld* world, bool server, bool client, int) override {
        loaded = name;
        hadWorld = world != nullptr;
        isServer = server;
        isClient = client;
        if (fail) throw hxException("broken map");
    }
    void ShutdownMap() override { shutdowns++; }
    void SetServerInfoDict(const hxDict* info) override { serverName = info != nullptr ? info->GetString("si_name") : ""; }

    std::string loaded, serverName;
    bool hadWorld = false, isServer = false, isClient = true, fail = false;
    int shutdowns = 0;
};

class SessionTest : public testing::Test {
protected:
    void SetUp() override {
        SessionLocal().HaltSession();   // a map an earlier suite's server left up
        saved = game;
        game = &recorder;
        TestCommon().Clear();
    }
    void TearDown() override {
        SessionLocal().HaltSession();
        SessionLocal().ServerInfo().Clear();
        game = saved;
    }
    RecordingGame recorder;
    hxGame* saved = nullptr;
};

}  // namespace

TEST_F(SessionTest, ChangeMapAndHalt) {
    hxSessionLocal& s = SessionLocal();
    hxDict info;
    info.Set("si_name", "box");
    s.StoreServerInfo(info);
    ASSERT_TRUE(s.ChangeMap("maps/testroom"));
    EXPECT_EQ(recorder.loaded, "maps/testroom");
    EXPECT_TRUE(recorder.hadWorld);
    EXPECT_TRUE(recorder.isServer);
    EXPECT_FALSE(recorder.isClient);
    EXPECT_EQ(recorder.serverName, "box");
    EXPECT_TRUE(s.MapRunning());

    // A second map ends the first.
    ASSERT_TRUE(s.ChangeMap("maps/other"));
    EXPECT_EQ(recorder.shutdowns, 1);
    s.HaltSession();
    s.HaltSession();
    EXPECT_EQ(recorder.shutdowns, 2);
    EXPECT_FALSE(s.MapRunning());

    // A game error during the load leaves no map up and the game's half-loaded one freed.
    recorder.fail = true;
    EXPECT_FALSE(s.ChangeMap("maps/broken"));
    EXPECT_FALSE(s.MapRunning());
    EXPECT_EQ(recorder.shutdowns, 3);
}

TEST_F(SessionTest, MessageBoxesArePrinted) {
    EXPECT_EQ(SessionLocal().MessageBox(MSG_BOX_OK, "no game code", "pure server"), nullptr);
    EXPECT_NE(TestCommon().printed.find("pure server: no game code\n"), std::string::npos);
}
