// The camera definition's text, the md5camera file and the frame commands: parsing them, and
// running the commands of the frames a camera passes.
#include "matchmod/mapents/DeclCameraDef.h"

#include "baselib/text/Lexer.h"
#include "framework/console/CmdSystem.h"
#include "framework/files/FileSystem.h"
#include "framework/files/PathValidator.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/entity/AnimatedEntity.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/script/Event.h"
#include "matchmod/script/Program.h"
#include "sound/SoundShader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The events that commands without arguments send to the entity, by type.
const char* SelfEventName(int type) {
    // A null result tells RunCommand that the type is not a plain event, and it then goes on to
    // its own switch.
    switch (type) {
        case FC_ENABLE_EYE_FOCUS: return "enableEyeFocus";
        case FC_DISABLE_EYE_FOCUS: return "disableEyeFocus";
        case FC_DISABLE_GRAVITY: return "disableGravity";
        case FC_ENABLE_GRAVITY: return "enableGravity";
        case FC_JUMP: return "<jumpframe>";
        case FC_ENABLE_CLIP: return "enableClip";
        case FC_DISABLE_CLIP: return "disableClip";
        default: return nullptr;
    }
}

// The smallest md5camera frame, "(0 0 0)(0 0 0)0", and the smallest cut with its separator.
constexpr int MIN_FRAME_BYTES = 15;
constexpr int MIN_CUT_BYTES = 2;

// The bound at 0 covers an offset beyond the given length, so the count checks then see no room
// instead of a negative number.
int BytesLeft(const hxLexer& src, int length) { return std::max(0, length - src.GetFileOffset()); }

// Text that goes into a console command: one plain relative name, nothing that would end the
// command or start another.
bool IsPlainCommandName(const char* text) {
    // An empty name is refused as well, since the command would otherwise run without its
    // argument.
    if (text == nullptr || text[0] == '\0') return false;
    for (const char* p = text; *p != '\0'; p++) {
        // The unsigned type matters: where char is signed, bytes above 127 would be negative and
        // fail the control character test.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == ';' || c == '"' || c == '\'' || c == '\n' || c == '\r' || c < 0x20 || c == ' ') return false;
    }
    return hxIsSafeRelativePath(text);
}

// A shader without a base counts as not defaulted, and base is tested before the state is asked
// for.
bool SoundIsDefaulted(const hxSoundShader* shader) {
    return shader->base != nullptr && shader->GetState() == DECL_STATE_DEFAULTED;
}

// Splits the rest of an eventArgs line into words; text between two ' stays one word.
std::vector<hxStr> SplitWords(const char* text) {
    std::vector<hxStr> words;
    hxStr current;
    bool quoted = false;
    // Tells an empty quoted word from no word at all, so '' yields an empty argument while a run
    // of spaces yields nothing. The line setKey 'a b' '' becomes three words: setKey, a b and an
    // empty one. An unclosed quote runs to the end of the line.
    bool any = false;
    for (const char* p = text; *p != '\0'; p++) {
        if (*p == '\'') {
            quoted = !quoted;
            any = true;
            continue;
        }
        if (*p == ' ' && !quoted) {
            if (any) words.push_back(current);
            current.SetEmpty();
            any = false;
            continue;
        }
        current.AppendChar(*p);
        any = true;
    }
    if (any) words.push_back(current);
    return words;
}

}  // namespace

// Strips the trailing digits: "pan12" gives "pan", and "pan" stays "pan". The character at index 0
// is not examined, so "a1" and "123" are refused and a base name has at least two characters. On
// false, baseName is left as it was.
bool CameraAnimBaseName(const char* fullName, hxStr& baseName) {
    const int length = static_cast<int>(std::strlen(fullName));
    if (length < 2) return false;
    for (int i = length - 1; i >= 1; i--) {
        const unsigned char c = static_cast<unsigned char>(fullName[i]);
        if (c < '0' || c > '9') {
            baseName.SetEmpty();
            for (int j = 0; j <= i; j++) baseName.AppendChar(fullName[j]);
            return true;
        }
    }
    return false;
}

// ---- The md5camera file ----------------------------------------------------------------------

