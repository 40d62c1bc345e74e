// The user-command generator: held buttons, keys, mouse and joystick input become one command
// per call. Its state is fixed arrays, so building a command never allocates.
#include "framework/UsercmdGenLocal.h"

#include "baselib/Lib.h"
#include "baselib/containers/Completion.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/CommonLocal.h"
#include "framework/console/KeyInput.h"
#include "framework/async/AsyncNetwork.h"
#include "sys/Platform.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Key turning speeds are in degrees per second: KeyTurning multiplies them by the tic's length in
// seconds.
hxCVar in_yawspeed("in_yawspeed", "140", CVF_SYSTEM | CVF_ARCHIVE | CVF_FLOAT,
                   "yaw change speed when holding down _left or _right button");
hxCVar in_pitchspeed("in_pitchspeed", "140", CVF_SYSTEM | CVF_ARCHIVE | CVF_FLOAT,
                     "pitch change speed when holding down look _lookUp or _lookDown button");
// Scales key turning, both yaw and pitch, while running is in effect. Mouse and joystick turning
// do not use it.
hxCVar in_angleSpeedKey("in_anglespeedkey", "1.5", CVF_SYSTEM | CVF_ARCHIVE | CVF_FLOAT,
                        "angle change scale when holding down _speed button");
// ComputeButtons compares this with the held _mlook button, so with 1 the button turns mouse look
// off and with 0 it turns it on.
hxCVar in_freeLook("in_freeLook", "1", CVF_SYSTEM | CVF_ARCHIVE | CVF_BOOL,
                   "look around with mouse (reverse _mlook button)", CompleteBoolean);
hxCVar in_alwaysRun("in_alwaysRun", "1", CVF_SYSTEM | CVF_ARCHIVE | CVF_BOOL,
                    "always run (reverse _speed button)", CompleteBoolean);
// Finish honours this while a network server or client is active. Otherwise running follows the
// button directly.
hxCVar in_toggleRun("in_toggleRun", "0", CVF_SYSTEM | CVF_ARCHIVE | CVF_BOOL,
                    "pressing _speed button toggles run on/off - only in MP", CompleteBoolean);
hxCVar in_toggleCrouch("in_toggleCrouch", "0", CVF_SYSTEM | CVF_ARCHIVE | CVF_BOOL,
                       "pressing _movedown button toggles player crouching/standing",
                       CompleteBoolean);
hxCVar in_toggleZoom("in_toggleZoom", "0", CVF_SYSTEM | CVF_ARCHIVE | CVF_BOOL,
                     "pressing _zoom button toggles zoom on/off", CompleteBoolean);
hxCVar in_joystickLeftStickMove("in_joystickLeftStickMove", "1", CVF_SYSTEM | CVF_ARCHIVE | CVF_BOOL,
                                "left or right joystick controls move", CompleteBoolean);
// Multiplies the view part of mouse movement. The strafe part is scaled by m_strafeScale instead.
hxCVar sensitivity("sensitivity", "5", CVF_SYSTEM | CVF_ARCHIVE | CVF_FLOAT, "mouse view sensitivity");
hxCVar m_accel("m_accel", "0", CVF_SYSTEM | CVF_ARCHIVE | CVF_FLOAT, "mouse acceleration");
hxCVar m_pitch("m_pitch", "0.022", CVF_SYSTEM | CVF_ARCHIVE | CVF_FLOAT, "mouse pitch scale");
hxCVar m_yaw("m_yaw", "0.022", CVF_SYSTEM | CVF_ARCHIVE | CVF_FLOAT, "mouse yaw scale");
hxCVar m_strafeScale("m_strafeScale", "6.25", CVF_SYSTEM | CVF_ARCHIVE | CVF_FLOAT, "mouse strafe movement scale");
// The upper bound of 8 matches MOUSE_HISTORY. MouseMove clamps the sample count to that size
// again, so raising the limit here alone has no effect.
hxCVar m_smooth("m_smooth", "1", CVF_SYSTEM | CVF_ARCHIVE | CVF_INTEGER, "number of samples blended for mouse viewing",
                1.0f, 8.0f, CompleteIntegerRange<1, 8>);
