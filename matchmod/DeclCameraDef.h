// hxDeclCameraDef: the camera declaration (type 10), registered by the game module. Its text
// names animations, each read from an md5camera file (frames of position, orientation and field
// of view, with camera cuts) and each with frame commands attached to frame numbers.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/math/Quat.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"
#include "framework/decl/DeclManager.h"

#include <cstdint>
#include <memory>
#include <vector>

class hxEntity;
class hxEventDef;
class hxLexer;
class hxScriptFunction;
class hxSoundShader;
class hxDeclSkin;
class wzDeclEffect;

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
    FC_NUM_TYPES
};

// The keyword of the definition text and the name the debug print shows, per type.
const char* FrameCommandKeyword(int type);
const char* FrameCommandDisplayName(int type);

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

// One frame in memory: orientation (x, y, z of a unit quaternion), position, field of view.
struct hxCameraFrame {
    hxCQuat q;
    hxVec3 t;
    float fov;
};

struct hxFrameLookup {
    int32_t num;
    int32_t firstCommand;
};

class hxDeclCameraDef;

class hxMD5CameraAnim {
public:
    // Reads the md5camera file next to fileName; a missing file is a game error, a malformed
    // one a lexer error.
    void Load(const hxDeclCameraDef* def, const char* fullName, const char* baseNameText, const char* fileName);
    // Reads the md5camera text itself (what Load does once the file is in memory).
    void LoadText(const char* text, int length, const char* sourceName);
    // Parses one command from the rest of the line and adds it to every listed frame (1-based);
    // an error text, or null.
    const char* AddFrameCommand(const hxDeclCameraDef* def, const hxList<int>& frameNums, hxLexer& src);
    // Runs the commands of the frames after from up to and including to, wrapping at the end.
    void CallFrameCommands(hxEntity* ent, int from, int to) const;

    int NumFrames() const { return static_cast<int>(frames.size()); }
    int NumCuts() const { return static_cast<int>(cameraCuts.size()); }

    std::vector<int32_t> cameraCuts;
    std::vector<hxCameraFrame> frames;
    std::vector<hxFrameLookup> frameLookup;
    std::vector<hxFrameCommand> frameCommands;
    int32_t frameRate = 0;
    hxStr baseName;
    hxStr fullName;

private:
    void RunCommand(hxEntity* ent, const hxFrameCommand& command, int frame) const;
    // Adds the command to the listed frames, after the commands they have.
    const char* InsertFrameCommand(const hxFrameCommand& command, const hxList<int>& frameNums);
    hxStr errorText;
};

class hxDeclCameraDef : public hxDecl {
public:
    ~hxDeclCameraDef() override { FreeAnims(); }

    const char* DefaultDefinition() const override { return "{ }"; }
    bool Parse(const char* text, int textLength, bool noCaching) override;
    void FreeData() override { FreeAnims(); }
    int Size() const override;
    // Parses the text on a scratch declaration and reports whether it parsed.
    static bool Validate(const char* text, int textLength);

    bool ParseAnim(hxLexer& src, int numDefaultAnims);

    // Animation numbers start at 1.
    int NumAnims() const { return anims.Num() + 1; }
    const hxMD5CameraAnim* GetAnim(int index) const {
        return index >= 1 && index <= anims.Num() ? anims[index - 1] : nullptr;
    }
    // The 1-based number of the animation of that full name, 0 when none.
    int GetSpecificAnim(const char* name) const;
    bool HasAnim(const char* baseNameText) const;
    // A name ending in a digit names one animation; another picks among those of that base
    // name with the game's generator. 0 when none matches.
    int GetAnimNumber(const char* name) const;

    hxList<hxMD5CameraAnim*> anims;

private:
    void FreeAnims();
};

// The base name of an animation's full name (trailing digits dropped, never the first
// character); false for a name that has none.
bool CameraAnimBaseName(const char* fullName, hxStr& baseName);