namespace {

// The table of the file, in order. Counts are checked against what the text can still hold
// before anything is allocated for them; the first lexer error ends the read.
void ReadCameraTable(hxMD5CameraAnim& anim, hxLexer& src, int length) {
    // Both tables are emptied first, so reading into a used object replaces its contents instead
    // of adding to them.
    anim.cameraCuts.clear();
    anim.frames.clear();
    if (!src.RequireString("MD5Version")) return;
    const int version = src.ParseInt();
    // ParseInt returns a number even when it fails, so the error flag is checked before each value
    // is used.
    if (src.HadError()) return;
    if (version != 10) {
        src.Error("Invalid version %d.  Should be version %d\n", version, 10);
        return;
    }
    hxToken token;
    // The command line string is read just to step over it.
    if (!src.RequireString("commandline") || !src.ReadToken(&token)) return;

    if (!src.RequireString("numFrames")) return;
    const int numFrames = src.ParseInt();
    if (src.HadError()) return;
    // With 1500 bytes left, at most 1500 / 15 = 100 frames are accepted. A larger count could not
    // be true and would make the reserve below ask for needless memory.
    if (numFrames <= 0 || numFrames > BytesLeft(src, length) / MIN_FRAME_BYTES) {
        src.Error("Invalid number of frames: %d", numFrames);
        return;
    }
    if (!src.RequireString("frameRate")) return;
    anim.frameRate = src.ParseInt();
    if (src.HadError()) return;
    if (anim.frameRate <= 0) {
        src.Error("Invalid framerate: %d", anim.frameRate);
        return;
    }
    if (!src.RequireString("numCuts")) return;
    const int numCuts = src.ParseInt();
    if (src.HadError()) return;
    // The extra 1 allows for a last cut without a separator: 10 bytes left admit up to 6 cuts.
    // There can also be no more cuts than frames.
    if (numCuts < 0 || numCuts > numFrames || numCuts > BytesLeft(src, length) / MIN_CUT_BYTES + 1) {
        src.Error("Invalid number of camera cuts: %d", numCuts);
        return;
    }

    if (!src.RequireString("cuts") || !src.RequireString("{")) return;
    anim.cameraCuts.reserve(static_cast<size_t>(numCuts));
    for (int i = 0; i < numCuts; i++) {
        const int cut = src.ParseInt();
        if (src.HadError()) return;
        // A cut names the frame at which a new shot begins, so 0 is refused, and so is a number at
        // or past the frame count.
        if (cut <= 0 || cut >= numFrames) {
            src.Error("Invalid camera cut");
            return;
        }
        anim.cameraCuts.push_back(cut);
    }
    if (!src.RequireString("}")) return;

    if (!src.RequireString("camera") || !src.RequireString("{")) return;
    anim.frames.reserve(static_cast<size_t>(numFrames));
    for (int i = 0; i < numFrames; i++) {
        // Each frame is three numbers of position, three of rotation and the field of view, in
        // that order, and is stored once all seven have been read.
        hxCameraFrame frame{};
        if (!src.ParseFloatArray(3, frame.t.ToFloatPtr())) return;
        if (!src.ParseFloatArray(3, frame.q.ToFloatPtr())) return;
        frame.fov = src.ParseFloat();
        if (src.HadError()) return;
        anim.frames.push_back(frame);
    }
    src.RequireString("}");
}

// The joint of self's model by name; -1 without an animator, a model or such a joint.
int CameraJointHandle(hxEntity* ent, const char* jointName) {
    const hxAnimator* animator = ent->AnimatorOf();
    const hxDeclModelDef* modelDef = animator != nullptr ? animator->ModelDef() : nullptr;
    if (modelDef == nullptr || modelDef->RenderModel() == nullptr) return -1;
    const hxModelJoint* joint = modelDef->JointByName(jointName);
    return joint != nullptr ? joint->num : -1;
}

}  // namespace

