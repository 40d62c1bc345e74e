// aasgen: compiles the floor cells of an axis-aligned box map into its navigation file. Floor
// brushes (a material holding "floor") give the cells; "door" in the material makes a door
// cell, "ledge" a ledge cell, "fly" a cell open to fliers. The stored checksum is the map
// reader's geometry checksum.
// Usage: aasgen MAP OUTPUT
#include "baselib/Lib.h"
#include "baselib/map/MapFile.h"
#include "baselib/text/BinaryLexer.h"
#include "framework/aas/AASFileBuild.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "sys/Sys.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Box {
    hxBounds bounds;
    std::string material;
};

// The bounds of a brush whose sides are all axial; false for any other brush.
bool AxialBrush(const hxMapBrush& brush, Box& out) {
    out.bounds.Clear();
    if (brush.GetNumSides() != 6) return false;
    hxVec3 lo(0, 0, 0), hi(0, 0, 0);
    int seen = 0;
    for (int i = 0; i < brush.GetNumSides(); i++) {
        const hxPlane& p = brush.GetSide(i)->GetPlane();
        const float n[3] = {p.a, p.b, p.c};
        int axis = -1;
        for (int k = 0; k < 3; k++) {
            if (std::fabs(n[k]) == 1.0f) axis = k;
        }
        if (axis < 0) return false;
        const float value = -p.d / n[axis];
        (n[axis] > 0 ? hi : lo)[axis] = value;
        seen |= 1 << (axis * 2 + (n[axis] > 0 ? 1 : 0));
        if (i == 0 || out.material.empty()) out.material = brush.GetSide(i)->GetMaterial();
    }
    if (seen != 0x3f) return false;
    out.bounds = hxBounds(lo, hi);
    return true;
}

bool Contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

std::vector<hxAASBoxCell> Cells(const std::vector<Box>& boxes) {
    std::vector<hxAASBoxCell> cells;
    for (const Box& floor : boxes) {
        if (!Contains(floor.material, "floor")) continue;
        hxAASBoxCell cell;
        hxBounds b = floor.bounds;
        const float top = b[1].z;
        const bool fly = Contains(floor.material, "fly");
        // Fliers use the whole height of a tall room; walkers need no more than this.
        float ceiling = top + (fly ? 1024.0f : 256.0f);
        for (const Box& o : boxes) {
            const hxBounds& ob = o.bounds;
            if (ob[0].z >= top && ob[0].z < ceiling && ob[0].x < b[1].x && ob[1].x > b[0].x && ob[0].y < b[1].y &&
                ob[1].y > b[0].y) {
                ceiling = ob[0].z;
            }
        }
        b[0].z = top;
        b[1].z = ceiling;
        // Walls standing on the floor across its whole width cut it back from the side they stand on.
        for (bool cut = true; cut;) {
            cut = false;
            for (const Box& o : boxes) {
                const hxBounds& ob = o.bounds;
                if (&o == &floor || ob[0].z > top || ob[1].z <= top) continue;
                for (int axis = 0; axis < 2 && !cut; axis++) {
                    const int other = axis ^ 1;
                    if (ob[0][other] > b[0][other] || ob[1][other] < b[1][other]) continue;
                    if (ob[0][axis] <= b[0][axis] && ob[1][axis] > b[0][axis] && ob[1][axis] < b[1][axis]) {
                        b[0][axis] = ob[1][axis];
                        cut = true;
                    } else if (ob[1][axis] >= b[1][axis] && ob[0][axis] < b[1][axis] && ob[0][axis] > b[0][axis]) {
                        b[1][axis] = ob[0][axis];
                        cut = true;
                    }
                }
            }
        }
        cell.box = b;
        cell.door = Contains(floor.material, "door");
        cell.ledge = Contains(floor.material, "ledge");
        cell.fly = fly;
        cells.push_back(cell);
    }
    return cells;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: aasgen MAP OUTPUT\n");
        return 2;
    }
    hxLib::systemService = hxSysInstance();
    hxLib::commonService = common;
    hxLib::Init();
    // Brush materials are names here; no declaration is looked up.
    declManager = nullptr;

    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string source = whole.str();
    if (!in || source.empty()) {
        std::fprintf(stderr, "aasgen: cannot read %s\n", argv[1]);
        return 1;
    }
    // The map reader's own entity parser and checksum, over the text held in memory.
    std::unique_ptr<hxBinaryLexer> lex(hxBinaryLexer::Create(source.c_str(), static_cast<int32_t>(source.size()),
                                                            argv[1], LEXF_NO_STRING_JOINING | LEXF_NO_ESCAPES |
                                                                         LEXF_PATH_NAMES | LEXF_LONG_LITERALS));
    int version = OLD_MAP_VERSION;
    if (lex->TryString("Version")) version = lex->ParseInt();
    hxMapFile map;
    for (;;) {
        hxMapEntity* ent = hxMapEntity::Parse(*lex, map.GetNumEntities() == 0, version);
        if (ent == nullptr) break;
        map.AddEntity(ent);
    }
    map.ComputeGeometryCRC();
    if (map.GetNumEntities() == 0) {
        std::fprintf(stderr, "aasgen: no entities in %s\n", argv[1]);
        return 1;
    }
    std::vector<Box> boxes;
    const hxMapEntity* world = map.GetEntity(0);
    for (int i = 0; i < world->GetNumPrimitives(); i++) {
        const hxMapPrimitive* prim = world->GetPrimitive(i);
        if (prim->GetType() != hxMapPrimitive::TYPE_BRUSH) continue;
        Box box;
        if (AxialBrush(*static_cast<const hxMapBrush*>(prim), box)) boxes.push_back(box);
    }
    const std::vector<hxAASBoxCell> cells = Cells(boxes);
    std::string text, error;
    if (!hxAASBoxCompiler().Compile(cells, map.GetGeometryCRC(), text, error)) {
        std::fprintf(stderr, "aasgen: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "aasgen: cannot write %s\n", argv[2]);
        std::fflush(stderr);
        std::_Exit(1);
    }
    std::printf("aasgen: %s: %zu areas\n", argv[2], cells.size());
    std::fflush(stdout);
    // The engine's objects were never started, so their shutdown at exit is skipped.
    std::_Exit(0);
}
