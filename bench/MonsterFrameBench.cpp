// Server frames with monsters fighting 8 players on a floor of navigation cells: the game frame
// and a snapshot for each client. The monsters are the default data's definitions over the
// generated test character. Each case runs its frame with the monsters thinking beside the same
// frame with their thinks off, frame by frame, so that their share holds on a noisy machine; the
// case without monsters is the frame the others are set beside. Apart from them, the 32 monsters'
// snapshots to the 8 clients against the client's rate, beside zlib deflating the same fields.
#include "bench/support/MovementRoom.h"
#include "baselib/Exception.h"
#include "baselib/map/MapFile.h"
#include "baselib/msg/BitMsg.h"
#include "collision/CollisionModelLocal.h"
#include "framework/aas/AASFile.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AI.h"
#include "matchmod/anim/AnimBlend.h"
#include "matchmod/anim/AnimManager.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/monster/MonsterBerserker.h"
#include "matchmod/monster/MonsterBossBuddy.h"
#include "matchmod/monster/MonsterBossDrexan.h"
#include "matchmod/monster/MonsterFatty.h"
#include "matchmod/monster/MonsterGladiator.h"
#include "matchmod/monster/MonsterGrunt.h"
#include "matchmod/monster/MonsterGunner.h"
#include "matchmod/monster/MonsterHarvester.h"
#include "matchmod/monster/MonsterIronMaiden.h"
#include "matchmod/monster/MonsterLightTank.h"
#include "matchmod/monster/MonsterNetworkGuardian.h"
#include "matchmod/monster/MonsterStreamProtector.h"
#include "matchmod/monster/MonsterTeleportDropper.h"
#include "matchmod/monster/MonsterVornakHover.h"
#include "matchmod/monster/MonsterVornakMarine.h"
#include "matchmod/physics/ClipModel.h"
#include "renderer/world/RenderWorldLocal.h"
#include "sys/Sys.h"
#include "tests/support/AASMaps.h"
#include "tests/support/EntityDefDeclManager.h"
#include "tests/support/RecordingNetworkSystem.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"
#include "tests/support/TestSkeleton.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int NUM_PLAYERS = 8;
constexpr int GRID_SIDE = 24;   // cells of 64 units: a 1536-unit square floor
constexpr float CELL = 64.0f;
constexpr int WARM_FRAMES = 60;
const char* const MAP_NAME = "maps/mp/monsterbench";
const char* const SOLID = "textures/solid";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---------------------------------------------------------------------------------------------
// The default data's monster definitions
// ---------------------------------------------------------------------------------------------

// One "entityDef" or "model" block of a declaration file: its pairs, or its body as written.
struct DeclBlock {
    std::string kind;
    std::string name;
    std::string body;   // from the opening brace to the closing one
    std::vector<std::pair<std::string, std::string>> pairs;
};

// True where a line at `at` opens a new definition: a block left unclosed ends there.
bool OpensDefinition(const std::string& text, size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) at++;
    return text.compare(at, 10, "entityDef ") == 0 || text.compare(at, 6, "model ") == 0;
}

