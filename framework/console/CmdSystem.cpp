// hxCmdSystemLocal: command registration, the command text buffer, execution with move-to-front
// lookup, the built-in commands and argument completion.
#include "framework/console/CmdSystemLocal.h"

#include "baselib/Lib.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclPlayerModel.h"
#include "framework/files/FileSystem.h"
#include "framework/session/Session.h"

#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>

hxCmdSystemLocal cmdSystemLocal;
hxCmdSystem* cmdSystem = &cmdSystemLocal;

hxCmdSystemLocal* hxCmdSystemLocal::running = nullptr;

namespace {

// Every flag bit: the mask of listCmds.
constexpr int32_t ALL_CMD_FLAGS = -1;

void Print(const char* fmt, ...) HX_PRINTF_LIKE(1, 2);
void Print(const char* fmt, ...) {
    if (hxLib::commonService == nullptr) return;
    va_list args;
    va_start(args, fmt);
    hxLib::commonService->VPrintf(fmt, args);
    va_end(args);
}

// The console-variable system shows or sets the variable a line names; false when it names none.
bool OfferToVariables(const hxCmdArgs& args) {
    return hxLib::cvarService != nullptr && hxLib::cvarService->Command(args);
}

constexpr int DECL_TYPE_PLAYERMODEL = 18;

const char* DeclName(const hxDecl* decl) {
    return decl != nullptr && decl->base != nullptr ? decl->base->GetName() : "";
}

// The team text of a player-model declaration; null while that declaration type cannot be read.
const char* PlayerModelTeam(const hxDecl* decl) {
    return decl != nullptr ? static_cast<const wzDeclPlayerModel*>(decl)->team.Text() : nullptr;
}

bool NetworkGameForbidsCheats() {
    if (session == nullptr || !session->IsNetworkGame()) return false;
    return hxLib::cvarService == nullptr || !hxLib::cvarService->GetCVarBool("net_allowCheats");
}

// Removes every leading and every trailing '/'.
void TrimSlashes(hxStr& path) {
    path.RemoveLeadingChar('/');
    path.RemoveTrailingChar('/');
}

}  // namespace

hxCmdSystemLocal::hxCmdSystemLocal() {
    textBuf[0] = '\0';
    completionList.SetGranularity(16);
    tokenizedCmds.SetGranularity(16);
}

hxCmdSystemLocal::~hxCmdSystemLocal() { FreeCommands(ALL_CMD_FLAGS); }

void hxCmdSystemLocal::Init() {
    AddCommand("listCmds", ListCmds_f, CMDFLAG_SYSTEM, "lists commands");
    AddCommand("listSystemCmds", ListSystemCmds_f, CMDFLAG_SYSTEM, "lists system commands");
    AddCommand("listRendererCmds", ListRendererCmds_f, CMDFLAG_SYSTEM, "lists renderer commands");
    AddCommand("listSoundCmds", ListSoundCmds_f, CMDFLAG_SYSTEM, "lists sound commands");
    AddCommand("listGameCmds", ListGameCmds_f, CMDFLAG_SYSTEM, "lists game commands");
    AddCommand("listToolCmds", ListToolCmds_f, CMDFLAG_SYSTEM, "lists tool commands");
    AddCommand("exec", Exec_f, CMDFLAG_SYSTEM, "executes a config file", CompleteConfigName);
    AddCommand("vstr", Vstr_f, CMDFLAG_SYSTEM, "inserts the current value of a cvar as command text");
    AddCommand("echo", Echo_f, CMDFLAG_SYSTEM, "prints text");
    AddCommand("parse", Parse_f, CMDFLAG_SYSTEM, "prints tokenized string");
    AddCommand("wait", Wait_f, CMDFLAG_SYSTEM, "delays remaining buffered commands one or more frames");
    completionString = "*";
}

void hxCmdSystemLocal::Shutdown() {
    FreeCommands(ALL_CMD_FLAGS);
    completionString.Reset();
    completionList.Clear();
    tokenizedCmds.Clear();
    postReload = hxCmdArgs();
    postReloadVariables.Clear();
}

