// hxChoiceWindow: list splitting, the bound value, stepping and type-ahead.
#include "gui/ChoiceWindow.h"

#include "baselib/Lib.h"
#include "baselib/text/Lexer.h"
#include "baselib/text/Parser.h"
#include "baselib/text/Token.h"
#include "framework/CVar.h"
#include "framework/CVarSystem.h"
#include "framework/Common.h"
#include "gui/DeviceContext.h"
#include "gui/SliderWindow.h"
#include "gui/UserInterfaceLocal.h"
#include "gui/WindowKeys.h"
#include "sys/Sys.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void CutTrailingSpace(hxStr& s) {
    int n = s.Length();
    while (n > 0 && std::isspace(static_cast<unsigned char>(s.Text()[n - 1])) != 0) n--;
    hxStr cut;
    cut.AppendCounted(s.Text(), n);
    s = cut;
}

}  // namespace

hxChoiceWindow::hxChoiceWindow(hxDeviceContext* context, hxUserInterfaceLocal* owner) : hxWindow(context, owner) {
    liveUpdate.Set(true);
    choicesStr.SetName("choices");
    choiceVals.SetName("values");
    cvarStr.SetName("cvar");
    guiStr.SetName("gui");
    liveUpdate.SetName("liveUpdate");
    updateGroup.SetName("updateGroup");
}

hxWinVar* hxChoiceWindow::FindVariable(const char* varName, bool fixup, hxChildEntry** owner) {
    struct Entry {
        const char* name;
        hxWinVar* var;
    };
    const Entry entries[] = {{"choices", &choicesStr}, {"values", &choiceVals},     {"cvar", &cvarStr},
                             {"gui", &guiStr},         {"liveUpdate", &liveUpdate}, {"updateGroup", &updateGroup}};
    for (const Entry& e : entries) {
        if (hxStr::CompareNoCase(varName, e.name) == 0) return e.var;
    }
    return hxWindow::FindVariable(varName, fixup, owner);
}

bool hxChoiceWindow::ParseBuiltinKeyword(const char* keyword, hxParser* src) {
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
    return hxWindow::ParseBuiltinKeyword(keyword, src);
}

void hxChoiceWindow::SplitList(const char* text, bool emptyEntries, bool isValues, std::vector<hxStr>& out) {
    out.clear();
    const int length = static_cast<int>(std::strlen(text));
    hxLexer src(text, length, isValues ? "<ChoiceVals>" : "<ChoiceList>", isValues ? 0x1880u : 0x1884u);
    hxToken token;
    hxStr entry;
    bool negate = false;
    auto finish = [&]() {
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
        if (isValues && token == "-") {
            negate = true;
            continue;
        }
        if (negate) entry.AppendText("-");
        negate = false;
        entry.AppendText(token.Text());
        entry.AppendText(" ");
    }
    if (entry.Length() > 0 || emptyEntries) finish();
}

void hxChoiceWindow::UpdateChoicesAndVals() {
    if (hxStr::CompareNoCase(choicesStr.Text(), latchedChoices.Text()) != 0) {
        SplitList(choicesStr.Text(), allowEmpty, false, choices);
        latchedChoices = choicesStr.Text();
    }
    if (choiceVals.Length() > 0 && hxStr::CompareNoCase(choiceVals.Text(), latchedVals.Text()) != 0) {
        SplitList(choiceVals.Text(), allowEmpty, true, values);
        if (values.size() != choices.size()) {
            hxLib::commonService->DeveloperWarning("hxChoiceWindow:: gui '%s' window '%s' has value count unequal to choices count",
                                                   gui != nullptr ? gui->SourceName() : "", name.Text());
        }
        latchedVals = choiceVals.Text();
    }
}

void hxChoiceWindow::InitVars() {
    updateVars.clear();
    if (cvarStr.Length() > 0) {
        cvar = cvarSystem != nullptr ? cvarSystem->FindCVar(cvarStr.Text()) : nullptr;
        if (cvar == nullptr) {
            hxLib::commonService->DeveloperWarning("hxChoiceWindow::InitVars: gui '%s' window '%s' references undefined cvar '%s'",
                                                   gui != nullptr ? gui->SourceName() : "", name.Text(), cvarStr.Text());
            return;
        }
        updateVars.push_back(&cvarValue);
    }
    if (guiStr.Length() > 0) updateVars.push_back(&guiStr);
    for (hxWinVar* var : updateVars) {
        const hxStr key = hxStr("gui::") + var->Text();
        var->Bind(key.Text(), this);
        var->Refresh();
    }
}

void hxChoiceWindow::ValidateChoice() {
    if (currentChoice < 0 || currentChoice >= static_cast<int>(choices.size())) currentChoice = 0;
    if (choices.empty()) choices.emplace_back(hxLib::commonService->GetLocalizedString("#str_107731"));
}

