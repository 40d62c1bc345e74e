// GUIs: loading a generated 1 MB GUI file next to Lua 5.4 compiling a table text of the same
// nesting (aim at least 0.5x), one frame of a 500-window GUI with 200 expression-driven windows
// drawn into the GUI model (aim under 1 ms), and one frame of a 1,024-row list with four tab
// stops (aim under 0.5 ms) next to the same rows drawn as bare rectangles.
#include "gui/UserInterfaceLocal.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/world/RenderMemory.h"
#include "tests/support/EngineRecorders.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <string>

namespace {

// Panels of ten children each, every child with a rectangle, colours, text and a script, until
// the text passes 1 MB; `lua` gives the same tree as a Lua table constructor.
std::string GeneratedGui(bool lua) {
    std::string out = lua ? "return { name = \"Desktop\", rect = {0, 0, 640, 480}, children = {\n"
                          : "windowDef Desktop {\n rect 0, 0, 640, 480\n";
    for (int panel = 0; out.size() < (1u << 20); panel++) {
        const std::string p = std::to_string(panel);
        out += lua ? " { name = \"panel" + p + "\", rect = {10, 10, 300, 200}, children = {\n"
                   : " windowDef panel" + p + " {\n  rect 10, 10, 300, 200\n";
        for (int child = 0; child < 10; child++) {
            const std::string c = std::to_string(child);
            if (lua) {
                out += "  { name = \"w" + p + "_" + c + "\", rect = {" + c + ", 20, 100, 16}, backcolor = {0.1, 0.2, 0.3, 1},"
                       " text = \"label " + c + "\", textscale = 0.25, onAction = { {\"set\", \"cmd\", \"play\"} } },\n";
            } else {
                out += "  windowDef w" + p + "_" + c + " {\n   rect " + c + ", 20, 100, 16\n   backcolor 0.1, 0.2, 0.3, 1\n"
                       "   text \"label " + c + "\"\n   textscale 0.25\n   onAction { set \"cmd\" \"play\"; }\n  }\n";
            }
        }
        out += lua ? " } },\n" : " }\n";
    }
    out += lua ? "} }\n" : "}\n";
    return out;
}

// The services a GUI reaches while it loads and draws: materials that exist, and the render
// system's own GUI model behind the 2D calls.
struct GuiBenchServices {
    hxRecordingDeclManager materials;
    hxDeclManager* savedDecls = declManager;
    hxRenderSystem* savedRender = renderSystem;
    bool wasRunning = glConfig.isInitialized;
    GuiBenchServices() {
        declManager = &materials;
        renderSystem = &tr;
        glConfig.isInitialized = true;   // collecting and emitting call no GL
        R_InitFrameData();
        tr.renderCrops[0] = hxRenderCrop{0, 0, 640, 480};
        tr.currentRenderCrop = 0;
        UiManagerLocal().Init();
    }
    ~GuiBenchServices() {
        UiManagerLocal().Shutdown();
        glConfig.isInitialized = wasRunning;
        renderSystem = savedRender;
        declManager = savedDecls;
    }
};

void BM_GuiLoadOneMegabyte(benchmark::State& state) {
    GuiBenchServices services;
    const std::string text = GeneratedGui(false);
    auto* gui = new hxUserInterfaceLocal;
    for (auto _ : state) {
        gui->LoadFromText("guis/bench_load.gui", text.c_str(), static_cast<int>(text.size()), true);
        benchmark::DoNotOptimize(gui->Desktop());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    // The manager holds the GUI it entered and frees it at shutdown.
}
BENCHMARK(BM_GuiLoadOneMegabyte)->Unit(benchmark::kMillisecond);

void BM_LuaLoadSameNesting(benchmark::State& state) {
    const std::string text = GeneratedGui(true);
    lua_State* L = luaL_newstate();
    for (auto _ : state) {
        if (luaL_loadbuffer(L, text.c_str(), text.size(), "bench") != LUA_OK) state.SkipWithError("lua refused the text");
        lua_settop(L, 0);
    }
    lua_close(L);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_LuaLoadSameNesting)->Unit(benchmark::kMillisecond);

// What a frame's GUI model becomes: its commands, emitted and let go again.
void EmitGuiFrame() {
    tr.guiModel.EmitFullScreen();
    benchmark::DoNotOptimize(R_CurrentFrameData().cmdTail);
    R_ClearCommandChain();
    R_SwapFrameDataRecords();
}

// The GUI drawn into the model once an iteration, 16 ms apart.
void DrawFrames(benchmark::State& state, hxUserInterfaceLocal* gui) {
    int time = 0;
    for (auto _ : state) {
        tr.guiModel.Clear();
        gui->DrawFrame(time);
        time += 16;
        EmitGuiFrame();
    }
}

// 500 windows: 300 plain panels and 200 whose rectangle and colour follow the GUI's time and
// state through expressions.
std::string FrameGui() {
    std::string out = "windowDef Desktop {\n rect 0, 0, 640, 480\n backcolor 0, 0, 0, 1\n";
    for (int i = 0; i < 500; i++) {
        const std::string n = std::to_string(i);
        const std::string x = std::to_string((i * 37) % 600);
        const std::string y = std::to_string((i * 53) % 460);
        out += " windowDef w" + n + " {\n";
        if (i % 5 < 2) {
            out += "  rect " + x + " + \"gui::offset\", " + y + " + (time % 40), 32, 16\n"
                   "  backcolor 0.5 * \"gui::fade\", 0.2, (time % 1000) / 1000, 1\n";
        } else {
            out += "  rect " + x + ", " + y + ", 32, 16\n  backcolor 0.2, 0.3, 0.4, 1\n";
        }
        out += "  bordersize 1\n  bordercolor 1, 1, 1, 1\n }\n";
    }
    return out + "}\n";
}

void BM_GuiFrame500Windows(benchmark::State& state) {
    GuiBenchServices services;
    const std::string text = FrameGui();
    auto* gui = new hxUserInterfaceLocal;
    gui->LoadFromText("guis/bench_frame.gui", text.c_str(), static_cast<int>(text.size()), true);
    gui->SetStateText("offset", "4");
    gui->SetStateText("fade", "0.5");
    DrawFrames(state, gui);
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_GuiFrame500Windows)->Unit(benchmark::kMicrosecond);

constexpr int LIST_ROWS = 1024;

void BM_GuiList1024Rows(benchmark::State& state) {
    GuiBenchServices services;
    const std::string text =
        "windowDef Desktop {\n rect 0, 0, 640, 480\n listDef rows {\n  rect 0, 0, 640, 480\n  listname \"rows\"\n"
        "  tabstops \"0, 160, 320, 480\"\n  tabaligns \"0, 1, 2, 0\"\n  itemHeight 12\n  textscale 0.2\n"
        "  backgroundLine \"gfx/guis/line\"\n  backgroundFocus \"gfx/guis/focus\"\n  scrollbar 1\n }\n}\n";
    auto* gui = new hxUserInterfaceLocal;
    gui->LoadFromText("guis/bench_list.gui", text.c_str(), static_cast<int>(text.size()), true);
    // The list reads past its usual 1,023 rows only when the state asks.
    gui->SetStateInteger("rows_high_index", LIST_ROWS);
    for (int i = 0; i < LIST_ROWS; i++) {
        const std::string n = std::to_string(i);
        gui->SetStateText(("rows_item_" + n).c_str(), ("map" + n + "\tplayer " + n + "\t" + n + "\t" + n + " ms").c_str());
    }
    gui->SetStateInteger("rows_sel_0", 3);
    gui->NotifyStateChanged(0);
    DrawFrames(state, gui);
    state.SetItemsProcessed(state.iterations() * LIST_ROWS);
}
BENCHMARK(BM_GuiList1024Rows)->Unit(benchmark::kMicrosecond);

// The peer: the visible rows' four cells as rectangles put straight into the GUI model.
void BM_HandDrawnListRows(benchmark::State& state) {
    GuiBenchServices services;
    const hxMaterial* line = declManager->FindMaterial("gfx/guis/line");
    for (auto _ : state) {
        tr.guiModel.Clear();
        for (int row = 0; row * 12 < 480; row++) {
            for (int cell = 0; cell < 4; cell++) {
                tr.guiModel.DrawStretchPic(static_cast<float>(cell * 160), static_cast<float>(row * 12), 160.0f, 12.0f,
                                           0.0f, 0.0f, 1.0f, 1.0f, line);
            }
        }
        EmitGuiFrame();
    }
    state.SetItemsProcessed(state.iterations() * LIST_ROWS);
}
BENCHMARK(BM_HandDrawnListRows)->Unit(benchmark::kMicrosecond);

}  // namespace