void hxMD5CameraAnim::Load(const hxDeclCameraDef*, const char* fullNameText, const char* baseNameText,
                           const char* fileName) {
    // Whatever extension the declaration gives, the file read is the one ending in md5camera.
    hxStr path(fileName);
    path.ReplaceExtension("md5camera");
    void* buffer = nullptr;
    hxFileSystem* files = hxLib::fileService;
    const int length = files != nullptr ? files->ReadFile(path.Text(), &buffer, nullptr) : -1;
    // A negative length means the read failed. The return keeps the null buffer from being parsed
    // when Error comes back to its caller.
    if (length < 0 || buffer == nullptr) {
        gameLocal.Error("Unable to load '%s' on '%s'", path.Text(), baseNameText);
        return;
    }
    // Freed however the read ends: a lexer error unwinds by exception.
    struct FileBuffer {
        hxFileSystem* files;
        void* data;
        ~FileBuffer() { files->FreeFile(data); }
    } owned{files, buffer};
    baseName = baseNameText;
    fullName = fullNameText;
    LoadText(static_cast<const char*>(buffer), length, path.Text());
}

// Parses a table already in memory, apart from any file access. The length goes along with the
// lexer because the count checks compare against the bytes still unread.
void hxMD5CameraAnim::LoadText(const char* text, int length, const char* sourceName) {
    hxLexer src(LEXF_PATH_NAMES | LEXF_NO_ESCAPES | LEXF_NO_STRING_JOINING);
    src.LoadMemory(text, length, sourceName);
    ReadCameraTable(*this, src, length);
}

// ---- Frame commands ----------------------------------------------------------------------------

