// The map-entity fixture of the trigger, target and teleporter tests: a player's floor, a script
// program whose functions note their calls, and witnesses that log what reaches them.
#pragma once

#include "matchmod/mapents/Trigger.h"
#include "matchmod/script/Event.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/Thread.h"
#include "tests/matchmod/player/PlayerFixture.h"

#include <string>
#include <utility>
#include <vector>

using Pairs = std::vector<std::pair<const char*, const char*>>;

// Logs each activation (game time and the activator's name, "" for none) and each damage.
class hxTestWitness : public hxEntity {
    HX_CLASS_PROTOTYPE(hxTestWitness)

public:
    void Spawn() {}
    void ReceiveDamage(hxEntity* inflictor, hxEntity*, const hxVec3&, const char* damageDefName, float,
                       int) override {
        damage.emplace_back(damageDefName);
        inflictors.emplace_back(inflictor != nullptr ? inflictor->NameText() : "");
    }
    void Reveal() override {
        reveals++;
        hxEntity::Reveal();
    }

    std::vector<std::pair<int, std::string>> activations;
    std::vector<std::string> damage;
    std::vector<std::string> inflictors;
    int reveals = 0;

private:
    void Event_Activate(hxEntity* activator) {
        activations.emplace_back(gameLocal.gameTime, activator != nullptr ? activator->NameText() : "");
    }
};

// Each script function notes its call in "log", with "@hero" when the hero was its parameter.
inline const char* const kTriggerScript =
    "string log;\n"
    "void note(entity who) { log = log + \"note\"; if (who == $hero) { log = log + \"@hero\"; } log = log + \";\"; }\n"
    "void other(entity who) { log = log + \"other;\"; }\n"
    "float answer(entity who) { log = log + \"answer;\"; return 42; }\n";

inline const char* const kTriggerScriptDefs = "scriptEvent void wait(float time);\n";

class TriggerFixture : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        TestFileSystem().Put("scripts/defs.script", kTriggerScriptDefs);
        TestFileSystem().Put("scripts/main.script", kTriggerScript);
        gameLocal.program.Startup("scripts/main.script");
        hxThread::Restart();
        TestCommon().Clear();
    }
    void TearDown() override {
        hxThread::Restart();
        hxEvent::ClearEventList();
        gameLocal.program.Clear();
        PlayerFixture::TearDown();
    }
    std::string Log() const {
        const hxVarDef* def = gameLocal.program.LookupDef(nullptr, "log", &defNamespace);
        return def != nullptr ? std::string(def->ReadString()) : std::string();
    }

    template <typename T>
    T* Make(const Pairs& pairs) {
        for (const auto& [key, value] : pairs) gameLocal.spawnArgs.Set(key, value);
        return Spawn<T>();
    }
    // A trigger box of 64 units at the origin.
    template <typename T>
    T* Volume(const Pairs& pairs, const char* origin = "0 0 32") {
        Pairs all = {{"mins", "-32 -32 -32"}, {"maxs", "32 32 32"}, {"origin", origin}};
        all.insert(all.end(), pairs.begin(), pairs.end());
        return Make<T>(all);
    }
    hxTestWitness* Witness(const char* name, const char* origin = "200 0 16") {
        return Make<hxTestWitness>({{"name", name}, {"origin", origin}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}});
    }
    // The game frame: time passes and the events due run.
    void Tick(int count = 1) {
        for (int i = 0; i < count; i++) {
            gameLocal.previousTime = gameLocal.gameTime;
            gameLocal.gameTime += FRAME_MSEC;
            hxEvent::ServiceEvents();
        }
    }
    void Touch(hxEntity* trigger, hxEntity* toucher) {
        hxTrace trace{};
        trace.fraction = 1.0f;
        trigger->ProcessEvent(&EV_Touch, toucher, &trace);
    }
    static std::string Warnings() {
        std::string all;
        for (const std::string& warning : TestCommon().warnings) all += warning;
        return all;
    }
};
