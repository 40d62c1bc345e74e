// Monsters over the actor fixture's test character, with the anims the monster states play, and
// the state a channel runs first.
#pragma once

#include "matchmod/ai/AI.h"
#include "matchmod/anim/Animator.h"
#include "tests/matchmod/actor/ActorFixture.h"

#include <initializer_list>
#include <string>
#include <utility>

// SetUp builds a test character that knows every anim the monster states ask for, and Monster
// spawns a class on it in a fixed, awake condition. The remaining helpers let a test call a state
// with a given stage and read back what was queued or played. The game clock stands still unless a
// test moves gameTime, so waits end only when the test wants them to.
class MonsterFixture : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        // The registry is shared between tests and is emptied both here and in TearDown, so no
        // test finds the AIs of another.
        aiRegistry.Clear();
        gameLocal.frameMsec = 16;
        // Starting well above zero leaves room for times in the past, such as a last shot 1201 ms
        // ago, without going negative.
        gameLocal.gameTime = 10000;
        std::string statements;
        // A test whose state plays another anim needs that name added to this list.
        for (const char* clip : {"idle", "idle_open", "run", "pain", "anger", "leap", "extend_legs", "retract_legs",
                                 "range_attack", "land", "turn_right", "turn_left", "railgun_attack",
                                 "blaster_start", "blaster_loop", "blaster_end", "walk_aim", "walk", "shield_start",
                                 "shield_end", "pain_big", "pain_con", "liftoff", "fly_descend_start", "fly_descend_loop",
                                 "fly_descend_end", "attack_blaster_start", "attack_blaster_loop",
                                 "attack_blaster_end", "attack_vert", "shotgunRocket_attack",
                                 // The harvesters', the stream protector's and the iron maiden's.
                                 "dmg_death", "fire_forward", "fire_left", "fire_right", "turn_90_rt",
                                 "turn_90_lt", "fire_forward_spray_start", "fire_forward_spray_loop",
                                 "fire_forward_spray_end", "missile_fire_start", "attack_rocket", "dispersal_vent",
                                 "range_plasma_start", "range_plasma_fire", "range_plasma_end", "range_blaster_start",
                                 "range_blaster_fire", "range_blaster_end", "turn_right_90", "turn_left_90", "banshee",
                                 "phase_out", "phase_in",
                                 // The fatty's, the teleport dropper's and the light tank's.
                                 "attack4b", "attack3b", "attack5r", "attack5", "attack5l", "attack2b",
                                 "attack1b", "drop_spawners", "idle_hide", "flamethrower", "range_attack_torso",
                                 "range_megaattack", "powerup_start", "powerup_loop", "powerup_end", "damaged",
                                 "pain_charge",
                                 // The bosses'.
                                 "attack_rocket2start", "attack_rocket2loop2", "attack_rocket2end", "death_start", "death_loop", "death_end",
                                 "range_cannon_start", "range_cannon_fire", "range_cannon_end", "claw_sweep",
                                 "range_blast_start", "range_blast_loop", "teleport_stomp"}) {
            // All clips are made with the same values and differ only in name. Tests can therefore
            // tell which anim plays by its index, but not by the pose or the length.
            TestFileSystem().Put(std::string("anim/") + clip + ".md5anim", SkeletonClip(25, 0.0f, 0.01f, 0.0f).Text());
            statements += std::string("anim ") + clip + " anim/" + clip + ".md5anim\n";
        }
        // The character is added last because its text refers to the clip files put in place
        // above. An entry reads like "anim idle anim/idle.md5anim".
        skeleton->Add("testmonster", AnimatorJoints(), "channel torso ( spine head )\nchannel legs ( leg )\n" + statements);
    }
    void TearDown() override {
        // Emptied before the base fixture takes down what it set up.
        aiRegistry.Clear();
        ActorFixture::TearDown();
    }
    // Spawns the class with the given pairs on top of the default name and model, and returns null
    // if the spawn fails, which callers check before use. A second monster in one test should get
    // its own name through the pairs.
    template <typename T>
    T* Monster(std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        gameLocal.spawnArgs.Set("name", "monster");
        gameLocal.spawnArgs.Set("model", "testmonster");
        T* monster = Spawn<T>(pairs);
        if (monster == nullptr) return nullptr;
        // Every monster gets the same box, 32 units wide and 64 high, and stands at the origin.
        // Expected distances and bearings in the tests are worked out from there.
        monster->physics->AssignClipBox(hxBounds(hxVec3(-16, -16, 0), hxVec3(16, 16, 64)), 1.0f);
        monster->physics->PlaceOrigin(hxVec3(0, 0, 0));
        // Keeps the monster from going dormant, as no player needs to be near in these tests.
        monster->SetFlag(EF_NEVER_DORMANT, true);
        // Both channels are enabled so that the states can play their anims on them whatever the
        // spawn left.
        monster->animChannels.torso.disabled = false;
        monster->animChannels.legs.disabled = false;
        return monster;
    }
    // The time is taken from the clock at the call, so a test that moves gameTime has to build new
    // parameters and not reuse old ones.
    static hxStateParms Stage(int stage, int blend = 0) {
        hxStateParms parms;
        parms.stage = stage;
        parms.blendFrames = blend;
        parms.time = gameLocal.gameTime;
        return parms;
    }
    // Gives an empty name both for an empty thread and for an entry without a state, so a test can
    // compare the result without checking for null.
    static std::string FirstState(const wzStateThread& thread) {
        const wzStateEntry* entry = thread.FirstState();
        return entry != nullptr && entry->state != nullptr ? entry->state->name : "";
    }
    // Reads the channel's first blend slot and gives 0 if there is none. Compare the result with
    // Anim, which looks the name up on the same character.
    static int Playing(hxAI* ai, int channel) {
        const hxAnimBlend* blend = ai->AnimatorOf()->Slot(channel, 0);
        return blend != nullptr ? blend->AnimIndex() : 0;
    }
    static int Anim(hxAI* ai, const char* name) { return ai->AnimatorOf()->FindAnim(name); }
};