const char* hxMD5CameraAnim::AddFrameCommand(const hxDeclCameraDef*, const hxList<int>& frameNums, hxLexer& src) {
    // Reads one command from the rest of the line and adds it to the listed frames. Null means
    // success, otherwise the result is the message for the caller to report. Formatted messages
    // are kept in errorText so that the pointer outlives this call; the next formatted error
    // replaces it.
    hxToken token;
    if (!src.ReadTokenSameLine(&token)) return "Unexpected end of line";
    int type = -1;
    // The loop index becomes the command type, so the keyword table has to follow the order of the
    // FC_ values.
    for (int i = 0; i < FC_NUM_TYPES; i++) {
        if (token == FrameCommandKeyword(i)) {
            type = i;
            break;
        }
    }
    if (type < 0) {
        errorText = FormatTemp("Unknown command '%s'", token.Text());
        return errorText.Text();
    }
    hxFrameCommand command(type);
    // Arguments are read from the same line, so a missing one is reported instead of swallowing
    // the next "frame". An absent optional argument leaves command.string null, which RunCommand
    // takes as no name given.
    auto requireArg = [&src, &token]() { return src.ReadTokenSameLine(&token); };
    auto optionalArg = [&src, &token, &command]() {
        if (src.ReadTokenSameLine(&token)) command.string = std::make_unique<hxStr>(token.Text());
    };

    switch (type) {
        case FC_SCRIPTFUNCTION: {
            if (!requireArg()) return "Unexpected end of line";
            // The function is resolved while parsing, so an unknown name rejects the declaration
            // and RunCommand can rely on the pointer.
            const hxScriptFunction* function = gameLocal.program.FindFunction(token.Text());
            if (function == nullptr) {
                errorText = FormatTemp("Function '%s' not found", token.Text());
                return errorText.Text();
            }
            command.SetFunction(function);
            command.string = std::make_unique<hxStr>(token.Text());
            break;
        }
        case FC_SCRIPTFUNCTIONOBJECT:
        case FC_TRIGGER:
            if (!requireArg()) return "Unexpected end of line";
            // These two keep the bare name, which is looked up when the frame is passed; the
            // entity to trigger need not exist while the declaration is read.
            command.string = std::make_unique<hxStr>(token.Text());
            break;
        case FC_EVENTFUNCTION: {
            if (!requireArg()) return "Unexpected end of line";
            const hxEventDef* ev = hxEventDef::FindEvent(token.Text());
            if (ev == nullptr) {
                errorText = FormatTemp("Event '%s' not found", token.Text());
                return errorText.Text();
            }
            // RunCommand sends this event with no arguments, so an event that expects some must be
            // refused here.
            if (ev->GetNumArgs() != 0) {
                errorText = FormatTemp("Event '%s' has arguments", token.Text());
                return errorText.Text();
            }
            command.SetEvent(ev);
            command.string = std::make_unique<hxStr>(token.Text());
            break;
        }
        case FC_EVENTFUNCTION_ARGS: {
            hxStr rest;
            src.ReadRestOfLine(rest);
            rest.RemoveTrailingWhitespace();
            if (rest.Length() == 0) return "Unexpected end of line";
            std::vector<hxStr> words = SplitWords(rest.Text());
            if (words.empty()) return "Unexpected end of line";
            const hxEventDef* ev = hxEventDef::FindEvent(words[0].Text());
            if (ev == nullptr) {
                errorText = FormatTemp("Event '%s' not found", words[0].Text());
                return errorText.Text();
            }
            command.SetEvent(ev);
            // The name is copied before erase shifts the list; what is left in words are the
            // arguments alone.
            command.string = std::make_unique<hxStr>(words[0].Text());
            words.erase(words.begin());
            command.parmList = std::make_unique<std::vector<hxStr>>(std::move(words));
            break;
        }
        case FC_SKIN: {
            if (!requireArg()) return "Unexpected end of line";
            command.string = std::make_unique<hxStr>(token.Text());
            // The word "none" is accepted without a lookup and leaves the skin null.
            if (token != "none") {
                const hxDeclSkin* skin = declManager != nullptr ? declManager->FindSkin(token.Text(), false) : nullptr;
                if (skin == nullptr) {
                    errorText = FormatTemp("Skin '%s' not found", token.Text());
                    return errorText.Text();
                }
                command.SetSkin(skin);
            }
            break;
        }
        case FC_DIRECTDAMAGE:
            if (!requireArg()) return "Unexpected end of line";
            // Only existence is checked here; the name is kept and handed to the entity's event
            // later.
            if (gameLocal.FindEntityDef(token.Text(), false) == nullptr) {
                errorText = FormatTemp("Unknown entityDef '%s'", token.Text());
                return errorText.Text();
            }
            command.string = std::make_unique<hxStr>(token.Text());
            break;
        case FC_FX:
            if (!requireArg()) return "missing effect name";
            command.string = std::make_unique<hxStr>(token.Text());
            // A name starting with "fx_" is a key of the entity's spawn arguments, which are not
            // known yet, so RunCommand resolves it. Other names are looked up now.
            if (hxStr::CompareNoCaseLimited(token.Text(), "fx_", 3) != 0 && declManager != nullptr) {
                command.SetEffect(declManager->FindEffect(token.Text(), true));
            }
            // Both joints are optional, but the second can be given only after the first.
            if (src.ReadTokenSameLine(&token)) {
                command.joint = std::make_unique<hxStr>(token.Text());
                if (src.ReadTokenSameLine(&token)) command.joint2 = std::make_unique<hxStr>(token.Text());
            }
            break;
        case FC_ENABLE_LEG_IK:
        case FC_DISABLE_LEG_IK:
            if (!requireArg()) return "Unexpected end of line";
            command.SetInteger(std::atoi(token.Text()));
            break;
        case FC_RECORDDEMO:
        case FC_AVIGAME:
        case FC_GUIEVENT:
        case FC_SPEAK:
            optionalArg();
            break;
        case FC_AI_ATTACK:
            if (!requireArg()) return "Unexpected end of line while looking for attack Name";
            command.string = std::make_unique<hxStr>(token.Text());
            if (!requireArg()) return "Unexpected end of line while looking for attack joint";
            command.joint = std::make_unique<hxStr>(token.Text());
            break;
        case FC_AI_ATTACK_MELEE:
            if (!requireArg()) return "Unexpected end of line while looking for melee attack name";
            command.string = std::make_unique<hxStr>(token.Text());
            break;
        default:
            // The sound commands must stay consecutive values, because RunCommand turns the
            // distance from FC_SOUND into the channel.
            if (type >= FC_SOUND && type <= FC_SOUND_CHATTER) {
                if (!requireArg()) return "Unexpected end of line";
                command.string = std::make_unique<hxStr>(token.Text());
                // A "snd_" name is a key left for the entity to resolve at run time. A shader that
                // fell back to its default just gives a warning, and the command is still added.
                if (hxStr::CompareLimited(token.Text(), "snd_", 4) != 0 && declManager != nullptr) {
                    const hxSoundShader* shader = declManager->FindSound(token.Text(), true);
                    command.SetSound(shader);
                    if (shader != nullptr && SoundIsDefaulted(shader)) {
                        gameLocal.Warning("Sound '%s' not found", token.Text());
                    }
                }
            }
            // Commands without arguments also arrive here with nothing read. Extra words after
            // them stay in the lexer, where ParseAnim rejects them as an unknown command.
            break;
    }
    return InsertFrameCommand(command, frameNums);
}