// The blocks of a declaration file with // and /* */ comments. A block whose closing brace is
// missing ends before the next definition's line, so that one slip loses no later definition.
std::vector<DeclBlock> ReadDeclBlocks(const std::string& text, std::vector<std::string>& unclosed) {
    std::vector<DeclBlock> blocks;
    size_t at = 0;
    auto skipSpace = [&] {
        for (;;) {
            while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) at++;
            if (text.compare(at, 2, "//") == 0) {
                at = text.find('\n', at);
                if (at == std::string::npos) at = text.size();
            } else if (text.compare(at, 2, "/*") == 0) {
                at = text.find("*/", at);
                at = at == std::string::npos ? text.size() : at + 2;
            } else {
                return;
            }
        }
    };
    auto word = [&] {
        skipSpace();
        const size_t start = at;
        while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at])) && text[at] != '{') at++;
        return text.substr(start, at - start);
    };
    while (at < text.size()) {
        DeclBlock block;
        block.kind = word();
        block.name = word();
        skipSpace();
        if (block.kind.empty() || at >= text.size() || text[at] != '{') break;
        const size_t open = at;
        int depth = 0;
        bool inQuote = false;
        for (; at < text.size(); at++) {
            const char c = text[at];
            if (c == '"') inQuote = !inQuote;
            if (inQuote) continue;
            if (text.compare(at, 2, "//") == 0) {
                at = text.find('\n', at);
                if (at == std::string::npos) return blocks;
                continue;
            }
            if (c == '\n' && depth == 1 && OpensDefinition(text, at + 1)) break;
            if (c == '{') depth++;
            if (c == '}' && --depth == 0) break;
        }
        if (at >= text.size()) break;
        if (text[at] == '}') {
            block.body = text.substr(open, at - open + 1);
            at++;
        } else {
            block.body = text.substr(open, at - open) + "}";
            unclosed.push_back(block.name);
        }
        // The pairs: quoted strings taken two by two.
        std::vector<std::string> quoted;
        for (size_t q = block.body.find('"'); q != std::string::npos; q = block.body.find('"', q)) {
            const size_t end = block.body.find('"', q + 1);
            if (end == std::string::npos) break;
            quoted.push_back(block.body.substr(q + 1, end - q - 1));
            q = end + 1;
        }
        for (size_t i = 0; i + 1 < quoted.size(); i += 2) block.pairs.emplace_back(quoted[i], quoted[i + 1]);
        blocks.push_back(std::move(block));
    }
    return blocks;
}

// The test character's joints as its generated mesh lists them: "name" parent ( x y z ) ...
std::vector<hxTestSkeleton::Joint> MeshJoints(const std::string& mesh) {
    std::vector<hxTestSkeleton::Joint> joints;
    const size_t start = mesh.find("joints {");
    if (start == std::string::npos) return joints;
    std::istringstream lines(mesh.substr(start + 8));
    std::string line;
    while (std::getline(lines, line) && line.find('}') == std::string::npos) {
        char name[64] = {};
        int parent = -1;
        float x = 0, y = 0, z = 0;
        if (std::sscanf(line.c_str(), " \"%63[^\"]\" %d ( %f %f %f )", name, &parent, &x, &y, &z) == 5) {
            joints.push_back({name, parent, hxVec3(x, y, z)});
        }
    }
    return joints;
}

// The player benchmarks' declarations (a player's needs and materials), with the map's
// classes, the navigation type and the floor's material.
void DefineFightDecls(movement_room::PlayerDecls& decls) {
    decls.materials.Define(SOLID, "{ solid }");
    decls.defs.DefineEntity("worldspawn", {{"spawnclass", "hxWorldspawn"}});
    decls.defs.DefineEntity("info_player_deathmatch", {{"spawnclass", "hxPlayerStart"}});
    decls.defs.DefineEntity("player_marine_mp", {{"spawnclass", "hxPlayer"}, {"def_weapon0", "weapon_bench"}});
    decls.defs.DefineEntity("aas_types", {{"type", "aas48"}});
}

// ---------------------------------------------------------------------------------------------
// The fight
// ---------------------------------------------------------------------------------------------

struct MonsterCount {
    const char* def;
    int count;
    // The class the definition spawns; naming it here also links its code into the program.
    const hxClassType* type;
};

struct FightCase {
    const char* name;
    std::vector<MonsterCount> monsters;
    double aimShareMs;   // the monsters' share of the frame; 0: none set
    double aimP99Ms;     // the whole frame at p99; 0: none set
};