void hxCmdSystemLocal::FreeCommands(int32_t flags) {
    Command** link = &commands;
    while (*link != nullptr) {
        Command* cmd = *link;
        if ((cmd->flags & flags) != 0) {
            *link = cmd->next;
            delete cmd;
        } else {
            link = &cmd->next;
        }
    }
}

void hxCmdSystemLocal::AddCommand(const char* name, hxCmdFunction function, int32_t flags, const char* description,
                                  hxArgCompletion completion) {
    for (Command* cmd = commands; cmd != nullptr; cmd = cmd->next) {
        if (cmd->name == name) {
            if (cmd->function != function) Print("hxCmdSystemLocal::AddCommand: %s already defined\n", name);
            return;
        }
    }
    Command* cmd = new Command;
    cmd->next = commands;
    cmd->name = name;
    cmd->function = function;
    cmd->completion = completion;
    cmd->flags = flags;
    cmd->description = description;
    commands = cmd;
}

void hxCmdSystemLocal::RemoveCommand(const char* name) {
    for (Command** link = &commands; *link != nullptr; link = &(*link)->next) {
        Command* cmd = *link;
        if (cmd->name == name) {
            *link = cmd->next;
            delete cmd;
            return;
        }
    }
}

void hxCmdSystemLocal::RemoveFlaggedCommands(int32_t flags) { FreeCommands(flags); }

void hxCmdSystemLocal::ListCommandNames(hxCompletionCallback callback) {
    for (Command* cmd = commands; cmd != nullptr; cmd = cmd->next) callback(cmd->name.Text());
}

void hxCmdSystemLocal::CompleteArguments(const char* text, hxCompletionCallback callback) {
    hxCmdArgs args(text, false);
    for (Command* cmd = commands; cmd != nullptr; cmd = cmd->next) {
        if (cmd->completion == nullptr) continue;
        if (hxStr::CompareNoCase(args.Argv(0), cmd->name.Text()) == 0) {
            hxCmdSystemLocal* outer = running;
            running = this;
            cmd->completion(args, callback);
            running = outer;
            return;
        }
    }
}

hxCmdSystemLocal::Command* hxCmdSystemLocal::FindNoCase(const char* name) const {
    for (Command* cmd = commands; cmd != nullptr; cmd = cmd->next) {
        if (hxStr::CompareNoCase(name, cmd->name.Text()) == 0) return cmd;
    }
    return nullptr;
}

// ---- the command text buffer ----

bool hxCmdSystemLocal::InsertText(const char* text) {
    const int length = static_cast<int>(strlen(text));
    if (textLength + length + 1 > MAX_CMD_BUFFER) {
        Print("hxCmdSystemLocal::InsertText: buffer overflow\n");
        return false;
    }
    memmove(textBuf + length + 1, textBuf, static_cast<size_t>(textLength));
    memcpy(textBuf, text, static_cast<size_t>(length));
    textBuf[length] = '\n';
    textLength += length + 1;
    return true;
}

bool hxCmdSystemLocal::AppendText(const char* text) {
    const int length = static_cast<int>(strlen(text));
    if (textLength + length >= MAX_CMD_BUFFER) {
        Print("hxCmdSystemLocal::AppendText: buffer overflow\n");
        return false;
    }
    memcpy(textBuf + textLength, text, static_cast<size_t>(length));
    textLength += length;
    return true;
}

namespace {

// Splitting drops what does not fit a command without a word; a line that lost text says so
// here, as it still runs with what was kept.
void TokenizeLine(hxCmdArgs& args, const char* line, uint64_t& joins) {
    if (args.TokenizeString(line, false, true, &joins)) return;
    hxLib::commonService->Warning("the command line of '%s' (%d characters) holds more than the %d arguments or %d "
                                  "bytes a command takes; the rest of it is dropped",
                                  args.Argv(0), static_cast<int>(strlen(line)), hxCmdArgs::MAX_COMMAND_ARGS,
                                  hxCmdArgs::MAX_COMMAND_STRING);
}

}  // namespace

