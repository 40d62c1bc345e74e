// The key table, key names and the binding commands (bind, bindunbindtwo, unbind, unbindall,
// listBinds). Every operation taking a key number checks the range, so no number indexes past the table.
#include "framework/console/KeyInput.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "baselib/text/Str.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/files/File.h"
#include "framework/UsercmdGen.h"

#include <cstdlib>
#include <cstring>

namespace {

// Keeps the state of every key, indexed by key number: whether it is down, the command bound to it
// and the button that command stands for. Console commands turn names into numbers with KeyNumber
// and change bindings through SetBinding, which also refreshes the button number. RunKeyBinding
// then either reports a button key to its caller or queues the bound text. KeyName gives names
// that KeyNumber can read back, which WriteBindings relies on. InitKeys needs the command system,
// and SetBinding the variable system; the user command generator may be absent.
struct hxKeyName {
    const char* name;
    int keyNum;
    const char* localizedKey;
};

// The BUTTON_ names are second names of the first sixteen joystick buttons: number-to-name
// lookup finds the JOY name first.
const hxKeyName keyNames[] = {
    {"TAB", 9, "#str_107018"},
    {"ENTER", 13, "#str_107019"},
    {"ESCAPE", 27, "#str_107020"},
    {"SPACE", 32, "#str_107021"},
    {"BACKSPACE", 127, "#str_107022"},
    {"UPARROW", 334, "#str_107023"},
    {"DOWNARROW", 335, "#str_107024"},
    {"LEFTARROW", 336, "#str_107025"},
    {"RIGHTARROW", 337, "#str_107026"},
    {"LEFTALT", 5, "#str_107027"},
    {"RIGHTALT", 2, "#str_107651"},
    {"LEFTCTRL", 6, "#str_107028"},
    {"RIGHTCTRL", 3, "#str_107652"},
    {"LEFTSHIFT", 7, "#str_107029"},
    {"RIGHTSHIFT", 4, "#str_107653"},
    {"LWIN", 338, "#str_107030"},
    {"RWIN", 339, "#str_107031"},
    {"MENU", 340, "#str_107032"},
    {"COMMAND", 329, "#str_107033"},
    {"CAPSLOCK", 330, "#str_107034"},
    {"SCROLL", 331, "#str_107035"},
    {"PRINTSCREEN", 365, "#str_107179"},
    {"F1", 304, "#str_107036"},
    {"F2", 305, "#str_107037"},
    {"F3", 306, "#str_107038"},
    {"F4", 307, "#str_107039"},
    {"F5", 308, "#str_107040"},
    {"F6", 309, "#str_107041"},
    {"F7", 310, "#str_107042"},
    {"F8", 311, "#str_107043"},
    {"F9", 312, "#str_107044"},
    {"F10", 313, "#str_107045"},
    {"F11", 314, "#str_107046"},
    {"F12", 315, "#str_107047"},
    {"INS", 341, "#str_107048"},
    {"DEL", 342, "#str_107049"},
    {"PGDN", 343, "#str_107050"},
    {"PGUP", 344, "#str_107051"},
    {"HOME", 345, "#str_107052"},
    {"END", 346, "#str_107053"},
    {"MOUSE1", 319, "#str_107054"},
    {"MOUSE2", 320, "#str_107055"},
    {"MOUSE3", 321, "#str_107056"},
    {"MOUSE4", 322, "#str_107057"},
    {"MOUSE5", 323, "#str_107058"},
    {"MOUSE6", 324, "#str_107059"},
    {"MOUSE7", 325, "#str_107060"},
    {"MOUSE8", 326, "#str_107061"},
    {"MWHEELUP", 328, "#str_107131"},
    {"MWHEELDOWN", 327, "#str_107132"},
    {"JOY1", 272, "#str_107062"},
    {"JOY2", 273, "#str_107063"},
    {"JOY3", 274, "#str_107064"},
    {"JOY4", 275, "#str_107065"},
    {"JOY5", 276, "#str_107066"},
    {"JOY6", 277, "#str_107067"},
    {"JOY7", 278, "#str_107068"},
    {"JOY8", 279, "#str_107069"},
    {"JOY9", 280, "#str_107070"},
    {"JOY10", 281, "#str_107071"},
    {"JOY11", 282, "#str_107072"},
    {"JOY12", 283, "#str_107073"},
    {"JOY13", 284, "#str_107074"},
    {"JOY14", 285, "#str_107075"},
    {"JOY15", 286, "#str_107076"},
    {"JOY16", 287, "#str_107077"},
    {"JOY17", 288, "#str_107078"},
    {"JOY18", 289, "#str_107079"},
    {"JOY19", 290, "#str_107080"},
    {"JOY20", 291, "#str_107081"},
    {"JOY21", 292, "#str_107082"},
    {"JOY22", 293, "#str_107083"},
    {"JOY23", 294, "#str_107084"},
    {"JOY24", 295, "#str_107085"},
    {"JOY25", 296, "#str_107086"},
    {"JOY26", 297, "#str_107087"},
    {"JOY27", 298, "#str_107088"},
    {"JOY28", 299, "#str_107089"},
    {"JOY29", 300, "#str_107090"},
    {"JOY30", 301, "#str_107091"},
    {"JOY31", 302, "#str_107092"},
    {"JOY32", 303, "#str_107093"},
    {"BUTTON_LEFT_SHOULDER", 272, "#str_107062"},
    {"BUTTON_RIGHT_SHOULDER", 273, "#str_107063"},
    {"BUTTON_A", 274, "#str_107064"},
    {"BUTTON_B", 275, "#str_107065"},
    {"BUTTON_Y", 276, "#str_107066"},
    {"BUTTON_X", 277, "#str_107067"},
    {"BUTTON_START", 278, "#str_107068"},
    {"BUTTON_BACK", 279, "#str_107069"},
    {"BUTTON_DPAD_UP", 280, "#str_107070"},
    {"BUTTON_DPAD_DOWN", 281, "#str_107071"},
    {"BUTTON_DPAD_RIGHT", 282, "#str_107072"},
    {"BUTTON_DPAD_LEFT", 283, "#str_107073"},
    {"BUTTON_AXIS_LEFT", 284, "#str_107074"},
    {"BUTTON_AXIS_RIGHT", 285, "#str_107075"},
    {"BUTTON_LEFT_TRIGGER", 286, "#str_107077"},
    {"BUTTON_RIGHT_TRIGGER", 287, "#str_107076"},
    {"AUX1", 256, "#str_107094"},
    {"AUX2", 257, "#str_107095"},
    {"AUX3", 258, "#str_107096"},
    {"AUX4", 259, "#str_107097"},
    {"AUX5", 260, "#str_107098"},
    {"AUX6", 261, "#str_107099"},
    {"AUX7", 262, "#str_107100"},
    {"AUX8", 263, "#str_107101"},
    {"AUX9", 264, "#str_107102"},
    {"AUX10", 265, "#str_107103"},
    {"AUX11", 266, "#str_107104"},
    {"AUX12", 267, "#str_107105"},
    {"AUX13", 268, "#str_107106"},
    {"AUX14", 269, "#str_107107"},
    {"AUX15", 270, "#str_107108"},
    {"AUX16", 271, "#str_107109"},
    {"KP_HOME", 347, "#str_107110"},
    {"KP_UPARROW", 348, "#str_107111"},
    {"KP_PGUP", 349, "#str_107112"},
    {"KP_LEFTARROW", 350, "#str_107113"},
    {"KP_5", 351, "#str_107114"},
    {"KP_RIGHTARROW", 352, "#str_107115"},
    {"KP_END", 353, "#str_107116"},
    {"KP_DOWNARROW", 354, "#str_107117"},
    {"KP_PGDN", 355, "#str_107118"},
    {"KP_ENTER", 356, "#str_107119"},
    {"KP_INS", 357, "#str_107120"},
    {"KP_DEL", 358, "#str_107121"},
    {"KP_SLASH", 359, "#str_107122"},
    {"KP_MINUS", 364, "#str_107123"},
    {"KP_PLUS", 360, "#str_107124"},
    {"KP_NUMLOCK", 361, "#str_107125"},
    {"KP_STAR", 362, "#str_107126"},
    {"KP_EQUALS", 363, "#str_107127"},
    {"PAUSE", 333, "#str_107128"},
    {"SEMICOLON", 59, "#str_107129"},
    {"APOSTROPHE", 39, "#str_107130"},
    {"BACKSLASH", 92, "#str_107650"},
    {nullptr, 0, nullptr},
};

// An empty binding means the key is unbound. Button number 0 means the binding is no button, so
// its text is run as a command.
struct hxKey {
    bool down = false;
    hxStr binding;
    int buttonNumber = 0;
};

// Indexed directly by key number, so a number from outside must pass ValidKey first.
hxKey keys[hxKeyInput::NUM_KEYS];
// One mode for all edit fields, which read and switch it through hxKeyInput.
bool overstrikeMode = false;

// Also turns away the -1 that KeyNumber gives for an unknown name.
bool ValidKey(int keyNum) { return keyNum >= 0 && keyNum < hxKeyInput::NUM_KEYS; }

// The second text is passed even when the format uses one; printf-style formatting ignores surplus
// arguments. Without the common service the message is dropped.
void Print(const char* fmt, const char* a, const char* b = "") {
    if (hxLib::commonService != nullptr) hxLib::commonService->Printf(fmt, a, b);
}

// Without the common service the string's key itself is returned, so the result is still usable
// text.
const char* Localized(const char* key) {
    return hxLib::commonService != nullptr ? hxLib::commonService->GetLocalizedString(key) : key;
}

void ClearGeneratorButtons() {
    if (usercmdGen != nullptr) usercmdGen->Clear();
}

// With a key alone it shows the binding, and with more words it sets it.
void Key_Bind(const hxCmdArgs& args) {
    if (args.Argc() < 2) {
        Print("%s", "bind <key> [command] : attach a command to a key\n");
        return;
    }
    const int keyNum = hxKeyInput::KeyNumber(args.Argv(1));
    // Testing for -1 is enough because any other result is a single byte, two hex digits or a
    // table number. NUM_KEYS must therefore stay above the highest number in the table, 365.
    if (keyNum == -1) {
        Print("\"%s\" isn't a valid key\n", args.Argv(1));
        return;
    }
    if (args.Argc() == 2) {
        if (keys[keyNum].binding.Length() != 0) {
            Print("\"%s\" = \"%s\"\n", args.Argv(1), keys[keyNum].binding.Text());
        } else {
            Print("\"%s\" is not bound\n", args.Argv(1));
        }
        return;
    }
    // A longer command is cut at the limit rather than refused.
    char command[hxKeyInput::MAX_BINDING_LENGTH + 1];
    command[0] = '\0';
    // The remaining words are joined with single spaces, so bind F1 say hello stores "say hello"
    // without needing quotes.
    for (int i = 2; i < args.Argc(); i++) {
        if (i > 2) hxStr::Append(command, sizeof(command), " ");
        hxStr::Append(command, sizeof(command), args.Argv(i));
    }
    hxKeyInput::SetBinding(keyNum, command);
}

// Takes a key number, not a name, and keeps a command on at most two keys when bindings are made
// through it.
void Key_BindUnBindTwo(const hxCmdArgs& args) {
    if (args.Argc() < 3) {
        Print("%s", "bindunbindtwo <keynum> [command]\n");
        return;
    }
    // A number outside the table is refused like an unknown key, and so is a text that is no
    // number: read as 0 it would bind key 0, which no key press gives.
    const char* number = args.Argv(1);
    const bool digits = number[0] != '\0' && strspn(number, "0123456789") == strlen(number);
    // Four digits at most keep atoi from overflowing: "334" gives 334, while "12a" and "99999"
    // give -1 and are refused below.
    const int keyNum = digits && strlen(number) <= 4 ? atoi(number) : -1;
    if (!ValidKey(keyNum)) {
        Print("\"%s\" isn't a valid key\n", args.Argv(1));
        return;
    }
    const char* command = args.Argv(2);
    // With the command on F1 and F2, binding it to F3 frees both and leaves F3 alone. If the key
    // already has the command, nothing is freed and the other key keeps it.
    if (hxKeyInput::BindCount(command) >= 2 && !hxKeyInput::IsKeyBoundTo(keyNum, command)) {
        hxKeyInput::UnbindCommand(command);
    }
    hxKeyInput::SetBinding(keyNum, command);
}

// The argument is tried as a key first and only then as a command, whose keys are all freed. A
// single character therefore always means a key.
void Key_Unbind(const hxCmdArgs& args) {
    if (args.Argc() != 2) {
        Print("%s", "unbind <key> : remove commands from a key\n");
        return;
    }
    const int keyNum = hxKeyInput::KeyNumber(args.Argv(1));
    if (keyNum != -1) {
        hxKeyInput::SetBinding(keyNum, "");
        return;
    }
    if (!hxKeyInput::UnbindCommand(args.Argv(1))) Print("\"%s\" isn't a valid key\n", args.Argv(1));
}

void Key_Unbindall(const hxCmdArgs&) {
    // Goes through SetBinding so that button numbers are reset along with the texts and the change
    // is marked for saving.
    for (int i = 0; i < hxKeyInput::NUM_KEYS; i++) hxKeyInput::SetBinding(i, "");
}

void Key_ListBinds(const hxCmdArgs&) {
    for (int i = 0; i < hxKeyInput::NUM_KEYS; i++) {
        // KeyName may return its shared buffer, which is fine here as each name is printed before
        // the next is asked for.
        if (keys[i].binding.Length() != 0) Print("%s \"%s\"\n", hxKeyInput::KeyName(i), keys[i].binding.Text());
    }
}

}  // namespace

