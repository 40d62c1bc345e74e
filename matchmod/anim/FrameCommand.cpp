// The frame-command type table shared by anims and animated cameras, the command record's copy,
// and the parser of one command line of a model definition's anim.
#include "matchmod/anim/FrameCommand.h"

#include "baselib/text/Lexer.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/PathValidator.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/script/Event.h"
#include "matchmod/script/Program.h"
#include "sound/SoundShader.h"

#include <cstdlib>

namespace {

// Turns one line of a model definition's anim text into a typed frame command, and answers
// questions about command types from one table indexed by type number. ParseFrameCommandLine looks
// its first word up through FrameCommandTypeOf, then lets the type decide which further words are
// read, checked and resolved to a pointer or kept as text. FrameWordKindOf tells what the
// command's one word may hold, and the setters and accessors of hxFrameCommand go by it.
// RunFrameCommand later acts on the stored result, so what is left null here decides which
// fallback is taken there.
struct FrameCommandName {
    const char* keyword;
    // Shown by the g_showFrameCmds print only; parsing compares the keyword. The two may differ:
    // "fx" is displayed as "effect".
    const char* display;
    bool toolMode;   // still runs while the editor tools are active
};

// The row index is the command type, so the rows must stand in the order of hxFrameCommandType:
// "sound" is row 4 and FC_SOUND is 4. A new type needs its row at the same place; a row too few
// would still compile and leave null names at the end.
const FrameCommandName frameCommandNames[FC_NUM_TYPES] = {
    {"call", "call", false},
    {"object_call", "object_call", false},
    {"event", "event", false},
    {"eventArgs", "eventArgs", false},
    {"sound", "sound", true},
    {"sound_voice", "sound_voice", true},
    {"sound_voice2", "sound_voice2", true},
    {"sound_body", "sound_body", true},
    {"sound_body2", "sound_body2", true},
    {"sound_body3", "sound_body3", true},
    {"sound_weapon", "sound_weapon", true},
    {"sound_item", "sound_item", true},
    {"sound_global", "sound_global", true},
    {"sound_chatter", "sound_chatter", true},
    {"skin", "skin", true},
    {"trigger", "trigger", false},
    {"direct_damage", "direct_damage", false},
    {"muzzle_flash", "muzzle_flash", false},
    {"footstep", "footstep", false},
    {"leftfoot", "leftfoot", false},
    {"rightfoot", "rightfoot", false},
    {"enableEyeFocus", "enableEyeFocus", false},
    {"disableEyeFocus", "disableEyeFocus", false},
    {"fx", "effect", true},
    {"disableGravity", "disable_gravity", false},
    {"enableGravity", "enable_gravity", false},
    {"jump", "jump", false},
    {"enableClip", "enableClip", false},
    {"disableClip", "disableClip", false},
    {"enableWalkIK", "enableWalkIK", false},
    {"disableWalkIK", "disableWalkIK", false},
    {"enableLegIK", "enableLegIK", false},
    {"disableLegIK", "disableLegID", false},
    {"recordDemo", "recordDemo", false},
    {"aviGame", "aviGame", false},
    {"guievent", "guievent", false},
    {"ai_enablePain", "ai_enablePain", false},
    {"ai_disablePain", "ai_disablePain", false},
    {"ai_enableDamage", "ai_enableDamage", false},
    {"ai_disableDamage", "ai_disableDamage", false},
    {"ai_lockEnemyOrigin", "ai_lockEnemyOrigin", false},
    {"ai_attack", "ai_attack", false},
    {"ai_attack_melee", "ai_attack_melee", false},
    {"speak", "speak", true},
    {"speak_random", "speak_random", false},
    {"attachment_hide", "attachment_hide", false},
    {"attachment_show", "attachment_show", false},
    {"enableBlinking", "enableBlinking", false},
    {"disableBlinking", "disableBlinking", false},
    {"enableAutoBlink", "enableAutoBlink", false},
    {"disableAutoBlink", "disableAutoBlink", false},
};

}  // namespace

// A default-constructed command has the type FC_NUM_TYPES, one past the last row, and so gets ""
// here instead of a read beyond the table.
const char* FrameCommandKeyword(int type) {
    return type >= 0 && type < FC_NUM_TYPES ? frameCommandNames[type].keyword : "";
}

const char* FrameCommandDisplayName(int type) {
    return type >= 0 && type < FC_NUM_TYPES ? frameCommandNames[type].display : "";
}

bool FrameCommandRunsInToolMode(int type) {
    return type >= 0 && type < FC_NUM_TYPES && frameCommandNames[type].toolMode;
}

// Walks the table from the top and returns the row index, which is the type itself: "skin" matches
// row 14, FC_SKIN.
int FrameCommandTypeOf(const char* keyword) {
    for (int i = 0; i < FC_NUM_TYPES; i++) {
        if (hxStr::Compare(keyword, frameCommandNames[i].keyword) == 0) return i;
    }
    return -1;
}

