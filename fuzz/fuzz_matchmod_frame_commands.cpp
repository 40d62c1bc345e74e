// Arbitrary frame-command lines through the parser of a model definition's anim, filed under
// frames the input chooses, then run over every frame, across the wrap and from ends outside the
// frames. The first byte gives how many frame numbers follow (0 to 3), one byte each; the rest
// is the text, one command per line.
#include "baselib/Exception.h"
#include "baselib/Lib.h"
#include "baselib/text/Lexer.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/anim/Anim.h"
#include "matchmod/anim/AnimManager.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/anim/FrameCommand.h"
#include "matchmod/anim/MD5Anim.h"
#include "matchmod/entity/Entity.h"
#include "tests/support/RenderDecls.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int CLIP_FRAMES = 9;
const char* const JOINT_NAMES[] = {"origin", "Hips", "Head"};

std::string Clip() {
    std::string s = "MD5Version 10\ncommandline \"\"\nnumFrames " + std::to_string(CLIP_FRAMES) +
                    "\nnumJoints 3\nframeRate 24\nnumAnimatedComponents 0\nhierarchy {\n"
                    "\"origin\" -1 0 0\n\"Hips\" 0 0 0\n\"Head\" 1 0 0\n}\nbounds {\n";
    for (int f = 0; f < CLIP_FRAMES; f++) s += "( -1 -1 -1 ) ( 1 1 1 )\n";
    s += "}\nbaseframe {\n( 0 0 0 ) ( 0 0 0 )\n( 0 0 1 ) ( 0 0 0 )\n( 0 0 2 ) ( 0 0 0 )\n}\n";
    for (int f = 0; f < CLIP_FRAMES; f++) s += "frame " + std::to_string(f) + " { }\n";
    return s;
}

struct World {
    hxTestModelManager models;
    hxRenderDeclManager decls{&FuzzDecls()};
    World() {
        hxTestRenderModel& mesh = models.Define("models/m.md5mesh");
        for (int i = 0; i < 3; i++) {
            mesh.jointNames.push_back(JOINT_NAMES[i]);
            mesh.jointParents.push_back(i - 1);
        }
    }
};

// The lookup covers the list in order, and what the parser let through holds its promises.
void CheckCommands(const hxAnim& anim) {
    int total = 0;
    for (const hxFrameLookup& entry : anim.FrameLookup()) {
        if (entry.firstCommand != total || entry.num < 0) std::abort();
        total += entry.num;
    }
    if (size_t(total) != anim.FrameCommands().size()) std::abort();
    if (!anim.FrameLookup().empty() && anim.FrameLookup().size() != size_t(CLIP_FRAMES)) std::abort();
    // The last frame never carries commands.
    if (!anim.FrameLookup().empty() && anim.FrameLookup().back().num != 0) std::abort();
    for (const hxFrameCommand& command : anim.FrameCommands()) {
        const int type = command.Type();
        if (type < 0 || type >= FC_NUM_TYPES) std::abort();
        if ((type == FC_RECORDDEMO || type == FC_AVIGAME) && command.string &&
            !IsSafeFrameCommandName(command.string->Text())) {
            std::abort();
        }
        if (type == FC_EVENTFUNCTION_ARGS && (command.Event() == nullptr || !command.parmList)) std::abort();
        if (type == FC_AI_ATTACK && (!command.string || !command.joint)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    if (size < 1 || size > 1 << 14) return 0;
    static World* world = new World;
    static hxEntity* self = new hxEntity;
    hxLib::fileService = &TestFileSystem();
    TestFileSystem().Put("a/walk.md5anim", Clip());
    renderModelManager = &world->models;
    declManager = &world->decls;
    TestCommon().Clear();

    size_t at = 1;
    std::vector<int> frames;
    for (int i = 0; i < (data[0] & 3) && at < size; i++) frames.push_back(int(int8_t(data[at++])));
    if (frames.empty()) frames.push_back(1);
    const std::string text(reinterpret_cast<const char*>(data + at), size - at);

    FuzzStep([&] { world->decls.DefineModel("fuzz", "{ mesh models/m.md5mesh }"); });
    const hxDeclModelDef* def = world->decls.ModelDef("fuzz");
    hxMD5Anim* clip = animationLib.GetClip("a/walk.md5anim");
    if (def == nullptr || clip == nullptr) std::abort();
    {
        hxAnim anim;
        hxMD5Anim* const clips[] = {clip};
        anim.Assign(def, "walk", "walk", 1, clips);
        hxLexer src(0x189C);
        src.LoadMemory(text.c_str(), int(text.size()), "fuzz");
        // One command a line, as the anim statement hands each on; a frame out of range ends
        // the load.
        FuzzStep([&] {
            for (int line = 0; line < 256 && src.GetFileOffset() < int(text.size()); line++) {
                const int before = src.GetFileOffset();
                anim.ParseFrameCommand(def, frames, src);
                src.SkipRestOfLine();
                if (src.GetFileOffset() <= before) break;
            }
        });
        CheckCommands(anim);
        FuzzStep([&] {
            anim.ExecuteFrameCommands(self, -1, CLIP_FRAMES - 1);
            anim.ExecuteFrameCommands(self, 5, 2);
            anim.ExecuteFrameCommands(self, 100, -100);
        });
    }
    world->decls.ClearModelDefs();
    animationLib.FreeAll();
    return 0;
}