// The floor slab over the navigation grid, walls round it, the players' spots and the monsters
// in rows at the far side.
std::string FightMapText(const FightCase& c) {
    const float size = GRID_SIDE * CELL;
    std::string s = "Version 3\n{\n\"classname\" \"worldspawn\"\n";
    char block[1024];
    auto brush = [&](float x0, float y0, float z0, float x1, float y1, float z1) {
        std::snprintf(block, sizeof(block),
                      "{\n brushDef3\n {\n"
                      "  ( 1 0 0 %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"%s\"\n"
                      "  ( -1 0 0 %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"%s\"\n"
                      "  ( 0 1 0 %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"%s\"\n"
                      "  ( 0 -1 0 %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"%s\"\n"
                      "  ( 0 0 1 %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"%s\"\n"
                      "  ( 0 0 -1 %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"%s\"\n"
                      " }\n}\n",
                      -x1, SOLID, x0, SOLID, -y1, SOLID, y0, SOLID, -z1, SOLID, z0, SOLID);
        s += block;
    };
    brush(-64, -64, -64, size + 64, size + 64, 0);
    brush(-64, -64, 0, 0, size + 64, 256);
    brush(size, -64, 0, size + 64, size + 64, 256);
    brush(0, -64, 0, size, 0, 256);
    brush(0, size, 0, size, size + 64, 256);
    brush(-64, -64, 512, size + 64, size + 64, 576);
    s += "}\n";
    for (int i = 0; i < NUM_PLAYERS; i++) {
        std::snprintf(block, sizeof(block),
                      "{\n\"classname\" \"info_player_deathmatch\"\n\"name\" \"spot%d\"\n\"origin\" \"%g %g 1\"\n}\n", i,
                      160.0f + 160.0f * float(i), 200.0f);
        s += block;
    }
    int n = 0;
    for (const MonsterCount& m : c.monsters) {
        for (int k = 0; k < m.count; k++, n++) {
            // Rows of eight, 160 apart, beyond the middle of the floor: the fight begins with
            // the approach, routes and all.
            std::snprintf(block, sizeof(block),
                          "{\n\"classname\" \"%s\"\n\"name\" \"%s_%d\"\n\"origin\" \"%g %g 1\"\n\"angle\" \"270\"\n}\n",
                          m.def, m.def, k, 160.0f + 160.0f * float(n % 8), size - 160.0f - 120.0f * float(n / 8));
            s += block;
        }
    }
    return s;
}

