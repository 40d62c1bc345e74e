// A small figure entity for the figure tests: a five-joint skeleton standing with its pelvis 40
// units up, its one-frame "af_pose" and a walk that lifts the pelvis, and figure declarations
// made from body and constraint texts.
#pragma once

#include "matchmod/af/AFEntity.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/anim/AnimManager.h"
#include "tests/matchmod/anim/ClipText.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/TestServices.h"
#include "tests/support/TestSkeleton.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

// Builds a five-joint figure from text held in memory and spawns entities bound to it.
// FigureJoints gives joint origins in model space; FigureClip turns them into parent-relative
// clips, and FigureText wraps bodies and constraints into a declaration. SetUp registers the
// clips, the skeleton that names them and the declaration "fig". Figure spawns and binds an entity
// without loading it, and Loaded goes on to load "fig". Both store the entity in figure, which
// Joint reads, so one of them has to run first.
inline const std::vector<hxTestSkeleton::Joint>& FigureJoints() {
    static const std::vector<hxTestSkeleton::Joint> joints = {{"origin", -1, {0, 0, 0}},
                                                              {"pelvis", 0, {0, 0, 40}},
                                                              {"chest", 1, {0, 0, 56}},
                                                              {"head", 2, {0, 0, 68}},
                                                              {"leg", 1, {0, 5, 20}}};
    return joints;
}
constexpr int FIGURE_JOINTS = 5;

// A clip of the skeleton whose pelvis rises by lift units a frame.
inline ClipText FigureClip(int numFrames, float lift) {
    ClipText c;
    c.components = lift != 0.0f ? 1 : 0;
    const auto& joints = FigureJoints();
    for (size_t i = 0; i < joints.size(); i++) {
        const auto& j = joints[i];
        // Clip translations are relative to the parent. No joint is rotated, so subtracting
        // origins is enough: the chest gets 56 - 40 = 16 and the leg (0, 5, -20).
        const hxVec3 t = j.parent >= 0 ? j.origin - joints[size_t(j.parent)].origin : j.origin;
        ClipJointText cj{j.name, j.parent, 0, 0, {t.x, t.y, t.z}, {0, 0, 0}};
        // Only the pelvis, joint 1, is animated; the joints below it keep their offsets and rise
        // with it.
        if (i == 1 && lift != 0.0f) cj.bits = 4;   // z
        c.joints.push_back(cj);
    }
    for (int f = 0; f < numFrames; f++) {
        if (lift != 0.0f) {
            // The value replaces the base height and is not added to it, hence the 40: with a lift
            // of 1, frame 12 holds 52.
            c.frames.push_back({40.0f + lift * float(f)});
        } else {
            c.frames.push_back({});
        }
    }
    return c;
}

// The three bodies: pelvis on the origin joint holding the pelvis and the leg, chest, head.
inline std::string FigureBodies() {
    // The pelvis comes first because the tests expect it as body 0, the base body. Tests also edit
    // this text by searching for exact pieces of it, so a change of wording or spacing here can
    // make their std::string::replace throw.
    return "\tbody \"pelvis\" {\n\t\tjoint \"origin\"\n\t\tmod orientation\n"
           "\t\tmodel box( ( -4, -6, -3 ), ( 4, 6, 3 ) )\n\t\torigin ( 0, 0, 40 )\n\t\tdensity 0.1\n"
           "\t\tcontainedJoints \"origin pelvis leg\"\n\t}\n"
           "\tbody \"chest\" {\n\t\tjoint \"chest\"\n\t\tmod orientation\n"
           "\t\tmodel box( ( -3, -7, -4 ), ( 3, 7, 4 ) )\n\t\torigin ( 0, 0, 56 )\n\t\tdensity 0.1\n"
           "\t\tcontainedJoints \"chest\"\n\t}\n"
           "\tbody \"head\" {\n\t\tjoint \"head\"\n\t\tmod orientation\n"
           "\t\tmodel box( ( -3, -3, -4 ), ( 3, 3, 4 ) )\n\t\torigin ( 0, 0, 68 )\n\t\tdensity 0.1\n"
           "\t\tcontainedJoints \"head\"\n\t}\n";
}