// The single place that ties a type to a member of the word union. A type that falls to NONE has
// its setters ignored and its accessors return null or 0, so a new type that stores a pointer or
// number must be added here first.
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
            // Relies on the sound types being contiguous in the enum, from FC_SOUND to
            // FC_SOUND_CHATTER.
            if (type >= FC_SOUND && type <= FC_SOUND_CHATTER) return hxFrameWordKind::SOUND;
            return hxFrameWordKind::NONE;
    }
}

// Both the copy constructor and copy assignment end here, so a new field must be copied here too.
// The texts and the argument list are duplicated because each command owns its own; the word is
// copied as it is, since the command does not own what it points to.
void hxFrameCommand::CopyFrom(const hxFrameCommand& other) {
    type = other.type;
    word = other.word;
    string = other.string ? std::make_unique<hxStr>(*other.string) : nullptr;
    joint = other.joint ? std::make_unique<hxStr>(*other.joint) : nullptr;
    joint2 = other.joint2 ? std::make_unique<hxStr>(*other.joint2) : nullptr;
    parmList = other.parmList ? std::make_unique<std::vector<hxStr>>(*other.parmList) : nullptr;
}


// ---- Parsing one command line --------------------------------------------------------------------

namespace {

// Returns a pointer into message, valid only while message lives unchanged. The fixed texts
// returned elsewhere by the parser leave message untouched, so a caller should print the returned
// pointer and not message.
const char* Fail(hxStr& message, const char* format, const char* argument) {
    message = FormatTemp(format, argument);
    return message.Text();
}

std::unique_ptr<hxStr> TextOf(const hxToken& token) { return std::make_unique<hxStr>(token.Text()); }

}  // namespace

// Used when the line is parsed and again just before the console command is built. A name such as
// "a;b" is refused at the semicolon; one that passes the character test must still pass the path
// check.
bool IsSafeFrameCommandName(const char* name) {
    if (name == nullptr || name[0] == '\0') return false;
    for (const char* p = name; *p != '\0'; p++) {
        // Unsigned, so that bytes from 0x80 up are not taken for negative values below 0x20 where
        // char is signed.
        const unsigned char c = static_cast<unsigned char>(*p);
        // Control characters include the line breaks that would end the command.
        if (c == '"' || c == '\'' || c == ';' || c < 0x20 || c == 0x7f) return false;
    }
    return hxIsSafeRelativePath(name);
}