// The game on doubles of the engine's services with the fight map loaded, as a server.
class FightWorld {
public:
    explicit FightWorld(const FightCase& c) {
        savedCommon = common;
        savedFiles = fileSystem;
        savedNet = networkSystem;
        savedCollision = collisionModelManager;
        savedAASFiles = AASFileManager;
        savedSys = sys;
        // The view's field of view asks the system layer about the processor's state.
        sys = hxSysInstance();
        common = &TestCommon();
        fileSystem = &TestFileSystem();
        networkSystem = &net;
        if (!cvarSystem->IsInitialized()) cvarSystem->Init();
        hxLib::cvarService = cvarSystem;
        hxCVar::RegisterStaticVars();
        hxCVar::RegisterStaticVarsAgain();
        DefineFightDecls(decls);
        skeleton = std::make_unique<hxTestSkeleton>();
        LoadCharacter();
        collisionModelManager = &CollisionModelManagerLocal();
        collisionModelManager->Init();
        AASFileManager = AASFileManagerService();
        hxEvent::Init();
        hxClass::Init();
        gameLocal.Clear();
        gameLocal.aasList.Append(hxAAS::Create());
        gameLocal.aasNames.Append(hxStr("aas48"));

        TestFileSystem().Put(std::string(MAP_NAME) + ".map", FightMapText(c));
        hxMapFile map;
        map.Parse(MAP_NAME);
        const unsigned crc = map.GetGeometryCRC();
        TestFileSystem().Put(std::string(MAP_NAME) + ".proc", "PROC \"4\" " + std::to_string(crc) + " nodes { 0 }");
        TestFileSystem().Put(std::string(MAP_NAME) + ".aas48", AASCompileText(AASGridCells(GRID_SIDE, GRID_SIDE), crc));
        renderWorld.InitFromMap(MAP_NAME);
        try {
            gameLocal.serverInfo.Set("si_gameType", "singleplayer");   // a map without a match
            gameLocal.InitMap(MAP_NAME, &renderWorld, true, false, 0);
        } catch (const hxException&) {
            error = TestCommon().LastErrorText();
            return;
        }
        // A game error while the players spawn fails the case, not the benchmark program.
        try {
            SpawnPlayers();
        } catch (const hxException&) {
            error = TestCommon().LastErrorText();
            return;
        }
        if (!error.empty()) return;
        for (const MonsterCount& m : c.monsters) {
            int found = 0;
            for (hxEntity* e = gameLocal.spawnedEntities.First(); e != nullptr; e = e->spawnNode.NextOwner()) {
                if (e->GetClassType() != m.type) continue;
                monsters.emplace_back(e);
                found++;
            }
            if (found != m.count) {
                error = std::string(m.def) + ": " + std::to_string(found) + " of " + std::to_string(m.count) + " spawned";
                if (!TestCommon().warnings.empty()) error += " (" + TestCommon().warnings.back() + ")";
            }
        }
    }
    ~FightWorld() {
        if (gameLocal.mapFileName.Length() > 0) gameLocal.ShutdownMap();
        delete gameLocal.mapFile;
        gameLocal.mapFile = nullptr;
        gameLocal.aasList.DeleteAll();
        gameLocal.aasNames.Clear();
        hxEvent::Shutdown();
        gameLocal.RemoveAllClipWorlds();
        hxClipModel::ReleaseScratchTraceModel();
        hxClipModel::ClearTraceModelCache();
        collisionModelManager->Shutdown();
        gameLocal.Clear();
        hxClass::Shutdown();
        skeleton.reset();
        animationLib.FreeAll();
        common = savedCommon;
        fileSystem = savedFiles;
        declManager = savedDecls;
        networkSystem = savedNet;
        collisionModelManager = savedCollision;
        AASFileManager = savedAASFiles;
        sys = savedSys;
        TestFileSystem().Clear();
        TestCommon().Clear();
    }
    FightWorld(const FightWorld&) = delete;
    FightWorld& operator=(const FightWorld&) = delete;

