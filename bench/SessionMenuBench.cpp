// The menus' two list builds over many files or definitions: the load-game list of 1,000 save
// trios next to a std::filesystem listing sorted by time with std::sort, and the spawn GUI over
// 5,000 entity definitions next to a std::vector filter and sort. The project's load-game list
// reads the memory file system, so its figure is the list's own work; the peer reads a folder.
#include "framework/session/SessionLocal.h"

#include "baselib/Lib.h"
#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclEntityDef.h"
#include "tests/support/NullDecl.h"
#include "tests/support/StateGui.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFileSystem.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <strings.h>
#include <string>
#include <vector>

namespace {

constexpr int SAVES = 1000;
constexpr int DEFINITIONS = 5000;

// Two quoted words, as in "Save 40" "level 3" for i = 40. The reader in BM_FilesystemSortedSaves
// depends on this shape.
std::string Description(int i) { return "\"Save " + std::to_string(i) + "\" \"level " + std::to_string(i % 37) + "\""; }

void BM_FillLoadGameList(benchmark::State& state) {
    // The test file system is shared by the whole program, so files left by another benchmark
    // would otherwise join the list.
    TestFileSystem().Clear();
    for (int i = 0; i < SAVES; i++) {
        const std::string base = "savegames/save" + std::to_string(i);
        // Times out of name order, so the sort has work to do.
        const uint32_t time = uint32_t((i * 7919) % SAVES) + 1000;
        // All three files of a save share one time. 7919 has no factor in common with 1000, so the
        // times are all different: saves 0, 1 and 2 get 1000, 1919 and 1838.
        TestFileSystem().Put(base + ".save", "game", time);
        TestFileSystem().Put(base + ".tga", "shot", time);
        TestFileSystem().Put(base + ".txt", Description(i), time);
    }
    hxSessionLocal* local = new hxSessionLocal;
    hxStateGui gui;
    local->guiActive = &gui;
    hxDeclManager* saved = declManager;
    // The global manager is set aside so that the list is built without declarations, whichever
    // benchmark ran before, and is put back after the loop.
    declManager = nullptr;
    for (auto _ : state) {
        local->FillLoadGameList();
        benchmark::DoNotOptimize(local->loadGameList.Num());
    }
    declManager = saved;
    // The GUI is a local of this function and not the session's, so the pointer is taken back
    // before the session is deleted.
    local->guiActive = nullptr;
    delete local;
    TestFileSystem().Clear();
    state.SetItemsProcessed(state.iterations() * SAVES);
}
BENCHMARK(BM_FillLoadGameList)->Unit(benchmark::kMillisecond);

void BM_FilesystemSortedSaves(benchmark::State& state) {
    hxTestTempFolder folder("bench-saves");
    for (int i = 0; i < SAVES; i++) {
        const std::string base = folder.Folder() + "/save" + std::to_string(i);
        for (const char* ext : {".save", ".tga"}) std::ofstream(base + ext) << "x";
        std::ofstream(base + ".txt") << Description(i);
        // The same scatter as in the project's half, as ages of 0 to 999 seconds. Setting the time
        // of the .save file is enough, because the listing below reads no other file's time.
        const auto when = std::filesystem::file_time_type::clock::now() - std::chrono::seconds((i * 7919) % SAVES);
        std::filesystem::last_write_time(base + ".save", when);
    }
    for (auto _ : state) {
        struct Entry {
            std::string name;
            std::filesystem::file_time_type time;
        };
        std::vector<Entry> entries;
        for (const auto& file : std::filesystem::directory_iterator(folder.Folder())) {
            // Each save has three files, so 3,000 directory entries come down to 1,000 rows here.
            if (file.path().extension() != ".save") continue;
            entries.push_back({file.path().stem().string(), file.last_write_time()});
        }
        // Newest first.
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.time > b.time; });
        // The row text: the second quoted word of the description.
        std::vector<std::string> rows;
        for (const Entry& entry : entries) {
            std::ifstream in(folder.Folder() + "/" + entry.name + ".txt");
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Three nested searches find the third quote, where the second word opens. In "Save
            // 40" "level 3" the quotes stand at 0, 8, 10 and 18, so q is 10 and the row is the 7
            // characters from 11, level 3. An empty description finds no quote and the row falls
            // back to the file's name.
            size_t q = text.find('"', text.find('"', text.find('"') + 1) + 1);
            rows.push_back(q == std::string::npos ? entry.name : text.substr(q + 1, text.find('"', q + 1) - q - 1));
        }
        benchmark::DoNotOptimize(rows.size());
    }
    state.SetItemsProcessed(state.iterations() * SAVES);
}
BENCHMARK(BM_FilesystemSortedSaves)->Unit(benchmark::kMillisecond);

