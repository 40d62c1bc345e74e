// Running the frame commands of an anim: the frames passed between two frame indexes, and what
// each command kind does to the entity that plays the anim.
#include "matchmod/anim/Anim.h"

#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/decl/DeclEffect.h"
#include "framework/Tools.h"
#include "matchmod/actor/Actor.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/entity/AnimatedEntity.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/script/Event.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

namespace {

// The event a command without arguments sends to the entity, by type; null for the others.
const char* PlainEventName(int type) {
    switch (type) {
        case FC_FOOTSTEP: return "footstep";
        case FC_LEFTFOOT: return "leftFoot";
        case FC_RIGHTFOOT: return "rightFoot";
        case FC_ENABLE_EYE_FOCUS: return "enableEyeFocus";
        case FC_DISABLE_EYE_FOCUS: return "disableEyeFocus";
        case FC_DISABLE_GRAVITY: return "disableGravity";
        case FC_ENABLE_GRAVITY: return "enableGravity";
        case FC_JUMP: return "<jumpframe>";
        case FC_ENABLE_CLIP: return "enableClip";
        case FC_DISABLE_CLIP: return "disableClip";
        case FC_ENABLE_WALK_IK: return "EnableWalkIK";
        case FC_DISABLE_WALK_IK: return "DisableWalkIK";
        case FC_AI_ENABLE_PAIN: return "enablePain";
        case FC_AI_DISABLE_PAIN: return "disablePain";
        case FC_AI_ENABLE_DAMAGE: return "enableDamage";
        case FC_AI_DISABLE_DAMAGE: return "disableDamage";
        case FC_AI_LOCK_ENEMY_ORIGIN: return "lockEnemyOrigin";
        case FC_ENABLE_BLINKING: return "enableBlinking";
        case FC_DISABLE_BLINKING: return "disableBlinking";
        case FC_ENABLE_AUTO_BLINK: return "enableAutoBlink";
        case FC_DISABLE_AUTO_BLINK: return "disableAutoBlink";
        default: return nullptr;
    }
}

// The definition of a fixed event name, looked up on first use: the registry is complete once
// the module has loaded and its definitions never move. A miss is looked up again next time.
class hxFixedEvent {
public:
    explicit hxFixedEvent(const char* eventName) : name(eventName) {}
    const hxEventDef* Get() {
        if (def == nullptr) def = hxEventDef::FindEvent(name);
        return def;
    }

private:
    const char* name;
    const hxEventDef* def = nullptr;
};

// The events the commands with arguments send.
hxFixedEvent EV_FRAME_callFunction("callFunction");
hxFixedEvent EV_FRAME_directDamage("directDamage");
hxFixedEvent EV_FRAME_EnableLegIK("EnableLegIK");
hxFixedEvent EV_FRAME_DisableLegIK("DisableLegIK");
hxFixedEvent EV_FRAME_attack("attack");
hxFixedEvent EV_FRAME_attackMelee("attackMelee");
hxFixedEvent EV_FRAME_speak("speak");
hxFixedEvent EV_FRAME_speakRandom("speakRandom");

// The event of a command without arguments, by type; null for the other types.
hxFixedEvent* PlainEvent(int type) {
    static std::array<std::optional<hxFixedEvent>, FC_NUM_TYPES> table = [] {
        std::array<std::optional<hxFixedEvent>, FC_NUM_TYPES> events;
        for (int t = 0; t < FC_NUM_TYPES; t++) {
            if (const char* name = PlainEventName(t)) events[size_t(t)].emplace(name);
        }
        return events;
    }();
    if (type < 0 || type >= FC_NUM_TYPES || !table[size_t(type)]) return nullptr;
    return &*table[size_t(type)];
}

// Sends the event when its definition takes exactly these arguments: a definition of another
// shape would be a fatal argument error, which model data must not be able to cause.
template <typename... A>
void SendEvent(hxEntity* ent, const hxEventDef* event, const A&... args) {
    if (event == nullptr || event->GetNumArgs() != int(sizeof...(A))) return;
    ent->ProcessEvent(event, args...);
}

template <typename... A>
void SendEvent(hxEntity* ent, const char* name, const A&... args) {
    SendEvent(ent, hxEventDef::FindEvent(name), args...);
}

template <typename... A>
void SendEvent(hxEntity* ent, hxFixedEvent& event, const A&... args) {
    SendEvent(ent, event.Get(), args...);
}

// The joint's handle through the entity's animator and model definition; -1 without a render
// model or such a joint.
int JointHandleOf(hxEntity* ent, const char* jointName) {
    const hxAnimator* animator = ent->AnimatorOf();
    const hxDeclModelDef* modelDef = animator != nullptr ? animator->ModelDef() : nullptr;
    if (modelDef == nullptr || modelDef->RenderModel() == nullptr) return -1;
    const hxModelJoint* joint = modelDef->JointByName(jointName);
    return joint != nullptr ? joint->num : -1;
}

void PlayFrameEffect(hxEntity* ent, const hxFrameCommand& command) {
    // A dedicated server shows nothing.
    if (gameLocal.localClientNum < 0) return;
    const char* key = command.Effect() == nullptr && command.string ? command.string->Text() : nullptr;
    const wzDeclEffect* effect = key != nullptr ? gameLocal.GetEffect(ent->spawnArgs, key, nullptr) : command.Effect();
    const char* jointName = command.joint ? command.joint->Text() : nullptr;
    wzClientEffect* played = nullptr;
    if (effect != nullptr) {
        const hxVec3 zero(0.0f, 0.0f, 0.0f);
        const hxVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
        if (jointName != nullptr) {
            played = ent->PlayEffectOnJoint(effect, JointHandleOf(ent, jointName), zero, hxMat3::IDENTITY, false, zero,
                                            true, false, 0, white);
        } else {
            played = gameLocal.PlayEffect(effect, ent->renderEntity.origin, ent->renderEntity.axis, false, zero, false,
                                          false, 0, white);
        }
    }
    if (played == nullptr) {
        hxStr text("Failed to play effect");
        if (key != nullptr) text.AppendText(FormatTemp(" '%s'", key));
        if (command.Effect() != nullptr && command.Effect()->base != nullptr) {
            text.AppendText(FormatTemp(" '%s'", command.Effect()->GetName()));
        }
        if (jointName != nullptr) text.AppendText(FormatTemp(" on bone '%s'", jointName));
        hxLib::commonService->Warning("%s", text.Text());
        return;
    }
    if (command.joint2 && ent->IsType(hxAnimatedEntity::Type)) played->endJoint = JointHandleOf(ent, command.joint2->Text());
}

void RunConsoleCommand(const hxFrameCommand& command) {
    const bool demo = command.Type() == FC_RECORDDEMO;
    if (!command.string) {
        cmdSystem->BufferCommandText(CMDMODE_NOW, demo ? "stoprecording" : "aviGame");
        return;
    }
    // The parser let only a plain name through; quoted, it stays one argument.
    if (!IsSafeFrameCommandName(command.string->Text())) return;
    cmdSystem->BufferCommandText(CMDMODE_NOW,
                                 FormatTemp(demo ? "recordDemo \"%s\"" : "aviGame \"%s\"", command.string->Text()));
}

// A word that is not a whole decimal number in int range gives -1, never 0: an index read
// from it then names nothing rather than the first item.
int FrameWordInteger(const char* word) {
    if (word == nullptr || *word == '\0') return -1;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(word, &end, 10);
    if (end == word || *end != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX) return -1;
    return static_cast<int>(value);
}

}  // namespace

