// hxChoiceList: the ";"-separated choices and values, the console variable or state key they are
// bound to, and the choice they hold; the choice and popup windows step and draw them their own ways.
#pragma once

#include "gui/WinVar.h"

#include <vector>

class hxCVar;
class hxParser;
class hxWindow;

class hxChoiceList {
public:
    // Splits a ";"-separated list; choice texts are localized, values are kept as written.
    // sourceName names the text in the lexer's messages; null takes the list's own name.
    static void SplitList(const char* text, bool allowEmpty, bool isValues, std::vector<hxStr>& out,
                          const char* sourceName = nullptr);

    int currentChoice = 0;
    int choiceType = 0;
    bool allowEmpty = false;
    hxWinStr choicesStr;
    hxWinStr choiceVals;
    hxWinStr cvarStr;
    hxWinStr guiStr;
    hxWinStr cvarValue;
    hxWinBool liveUpdate;
    hxWinStr updateGroup;
    std::vector<hxStr> choices;
    std::vector<hxStr> values;
    hxStr latchedChoices;
    hxStr latchedVals;
    hxCVar* cvar = nullptr;
    std::vector<hxWinVar*> updateVars;

protected:
    // className names the window in its warnings.
    explicit hxChoiceList(const char* className);

    hxWinVar* FindListVariable(const char* name);
    bool ParseListKeyword(const char* keyword, hxParser* src);
    void UpdateLists(const hxWindow& owner);
    void InitVars(hxWindow* owner);
    void ValidateChoice();
    void UpdateChoice();
    // Puts the current choice's index, value or text into the bound value.
    void StoreChoice();
    void WriteBack();
    void ReadOrWriteGroup(const char* eventName);

    const char* className;
};
