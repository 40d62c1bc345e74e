// hxKeyInput: the key table (held state and binding of every key number), key names, and the
// binding commands. One table for the program, reached through static operations.
#pragma once

class hxCmdArgs;
class hxFile;
typedef void (*hxCompletionCallback)(const char* text);

class hxKeyInput {
public:
    // Numbers below 128 are character codes; 1 is the console key.
    static constexpr int NUM_KEYS = 366;
    static constexpr int MAX_BINDING_LENGTH = 1023;

    static void InitKeys();
    static void ShutdownKeys();

    // -1 and numbers outside the table give false.
    static bool IsKeyDown(int keyNum);
    static void SetKeyDown(int keyNum, bool down);
    // All keys up, then the generator releases every held button.
    static void ClearKeyStates();

    // A single character, "0x" and two hexadecimal digits, or a name (any case); -1 when none fits.
    static int KeyNumber(const char* text);
    // The one-character and "0x" results share one static buffer.
    static const char* KeyName(int keyNum, bool localized = false);

    static void SetBinding(int keyNum, const char* binding);
    static const char* GetBinding(int keyNum);
    static int GetButtonNumber(int keyNum);
    // None for an unknown name.
    static const char* GetBindingForKeyName(const char* name);
    static bool IsKeyBoundTo(int keyNum, const char* binding);
    static int BindCount(const char* binding);
    // True when any key was bound to the text.
    static bool UnbindCommand(const char* binding);
    // False for a key whose binding is a generator button: the generator reads that key itself.
    static bool RunKeyBinding(int keyNum);
    // The names of every key bound to the command, for menus; eight results stay valid at a time.
    static const char* KeyNamesForBinding(const char* command);
    static void KeyArgCompletion(const hxCmdArgs& args, hxCompletionCallback callback);
    // "unbindall" and one "bind" line per bound key, as the configuration file restores them.
    static void WriteBindings(hxFile* file);

    static bool GetOverstrikeMode();
    static void SetOverstrikeMode(bool state);
};
