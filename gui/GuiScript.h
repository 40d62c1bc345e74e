// GUI scripts: lists of steps attached to windows' events, timelines and named events; a step
// is one of the sixteen commands with its parameters, or a conditional over a register.
#pragma once

#include <cstddef>
#include <vector>

class hxFile;
class hxParser;
class hxWinVar;
class hxWindow;
class hxScriptList;

struct hxScriptParm {
    hxWinVar* var = nullptr;
    bool own = false;
    // A transition between two windows' rectangles: the windows in whose space this rectangle
    // and the animated one are placed (null: the screen), so the value moves into the other's.
    bool convertRectangle = false;
    const hxWindow* fromSpace = nullptr;
    const hxWindow* toSpace = nullptr;
};

using hxScriptHandler = void (*)(hxWindow* win, std::vector<hxScriptParm>& parms);

struct hxScriptCommand {
    const char* name;
    hxScriptHandler handler;
    int minParms;
    int maxParms;
};
constexpr int SCRIPT_COMMAND_COUNT = 16;
extern const hxScriptCommand SCRIPT_COMMANDS[SCRIPT_COMMAND_COUNT];

class hxScriptStep {
public:
    hxScriptStep() = default;
    hxScriptStep(const hxScriptStep&) = delete;
    hxScriptStep& operator=(const hxScriptStep&) = delete;
    ~hxScriptStep();

    bool Parse(hxParser* src);
    void Fixup(hxWindow* win);
    void SaveToSaveGame(hxFile* file) const;
    bool LoadFromSaveGame(hxFile* file);
    // Save bytes beyond the step record (for the memory report).
    int ParmBytes() const;

    int conditionRegister = -1;
    hxScriptList* ifList = nullptr;
    hxScriptList* elseList = nullptr;
    std::vector<hxScriptParm> parms;
    hxScriptHandler handler = nullptr;
    const hxScriptCommand* command = nullptr;
};

class hxScriptList {
public:
    hxScriptList() = default;
    hxScriptList(const hxScriptList&) = delete;
    hxScriptList& operator=(const hxScriptList&) = delete;
    ~hxScriptList();

    void Append(hxScriptStep* step) { steps.push_back(step); }
    int Num() const { return static_cast<int>(steps.size()); }
    hxScriptStep* At(int i) const { return steps[static_cast<size_t>(i)]; }
    void Fixup(hxWindow* win);
    void Run(hxWindow* win);
    void SaveToSaveGame(hxFile* file) const;
    bool LoadFromSaveGame(hxFile* file);
    int ByteSize() const;

private:
    std::vector<hxScriptStep*> steps;
};
