// The small GUIs' command words: the intro, the restart menu and the in-game words, the
// console-variable editor (rows of one category) and the spawn GUI (definitions of a category).
#include "framework/session/SessionLocal.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "baselib/containers/TextKeyOrder.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/Tools.h"
#include "framework/console/KeyInput.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "gui/UserInterface.h"
#include "sound/SoundSystem.h"
#include "sys/Sys.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

namespace {

hxCommon* Common() { return hxLib::commonService; }

// Sound world numbers passed to PlayLocalSound: the intro plays in the menu world, the restart
// menu and the in-game words in the game world.
constexpr int GAME_SOUND_WORLD = 1;
constexpr int MENU_SOUND_WORLD = 2;
// Rows of the editor that get hidden when a category has fewer entries than this.
constexpr int EDIT_ROWS = 22;
// Two pages: rows 1-22 and 51-72.
constexpr int SPAWN_PAGE_ROWS = 22;
// The row numbers jump from 22 straight to 51, so the two pages together hold 22 + 22 = 44
// definitions.
constexpr int SPAWN_SECOND_PAGE = 51;
constexpr int SPAWN_LAST_ROW = 72;
// The tool flag the spawn list is announced to the editor tools with.
constexpr int SPAWN_GUI_TOOL = 0x80000;

// Queues the text at the end of the command buffer rather than running it on the spot. Without a
// command system the text is dropped silently.
void Append(const char* text) {
    if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_APPEND, text);
}

// Does nothing when there is no sound system, so the handlers can call it without a check of their
// own.
void PlayOn(int world, const char* shader, int channel) {
    if (soundSystem != nullptr) soundSystem->PlayLocalSound(world, shader, channel);
}

// Ties a GUI command word to the category bit that is handed to GetCVarEditEntries as its mask.
struct CategoryWord {
    const char* command;
    int bit;
};
const CategoryWord kEditCategories[] = {
    {"SelectGame", 1}, {"SelectRenderer", 2}, {"SelectPhysics", 4}, {"SelectSound", 8}, {"SelectAI", 16}};

}  // namespace

// ---- intro, restart, in-game ---------------------------------------------------------------

void hxSessionLocal::HandleIntroMenuCommands(const char* text) {
    // A null text is parsed as an empty one, which gives no words and skips the loop.
    const hxCmdArgs args(text != nullptr ? text : "", false);
    // `next` moves past each word and past the arguments a word takes, so one text may hold
    // several commands in a row. An unknown word is skipped and the scan goes on with the one
    // after it.
    for (int next = 0; next < args.Argc();) {
        const hxStr word(args.Argv(next++));
        if (word.CompareNoCase("startGame") == 0) {
            if (soundSystem != nullptr) soundSystem->StopEmittersByIndex(MENU_SOUND_WORLD);
            ExitGuiChat();
        } else if (word.CompareNoCase("play") == 0 && next < args.Argc()) {
            // The bound check makes a trailing "play" without a shader name a no-op.
            PlayOn(MENU_SOUND_WORLD, args.Argv(next++), -1);
        }
    }
}

void hxSessionLocal::HandleRestartMenuCommands(const char* text) {
    const hxCmdArgs args(text != nullptr ? text : "", false);
    for (int next = 0; next < args.Argc();) {
        const hxStr word(args.Argv(next++));
        // The save-game words are tried first, with `next` already past the current word. A true
        // result means the word was handled there, so the comparisons below are skipped.
        if (HandleSaveGameMenuCommand(args, next)) continue;
        if (word.CompareNoCase("restart") == 0) {
            const hxStr map(spawnData.serverInfo.GetString("si_map"));
            const hxStr filter(spawnData.serverInfo.GetString("si_entityFilter"));
            // The autosave name carries the entity filter when there is one: map "m1" with filter
            // "f" gives "Autosave m1 f", without a filter "Autosave m1".
            const hxStr save = filter.Length() > 0 ? SessionFormat("Autosave %s %s", map.Text(), filter.Text())
                                                   : SessionFormat("Autosave %s", map.Text());
            // An installed hook takes over the whole restart. Otherwise the autosave is loaded,
            // and if LoadGame reports failure the map is started afresh with the same filter.
            if (restartHook != nullptr) restartHook(save.Text(), map.Text(), filter.Text());
            else if (!LoadGame(save.Text())) GoToMap(map.Text(), filter.Text());
        } else if (word.CompareNoCase("quit") == 0) {
            ExitGuiChat();
            Common()->Quit();
            // Words after "quit" in the same text are not run.
            return;
        } else if (word.CompareNoCase("exec") == 0) {
            Append(args.Argv(next++));
        } else if (word.CompareNoCase("play") == 0 && next < args.Argc()) {
            PlayOn(GAME_SOUND_WORLD, args.Argv(next++), -1);
        } else if (word.CompareNoCase("disconnect") == 0) {
            Append("disconnect\n");
        } else if (word.CompareNoCase("mainMenu") == 0) {
            // The word after "mainMenu" is the event handed to the multiplayer menu, so it is
            // consumed here and not read as a command.
            const hxStr event(args.Argv(next++));
            StartMultiplayerMenu(event.Text());
        }
    }
}

