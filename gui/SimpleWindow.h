// hxSimpleWindow: the cheap form of a plain child window (a rectangle with colours, a material
// and a text, no scripts, expressions or children): drawn, found by name, driven by its bound
// variables and saved, and nothing more.
#pragma once

#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"
#include "gui/WinVar.h"

#include <cstdint>
#include <vector>

class hxDemoFile;
class hxDeviceContext;
class hxFile;
class hxMaterial;
class hxUserInterfaceLocal;
class hxWindow;
struct hxChildEntry;

// Save identifiers of the simple window's variables: byte positions of the original layout.
constexpr int SIMPLE_VARID_RECT = 264;
constexpr int SIMPLE_VARID_BACKCOLOR = 324;
constexpr int SIMPLE_VARID_MATCOLOR = 384;
constexpr int SIMPLE_VARID_FORECOLOR = 444;
constexpr int SIMPLE_VARID_BORDERCOLOR = 504;
constexpr int SIMPLE_VARID_TEXTSCALE = 564;
constexpr int SIMPLE_VARID_ROTATE = 612;
// The bytes a simple window's record counts for in memory reports.
constexpr int SIMPLE_WINDOW_RECORD_BYTES = 928;

class hxSimpleWindow {
public:
    hxSimpleWindow(hxDeviceContext* dc, hxUserInterfaceLocal* gui, hxWindow* parent);
    // Takes over a parsed full window's drawing data and variables.
    explicit hxSimpleWindow(hxWindow* win);
    hxSimpleWindow(const hxSimpleWindow&) = delete;
    hxSimpleWindow& operator=(const hxSimpleWindow&) = delete;
    virtual ~hxSimpleWindow();

    void Draw(float x, float y);
    void HandleActivation(bool activate);
    hxWinVar* FindVariable(const char* varName);
    // The variable's save identifier, -1 for none; the entry is pointed at this window on a hit.
    int VariableIdentifier(const hxWinVar* var, hxChildEntry* owner);
    hxWinVar* VariableForIdentifier(int id);
    bool MeasureText(const char* text, int* out);
    int MemoryUsed() const;
    void SaveToSaveGame(hxFile* file) const;
    bool LoadFromSaveGame(hxFile* file);
    void SaveToDemo(hxDemoFile* file) const;
    bool LoadFromDemo(hxDemoFile* file);
    void ComputeInnerRect(float xofs, float yofs);

    hxStr name;
    hxUserInterfaceLocal* gui = nullptr;
    hxDeviceContext* dc = nullptr;
    uint32_t flags = 0;
    hxRectangle placedRect;
    hxRectangle innerRect;
    hxRectangle textArea;
    hxVec2 origin = hxVec2(0.0f, 0.0f);
    int fontIndex = 0;
    float matScalex = 1.0f;
    float matScaley = 1.0f;
    float borderSize = 0.0f;
    int textAlign = 0;
    float textAlignx = 0.0f;
    float textAligny = 0.0f;
    int textSpacing = 0;
    int textStyle = 0;
    hxWinStr text;
    hxWinBool visible;
    hxWinRectangle rect;
    hxWinVec4 backColor;
    hxWinVec4 matColor;
    hxWinVec4 foreColor;
    hxWinVec4 borderColor;
    hxWinFloat textScale;
    hxWinFloat rotate;
    hxWinVec2 shear;
    hxWinBackground backGroundName;
    hxWinBool hidecursor;
    const hxMaterial* background = nullptr;
    hxWindow* parent = nullptr;
    std::vector<hxWinVar*> ownedVars;
};
