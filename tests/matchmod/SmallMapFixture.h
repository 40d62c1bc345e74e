// Small maps written into the test file system and loaded through the game interface, with the
// render world the session would hand the game: the map's areas when a ".proc" file is there,
// else one area.
#pragma once

#include "baselib/map/MapFile.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/matchmod/game/GameFixture.h"

#include <string>
#include <utility>
#include <vector>

namespace smallmap {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// One map entity per list of pairs, the first being the world.
inline std::string MapText(const std::vector<Pairs>& ents) {
    std::string text = "Version 3\n";
    for (size_t i = 0; i < ents.size(); i++) {
        text += "// entity " + std::to_string(i) + "\n{\n";
        for (const auto& [key, value] : ents[i]) text += "\"" + key + "\" \"" + value + "\"\n";
        text += "}\n";
    }
    return text;
}

}  // namespace smallmap

class SmallMapFixture : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        TestFileSystem().Clear();
        // No render geometry for a collision model.
        collisionModelManager = nullptr;
        DefineSpots();
    }
    void DefineSpots() {
        decls.DefineEntity("worldspawn", {{"spawnclass", "hxWorldspawn"}});
        decls.DefineEntity("info_player_deathmatch", {{"spawnclass", "hxPlayerStart"}});
        decls.DefineEntity("info_player_team", {{"spawnclass", "hxPlayerStart"}});
        decls.DefineEntity("info_location", {{"spawnclass", "hxLocationEntity"}});
        decls.DefineEntity("light", {{"spawnclass", "hxStaticEntity"}});
    }
    void TearDown() override {
        gameLocal.ShutdownMap();
        delete gameLocal.mapFile;
        gameLocal.mapFile = nullptr;
        GameFixture::TearDown();
        TestFileSystem().Clear();
    }

    void PutMap(const std::string& name, const std::vector<smallmap::Pairs>& ents, uint32_t time = 1) {
        TestFileSystem().Put("maps/" + name + ".map", smallmap::MapText(ents), time);
    }
    // A server's (or a client's) map load; the error text when it ended the map, else empty.
    std::string Load(const char* name, bool client = false) {
        try {
            renderWorld.InitFromMap(name);
            GiveDefaultGameType();
            gameLocal.InitMap(name, &renderWorld, !client, client, 0);
        } catch (const hxException&) {
            return TestCommon().LastErrorText();
        }
        return "";
    }
    // The error text a call ended the map with, else empty.
    template <typename F>
    std::string ErrorOf(F&& call) {
        try {
            call();
        } catch (const hxException&) {
            return TestCommon().LastErrorText();
        }
        return "";
    }
    std::string NameAt(int number) const {
        hxEntity* entity = gameLocal.entities[number];
        return entity != nullptr ? entity->NameText() : "<none>";
    }
    bool Printed(const std::string& text) const { return TestCommon().printed.find(text) != std::string::npos; }

    hxRenderWorldLocal renderWorld;
};