// Empties the table before the commands that fill it exist. Calling it again loses all bindings.
void hxKeyInput::InitKeys() {
    for (hxKey& key : keys) key = hxKey();
    overstrikeMode = false;
    // The completion function is what lets the edit field offer key names after bind and unbind.
    cmdSystem->AddCommand("bind", Key_Bind, CMDFLAG_SYSTEM, "binds a command to a key", KeyArgCompletion);
    cmdSystem->AddCommand("bindunbindtwo", Key_BindUnBindTwo, CMDFLAG_SYSTEM,
                          "binds a key but unbinds it first if there are more than two binds");
    cmdSystem->AddCommand("unbind", Key_Unbind, CMDFLAG_SYSTEM, "unbinds any command from a key", KeyArgCompletion);
    cmdSystem->AddCommand("unbindall", Key_Unbindall, CMDFLAG_SYSTEM, "unbinds any commands from all keys");
    cmdSystem->AddCommand("listBinds", Key_ListBinds, CMDFLAG_SYSTEM, "lists key bindings");
}

// Clears the entries directly instead of through SetBinding, so shutting down neither marks the
// settings as changed nor calls the generator or the variable system.
void hxKeyInput::ShutdownKeys() {
    for (hxKey& key : keys) {
        key.down = false;
        key.binding.Reset();
        key.buttonNumber = 0;
    }
}

