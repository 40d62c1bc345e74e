// The frame-command type table shared by anims and animated cameras, and the command record's
// copy.
#include "matchmod/anim/FrameCommand.h"

namespace {

struct FrameCommandName {
    const char* keyword;
    const char* display;
};

const FrameCommandName frameCommandNames[FC_NUM_TYPES] = {
    {"call", "call"},
    {"object_call", "object_call"},
    {"event", "event"},
    {"eventArgs", "eventArgs"},
    {"sound", "sound"},
    {"sound_voice", "sound_voice"},
    {"sound_voice2", "sound_voice2"},
    {"sound_body", "sound_body"},
    {"sound_body2", "sound_body2"},
    {"sound_body3", "sound_body3"},
    {"sound_weapon", "sound_weapon"},
    {"sound_item", "sound_item"},
    {"sound_global", "sound_global"},
    {"sound_chatter", "sound_chatter"},
    {"skin", "skin"},
    {"trigger", "trigger"},
    {"direct_damage", "direct_damage"},
    {"muzzle_flash", "muzzle_flash"},
    {"footstep", "footstep"},
    {"leftfoot", "leftfoot"},
    {"rightfoot", "rightfoot"},
    {"enableEyeFocus", "enableEyeFocus"},
    {"disableEyeFocus", "disableEyeFocus"},
    {"fx", "effect"},
    {"disableGravity", "disable_gravity"},
    {"enableGravity", "enable_gravity"},
    {"jump", "jump"},
    {"enableClip", "enableClip"},
    {"disableClip", "disableClip"},
    {"enableWalkIK", "enableWalkIK"},
    {"disableWalkIK", "disableWalkIK"},
    {"enableLegIK", "enableLegIK"},
    {"disableLegIK", "disableLegID"},
    {"recordDemo", "recordDemo"},
    {"aviGame", "aviGame"},
    {"guievent", "guievent"},
    {"ai_enablePain", "ai_enablePain"},
    {"ai_disablePain", "ai_disablePain"},
    {"ai_enableDamage", "ai_enableDamage"},
    {"ai_disableDamage", "ai_disableDamage"},
    {"ai_lockEnemyOrigin", "ai_lockEnemyOrigin"},
    {"ai_attack", "ai_attack"},
    {"ai_attack_melee", "ai_attack_melee"},
    {"speak", "speak"},
};

}  // namespace

const char* FrameCommandKeyword(int type) {
    return type >= 0 && type < FC_NUM_TYPES ? frameCommandNames[type].keyword : "";
}

const char* FrameCommandDisplayName(int type) {
    return type >= 0 && type < FC_NUM_TYPES ? frameCommandNames[type].display : "";
}

hxFrameWordKind FrameWordKindOf(int type) {
    switch (type) {
        case FC_SCRIPTFUNCTION: return hxFrameWordKind::FUNCTION;
        case FC_EVENTFUNCTION:
        case FC_EVENTFUNCTION_ARGS: return hxFrameWordKind::EVENT;
        case FC_SKIN: return hxFrameWordKind::SKIN;
        case FC_FX: return hxFrameWordKind::EFFECT;
        case FC_ENABLE_LEG_IK:
        case FC_DISABLE_LEG_IK: return hxFrameWordKind::INTEGER;
        default:
            if (type >= FC_SOUND && type <= FC_SOUND_CHATTER) return hxFrameWordKind::SOUND;
            return hxFrameWordKind::NONE;
    }
}

void hxFrameCommand::CopyFrom(const hxFrameCommand& other) {
    type = other.type;
    word = other.word;
    string = other.string ? std::make_unique<hxStr>(*other.string) : nullptr;
    joint = other.joint ? std::make_unique<hxStr>(*other.joint) : nullptr;
    joint2 = other.joint2 ? std::make_unique<hxStr>(*other.joint2) : nullptr;
    parmList = other.parmList ? std::make_unique<std::vector<hxStr>>(*other.parmList) : nullptr;
}