    // The players strafe round their spots, facing the far side, and keep their health: the
    // fight stays one of 8 players from the first frame to the last.
    void PrepareFrame() {
        frame++;
        for (int i = 0; i < NUM_PLAYERS; i++) {
            hxUserCmd& cmd = cmds[i];
            cmd = hxUserCmd{};
            cmd.forwardmove = int8_t((frame / 40 + i) % 2 == 0 ? 64 : -64);
            cmd.rightmove = int8_t((frame / 25 + i) % 2 == 0 ? 80 : -80);
            cmd.angles[1] = int16_t(std::lround((90.0f + 10.0f * std::sin(0.02f * float(frame + 9 * i))) * 65536.0f / 360.0f));
            hxPlayer* player = players[size_t(i)];
            if (player->health < 100) {
                healthLost += 100 - std::max(player->health, 0);
                player->health = 100;
            }
        }
    }
    // False when a game error ended the map; the error names it.
    bool RunFrame() {
        try {
            gameLocal.RunFrame(cmds, 0, true, gameLocal.frameNum);
        } catch (const hxException&) {
            error = TestCommon().LastErrorText();
            if (!TestCommon().warnings.empty()) error += " after: " + TestCommon().warnings.back();
            return false;
        }
        return true;
    }
    // Each client's snapshot, as the server sends one after the frame.
    void WriteSnapshots() {
        sequence++;
        unsigned inPVS[2] = {~0u, ~0u};
        for (int i = 0; i < NUM_PLAYERS; i++) {
            hxBitMsg msg;
            msg.Init(snapshot, sizeof(snapshot));
            msg.BeginWriting();
            gameLocal.ServerWriteClientSnapshot(i, sequence, &msg, inPVS, 32, 0);
            snapshotBytes += msg.curSize;
            if (recordSizes) snapshotSizes.push_back(msg.curSize);
            gameLocal.ServerAckSnapshot(i, sequence);
        }
    }
    // Off: the monsters leave the active list for one frame, in it again in their order after.
    void SetMonstersThinking(bool on) {
        for (hxEntityHandle& handle : monsters) {
            hxEntity* monster = handle.GetEntity();
            if (monster == nullptr) continue;
            if (!on) {
                monster->activeNode.Remove();
            } else if (monster->thinkFlags != 0 && !monster->activeNode.InList()) {
                monster->activeNode.AddToEnd(gameLocal.activeEntities);
            }
        }
    }
    int MonstersWithEnemies() const {
        int n = 0;
        for (const hxEntityHandle& handle : monsters) {
            const hxEntity* e = handle.GetEntity();
            n += e != nullptr && static_cast<const hxAI*>(e)->enemy.ent.GetEntity() != nullptr;
        }
        return n;
    }
    float MeanMonsterTravel() const {
        double sum = 0.0;
        for (size_t i = 0; i < monsters.size(); i++) {
            const hxEntity* e = monsters[i].GetEntity();
            if (e != nullptr && i < starts.size()) sum += (e->physics->OriginOf(0) - starts[i]).Length();
        }
        return monsters.empty() ? 0.0f : float(sum / double(monsters.size()));
    }
    void NoteStarts() {
        starts.clear();
        for (const hxEntityHandle& handle : monsters) {
            const hxEntity* e = handle.GetEntity();
            starts.push_back(e != nullptr ? e->physics->OriginOf(0) : hxVec3(0, 0, 0));
        }
    }

    std::string error;
    // Definitions of the data whose closing brace is missing.
    std::vector<std::string> unclosedDefinitions;
    std::vector<hxPlayer*> players;
    std::vector<hxEntityHandle> monsters;
    std::vector<hxVec3> starts;
    int64_t healthLost = 0;
    int64_t snapshotBytes = 0;
    // Each client snapshot's size in bytes while asked for.
    bool recordSizes = false;
    std::vector<int> snapshotSizes;

private:
    // The players in play at their spots; error names a player that did not spawn.
    void SpawnPlayers() {
        for (int i = 0; i < NUM_PLAYERS; i++) {
            gameLocal.SpawnPlayer(i);
            auto* player = static_cast<hxPlayer*>(gameLocal.entities[i]);
            if (player == nullptr) {
                error = "a player did not spawn";
                return;
            }
            // A match's players spawn spectating: these are in play at their spots.
            player->spectating = false;
            player->SpawnAt(hxVec3(160.0f + 160.0f * float(i), 200.0f, 1.0f), hxAngles(0.0f, 90.0f, 0.0f));
            players.push_back(player);
        }
    }
    // The generated test character's mesh joints, clips and the default data's definitions.
    void LoadCharacter() {
        const std::string folder = std::string(ORVAN_TEST_MAPS) + "/models/md5/testchar/";
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() == ".md5anim") {
                TestFileSystem().Put("models/md5/testchar/" + entry.path().filename().string(), ReadFile(entry.path()));
            }
        }
        skeleton->Add("md5/testchar/testchar", MeshJoints(ReadFile(folder + "testchar.md5mesh")));
        // The monsters' own body and clips, as the default data's pak holds them.
        const std::string stage = std::string(ORVAN_DEFAULT_STAGE) + "/";
        skeleton->Add("monsters/creature", MeshJoints(ReadFile(stage + "models/monsters/creature.md5mesh")));
        for (const auto& entry : std::filesystem::directory_iterator(stage + "models/monsters/creature")) {
            if (entry.path().extension() == ".md5anim") {
                TestFileSystem().Put("models/monsters/creature/" + entry.path().filename().string(), ReadFile(entry.path()));
            }
        }
        const std::string defs = ReadFile(std::string(ORVAN_DEFAULT_DATA) + "/def/monsters.def");
        for (const DeclBlock& block : ReadDeclBlocks(defs, unclosedDefinitions)) {
            if (block.kind == "model") skeleton->decls.DefineModel(block.name, block.body);
            if (block.kind != "entityDef") continue;
            // As the declaration's parser sets it.
            std::vector<std::pair<std::string, std::string>> pairs = {{"classname", block.name}};
            pairs.insert(pairs.end(), block.pairs.begin(), block.pairs.end());
            decls.defs.DefineEntity(block.name, pairs);
        }
    }

    // Before the declarations, which install themselves.
    hxDeclManager* savedDecls = declManager;
    movement_room::PlayerDecls decls;
    std::unique_ptr<hxTestSkeleton> skeleton;
    hxRecordingNetworkSystem net;
    hxRenderWorldLocal renderWorld;
    hxUserCmd cmds[MAX_CLIENTS + 1] = {};   // and the relay viewer's record
    uint8_t snapshot[16384] = {};
    int frame = 0;
    int sequence = 0;
    hxCommon* savedCommon;
    hxFileSystem* savedFiles;
    hxNetworkSystem* savedNet;
    hxCollisionModelManager* savedCollision;
    hxAASFileManager* savedAASFiles;
    hxSys* savedSys;
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t at = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[at];
}