// Commands of all frames lie in one list, grouped by frame, and frameLookup holds the start and
// length of each group. Every listed frame gets its own copy, and a frame listed twice gets two.
// The frame table is created with the first command, so the camera file must be loaded before.
const char* hxMD5CameraAnim::InsertFrameCommand(const hxFrameCommand& command, const hxList<int>& frameNums) {
    const int numFrames = NumFrames();
    if (frameLookup.empty()) frameLookup.assign(static_cast<size_t>(numFrames), hxFrameLookup{0, 0});
    for (int n = 0; n < frameNums.Num(); n++) {
        const int f = frameNums[n];
        // Frame numbers count from 1 and are stored one lower. With 4 frames, 1 to 3 are accepted
        // and land at indexes 0 to 2.
        if (f < 1 || f > numFrames - 1) {
            gameLocal.Error("Frame command out of range: %d on  anim '%s'. Max %d.", f, baseName.Text(), numFrames - 1);
            return nullptr;
        }
        const int i = f - 1;
        const int at = frameLookup[i].firstCommand + frameLookup[i].num;
        // The command goes behind those its frame already has, and the later groups move up by
        // one. With A on frame 1 and B on frame 2, adding C to frame 1 gives A, C, B, and the
        // start of frame 2 goes from 1 to 2. Without the shift, frame 2 would run C.
        frameCommands.insert(frameCommands.begin() + at, command);
        for (int j = i + 1; j < numFrames; j++) frameLookup[j].firstCommand++;
        frameLookup[i].num++;
    }
    return nullptr;
}

// Runs the commands after index from up to and including to, wrapping at the end: with 10 frames,
// 8 to 1 runs 9, 0 and 1. A from of -1 includes index 0. The table is empty when no command was
// added, and then nothing runs.
void hxMD5CameraAnim::CallFrameCommands(hxEntity* ent, int from, int to) const {
    const int numFrames = static_cast<int>(frameLookup.size());
    if (numFrames == 0 || from == to) return;
    // Both ends inside the frames: a to at or past the end would never be met by the wrapping
    // index.
    from = std::clamp(from, -1, numFrames - 1);
    to = std::clamp(to, 0, numFrames - 1);
    // Tested again because clamping can make the ends equal: 12 and 15 of 10 frames both become 9.
    // The loop below tests at its end and would otherwise run through every frame once.
    if (from == to) return;
    int frame = from;
    do {
        frame++;
        if (frame >= numFrames) frame = 0;
        const hxFrameLookup& lookup = frameLookup[frame];
        for (int c = 0; c < lookup.num; c++) {
            const hxFrameCommand& command = frameCommands[lookup.firstCommand + c];
            if (g_showFrameCmds.IntegerValue() != 0) {
                hxStr shortName = baseName;
                shortName.RemoveDirectory();
                shortName.RemoveExtension();
                gameLocal.Printf("Cameraframecmd: anim=%s frame=%d cmd=%s parm=%s\n", shortName.Text(), frame + 1,
                                 FrameCommandDisplayName(command.Type()),
                                 command.string ? command.string->Text() : "???");
            }
            RunCommand(ent, command, frame);
        }
    } while (frame != to);
}

