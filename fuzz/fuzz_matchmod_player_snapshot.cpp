// Arbitrary bits into the player's snapshot readers (the public record, its physics' first, then
// the owner's private block) for a player dead or alive, spectating or not, with a weapon object
// or none, then moves with a command from the input in a room of one floor
// and one wall: whatever origin, velocities, timers, flags, bind, handles and counts the bits
// give, nothing crashes, nothing read indexes outside its table, and the moves never leave the
// clip model outside its one clip world.
#include "baselib/map/MapFile.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "collision/CollisionModelLocal.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/player/Player.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/physics/Physics_Player.h"
#include "matchmod/weapon/Weapon.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestFileSystem.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int MOVES = 4;

std::string BoxBrush(const char* planes[6]) {
    std::string text = "{\n brushDef3\n {\n";
    for (int i = 0; i < 6; i++) text += std::string("  ( ") + planes[i] + " ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n";
    return text + " }\n}\n";
}

void LoadRoom() {
    const char* floor[6] = {"1 0 0 -512", "-1 0 0 -512", "0 1 0 -512", "0 -1 0 -512", "0 0 1 0", "0 0 -1 -16"};
    const char* wall[6] = {"1 0 0 -80", "-1 0 0 64", "0 1 0 -512", "0 -1 0 -512", "0 0 1 -128", "0 0 -1 0"};
    const std::string map = "Version 3\n{\n\"classname\" \"worldspawn\"\n" + BoxBrush(floor) + BoxBrush(wall) + "}\n";
    TestFileSystem().Put("maps/fuzzroom.map", map);
    static std::unique_ptr<hxMapFile> file = std::make_unique<hxMapFile>();
    if (!file->Parse("maps/fuzzroom")) __builtin_trap();
    TestFileSystem().Put("maps/fuzzroom.proc", "PROC \"4\"\n\n" + std::to_string(file->GetGeometryCRC()) +
                                                   "\n\nnodes {\n 0\n}\n");
    collisionModelManager->LoadMap(file.get(), false);
    gameLocal.mapFileName = file->GetName();
    gameLocal.AddClipWorld(0);
}

// The player in client slot 0, and a static entity in slot 1 that the bits may bind it to or
// name as its killer.
hxPlayer* Player() {
    static hxPlayer* player = nullptr;
    if (player != nullptr) return player;
    gameLocal.spawnArgs.Clear();
    gameLocal.spawnArgs.SetInt("spawn_entnum", 1);
    FuzzStep([&] {
        hxEntity* other = new hxStaticEntity;
        other->CallSpawn();
    });
    gameLocal.spawnArgs.Clear();
    gameLocal.spawnArgs.SetInt("spawn_entnum", 0);
    FuzzStep([&] {
        player = new hxPlayer;
        player->CallSpawn();
    });
    gameLocal.spawnArgs.Clear();
    return player;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (FuzzStartGame()) {
        // A few entity definitions, so that damage definitions both in and past the count come in.
        for (int i = 0; i < 5; i++) FuzzDecls().DefineEntity("damage_" + std::to_string(i), {});
        // A respawn read from the record starts the life from the definitions.
        FuzzDecls().DefineEntity("ammo_types", {{"ammo_none", "0"}, {"ammo_bullets", "1"}});
        // The room's material, for its contents.
        static hxTestDeclManager materials;
        materials.Define("textures/solid", "{ solid }");
        declManager = &materials;
        collisionModelManager = &CollisionModelManagerLocal();
        collisionModelManager->Init();
        gameLocal.frameMsec = 16;
        LoadRoom();
        Player();
        // The cached shapes and the room go before the leak check looks.
        std::atexit([] {
            if (hxPlayer* player = Player()) player->physicsObj.UnlinkClipModels();
            gameLocal.RemoveAllClipWorlds();
            hxClipModel::ReleaseScratchTraceModel();
            hxClipModel::ClearTraceModelCache();
            collisionModelManager->Shutdown();
        });
    }
    hxPlayer* owner = Player();
    if (owner == nullptr) return 0;

    // The first 16 bytes are the moves' command and settings; the rest is the snapshot.
    uint8_t head[16] = {};
    const size_t headSize = size < sizeof(head) ? size : sizeof(head);
    if (headSize > 0) std::memcpy(head, data, headSize);
    uint8_t body[256] = {};
    const size_t bodySize = size - headSize < sizeof(body) ? size - headSize : sizeof(body);
    if (bodySize > 0) std::memcpy(body, data + headSize, bodySize);

    hxPhysics_Player& player = owner->physicsObj;
    player.AssignGravity(hxVec3(0.0f, 0.0f, (head[7] & 1) != 0 ? 0.0f : -800.0f));
    player.AssignSpeeds(float(head[4]) * 2.0f, 80.0f);
    player.AssignStepHeight(float(head[5] & 31));
    player.AssignJumpHeight(float(head[6] & 63));
    gameLocal.isMultiplayer = (head[7] & 2) != 0;

    hxBitMsg msg;
    msg.Init(body, int32_t(sizeof(body)));
    msg.curSize = int32_t(bodySize);
    msg.BeginReading();
    hxDeltaBitMsg delta;
    delta.Init(nullptr, nullptr, nullptr, &msg);
    // The widths the game core computes for 1 to 256 definitions.
    gameLocal.entityDefBits = 2 + (head[10] & 7);
    // With a weapon object the clip is read, without one skipped; the reader may drop it (new
    // weapon entities, a death), so it is the player's own.
    if ((head[7] & 4) != 0 && owner->weapon == nullptr) owner->weapon = new wzWeapon;
    // Dead or alive, spectating or not, before the record turns it either way.
    owner->health = (head[11] & 1) != 0 ? 0 : 100;
    owner->spectating = (head[11] & 2) != 0;
    owner->snapshotSequence = head[12];
    // A map error (a definition the data lacks) ends the step, as it ends the map.
    FuzzStep([&] {
        owner->UnpackSnapshot(delta);
        owner->ReadPrivateState(delta);
    });
    delete owner->weapon;
    owner->weapon = nullptr;
    if (owner->idealWeapon < -1 || owner->idealWeapon >= MAX_WEAPONS) __builtin_trap();
    if (owner->followedClient < -1 || owner->followedClient > MAX_CLIENTS) __builtin_trap();
    if (owner->lastDamageDef < -1 || owner->lastDamageDef >= FuzzDecls().GetNumDecls(DECL_ENTITYDEF)) __builtin_trap();
    if (owner->lastKiller.GetSpawnId() != 0 && owner->lastKiller.GetEntity() == nullptr) __builtin_trap();

    hxUserCmd cmd{};
    cmd.forwardmove = int8_t(head[0]);
    cmd.rightmove = int8_t(head[1]);
    cmd.upmove = int8_t(head[2]);
    cmd.buttons = head[3];
    const hxAngles angles(float(int8_t(head[8])), float(head[9]) * 1.5f, 0.0f);
    for (int i = 0; i < MOVES; i++) {
        player.AcceptCommand(cmd, angles);
        FuzzStep([&] { player.Simulate(16, 0); });
    }
    hxClipModel* model = player.ClipModelAt(0);
    if (model->IsLinked() && model->LinkedWorld() != gameLocal.clipWorlds[0]) __builtin_trap();
    return 0;
}