const FightCase FIGHTS[] = {
    {"Players8", {}, 0.0, 0.0},
    {"Monsters32",
     {{"monster_grunt", 8, &wzMonsterGrunt::Type},
      {"monster_gunner", 8, &wzMonsterGunner::Type},
      {"monster_vornak_marine", 8, &wzMonsterVornakMarine::Type},
      {"monster_berserker", 8, &wzMonsterBerserker::Type}},
     0.0,
     2.0},
    {"Heavy8Each",
     {{"monster_gladiator", 8, &wzMonsterGladiator::Type},
      {"monster_network_guardian", 8, &wzMonsterNetworkGuardian::Type},
      {"monster_harvester", 8, &wzMonsterHarvester::Type},
      {"monster_stream_protector", 8, &wzMonsterStreamProtector::Type},
      {"monster_iron_maiden", 8, &wzMonsterIronMaiden::Type},
      {"monster_fatty", 8, &wzMonsterFatty::Type},
      {"monster_teleport_dropper", 8, &wzMonsterTeleportDropper::Type},
      {"monster_light_tank", 8, &wzMonsterLightTank::Type}},
     1.0,
     0.0},
    {"BossBuddyHovers",
     {{"monster_drexan", 1, &wzMonsterBossDrexan::Type},
      {"monster_boss_buddy", 1, &wzMonsterBossBuddy::Type},
      {"monster_vornak_hover", 4, &wzMonsterVornakHover::Type}},
     1.0,
     0.0},
};

