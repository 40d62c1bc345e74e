// hxChoiceList: splitting, binding, reading and writing back the choice.
#include "gui/ChoiceList.h"

#include "baselib/Lib.h"
#include "baselib/text/Lexer.h"
#include "baselib/text/Parser.h"
#include "baselib/text/Token.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "gui/UserInterfaceLocal.h"
#include "gui/Window.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Turns the ";"-separated texts of a window into parallel lists of choices and values and keeps
// one index, currentChoice, in step with a console variable and a GUI state key. UpdateLists runs
// first to fill the lists, then InitVars to find the variable and fill updateVars, then
// UpdateChoice to derive the index. In the other direction StoreChoice turns the index into
// cvarValue and WriteBack passes that on to the variable. cvarValue stands between the two, so
// with liveUpdate off a choice can wait there until a group write.
void CutTrailingSpace(hxStr& s) {
    int n = s.Length();
    while (n > 0 && std::isspace(static_cast<unsigned char>(s.Text()[n - 1])) != 0) n--;
    hxStr cut;
    cut.AppendCounted(s.Text(), n);
    s = cut;
}

const char* SourceName(const hxWindow& owner) { return owner.gui != nullptr ? owner.gui->SourceName() : ""; }

}  // namespace

hxChoiceList::hxChoiceList(const char* name) : className(name) {
    liveUpdate.Set(true);
    choicesStr.SetName("choices");
    choiceVals.SetName("values");
    cvarStr.SetName("cvar");
    guiStr.SetName("gui");
    liveUpdate.SetName("liveUpdate");
    updateGroup.SetName("updateGroup");
}

// Returns null for a name that is not the list's, which lets the window go on to its own
// variables; case is ignored.
hxWinVar* hxChoiceList::FindListVariable(const char* varName) {
    struct Entry {
        const char* name;
        hxWinVar* var;
    };
    const Entry entries[] = {{"choices", &choicesStr}, {"values", &choiceVals},     {"cvar", &cvarStr},
                             {"gui", &guiStr},         {"liveUpdate", &liveUpdate}, {"updateGroup", &updateGroup}};
    for (const Entry& e : entries) {
        if (hxStr::CompareNoCase(varName, e.name) == 0) return e.var;
    }
    return nullptr;
}

bool hxChoiceList::ParseListKeyword(const char* keyword, hxParser* src) {
    if (hxStr::CompareNoCase(keyword, "choicetype") == 0) {
        choiceType = src->ParseInt();
        return true;
    }
    if (hxStr::CompareNoCase(keyword, "currentchoice") == 0) {
        currentChoice = src->ParseInt();
        return true;
    }
    if (hxStr::CompareNoCase(keyword, "allowempty") == 0) {
        allowEmpty = src->ParseBool();
        return true;
    }
    return false;
}

// Joins the tokens between semicolons with single spaces, so "Low;Very   High" gives "Low" and
// "Very High". An empty entry is kept only with emptyEntries: "a;;b" then gives three entries,
// otherwise two.
void hxChoiceList::SplitList(const char* text, bool emptyEntries, bool isValues, std::vector<hxStr>& out,
                             const char* sourceName) {
    out.clear();
    const int length = static_cast<int>(std::strlen(text));
    // Values are read with errors turned into warnings, as the choices are: a character the lexer
    // refuses (a backquote) in a value list, which a state key may hold, raised an error that
    // refused the whole GUI or, from the state, ended the map at its next state change.
    hxLexer src(text, length, sourceName != nullptr ? sourceName : isValues ? "<ChoiceVals>" : "<ChoiceList>", 0x1884u);
    hxToken token;
    hxStr entry;
    bool negate = false;
    auto finish = [&]() {
        // The join leaves a space after the last token; it is cut before the lookup, so the string
        // key is passed on without it.
        CutTrailingSpace(entry);
        if (!isValues) entry = hxLib::commonService->GetLocalizedString(entry.Text());
        out.push_back(entry);
        entry = "";
    };
    while (src.ReadToken(&token)) {
        if (token == ";") {
            if (entry.Length() > 0 || emptyEntries) finish();
            continue;
        }
        // A minus arrives as a token of its own; holding it back joins it to the number after it,
        // so "-1;0" gives "-1" and "0" rather than "- 1".
        if (isValues && token == "-") {
            negate = true;
            continue;
        }
        if (negate) entry.AppendText("-");
        negate = false;
        entry.AppendText(token.Text());
        entry.AppendText(" ");
    }
    // The last entry has no semicolon after it and is finished here; with emptyEntries an empty
    // text still gives one entry.
    if (entry.Length() > 0 || emptyEntries) finish();
}