void hxCmdSystemLocal::CompleteZeroToTwo(const hxCmdArgs& args, hxCompletionCallback callback) {
    for (int value = 0; value <= 2; value++) {
        char line[hxCmdArgs::MAX_COMMAND_STRING + 16];
        std::snprintf(line, sizeof(line), "%s %d", args.Argv(0), value);
        callback(line);
    }
}

int hxCmdSystemLocal::FirstCommandLength(const char* text, int length) {
    int quotes = 0;
    int i = 0;
    for (; i < length; i++) {
        const char c = text[i];
        if (c == '"') quotes++;
        if ((quotes & 1) == 0 && c == ';') break;
        if (c == '\n' || c == '\r') break;
    }
    return i;
}

void hxCmdSystemLocal::BufferCommandText(hxCmdExecMode mode, const char* text) {
    switch (mode) {
        case CMDMODE_NOW: {
            hxCmdArgs args;
            uint64_t joins = 0;
            TokenizeLine(args, text, joins);
            RunTextLine(args, joins);
            break;
        }
        case CMDMODE_INSERT:
            InsertText(text);
            break;
        case CMDMODE_APPEND:
            AppendText(text);
            break;
        default:
            hxLib::commonService->FatalError("hxCmdSystemLocal::BufferCommandText: bad exec type");
    }
}

void hxCmdSystemLocal::BufferCommandArgs(hxCmdExecMode mode, const hxCmdArgs& args) {
    switch (mode) {
        case CMDMODE_NOW:
            RunArguments(args);
            break;
        case CMDMODE_APPEND:
            // The arguments wait only behind a marker that made it into the buffer, so a dropped
            // marker cannot hand them to a later one.
            if (AppendText("_execTokenized\n")) tokenizedCmds.Append(args);
            break;
        default:
            hxLib::commonService->FatalError("hxCmdSystemLocal::BufferCommandArgs: bad exec type");
    }
}

void hxCmdSystemLocal::RunTextLine(const hxCmdArgs& args, uint64_t joins) {
    const hxCmdArgs* outerLine = textLine;
    const uint64_t outerJoins = textLineJoins;
    textLine = &args;
    textLineJoins = joins;
    RunArguments(args);
    textLine = outerLine;
    textLineJoins = outerJoins;
}

void hxCmdSystemLocal::RunBuffer() {
    // Each run counts its own: a run nested in a command (a modal frame) neither spends nor
    // refills the limit of the run around it, and the outermost run starts from nothing. A
    // command that throws (a dropped map) leaves the count as it found it.
    struct RunScope {
        hxCmdSystemLocal& system;
        int outer;
        explicit RunScope(hxCmdSystemLocal& s) : system(s), outer(s.runDepth++ == 0 ? 0 : s.expansions) {
            system.expansions = 0;
        }
        ~RunScope() {
            system.runDepth--;
            system.expansions = outer;
        }
        RunScope(const RunScope&) = delete;
        RunScope& operator=(const RunScope&) = delete;
    } scope(*this);
    hxCmdArgs args;
    while (textLength > 0) {
        if (wait > 0) {
            wait--;
            break;
        }

        int i = FirstCommandLength(textBuf, textLength);
        // textBuf has room for this terminator even when the line fills the whole buffer.
        textBuf[i] = '\0';

        bool run = true;
        bool fromText = false;
        uint64_t joins = 0;
        if (strcmp(textBuf, "_execTokenized") == 0) {
            if (tokenizedCmds.Num() > 0) {
                args = tokenizedCmds[0];
                tokenizedCmds.RemoveIndex(0);
            } else {
                run = false;
            }
        } else {
            TokenizeLine(args, textBuf, joins);
            fromText = true;
        }

        if (i == textLength) {
            textLength = 0;
        } else {
            i++;
            textLength -= i;
            memmove(textBuf, textBuf + i, static_cast<size_t>(textLength));
        }

        if (fromText) {
            RunTextLine(args, joins);
        } else if (run) {
            RunArguments(args);
        }
    }
}

bool hxCmdSystemLocal::CountExpansion(const char* command, const char* name) {
    if (expansions >= MAX_EXPANSIONS_PER_RUN) {
        Print("%s %s: refused, %d scripts and variable commands ran at once already (one that runs itself?)\n",
              command, name, MAX_EXPANSIONS_PER_RUN);
        return false;
    }
    expansions++;
    return true;
}