void hxSessionLocal::HandleInGameCommands(const char* text) {
    const hxCmdArgs args(text != nullptr ? text : "", false);
    for (int next = 0; next < args.Argc();) {
        const hxStr word(args.Argv(next++));
        if (word.CompareNoCase("unmute") == 0) {
            if (soundSystem != nullptr) soundSystem->SetMute(false);
        } else if (word.CompareNoCase("close") == 0) {
            if (guiActive != nullptr) {
                // The GUI gets one empty event and is then deactivated while the pointer still
                // refers to it; the pointer is cleared last.
                const hxSysEvent none{};
                (void)guiActive->ProcessEvent(&none, comFrameTime);
                guiActive->SetActivated(false, comFrameTime);
                guiActive = nullptr;
            }
        } else if (word.CompareNoCase("play") == 0 && next < args.Argc()) {
            hxStr shader(args.Argv(next++));
            int channel = 1;
            // A first argument of a single character is read as the channel, and the shader is
            // then the next word. "play 2 click" plays "click" on channel 2, while "play click"
            // stays on the default channel 1. A shader name of one character can therefore not be
            // given directly.
            if (shader.Length() == 1) {
                channel = ClampedDecimal(shader.Text());
                shader = args.Argv(next++);
            }
            PlayOn(GAME_SOUND_WORLD, shader.Text(), channel);
        } else if (word.CompareNoCase("exec") == 0) {
            Append(args.Argv(next++));
        }
    }
}

// ---- console-variable editor ---------------------------------------------------------------

void hxSessionLocal::HandleEditCVarsCommands(const char* command) {
    // Without a running map the editor has nothing to work in: the GUI is let go and the command
    // ignored.
    if (!mapSpawned) {
        guiActive = nullptr;
        return;
    }
    const hxStr text(command != nullptr ? command : "");
    if (text.CompareNoCase("init") == 0) {
        // The GUI's own "init" state makes this a one-time step. It is set before anything is
        // dispatched, so a repeated "init" falls through to the return without selecting the first
        // category again.
        if (guiActive != nullptr && guiActive->StateInteger("init") == 0) {
            guiActive->SetStateInteger("init", 1);
            guiActive->ForwardNamedEvent("ActivateGame");
            // "SelectGame" is the first word of kEditCategories, so the editor opens on category
            // bit 1.
            DispatchCommand(guiActive, "SelectGame", false);
        }
        return;
    }
    for (const CategoryWord& category : kEditCategories) {
        if (text.CompareNoCase(category.command) == 0) {
            FillEditCVarsGuiState(category.bit);
            return;
        }
    }
    if (text.CompareNoCase("close") == 0) {
        guiActive = nullptr;
        // Key states are reset along with the close, so keys held down in the GUI do not stay down
        // afterwards.
        hxKeyInput::ClearKeyStates();
    }
}