// A number outside the table reads as a key that is up, so a result of KeyNumber can be passed
// unchecked.
bool hxKeyInput::IsKeyDown(int keyNum) { return ValidKey(keyNum) && keys[keyNum].down; }

void hxKeyInput::SetKeyDown(int keyNum, bool down) {
    if (ValidKey(keyNum)) keys[keyNum].down = down;
}

// The generator is cleared too, because it keeps its own button state, which would not follow from
// the flags here.
void hxKeyInput::ClearKeyStates() {
    for (hxKey& key : keys) key.down = false;
    ClearGeneratorButtons();
}

// Accepts three forms, tried in order: a single character, "0x" with two digits, and a name from
// the table. Null, empty and unknown texts give -1.
int hxKeyInput::KeyNumber(const char* text) {
    if (text == nullptr || text[0] == '\0') return -1;
    // A single character is its own key number and keeps its case: "a" is 97 and "A" is 65. The
    // cast keeps characters above 127 from becoming negative.
    if (text[1] == '\0') return static_cast<unsigned char>(text[0]);
    if (strlen(text) == 4 && text[0] == '0' && text[1] == 'x') {
        int value = 0;
        for (int i = 2; i < 4; i++) {
            const char c = text[i];
            int digit = 0;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            }
            // For "0x1f" the value goes from 0 to 1 and then to 1 * 16 + 15 = 31.
            value = value * 16 + digit;
        }
        return value;
    }
    for (const hxKeyName* kn = keyNames; kn->name != nullptr; kn++) {
        // Names are compared without regard to case, and second names work as well: "button_a"
        // gives 274, the same as JOY3.
        if (hxStr::CompareNoCase(text, kn->name) == 0) return kn->keyNum;
    }
    return -1;
}