void hxCmdSystemLocal::RunArguments(const hxCmdArgs& args) {
    if (args.Argc() == 0) return;

    Command** link = &commands;
    for (; *link != nullptr; link = &(*link)->next) {
        if (hxStr::CompareNoCase(args.Argv(0), (*link)->name.Text()) == 0) break;
    }
    Command* cmd = *link;
    if (cmd != nullptr) {
        // Frequent commands are found first.
        *link = cmd->next;
        cmd->next = commands;
        commands = cmd;

        if ((cmd->flags & (CMDFLAG_CHEAT | CMDFLAG_TOOL)) != 0 && NetworkGameForbidsCheats()) {
            Print("Command '%s' not valid in multiplayer mode.\n", cmd->name.Text());
            return;
        }
        if (cmd->function != nullptr) {
            hxCmdSystemLocal* outer = running;
            running = this;
            cmd->function(args);
            running = outer;
            return;
        }
    }

    if (!OfferToVariables(args)) Print("Unknown command '%s'\n", args.Argv(0));
}

// ---- reload support ----

void hxCmdSystemLocal::KeepReloadVariables(const hxDict& variables) { postReloadVariables = variables; }

void hxCmdSystemLocal::QueueEngineReload(const hxCmdArgs& args) {
    AppendText("reloadEngine\n");
    postReload = args;
}

bool hxCmdSystemLocal::ReplayAfterReload() {
    if (postReload.Argc() == 0) return false;
    BufferCommandArgs(CMDMODE_APPEND, postReload);
    postReload = hxCmdArgs();
    for (int i = 0; i < postReloadVariables.Count(); i++) {
        const hxKeyValue* pair = postReloadVariables.PairAt(i);
        if (hxLib::cvarService != nullptr) hxLib::cvarService->SetCVarString(pair->Key().Text(), pair->Value().Text());
    }
    postReloadVariables.Clear();
    return true;
}

// ---- completion ----

void hxCmdSystemLocal::ResetCompletion() {
    completionString.Reset();
    completionList.Clear();
}

void hxCmdSystemLocal::ClearRecordedCommands() { ResetCompletion(); }

void hxCmdSystemLocal::ListFolder(const char* path, const char* extension, hxList<hxStr>& names) {
    names.Clear();
    hxFileSystem* files = hxLib::fileService;
    if (files == nullptr || !files->HasSearchPath()) return;
    hxFileNameList* list = files->ListFiles(path, extension, true, true, nullptr);
    if (list == nullptr) return;
    names = list->GetList();
    files->FreeFileList(list);
}

void hxCmdSystemLocal::CompleteFileName(const hxCmdArgs& args, hxCompletionCallback callback, const char* folder,
                                        int stripFolder, ...) {
    hxStr key = args.Argv(0);
    key.AppendChar(' ');
    key.AppendText(args.Argv(1));

    if (key.CompareNoCase(completionString.Text()) != 0) {
        completionString = key;
        completionList.Clear();

        hxStr path;
        hxStr(args.Argv(1)).DirectoryOf(path);
        if (stripFolder || path.Length() == 0) path = hxStr(folder) + path;
        TrimSlashes(path);

        // Trimmed as the listing shows them to the user.
        auto trim = [&](hxStr& name) {
            if (stripFolder) {
                name.RemovePrefixRepeated(folder);
                name.RemoveSuffixRepeated(folder);
            } else {
                TrimSlashes(name);
            }
        };

        hxList<hxStr> names;
        ListFolder(path.Text(), "/", names);
        for (int i = 0; i < names.Num(); i++) {
            trim(names[i]);
            completionList.Append(hxStr(args.Argv(0)) + " " + names[i] + "/");
        }

        va_list extensions;
        va_start(extensions, stripFolder);
        for (const char* extension = va_arg(extensions, const char*); extension != nullptr;
             extension = va_arg(extensions, const char*)) {
            names.Clear();
            ListFolder(path.Text(), extension, names);
            for (int i = 0; i < names.Num(); i++) {
                trim(names[i]);
                completionList.Append(hxStr(args.Argv(0)) + " " + names[i]);
            }
        }
        va_end(extensions);
    }

    for (int i = 0; i < completionList.Num(); i++) callback(completionList[i].Text());
}