hxCVar m_strafeSmooth("m_strafeSmooth", "4", CVF_SYSTEM | CVF_ARCHIVE | CVF_INTEGER,
                      "number of samples blended for mouse moving", 1.0f, 8.0f, CompleteIntegerRange<1, 8>);
hxCVar m_showMouseRate("m_showMouseRate", "0", CVF_SYSTEM | CVF_BOOL, "shows mouse movement",
                       CompleteBoolean);
// MouseMove parses the text of this variable as a float. Zero means no cap.
hxCVar m_maxInput("m_maxInput", "0", 0, "caps the amount of mouse movement possible");

// Button numbers of the named buttons the generator itself reads.
enum {
    // Also the number that ButtonForCommand returns for unknown text. KeyEvent counts keys without
    // a valid binding under it, so real buttons must start at 1.
    BTN_NONE = 0,
    BTN_MOVEUP, BTN_MOVEDOWN, BTN_LEFT, BTN_RIGHT, BTN_FORWARD, BTN_BACK, BTN_LOOKUP, BTN_LOOKDOWN, BTN_STRAFE,
    BTN_MOVELEFT, BTN_MOVERIGHT,
    BTN_BUTTON0, BTN_BUTTON7 = BTN_BUTTON0 + 7,
    BTN_ATTACK, BTN_SPEED, BTN_ZOOM, BTN_SHOWSCORES, BTN_MLOOK, BTN_INGAMESTATS, BTN_VOICECHAT, BTN_TOURNEY,
    BTN_IMPULSE0,
    BTN_IMPULSE19 = BTN_IMPULSE0 + 19,
    BTN_IMPULSE63 = BTN_IMPULSE0 + 63,
    BTN_IMPULSE100,
    BTN_IMPULSE127 = BTN_IMPULSE100 + 27,
};
// ImpulseOfButton relies on these numbers: the impulses from 100 up follow directly after impulse
// 63, which leaves a gap of 8 between button number and impulse number.
static_assert(BTN_ATTACK == 20 && BTN_IMPULSE0 == 28 && BTN_IMPULSE100 == 92 && BTN_IMPULSE127 == 119);

// The 19 fixed names, 8 general buttons, 64 impulses from 0 to 63 and 28 impulses from 100 to 127.
// The constructor fills exactly this many entries, so a new button must change this count too.
constexpr int NUM_NAMED_BUTTONS = 119;
// SetNamedButton also uses this as the end of its search, so the fixed list must keep exactly this
// many names.
constexpr int FIRST_GENERAL_BUTTON = 19;   // table position of _button0

struct ButtonEntry {
    char name[24];
    int number;
};

// The table in its order: the movement buttons, the state buttons, then _button0-7 and the impulses.
struct ButtonTable {
    // A position is not a button number. _attack stands at position 11 but has number 20, and
    // _button0 stands at position 19 but has number 12.
    ButtonEntry entries[NUM_NAMED_BUTTONS];
    ButtonTable() {
        static const ButtonEntry fixed[] = {
            {"_moveUp", BTN_MOVEUP}, {"_moveDown", BTN_MOVEDOWN}, {"_left", BTN_LEFT}, {"_right", BTN_RIGHT},
            {"_forward", BTN_FORWARD}, {"_back", BTN_BACK}, {"_lookUp", BTN_LOOKUP}, {"_lookDown", BTN_LOOKDOWN},
            {"_strafe", BTN_STRAFE}, {"_moveLeft", BTN_MOVELEFT}, {"_moveRight", BTN_MOVERIGHT},
            {"_attack", BTN_ATTACK}, {"_speed", BTN_SPEED}, {"_zoom", BTN_ZOOM}, {"_showScores", BTN_SHOWSCORES},
            {"_mlook", BTN_MLOOK}, {"_ingameStats", BTN_INGAMESTATS}, {"_voicechat", BTN_VOICECHAT},
            {"_tourney", BTN_TOURNEY},
        };
        int n = 0;
        for (const ButtonEntry& entry : fixed) entries[n++] = entry;
        for (int i = 0; i < 8; i++, n++) {
            std::snprintf(entries[n].name, sizeof(entries[n].name), "_button%d", i);
            entries[n].number = BTN_BUTTON0 + i;
        }
        for (int i = 0; i < 64; i++, n++) {
            std::snprintf(entries[n].name, sizeof(entries[n].name), "_impulse%d", i);
            entries[n].number = BTN_IMPULSE0 + i;
        }
        for (int i = 100; i < 128; i++, n++) {
            std::snprintf(entries[n].name, sizeof(entries[n].name), "_impulse%d", i);
            entries[n].number = BTN_IMPULSE100 + i - 100;
        }
    }
};

