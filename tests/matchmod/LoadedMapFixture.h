// A game with a small map loaded through the game interface, a server by default, and the
// recording network interface in place of the engine's.
#pragma once

#include "baselib/Exception.h"
#include "baselib/map/MapFile.h"
#include "baselib/msg/BitMsg.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/matchmod/game/GameFixture.h"
#include "tests/support/RecordingNetworkSystem.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using MapPairs = std::vector<std::pair<std::string, std::string>>;

// One map entity per list of pairs, the first being the world.
inline std::string MapTextOf(const std::vector<MapPairs>& ents) {
    std::string text = "Version 3\n";
    for (const MapPairs& pairs : ents) {
        text += "{\n";
        for (const auto& [key, value] : pairs) text += "\"" + key + "\" \"" + value + "\"\n";
        text += "}\n";
    }
    return text;
}

class LoadedMapFixture : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        TestFileSystem().Clear();
        // Small maps without render geometry; the fixture's tear-down gives the pointer back.
        collisionModelManager = nullptr;
        networkSystem = &net;
        decls.DefineEntity("worldspawn", {{"spawnclass", "hxWorldspawn"}});
        decls.DefineEntity("light", {{"spawnclass", "hxStaticEntity"}});
        decls.DefineEntity("info_player_deathmatch", {{"spawnclass", "hxPlayerStart"}});
        decls.DefineEntity("info_location", {{"spawnclass", "hxLocationEntity"}});
        decls.DefineEntity("player_marine_mp", {{"spawnclass", "hxPlayer"}});
        game = &gameLocal;
    }
    void TearDown() override {
        if (gameLocal.mapFileName.Length() > 0) gameLocal.ShutdownMap();
        delete gameLocal.mapFile;
        gameLocal.mapFile = nullptr;
        GameFixture::TearDown();
    }

    // A map without a spawn spot gets one after its entities: a multiplayer map must have one.
    void PutMap(const std::string& name, const std::vector<MapPairs>& ents, uint32_t time = 1) {
        std::vector<MapPairs> withSpot = ents;
        bool hasSpot = false;
        for (const MapPairs& pairs : ents) {
            for (const auto& [key, value] : pairs) {
                hasSpot |= key == "classname" && (value == "info_player_deathmatch" || value == "info_player_team");
            }
        }
        if (!hasSpot) withSpot.push_back({{"classname", "info_player_deathmatch"}, {"name", "fixture_spot"}});
        TestFileSystem().Put("maps/" + name + ".map", MapTextOf(withSpot), time);
    }
    // The error text when the load ended the map, else empty.
    std::string Load(const char* name, bool server = true) {
        try {
            renderWorld.InitFromMap(name);
            GiveDefaultGameType();
            game->InitMap(name, &renderWorld, server, !server, 0);
        } catch (const hxException&) {
            return TestCommon().LastErrorText();
        }
        return "";
    }
    // The world and two lights.
    std::string LoadSmallMap(bool server = true) {
        PutMap("small", {{{"classname", "worldspawn"}},
                         {{"classname", "light"}, {"name", "a"}},
                         {{"classname", "light"}, {"name", "b"}}});
        return Load("maps/small", server);
    }
    // The server's snapshot `sequence` for client 0, everything in view, kept in sentSnapshots and
    // acknowledged.
    void ServerWritesSnapshot(int sequence) {
        uint8_t buffer[16384];
        hxBitMsg msg;
        msg.Init(buffer, sizeof(buffer));
        msg.BeginWriting();
        unsigned inPVS[1] = {0};
        gameLocal.ServerWriteClientSnapshot(0, sequence, &msg, inPVS, 32, 0);
        sentSnapshots.emplace_back(buffer, buffer + msg.curSize);
        ASSERT_TRUE(gameLocal.ServerAckSnapshot(0, sequence));
    }
    // Client 0's game reads the kept snapshot `sequence` at frame 100 + sequence; the bits left unread.
    int ClientReadsSnapshot(int sequence) {
        std::vector<uint8_t> copy = sentSnapshots[size_t(sequence - 1)];
        hxBitMsg msg;
        msg.Init(copy.data(), int(copy.size()));
        msg.curSize = int(copy.size());
        msg.BeginReading();
        game->ClientReadSnapshot(0, sequence, 100 + sequence, 1000 + 16 * sequence, 0, 0, &msg);
        return msg.GetRemainingReadBits();
    }
    bool Printed(const std::string& text) const { return TestCommon().printed.find(text) != std::string::npos; }
    int WarningsWith(const std::string& text) const {
        int count = 0;
        for (const std::string& warning : TestCommon().warnings) count += warning.find(text) != std::string::npos;
        return count;
    }

    hxRecordingNetworkSystem net;
    hxGame* game = nullptr;
    std::vector<std::vector<uint8_t>> sentSnapshots;
    // The map's areas, as the session hands them to the game.
    hxRenderWorldLocal renderWorld;
};