// Each iteration: a frame with the monsters thinking, then one with their thinks off (in the
// case without monsters the two are the same frame twice).
void BM_MonsterServerFrame(benchmark::State& state) {
    const FightCase& c = FIGHTS[state.range(0)];
    state.SetLabel(c.name);
    FightWorld world(c);
    if (!world.error.empty()) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    for (int i = 0; i < WARM_FRAMES && world.error.empty(); i++) {
        world.PrepareFrame();
        if (world.RunFrame()) world.WriteSnapshots();
    }
    if (!world.error.empty()) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    world.NoteStarts();
    world.healthLost = 0;
    world.snapshotBytes = 0;
    std::vector<double> onMs;
    std::vector<double> offMs;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        if (!world.error.empty()) {
            state.SkipWithError(world.error.c_str());
            break;
        }
        for (const bool thinking : {true, false}) {
            world.PrepareFrame();
            world.SetMonstersThinking(thinking);
            const Clock::time_point start = Clock::now();
            const bool ran = world.RunFrame();
            if (ran) world.WriteSnapshots();
            const Clock::time_point end = Clock::now();
            if (!ran) break;
            world.SetMonstersThinking(true);
            (thinking ? onMs : offMs).push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
    }
    const double on = Percentile(onMs, 0.5);
    const double off = Percentile(offMs, 0.5);
    double onMean = 0.0;
    double offMean = 0.0;
    for (double ms : onMs) onMean += ms;
    for (double ms : offMs) offMean += ms;
    onMean /= double(std::max<size_t>(onMs.size(), 1));
    offMean /= double(std::max<size_t>(offMs.size(), 1));
    const double share = onMean - offMean;
    state.counters["frame_p50_ms"] = on;
    state.counters["frame_p99_ms"] = Percentile(onMs, 0.99);
    state.counters["off_p50_ms"] = off;
    state.counters["off_p99_ms"] = Percentile(offMs, 0.99);
    // The monsters' thinks in the mean frame, and that share in times of the rest of it.
    state.counters["monster_ms"] = share;
    state.counters["monster/rest"] = offMean > 0.0 ? share / offMean : 0.0;
    if (c.aimP99Ms > 0.0) state.counters["p99_aim_met"] = Percentile(onMs, 0.99) < c.aimP99Ms ? 1 : 0;
    if (c.aimShareMs > 0.0) state.counters["share_aim_met"] = share < c.aimShareMs && share <= 3.0 * offMean ? 1 : 0;
    // That they fight: monsters with an enemy, the players' health they took per second of
    // thinking, and how far they moved from where the timing began.
    const double thinkingSeconds = double(onMs.size()) * 0.016;
    state.counters["with_enemy"] = world.MonstersWithEnemies();
    state.counters["unclosed_defs"] = double(world.unclosedDefinitions.size());
    state.counters["damage/s"] = thinkingSeconds > 0.0 ? double(world.healthLost) / thinkingSeconds : 0.0;
    state.counters["travel"] = world.MeanMonsterTravel();
    state.counters["snapshot_bytes"] = double(world.snapshotBytes) / double(2 * NUM_PLAYERS * std::max<size_t>(onMs.size(), 1));
}
// A fixed count: the world is built once a run, and 500 pairs give the p99 ten frames to stand on.
BENCHMARK(BM_MonsterServerFrame)->DenseRange(0, int(std::size(FIGHTS)) - 1)->Iterations(500)->Unit(benchmark::kMicrosecond);

// The channel's rate in bytes a second (the lower of the client's and the server's limits) and
// the time between snapshots: what one snapshot may hold.
int SnapshotBudgetBytes() {
    auto value = [](const char* name, int fallback) {
        const int v = cvarSystem != nullptr ? cvarSystem->GetCVarInteger(name) : 0;
        return v > 0 ? v : fallback;
    };
    const int rate = std::min(value("net_clientMaxRate", 16000), value("net_serverMaxClientRate", 10000));
    return int(int64_t(rate) * value("net_serverSnapshotDelay", 80) / 1000);
}