// Returns a table name, a localized text or a shared static buffer. The buffer is overwritten by
// later calls, so a result must be used or copied before the next one.
const char* hxKeyInput::KeyName(int keyNum, bool localized) {
    static char buffer[8];
    if (keyNum == -1) return "<KEY NOT FOUND>";
    if (!ValidKey(keyNum)) return "<OUT OF RANGE>";
    // Characters that would break a quoted "bind" line or a command are written by name or number.
    if (keyNum > 32 && keyNum < 256 && hxStr::PrintableTable[keyNum] != 0 && keyNum != '"' && keyNum != ';' &&
        keyNum != '\'' && keyNum != '\\') {
        buffer[0] = static_cast<char>(keyNum);
        buffer[1] = '\0';
        return buffer;
    }
    for (const hxKeyName* kn = keyNames; kn->name != nullptr; kn++) {
        if (kn->keyNum != keyNum) continue;
        // Localized names are for display only: KeyNumber does not know them, so anything that is
        // read back must use the plain name.
        if (localized && kn->localizedKey != nullptr && kn->localizedKey[0] == '#') return Localized(kn->localizedKey);
        return kn->name;
    }
    // Keys with neither a printable form nor a name are written in the hex form KeyNumber reads.
    // The double quote, 34, becomes "0x22" and comes back as 34.
    static const char hexDigits[] = "0123456789abcdef";
    buffer[0] = '0';
    buffer[1] = 'x';
    buffer[2] = hexDigits[(keyNum >> 4) & 15];
    buffer[3] = hexDigits[keyNum & 15];
    buffer[4] = '\0';
    return buffer;
}