bool RunFrameEventArgs(hxEntity* ent, const hxEventDef* event, const std::vector<hxStr>* words) {
    if (ent == nullptr || event == nullptr) return false;
    // Each word goes over as the argument of its place asks: typed, never a list in an int.
    const char* format = event->GetArgFormat();
    const int count = std::min(event->GetNumArgs(), D_EVENT_MAXARGS);
    const int numWords = words != nullptr ? int(words->size()) : 0;
    std::vector<hxTaggedArg> args;
    args.reserve(size_t(count));
    for (int a = 0; a < count; a++) {
        const char* word = a < numWords ? (*words)[size_t(a)].Text() : "";
        switch (format[a]) {
            case 'd': args.emplace_back(FrameWordInteger(word)); break;
            case 'f': args.emplace_back(float(std::atof(word))); break;
            case 's': args.emplace_back(word); break;
            case 'e':
            case 'E': args.emplace_back(static_cast<const hxEntity*>(gameLocal.FindEntity(word))); break;
            default:
                gameLocal.Warning("Framecommand 'eventArgs' on entity '%s': event '%s' takes arguments it cannot be given",
                                  ent->NameText(), event->GetName());
                return false;
        }
    }
    return ent->ProcessEventArgs(event, count, args.empty() ? nullptr : args.data());
}

void hxAnim::PlayFrameSound(const hxFrameCommand& command, hxEntity* ent, int channel) const {
    // Only the last sound channel is heard everywhere.
    const int global = channel == FC_SOUND_GLOBAL - FC_SOUND ? 1 : 0;
    if (command.Sound() != nullptr) {
        ent->StartSoundShaderOnChannel(command.Sound(), channel, global, false, nullptr);
        return;
    }
    if (!command.string || hxStr::CompareNoCase(command.string->Text(), "snd_jump") == 0) return;
    ent->StartSoundByKey(command.string->Text(), channel, global, false, nullptr);
}

