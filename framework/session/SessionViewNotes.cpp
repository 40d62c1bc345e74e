// View notes: review notes taken in a running map, one text file per note under
// "viewnotes/<map>/", their reader, and the notes GUIs' words (lists, filters, edits, export).
#include "framework/session/SessionLocal.h"

#include "baselib/Lib.h"
#include "baselib/text/Lexer.h"
#include "baselib/text/Token.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/GameBinding.h"
#include "framework/console/KeyInput.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "framework/files/PathValidator.h"
#include "gui/UserInterface.h"
#include "renderer/RenderSystemLocal.h"

#include <cstring>
#include <ctime>
#include <vector>

namespace {

hxCommon* Common() { return hxLib::commonService; }
hxFileSystem* Files() { return hxLib::fileService; }
// Read-only access; SaveViewNote, which has to change two cvars, looks them up through cvarSystem
// instead.
const hxCVarSystem* CVars() { return hxLib::cvarService; }

// The list row for a note without comments, so it can still be seen and picked.
constexpr char kEmptyNote[] = "< Empty >";

// "( a b c )" with at most two decimals and no trailing zeros.
hxStr Group(const float* values, int count) {
    // The brackets match what ParseFloatArray reads back in ReadViewNoteText: 1.5, 2 and 0.25
    // become "( 1.5 2 0.25 )".
    return hxStr("( ") + hxStr::FormatFloatArray(values, count, 2) + " )";
}

// The user name stays one path element: it names the file inside the map's folder.
bool IsPlainName(const char* name) {
    // Two dots are refused anywhere in the name, so "a..b" fails as well as "..".
    if (name == nullptr || name[0] == '\0' || std::strstr(name, "..") != nullptr) return false;
    for (const char* p = name; *p != '\0'; p++) {
        // The cast matters where char is signed: bytes above 0x7f would be negative there and fall
        // under the control-character test, refusing accented names.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

// Passing no buffer asks only for the length, and a negative one means there is no such file.
// Without a file system the answer is false.
bool FileExists(const hxStr& name) { return Files() != nullptr && Files()->ReadFile(name.Text(), nullptr, nullptr) >= 0; }

}  // namespace

// The map's name without its extension, used as a folder name: "town.map" gives "town". A name
// with slashes in it gives nested folders.
hxStr hxSessionLocal::ViewNoteMapName() {
    hxStr map(spawnData.serverInfo.GetString("si_map"));
    map.RemoveExtension();
    return map;
}

// ---- the file ------------------------------------------------------------------------------

bool hxSessionLocal::ReadViewNoteText(const char* text, int length, hxViewNote& note) {
    // Emptied before parsing, so a file that lacks one of these keys reads as an empty text or
    // "not completed" instead of keeping an earlier value.
    note.user.SetEmpty();
    note.date.SetEmpty();
    note.version.SetEmpty();
    note.category.SetEmpty();
    note.assignedTo.SetEmpty();
    note.completed = false;
    if (text == nullptr || length <= 0) return false;
    // The text is a run of keys, each followed by its value, read until the tokens run out. The
    // keys may come in any order. A failure halfway leaves the fields read so far in the note, so
    // callers must not use it after false.
    hxLexer lexer(0x9c);
    if (!lexer.LoadMemory(text, length, "view note")) return false;
    hxToken token;
    while (lexer.ReadToken(&token)) {
        if (token == "view") {
            // The view is the one value that is not a single token: three floats for the origin,
            // then nine for the axis.
            float origin[3];
            float axis[9];
            if (!lexer.ParseFloatArray(3, origin) || !lexer.ParseFloatArray(9, axis)) return false;
            note.origin.Set(origin[0], origin[1], origin[2]);
            // The nine values are stored row by row, so row 1 takes values 3, 4 and 5.
            // SaveViewNote writes them in the same order, and the two must stay in step.
            for (int row = 0; row < 3; row++) note.axis[row].Set(axis[row * 3], axis[row * 3 + 1], axis[row * 3 + 2]);
            continue;
        }
        // Text keys share one path: the key picks the field and the next token fills it. A new
        // text key needs a line here and one in SaveViewNote's record.
        hxStr* field = nullptr;
        if (token == "user") field = &note.user;
        else if (token == "date") field = &note.date;
        else if (token == "version") field = &note.version;
        else if (token == "category") field = &note.category;
        else if (token == "assigned_to") field = &note.assignedTo;
        else if (token == "comments") field = &note.comments;
        hxToken value;
        if (field != nullptr) {
            if (!lexer.ReadToken(&value)) return false;
            *field = value;
        } else if (token == "completed") {
            if (!lexer.ReadToken(&value)) return false;
            // Only the exact word "yes" counts; any other value reads as not completed.
            note.completed = value == "yes";
        } else if (token == "map") {
            // The value is read and dropped, because the folder already tells the map. Left
            // unread, it would be taken for the next key and fail the note.
            if (!lexer.ReadToken(&value)) return false;
        } else {
            // One unknown key rejects the whole note. This also keeps other text files found in
            // the folder out of the list.
            return false;
        }
    }
    return true;
}

// Loads a note by its relative path. False covers a refused path, a missing file and text that
// does not parse alike; callers skip the note in each case.
bool hxSessionLocal::ReadViewNote(const char* name, hxViewNote& note) {
    if (Files() == nullptr || name == nullptr || !hxIsSafeRelativePath(name)) return false;
    void* buffer = nullptr;
    const int length = Files()->ReadFile(name, &buffer, nullptr);
    if (length < 0 || buffer == nullptr) return false;
    // The result is kept until the buffer has been given back, so the buffer is freed on a failed
    // parse too.
    const bool read = ReadViewNoteText(static_cast<const char*>(buffer), length, note);
    Files()->FreeFile(buffer);
    return read;
}

// Builds the name from map, user and time in hex: map "town", user "ann" and time 255 give
// "viewnotes/town/ann-ff.txt". An empty result means the names cannot be used, and the caller must
// then write nothing.
hxStr hxSessionLocal::NewViewNoteName(const hxStr& map, const char* user, int64_t now) {
    if (!IsPlainName(user)) return hxStr();
    const hxStr base = SessionFormat("viewnotes/%s/%s-%llx", map.Text(), user, static_cast<unsigned long long>(now));
    if (!hxIsSafeRelativePath(base.Text())) return hxStr();
    hxStr name = base + ".txt";
    // Two notes by one user in the same second would share a name, so a number is added until a
    // free one is found: "ann-ff-1.txt", then "ann-ff-2.txt".
    for (unsigned int n = 1; FileExists(name) && n < 100000; n++) name = base + SessionFormat("-%u.txt", n);
    return name;
}

// Writes the note from the active GUI's fields and the player's present view, then takes a
// screenshot. With null it makes a new file; with a name it replaces that file, so an update also
// takes on the current view, user, date and version.
void hxSessionLocal::SaveViewNote(const char* existing) {
    hxVec3 origin;
    hxMat3 axis;
    // Without a game or a client view there is no place to record, so nothing is written.
    if (game == nullptr || !game->GetClientView(&origin, &axis, LocalClientNumber(), nullptr, -1)) return;
    const int64_t now = int64_t(std::time(nullptr));
    const hxStr map = ViewNoteMapName();
    const hxStr user(CVars()->GetCVarString("win_username"));
    const hxStr name = existing != nullptr ? hxStr(existing) : NewViewNoteName(map, user.Text(), now);
    // A map or user name that would leave the notes folder writes nothing at all.
    if (name.Length() == 0 || !hxIsSafeRelativePath(name.Text())) {
        Common()->Printf("SaveViewNote: invalid note name for map '%s' and user '%s'\n", map.Text(), user.Text());
        return;
    }

    const time_t seconds = time_t(now);
    // If the time cannot be converted, dateText stays all zeros and the date is saved as an empty
    // text.
    tm local{};
    char dateText[64] = {};
    if (localtime_r(&seconds, &local) != nullptr) asctime_r(&local, dateText);
    hxStr date(dateText);
    // asctime_r ends its text with a newline, which would split the date's line in the file and in
    // the HUD text.
    date.Replace("\n", "");
    hxUserInterface* gui = guiActive;
    // The GUI keeps this flag as a text: any mark means completed, an empty text means not.
    // ViewSelectedNote and the "completed" command set it as "X" or "".
    const bool completed = gui != nullptr && gui->StateText("completed")[0] != '\0';
    hxStr comments(gui != nullptr ? gui->StateText("note") : "");
    // Values stand between double quotes in the file, so one inside the comment would end the
    // value early and make the rest read as unknown keys.
    comments.ReplaceChar('"', '\'');
    const hxStr category(gui != nullptr ? gui->StateText("category") : "");
    const hxStr assignedTo(gui != nullptr ? gui->StateText("assignedTo") : "");
    const hxStr version(CVars()->GetCVarString("si_version"));

    // Each line ends with CR LF. The record is put together here and written whole: a formatted
    // write has a bounded buffer, and a long note cut there loses its closing quote, so the
    // whole note would no longer read.
    if (Files() != nullptr) {
        // If the file cannot be opened, only the record is skipped; the HUD text and the
        // screenshot below still go ahead.
        if (hxFile* file = Files()->OpenFileWrite(name.Text(), "fs_cdpath", false)) {
            float axisValues[9];
            for (int row = 0; row < 3; row++)
                for (int column = 0; column < 3; column++) axisValues[row * 3 + column] = axis[row][column];
            float originValues[3] = {origin.x, origin.y, origin.z};
            const auto line = [](const char* key, const hxStr& value) {
                return hxStr("\"") + key + "\"\t\"" + value + "\"\r\n";
            };
            // These keys are the ones ReadViewNoteText accepts, and a line added here under a key
            // it does not know makes new notes unreadable. A line comes out as the quoted key, a
            // tab and the quoted value.
            const hxStr record = hxStr("\"view\"\t") + Group(originValues, 3) + "\t" + Group(axisValues, 9) + "\r\n" +
                                 line("user", user) + line("date", date) + line("version", version) +
                                 line("category", category) + line("assigned_to", assignedTo) +
                                 line("completed", hxStr(completed ? "yes" : "no")) + line("map", map) +
                                 line("comments", comments);
            file->Write(record.Text(), record.Length());
            Files()->CloseFile(file);
        }
    }
    // Put together rather than formatted into a bounded buffer: a long note shows to its end.
    const hxStr hudText = "File: " + name + "\nSubmitter: " + user + "\nDate: " + date + "\nVersion: " + version +
                          "\nCategory: " + category + (completed ? ", Completed" : "") + "\nLocation: " + map +
                          "  :  " + origin.ToString(2) + "\nAssigned To: " + assignedTo + "\nNote: " + comments + "\n";
    // Set before the refresh so the picture carries the note's text, and cleared again once the
    // screenshot is done.
    game->SetViewComments(hudText.Text());
    // The screenshot beside the note: the screen drawn once with the console quiet and the HUD on.
    hxUserInterface* savedGui = guiActive;
    // With no GUI active, DrawScreen goes on to the game's view instead of drawing the notes GUI
    // over it. The pointer is put back at the end, and callers count on that.
    guiActive = nullptr;
    hxCVar* noPrint = cvarSystem != nullptr ? cvarSystem->FindCVar("con_noPrint") : nullptr;
    hxCVar* showHud = cvarSystem != nullptr ? cvarSystem->FindCVar("g_showhud") : nullptr;
    // The old values are kept because both cvars are forced on for one picture and must go back to
    // what the user had.
    const bool savedNoPrint = noPrint != nullptr && noPrint->BoolValue();
    const bool savedShowHud = showHud != nullptr && showHud->BoolValue();
    if (noPrint != nullptr) noPrint->SetBool(true);
    if (showHud != nullptr) showHud->SetBool(true);
    RefreshScreen(true);
    if (renderSystem != nullptr && renderSystem->IsGLStarted()) {
        const int width = renderSystem->ScreenWidth();
        const int height = renderSystem->ScreenHeight();
        if (width > 0 && height > 0) {
            // Three bytes for each pixel. Widening before the multiplication keeps the product
            // from overflowing an int on a large screen.
            std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 3);
            renderSystem->CaptureScreenshotBlended(width, height, 1, pixels.data());
            hxStr shot = name;
            // The picture shares the note's name, so "ann-ff.txt" gets "ann-ff.jpg". The "remove"
            // command relies on this to delete both.
            shot.ReplaceExtension(".jpg");
            R_WriteJPEGFile(shot.Text(), pixels.data(), width, height, "fs_cdpath");
        }
    }
    if (noPrint != nullptr) noPrint->SetBool(savedNoPrint);
    if (showHud != nullptr) showHud->SetBool(savedShowHud);
    game->SetViewComments(nullptr);
    guiActive = savedGui;
}

// ---- the GUI -------------------------------------------------------------------------------

void hxSessionLocal::FillGuiListFromChoiceText(hxUserInterface* gui, const char* text, bool allowEmpty,
                                               const char* list) {
    // Splits a text at semicolons into state keys numbered from 0: "None;Not Completed;Completed"
    // for list "pop_x" sets pop_x_item_0 to pop_x_item_2. Words inside an item are joined again
    // with single spaces.
    if (gui == nullptr || text == nullptr) return;
    hxLexer lexer(0x1880);
    if (!lexer.LoadMemory(text, int32_t(std::strlen(text)), "<ChoiceVals>")) return;
    int written = 0;
    hxStr item;
    bool minus = false;
    const auto flush = [&]() {
        // A dropped empty item uses up no number, so the rows stay without gaps. The blank left
        // after the last word is trimmed before the item is stored.
        if (item.Length() > 0 || allowEmpty) {
            item.RemoveTrailingWhitespace();
            gui->SetStateText(SessionFormat("%s_item_%i", list, written++).Text(), item.Text());
        }
        item.SetEmpty();
    };
    hxToken token;
    while (lexer.ReadToken(&token)) {
        if (token == "-") {
            // A minus sign arrives as its own token, so it is remembered and put directly before
            // the next word: the tokens "low", "-", "end" give "low -end".
            minus = true;
            continue;
        }
        if (token == ";") {
            flush();
            continue;
        }
        if (minus) item.AppendChar('-');
        minus = false;
        item.AppendText(token.Text());
        item.AppendChar(' ');
    }
    // The last item has no semicolon after it, so it is written here.
    flush();
}

// Fills the notes GUI's lists and filters. The GUI's own "init" state marks it as done, so a
// repeated call changes nothing unless forced; the "reset" and "add" commands force it.
void hxSessionLocal::InitViewNotesGui(bool force, const char* mode) {
    hxUserInterface* gui = guiActive;
    if (gui == nullptr) return;
    const bool wasInitialised = gui->StateInteger("init") != 0;
    if (wasInitialised && !force) return;
    gui->SetStateInteger("init", 1);
    for (const char* key : {"description", "submitter", "date", "version", "categoryText", "location", "assignedToText",
                            "note", "completed"})
        gui->SetStateText(key, "");
    // "None" is put first so that row 0, selected below, stands for nobody. The
    // "update_assignedTo" command relies on that row number.
    const hxStr people = hxStr("None;") + CVars()->GetCVarString("viewnotes_names");
    FillGuiListFromChoiceText(gui, people.Text(), true, "pop_assignedTo");
    FillGuiListFromChoiceText(gui, people.Text(), true, "pop_filterAssignedTo");
    gui->SetStateText("filterAssignedToText", "None");
    gui->SetStateInteger("pop_filterAssignedTo_sel_0", 0);
    gui->SetStateText("assignedTo", "");
    gui->SetStateInteger("pop_assignedTo_sel_0", 0);
    const hxStr categories(CVars()->GetCVarString("viewnotes_categories"));
    FillGuiListFromChoiceText(gui, categories.Text(), true, "pop_category");
    FillGuiListFromChoiceText(gui, (hxStr("None;") + categories).Text(), true, "pop_filterCategory");
    // The mode doubles as the category filter: "QA" lists only notes of that category, while
    // "None" or null lists all categories.
    gui->SetStateText("filterCategoryText", mode != nullptr ? mode : "None");
    gui->SetStateInteger("pop_filterCategory_sel_0", 0);
    // A forced run keeps the category row the user had chosen, and the label is read from that row
    // further down. Only the first run starts at row 0.
    if (!wasInitialised) gui->SetStateInteger("pop_category_sel_0", 0);
    FillGuiListFromChoiceText(gui, "None;Not Completed;Completed", true, "pop_filterCompleted");
    gui->SetStateText("filterCompletedText", "None");
    gui->SetActive(comFrameTime, false);
    // QA mode sets its category outright, whatever row the list shows. Other modes take the label
    // of the selected row.
    if (hxStr::CompareNoCase(mode != nullptr ? mode : "", "QA") == 0) {
        gui->SetStateText("category", "QA");
    } else {
        const int row = MenuStateInt(gui, "pop_category_sel_0", 0);
        gui->SetStateText("category", gui->StateText(SessionFormat("pop_category_item_%i", row).Text()));
    }
    gui->SetActive(comFrameTime, false);
    // Comes last because it reads the filter texts set above.
    BuildViewNotesList();
}

// Rebuilds the rows by reading each note file of the map again and keeping those that pass all
// three filters. It clears the selection, so a caller that needs the old row must read it first.
void hxSessionLocal::BuildViewNotesList() {
    hxUserInterface* gui = guiActive;
    if (gui == nullptr || Files() == nullptr) return;
    const hxStr folder = "viewnotes/" + ViewNoteMapName();
    const hxStr category(gui->StateText("filterCategoryText"));
    const hxStr assigned(gui->StateText("filterAssignedToText"));
    const hxStr completed(gui->StateText("filterCompletedText"));
    int rows = 0;
    if (hxIsSafeRelativePath(folder.Text())) {
        hxFileNameList* files = Files()->ListFilesRecursive(folder.Text(), ".txt", false, nullptr);
        for (int i = 0; files != nullptr && i < files->GetNumFiles(); i++) {
            const char* name = files->GetFile(i);
            hxStr base;
            hxStr(name).FileNameOf(base);
            // Names starting with a dot are not taken as notes.
            if (base.Length() == 0 || base[0] == '.') continue;
            hxViewNote note;
            if (!ReadViewNote(name, note)) continue;
            // A filter reading "none" lets everything through; otherwise the texts must match,
            // ignoring case.
            if (category.CompareNoCase("none") != 0 && note.category.CompareNoCase(category.Text()) != 0) continue;
            if (assigned.CompareNoCase("none") != 0 && note.assignedTo.CompareNoCase(assigned.Text()) != 0) continue;
            // The filter counts as true only for "Completed"; "Not Completed" gives false, and the
            // note's flag must equal the result.
            if (completed.CompareNoCase("none") != 0 && note.completed != (completed.CompareNoCase("completed") == 0)) continue;
            gui->SetStateText(SessionFormat("notes_item_%i", rows).Text(),
                              note.comments.Length() > 0 ? note.comments.Text() : kEmptyNote);
            // The item and file keys share one row number, which is how a selected row leads back
            // to its file. Any change to one set must be made to the other.
            gui->SetStateText(SessionFormat("notes_file_%i", rows).Text(), name);
            rows++;
        }
        if (files != nullptr) Files()->FreeFileList(files);
    }
    // Removes the entry just past the last row, left over from a longer list: with three notes,
    // rows 0 to 2 are set and row 3 goes. The code here finds the end through notes_num.
    gui->RemoveStateKey(SessionFormat("notes_item_%i", rows).Text());
    gui->RemoveStateKey(SessionFormat("notes_file_%i", rows).Text());
    gui->SetStateInteger("notes_num", rows);
    // No row is selected after a rebuild, since the old number may now belong to another note.
    gui->SetStateInteger("notes_sel_0", -1);
    gui->SetActive(comFrameTime, false);
}

void hxSessionLocal::ExportViewNotes() {
    hxUserInterface* gui = guiActive;
    if (gui == nullptr || Files() == nullptr) return;
    // The table lies beside the map's folder, not in it, so this map's own list does not come
    // across it.
    const hxStr name = "viewnotes/" + ViewNoteMapName() + ".txt";
    if (!hxIsSafeRelativePath(name.Text())) return;
    hxFile* file = Files()->OpenFileWrite(name.Text(), "fs_savepath", false);
    if (file == nullptr) return;
    file->Printf("Assigned To\tReporter\tCategory\tCompleted\tDate\tLocation\tComments\n");
    // Exports the rows now in the GUI, so the filters apply. Each note is read from its file
    // again, and one that can no longer be read is left out.
    const int count = MenuStateInt(gui, "notes_num", 0);
    for (int i = 0; i < count; i++) {
        hxViewNote note;
        if (!ReadViewNote(gui->StateText(SessionFormat("notes_file_%i", i).Text()), note)) continue;
        file->Printf("%s\t%s\t%s\t%s\t%s\t%s\t%s\n", note.assignedTo.Text(), note.user.Text(), note.category.Text(),
                     note.completed ? "yes" : "no", note.date.Text(), note.origin.ToString(2), note.comments.Text());
    }
    Files()->CloseFile(file);
}

// Shows the selected note and moves the player's view to where it was taken. With no row selected,
// or a file that cannot be read, the GUI and the view stay as they are.
void hxSessionLocal::ViewSelectedNote() {
    hxUserInterface* gui = guiActive;
    if (gui == nullptr) return;
    const int row = MenuStateInt(gui, "notes_sel_0", -1);
    hxViewNote note;
    if (row < 0 || !ReadViewNote(gui->StateText(SessionFormat("notes_file_%i", row).Text()), note)) return;
    // The note goes into two sets of keys: this first one is for display, while "category",
    // "assignedTo", "note" and "completed" further down are the ones SaveViewNote reads back on an
    // update.
    gui->SetStateText("categoryText", (note.category + (note.completed ? ", Completed" : "")).Text());
    gui->SetStateText("submitter", note.user.Text());
    gui->SetStateText("date", note.date.Text());
    gui->SetStateText("version", note.version.Text());
    gui->SetStateText("assignedToText", note.assignedTo.Text());
    gui->SetStateText("location", note.origin.ToString(2));
    gui->SetStateText("description", note.comments.Text());
    if (game != nullptr) game->SetClientView(&note.origin, &note.axis, LocalClientNumber());
    gui->SetStateText("category", note.category.Text());
    gui->SetStateText("assignedTo", note.assignedTo.Text());
    gui->SetStateText("note", note.comments.Text());
    gui->SetStateText("completed", note.completed ? "X" : "");
    // Finds the row whose text equals the value exactly, stopping at the first missing key. With
    // rows "None", "ann" and "bob", "bob" selects 2, and a name not in the list falls back to 0.
    const auto selectMatching = [&](const char* list, const hxStr& value) {
        int chosen = 0;
        for (int i = 0;; i++) {
            const hxKeyValue* item = gui->State().FindKey(SessionFormat("%s_item_%i", list, i).Text());
            if (item == nullptr) break;
            if (item->Value() == value) {
                chosen = i;
                break;
            }
        }
        gui->SetStateInteger(SessionFormat("%s_sel_0", list).Text(), chosen);
    };
    selectMatching("pop_assignedTo", note.assignedTo);
    selectMatching("pop_category", note.category);
    gui->SetActive(comFrameTime, false);
}

// Carries out one command word from the notes GUI, ignoring case. A word it does not know does
// nothing.
void hxSessionLocal::HandleNoteCommands(const char* command) {
    // Notes belong to a running map, so without one the GUI is simply dropped.
    if (!mapSpawned) {
        guiActive = nullptr;
        return;
    }
    hxUserInterface* gui = guiActive;
    if (gui == nullptr) return;
    const hxStr text(command != nullptr ? command : "");
    const auto is = [&](const char* word) { return text.CompareNoCase(word) == 0; };
    // Key states are cleared along with the GUI, so a key held while it closes does not carry over
    // into the game.
    const auto closeGui = [&]() {
        guiActive = nullptr;
        hxKeyInput::ClearKeyStates();
    };
    // Shared by the three filter commands: copies the chosen row's label into the filter text and
    // then rebuilds the list by it. With no row chosen nothing changes.
    const auto choose = [&](const char* list, const char* target) {
        const int row = MenuStateInt(gui, SessionFormat("%s_sel_0", list).Text(), -1);
        if (row < 0) return;
        gui->SetStateText(target, gui->StateText(SessionFormat("%s_item_%i", list, row).Text()));
        gui->SetActive(comFrameTime, false);
        BuildViewNotesList();
    };
    // Read once, before any command runs. A command that rebuilds the list makes both numbers
    // stale.
    const int selected = MenuStateInt(gui, "notes_sel_0", -1);
    const int count = MenuStateInt(gui, "notes_num", 0);

    if (is("reset")) {
        InitViewNotesGui(true, "None");
    } else if (is("init")) {
        InitViewNotesGui(false, "None");
    } else if (is("init2")) {
        InitViewNotesGui(false, "Build Notes");
    } else if (is("initQA")) {
        InitViewNotesGui(false, "QA");
    } else if (is("close")) {
        closeGui();
    } else if (is("remove")) {
        if (selected < 0 || selected >= count) return;
        const char* answer = AskMenuQuestion(MSGBOX_PAIR_B, "Are you sure you want to delete this view note?",
                                             "Delete View Note", "yes");
        // The active GUI may have changed by the time the answer comes. The rows would then belong
        // to another GUI, so nothing is deleted unless the same one is still up.
        if (answer == nullptr || hxStr::CompareNoCase(answer, "yes") != 0 || guiActive != gui) return;
        hxStr name(gui->StateText(SessionFormat("notes_file_%i", selected).Text()));
        if (Files() != nullptr && hxIsSafeRelativePath(name.Text())) {
            Files()->RemoveFile(name.Text(), "fs_cdpath");
            // The screenshot goes with its note; SaveViewNote gave it the same name with this
            // extension.
            name.ReplaceExtension("jpg");
            Files()->RemoveFile(name.Text(), "fs_cdpath");
        }
        // Later rows move up by one in both key sets: with four rows and row 1 deleted, 2 goes to
        // 1 and 3 to 2, and the spare row 3 is removed below. The files need not be read again.
        for (int i = selected; i + 1 < count; i++) {
            for (const char* pattern : {"notes_item_%i", "notes_file_%i"}) {
                const hxStr later(gui->StateText(SessionFormat(pattern, i + 1).Text()));
                gui->SetStateText(SessionFormat(pattern, i).Text(), later.Text());
            }
        }
        gui->RemoveStateKey(SessionFormat("notes_item_%i", count - 1).Text());
        gui->RemoveStateKey(SessionFormat("notes_file_%i", count - 1).Text());
        gui->SetStateInteger("notes_num", count - 1);
        gui->SetActive(comFrameTime, false);
        // The selection number has not changed, so it now stands for the note that moved up into
        // the gap, and that one is shown.
        ViewSelectedNote();
    } else if (is("next") || is("previous")) {
        // Stops at both ends without wrapping. With nothing selected the row is -1, so "next" goes
        // to the first note.
        const int row = selected + (is("next") ? 1 : -1);
        if (row < 0 || row >= count) return;
        gui->SetStateInteger("notes_sel_0", row);
        gui->SetActive(comFrameTime, false);
        ViewSelectedNote();
    } else if (is("add")) {
        // The order matters: saving reads the GUI's fields, the forced init then blanks them and
        // lists the new note, and closing comes last because the init works on the active GUI.
        SaveViewNote(nullptr);
        InitViewNotesGui(true, "None");
        closeGui();
    } else if (is("update")) {
        if (selected < 0 || selected >= count) return;
        const char* answer = AskMenuQuestion(MSGBOX_PAIR_B, "Are you sure you want to update this view note?",
                                             "Update View Note", "yes");
        if (answer == nullptr || hxStr::CompareNoCase(answer, "yes") != 0 || guiActive != gui) return;
        // The selected row's own file is written over, so the note keeps its name and its place in
        // the list.
        const hxStr name(gui->StateText(SessionFormat("notes_file_%i", selected).Text()));
        SaveViewNote(name.Text());
        // Only this row's text is renewed. The filters are not applied again, so a note that no
        // longer fits them stays listed until the next rebuild.
        gui->SetStateText(SessionFormat("notes_item_%i", selected).Text(), gui->StateText("note"));
        gui->SetActive(comFrameTime, false);
    } else if (is("export")) {
        ExportViewNotes();
    } else if (is("update_filterCategory")) {
        choose("pop_filterCategory", "filterCategoryText");
    } else if (is("update_filterCompleted")) {
        choose("pop_filterCompleted", "filterCompletedText");
    } else if (is("update_filterAssigned")) {
        choose("pop_filterAssignedTo", "filterAssignedToText");
    } else if (is("update_assignedTo")) {
        const int row = MenuStateInt(gui, "pop_assignedTo_sel_0", -1);
        // Row 0 is "None" and is stored as an empty text, so the word itself does not end up in
        // the note as a person's name.
        if (row == 0) gui->SetStateText("assignedTo", "");
        else if (row > 0) gui->SetStateText("assignedTo", gui->StateText(SessionFormat("pop_assignedTo_item_%i", row).Text()));
        gui->SetActive(comFrameTime, false);
    } else if (is("update_category")) {
        const int row = MenuStateInt(gui, "pop_category_sel_0", -1);
        if (row < 0) return;
        // Changes only the GUI's field; the file gets the new category when the note is next
        // saved.
        gui->SetStateText("category", gui->StateText(SessionFormat("pop_category_item_%i", row).Text()));
        gui->SetActive(comFrameTime, false);
    } else if (is("completed")) {
        // Flips the mark between "X" and empty. As with the category, the file is not touched
        // until a save.
        gui->SetStateText("completed", gui->StateText("completed")[0] != '\0' ? "" : "X");
        gui->SetActive(comFrameTime, false);
    } else if (is("notes")) {
        ViewSelectedNote();
    }
}
