// The weapon fixture with what the weapon classes show: effects found by name (made on their
// first look-up), the sounds looked up recorded, and a view model of the named joints.
#pragma once

#include "matchmod/entity/ClientEffect.h"
#include "tests/matchmod/anim/ClipText.h"
#include "tests/matchmod/weapon/WeaponFixture.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestSkeleton.h"

#include <algorithm>
#include <utility>

#include <memory>
#include <string>
#include <vector>

// The player fixture's declarations with the effects of the entity definitions' manager.
class hxEffectDecls final : public hxNullDeclManager {
public:
    hxEffectDecls(hxDeclManager* playerDecls, hxDeclManager* entityDecls) : behind(playerDecls), effects(entityDecls) {}
    hxDecl* FindType(int type, const char* name, bool makeDefault, bool noCaching) override {
        return behind->FindType(type, name, makeDefault, noCaching);
    }
    int GetNumDecls(int type) override { return behind->GetNumDecls(type); }
    hxDecl* DeclByIndex(int type, int index, bool parse) override { return behind->DeclByIndex(type, index, parse); }
    const hxMaterial* FindMaterial(const char* name, bool makeDefault) override {
        return behind->FindMaterial(name, makeDefault);
    }
    const wzDeclMatType* FindMaterialType(const char* name, bool makeDefault) override {
        return behind->FindMaterialType(name, makeDefault);
    }
    const hxSoundShader* FindSound(const char* name, bool makeDefault) override {
        return behind->FindSound(name, makeDefault);
    }
    const wzDeclEffect* FindEffect(const char* name, bool makeDefault) override {
        return effects->FindEffect(name, makeDefault);
    }

private:
    hxDeclManager* behind;
    hxDeclManager* effects;
};

class ClassWeaponFixture : public WeaponFixture {
protected:
    static constexpr int CELLS = 3;

    void SetUp() override {
        WeaponFixture::SetUp();
        effectDecls = std::make_unique<hxEffectDecls>(&playerDecls, &decls);
        declManager = effectDecls.get();
        player->spawnArgs.Set("max_ammo_cells", "90");
        player->inventory.ammo[CELLS] = 90;
        player->firstPersonViewOrigin = hxVec3(0, 0, 40);
        player->firstPersonViewAxis = hxMat3::IDENTITY;
        wzClientEffect::Played().Clear();
    }
    void TearDown() override {
        delete weapon;
        weapon = nullptr;
        skeleton.reset();
        declManager = &playerDecls;
        WeaponFixture::TearDown();
    }
    // The view model "view_class" of these joints, each a unit further along x below the
    // first, with still animations of the given lengths in frames of 24 a second.
    void ViewModelJoints(const std::vector<std::string>& names,
                         const std::vector<std::pair<std::string, int>>& anims = {}) {
        ViewModelJointsIn("view", names, anims);
    }
    // The same with the animation files named "anim/<prefix>_<anim>.md5anim": a class whose
    // joints differ from another's keeps its own files, which the animation cache holds by name.
    void ViewModelJointsIn(const std::string& prefix, const std::vector<std::string>& names,
                           const std::vector<std::pair<std::string, int>>& anims) {
        std::vector<hxTestSkeleton::Joint> joints;
        ClipText clip;
        for (size_t i = 0; i < names.size(); i++) {
            joints.push_back({names[i], i == 0 ? -1 : 0, hxVec3(float(i), 0.0f, 0.0f)});
            clip.joints.push_back({names[i], i == 0 ? -1 : 0, 0, 0, {i == 0 ? 0.0f : float(i), 0, 0}, {0, 0, 0}});
        }
        std::string statements;
        for (const auto& [name, frames] : anims) {
            clip.frames.assign(size_t(frames), std::vector<float>{});
            const std::string file = "anim/" + prefix + "_" + name + ".md5anim";
            TestFileSystem().Put(file.c_str(), clip.Text());
            statements += "anim " + name + " " + file + "\n";
        }
        skeleton = std::make_unique<hxTestSkeleton>(joints, "view_class", statements);
    }
    // A sound looked up by its shader name, as often as that happened.
    int SoundFinds(const std::string& name) const {
        if (!skeleton) return 0;
        const std::vector<std::string>& finds = skeleton->decls.finds;
        return int(std::count(finds.begin(), finds.end(), "sound " + name + " default"));
    }
    // One game frame of the weapon.
    void Frame(int ms = FRAME_MSEC) {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += ms;
        weapon->Think();
    }
    // Effects of that declaration played so far.
    static int PlayedCount(const std::string& name) {
        int count = 0;
        const hxList<wzClientEffect::Record>& played = wzClientEffect::Played();
        for (int i = 0; i < played.Num(); i++) count += played[i].name == name.c_str() ? 1 : 0;
        return count;
    }

    std::unique_ptr<hxEffectDecls> effectDecls;
    std::unique_ptr<hxTestSkeleton> skeleton;
};