// An invalid key is ignored, and a null binding counts as an empty one, which unbinds the key.
void hxKeyInput::SetBinding(int keyNum, const char* binding) {
    if (!ValidKey(keyNum)) return;
    if (binding == nullptr) binding = "";
    // A button held through the old binding must not stay held.
    ClearGeneratorButtons();
    keys[keyNum].binding = binding;
    // Looked up once here so that a key press need not search by text. Without a generator it is 0
    // and stays so until the key is bound again.
    keys[keyNum].buttonNumber = usercmdGen != nullptr ? usercmdGen->ButtonForCommand(binding) : 0;
    // Bindings are not variables, so a change to them is reported as a change to the archived
    // ones.
    cvarSystem->SetModifiedFlags(CVF_ARCHIVE);
}

// Never null: an invalid key gives an empty text. The pointer leads into the key's own string, so
// it should not be kept across a change of that binding.
const char* hxKeyInput::GetBinding(int keyNum) { return ValidKey(keyNum) ? keys[keyNum].binding.Text() : ""; }

int hxKeyInput::GetButtonNumber(int keyNum) { return ValidKey(keyNum) ? keys[keyNum].buttonNumber : 0; }

// Unlike GetBinding, it gives null for an unknown key name, which sets that case apart from a
// known key with no binding.
const char* hxKeyInput::GetBindingForKeyName(const char* name) {
    const int keyNum = KeyNumber(name);
    if (!ValidKey(keyNum)) return nullptr;
    return keys[keyNum].binding.Text();
}

// Compares the whole text without case, so "say" does not match a key bound to "say hello". An
// empty text matches unbound keys, which is why BindCount and UnbindCommand turn it away first.
bool hxKeyInput::IsKeyBoundTo(int keyNum, const char* binding) {
    if (!ValidKey(keyNum) || binding == nullptr) return false;
    return hxStr::CompareNoCase(keys[keyNum].binding.Text(), binding) == 0;
}

