// The sound start-up and its four commands: play a sound, list what plays, count how often each
// sound shader started, fade a sound class.
#include "sound/SoundSystemLocal.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "sound/SoundShader.h"

#include <cstdlib>

namespace {

// Sound declarations are type 3 of the declaration manager.
constexpr int DECL_SOUND_TYPE = 3;

// Argc counts the command's own name, so 2 means exactly one argument.
void SoundCmd_TestSound(const hxCmdArgs& args) {
    if (args.Argc() != 2) {
        if (hxLib::commonService) hxLib::commonService->Printf("Usage: testSound <file>\n");
        return;
    }
    soundSystem->PlayLocalSound(soundSystem->ActiveSoundWorld(), args.Argv(1), -1);
}

void SoundCmd_ListActiveSounds(const hxCmdArgs& args) {
    // Without an argument the filter is -1; text that is no number reads as 0, since atoi reports
    // no error.
    soundSystem->PrintActiveSounds(args.Argc() >= 2 ? std::atoi(args.Argv(1)) : -1);
}

void SoundCmd_SoundLog(const hxCmdArgs&) {
    hxCommon* out = hxLib::commonService;
    if (!out || !declManager) return;
    const int count = declManager->GetNumDecls(DECL_SOUND_TYPE);
    out->Printf("Processing %d sound decls....\n", count);
    int played = 0;
    // Starts at index 1, so declaration 0 is neither listed nor counted as played.
    for (int i = 1; i < count; ++i) {
        // The cast gives null for a declaration that is no sound shader, and such an entry is
        // skipped.
        const hxSoundShader* shader =
            dynamic_cast<const hxSoundShader*>(declManager->DeclByIndex(DECL_SOUND_TYPE, i, false));
        if (shader == nullptr || shader->playCount == 0) continue;
        out->Printf("%d plays: '%s'\n", shader->playCount, shader->GetName());
        played++;
    }
    out->Printf("%d sounds played out of %d\n", played, count);
}

void SoundCmd_FadeSoundClass(const hxCmdArgs& args) {
    if (args.Argc() != 3) {
        if (hxLib::commonService) hxLib::commonService->Printf("Usage: fadeSoundClass <classnum> <dB>\n");
        return;
    }
    // "1.9" names class 1: the number is read as a decimal and truncated.
    const double soundClass = std::strtod(args.Argv(1), nullptr);
    // The range test keeps the cast defined: a value that is not a number fails both comparisons
    // and, like 1e9, becomes -1. Text without digits reads as 0 and so names class 0.
    const int classNumber = soundClass > -1e6 && soundClass < 1e6 ? static_cast<int>(soundClass) : -1;
    soundSystem->FadeSoundClasses(soundSystem->ActiveSoundWorld(), classNumber,
                                  static_cast<float>(std::strtod(args.Argv(2), nullptr)), 0.0f);
}

void CompleteSoundFile(const hxCmdArgs& args, hxCompletionCallback callback) {
    if (cmdSystem) cmdSystem->CompleteFileName(args, callback, "sound/", 0, ".wav", ".ogg", static_cast<const char*>(nullptr));
}

}  // namespace

// The order matters: the command handlers use soundSystem without a null test, so it is set before
// they can be called. Without a command system the start-up still goes on to Init, just with no
// commands.
void SoundStartup() {
    soundSystem = &soundSystemLocal;
    if (cmdSystem) {
        const int flags = CMDFLAG_SOUND | CMDFLAG_CHEAT;
        cmdSystem->AddCommand("testSound", SoundCmd_TestSound, flags, "tests a sound", CompleteSoundFile);
        cmdSystem->AddCommand("listActiveSounds", SoundCmd_ListActiveSounds, flags, "list the active sounds");
        cmdSystem->AddCommand("soundLog", SoundCmd_SoundLog, flags, "list the number of times sounds have been played");
        cmdSystem->AddCommand("fadeSoundClass", SoundCmd_FadeSoundClass, flags, "fade the specified sound class");
    }
    soundSystem->Init();
}