// The table is built on first use, so code that runs during static initialisation can already look
// up names.
const ButtonTable& Buttons() {
    static const ButtonTable table;
    return table;
}

// Takes an impulse button number, at least BTN_IMPULSE0. Button 28 gives impulse 0, button 91
// gives 63, button 92 gives 100 and button 119 gives 127.
int ImpulseOfButton(int button) { return button < BTN_IMPULSE100 ? button - BTN_IMPULSE0 : button + 8; }

// The recent mouse movements, kept for the program's life.
constexpr int MOUSE_HISTORY = 8;
// A ring of x and y movement per command, written by MouseMove after zoom scaling. It lies outside
// the generator object, so neither Clear nor ResetForMap empties it.
float mouseHistory[MOUSE_HISTORY][2];
int mouseHistoryCount = 0;

int TicCounterOfCommon() { return CommonLocal().TicCount(); }
void DebugOutputOfSystem(const char* text) { Sys_DebugPrintf("%s", text); }

const hxUsercmdInput platformInput = {
    Sys_KeyboardEventCount, Sys_KeyboardEvent, Sys_MouseEventCount, Sys_MouseEvent,
    Sys_JoystickEventCount, Sys_JoystickEvent, TicCounterOfCommon, DebugOutputOfSystem,
};

// Clamps before converting, so a large movement never converts out of range.
int ClampMove(float value) {
    // The negated test also catches NaN, which fails every ordered comparison. NaN becomes 0,
    // while anything at or below -128 becomes -128.
    if (!(value > -128.0f)) return value != value ? 0 : -128;
    if (value > 127.0f) return 127;
    return static_cast<int>(value);
}
int ClampMove(int value) { return value < -128 ? -128 : (value > 127 ? 127 : value); }

// Zero or less means not zoomed and gives full scale. A zoom value of 45 gives 0.45, so the view
// turns more slowly.
float ZoomScale(float zoom) { return zoom <= 0.0f ? 1.0f : zoom * 0.01f; }

// Must stay below the variables and platformInput: objects in one source file are constructed in
// order of definition, and this constructor reads in_alwaysRun.
hxUsercmdGenLocal usercmdGenLocal;

}  // namespace

hxUsercmdGen* usercmdGen = &usercmdGenLocal;

hxUsercmdGen& UsercmdGenLocal() { return usercmdGenLocal; }

// Maps a full turn onto 65536 steps. 90 degrees gives 16384, 180 gives -32768 and 360 wraps to 0.
// Infinity and NaN give 0.
int16_t hxAngleToShort(float degrees) {
    const float scaled = degrees * 182.04445f;
    if (!std::isfinite(scaled)) return 0;
    // Whole floats are exact, so the remainder keeps the low 16 bits of the rounded value.
    const double rounded = std::fmod(std::nearbyint(static_cast<double>(scaled)), 65536.0);
    // The remainder keeps the sign of its input, and the mask turns a negative one into its 16-bit
    // pattern: -90 degrees gives -16384 again.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<int32_t>(rounded) & 0xffff));
}

hxUsercmdGenLocal::hxUsercmdGenLocal() {
    // The engine's generator is built before the variables are registered, when a handle's
    // reading is still 0 but its text is its declared default.
    run.on = std::atoi(in_alwaysRun.StringValue()) != 0 ? 1 : 0;
    input = &platformInput;
}

// Null restores the platform source, so the pointer stays usable. The generator keeps the pointer
// without copying, so the source must outlive its use here.
void hxUsercmdGenLocal::SetInput(const hxUsercmdInput* source) { input = source != nullptr ? source : &platformInput; }

// Drops the carried impulse and flags and the toggle states, none of which Clear touches, so the
// first command on a new map does not repeat the last impulse.
void hxUsercmdGenLocal::ResetForMap() {
    savedFlags = 0;
    savedImpulse = 0;
    crouch = Toggle{};
    run = Toggle{};
    zoom = Toggle{};
    if (in_alwaysRun.BoolValue()) run.on = 1;
    Clear();
    ResetViewAngles();
}