// Completion can run before a type is registered (before the manager starts, or before the game
// module adds its types), and counting the declarations of such a type is fatal: it completes
// nothing instead.
static bool IsDeclTypeRegistered(int type) {
    return declManager != nullptr && type >= 0 && type < declManager->GetNumDeclTypes() &&
           declManager->TypeNameByIndex(type) != nullptr;
}

void hxCmdSystemLocal::CompletePlayerModelName(const hxCmdArgs& args, hxCompletionCallback callback, bool vornak,
                                               bool marine) {
    if (!IsDeclTypeRegistered(DECL_TYPE_PLAYERMODEL)) return;
    const char* prefix = args.Argv(1);
    const int32_t prefixLength = static_cast<int32_t>(strlen(prefix));
    const int count = declManager->GetNumDecls(DECL_TYPE_PLAYERMODEL);
    for (int i = 0; i < count; i++) {
        const hxDecl* decl = declManager->DeclByIndex(DECL_TYPE_PLAYERMODEL, i, false);
        const char* name = DeclName(decl);
        if (name[0] == '\0' || hxStr::CompareNoCaseLimited(name, prefix, prefixLength) != 0) continue;
        if (vornak != marine) {
            const char* team = PlayerModelTeam(decl);
            if (team == nullptr || hxStr::CompareNoCase(team, vornak ? "vornak" : "marine") != 0) continue;
        }
        callback(FormatTemp("%s %s", args.Argv(0), name));
    }
}

void hxCmdSystemLocal::CompleteDeclName(const hxCmdArgs& args, hxCompletionCallback callback, int declType) {
    if (!IsDeclTypeRegistered(declType)) return;
    const int count = declManager->GetNumDecls(declType);
    for (int i = 0; i < count; i++) {
        callback(FormatTemp("%s %s", args.Argv(0), DeclName(declManager->DeclByIndex(declType, i, false))));
    }
}

void hxCmdSystemLocal::CompleteConfigName(const hxCmdArgs& args, hxCompletionCallback callback) {
    Running().CompleteFileName(args, callback, "/", true, ".cfg", static_cast<const char*>(nullptr));
}

// ---- built-in commands ----

hxCmdSystemLocal& hxCmdSystemLocal::Running() { return running != nullptr ? *running : cmdSystemLocal; }

void hxCmdSystemLocal::ListByFlags(const hxCmdArgs& args, int32_t mask) {
    hxStr match;
    if (args.Argc() > 1) {
        match = args.Args(1, -1);
        match.Replace(" ", "");
    }

    hxList<Command*> found;
    for (Command* cmd = commands; cmd != nullptr; cmd = cmd->next) {
        if ((cmd->flags & mask) == 0) continue;
        if (match.Length() > 0 && !hxStr::MatchWildcard(match.Text(), cmd->name.Text(), false)) continue;
        found.Append(cmd);
    }
    found.Sort([](Command* const* a, Command* const* b) {
        return hxStr::CompareNoCase((*a)->name.Text(), (*b)->name.Text());
    });
    for (int i = 0; i < found.Num(); i++) Print("  %-21s %s\n", found[i]->name.Text(), found[i]->description.Text());
    Print("%i commands\n", found.Num());
}

void hxCmdSystemLocal::ListCmds_f(const hxCmdArgs& args) { Running().ListByFlags(args, ALL_CMD_FLAGS); }
void hxCmdSystemLocal::ListSystemCmds_f(const hxCmdArgs& args) { Running().ListByFlags(args, CMDFLAG_SYSTEM); }
void hxCmdSystemLocal::ListRendererCmds_f(const hxCmdArgs& args) { Running().ListByFlags(args, CMDFLAG_RENDERER); }
void hxCmdSystemLocal::ListSoundCmds_f(const hxCmdArgs& args) { Running().ListByFlags(args, CMDFLAG_SOUND); }
void hxCmdSystemLocal::ListGameCmds_f(const hxCmdArgs& args) { Running().ListByFlags(args, CMDFLAG_GAME); }
void hxCmdSystemLocal::ListToolCmds_f(const hxCmdArgs& args) { Running().ListByFlags(args, CMDFLAG_TOOL); }

