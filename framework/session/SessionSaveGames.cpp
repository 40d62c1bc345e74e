// Save games as the menus see them: the list of ".save" files newest first, the load-game GUI
// list, the four save words of any menu, and this dedicated build's save, load and delete.
#include "framework/session/SessionLocal.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "baselib/text/Lexer.h"
#include "baselib/text/Token.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "framework/files/PathValidator.h"
#include "gui/UserInterface.h"
#include "renderer/image/Material.h"
#include "sys/Platform.h"

#include <algorithm>
#include <cstring>

namespace {

hxCommon* Common() { return hxLib::commonService; }
hxFileSystem* Files() { return hxLib::fileService; }

constexpr char kGenericShot[] = "gfx/guis/loadscreens/generic";

// Null, not an empty string, stands for no game folder. Otherwise the pointer is the cvar's own
// text and should be used at once.
const char* GameFolder() {
    const char* game = hxLib::cvarService != nullptr ? hxLib::cvarService->GetCVarString("fs_game") : "";
    return game[0] != '\0' ? game : nullptr;
}

// The file's time in seconds since 1970, kept 64-bit from here on; -1 when it does not load.
int64_t SaveFileTime(const hxStr& path) {
    if (Files() == nullptr) return -1;
    uint32_t stamp = 0;
    // No buffer is passed, as only the stamp is wanted. It is unsigned, so widening it to 64 bits
    // never gives a negative number and -1 stays free to mean failure.
    if (Files()->ReadFile(path.Text(), nullptr, &stamp) < 0) return -1;
    return int64_t(stamp);
}

// The tokens of "savegames/<base>.txt"; false when the file does not load.
bool ReadDescriptionFile(const char* base, hxStr tokens[4]) {
    if (Files() == nullptr) return false;
    void* buffer = nullptr;
    const int length = Files()->ReadFile(SessionFormat("savegames/%s.txt", base).Text(), &buffer, nullptr);
    if (length < 0 || buffer == nullptr) return false;
    hxSessionLocal::ReadSaveDescription(static_cast<const char*>(buffer), length, tokens);
    // The tokens are copies by now, so the buffer can go. When the file does not load, the
    // caller's tokens are left untouched.
    Files()->FreeFile(buffer);
    return true;
}

}  // namespace

// Reads up to four tokens and returns how many there were. The users below take them as title,
// description, picture and an overwrite mark.
int hxSessionLocal::ReadSaveDescription(const char* text, int length, hxStr tokens[4]) {
    // Emptied first, so a short or broken text leaves the remaining tokens empty instead of
    // holding old values.
    for (int i = 0; i < 4; i++) tokens[i].SetEmpty();
    if (text == nullptr || length <= 0) return 0;
    // Without the no-joining flag, neighbouring quoted strings would merge into one token and
    // shift the meaning of those after them.
    hxLexer lexer(LEXF_SUPPRESS_ERRORS | LEXF_NO_STRING_JOINING);
    if (!lexer.LoadMemory(text, length, "savegame description")) return 0;
    int count = 0;
    hxToken token;
    while (count < 4 && lexer.ReadToken(&token)) tokens[count++] = token;
    return count;
}

// ---- names ---------------------------------------------------------------------------------

void hxSessionLocal::ScrubSaveGameName(hxStr& name) {
    // Blanks around a typed name are the keyboard's, not the player's.
    while (name.Length() > 0 && (name[0] == ' ' || name[0] == '\t')) name = name.Substring(1, name.Length() - 1);
    name.RemoveTrailingWhitespace();
}

// Accepts a plain file name only: no control characters, no separators, no drive colon and no
// double dot, even inside a word such as "a..b". The path built from it must pass the general path
// check too.
bool hxSessionLocal::IsSafeSaveGameName(const char* name) {
    if (name == nullptr || name[0] == '\0') return false;
    for (const char* p = name; *p != '\0'; p++) {
        // Unsigned, so that bytes above 0x7f do not turn negative where char is signed and get
        // refused as control characters.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
    }
    if (std::strstr(name, "..") != nullptr) return false;
    return hxIsSafeRelativePath(SessionFormat("savegames/%s.save", name).Text());
}

// ---- the list ------------------------------------------------------------------------------