void hxChoiceWindow::UpdateChoice() {
    if (updateVars.empty()) return;
    if (liveUpdate.Value() && cvar != nullptr && cvarValue.StateDict() != nullptr) cvarValue.SetText(cvar->StringValue());
    for (hxWinVar* var : updateVars) var->Refresh();
    if (choiceType == 0) {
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

hxStr hxChoiceWindow::SelKey() const { return name + "_sel"; }

void hxChoiceWindow::UpdateVars() {
    if (gui != nullptr) {
        const int sel = gui->State().GetInt(SelKey().Text(), "0");
        if (sel != currentChoice) {
            currentChoice = sel;
            ValidateChoice();
        }
    }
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

void hxChoiceWindow::WriteBack() {
    if (cvar != nullptr && cvarValue.StateDict() != nullptr) cvar->SetString(cvarValue.Text());
    if (guiStr.StateDict() != nullptr) {
        char text[32];
        std::snprintf(text, sizeof(text), "%i", currentChoice);
        guiStr.SetText(text);
    }
}

void hxChoiceWindow::FinishParse() {
    UpdateChoicesAndVals();
    InitVars();
    UpdateChoice();
    if (liveUpdate.Value()) WriteBack();
    flags |= HX_WIN_FOCUSABLE;
}

void hxChoiceWindow::SetActive(bool activate, hxStr& commands) {
    hxWindow::SetActive(activate, commands);
    if (activate) UpdateChoice();
}

void hxChoiceWindow::NotifyStateChanged(bool redraw) {
    hxWindow::NotifyStateChanged(redraw);
    UpdateChoicesAndVals();
    UpdateVars();
    UpdateChoice();
}

const char* hxChoiceWindow::ProcessEvent(const hxSysEvent* event, bool*) {
    if (event == nullptr) return "";
    const int count = static_cast<int>(choices.size());
    bool changed = false;
    auto next = [&]() {
        currentChoice = count > 0 ? (currentChoice + 1 >= count ? 0 : currentChoice + 1) : 0;
        changed = true;
    };
    auto previous = [&]() {
        currentChoice = currentChoice - 1 < 0 ? count - 1 : currentChoice - 1;
        if (currentChoice < 0) currentChoice = 0;
        changed = true;
    };
    if (event->type == SE_KEY) {
        if (event->value2 == 0) {
            RunEventScript(HX_ON_ACTIONRELEASE);
            return GUI_TakeFrameCommands(this);
        }
        const int key = event->value;
        if (key == guikey::RIGHTARROW || key == guikey::KP_RIGHTARROW || key == guikey::MOUSE1 || key == guikey::BUTTON_A) {
            next();
        } else if (key == guikey::LEFTARROW || key == guikey::KP_LEFTARROW || key == guikey::MOUSE2) {
            previous();
        }
    } else if (event->type == SE_CHAR) {
        const int typed = std::toupper(event->value & 0xff);
        for (int i = 0; i < count; i++) {
            if (std::toupper(static_cast<unsigned char>(choices[static_cast<size_t>(i)].Text()[0])) == typed) {
                if (i != currentChoice) {
                    currentChoice = i;
                    changed = true;
                }
                break;
            }
        }
    } else {
        return "";
    }
    if (gui != nullptr) gui->SetStateInteger(SelKey().Text(), currentChoice);
    if (changed) RunEventScript(HX_ON_ACTION);
    UpdateVars();
    if (liveUpdate.Value()) WriteBack();
    return GUI_TakeFrameCommands(this);
}

void hxChoiceWindow::DrawContents(int, float x, float y) {
    UpdateChoicesAndVals();
    UpdateChoice();
    textAlign = 0;
    if (choices.empty() || dc == nullptr || gui == nullptr) return;
    hxVec4 colour = foreColor.Value();
    if (hover && !noEvents.Value() && Contains(gui->CursorPosX(), gui->CursorPosY())) {
        colour = hoverColor.Value();
    } else {
        hover = false;
    }
    if ((flags & HX_WIN_HASFOCUS) != 0) colour = hoverColor.Value();
    SelectFont();
    const size_t at = currentChoice >= 0 && static_cast<size_t>(currentChoice) < choices.size() ? static_cast<size_t>(currentChoice) : 0;
    const hxRectangle area(textArea.x + x, textArea.y + y, textArea.w, textArea.h);
    dc->DrawText(choices[at].Text(), textScale.Value(), 0, colour, area, false, -1);
}

void hxChoiceWindow::FireNamedEvent(const char* eventName) {
    if (eventName == nullptr) return;
    if (std::strncmp(eventName, "cvar read ", 10) == 0) {
        if (std::strcmp(eventName + 10, updateGroup.Text()) == 0 && cvar != nullptr && cvarValue.StateDict() != nullptr) {
            cvarValue.SetText(cvar->StringValue());
        }
    } else if (std::strncmp(eventName, "cvar write ", 11) == 0) {
        if (std::strcmp(eventName + 11, updateGroup.Text()) == 0) WriteBack();
    }
}