// The toggles, the view angles and the running mouse position survive this call. Unused mouse
// movement is dropped along with the held keys.
void hxUsercmdGenLocal::Clear() {
    std::memset(buttonState, 0, sizeof(buttonState));
    std::memset(keyState, 0, sizeof(keyState));
    inhibitBits = 0;
    mouseDx = mouseDy = 0.0f;
    mouseButton = 0;
    mouseDown = false;
}

void hxUsercmdGenLocal::ResetViewAngles() { viewAngles[0] = viewAngles[1] = viewAngles[2] = 0.0f; }

// Each reason owns one bit, so independent blocks do not lift each other. With reasons 0 and 3 set
// the bits are 9; lifting reason 0 leaves 8, and input stays blocked. Reasons outside 0 to 31 are
// ignored.
void hxUsercmdGenLocal::SetInputBlocked(int reason, bool blocked) {
    if (reason < 0 || reason > 31) return;
    const int bit = static_cast<int>(1u << reason);
    if (blocked)
        inhibitBits |= bit;
    else
        inhibitBits &= ~bit;
}

hxUserCmd hxUsercmdGenLocal::TicCmd(int ticNumber) {
    // SampleTic stores its command under the counter plus one, so that is the newest tic that can
    // be asked for.
    if (ticNumber > input->ticCounter() + 1)
        hxLib::commonService->Error("hxUsercmdGenLocal::TicCmd ticNumber > com_ticNumber");
    // The buffer is a ring: a command can be read back until a tic MAX_BUFFERED_CMDS later takes
    // its slot.
    return bufferedCmds[static_cast<uint32_t>(ticNumber) % MAX_BUFFERED_CMDS];
}

// Does nothing until the generator is initialized. BuildCommand has no such gate, and its command
// is not put in the buffer.
void hxUsercmdGenLocal::SampleTic() {
    if (!initialized) return;
    MakeCommand();
    const int tic = input->ticCounter() + 1;
    cmd.sampleTic = tic;
    bufferedCmds[static_cast<uint32_t>(tic) % MAX_BUFFERED_CMDS] = cmd;
}

// Ignores case but needs the whole text to match, so a binding with anything besides the button
// name gives 0.
int hxUsercmdGenLocal::ButtonForCommand(const char* text) {
    if (text == nullptr) return 0;
    for (const ButtonEntry& entry : Buttons().entries)
        if (strcasecmp(entry.name, text) == 0) return entry.number;
    return 0;
}

const char* hxUsercmdGenLocal::ButtonName(int position) {
    if (position < 0 || position >= NUM_NAMED_BUTTONS) return "";
    return Buttons().entries[position].name;
}

// The position is the sum of all movement so far, not the movement of one command. The button is
// the key number of the last mouse button or wheel event, or 0 after Clear.
void hxUsercmdGenLocal::ReadMouseState(int* x, int* y, int* button, bool* down) {
    *x = continuousMouseX;
    *y = continuousMouseY;
    *button = mouseButton;
    *down = mouseDown;
}

// Returns -1 for a number out of range, so callers must not treat the result as a plain boolean.
int hxUsercmdGenLocal::ButtonState(int buttonNumber) {
    if (buttonNumber < 0 || buttonNumber >= NUM_BUTTONS) return -1;
    return Held(buttonNumber) ? 1 : 0;
}

int hxUsercmdGenLocal::KeyState(int keyNumber) {
    if (keyNumber < 0 || keyNumber >= NUM_KEYS) return -1;
    return keyState[keyNumber] ? 1 : 0;
}

// Consumes input as SampleTic does, including accumulated mouse movement and a pending impulse.
// The sampled tic stays 0.
hxUserCmd hxUsercmdGenLocal::BuildCommand() {
    MakeCommand();
    return cmd;
}

// Reaches just the movement and state buttons; _button0 to _button7, the impulses and unknown
// names are silently ignored.
void hxUsercmdGenLocal::SetNamedButton(const char* name, bool down) {
    if (name == nullptr) return;
    for (int i = 0; i < FIRST_GENERAL_BUTTON; i++) {
        const ButtonEntry& entry = Buttons().entries[i];
        if (strcasecmp(entry.name, name) != 0) continue;
        int& count = buttonState[entry.number];
        count += down ? 1 : -1;
        // Holds the count at 0 or 1, so two presses in a row need one release. KeyEvent's own
        // check for a positive count covers a key released after this has already cleared the
        // button.
        count = count < 0 ? 0 : (count > 1 ? 1 : count);
        return;
    }
}