void hxSessionLocal::GetSaveGameList(hxList<hxStr>& names, hxList<SaveGameTime>& times) {
    // Only names is cleared here. Entries are added to times, so callers pass it in empty.
    names.Clear();
    if (Files() == nullptr) return;
    hxFileNameList* files = Files()->ListFiles("savegames", ".save", false, false, GameFolder());
    if (files != nullptr) {
        names = files->GetList();
        Files()->FreeFileList(files);
    }
    for (int i = 0; i < names.Num(); i++) {
        // The time is read while the name still has its extension, which the path needs. The bare
        // name is made afterwards.
        const int64_t time = SaveFileTime(SessionFormat("savegames/%s", names[i].Text()));
        names[i].RemoveLeadingChar('/');
        names[i].RemoveExtension();
        // Only times gets sorted. The index leads back to names, which keeps the order of the
        // directory listing.
        times.Append({i, time});
    }
    // Newest first. Files with equal times keep their listing order, and those whose time could
    // not be read, at -1, come last.
    std::stable_sort(times.Ptr(), times.Ptr() + times.Num(),
                     [](const SaveGameTime& a, const SaveGameTime& b) { return a.time > b.time; });
}

void hxSessionLocal::FillLoadGameList() {
    loadGameList.Clear();
    if (guiActive == nullptr) return;
    for (const char* key : {"saveGameName", "saveGameDescription", "saveGameDate", "saveGameTime"})
        guiActive->SetStateText(key, "");
    hxList<hxStr> names;
    hxList<SaveGameTime> times;
    GetSaveGameList(names, times);
    // Stored in sorted order, so that entry n is row n on screen. The menu words rely on this when
    // they turn a selection into a name.
    for (int i = 0; i < times.Num(); i++) loadGameList.Append(names[times[i].index]);
    for (int i = 0; i < loadGameList.Num(); i++) {
        hxStr tokens[4];
        const bool described = ReadDescriptionFile(loadGameList[i].Text(), tokens);
        // Shows the description's second token, or the bare file name when there is no description
        // file.
        guiActive->SetStateText(SessionFormat("loadgame_item_%i", i).Text(),
                                described ? tokens[1].Text() : loadGameList[i].Text());
    }
    // Removing the key after the last row ends the list, in case an earlier one was longer.
    guiActive->RemoveStateKey(SessionFormat("loadgame_item_%i", loadGameList.Num()).Text());
    guiActive->SetStateInteger("loadgame_listdef_count", loadGameList.Num());
    guiActive->SetStateText("loadgame_sel_0", "-1");
    guiActive->SetStateText("loadgame_shot", kGenericShot);
    (void)FindGuiMaterial(kGenericShot);
}

// ---- the words -----------------------------------------------------------------------------

