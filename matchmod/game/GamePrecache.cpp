// Media precaching: every resource a spawn-argument dictionary names is loaded before the entity
// needs it, so no file is read in the middle of play. While "com_makingBuild" is set the walk
// also collects sound files and writes the batch script that converts them for a release.
#include "baselib/containers/Dict.h"
#include "baselib/text/Lexer.h"
#include "baselib/text/Token.h"
#include "collision/CollisionModel.h"
#include "framework/console/CVarSystem.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"
#include "renderer/ModelManager.h"
#include "sound/SoundShader.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// Loads the media a spawn dictionary refers to, choosing the loader by the prefix of each key and
// calling itself again for the pairs kept under "spawn_". During a build it also gathers the
// sounds of shaking shaders in shakeSounds, which lasts from one call to the next. A call with a
// null dictionary then writes the batch script from that list and from the sound declarations
// referenced so far, so it has to come after the dictionaries have been walked.
bool MakingBuild() { return cvarSystem != nullptr && cvarSystem->GetCVarBool("com_makingBuild"); }

// Every prefix starts with a lower-case letter, and most keys differ from it there.
bool KeyStarts(const hxStr& key, const char* prefix) {
    const char first = key.Text()[0];
    if (first != prefix[0] && first != prefix[0] - ('a' - 'A')) return false;
    return hxStr::CompareNoCaseLimited(key.Text(), prefix, static_cast<int>(std::strlen(prefix))) == 0;
}

// A name the batch script can carry: a double quote would end the quoted argument, "%" expand a
// variable and a line break start a command of its own.
bool SafeForScript(const char* name) { return std::strpbrk(name, "\"%\r\n") == nullptr; }

// Keeps names in the order they were first seen. Several shaders can share a sound file, and a
// second entry would count its size twice and, for a conversion, encode it again.
void AppendUnique(hxList<hxStr>& list, const hxStr& name) {
    for (int i = 0; i < list.Num(); i++) {
        if (list[i] == name) return;
    }
    list.Append(name);
}

// Sound names may come with either slash. The folder words, such as "/vo/", match only the forward
// one.
hxStr WithSlashes(const char* name) {
    hxStr text(name);
    text.ReplaceChar('\\', '/');
    return text;
}

hxStr WithBackslashes(const char* name) {
    hxStr text(name);
    text.ReplaceChar('/', '\\');
    return text;
}

// The path must already be in lower case, as the words are. A word matches anywhere in the path,
// so "gun" is also found in "burgundy".
bool PathHolds(const hxStr& lowerPath, const char* const* words, int count) {
    for (int i = 0; i < count; i++) {
        if (std::strstr(lowerPath.Text(), words[i]) != nullptr) return true;
    }
    return false;
}

// Voice-over and chatter folders, whose files convert to Ogg; the last two are this game's own.
const char* const kConversionPaths[] = {"/vo/", "/combat_chatter/", "/enpro/", "/voice/", "/dialog/"};
// Tried only after the conversion folders, so a voice file with "gun" in its name is converted and
// not listed as a weapon sound.
const char* const kWeaponWords[] = {"weapon", "gun", "bullet", "plasma", "rocket"};

void RegisterIcon(const hxStr& key, const hxStr& value) {
    // The path flag keeps a material name with slashes together as one token.
    hxLexer src(value.Text(), value.Length(), "icon", LEXF_PATH_NAMES | LEXF_ERRORS_AS_WARNINGS);
    hxToken material;
    if (!src.ReadToken(&material)) return;
    // Without a comma after the material, all four numbers stay -1. With "gfx/a,0,0,32,32" they
    // become 0, 0, 32 and 32; the commas between the numbers may be left out.
    int values[4] = {-1, -1, -1, -1};
    if (src.TryString(",")) {
        for (int i = 0; i < 4; i++) {
            if (i > 0) src.TryString(",");
            values[i] = src.ParseInt();
        }
    }
    if (uiManager != nullptr) {
        // Skips the five characters of "icon ", so the key "icon ammo" registers the name "ammo".
        uiManager->DrawGuiText(key.Text() + 5, material.Text(), values[0], values[1], values[2], values[3]);
    }
}

}  // namespace

