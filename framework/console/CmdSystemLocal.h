// hxCmdSystemLocal: the engine's command system: the command records, the fixed command text
// buffer and its line-by-line execution, the built-in commands and the completion state.
#pragma once

#include "baselib/containers/CmdArgs.h"
#include "baselib/containers/Dict.h"
#include "baselib/containers/List.h"
#include "baselib/text/Str.h"
#include "framework/console/CmdSystem.h"

class hxCmdSystemLocal : public hxCmdSystem {
public:
    // Characters of buffered command text; executing needs no allocation.
    static constexpr int MAX_CMD_BUFFER = 0x10000;
    // Scripts (exec) and variable commands (vstr) one run of the buffer expands at most: a script
    // that runs itself, or a variable that names itself, would otherwise hold the buffer, and the
    // program with it, for ever. Configurations chain a few dozen at most.
    static constexpr int MAX_EXPANSIONS_PER_RUN = 1024;
    // Executions of the buffer one wait holds it at most: every line behind it waits too, those
    // typed later and "quit" among them, so a mistyped count must not hold the console for days.
    // About ten seconds of a 60 Hz client's frames (a dedicated server runs the buffer more often);
    // scripts wait a few.
    static constexpr int MAX_WAIT_FRAMES = 600;

    hxCmdSystemLocal();
    ~hxCmdSystemLocal() override;
    hxCmdSystemLocal(const hxCmdSystemLocal&) = delete;
    hxCmdSystemLocal& operator=(const hxCmdSystemLocal&) = delete;

    void Init() override;
    void Shutdown() override;
    void AddCommand(const char* name, hxCmdFunction function, int32_t flags, const char* description,
                    hxArgCompletion completion = nullptr) override;
    void RemoveCommand(const char* name) override;
    void RemoveFlaggedCommands(int32_t flags) override;
    void ListCommandNames(hxCompletionCallback callback) override;
    void CompleteArguments(const char* text, hxCompletionCallback callback) override;
    void BufferCommandText(hxCmdExecMode mode, const char* text) override;
    void RunBuffer() override;
    void CompleteFileName(const hxCmdArgs& args, hxCompletionCallback callback, const char* folder,
                          int stripFolder, ...) override;
    void CompletePlayerModelName(const hxCmdArgs& args, hxCompletionCallback callback, bool vornak,
                                 bool marine) override;
    void CompleteDeclName(const hxCmdArgs& args, hxCompletionCallback callback, int declType) override;
    void BufferCommandArgs(hxCmdExecMode mode, const hxCmdArgs& args) override;
    void KeepReloadVariables(const hxDict& variables) override;
    void QueueEngineReload(const hxCmdArgs& args) override;
    bool ReplayAfterReload() override;
    void ResetCompletion() override;
    // Frees the kept completion: a demo recording that stops has added a file that a listing
    // gathered before it would not offer.
    void ClearRecordedCommands();

    // Both drop the whole text with an overflow message when it does not fit; true when added.
    bool InsertText(const char* text);
    bool AppendText(const char* text);
    void RunArguments(const hxCmdArgs& args);

    // The value completion of the settings that take 0, 1 or 2: the argument and each value.
    static void CompleteZeroToTwo(const hxCmdArgs& args, hxCompletionCallback callback);

    // Characters of the first command in the text: it ends at a line break, or at a ';' outside
    // double quotes (a quote opens or closes by the count of those before it).
    static int FirstCommandLength(const char* text, int length);

    int BufferedLength() const { return textLength; }
    int WaitCount() const { return wait; }
    void SetWait(int frames) { wait = frames; }

    // Prints the commands sharing a bit with mask whose names pass the listing's filter.
    void ListByFlags(const hxCmdArgs& args, int32_t mask);

protected:
    // The sorted full relative paths of a folder's entries with the extension ("/" lists
    // sub-folders), from the file system; nothing before it has a search path.
    virtual void ListFolder(const char* path, const char* extension, hxList<hxStr>& names);

private:
    struct Command {
        Command* next;
        hxStr name;
        hxCmdFunction function;
        hxArgCompletion completion;
        int32_t flags;
        hxStr description;
    };

    Command* commands = nullptr;
    int32_t wait = 0;
    // One character more than the text it holds, for the terminator of a line that ends the buffer.
    char textBuf[MAX_CMD_BUFFER + 1];
    int textLength = 0;

    hxStr completionString;
    hxList<hxStr> completionList;
    hxList<hxCmdArgs> tokenizedCmds;
    hxCmdArgs postReload;
    hxDict postReloadVariables;
    // The line of text being run and which of its arguments touched the one before, so that
    // echo can show "a=b" as typed; none for arguments that came tokenized.
    const hxCmdArgs* textLine = nullptr;
    uint64_t textLineJoins = 0;
    // What the run of the buffer in progress expanded so far, and how deep runs are nested.
    int expansions = 0;
    int runDepth = 0;

    // Counts one exec or vstr; false, with the refusal printed, past the run's limit.
    bool CountExpansion(const char* command, const char* name);

    // Runs arguments split from a line of text, with that line's joins known to echo.
    void RunTextLine(const hxCmdArgs& args, uint64_t joins);
    Command* FindNoCase(const char* name) const;
    void FreeCommands(int32_t flags);
    // The command system whose buffer runs the built-in commands.
    static hxCmdSystemLocal* running;
    static hxCmdSystemLocal& Running();

    static void ListCmds_f(const hxCmdArgs& args);
    static void ListSystemCmds_f(const hxCmdArgs& args);
    static void ListRendererCmds_f(const hxCmdArgs& args);
    static void ListSoundCmds_f(const hxCmdArgs& args);
    static void ListGameCmds_f(const hxCmdArgs& args);
    static void ListToolCmds_f(const hxCmdArgs& args);
    static void Exec_f(const hxCmdArgs& args);
    static void Vstr_f(const hxCmdArgs& args);
    static void Echo_f(const hxCmdArgs& args);
    static void Parse_f(const hxCmdArgs& args);
    static void Wait_f(const hxCmdArgs& args);
    static void CompleteConfigName(const hxCmdArgs& args, hxCompletionCallback callback);
};

extern hxCmdSystemLocal cmdSystemLocal;