void hxAnim::RunFrameCommand(hxEntity* ent, const hxFrameCommand& command, int frame) const {
    const int type = command.Type();
    const char* text = command.string ? command.string->Text() : nullptr;
    if (type >= FC_SOUND && type <= FC_SOUND_CHATTER) {
        PlayFrameSound(command, ent, type - FC_SOUND);
        return;
    }
    if (hxFixedEvent* plain = PlainEvent(type)) {
        SendEvent(ent, *plain);
        return;
    }
    switch (type) {
        case FC_SCRIPTFUNCTION:
            if (command.Function() != nullptr) {
                gameLocal.CallFrameCommand(ent, const_cast<hxScriptFunction*>(command.Function()));
            }
            break;
        case FC_SCRIPTFUNCTIONOBJECT:
            if (text != nullptr) SendEvent(ent, EV_FRAME_callFunction, text);
            break;
        case FC_EVENTFUNCTION:
            // Looked up again by name, as a reloaded program may have moved it.
            if (text != nullptr) SendEvent(ent, text);
            break;
        case FC_EVENTFUNCTION_ARGS:
            RunFrameEventArgs(ent, command.Event(), command.parmList.get());
            break;
        case FC_SKIN:
            ent->AssignSkin(command.Skin());
            break;
        case FC_TRIGGER: {
            hxEntity* target = gameLocal.FindEntity(text != nullptr ? text : "");
            if (target == nullptr) {
                gameLocal.Warning("Framecommand 'trigger' on entity '%s', anim '%s', frame %d: Could not find entity '%s'",
                                  ent->NameText(), FullName(), frame + 1, text != nullptr ? text : "");
                break;
            }
            target->RaiseSignal(SIG_TRIGGER);
            target->ProcessEvent(&EV_Activate, static_cast<const hxEntity*>(ent));
            target->NotifyGuisChanged();
            break;
        }
        case FC_DIRECTDAMAGE:
            // The event takes the entity to damage ahead of the definition: the one animating.
            if (text != nullptr) SendEvent(ent, EV_FRAME_directDamage, static_cast<const hxEntity*>(ent), text);
            break;
        case FC_FX:
            PlayFrameEffect(ent, command);
            break;
        case FC_ENABLE_LEG_IK:
            SendEvent(ent, EV_FRAME_EnableLegIK, int(command.Integer()));
            break;
        case FC_DISABLE_LEG_IK:
            SendEvent(ent, EV_FRAME_DisableLegIK, int(command.Integer()));
            break;
        case FC_RECORDDEMO:
        case FC_AVIGAME:
            RunConsoleCommand(command);
            break;
        case FC_AI_ATTACK:
            if (text != nullptr && command.joint) SendEvent(ent, EV_FRAME_attack, text, command.joint->Text());
            break;
        case FC_AI_ATTACK_MELEE:
            if (text != nullptr) SendEvent(ent, EV_FRAME_attackMelee, text);
            break;
        // Speech and attachments need their name; without one there is nothing to do.
        case FC_SPEAK:
            if (text != nullptr) SendEvent(ent, EV_FRAME_speak, text);
            break;
        case FC_SPEAK_RANDOM:
            if (text != nullptr) SendEvent(ent, EV_FRAME_speakRandom, text);
            break;
        case FC_ATTACHMENT_HIDE:
        case FC_ATTACHMENT_SHOW:
            if (text != nullptr && ent->IsType(hxActor::Type)) {
                hxActor* actor = static_cast<hxActor*>(ent);
                if (type == FC_ATTACHMENT_HIDE) {
                    actor->HideAttachment(text);
                } else {
                    actor->ShowAttachment(text);
                }
            }
            break;
        default:
            // muzzle_flash and guievent do nothing when run.
            break;
    }
}

void hxAnim::ExecuteFrameCommands(hxEntity* ent, int from, int to) const {
    if (ent == nullptr || from == to) return;
    const int numFrames = std::min(FrameCount(), int(frameLookup.size()));
    if (numFrames <= 0) return;
    // Both ends inside the frames: a to outside them would never be met by the wrapping index.
    from = std::clamp(from, -1, numFrames - 1);
    to = std::clamp(to, 0, numFrames - 1);
    if (from == to) return;
    const bool toolMode = (gameLocal.toolsInput & TOOL_MODEL_VIEWER) != 0;
    int frame = from;
    do {
        frame++;
        if (frame >= numFrames) frame = 0;
        // A copy of the entry: the commands run script and events on the entity meanwhile.
        const hxFrameLookup entry = frameLookup[size_t(frame)];
        for (int c = 0; c < entry.num; c++) {
            const hxFrameCommand& command = frameCommands[size_t(entry.firstCommand + c)];
            if (g_showFrameCmds.IntegerValue() != 0) {
                gameLocal.Printf("framecmd: anim=%s frame=%d cmd=%s parm=%s\n", BaseName(), frame + 1,
                                 FrameCommandDisplayName(command.Type()),
                                 command.string ? command.string->Text() : "???");
            }
            if (toolMode && !FrameCommandRunsInToolMode(command.Type())) continue;
            RunFrameCommand(ent, command, frame);
        }
    } while (frame != to);
}