// The latched texts make this cheap enough to call on each draw: a list is split again only when
// its text differs, case aside, and the count warning is given once per new text.
void hxChoiceList::UpdateLists(const hxWindow& owner) {
    if (hxStr::CompareNoCase(choicesStr.Text(), latchedChoices.Text()) != 0) {
        SplitList(choicesStr.Text(), allowEmpty, false, choices);
        latchedChoices = choicesStr.Text();
    }
    if (choiceVals.Length() > 0 && hxStr::CompareNoCase(choiceVals.Text(), latchedVals.Text()) != 0) {
        SplitList(choiceVals.Text(), allowEmpty, true, values);
        if (values.size() != choices.size()) {
            hxLib::commonService->DeveloperWarning("%s:: gui '%s' window '%s' has value count unequal to choices count", className,
                                                   SourceName(owner), owner.name.Text());
        }
        latchedVals = choiceVals.Text();
    }
}

void hxChoiceList::InitVars(hxWindow* owner) {
    updateVars.clear();
    if (cvarStr.Length() > 0) {
        cvar = cvarSystem != nullptr ? cvarSystem->FindCVar(cvarStr.Text()) : nullptr;
        if (cvar == nullptr) {
            hxLib::commonService->DeveloperWarning("%s::InitVars: gui '%s' window '%s' references undefined cvar '%s'", className,
                                                   SourceName(*owner), owner->name.Text(), cvarStr.Text());
            // updateVars stays empty here, so UpdateChoice then returns at once and leaves
            // currentChoice alone.
            return;
        }
        updateVars.push_back(&cvarValue);
    }
    if (guiStr.Length() > 0) updateVars.push_back(&guiStr);
    for (hxWinVar* var : updateVars) {
        // Bound once: a second binding would take the key's value as its name.
        if (var->StateDict() == nullptr) {
            const hxStr key = hxStr("gui::") + var->Text();
            var->Bind(key.Text(), owner);
        }
        var->Refresh();
    }
}

void hxChoiceList::ValidateChoice() {
    // The index is reset before the placeholder is added, so an empty list ends with index 0
    // pointing at the placeholder.
    if (currentChoice < 0 || currentChoice >= static_cast<int>(choices.size())) currentChoice = 0;
    if (choices.empty()) choices.emplace_back(hxLib::commonService->GetLocalizedString("#str_107731"));
}

void hxChoiceList::UpdateChoice() {
    if (updateVars.empty()) return;
    // Under liveUpdate the variable is read afresh, so a change made elsewhere shows; otherwise
    // cvarValue keeps a choice that is not yet written.
    if (liveUpdate.Value() && cvar != nullptr && cvarValue.StateDict() != nullptr) cvarValue.SetText(cvar->StringValue());
    for (hxWinVar* var : updateVars) var->Refresh();
    if (choiceType == 0) {
        // updateVars[0] is cvarValue when a console variable was named, else guiStr, so the
        // variable's index wins over the state key's.
        if (updateVars[0]->StateDict() != nullptr) currentChoice = std::atoi(updateVars[0]->Text());
    } else {
        const std::vector<hxStr>& list = values.empty() ? choices : values;
        currentChoice = 0;
        for (size_t i = 0; i < list.size(); i++) {
            if (list[i].CompareNoCase(cvarValue.Text()) == 0) {
                currentChoice = static_cast<int>(i);
                break;
            }
        }
    }
    ValidateChoice();
}

void hxChoiceList::StoreChoice() {
    if (choiceType == 0) {
        char text[32];
        std::snprintf(text, sizeof(text), "%i", currentChoice);
        cvarValue.SetText(text);
        return;
    }
    const size_t at = static_cast<size_t>(currentChoice);
    // A values list shorter than the choices binds the choice text.
    if (at < values.size()) {
        cvarValue.SetText(values[at].Text());
    } else if (at < choices.size()) {
        cvarValue.SetText(choices[at].Text());
    }
}

// The state key gets the index even when the variable gets a value text: with choices "Low;High",
// values "10;20" and choiceType 1, choice 1 puts "20" in the variable and "1" in the key.
void hxChoiceList::WriteBack() {
    if (cvar != nullptr && cvarValue.StateDict() != nullptr) cvar->SetString(cvarValue.Text());
    if (guiStr.StateDict() != nullptr) {
        char text[32];
        std::snprintf(text, sizeof(text), "%i", currentChoice);
        guiStr.SetText(text);
    }
}

void hxChoiceList::ReadOrWriteGroup(const char* eventName) {
    if (eventName == nullptr) return;
    // The lengths 10 and 11 take in the prefix with its last space: "cvar read video" leaves
    // "video" to compare with updateGroup, case included. A read changes cvarValue alone;
    // currentChoice follows at the next UpdateChoice.
    if (std::strncmp(eventName, "cvar read ", 10) == 0) {
        if (std::strcmp(eventName + 10, updateGroup.Text()) == 0 && cvar != nullptr && cvarValue.StateDict() != nullptr) {
            cvarValue.SetText(cvar->StringValue());
        }
    } else if (std::strncmp(eventName, "cvar write ", 11) == 0) {
        if (std::strcmp(eventName + 11, updateGroup.Text()) == 0) WriteBack();
    }
}
