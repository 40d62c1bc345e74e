// An in-process server's surroundings: the real console variables on 127.0.0.1, a clock the
// test moves by hand, and the test file system holding the map "testroom".
#pragma once

#include "framework/files/FileSystem.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/AsyncServer.h"
#include "sys/Net.h"
#include "tests/support/RealCVars.h"
#include "tests/support/SessionDoubles.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

// A port on 127.0.0.1 the system gives out, closed again for the server to take; 0 if none.
inline int FreePort() {
    hxUdpPort probe;
    if (!probe.Open(-1)) return 0;
    return probe.GetPort();
}

class AsyncServerFixture : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    // The session makes variables the absent game would register ("ui_chat"): a fresh system
    // frees them, or a run that ends with the suite reports them leaked.
    static void TearDownTestSuite() { hxRealCVars::ShutDown(); }
    void SetUp() override {
        hxRealCVars::Set("net_ip", "127.0.0.1");
        hxRealCVars::Set("net_port", "0");
        savedClock = hxAsyncServer::clock;
        hxAsyncServer::clock = FakeClock;
        fakeNow = 1000;
        TestCommon().Clear();
        savedFileSystem = fileSystem;
        fileSystem = &TestFileSystem();
        TestFileSystem().Put("maps/testroom.map", "{\n}\n");
        // A map loads only with its geometry file.
        TestFileSystem().Put("maps/testroom.proc", "PROC \"4\" 0 nodes { 0 }");
    }
    void TearDown() override {
        fileSystem = savedFileSystem;
        hxAsyncServer::clock = savedClock;
        hxAsyncNetwork::serverActive = false;
    }

    inline static int fakeNow = 0;
    static int FakeClock() { return fakeNow; }

    int (*savedClock)() = nullptr;
    hxFileSystem* savedFileSystem = nullptr;
    // The server's map change goes through the session.
    hxMapChangeSurroundings surroundings;
};