inline std::string FigureConstraints() {
    // Each anchor lies halfway between its two bodies: 48 between 40 and 56, 62 between 56 and 68.
    return "\tballAndSocketJoint \"waist\" {\n\t\tbody1 \"chest\"\n\t\tbody2 \"pelvis\"\n"
           "\t\tanchor ( 0, 0, 48 )\n\t\tconelimit ( 0, 0, 1 ), 60, ( 0, 0, 1 )\n\t}\n"
           "\thinge \"neck\" {\n\t\tbody1 \"head\"\n\t\tbody2 \"chest\"\n\t\tanchor ( 0, 0, 62 )\n"
           "\t\taxis ( 0, 1, 0 )\n\t}\n";
}

inline std::string FigureText(const std::string& bodies, const std::string& constraints = "") {
    // The text says "fig" even when a test registers it under another name, such as "twice"; the
    // name given to DefineAF is the one Load looks up.
    return "articulatedFigure fig {\n\tsettings {\n\t\tmodel \"fig\"\n\t\tcontents corpse\n"
           "\t\tclipMask solid, corpse\n\t}\n" +
           bodies + constraints + "}\n";
}

inline bool Near(const hxVec3& a, const hxVec3& b, float epsilon) {
    // The tolerance holds for each component, not for the distance. A NaN fails the comparison, so
    // it never counts as near.
    return std::fabs(a.x - b.x) <= epsilon && std::fabs(a.y - b.y) <= epsilon && std::fabs(a.z - b.z) <= epsilon;
}
inline bool Near(const hxMat3& a, const hxMat3& b, float epsilon) {
    return Near(a[0], b[0], epsilon) && Near(a[1], b[1], epsilon) && Near(a[2], b[2], epsilon);
}

class AFFixture : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        animationLib.FreeAll();
        TestFileSystem().Put("anim/fig_pose.md5anim", FigureClip(1, 0.0f).Text());
        // Frames 0 to 24 take the pelvis from 40 to 64.
        TestFileSystem().Put("anim/fig_rise.md5anim", FigureClip(25, 1.0f).Text());
        skeleton = std::make_unique<hxTestSkeleton>(FigureJoints(), "fig",
                                                    "anim af_pose anim/fig_pose.md5anim\n"
                                                    "anim rise anim/fig_rise.md5anim\n");
        // The same joints without an "af_pose", for the test of a load refused over the missing
        // animation.
        skeleton->Add("nopose", FigureJoints(), "anim rise anim/fig_rise.md5anim\n");
        skeleton->decls.DefineAF("fig", FigureText(FigureBodies(), FigureConstraints()));
        // Cleared last, so that a test expecting no warnings sees only its own.
        TestCommon().Clear();
    }
    void TearDown() override {
        figure = nullptr;
        // The flag lives in the shared test service and would otherwise carry over into the next
        // test.
        TestCommon().editorActive = false;
        // The figures go while their model is still there.
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        skeleton.reset();
        animationLib.FreeAll();
        EntityFixture::TearDown();
    }
    // A figure entity bound to the skeleton (or the named definition), not loaded.
    hxAFEntity_Base* Figure(std::initializer_list<std::pair<const char*, const char*>> pairs = {{"name", "figure"}},
                            const std::string& def = "") {
        figure = Spawn<hxAFEntity_Base>(pairs);
        // Without this binding the entity's animator has no skeleton for the load to use. A second
        // call only moves figure on; the earlier entity stays in the spawned list until deleted.
        if (figure != nullptr) skeleton->Bind(*figure->GetAnimator(), def);
        return figure;
    }
    // A figure loaded from the declaration "fig".
    hxAF* Loaded(std::initializer_list<std::pair<const char*, const char*>> pairs = {{"name", "figure"}}) {
        if (Figure(pairs) == nullptr) return nullptr;
        // A refused load gives null but leaves figure set, so a test can still examine the entity.
        return figure->GetAF()->Load(figure, "fig", false) ? figure->GetAF() : nullptr;
    }
    static bool Warned(const std::string& text) {
        for (const std::string& w : TestCommon().warnings) {
            if (w.find(text) != std::string::npos) return true;
        }
        return false;
    }
    static int WarningCount(const std::string& text) {
        int n = 0;
        // Counts warnings that contain the text, not occurrences: a warning holding it twice
        // counts once.
        for (const std::string& w : TestCommon().warnings) n += w.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    int Joint(const char* name) { return figure->GetAnimator()->FindJoint(name); }

    std::unique_ptr<hxTestSkeleton> skeleton;
    // Not owned: the entity belongs to the spawned list, which TearDown empties.
    hxAFEntity_Base* figure = nullptr;
};