void hxGameLocal::PrecacheDictMedia(const hxDict* dict) {
    if (dict == nullptr) {
        if (MakingBuild()) WriteOggBuildScript();
        return;
    }
    if (declManager == nullptr) return;

    // Here the entity itself asks for the shake, so its shader's sounds are noted even if the
    // shader has no shake of its own.
    if (MakingBuild() && dict->GetFloat("s_shakes") != 0.0f) {
        const char* shaderName = dict->GetString("s_shader");
        if (shaderName[0] != '\0') {
            if (const hxSoundShader* shader = declManager->FindSound(shaderName)) {
                for (int i = 0; i < shader->NumSounds(); i++) AppendUnique(shakeSounds, WithSlashes(shader->Sound(i)));
            }
        }
    }

    // Pairs under "spawn_" are meant for another entity. They are collected without the prefix and
    // walked after the loop.
    hxDict spawnPairs;
    for (int i = 0; i < dict->Count(); i++) {
        const hxKeyValue* kv = dict->PairAt(i);
        const hxStr& key = kv->Key();
        const char* value = kv->Value().Text();

        if (KeyStarts(key, "model")) {
            declManager->LogMediaUsage("Precaching model %s\n", value);
            // The value can name a model definition or a model file. Only when no definition is
            // found is it loaded as a file, together with its collision model for this map.
            if (declManager->FindType(DECL_MODELDEF, value, false) == nullptr) {
                if (renderModelManager != nullptr) renderModelManager->LookupModel(value);
                if (collisionModelManager != nullptr) collisionModelManager->PreCacheModel(mapFileName.Text(), value);
            }
        } else if (KeyStarts(key, "s_shader") || KeyStarts(key, "snd_")) {
            declManager->FindType(DECL_SOUND, value);
        } else if (KeyStarts(key, "gui_")) {
            // These keys share the "gui_" prefix but do not name a gui to load, so they have to be
            // sorted out before the lookup.
            if (hxStr::CompareNoCase(key.Text(), "gui_noninteractive") == 0 ||
                hxStr::CompareNoCase(key.Text(), "gui_inventory") == 0 || KeyStarts(key, "gui_parm")) {
                continue;
            }
            declManager->LogMediaUsage("Precaching gui %s\n", value);
            if (uiManager != nullptr) uiManager->LookupGui(value, true, false, true);
        } else if (KeyStarts(key, "texture") || KeyStarts(key, "mtr_") || KeyStarts(key, "screenShot") ||
                   KeyStarts(key, "inv_icon")) {
            // The result is not used here or in the branches like it: the lookup itself is what
            // brings the declaration in.
            declManager->FindType(DECL_MATERIAL, value);
        } else if (KeyStarts(key, "teleport")) {
            // The value picks a numbered effect: "2" gives effects/teleporter2.fx, while 0, an
            // empty value or text that is no number gives effects/teleporter.fx.
            const int number = kv->Value().Length() > 0 ? std::atoi(value) : 0;
            char name[64];
            if (number == 0) {
                hxStr::snPrintf(name, sizeof(name), "effects/teleporter.fx");
            } else {
                hxStr::snPrintf(name, sizeof(name), "effects/teleporter%i.fx", number);
            }
            declManager->FindType(DECL_EFFECT, name);
        } else if (KeyStarts(key, "fx_")) {
            declManager->LogMediaUsage("Precaching fx %s\n", value);
            declManager->FindEffect(value);
        } else if (KeyStarts(key, "skin")) {
            declManager->LogMediaUsage("Precaching skin %s\n", value);
            declManager->FindType(DECL_SKIN, value);
        } else if (KeyStarts(key, "def_")) {
            FindEntityDef(value, false);
        } else if (KeyStarts(key, "playback_")) {
            declManager->LogMediaUsage("Precaching playback %s\n", value);
            declManager->FindPlayback(value);
        } else if (KeyStarts(key, "lipsync_")) {
            declManager->LogMediaUsage("Precaching lipsync %s\n", value);
            // The same name is looked up twice, as the lip sync and as the sound that goes with
            // it.
            declManager->FindLipSync(value);
            declManager->FindSound(value);
        } else if (KeyStarts(key, "icon ")) {
            RegisterIcon(key, kv->Value());
        } else if (KeyStarts(key, "spawn_")) {
            // Drops the six characters of "spawn_", so "spawn_skin" is handled as "skin" in the
            // second walk.
            spawnPairs.Set(key.Text() + 6, value);
        }
    }

    // The recursion ends because every level shortens the keys by six characters, and a dictionary
    // without such keys goes no deeper.
    if (spawnPairs.Count() > 0) PrecacheDictMedia(&spawnPairs);
}