// Entity definitions by index in a vector, as the declaration manager keeps them.
class SpawnDecls final : public hxNullDeclManager {
public:
    // The definition holds a bare pointer to its base. Both are allocated on their own, so the
    // pointer stays good when the vectors grow and move their elements.
    void Define(const char* name, const char* category, const char* label) {
        auto base = std::make_unique<Base>(name);
        auto def = std::make_unique<hxDeclEntityDef>();
        def->base = base.get();
        def->dict.Set("sg_category", category);
        def->dict.Set("sg_name", label);
        bases.push_back(std::move(base));
        defs.push_back(std::move(def));
    }
    int GetNumDecls(int type) override { return type == DECL_ENTITYDEF ? int(defs.size()) : 0; }
    // The result still belongs to this manager and must not outlive it. Other types and indexes
    // out of range give null, in step with the count of 0 above.
    hxDecl* DeclByIndex(int type, int index, bool) override {
        return type == DECL_ENTITYDEF && index >= 0 && index < int(defs.size()) ? defs[size_t(index)].get() : nullptr;
    }

private:
    class Base final : public hxNullDeclBase {
    public:
        explicit Base(std::string declName) : name(std::move(declName)) {}
        const char* GetName() const override { return name.c_str(); }
        int GetType() const override { return DECL_ENTITYDEF; }
        // Reports the definition as already parsed, since its dictionary is filled by hand in
        // Define and there is no text behind it.
        hxDeclState GetState() const override { return DECL_STATE_PARSED; }

    private:
        std::string name;
    };
    std::vector<std::unique_ptr<Base>> bases;   // outlive the definitions that point at them
    std::vector<std::unique_ptr<hxDeclEntityDef>> defs;
};

// The i % 5 in both builders relies on there being five entries, and both benchmarks ask for
// "Monster", so that name has to stay in the list.
const char* const kCategories[] = {"Monster", "Item", "Weapon", "Light", "Misc"};

// A fifth of the definitions are monsters; their labels are out of order.
void DefineSpawnables(SpawnDecls& decls) {
    for (int i = 0; i < DEFINITIONS; i++) {
        char name[32];
        char label[32];
        std::snprintf(name, sizeof(name), "def_%05d", i);
        // 7919 and 5000 share no factor, so no label repeats. The first monsters, i = 0, 5 and 10,
        // get Label 00000, 04595 and 04190.
        std::snprintf(label, sizeof(label), "Label %05d", (i * 7919) % DEFINITIONS);
        decls.Define(name, kCategories[i % 5], label);
    }
}

void BM_PopulateSpawnGUI(benchmark::State& state) {
    SpawnDecls decls;
    DefineSpawnables(decls);
    hxDeclManager* saved = declManager;
    // The session reaches the definitions through this global, so it has to point at them before
    // the first call and go back before decls is destroyed at the end of the function.
    declManager = &decls;
    hxSessionLocal* local = new hxSessionLocal;
    hxStateGui gui;
    local->guiActive = &gui;
    for (auto _ : state) {
        local->PopulateSpawnGUI("Monster");
        benchmark::DoNotOptimize(gui.state.Count());
    }
    local->guiActive = nullptr;
    delete local;
    declManager = saved;
    // Counts the definitions looked through, not the rows shown, so that the figure compares
    // directly with the vector version's.
    state.SetItemsProcessed(state.iterations() * DEFINITIONS);
}
BENCHMARK(BM_PopulateSpawnGUI)->Unit(benchmark::kMicrosecond);

void BM_VectorFilterSortSpawnables(benchmark::State& state) {
    struct Def {
        std::string name, category, label;
    };
    std::vector<Def> defs;
    for (int i = 0; i < DEFINITIONS; i++) {
        char name[32];
        char label[32];
        std::snprintf(name, sizeof(name), "def_%05d", i);
        std::snprintf(label, sizeof(label), "Label %05d", (i * 7919) % DEFINITIONS);
        // Names, categories and labels follow the same formulas as DefineSpawnables; a change to
        // one must be made in the other, or the two benchmarks no longer do the same work.
        defs.push_back({name, kCategories[i % 5], label});
    }
    hxStateGui gui;
    for (auto _ : state) {
        // Pointers suffice because defs does not change after it is filled; sorting them moves no
        // strings. 1,000 of the 5,000 definitions are chosen.
        std::vector<const Def*> chosen;
        for (const Def& def : defs) {
            if (strcasecmp(def.category.c_str(), "Monster") == 0) chosen.push_back(&def);
        }
        std::sort(chosen.begin(), chosen.end(),
                  [](const Def* a, const Def* b) { return strcasecmp(a->label.c_str(), b->label.c_str()) < 0; });
        // The same 44 rows written as the GUI's keys.
        for (size_t i = 0; i < chosen.size() && i < 44; i++) {
            // The rows come in two blocks of 22: i = 0 to 21 gives rows 1 to 22, and i = 22 to 43
            // gives rows 51 to 72.
            const int row = i < 22 ? int(i) + 1 : int(i) + 29;
            // Three keys a row make 132 writes. They are the same keys in each iteration, so the
            // state is overwritten and does not grow after the first.
            gui.SetStateText(("spawn" + std::to_string(row) + "Friendly").c_str(), chosen[i]->label.c_str());
            gui.SetStateText(("spawn" + std::to_string(row) + "Def").c_str(), chosen[i]->name.c_str());
            gui.SetStateFlag(("spawn" + std::to_string(row) + "Visible").c_str(), true);
        }
        benchmark::DoNotOptimize(gui.state.Count());
    }
    state.SetItemsProcessed(state.iterations() * DEFINITIONS);
}
BENCHMARK(BM_VectorFilterSortSpawnables)->Unit(benchmark::kMicrosecond);

}  // namespace