// In toggle mode the state flips on the press alone, and held remembers that this press was
// counted. Press, hold and release leave it on; the next press turns it off. Outside toggle mode
// the state simply follows the button.
void hxUsercmdGenLocal::Toggle::Update(bool toggleMode, bool buttonHeld) {
    if (!toggleMode) {
        held = false;
        on = buttonHeld ? 1 : 0;
        return;
    }
    if (!buttonHeld) {
        held = false;
    } else if (!held) {
        on ^= 1;
        held = true;
    }
}

// The events must be read before Finish, which turns the held buttons and summed mouse movement
// into the command.
void hxUsercmdGenLocal::MakeCommand() {
    std::memset(&cmd, 0, sizeof(cmd));
    // Impulse and flags carry over from the previous command, so they repeat until a new impulse
    // changes them.
    cmd.impulse = static_cast<int8_t>(savedImpulse);
    cmd.flags = static_cast<uint8_t>(savedFlags);
    // These defaults stay in the command while input is blocked. Otherwise ComputeButtons replaces
    // them.
    cmd.buttons = UB_RUN | (in_freeLook.BoolValue() ? UB_MLOOK : 0);
    MouseEvents();
    KeyboardEvents();
    JoystickEvents();
    Finish();
}

void hxUsercmdGenLocal::KeyEvent(int key, bool down) {
    if (key < 0 || key >= NUM_KEYS) return;
    // A repeated event for a key already in that state is dropped. Without this, auto-repeat would
    // count one key several times and leave its button held after release.
    if (keyState[key] == down) return;
    keyState[key] = down;
    int button = hxKeyInput::GetButtonNumber(key);
    if (button < 0 || button >= NUM_BUTTONS) button = BTN_NONE;
    if (down) {
        // Counts keys rather than setting a flag: with two keys on one button, releasing one
        // brings the count from 2 to 1 and the button stays held.
        buttonState[button]++;
        // While input is blocked, key state is still tracked but impulses are not fired. The
        // flipped low flag bit lets a single repeat of the same impulse number differ from the
        // previous command.
        if (inhibitBits == 0 && button >= BTN_IMPULSE0) {
            cmd.flags ^= 1;
            cmd.impulse = static_cast<int8_t>(ImpulseOfButton(button));
        }
    } else if (buttonState[button] > 0) {
        buttonState[button]--;
    }
}

void hxUsercmdGenLocal::MouseEvents() {
    constexpr int MOUSE1 = 319, MWHEELDOWN = 327, MWHEELUP = 328;
    const int count = input->mouseEventCount();
    for (int i = 0; i < count; i++) {
        int action = 0, value = 0;
        if (!input->mouseEvent(i, action, value)) continue;
        if (action >= 0 && action <= 7) {
            mouseButton = MOUSE1 + action;
            mouseDown = value != 0;
            KeyEvent(mouseButton, mouseDown);
        } else if (action == 8) {
            // Two sums are kept: the integer one runs on across commands, while the float one is
            // used up and zeroed by Finish.
            continuousMouseX += value;
            mouseDx += static_cast<float>(value);
        } else if (action == 9) {
            continuousMouseY += value;
            mouseDy += static_cast<float>(value);
        } else if (action == 10) {
            const int key = value >= 0 ? MWHEELUP : MWHEELDOWN;
            // Widened to 64 bits because negating the smallest int would overflow.
            const int64_t notches = value >= 0 ? int64_t{value} : -int64_t{value};
            for (int64_t n = 0; n < notches; n++) {
                // A notch is a press and its release at once, so it leaves no button held for
                // Finish to see. An impulse bound to the wheel still works, since KeyEvent stores
                // it on the press.
                KeyEvent(key, true);
                KeyEvent(key, false);
                mouseButton = key;
                mouseDown = true;
            }
        }
    }
}

