// Actors over a small test character: the six-joint skeleton of the animator tests with a head
// and eyelid joints, anims for running, strolling, pain, blinking and a torso gesture that keeps
// idle neighbours off, and the entity definitions the actor keys name.
#pragma once

#include "baselib/Exception.h"
#include "matchmod/actor/Actor.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/anim/AnimManager.h"
#include "tests/matchmod/anim/AnimatorFixture.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/TestSkeleton.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ActorFixture : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        animationLib.FreeAll();
        // 24 frames at 24 a second: each clip lasts a second.
        for (const char* clip : {"idle", "run", "gun_run", "stroll", "walk", "pain_bullet_chest", "pain_bullet",
                                 "pain_chest", "pain", "blink", "gesture", "ik_pose"}) {
            TestFileSystem().Put(std::string("anim/") + clip + ".md5anim", SkeletonClip(25, 0.0f, 0.01f, 0.0f).Text());
        }
        skeleton = std::make_unique<hxTestSkeleton>(AnimatorJoints(), "testactor", Statements());
        decls.DefineEntity("prop_gun", {{"spawnclass", "hxStaticEntity"}, {"joint", "spine"}});
        decls.DefineEntity("prop_lamp", {{"spawnclass", "hxStaticEntity"}, {"joint", "head"}, {"origin", "0 0 10"}});
        decls.DefineEntity("head_plain", {{"spawnclass", "hxAFAttachment"}});
    }
    void TearDown() override {
        // The actors go while their model is still there.
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        skeleton.reset();
        animationLib.FreeAll();
        EntityFixture::TearDown();
    }
    static std::string Statements() {
        std::string s =
            "channel torso ( spine head )\n"
            "channel legs ( leg )\n"
            "channel eyelids ( lid )\n";
        for (const char* clip : {"idle", "run", "gun_run", "stroll", "walk", "pain_bullet_chest", "pain_bullet",
                                 "pain_chest", "pain", "blink", "ik_pose"}) {
            s += std::string("anim ") + clip + " anim/" + clip + ".md5anim\n";
        }
        return s + "anim gesture anim/gesture.md5anim { prevent_idle_override }\n";
    }
    // An actor of the test character spawned from the pairs (its name "walker" unless given).
    template <typename T = hxActor>
    T* SpawnActor(std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        gameLocal.spawnArgs.Set("name", "walker");
        gameLocal.spawnArgs.Set("model", "testactor");
        return Spawn<T>(pairs);
    }

    // The error text a call ended the map with, else empty.
    template <typename F>
    static std::string ErrorOf(F&& call) {
        try {
            call();
        } catch (const hxException&) {
            return TestCommon().LastErrorText();
        }
        return "";
    }
    static bool Warned(const std::string& text) {
        for (const std::string& w : TestCommon().warnings) {
            if (w.find(text) != std::string::npos) return true;
        }
        return false;
    }

    std::unique_ptr<hxTestSkeleton> skeleton;
};
