// Arbitrary model-definition text against a five-joint mesh and three clips made to match it:
// the text parses or is made default, and the definition's look-ups answer within its lists.
#include "baselib/Exception.h"
#include "baselib/Lib.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/anim/Anim.h"
#include "matchmod/anim/AnimManager.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/anim/MD5Anim.h"
#include "tests/support/RenderDecls.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Parallel tables: entry i gives a joint's name and its parent's index, with -1 for the root. The
// mesh and every clip are built from them, so the skeletons agree; the loops that read them have
// the count 5 written in.
const char* const JOINT_NAMES[] = {"origin", "Hips", "Spine", "Head", "Leg"};
const int JOINT_PARENTS[] = {-1, 0, 1, 2, 1};

// A clip of the mesh's skeleton: n frames, the root moving on x.
std::string Clip(int frames) {
    std::string s = "MD5Version 10\ncommandline \"\"\nnumFrames " + std::to_string(frames) +
                    "\nnumJoints 5\nframeRate 24\nnumAnimatedComponents 1\nhierarchy {\n";
    for (int i = 0; i < 5; i++) {
        // Only the root has a component flag set (1, its x), which is why one animated component
        // is declared and each frame block holds one number: "frame 2 { 2 }" puts the root at x =
        // 2.
        s += std::string("\"") + JOINT_NAMES[i] + "\" " + std::to_string(JOINT_PARENTS[i]) + (i == 0 ? " 1 0\n" : " 0 0\n");
    }
    s += "}\nbounds {\n";
    for (int f = 0; f < frames; f++) s += "( -1 -1 -1 ) ( 1 1 1 )\n";
    s += "}\nbaseframe {\n";
    for (int i = 0; i < 5; i++) s += "( 0 0 0 ) ( 0 0 0 )\n";
    s += "}\n";
    for (int f = 0; f < frames; f++) s += "frame " + std::to_string(f) + " { " + std::to_string(f) + " }\n";
    return s;
}

struct World {
    hxTestModelManager models;
    hxRenderDeclManager decls;
    World() {
        hxTestRenderModel& mesh = models.Define("models/m.md5mesh");
        mesh.name = "models/m.md5mesh";
        for (int i = 0; i < 5; i++) {
            mesh.jointNames.push_back(JOINT_NAMES[i]);
            mesh.jointParents.push_back(JOINT_PARENTS[i]);
        }
        // A second mesh name that exists but is marked as default, for texts that name it.
        models.Define("models/d.md5mesh").isDefault = true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    if (size > 1 << 14) return 0;
    // Built on the first accepted input and kept for later ones, so the definitions and clips must
    // be cleared on every way out after parsing.
    static World* world = new World;
    hxLib::fileService = &TestFileSystem();
    TestFileSystem().Clear();
    TestFileSystem().Put("a/idle.md5anim", Clip(9));
    TestFileSystem().Put("a/walk.md5anim", Clip(9));
    // Shorter than the other two clips, so a text can also name clips of unequal length.
    TestFileSystem().Put("a/run.md5anim", Clip(5));
    renderModelManager = &world->models;
    declManager = &world->decls;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        // Defined before the input's text, so a valid definition already exists when that text is
        // parsed.
        world->decls.DefineModel("base", "{ mesh models/m.md5mesh anim idle a/idle.md5anim anim walk a/walk.md5anim }");
        world->decls.DefineModel("fuzz", text);
    } catch (const hxException&) {
        world->decls.ClearModelDefs();
        animationLib.FreeAll();
        return 0;
    }
    const hxDeclModelDef* def = world->decls.ModelDef("fuzz");
    if (def == nullptr) std::abort();
    // A failed parse leaves the empty definition.
    if (def->GetState() == DECL_STATE_DEFAULTED &&
        (def->RenderModel() != nullptr || def->AnimCount() != 1 || def->JointCount() != 0)) {
        std::abort();
    }
    for (int c = 0; c < ANIM_NUM_ANIM_CHANNELS; c++) {
        const int n = def->NumJointsOnChannel(c);
        const int* list = def->GetChannelJoints(c);
        for (int i = 0; i < n; i++) {
            if (list[i] < 0 || list[i] >= def->JointCount()) std::abort();
        }
    }
    for (int a = 1; a < def->AnimCount(); a++) {
        const hxAnim* anim = def->AnimAt(a);
        if (anim == nullptr || anim->ClipCount() < 1 || anim->ClipCount() > 3) std::abort();
        const auto& lookup = anim->FrameLookup();
        int total = 0;
        // The entries must cover the command list without gaps or overlaps: counts of 2, 0 and 1
        // need first commands 0, 2 and 2, and a list of 3.
        for (const hxFrameLookup& entry : lookup) {
            if (entry.firstCommand != total) std::abort();
            total += entry.num;
        }
        if (size_t(total) != anim->FrameCommands().size()) std::abort();
        // The result is ignored; the look-up only has to survive whatever name the text gave.
        def->AnimByName(anim->BaseName());
    }
    // One past the last anim must give null.
    if (def->AnimAt(def->AnimCount()) != nullptr) std::abort();
    world->decls.ClearModelDefs();
    animationLib.FreeAll();
    return 0;
}