void hxUsercmdGenLocal::KeyboardEvents() {
    const int count = input->keyboardEventCount();
    for (int i = 0; i < count; i++) {
        int key = 0;
        bool down = false;
        if (input->keyboardEvent(i, key, down)) KeyEvent(key, down);
    }
}

void hxUsercmdGenLocal::JoystickEvents() {
    constexpr int JOY1 = 272;
    // JoystickMove reads the axes by the plain indexes 0 to 3, so this order must match it.
    enum { AXIS_YAW, AXIS_PITCH, AXIS_SIDE, AXIS_FORWARD };
    const int count = input->joystickEventCount();
    for (int i = 0; i < count; i++) {
        int action = 0, value = 0;
        if (!input->joystickEvent(i, action, value)) continue;
        if (action >= 0 && action <= 15) {
            KeyEvent(JOY1 + action, value != 0);
        } else if (action >= 16 && action <= 19) {
            // Maps actions 16 to 19 to axes. With the left stick moving, action 16 is sideways
            // movement; with the right stick moving, it is yaw.
            static const int leftStick[4] = {AXIS_SIDE, AXIS_FORWARD, AXIS_YAW, AXIS_PITCH};
            static const int rightStick[4] = {AXIS_YAW, AXIS_PITCH, AXIS_SIDE, AXIS_FORWARD};
            const int* axes = in_joystickLeftStickMove.BoolValue() ? leftStick : rightStick;
            // The value is stored, not added, and JoystickMove applies it to each unblocked
            // command, so a stick held still keeps acting without new events.
            joystickAxis[axes[action - 16]] = value;
        }
    }
}

void hxUsercmdGenLocal::Finish() {
    const float oldPitch = viewAngles[0];
    if (inhibitBits != 0) {
        // Movement made while blocked is thrown away; otherwise the view would jump once the block
        // is lifted.
        mouseDx = mouseDy = 0.0f;
    } else {
        const bool networkGame = hxAsyncNetwork::serverActive || hxAsyncNetwork::clientActive;
        // The steps below depend on their order. The toggles feed turning, buttons and movement;
        // ComputeButtons sets the mouse look bit that MouseMove tests; KeyMovement assigns the
        // move values that mouse and joystick then add to.
        crouch.Update(in_toggleCrouch.BoolValue(), Held(BTN_MOVEDOWN));
        run.Update(in_toggleRun.BoolValue() && networkGame, Held(BTN_SPEED));
        zoom.Update(in_toggleZoom.BoolValue(), Held(BTN_ZOOM));
        KeyTurning();
        ComputeButtons();
        KeyMovement();
        MouseMove();
        JoystickMove();
        // Limits the pitch change of one command to 90 degrees, whatever the source. From 10, a
        // computed pitch of 130 becomes 100. This does not bound the pitch itself.
        if (viewAngles[0] - oldPitch > 90.0f)
            viewAngles[0] = oldPitch + 90.0f;
        else if (oldPitch - viewAngles[0] > 90.0f)
            viewAngles[0] = oldPitch - 90.0f;
    }
    for (int i = 0; i < 3; i++) cmd.angles[i] = hxAngleToShort(viewAngles[i]);
    // Keeps the low 16 bits of the running position, so a sum of 70000 is sent as 4464.
    cmd.mx = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(continuousMouseX) & 0xffff));
    cmd.my = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(continuousMouseY) & 0xffff));
    // Runs even while input is blocked, and after the key events, so a pending impulse replaces
    // one from a key. The value -1 means none is waiting.
    if (pendingImpulse != -1) {
        cmd.flags ^= 1;
        cmd.impulse = static_cast<int8_t>(static_cast<uint8_t>(pendingImpulse & 0xff));
        pendingImpulse = -1;
    }
    savedImpulse = cmd.impulse;
    savedFlags = cmd.flags;
}

