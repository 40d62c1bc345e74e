// The fixture of the entity tests: a running game with clip world 0 and a started, empty script
// program, entities spawned from pairs as map entities are, and the values script events return.
#pragma once

#include "matchmod/mapents/Misc.h"
#include "matchmod/ai/AI.h"
#include "tests/matchmod/script/ScriptFixture.h"

#include <initializer_list>
#include <utility>

class EntityFixture : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        gameLocal.AddClipWorld(0);
        gameLocal.gameState = GAMESTATE_ACTIVE;
        // Every compiled text includes the script definitions; the entity tests need none.
        TestFileSystem().Put("scripts/defs.script", "");
        program().BeginCompile();
        hxThread::Restart();
    }
    void TearDown() override {
        ScriptFixture::TearDown();
        TestFileSystem().Clear();
        // What a map's shutdown would free: the shared box model takes its trace model there.
        hxClipModel::ClearTraceModelCache();
        // And what the game's shutdown would: an AI's moves fill the path pool's blocks.
        AI_FreeObstacleAvoidanceNodes();
    }
    hxStaticEntity* Thing(std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        return Spawn<hxStaticEntity>(pairs);
    }
    static hxVec3 ReturnedVector() {
        const hxVarDef* ret = program().ReturnValueDef();
        return hxVec3(ret->ReadFloat(0), ret->ReadFloat(1), ret->ReadFloat(2));
    }
    static float ReturnedFloat() { return program().ReturnValueDef()->ReadFloat(0); }
};