// Reads the keyword, then handles the sound types as a range and the others by case. After an
// error the command may already hold its type and some arguments, so it is usable only when null
// comes back. Apart from eventArgs, which reads to the end of the line, surplus words are left
// unread in the lexer.
const char* ParseFrameCommandLine(hxLexer& src, const hxDeclModelDef* modelDef, hxFrameCommand& command,
                                  hxStr& message) {
    static const char* const END_OF_LINE = "Unexpected end of line";
    hxToken token;
    if (!src.ReadTokenSameLine(&token)) return END_OF_LINE;
    const int type = FrameCommandTypeOf(token.Text());
    if (type < 0) return Fail(message, "Unknown command '%s'", token.Text());
    // Drops whatever the caller's command held. The type has to be in place before any setter
    // runs, as a setter that does not suit the type does nothing.
    command = hxFrameCommand(type);
    // Each call overwrites token, so a word that is needed later is copied into the command before
    // the next one is read.
    auto next = [&src, &token]() { return src.ReadTokenSameLine(&token); };

    if (type >= FC_SOUND && type <= FC_SOUND_CHATTER) {
        if (!next()) return END_OF_LINE;
        command.string = TextOf(token);
        // A "snd_" name is the entity's spawn key, looked up when the command runs.
        if (hxStr::CompareLimited(token.Text(), "snd_", 4) != 0 && declManager != nullptr) {
            const hxSoundShader* shader = declManager->FindSound(token.Text(), true);
            // A defaulted sound only brings a warning: the shader is still stored and the line
            // accepted.
            if (shader != nullptr && shader->base != nullptr && shader->GetState() == DECL_STATE_DEFAULTED) {
                gameLocal.Warning("Sound '%s' not found", token.Text());
            }
            // With a shader stored, PlayFrameSound starts it directly. If the word stays null, it
            // uses the text as a spawn key instead.
            command.SetSound(shader);
        }
        return nullptr;
    }

    switch (type) {
        case FC_SCRIPTFUNCTION: {
            if (!next()) return END_OF_LINE;
            const hxScriptFunction* function = gameLocal.program.FindFunction(token.Text());
            if (function == nullptr) return Fail(message, "Function '%s' not found", token.Text());
            command.SetFunction(function);
            command.string = TextOf(token);
            return nullptr;
        }
        case FC_SCRIPTFUNCTIONOBJECT:
        case FC_TRIGGER:
            if (!next()) return END_OF_LINE;
            // Kept as plain text with no check: the trigger's target entity is searched for when
            // the command runs.
            command.string = TextOf(token);
            return nullptr;
        case FC_EVENTFUNCTION: {
            if (!next()) return END_OF_LINE;
            const hxEventDef* event = hxEventDef::FindEvent(token.Text());
            if (event == nullptr) return Fail(message, "Event '%s' not found", token.Text());
            // The run sends this event without arguments, so one that expects some is turned down
            // here.
            if (event->GetNumArgs() != 0) return Fail(message, "Event '%s' has arguments", token.Text());
            command.SetEvent(event);
            // The run finds the event again by this text, so the text is needed as well as the
            // pointer.
            command.string = TextOf(token);
            return nullptr;
        }
        case FC_EVENTFUNCTION_ARGS: {
            // The words of the rest of the line: tokens that touch make one word, and a quoted
            // text is one word. The lexer has taken the quotes off by then, so the line joined
            // back into text could no longer be split at them.
            std::vector<hxStr> words;
            while (next()) {
                // Equal white space marks mean nothing separates this token from the one before.
                // If the lexer gives "-" and "5" for -5, they are joined into the one argument
                // "-5".
                if (!words.empty() && token.whiteSpaceStart == token.whiteSpaceEnd) {
                    words.back().AppendText(token.Text());
                } else {
                    words.emplace_back(token.Text());
                }
            }
            if (words.empty()) return END_OF_LINE;
            const hxEventDef* event = hxEventDef::FindEvent(words[0].Text());
            if (event == nullptr) return Fail(message, "Event '%s' not found", words[0].Text());
            command.SetEvent(event);
            // The name must be copied before the erase shifts the arguments down. The words "foo",
            // "3", "bar" give the string "foo" and the list "3", "bar". The number of arguments is
            // not compared with the event's here; RunFrameEventArgs fills missing ones with "" and
            // ignores extra ones.
            command.string = std::make_unique<hxStr>(words[0]);
            words.erase(words.begin());
            command.parmList = std::make_unique<std::vector<hxStr>>(std::move(words));
            return nullptr;
        }
        case FC_SKIN:
            if (!next()) return END_OF_LINE;
            command.string = TextOf(token);
            // For "none" the skin stays null, and the run assigns that null skin to the entity.
            if (token != "none") {
                const hxDeclSkin* skin = declManager != nullptr ? declManager->FindSkin(token.Text(), true) : nullptr;
                if (skin == nullptr) return Fail(message, "Skin '%s' not found", token.Text());
                command.SetSkin(skin);
            }
            return nullptr;
        case FC_DIRECTDAMAGE:
            if (!next()) return END_OF_LINE;
            if (gameLocal.FindEntityDef(token.Text(), false) == nullptr) {
                return Fail(message, "Unknown entityDef '%s'", token.Text());
            }
            command.string = TextOf(token);
            return nullptr;
        case FC_MUZZLEFLASH:
            if (!next()) return END_OF_LINE;
            // An empty quoted name passes without a joint check; any other name needs a model
            // definition that has the joint.
            if (token.Length() > 0 && (modelDef == nullptr || modelDef->JointByName(token.Text()) == nullptr)) {
                return Fail(message, "Joint '%s' not found", token.Text());
            }
            command.string = TextOf(token);
            return nullptr;
        case FC_FX:
            if (!next()) return "missing effect name";
            command.string = TextOf(token);
            // An "fx_" name is the entity's spawn key, looked up when the command runs.
            if (hxStr::CompareNoCaseLimited(token.Text(), "fx_", 3) != 0 && declManager != nullptr) {
                command.SetEffect(declManager->FindEffect(token.Text(), true));
            }
            // Both joints are optional and their names are not checked here. Without the first the
            // effect plays at the entity's origin; the second, possible only after a first, sets
            // the effect's end joint on animated entities.
            if (next()) {
                command.joint = TextOf(token);
                if (next()) command.joint2 = TextOf(token);
            }
            return nullptr;
        case FC_ENABLE_LEG_IK:
        case FC_DISABLE_LEG_IK:
            if (!next()) return END_OF_LINE;
            // Text that does not begin with a number gives 0 and no error.
            command.SetInteger(std::atoi(token.Text()));
            return nullptr;
        // The name is optional: at run time, recordDemo without one stops the recording, and
        // aviGame is issued bare.
        case FC_RECORDDEMO:
        case FC_AVIGAME:
            // The name becomes console text: refused here, so nothing of it ever runs.
            if (next()) {
                if (!IsSafeFrameCommandName(token.Text())) return Fail(message, "Invalid demo name '%s'", token.Text());
                command.string = TextOf(token);
            }
            return nullptr;
        case FC_GUIEVENT:
        case FC_SPEAK:
        case FC_SPEAK_RANDOM:
        case FC_ATTACHMENT_HIDE:
        case FC_ATTACHMENT_SHOW:
            // A missing name is no error; the run then does nothing.
            if (next()) command.string = TextOf(token);
            return nullptr;
        // Name and joint are both required, as the run sends the attack event only when it has the
        // two.
        case FC_AI_ATTACK:
            if (!next()) return "Unexpected end of line while looking for attack Name";
            command.string = TextOf(token);
            if (!next()) return "Unexpected end of line while looking for attack joint";
            command.joint = TextOf(token);
            return nullptr;
        case FC_AI_ATTACK_MELEE:
            if (!next()) return "Unexpected end of line while looking for melee attack name";
            command.string = TextOf(token);
            return nullptr;
        // The remaining types take no arguments; the type alone is enough to run them.
        default:
            return nullptr;
    }
}