void hxUsercmdGenLocal::KeyTurning() {
    const float ticSeconds = static_cast<float>(hxLib::commonService->GetGameTicMsec()) * 0.001f;
    // True when exactly one of the two is set, so with always-run on, holding _speed outside
    // toggle mode means walking.
    const bool running = in_alwaysRun.BoolValue() != (run.on != 0);
    const float speed = running ? ticSeconds * in_angleSpeedKey.FloatValue() : ticSeconds;
    // With _strafe held, KeyMovement uses left and right for sideways movement instead. At a yaw
    // speed of 140 and a 16 ms tic, a held key turns 2.24 degrees, or 3.36 when scaled by 1.5.
    if (!Held(BTN_STRAFE)) {
        viewAngles[1] -= speed * in_yawspeed.FloatValue() * static_cast<float>(Held(BTN_RIGHT));
        viewAngles[1] += speed * in_yawspeed.FloatValue() * static_cast<float>(Held(BTN_LEFT));
    }
    viewAngles[0] -= speed * in_pitchspeed.FloatValue() * static_cast<float>(Held(BTN_LOOKUP));
    viewAngles[0] += speed * in_pitchspeed.FloatValue() * static_cast<float>(Held(BTN_LOOKDOWN));
}

void hxUsercmdGenLocal::ComputeButtons() {
    int buttons = 0;
    if (Held(BTN_ATTACK)) buttons |= UB_ATTACK;
    if (in_alwaysRun.BoolValue() != (run.on != 0)) buttons |= UB_RUN;
    if (zoom.on != 0) buttons |= UB_ZOOM;
    if (Held(BTN_SHOWSCORES) || Held(BTN_IMPULSE19)) buttons |= UB_SCORES;
    if (in_freeLook.BoolValue() != Held(BTN_MLOOK)) buttons |= UB_MLOOK;
    if (Held(BTN_INGAMESTATS)) buttons |= UB_INGAME_STATS;
    if (Held(BTN_VOICECHAT)) buttons |= UB_VOICECHAT;
    if (Held(BTN_TOURNEY)) buttons |= UB_TOURNEY;
    for (int i = 0; i < 8; i++)
        if (Held(BTN_BUTTON0 + i)) buttons |= UB_BUTTON0 << i;
    // _strafe sets the same bit as _button0, so the two cannot be told apart in the command.
    if (Held(BTN_STRAFE)) buttons |= UB_BUTTON0;
    cmd.buttons = static_cast<uint16_t>(buttons);
}

void hxUsercmdGenLocal::KeyMovement() {
    // Opposite keys cancel out. With _strafe, _moveRight and _right all held the sum is 254, which
    // the clamp brings back to 127.
    int side = 127 * (Held(BTN_MOVERIGHT) - Held(BTN_MOVELEFT));
    if (Held(BTN_STRAFE)) side += 127 * (Held(BTN_RIGHT) - Held(BTN_LEFT));
    cmd.rightmove = static_cast<int8_t>(ClampMove(side));
    // Uses the crouch toggle rather than the button itself. Crouching gives -127, and _moveUp
    // together with crouch gives 0.
    cmd.upmove = static_cast<int8_t>(ClampMove(127 * (Held(BTN_MOVEUP) - crouch.on)));
    cmd.forwardmove = static_cast<int8_t>(ClampMove(127 * (Held(BTN_FORWARD) - Held(BTN_BACK))));
}

