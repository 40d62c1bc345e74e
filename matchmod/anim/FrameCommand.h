// hxFrameCommand: one command an anim or an animated camera runs when it passes a frame, the one
// numbering of command types both share, and the parser of an anim's command line. The word is a
// union of pointer width whose member is chosen by the type, and read only through the accessor
// of that member.
#pragma once

#include "baselib/text/Str.h"

#include <cstdint>
#include <memory>
#include <vector>

class hxDeclModelDef;
class hxEntity;
class hxEventDef;
class hxLexer;
class hxScriptFunction;
class hxSoundShader;
class hxDeclSkin;
class wzDeclEffect;

// Where a frame's commands start in a command list and how many there are; anims and animated
// cameras share it.
struct hxFrameLookup {
    int32_t num = 0;
    int32_t firstCommand = 0;
};

// Frame-command types: one numbering shared with the animation code.
enum hxFrameCommandType : int32_t {
    FC_SCRIPTFUNCTION = 0,
    FC_SCRIPTFUNCTIONOBJECT,
    FC_EVENTFUNCTION,
    FC_EVENTFUNCTION_ARGS,
    FC_SOUND,
    FC_SOUND_VOICE,
    FC_SOUND_VOICE2,
    FC_SOUND_BODY,
    FC_SOUND_BODY2,
    FC_SOUND_BODY3,
    FC_SOUND_WEAPON,
    FC_SOUND_ITEM,
    FC_SOUND_GLOBAL,
    FC_SOUND_CHATTER,
    FC_SKIN,
    FC_TRIGGER,
    FC_DIRECTDAMAGE,
    FC_MUZZLEFLASH,
    FC_FOOTSTEP,
    FC_LEFTFOOT,
    FC_RIGHTFOOT,
    FC_ENABLE_EYE_FOCUS,
    FC_DISABLE_EYE_FOCUS,
    FC_FX,
    FC_DISABLE_GRAVITY,
    FC_ENABLE_GRAVITY,
    FC_JUMP,
    FC_ENABLE_CLIP,
    FC_DISABLE_CLIP,
    FC_ENABLE_WALK_IK,
    FC_DISABLE_WALK_IK,
    FC_ENABLE_LEG_IK,
    FC_DISABLE_LEG_IK,
    FC_RECORDDEMO,
    FC_AVIGAME,
    FC_GUIEVENT,
    FC_AI_ENABLE_PAIN,
    FC_AI_DISABLE_PAIN,
    FC_AI_ENABLE_DAMAGE,
    FC_AI_DISABLE_DAMAGE,
    FC_AI_LOCK_ENEMY_ORIGIN,
    FC_AI_ATTACK,
    FC_AI_ATTACK_MELEE,
    FC_SPEAK,
    FC_SPEAK_RANDOM,
    FC_ATTACHMENT_HIDE,
    FC_ATTACHMENT_SHOW,
    FC_ENABLE_BLINKING,
    FC_DISABLE_BLINKING,
    FC_ENABLE_AUTO_BLINK,
    FC_DISABLE_AUTO_BLINK,
    FC_NUM_TYPES
};

// The keyword of the definition text and the name the debug print shows, per type.
const char* FrameCommandKeyword(int type);
const char* FrameCommandDisplayName(int type);
// Whether the type still runs while the editor tools are active; false outside the table.
bool FrameCommandRunsInToolMode(int type);
// The type whose keyword is the text (case-sensitive); -1 when none is.
int FrameCommandTypeOf(const char* keyword);

class hxFrameCommand;

// Reads the rest of the lexer's line as one command of an anim of the model definition: the
// keyword and its arguments, checked and resolved into the command. Null when done, else the
// message, held in message. Every argument must stand on the line.
const char* ParseFrameCommandLine(hxLexer& src, const hxDeclModelDef* modelDef, hxFrameCommand& command,
                                  hxStr& message);

// A name that frame commands hand to a console command ("recordDemo", "aviGame"): a safe
// relative path holding nothing that could end the quoted argument or start another command.
bool IsSafeFrameCommandName(const char* name);

// Runs the event on the entity with the words as its arguments, each converted to the type its
// place in the event's format asks (a missing word counts as ""); false when it was not run.
bool RunFrameEventArgs(hxEntity* ent, const hxEventDef* event, const std::vector<hxStr>* words);

// What the one word of a frame command holds for its type.
enum class hxFrameWordKind { NONE, FUNCTION, EVENT, SOUND, SKIN, EFFECT, INTEGER };
hxFrameWordKind FrameWordKindOf(int type);

// One frame command. The word is a union of pointer width whose member is chosen by the type,
// and read only through the accessor of that member: a pointer never passes through an int.
class hxFrameCommand {
public:
    hxFrameCommand() = default;
    explicit hxFrameCommand(int32_t commandType) : type(commandType) {}
    hxFrameCommand(const hxFrameCommand& other) { CopyFrom(other); }
    hxFrameCommand& operator=(const hxFrameCommand& other) {
        if (this != &other) CopyFrom(other);
        return *this;
    }
    hxFrameCommand(hxFrameCommand&&) = default;
    hxFrameCommand& operator=(hxFrameCommand&&) = default;

    int32_t Type() const { return type; }
    hxFrameWordKind WordKind() const { return FrameWordKindOf(type); }

    // A setter of another kind than the type's changes nothing.
    void SetFunction(const hxScriptFunction* f) { if (Is(hxFrameWordKind::FUNCTION)) word.function = f; }
    void SetEvent(const hxEventDef* e) { if (Is(hxFrameWordKind::EVENT)) word.event = e; }
    void SetSound(const hxSoundShader* s) { if (Is(hxFrameWordKind::SOUND)) word.sound = s; }
    void SetSkin(const hxDeclSkin* s) { if (Is(hxFrameWordKind::SKIN)) word.skin = s; }
    void SetEffect(const wzDeclEffect* e) { if (Is(hxFrameWordKind::EFFECT)) word.effect = e; }
    void SetInteger(intptr_t value) { if (Is(hxFrameWordKind::INTEGER)) word.integer = value; }
    // Null (or 0) when the type's word is of another kind.
    const hxScriptFunction* Function() const { return Is(hxFrameWordKind::FUNCTION) ? word.function : nullptr; }
    const hxEventDef* Event() const { return Is(hxFrameWordKind::EVENT) ? word.event : nullptr; }
    const hxSoundShader* Sound() const { return Is(hxFrameWordKind::SOUND) ? word.sound : nullptr; }
    const hxDeclSkin* Skin() const { return Is(hxFrameWordKind::SKIN) ? word.skin : nullptr; }
    const wzDeclEffect* Effect() const { return Is(hxFrameWordKind::EFFECT) ? word.effect : nullptr; }
    intptr_t Integer() const { return Is(hxFrameWordKind::INTEGER) ? word.integer : 0; }

    std::unique_ptr<hxStr> string;
    std::unique_ptr<hxStr> joint;
    std::unique_ptr<hxStr> joint2;
    std::unique_ptr<std::vector<hxStr>> parmList;

    union Word {
        const hxScriptFunction* function;
        const hxEventDef* event;
        const hxSoundShader* sound;
        const hxDeclSkin* skin;
        const wzDeclEffect* effect;
        intptr_t integer;
    };
    static_assert(sizeof(Word) == sizeof(void*), "the frame command word is one pointer wide");

private:
    bool Is(hxFrameWordKind kind) const { return FrameWordKindOf(type) == kind; }
    void CopyFrom(const hxFrameCommand& other);

    int32_t type = FC_NUM_TYPES;
    Word word{nullptr};

};