// Writes one numbered set of GUI variables per entry of the linked list, starting at cvar1, and
// then hides the unused rows. Without an active GUI or a console-variable system nothing is
// changed.
void hxSessionLocal::FillEditCVarsGuiState(int mask) {
    hxUserInterface* gui = guiActive;
    if (gui == nullptr || cvarSystem == nullptr) return;
    int row = 1;
    for (const hxCVarHelp* entry = cvarSystem->GetCVarEditEntries(mask); entry != nullptr; entry = entry->next, row++) {
        // Missing texts are written as empty strings, which also overwrites what an earlier
        // category left in the same row.
        gui->SetStateText(SessionFormat("cvar%d", row).Text(), entry->cvarName != nullptr ? entry->cvarName : "");
        gui->SetStateText(SessionFormat("cvar%dFriendly", row).Text(), entry->label != nullptr ? entry->label : "");
        gui->SetStateText(SessionFormat("cvar%dChoices", row).Text(), entry->optionLabels != nullptr ? entry->optionLabels : "");
        gui->SetStateText(SessionFormat("cvar%dValues", row).Text(), entry->optionValues != nullptr ? entry->optionValues : "");
        gui->SetStateFlag(SessionFormat("cvar%dVisible", row).Text(), true);
    }
    // `row` is now one past the last row filled. Five entries leave it at 6, so rows 6 to 22 are
    // hidden; with 22 entries or more the loop does nothing.
    for (; row <= EDIT_ROWS; row++) gui->SetStateFlag(SessionFormat("cvar%dVisible", row).Text(), false);
    gui->SetActive(comFrameTime, false);
}

// ---- spawn GUI -----------------------------------------------------------------------------

void hxSessionLocal::HandleSpawnGuiCommands(const char* command) {
    if (!mapSpawned) {
        guiActive = nullptr;
        return;
    }
    hxUserInterface* gui = guiActive;
    const hxStr text(command != nullptr ? command : "");
    if (text.CompareNoCase("init") == 0) {
        if (gui == nullptr) return;
        // Unlike the editor's "init", this one does not look at the "init" state first: each call
        // brings the list back into view and selects the monsters again.
        gui->SetStateFlag("spawnListVisible", true);
        gui->SetStateFlag("spawningVisible", false);
        gui->SetStateInteger("init", 1);
        gui->ForwardNamedEvent("ActivateMonsters");
        // This text has the form of the "select" branch below, where it yields the category
        // "Monster".
        DispatchCommand(gui, "select Monster", false);
    } else if (text.CompareNoCaseLimited("select", 6) == 0) {
        // Only the first six characters were compared, so the rest of the text is the category:
        // "select Monster" becomes "Monster".
        hxStr category(text);
        category.RemovePrefixRepeated("select ");
        // A tools module hears of the fill before and after it.
        editorTools->InitTool(SPAWN_GUI_TOOL, nullptr);
        PopulateSpawnGUI(category.Text());
        editorTools->EndTool(SPAWN_GUI_TOOL);
    } else if (text.CompareNoCaseLimited("spawn", 5) == 0) {
        if (gui != nullptr) {
            // The GUI is switched from the list to its spawning state before the screen is
            // redrawn, so that state is on screen while the command runs.
            gui->SetStateFlag("spawnListVisible", false);
            gui->SetStateFlag("spawningVisible", true);
            gui->SetActive(comFrameTime, false);
        }
        // The redraw has to come before the command and before guiActive is cleared; later there
        // would be no GUI left to show.
        RefreshScreen(true);
        // The GUI's text is itself the console command and goes out whole, in immediate mode
        // rather than queued.
        if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_NOW, text.Text());
        guiActive = nullptr;
        hxKeyInput::ClearKeyStates();
    } else if (text.CompareNoCase("close") == 0) {
        guiActive = nullptr;
        hxKeyInput::ClearKeyStates();
    }
}