// Sounds are handled first, then the plain events, and the rest in the switch. The text is null
// for commands parsed without a name, so each use below has to allow for that.
void hxMD5CameraAnim::RunCommand(hxEntity* ent, const hxFrameCommand& command, int frame) const {
    const int type = command.Type();
    const char* text = command.string ? command.string->Text() : nullptr;
    auto selfEvent = [ent](const char* name, const char* arg) {
        const hxEventDef* ev = hxEventDef::FindEvent(name);
        // An event name that is not registered is skipped silently.
        if (ev == nullptr) return;
        if (arg != nullptr) {
            ent->ProcessEvent(ev, arg);
        } else {
            ent->ProcessEvent(ev);
        }
    };
    if (type >= FC_SOUND && type <= FC_SOUND_CHATTER) {
        // FC_SOUND itself gives channel 0, the next type 1 and so on.
        const int channel = type - FC_SOUND;
        const int flags = type == FC_SOUND_GLOBAL ? 1 : 0;
        // A shader found while parsing wins; otherwise the text is used as a sound key of the
        // entity.
        if (command.Sound() != nullptr) {
            ent->StartSoundShaderOnChannel(command.Sound(), channel, flags, false, nullptr);
        } else if (text != nullptr) {
            ent->StartSoundByKey(text, channel, flags, false, nullptr);
        }
        return;
    }
    if (const char* name = SelfEventName(type)) {
        selfEvent(name, nullptr);
        return;
    }
    switch (type) {
        case FC_SCRIPTFUNCTION:
            // There is no null test because AddFrameCommand refuses the command when its function
            // is not found. The cast is needed since the stored pointer is const and the call
            // takes a non-const one.
            gameLocal.CallFrameCommand(ent, const_cast<hxScriptFunction*>(command.Function()));
            break;
        case FC_SCRIPTFUNCTIONOBJECT:
            selfEvent("callFunction", text);
            break;
        case FC_EVENTFUNCTION:
            if (command.Event() != nullptr) ent->ProcessEvent(command.Event());
            break;
        case FC_EVENTFUNCTION_ARGS:
            RunFrameEventArgs(ent, command.Event(), command.parmList.get());
            break;
        // These are accepted by the parser but do nothing when a camera passes the frame.
        case FC_SKIN:
        case FC_MUZZLEFLASH:
        case FC_FOOTSTEP:
        case FC_LEFTFOOT:
        case FC_RIGHTFOOT:
            break;
        case FC_TRIGGER: {
            // The name is looked up each time the frame is passed, so a target that is gone gives
            // a warning and the remaining commands still run.
            hxEntity* target = gameLocal.FindEntity(text != nullptr ? text : "");
            if (target == nullptr) {
                gameLocal.Warning("Framecommand 'trigger' on entity '%s', anim '%s', frame %d: Could not find entity '%s'",
                                  ent->NameText(), fullName.Text(), frame + 1, text != nullptr ? text : "");
                break;
            }
            target->RaiseSignal(SIG_TRIGGER);
            // The entity that runs the camera is passed as the activator.
            target->ProcessEvent(&EV_Activate, static_cast<const hxEntity*>(ent));
            target->NotifyGuisChanged();
            break;
        }
        case FC_DIRECTDAMAGE:
            selfEvent("directDamage", text);
            break;
        case FC_FX: {
            const wzDeclEffect* effect = command.Effect();
            // No stored effect means that the text is an "fx_" key, or that the lookup while
            // parsing found nothing; the entity's own spawn arguments are then tried.
            if (effect == nullptr && text != nullptr) effect = gameLocal.GetEffect(ent->spawnArgs, text, nullptr);
            if (effect == nullptr) break;
            const hxVec3 zero(0.0f, 0.0f, 0.0f);
            const hxVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
            wzClientEffect* played = nullptr;
            if (command.joint) {
                // A camera has no animator: its joint is -1, on which nothing plays.
                played = ent->PlayEffectOnJoint(effect, CameraJointHandle(ent, command.joint->Text()), zero,
                                                hxMat3::IDENTITY, false, zero, false, false, 0, white);
            } else {
                played = gameLocal.PlayEffect(effect, ent->renderEntity.origin, ent->renderEntity.axis, false, zero,
                                              false, false, 0, white);
            }
            // The end joint needs an effect that really started and an animated entity to find the
            // joint on.
            if (played != nullptr && command.joint2 && ent->IsType(hxAnimatedEntity::Type)) {
                played->endJoint = CameraJointHandle(ent, command.joint2->Text());
            }
            break;
        }
        case FC_RECORDDEMO:
        case FC_AVIGAME: {
            const bool demo = type == FC_RECORDDEMO;
            if (text == nullptr) {
                // Without a name, the demo command stops a recording, and the other is sent with
                // no argument.
                cmdSystem->BufferCommandText(CMDMODE_NOW, demo ? "stoprecording" : "aviGame");
                break;
            }
            // The name comes from declaration text, which paks and downloads bring: it must
            // not be able to add a command of its own or name a path outside the tree.
            if (!IsPlainCommandName(text)) {
                gameLocal.Warning("Framecommand '%s' on entity '%s': refusing the name '%s'",
                                  FrameCommandKeyword(type), ent->NameText(), text);
                break;
            }
            // The format is picked from two fixed strings and the text is only its argument:
            // "intro1" gives "recordDemo intro1".
            cmdSystem->BufferCommandText(CMDMODE_NOW, FormatTemp(demo ? "recordDemo %s" : "aviGame %s", text));
            break;
        }
        // Types without a case of their own, such as the leg IK commands, are parsed but run
        // nothing here.
        default:
            break;
    }
}