void hxCmdSystemLocal::Exec_f(const hxCmdArgs& args) {
    if (args.Argc() != 2) {
        Print("exec <filename> : execute a script file\n");
        return;
    }
    hxStr fileName = args.Argv(1);
    // Only a '.' in the file name itself is an extension; one in a folder name is not.
    const char* name = fileName.Text();
    for (const char* c = name; *c != '\0'; c++) {
        if (*c == '/' || *c == '\\') name = c + 1;
    }
    if (strchr(name, '.') == nullptr) fileName.AppendText(".cfg");
    if (!Running().CountExpansion("exec", args.Argv(1))) return;
    void* buffer = nullptr;
    hxFileSystem* files = hxLib::fileService;
    const int length = files != nullptr ? files->ReadFile(fileName.Text(), &buffer, nullptr) : -1;
    if (length < 0 || buffer == nullptr) {
        Print("couldn't exec %s\n", args.Argv(1));
        return;
    }
    Print("execing %s\n", args.Argv(1));
    // The script's text ends at a NUL byte (a file saved as UTF-16 has one after its first
    // letter): the operator is told where, rather than finding the rest not run.
    const char* text = static_cast<const char*>(buffer);
    if (const void* nul = std::memchr(text, '\0', static_cast<size_t>(length))) {
        Print("exec %s: a NUL byte at offset %d ends the script there\n", args.Argv(1),
              static_cast<int>(static_cast<const char*>(nul) - text));
    }
    // A script the buffer cannot hold runs none of its lines: the operator reads which one.
    if (!Running().InsertText(text)) {
        Print("exec %s: %d bytes do not fit in the command buffer: nothing in it ran\n", args.Argv(1),
              static_cast<int>(strlen(text)));
    }
    files->FreeFile(buffer);
}

void hxCmdSystemLocal::Vstr_f(const hxCmdArgs& args) {
    if (args.Argc() != 2) {
        Print("vstr <variablename> : execute a variable command\n");
        return;
    }
    if (!Running().CountExpansion("vstr", args.Argv(1))) return;
    const char* value = hxLib::cvarService != nullptr ? hxLib::cvarService->GetCVarString(args.Argv(1)) : "";
    hxStr line = value != nullptr ? value : "";
    line.AppendChar('\n');
    Running().AppendText(line.Text());
}

// Arguments that the line wrote together (a=b, ====, "x,") print together: the lexer split them
// at punctuation, not the user.
void hxCmdSystemLocal::Echo_f(const hxCmdArgs& args) {
    const hxCmdSystemLocal& system = Running();
    const uint64_t joins = system.textLine == &args ? system.textLineJoins : 0;
    for (int i = 1; i < args.Argc(); i++) {
        const bool nextJoined = i + 1 < args.Argc() && (joins & (uint64_t{1} << (i + 1))) != 0;
        Print(nextJoined ? "%s" : "%s ", args.Argv(i));
    }
    Print("\n");
}

void hxCmdSystemLocal::Parse_f(const hxCmdArgs& args) {
    for (int i = 0; i < args.Argc(); i++) Print("%i: %s\n", i, args.Argv(i));
}

// A count beyond the limit waits the limit and says so, rather than holding the buffer (or
// wrapping to some other count); one below 1 does not wait.
void hxCmdSystemLocal::Wait_f(const hxCmdArgs& args) {
    int frames = 1;
    if (args.Argc() == 2) {
        const long long value = strtoll(args.Argv(1), nullptr, 10);
        if (value > MAX_WAIT_FRAMES) {
            Print("wait %s: waiting %d frames, the most one wait holds\n", args.Argv(1), MAX_WAIT_FRAMES);
            frames = MAX_WAIT_FRAMES;
        } else {
            frames = value < 0 ? 0 : static_cast<int>(value);
        }
    }
    Running().SetWait(frames);
}
