// A server browser's queries that go nowhere, for code that drives a scan with the answers
// handed to it directly.
#pragma once

#include "framework/async/ServerBrowser.h"

class hxSilentScanQueries final : public wzScanQueries {
public:
    void SendInfoQuery(const hxNetAddress&) override {}
    void BroadcastInfoQuery() override {}
    void RequestServerList(const char*, const char*) override {}
    void RequestFriends() override {}
};
