// A player in play on a floor of real collision (gravity 800, 16 ms frames): the clip fixture's
// world with the player's entity definitions, materials by body, the sound shaders its keys name
// recorded, and GUIs that are their state.
#pragma once

#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/mp/GameState.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "tests/matchmod/physics/ClipFixture.h"
#include "tests/support/EngineRecorders.h"

#include <algorithm>
#include <string>
#include <vector>

// Materials from the bodies the test defines, entity definitions from the test's pairs, and the
// sound shaders looked up, by name.
class hxPlayerDecls final : public hxNullDeclManager {
public:
    hxPlayerDecls(hxDeclManager* materialDecls, hxDeclManager* entityDecls) : materials(materialDecls), defs(entityDecls) {}
    std::vector<std::string> sounds;

    hxDecl* FindType(int type, const char* name, bool makeDefault, bool noCaching) override {
        return defs->FindType(type, name, makeDefault, noCaching);
    }
    int GetNumDecls(int type) override { return defs->GetNumDecls(type); }
    hxDecl* DeclByIndex(int type, int index, bool parse) override { return defs->DeclByIndex(type, index, parse); }
    const hxMaterial* FindMaterial(const char* name, bool makeDefault) override {
        return materials->FindMaterial(name, makeDefault);
    }
    const wzDeclMatType* FindMaterialType(const char* name, bool makeDefault) override {
        return materials->FindMaterialType(name, makeDefault);
    }
    const hxSoundShader* FindSound(const char* name, bool) override {
        sounds.emplace_back(name);
        return nullptr;
    }

private:
    hxDeclManager* materials;
    hxDeclManager* defs;
};

class PlayerFixture : public ClipFixture {
protected:
    static constexpr int FRAME_MSEC = 16;
    static constexpr const char* NO_DAMAGE = "textures/nodamage";

    void SetUp() override {
        ClipFixture::SetUp();
        materials.Define(NO_DAMAGE, "{ solid nodamage }");
        declManager = &playerDecls;
        savedGuis = uiManager;
        uiManager = &guis;
        gameLocal.frameMsec = FRAME_MSEC;
        gameLocal.gravity = hxVec3(0.0f, 0.0f, -800.0f);
        gameLocal.newFrame = true;
        gameLocal.gameTime = 1000;
        gameLocal.previousTime = 1000 - FRAME_MSEC;
        decls.DefineEntity("damage_softfall", {{"damage", "10"}});
        decls.DefineEntity("damage_hardfall", {{"damage", "25"}});
        decls.DefineEntity("damage_fatalfall", {{"damage", "1000"}});
    }
    void TearDown() override {
        if (matchUnderway) {
            gameLocal.multiplayerGame.Shutdown();
            gameLocal.serverInfo.Delete("si_gameType");
            for (int i = 0; i < MAX_CLIENTS; i++) gameLocal.multiplayerGame.inGame[i] = false;
            gameLocal.gameType = 0;
        }
        uiManager = savedGuis;
        gameLocal.isMultiplayer = false;
        gameLocal.isServer = false;
        gameLocal.isClient = false;
        r_fixedHorizFOV.SetBool(false);
        ClipFixture::TearDown();
    }

    // A deathmatch being played by the clients of the first slots, all of them in the game: the
    // match puts a player into play only then.
    void MatchUnderway(int clients) {
        matchUnderway = true;
        gameLocal.isMultiplayer = true;
        gameLocal.serverInfo.Set("si_gameType", "DM");
        gameLocal.multiplayerGame.SetGameType();
        if (gameLocal.multiplayerGame.GameState() != nullptr) {
            gameLocal.multiplayerGame.GameState()->currentState = GAMESTATE_GAMEON;
        }
        if (gameLocal.numClients < clients) gameLocal.numClients = clients;
        for (int i = 0; i < clients; i++) gameLocal.multiplayerGame.inGame[i] = true;
    }

    // A floor from -1024 to 1024 at z 0 of the material, and boxes of the box material.
    void Floor(const char* material = cmtest::SOLID, const std::vector<std::pair<hxVec3, hxVec3>>& boxes = {},
               const char* boxMaterial = cmtest::SOLID) {
        cmtest::MapText text;
        text.BeginEntity();
        text.Box(hxVec3(-1024, -1024, -16), hxVec3(1024, 1024, 0), material);
        for (const auto& [mins, maxs] : boxes) text.Box(mins, maxs, boxMaterial);
        text.EndEntity();
        LoadWorldText(text);
    }
    // The player of the slot at the origin, its sounds named after their keys.
    hxPlayer* SpawnPlayer(const hxVec3& origin, int slot = 0) {
        const std::string number = std::to_string(slot);
        hxPlayer* player = Spawn<hxPlayer>({{"spawn_entnum", number.c_str()},
                                            {"snd_land_soft", "land_soft"},
                                            {"snd_land_hard", "land_hard"},
                                            {"snd_land_hard_pain", "land_hard_pain"},
                                            {"snd_jump", "jump"},
                                            {"snd_stepladder", "stepladder"},
                                            {"snd_skipcinematic", "skipcinematic"}});
        if (player == nullptr) return nullptr;
        player->physicsObj.PlaceOrigin(origin);
        // Every match player starts among the spectators; without the server's part the player
        // stands for a copy that its server has already put into play.
        if (gameLocal.isMultiplayer && !gameLocal.isServer) {
            player->spectating = false;
            player->Reveal();
        }
        return player;
    }
    // One game frame of the player's own move with the command.
    void Frame(hxPlayer* player, int forward = 0, int right = 0, int up = 0, int buttons = 0) {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += FRAME_MSEC;
        player->usercmd.forwardmove = int8_t(forward);
        player->usercmd.rightmove = int8_t(right);
        player->usercmd.upmove = int8_t(up);
        player->usercmd.buttons = uint16_t(buttons);
        player->UpdateMoveSpeed();
        player->Move();
        player->UpdateMovementFlags();
    }
    // Frames until the player lands (at most the count); true when it did.
    bool FallUntilGround(hxPlayer* player, int frames = 200) {
        for (int i = 0; i < frames; i++) {
            Frame(player);
            if (player->physicsObj.IsWalking()) return true;
        }
        return false;
    }
    int SoundsNamed(const std::string& name) const {
        return int(std::count(playerDecls.sounds.begin(), playerDecls.sounds.end(), name));
    }

    hxPlayerDecls playerDecls{&materials, &decls};
    hxStateGuiManager guis;

private:
    hxUserInterfaceManager* savedGuis = nullptr;
    bool matchUnderway = false;
};
