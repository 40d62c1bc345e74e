// hxCmdArgs: one command line split into NUL-terminated arguments, argument 0 the command name.
// Both deliverables read the same record, so its layout and limits are part of their contract.
#pragma once

#include <cstddef>
#include <cstdint>

class hxCmdArgs {
public:
    static constexpr int MAX_COMMAND_ARGS = 64;
    static constexpr int MAX_COMMAND_STRING = 2048;

    hxCmdArgs() {}
    hxCmdArgs(const char* text, bool keepAsStrings) { TokenizeString(text, keepAsStrings); }
    hxCmdArgs(const hxCmdArgs& other) { *this = other; }
    hxCmdArgs& operator=(const hxCmdArgs& other);

    int Argc() const { return argc; }
    // The empty text for any index out of range.
    const char* Argv(int index) const { return index >= 0 && index < argc ? argv[index] : ""; }
    // Arguments first..last joined; the result lives in one static buffer until the next call.
    const char* Args(int first = 1, int last = -1, bool quoting = false) const;

    // With expandVariables false, "$name" stays as written: for text that came from outside.
    // False when text was dropped at the limits (the 65th token, or one past the 2048 bytes):
    // splitting itself says nothing, its caller may.
    // joined, when given, gets bit i set for each argument i that the text wrote right after the
    // one before it, with no white space between (the two halves of a=b, or of ====).
    bool TokenizeString(const char* text, bool keepAsStrings, bool expandVariables = true,
                        uint64_t* joined = nullptr);
    void AppendArg(const char* text);
    const char* const* GetArgs(int* count) const {
        *count = argc;
        return argv;
    }

private:
    int argc = 0;
    char* argv[MAX_COMMAND_ARGS];
    char tokenized[MAX_COMMAND_STRING];

    // Bytes of tokenized in use: the texts of all arguments with their NULs.
    int Used() const;
};

// The engine fills the record and the game module reads it: count, pointers, then the text area.
static_assert(sizeof(hxCmdArgs) == sizeof(void*) + hxCmdArgs::MAX_COMMAND_ARGS * sizeof(char*) +
                                       hxCmdArgs::MAX_COMMAND_STRING);