// ---- The definition ----------------------------------------------------------------------------

void hxDeclCameraDef::FreeAnims() {
    // The list holds plain pointers that this declaration owns. Clearing it after the deletes
    // makes a second call harmless.
    for (int i = 0; i < anims.Num(); i++) delete anims[i];
    anims.Clear();
}

int hxDeclCameraDef::Size() const {
    // Counts the object and the allocated pointer slots, but not the frames and commands that each
    // animation holds.
    return static_cast<int>(sizeof(hxDeclCameraDef) + static_cast<size_t>(anims.NumAllocated()) * sizeof(void*));
}

bool hxDeclCameraDef::Parse(const char* text, int textLength, bool) {
    hxLexer src;
    src.LoadMemory(text, textLength, GetFileName(), GetLineNumber());
    src.SetFlags(0x189C);
    src.SkipPastString("{");
    // The list grows 16 slots at a time while parsing, and the setting of 1 at the end trims the
    // unused slots.
    anims.SetGranularity(16);
    hxToken token;
    for (;;) {
        // The end of the text closes the definition just as a closing brace does.
        if (!src.ReadToken(&token) || token.CompareNoCase("}") == 0) break;
        bool failed = false;
        if (token == "anim") {
            failed = !ParseAnim(src, 0);
        } else {
            src.Warning("unknown token '%s'", token.Text());
            failed = true;
        }
        // One bad entry turns the whole declaration into the default one, including animations
        // that were read before it.
        if (failed) {
            MakeDefault();
            return false;
        }
    }
    anims.SetGranularity(1);
    return true;
}