int hxKeyInput::BindCount(const char* binding) {
    if (binding == nullptr || binding[0] == '\0') return 0;
    int count = 0;
    for (int i = 0; i < NUM_KEYS; i++) {
        if (IsKeyBoundTo(i, binding)) count++;
    }
    return count;
}

// Returns whether at least one key was freed; Key_Unbind uses this to tell a bound command from a
// mistyped key.
bool hxKeyInput::UnbindCommand(const char* binding) {
    if (binding == nullptr || binding[0] == '\0') return false;
    // The text may be a key's own binding, which SetBinding replaces: compare against a copy.
    const hxStr command = binding;
    bool any = false;
    for (int i = 0; i < NUM_KEYS; i++) {
        if (IsKeyBoundTo(i, command.Text())) {
            SetBinding(i, "");
            any = true;
        }
    }
    return any;
}

// False means an invalid key or one bound to a button, for which nothing is queued. An unbound key
// gives true although there is nothing to run.
bool hxKeyInput::RunKeyBinding(int keyNum) {
    if (!ValidKey(keyNum)) return false;
    if (keys[keyNum].buttonNumber != 0) return false;
    if (keys[keyNum].binding.Length() != 0) {
        // The newline ends the command, so text appended to the buffer later does not run into it.
        const hxStr line = keys[keyNum].binding + "\n";
        cmdSystem->BufferCommandText(CMDMODE_APPEND, line.Text());
    }
    return true;
}

const char* hxKeyInput::KeyNamesForBinding(const char* command) {
    // Eight buffers are used in turn, so several results can appear in one expression; each holds
    // until the eighth call after it. The mask 7 fits only this count, and the literal 128 below
    // must match the buffer size.
    static char buffers[8][128];
    static int next = 0;
    char* result = buffers[next];
    next = (next + 1) & 7;
    result[0] = '\0';
    if (command != nullptr) {
        for (int i = 0; i < NUM_KEYS; i++) {
            if (!IsKeyBoundTo(i, command)) continue;
            // The separator goes in only once a name is there, so the list neither starts nor ends
            // with it.
            if (result[0] != '\0') hxStr::Append(result, 128, Localized("#str_107183"));
            hxStr::Append(result, 128, KeyName(i, true));
        }
    }
    // With no key bound to the command, a localized text stands in, so the result is not left
    // blank for want of a key.
    if (result[0] == '\0') hxStr::Copynz(result, Localized("#str_107133"), 128);
    for (char* c = result; *c != '\0'; c++) {
        // Only A to Z are changed, so the bytes of accented or other non-ASCII characters in
        // localized names stay intact.
        if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
    }
    return result;
}

// Offers whole lines such as "bind MOUSE1", since the edit field compares candidates with the
// whole typed line. For "bind mo" the mouse buttons match and the line grows to "bind MOUSE".
void hxKeyInput::KeyArgCompletion(const hxCmdArgs& args, hxCompletionCallback callback) {
    // The semicolon, apostrophe and backslash are not in this list; the loop over the table offers
    // them by name.
    static const char characters[] = "*,-=./[]1234567890abcdefghijklmnopqrstuvwxyz";
    char line[256];
    for (const char* c = characters; *c != '\0'; c++) {
        hxStr::snPrintf(line, sizeof(line), "%s %c", args.Argv(0), *c);
        callback(line);
    }
    for (const hxKeyName* kn = keyNames; kn->name != nullptr; kn++) {
        hxStr::snPrintf(line, sizeof(line), "%s %s", args.Argv(0), kn->name);
        callback(line);
    }
}

void hxKeyInput::WriteBindings(hxFile* file) {
    // Written first so that running the file replaces the current bindings; otherwise keys bound
    // since would keep their commands.
    file->Printf("unbindall\n");
    for (int i = 0; i < NUM_KEYS; i++) {
        // Uses the plain names, not the localized ones, so the file can be read back under any
        // language. Unbound keys need no line after unbindall.
        if (keys[i].binding.Length() != 0) file->Printf("bind \"%s\" \"%s\"\n", KeyName(i), keys[i].binding.Text());
    }
}

bool hxKeyInput::GetOverstrikeMode() { return overstrikeMode; }

void hxKeyInput::SetOverstrikeMode(bool state) { overstrikeMode = state; }