bool hxSessionLocal::HandleSaveGameMenuCommand(const hxCmdArgs& args, int& next) {
    // The word stands just before next. True means that it was one of the four handled here, even
    // when nothing could be done; false leaves it to the caller.
    const hxStr word(args.Argv(next - 1));
    hxUserInterface* gui = guiActive;
    const auto selectedRow = [&]() {
        // A selection outside the current list becomes -1, so a row left over from a longer list
        // is never used as an index.
        const int row = MenuStateInt(gui, "loadgame_sel_0", 0);
        return row >= 0 && row < loadGameList.Num() ? row : -1;
    };
    const auto refill = [&]() {
        FillLoadGameList();
        // The GUI is told only after its rows have been rewritten, so it does not draw a
        // half-filled list.
        if (guiActive != nullptr) guiActive->NotifyStateChanged(comFrameTime);
    };

    if (word.CompareNoCase("loadGame") == 0) {
        const int row = selectedRow();
        if (row >= 0 && IsSafeSaveGameName(loadGameList[row].Text())) LoadGame(loadGameList[row].Text());
        return true;
    }
    if (word.CompareNoCase("saveGame") == 0) {
        hxStr name(gui != nullptr ? gui->StateText("saveGameName") : "");
        // A double quote would end a quoted string early wherever the name is written inside one.
        name.ReplaceChar('"', '\'');
        if (name.Length() == 0) return true;
        bool force = false;
        // An optional argument; any number but 0 skips the question about overwriting.
        if (next < args.Argc()) force = ClampedDecimal(args.Argv(next++)) != 0;
        // The checks use the trimmed copy, while the name as typed goes on to SaveGame.
        hxStr base(name);
        ScrubSaveGameName(base);
        if (!IsSafeSaveGameName(base.Text())) {
            Common()->Printf("Invalid save game name '%s'.\n", name.Text());
            return true;
        }
        if (!force && Files() != nullptr) {
            // Opened only to learn whether the save exists, and closed at once.
            if (hxFile* file = Files()->OpenFileRead(SessionFormat("savegames/%s.save", base.Text()).Text(), true,
                                                     GameFolder())) {
                Files()->CloseFile(file);
                hxStr tokens[4];
                // An existing save whose fourth token is "nooverwrite" brings up the error. Any
                // other brings up the question, and a second saveGame with a nonzero argument then
                // gets past this test.
                const bool autosave = ReadDescriptionFile(base.Text(), tokens) && tokens[3].CompareNoCase("nooverwrite") == 0;
                if (gui != nullptr) gui->ForwardNamedEvent(autosave ? "autosaveOverwriteError" : "saveGameOverwrite");
                return true;
            }
        }
        SaveGame(name.Text(), false);
        refill();
        return true;
    }
    if (word.CompareNoCase("deleteGame") == 0) {
        const int row = selectedRow();
        if (row >= 0) DeleteSaveGame(loadGameList[row].Text());
        refill();
        return true;
    }
    if (word.CompareNoCase("updateSaveGameInfo") == 0) {
        const int row = selectedRow();
        if (row < 0 || gui == nullptr) return true;
        const hxStr base(loadGameList[row]);
        if (!IsSafeSaveGameName(base.Text())) return true;
        hxStr tokens[4];
        // The file name serves as title and description until a description file replaces them.
        hxStr title(base), description(base), shot;
        if (ReadDescriptionFile(base.Text(), tokens)) {
            title = tokens[0];
            description = tokens[1];
            shot = tokens[2];
        }
        // With no picture named, the one stored beside the save under the same name is used.
        if (shot.Length() == 0) shot = SessionFormat("savegames/%s.tga", base.Text());
        // The picture may have been rewritten under the same name since it was last loaded, so its
        // images are read again.
        if (const hxMaterial* material = FindGuiMaterial(shot.Text())) material->ReloadImages(false);
        gui->SetStateText("loadgame_shot", shot.Text());
        title.StripColorCodes(HX_ESCAPE_ALL);
        gui->SetStateText("saveGameName", title.Text());
        gui->SetStateText("saveGameDescription", description.Text());
        const int64_t time = SaveFileTime(SessionFormat("savegames/%s.save", base.Text()));
        const hxStr stamp(time >= 0 ? Sys_TimeStampText(time_t(time)) : "");
        // This platform's stamp puts a space between the date and the time where others put a
        // tab: either one splits it, so the time has a key of its own.
        int split = stamp.FindChar('\t');
        if (split < 0) split = stamp.FindChar(' ');
        // The separator itself belongs to neither part. In a stamp of nine characters split at
        // index 5, the date takes five and the time 9 - 5 - 1 = 3. Without a separator the whole
        // stamp is the date.
        gui->SetStateText("saveGameDate", split >= 0 ? stamp.Prefix(split).Text() : stamp.Text());
        gui->SetStateText("saveGameTime",
                          split >= 0 ? stamp.Substring(split + 1, stamp.Length() - split - 1).Text() : "");
        return true;
    }
    return false;
}

// ---- this build's operations ---------------------------------------------------------------

bool hxSessionLocal::SaveGame(const char*, bool) {
    // Both arguments are ignored and no file is written. The menu word still refills its list
    // afterwards.
    Common()->Printf("Dedicated servers cannot save games.\n");
    return false;
}

// This build keeps no saved games of its own (the save above refuses as well), whatever program
// runs it: a load always refuses.
bool hxSessionLocal::LoadGame(const char*) {
    Common()->Printf("Dedicated servers cannot load games.\n");
    return false;
}

bool hxSessionLocal::DeleteSaveGame(const char* name) {
    hxStr base(name != nullptr ? name : "");
    ScrubSaveGameName(base);
    // A refused name removes nothing; missing files answer true all the same.
    if (!IsSafeSaveGameName(base.Text())) return true;
    if (cvarSystem != nullptr) {
        const hxStr last(cvarSystem->GetCVarString("com_lastQuicksave"));
        // Only deleting the save that com_lastQuicksave names moves that cvar back by one.
        if (last.Length() > 0 && last.CompareNoCase(base.Text()) == 0) {
            const char digit = last[last.Length() - 1];
            // A last character that is not a digit counts as 0.
            const int d = digit >= '0' && digit <= '9' ? digit - '0' : 0;
            // The & 3 wraps within the four slots 0 to 3: a name ending in 2 becomes 1, and one
            // ending in 0 becomes 3, since -1 & 3 is 3.
            const hxStr stepped = last.Prefix(last.Length() - 1) + SessionFormat("%d", (d - 1) & 3);
            cvarSystem->SetCVarString("com_lastQuicksave", stepped.Text());
        }
    }
    if (Files() != nullptr) {
        // The save, its picture and its description share one base name and go together, so no
        // leftover description attaches itself to a later save of that name.
        for (const char* pattern : {"savegames/%s.save", "savegames/%s.tga", "savegames/%s.txt"})
            Files()->RemoveFile(SessionFormat(pattern, base.Text()).Text(), "fs_savepath");
    }
    return true;
}