// The snapshots of the 32 fighting monsters (every one in view of every client on the open floor)
// to each of the 8 clients, frame by frame, beside the same monsters' fields written whole for each
// client and deflated by zlib (the peer). The aim: every snapshot within what the client's rate
// lets through between two snapshots.
void BM_MonsterSnapshots32To8Clients(benchmark::State& state) {
    const FightCase& c = FIGHTS[1];
    FightWorld world(c);
    if (!world.error.empty()) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    for (int i = 0; i < WARM_FRAMES && world.error.empty(); i++) {
        world.PrepareFrame();
        if (world.RunFrame()) world.WriteSnapshots();
    }
    world.NoteStarts();
    world.recordSizes = true;
    world.snapshotSizes.clear();
    using Clock = std::chrono::steady_clock;
    double ourSeconds = 0.0;
    double peerSeconds = 0.0;
    int64_t peerBytes = 0;
    int64_t peerSnapshots = 0;
    std::vector<uint8_t> plain;
    std::vector<uint8_t> packed(65536);
    for (auto _ : state) {
        if (!world.error.empty()) {
            state.SkipWithError(world.error.c_str());
            break;
        }
        world.PrepareFrame();
        if (!world.RunFrame()) break;
        const Clock::time_point t0 = Clock::now();
        world.WriteSnapshots();
        const Clock::time_point t1 = Clock::now();
        for (int client = 0; client < NUM_PLAYERS; client++) {
            plain.clear();
            for (const hxEntityHandle& handle : world.monsters) {
                const hxEntity* e = handle.GetEntity();
                if (e == nullptr) continue;
                const auto* ai = static_cast<const hxAI*>(e);
                const hxVec3& origin = ai->physics->OriginOf(0);
                const hxVec3& velocity = ai->physics->LinearVelocityOf(0);
                const hxAngles angles = ai->viewAxis.ToAngles();
                float fields[9] = {origin.x, origin.y, origin.z, velocity.x, velocity.y, velocity.z,
                                   angles.pitch, angles.yaw, angles.roll};
                const uint8_t* bytes = reinterpret_cast<const uint8_t*>(fields);
                plain.insert(plain.end(), bytes, bytes + sizeof(fields));
                int32_t ints[1 + 3 * ANIM_NUM_ANIM_CHANNELS] = {ai->health};
                for (int ch = 0; ch < ANIM_NUM_ANIM_CHANNELS; ch++) {
                    const hxAnimBlend* blend = ai->AnimatorConst()->Slot(ch, 0);
                    ints[1 + 3 * ch] = blend->AnimIndex();
                    ints[2 + 3 * ch] = blend->BeginTime();
                    ints[3 + 3 * ch] = blend->BlendDuration();
                }
                const uint8_t* more = reinterpret_cast<const uint8_t*>(ints);
                plain.insert(plain.end(), more, more + sizeof(ints));
            }
            uLongf length = uLongf(packed.size());
            compress2(packed.data(), &length, plain.data(), uLong(plain.size()), 1);
            peerBytes += int64_t(length);
            peerSnapshots++;
            benchmark::DoNotOptimize(packed.data());
        }
        const Clock::time_point t2 = Clock::now();
        ourSeconds += std::chrono::duration<double>(t1 - t0).count();
        peerSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    std::vector<double> sizes(world.snapshotSizes.begin(), world.snapshotSizes.end());
    const int budget = SnapshotBudgetBytes();
    const double largest = sizes.empty() ? 0.0 : *std::max_element(sizes.begin(), sizes.end());
    state.counters["snapshot_p50_bytes"] = Percentile(sizes, 0.5);
    state.counters["snapshot_p99_bytes"] = Percentile(sizes, 0.99);
    state.counters["snapshot_max_bytes"] = largest;
    state.counters["budget_bytes"] = budget;
    state.counters["within_rate"] = !sizes.empty() && largest <= double(budget) ? 1 : 0;
    state.counters["zlib_bytes"] = peerSnapshots > 0 ? double(peerBytes) / double(peerSnapshots) : 0.0;
    state.counters["snapshots_us"] = ourSeconds * 1e6 / double(std::max<int64_t>(state.iterations(), 1));
    state.counters["zlib_us"] = peerSeconds * 1e6 / double(std::max<int64_t>(state.iterations(), 1));
    state.counters["time_ratio"] = peerSeconds > 0.0 ? ourSeconds / peerSeconds : 0.0;
    state.counters["with_enemy"] = world.MonstersWithEnemies();
    state.counters["travel"] = world.MeanMonsterTravel();
}
BENCHMARK(BM_MonsterSnapshots32To8Clients)->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace
