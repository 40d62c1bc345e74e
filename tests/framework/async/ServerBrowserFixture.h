// A server browser of its own for a test: a clock the test steps, the queries it would send
// recorded, the engine's console variables, and helpers that make info answers.
#pragma once

#include "framework/async/ServerBrowser.h"
#include "sys/Net.h"
#include "framework/files/FileSystem.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

class hxRecordingScanQueries final : public wzScanQueries {
public:
    std::vector<std::string> sent;   // addresses of the info queries, in order
    int broadcasts = 0;
    int serverListRequests = 0;
    int friendsRequests = 0;

    void SendInfoQuery(const hxNetAddress& address) override { sent.push_back(Sys_AddressToText(address)); }
    void BroadcastInfoQuery() override { broadcasts++; }
    void RequestServerList(const char*, const char*) override { serverListRequests++; }
    void RequestFriends() override { friendsRequests++; }
};

class ServerBrowserFixture : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }

    void SetUp() override {
        TestCommon().Clear();
        hxRealCVars::Set("g_favoritesList", "");
        hxRealCVars::Set("g_friendsList", "");
        hxRealCVars::Set("developer", "0");
        savedFileSystem = fileSystem;
        fileSystem = &files;
        savedScan = serverScan;
        savedClock = wzServerScan::clock;
        browser = new wzServerScan;
        browser->queries = &queries;
        serverScan = browser;
        now = 10000;
        wzServerScan::clock = [] { return now; };
    }
    void TearDown() override {
        serverScan = savedScan;
        wzServerScan::clock = savedClock;
        fileSystem = savedFileSystem;
        delete browser;
    }

    static std::string Address(int port) { return "10.0.0.1:" + std::to_string(port); }

    // An answer of the current scan from that address, as the client hands it on.
    static wzServerEntry Answer(const std::string& address, const char* name = "server", int players = 0) {
        wzServerEntry entry;
        EXPECT_TRUE(Sys_TextToAddress(address.c_str(), entry.address, false));
        entry.serverInfo.Set("si_name", name);
        entry.numPlayers = players;
        entry.OSMask = 1;
        entry.challenge = serverScan->GetChallenge();
        return entry;
    }
    // Starts a master scan and lists count servers on ports 30000 and up.
    void MasterLists(int count) {
        browser->StartInternetScan("", "");
        for (int i = 0; i < count; i++) browser->AddServer(Address(30000 + i).c_str());
    }

    static inline int now = 0;
    hxRecordingScanQueries queries;
    hxTestFileSystem files;
    hxFileSystem* savedFileSystem = nullptr;
    wzServerScan* browser = nullptr;
    wzServerScan* savedScan = nullptr;
    int (*savedClock)() = nullptr;
};