void hxUsercmdGenLocal::MouseMove() {
    const float zoomScale = ZoomScale(cvarSystem->GetCVarFloat("pm_isZoomed"));
    mouseDx *= zoomScale;
    mouseDy *= zoomScale;

    const int newest = mouseHistoryCount;
    mouseHistory[newest % MOUSE_HISTORY][0] = mouseDx;
    mouseHistory[newest % MOUSE_HISTORY][1] = mouseDy;
    auto average = [newest](int samples, float& x, float& y) {
        samples = samples < 1 ? 1 : (samples > MOUSE_HISTORY ? MOUSE_HISTORY : samples);
        x = y = 0.0f;
        for (int i = 0; i < samples; i++) {
            // The unsigned conversion keeps early slots valid: for newest 0 and i 1 the difference
            // wraps to 4294967295, whose remainder by 8 is slot 7.
            const int slot = static_cast<int>(static_cast<uint32_t>(newest - i) % MOUSE_HISTORY);
            x += mouseHistory[slot][0];
            y += mouseHistory[slot][1];
        }
        x /= static_cast<float>(samples);
        y /= static_cast<float>(samples);
    };
    float mx, my, sx, sy;
    // View and strafe movement are averaged over their own sample counts. Movements of 10 and then
    // 20 give 15 with two samples.
    average(m_smooth.IntegerValue(), mx, my);
    average(m_strafeSmooth.IntegerValue(), sx, sy);
    // Advanced after both averages, since they take newest as the slot just written.
    mouseHistoryCount++;

    // Drops just the view average; the strafe average in sx and sy is left as it is.
    if (std::fabs(mx) > 1000.0f || std::fabs(my) > 1000.0f) {
        input->debugOutput("hxUsercmdGenLocal::MouseMove: Ignoring ridiculous mouse delta.\n");
        mx = my = 0.0f;
    }
    const float maxInput = static_cast<float>(std::atof(m_maxInput.StringValue()));
    if (maxInput != 0.0f) {
        if (std::fabs(mx) > maxInput) mx = std::copysign(maxInput, mx);
        if (std::fabs(my) > maxInput) my = std::copysign(maxInput, my);
    }
    // The rate is mouse distance per millisecond. A movement of 3 by 4 in a 16 ms tic gives
    // 0.3125, so sensitivity 5 with acceleration 1 yields a factor of 5.3125.
    const float rate = std::sqrt(mx * mx + my * my) / static_cast<float>(hxLib::commonService->GetGameTicMsec());
    const float accel = sensitivity.FloatValue() + m_accel.FloatValue() * rate;
    mx *= accel;
    my *= accel;
    if (m_showMouseRate.BoolValue()) {
        char line[160];
        std::snprintf(line, sizeof(line), "[%3.1g %3.1g  = %5.1f %5.1f = %5.1f %5.1f] \n", mouseDx, mouseDy, mx, my,
                      sx, sy);
        input->debugOutput(line);
    }
    // Cleared before the early return, so this movement is not added to the next command's.
    mouseDx = mouseDy = 0.0f;
    if (sx == 0.0f && sy == 0.0f) return;

    const bool strafe = Held(BTN_STRAFE);
    const bool mouseLook = (cmd.buttons & UB_MLOOK) != 0;
    if (strafe || !mouseLook) {
        sx *= m_strafeScale.FloatValue();
        sy *= m_strafeScale.FloatValue();
        const float length = std::sqrt(sx * sx + sy * sy);
        // Both parts shrink by the same factor, which keeps the direction. 120 by 160 has length
        // 200 and becomes about 76 by 102.
        if (length > 127.0f) {
            sx *= 127.0f / length;
            sy *= 127.0f / length;
        }
    }
    // Strafing sends x to sideways movement; otherwise x turns the view. An averaged x of 10 at
    // sensitivity 5 without acceleration and yaw scale 0.022 turns 1.1 degrees.
    if (strafe)
        cmd.rightmove = static_cast<int8_t>(ClampMove(static_cast<float>(cmd.rightmove) + std::trunc(sx)));
    else
        viewAngles[1] -= m_yaw.FloatValue() * mx;
    // Vertical movement changes the pitch only with mouse look on and no strafing. In the other
    // cases it adds to forward movement with its sign reversed.
    if (!strafe && mouseLook)
        viewAngles[0] += m_pitch.FloatValue() * my;
    else
        cmd.forwardmove = static_cast<int8_t>(ClampMove(static_cast<float>(cmd.forwardmove) - std::trunc(sy)));
}

// Adds to what keys and mouse have already set, then clamps the sum to fit the signed byte.
// Turning uses the mouse yaw and pitch scales but not sensitivity, and is not scaled by tic
// length.
void hxUsercmdGenLocal::JoystickMove() {
    const int zoom = cvarSystem->GetCVarInteger("pm_isZoomed");
    const float scale = zoom <= 0 ? 1.0f : static_cast<float>(zoom) * 0.01f;
    viewAngles[1] -= static_cast<float>(joystickAxis[0]) * m_yaw.FloatValue() * scale;
    viewAngles[0] += static_cast<float>(joystickAxis[1]) * m_pitch.FloatValue() * scale;
    cmd.rightmove = static_cast<int8_t>(ClampMove(cmd.rightmove + joystickAxis[2]));
    cmd.forwardmove = static_cast<int8_t>(ClampMove(cmd.forwardmove - joystickAxis[3]));
}

void hxUserCmd::ByteSwap() {
    for (int16_t& angle : angles) angle = static_cast<int16_t>(LittleEndianShort(angle));
    sampleTic = LittleEndianLong(sampleTic);
}