void hxGameLocal::WriteOggBuildScript() {
    if (declManager == nullptr || fileSystem == nullptr) return;

    hxList<hxStr> conversions;
    hxList<hxStr> weaponSounds;
    const int numShaders = declManager->GetNumDecls(DECL_SOUND);
    for (int i = 0; i < numShaders; i++) {
        const hxDecl* decl = declManager->DeclByIndex(DECL_SOUND, i, false);
        // Sounds that were never referenced stay out of the script, and so do defaulted ones,
        // which have no definition of their own.
        if (decl == nullptr || !decl->WasEverReferenced() || decl->GetState() == DECL_STATE_DEFAULTED) continue;
        // A purged declaration is read again.
        if (decl->GetState() == DECL_STATE_UNPARSED) decl = declManager->DeclByIndex(DECL_SOUND, i, true);
        // Checked again because the fresh read above can fail or end in a default.
        if (decl == nullptr || decl->GetState() != DECL_STATE_PARSED) continue;
        const auto* shader = static_cast<const hxSoundShader*>(decl);
        for (int k = 0; k < shader->NumSounds(); k++) {
            const hxStr name = WithSlashes(shader->Sound(k));
            // The sounds of a shaking shader go to the shake list only, whichever folder they are
            // in; this loop does not pass them on for conversion.
            if (shader->Shakes() != 0.0f) {
                AppendUnique(shakeSounds, name);
                continue;
            }
            hxStr lower(name);
            lower.ToLower();
            if (PathHolds(lower, kConversionPaths, static_cast<int>(std::size(kConversionPaths)))) {
                AppendUnique(conversions, name);
            } else if (PathHolds(lower, kWeaponWords, static_cast<int>(std::size(kWeaponWords)))) {
                AppendUnique(weaponSounds, name);
            }
        }
    }

    hxFile* out = fileSystem->OpenFileWrite("makeogg.bat", "fs_savepath", false);
    if (out == nullptr) return;

    // Writes lines that only report names and sizes and convert nothing. Sizes are cut to whole kB
    // file by file, so 1500 bytes count as 1 and 900 as 0; a file that cannot be read is still
    // listed, with 0.
    const auto listSizes = [&](const hxList<hxStr>& names, const char* what) {
        int totalKB = 0;
        for (int i = 0; i < names.Num(); i++) {
            if (!SafeForScript(names[i].Text())) continue;
            const int length = fileSystem->ReadFile(names[i].Text(), nullptr, nullptr);
            const int kB = length > 0 ? length / 1024 : 0;
            totalKB += kB;
            out->Printf("echo \"%s\" (%d kB)\n", WithBackslashes(names[i].Text()).Text(), kB);
        }
        out->Printf("echo %d kB in %s\n\n\n", totalKB, what);
    };
    listSizes(shakeSounds, "shake sounds");
    listSizes(weaponSounds, "weapon sounds");

    const char* cdPath = cvarSystem != nullptr ? cvarSystem->GetCVarString("fs_cdpath") : "";
    const size_t cdLength = std::strlen(cdPath);
    int totalKB = 0;
    for (int i = 0; i < conversions.Num(); i++) {
        if (!SafeForScript(conversions[i].Text())) continue;
        // Opened only to learn its full path and length, and closed again before the tests below,
        // so that no skipped file stays open.
        hxFile* file = fileSystem->OpenFileRead(conversions[i].Text(), true, nullptr);
        if (file == nullptr) continue;
        const hxStr fullPath(file->GetFullPath());
        const int length = file->Length();
        fileSystem->CloseFile(file);
        // The full path is tested as well as the name, since the folders in front of it can hold
        // characters the name does not.
        if (!SafeForScript(fullPath.Text())) continue;
        // Files under the CD path are left alone and get only a remark in the script. The length
        // test is needed because comparing zero characters would match every file.
        if (cdLength > 0 && std::strncmp(fullPath.Text(), cdPath, cdLength) == 0) {
            out->Printf("rem Ignored file from CD path: %s\n", fullPath.Text());
            continue;
        }
        totalKB += length > 0 ? length / 1024 : 0;
        // The index also counts skipped files, so the progress shown can jump, for example from 3
        // to 6.
        out->Printf("echo %d / %d\n", i, conversions.Num());
        // The order of the two commands matters: the file is encoded first and its source deleted
        // afterwards.
        out->Printf("k:\\utility\\oggenc -q 0 \"%s\"\n", fullPath.Text());
        out->Printf("del \"%s\"\n", fullPath.Text());
    }
    // The total adds up the sizes of the source files before encoding, without those skipped
    // above.
    out->Printf("\n\necho %d kB in OGG sounds\n\n\n", totalKB);
    fileSystem->CloseFile(out);
}
