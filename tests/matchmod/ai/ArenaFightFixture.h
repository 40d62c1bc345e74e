// Tactical soldiers of the default data over the arena's navigation areas, with two cover
// features by the door on either side: the fight's tests and its benchmark share them.
#pragma once

#include "matchmod/ai/AASTactical.h"
#include "matchmod/ai/AITactical.h"
#include "tests/matchmod/TestMaps.h"
#include "tests/matchmod/ai/ArenaMoverFixture.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// A feature at (x, y) with its normal along +x (1) or -x (-1), open to both sides.
inline hxAASFeature ArenaCover(int x, int y, int normalX) {
    hxAASFeature f{};
    f.x = static_cast<int16_t>(x);
    f.y = static_cast<int16_t>(y);
    f.flags = FEATURE_LEFT | FEATURE_RIGHT;
    f.bytes[FEATURE_BYTE_NORMAL_X] = normalX > 0 ? 254 : 0;
    f.bytes[FEATURE_BYTE_NORMAL_Y] = 127;
    f.bytes[FEATURE_BYTE_HEIGHT] = 64;
    return f;
}

class ArenaFightFixture : public ArenaMoverFixture {
protected:
    static constexpr const char* SOLDIER_HEALTH = "150";
    void SetUp() override {
        ArenaMoverFixture::SetUp();
        // Room A (area 1) holds team 0's cover by the door, room B's floor (area 3) team 1's.
        TestFileSystem().Put("maps/mp/arenafight.aas48",
                             AASCompileTextWithFeatures(AASArenaCells(), CRC,
                                                        {{1, {ArenaCover(-120, 100, 1), ArenaCover(-120, -100, 1)}},
                                                         {3, {ArenaCover(120, 100, -1), ArenaCover(120, -100, -1)}}}));
        aas = std::make_unique<hxAASLocal>();
        ASSERT_TRUE(aas->Init("maps/mp/arenafight.aas48", CRC));
        LoadShell("maps/mp/arenafight", hxVec3(-512, -256, 0), hxVec3(512, 256, 256));
        std::string statements = "channel torso ( spine head )\nchannel legs ( origin hips leg )\n";
        for (const char* clip : {"fight_idle", "fight_fire", "fight_reload", "fight_peek"}) {
            TestFileSystem().Put(std::string("anim/") + clip + ".md5anim", SkeletonClip(13, 0.0f, 0.0f, 0.0f).Text());
        }
        const char* fire = " anim/fight_fire.md5anim {\n frame 4 ai_attack base spine\n}\n";
        for (const char* prefix : {"", "cover_left_", "cover_right_", "crouch_"}) {
            statements += std::string("anim ") + prefix + "range_attack" + fire;
            statements += std::string("anim ") + prefix + "reload anim/fight_reload.md5anim\n";
            statements += std::string("anim ") + prefix + "idle anim/fight_idle.md5anim\n";
        }
        statements += "anim cover_left_peek anim/fight_peek.md5anim\nanim cover_right_peek anim/fight_peek.md5anim\n";
        statements += "anim lean_out anim/fight_peek.md5anim\nanim lean_in anim/fight_peek.md5anim\n";
        statements += std::string("anim lean_attack") + fire;
        statements += std::string("anim range_attack_torso") + fire;
        statements += "anim run anim/ai_walk.md5anim\nanim walk anim/ai_walk.md5anim\n";
        skeleton->Add("fightai", AnimatorJoints(), statements);
        // No render models here: the shots strike the bodies' boxes.
        g_perfTest_hitscanBBox.SetBool(true);
        // The soldiers, their shot and its damage as the default data defines them.
        const std::string defs = StagedPakText("def/tactical.def");
        soldierKeys = QuotedPairs(DeclBody(defs, "entityDef npc_tactical"));
        for (const char* def : {"hitscan_tactical_shot", "damage_tactical_shot"}) {
            decls.DefineEntity(def, QuotedPairs(DeclBody(defs, std::string("entityDef ") + def)));
        }
    }
    void TearDown() override {
        gameLocal.gamePVS.Release();
        g_perfTest_hitscanBBox.SetBool(false);
        ArenaMoverFixture::TearDown();
    }
    // A world of solid boxes just outside the bounds, its floor below the bodies (which keep their
    // height): the clip world's bounds then hold every place a soldier can go.
    void LoadShell(const std::string& name, const hxVec3& lo, const hxVec3& hi) {
        cmtest::MapText shell;
        shell.BeginEntity();
        shell.Box(hxVec3(lo.x - 16, lo.y - 16, lo.z - 24), hxVec3(hi.x + 16, hi.y + 16, lo.z - 8), cmtest::SOLID);
        shell.Box(hxVec3(lo.x - 16, lo.y - 16, hi.z), hxVec3(hi.x + 16, hi.y + 16, hi.z + 16), cmtest::SOLID);
        shell.Box(hxVec3(lo.x - 16, lo.y - 16, lo.z - 8), hxVec3(lo.x, hi.y + 16, hi.z), cmtest::SOLID);
        shell.Box(hxVec3(hi.x, lo.y - 16, lo.z - 8), hxVec3(hi.x + 16, hi.y + 16, hi.z), cmtest::SOLID);
        shell.Box(hxVec3(lo.x, lo.y - 16, lo.z - 8), hxVec3(hi.x, lo.y, hi.z), cmtest::SOLID);
        shell.Box(hxVec3(lo.x, hi.y, lo.z - 8), hxVec3(hi.x, hi.y + 16, hi.z), cmtest::SOLID);
        shell.EndEntity();
        TestFileSystem().Put(name + ".map", shell.Text());
        LoadWorld(name);
        // The areas every map load gives the game: without them no attack position is ever in
        // sight of the enemy, and a loaded fight, which has them, would go another way.
        gameLocal.gamePVS.Init();
        ASSERT_GT(gameLocal.gamePVS.AreaCount(), 0);
    }
    wzAITactical* Soldier(const char* name, int team, const hxVec3& origin) {
        for (const auto& [key, value] : soldierKeys) gameLocal.spawnArgs.Set(key.c_str(), value.c_str());
        // The test model: the fixture's skeleton with the same anim names.
        gameLocal.spawnArgs.Set("model", "fightai");
        gameLocal.spawnArgs.Set("name", name);
        gameLocal.spawnArgs.Set("team", team == 0 ? "0" : "1");
        // Five hits to fall: the fight lasts past the first clips, so the cover sees reloads.
        gameLocal.spawnArgs.Set("health", SOLDIER_HEALTH);
        wzAITactical* ai = Spawn<wzAITactical>();
        if (ai == nullptr) return nullptr;
        ai->physics->AssignClipBox(BOX, 1.0f);
        ai->physics->PlaceOrigin(origin);
        ai->SetFlag(EF_NEVER_DORMANT, true);
        ai->aas = aas.get();
        ai->animChannels.torso.disabled = false;
        ai->animChannels.legs.disabled = false;
        // No floor under the navigation areas: the bodies keep their height.
        ai->physicsObj.AssignGravity(hxVec3(0.0f, 0.0f, 0.0f));
        ai->move.fl.animateZ = true;
        ai->move.yaw_current = ai->move.yaw_ideal = team == 0 ? 0.0f : 180.0f;
        ai->viewAxis = hxAngles(0.0f, ai->move.yaw_current, 0.0f).ToMat3();
        return ai;
    }
    // What the fight showed: per AI whether it fired, reloaded, stood at one of the placed
    // features in a cover posture and fell; the game time a side fell (0 when none did);
    // positions and health after; how far each AI got from where it started; the warnings that
    // a body left the world.
    struct Fight {
        std::vector<bool> fired, reloaded, atCover, fallen;
        std::vector<int> health;
        std::vector<float> farthest;
        int outsideWorld = 0;
        int fellAt = 0;
        int fallenTeam = -1;
        std::vector<hxVec3> positions;
    };
    // Team 0 in room A, team 1 in room B, each pair either side of the rooms' middle; the rooms
    // start at redX and blueX.
    std::vector<hxEntityHandle> Squads(float redX = -420.0f, float blueX = 220.0f) {
        std::vector<hxEntityHandle> handles;
        const struct {
            const char* name;
            int team;
            hxVec3 origin;
        } placed[] = {{"red_1", 0, hxVec3(redX, 120, 0)}, {"red_2", 0, hxVec3(redX, -120, 0)},
                      {"blue_1", 1, hxVec3(blueX, 150, 0)}, {"blue_2", 1, hxVec3(blueX, -150, 0)}};
        for (const auto& p : placed) handles.emplace_back(Soldier(p.name, p.team, p.origin));
        return handles;
    }
    // The default data's own arena navigation file, with the features its compiler gave it, in
    // place of the fixture's cells and placed cover, in a shell around all of the arena's rooms
    // (its walls are not there, as the fixture's rooms have none).
    void UseDefaultArena() {
        const std::string text = PutDefaultPakMap("arena", {".aas48"});
        // The map checksum stands alone on the line after the file's identification.
        const size_t line = text.find('\n');
        ASSERT_NE(line, std::string::npos);
        const unsigned crc = static_cast<unsigned>(std::strtoul(text.c_str() + line, nullptr, 10));
        aas = std::make_unique<hxAASLocal>();
        ASSERT_TRUE(aas->Init("maps/mp/arena.aas48", crc));
        LoadShell("maps/mp/arenashell", hxVec3(-1184, -256, 0), hxVec3(784, 256, 512));
    }
    static wzAITactical* At(const hxEntityHandle& handle) { return static_cast<wzAITactical*>(handle.GetEntity()); }
    static bool Standing(const hxEntityHandle& handle) {
        const wzAITactical* ai = At(handle);
        return ai != nullptr && ai->health > 0;
    }
    // Runs up to the time limit of game time, or until one team has nobody standing.
    // A watcher, when given, sees every standing AI after each frame.
    Fight Run(const std::vector<hxEntityHandle>& squads, int limitMs,
              const std::function<void(size_t, const wzAITactical&)>& watch = {}) {
        Fight f;
        f.fired.assign(squads.size(), false);
        f.reloaded.assign(squads.size(), false);
        f.atCover.assign(squads.size(), false);
        f.farthest.assign(squads.size(), 0.0f);
        std::vector<hxVec3> starts;
        for (const hxEntityHandle& handle : squads) {
            starts.push_back(At(handle) != nullptr ? At(handle)->physicsObj.OriginOf(0) : hxVec3(0.0f, 0.0f, 0.0f));
        }
        const size_t warned = TestCommon().warnings.size();
        const int end = gameLocal.gameTime + limitMs;
        while (gameLocal.gameTime < end && f.fellAt == 0) {
            gameLocal.previousTime = gameLocal.gameTime;
            gameLocal.gameTime += FRAME_MS;
            aiRegistry.RunFrame();
            for (const hxEntityHandle& handle : squads) {
                if (wzAITactical* ai = At(handle)) ai->FrameUpdate();
            }
            hxEvent::ServiceEvents();
            for (size_t i = 0; i < squads.size(); i++) {
                const wzAITactical* ai = At(squads[i]);
                if (ai == nullptr) continue;
                if (watch) watch(i, *ai);
                f.farthest[i] = std::max(f.farthest[i], (ai->physicsObj.OriginOf(0) - starts[i]).Length());
                f.fired[i] = f.fired[i] || ai->ammo < 3;
                const wzStateEntry* torso = ai->animChannels.torso.thread.FirstState();
                if (torso != nullptr && torso->state != nullptr && std::string(torso->state->name) == "Torso_Reload") {
                    f.reloaded[i] = true;
                }
                const hxAASFeature* reserved = ai->aasSensor->ReservedFeature();
                const bool coverPosture = ai->postureCurrent == AIPOSTURE_COVER_LEFT || ai->postureCurrent == AIPOSTURE_COVER_RIGHT;
                if (reserved != nullptr && coverPosture &&
                    (ai->physicsObj.OriginOf(0) - FeatureOrigin(*reserved)).Length() < 32.0f) {
                    f.atCover[i] = true;
                }
            }
            for (int team = 0; team < 2; team++) {
                if (!Standing(squads[2 * team]) && !Standing(squads[2 * team + 1])) {
                    f.fellAt = gameLocal.gameTime;
                    f.fallenTeam = team;
                }
            }
        }
        for (size_t i = warned; i < TestCommon().warnings.size(); i++) {
            f.outsideWorld += TestCommon().warnings[i].find("outside world bounds") != std::string::npos;
        }
        for (const hxEntityHandle& handle : squads) {
            const wzAITactical* ai = At(handle);
            f.fallen.push_back(!Standing(handle));
            f.positions.push_back(ai != nullptr ? ai->physicsObj.OriginOf(0) : hxVec3(0.0f, 0.0f, 0.0f));
            f.health.push_back(ai != nullptr ? ai->health : 0);
        }
        return f;
    }
    TestMapPairs soldierKeys;
    void Restart() {
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        aiRegistry.Clear();
        hxEvent::ClearEventList();
        gameLocal.gameTime = 5000;
        gameLocal.previousTime = 5000 - FRAME_MS;
        gameLocal.random.SetSeed(61);
    }
};