// Reads a full name, a file and an optional block, as in: anim pan1 cams/pan1.md5camera { frame
// 10, 20 trigger door }. On false the caller discards the whole declaration, so nothing is undone
// here.
bool hxDeclCameraDef::ParseAnim(hxLexer& src, int) {
    hxToken realName;
    if (!src.ReadToken(&realName)) {
        src.Warning("Unexpected end of file");
        return false;
    }
    for (int i = 0; i < anims.Num(); i++) {
        if (anims[i]->fullName.Compare(realName.Text()) == 0) {
            src.Warning("Duplicate anim '%s'", realName.Text());
            return false;
        }
    }
    hxMD5CameraAnim* anim = new hxMD5CameraAnim;
    // Appended before anything can fail, so that the list owns the object and FreeAnims deletes it
    // even when a later step returns or throws.
    anims.Append(anim);

    hxStr alias;
    if (!CameraAnimBaseName(realName.Text(), alias)) {
        src.Warning("Invalid animation name '%s'", realName.Text());
        return false;
    }
    hxToken fileName;
    if (!src.ReadToken(&fileName)) {
        src.Warning("Unexpected end of file");
        return false;
    }
    // The file must be loaded before the block is read, because InsertFrameCommand checks frame
    // numbers against its frame count.
    anim->Load(this, realName.Text(), alias.Text(), fileName.Text());
    anim->baseName = alias;
    anim->fullName = realName.Text();

    hxToken token;
    if (!src.ReadToken(&token)) return true;
    if (token != "{") {
        // The token belongs to whatever follows this animation, so it is put back for Parse.
        src.unreadToken(&token);
        return true;
    }
    hxList<int> frameNums;
    for (;;) {
        if (!src.ReadToken(&token)) {
            src.Warning("Unexpected end of file");
            return false;
        }
        if (token == "}") return true;
        if (token != "frame") {
            src.Warning("Unknown command '%s'", token.Text());
            return false;
        }
        frameNums.Clear();
        for (;;) {
            if (!src.ReadTokenSameLine(&token)) {
                src.Warning("Missing frame # after 'frame'");
                return false;
            }
            // The lexer delivers a minus sign as a token of its own, so a negative number is
            // caught here before its digits.
            if (token.type == TOKEN_PUNCTUATION && token == "-") {
                src.Warning("Invalid frame # after 'frame'");
                return false;
            }
            int number = 0;
            if (token.type == TOKEN_NUMBER && (token.subtype & NUMBER_INTEGER) != 0) {
                number = token.GetIntValue();
            } else {
                src.Error("expected integer value, found '%s'", token.Text());
                // If Error returns, parsing goes on with 0 for anything that is not a number, and
                // InsertFrameCommand refuses 0.
                number = token.type == TOKEN_NUMBER ? token.GetIntValue() : 0;
            }
            frameNums.Append(number);
            if (!src.ReadTokenSameLine(&token)) break;
            // A comma continues the list; any other word is the command keyword and is put back
            // for AddFrameCommand. In "frame 10, 20 trigger door" the list is 10 and 20, and
            // "trigger" is put back.
            if (token != ",") {
                src.unreadToken(&token);
                break;
            }
        }
        if (const char* error = anim->AddFrameCommand(this, frameNums, src)) {
            src.Warning("%s", error);
            return false;
        }
    }
}

bool hxDeclCameraDef::Validate(const char* text, int textLength) {
    if (declManager == nullptr) return false;
    // The text is parsed into a temporary declaration, so a failed check leaves this one
    // unchanged.
    hxDecl* scratch = declManager->AllocateDecl(DECL_CAMERADEF);
    if (scratch == nullptr) return false;
    const bool parsed = scratch->Parse(text, textLength, true);
    // The parsed data is freed while the object still exists, and base is a separate allocation
    // that must be deleted before the pointer to it goes with scratch.
    scratch->FreeData();
    delete scratch->base;
    delete scratch;
    return parsed;
}

// Animation numbers are the list index plus 1, which leaves 0 free to mean not found.
int hxDeclCameraDef::GetSpecificAnim(const char* name) const {
    for (int i = 0; i < anims.Num(); i++) {
        if (anims[i]->fullName.Compare(name) == 0) return i + 1;
    }
    return 0;
}

bool hxDeclCameraDef::HasAnim(const char* baseNameText) const {
    for (int i = 0; i < anims.Num(); i++) {
        // Compares base names, so with "pan1" loaded "pan" is found and "pan1" is not.
        if (anims[i]->baseName.Compare(baseNameText) == 0) return true;
    }
    return false;
}

int hxDeclCameraDef::GetAnimNumber(const char* name) const {
    const int length = static_cast<int>(std::strlen(name));
    // A trailing digit asks for one exact animation. The length test comes first because an empty
    // name has no last character to read.
    if (length > 0 && name[length - 1] >= '0' && name[length - 1] <= '9') return GetSpecificAnim(name);
    constexpr int MAX_CHOICES = 64;
    int choices[MAX_CHOICES];
    int count = 0;
    // A base name may stand for several animations: if "pan1" is number 1 and "pan2" number 3,
    // "pan" picks 1 or 3 at random. Matches beyond the first 64 are not considered.
    for (int i = 0; i < anims.Num() && count < MAX_CHOICES; i++) {
        if (anims[i]->baseName.Compare(name) == 0) choices[count++] = i + 1;
    }
    // Returns before the draw, so a name without a match does not advance the shared random
    // sequence or ask for a number below 0.
    if (count == 0) return 0;
    return choices[gameLocal.random.RandomIntBelow(count)];
}