namespace {

// A spawn GUI row while the list is filled: the label shown and the definition's name.
struct SpawnRow {
    // Stays 0 while rows are being collected. It can be worked out only when all labels are known,
    // because it starts after their shared prefix.
    uint64_t sortKey;
    const char* friendly;
    // Kept with the label so that sorting need not measure the text again.
    size_t friendlyLength;
    const char* def;
};

// The category and label pairs of a definition; a short dictionary (as most spawnable ones
// are) is read once for both instead of looked up twice. Keys are unique without case.
void FindSpawnKeys(const hxDict& dict, const hxKeyValue*& kind, const hxKeyValue*& name) {
    constexpr int SHORT_DICT = 8;
    static constexpr char KIND[] = "sg_category";
    static constexpr char NAME[] = "sg_name";
    // Above eight pairs two FindKey lookups are used and both outputs are assigned. The scan below
    // assigns an output only when its key is found, so the caller must pass both pointers in as
    // null.
    if (dict.Count() > SHORT_DICT) {
        kind = dict.FindKey(KIND);
        name = dict.FindKey(NAME);
        return;
    }
    for (int i = 0; i < dict.Count(); i++) {
        const hxKeyValue* kv = dict.PairAt(i);
        // Lengths are compared first, which settles most keys cheaply and keeps the text
        // comparison within both strings. The sizes less the terminator are 11 for sg_category and
        // 7 for sg_name.
        const size_t length = size_t(kv->Key().Length());
        if (length == sizeof(KIND) - 1 && hxTextKey::EqualNoCase(kv->Key().Text(), KIND, length)) kind = kv;
        if (length == sizeof(NAME) - 1 && hxTextKey::EqualNoCase(kv->Key().Text(), NAME, length)) name = kv;
    }
}

// Most lists hold only entity definitions: their exact type spares the full cast.
const hxDeclEntityDef* AsEntityDef(const hxDecl* decl) {
    // The null test must come before typeid, which throws when given a dereferenced null pointer
    // to a polymorphic type.
    if (decl == nullptr) return nullptr;
    if (typeid(*decl) == typeid(hxDeclEntityDef)) return static_cast<const hxDeclEntityDef*>(decl);
    // A class derived from hxDeclEntityDef fails the exact match but is still accepted here; an
    // unrelated declaration gives null.
    return dynamic_cast<const hxDeclEntityDef*>(decl);
}

// Lower-cases ASCII letters only. Bytes from 0x80 up are negative as signed characters, and a
// position at or past the end reads as 0, like the terminator.
int FoldedByte(const char* text, size_t length, size_t at) {
    const int c = at < length ? static_cast<signed char>(text[at]) : 0;
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// How many of the first n bytes of two texts fold equal.
size_t FoldedCommonLength(const char* a, const char* b, size_t n) {
    // `n` is also used as the length of both texts, so neither may be shorter than that.
    size_t i = 0;
    while (i < n && FoldedByte(a, n, i) == FoldedByte(b, n, i)) i++;
    return i;
}

// Eight folded bytes from `from` on (the end and beyond as zero), each moved so that unsigned
// order is the signed characters' order: for texts equal before `from`, unequal keys order as
// hxStr::CompareNoCase does, and equal keys leave it to the texts.
uint64_t OrderKey(const SpawnRow& entry, size_t from) {
    uint64_t key = 0;
    // The first byte ends up highest in the key and so weighs most. "Ab" from 0 gives 0xE1, 0xE2
    // and then 0x80 six times. A byte 0xE9, which is -23 signed, becomes 0x69 and sorts below the
    // end of a text, as it does in a signed comparison.
    for (size_t j = 0; j < 8; j++) {
        key = key << 8 | (uint8_t(FoldedByte(entry.friendly, entry.friendlyLength, from + j)) ^ 0x80u);
    }
    return key;
}

}  // namespace

// Collects the definitions of the category, sorts them by label and writes them into the numbered
// rows of the two pages. What does not fit is counted and reported on the console.
void hxSessionLocal::PopulateSpawnGUI(const char* category) {
    hxUserInterface* gui = guiActive;
    if (gui == nullptr || declManager == nullptr) return;
    // When set, the definition's own name is shown and sorted by in place of its sg_name label.
    const bool declNames = hxLib::cvarService->GetCVarBool("sg_declname");
    // The rows point into the definitions, which outlive the fill: no text is copied.
    hxList<SpawnRow> entries;
    const char* const wanted = category != nullptr ? category : "";
    const size_t wantedLength = std::strlen(wanted);
    const int count = declManager->GetNumDecls(DECL_ENTITYDEF);
    // The growth step covers the whole count, so appending need not regrow the list time after
    // time; 16 keeps the step positive when there are no definitions.
    entries.SetGranularity(std::max(16, count));
    for (int i = 0; i < count; i++) {
        const hxDeclEntityDef* def = AsEntityDef(declManager->DeclByIndex(DECL_ENTITYDEF, i, true));
        if (def == nullptr) continue;
        const hxKeyValue* kind = nullptr;
        const hxKeyValue* name = nullptr;
        FindSpawnKeys(def->dict, kind, name);
        // A definition without sg_category counts as having an empty category, so a named category
        // does not match it.
        const char* kindText = kind != nullptr ? kind->Value().Text() : "";
        const size_t kindLength = kind != nullptr ? size_t(kind->Value().Length()) : 0;
        // Equal without case means equal length and equal folded bytes.
        if (kindLength != wantedLength || !hxTextKey::EqualNoCase(kindText, wanted, wantedLength)) continue;
        // A definition without sg_name is left out, even when definition names are the labels.
        if (name == nullptr) continue;
        if (declNames) {
            entries.Append({0, def->GetName(), std::strlen(def->GetName()), def->GetName()});
        } else {
            entries.Append({0, name->Value().Text(), size_t(name->Value().Length()), def->GetName()});
        }
    }
    // Labels mostly share a prefix: each row's key is its eight folded bytes after the shared part,
    // so most comparisons are one of whole numbers and only ties read the texts.
    size_t shared = entries.Num() > 0 ? entries[0].friendlyLength : 0;
    // Comparing with the first row is enough: a prefix that each row shares with it is shared by
    // all of them. The length can only shrink, and the loop stops once it reaches 0.
    for (int i = 1; i < entries.Num() && shared > 0; i++) {
        shared = std::min(shared, FoldedCommonLength(entries[0].friendly, entries[i].friendly,
                                                     std::min(shared, entries[i].friendlyLength)));
    }
    // With "monster_imp" and "monster_zombie" the shared part is 8 bytes, so the keys are built
    // from "imp" and "zombie".
    for (int i = 0; i < entries.Num(); i++) entries[i].sortKey = OrderKey(entries[i], shared);
    // std::sort does not keep the order of equal elements, so rows whose labels differ only in
    // case may come out in either order.
    std::sort(entries.Ptr(), entries.Ptr() + entries.Num(), [](const SpawnRow& a, const SpawnRow& b) {
        if (a.sortKey != b.sortKey) return a.sortKey < b.sortKey;
        return hxTextKey::CompareNoCase(a.friendly, a.friendlyLength, b.friendly, b.friendlyLength) < 0;
    });
    const SpawnRow* const order = entries.Ptr();
    int row = 1;
    int written = 0;
    // Stops when the rows are used up or the page space is: after row 72 `row` becomes 73, with 44
    // definitions written.
    for (; written < entries.Num() && row <= SPAWN_LAST_ROW; written++) {
        gui->SetStateText(SessionFormat("spawn%dFriendly", row).Text(), order[written].friendly);
        gui->SetStateText(SessionFormat("spawn%dDef", row).Text(), order[written].def);
        gui->SetStateFlag(SessionFormat("spawn%dVisible", row).Text(), true);
        // Row 22 is followed by row 51, so the 23rd definition opens the second page.
        row = row == SPAWN_PAGE_ROWS ? SPAWN_SECOND_PAGE : row + 1;
    }
    if (written == entries.Num()) {
        // The rows between the pages were never written; row 50 is cleared all the same.
        if (row > SPAWN_PAGE_ROWS && row < SPAWN_SECOND_PAGE) row = SPAWN_SECOND_PAGE - 1;
        // Hides whatever follows the last filled row. Ten definitions leave `row` at 11, so 11 to
        // 22 and then 50 to 72 are cleared; thirty leave it at 59, so 59 to 72 are.
        for (; row <= SPAWN_LAST_ROW; row = row == SPAWN_PAGE_ROWS ? SPAWN_SECOND_PAGE - 1 : row + 1)
            gui->SetStateFlag(SessionFormat("spawn%dVisible", row).Text(), false);
    }
    gui->SetActive(comFrameTime, false);
    // With 50 matching definitions 44 are shown and the message reports 6.
    if (written < entries.Num())
        Common()->Printf("hxSessionLocal::PopulateSpawnGUI: %d definitions not added\n", entries.Num() - written);
}
