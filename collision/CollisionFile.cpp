// The collision-model file (".cm"): finished models written as text beside their source and read
// back instead of building again, refused when stale or when it breaks its own counts.
#include "baselib/Lib.h"
#include "baselib/map/MapFile.h"
#include "baselib/text/Lexer.h"
#include "baselib/text/Token.h"
#include "collision/CollisionMaterial.h"
#include "collision/CollisionModelLocal.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"

#include <cstdlib>

namespace {

// Writes finished collision models as text blocks and reads such blocks back into models. The
// writing side walks a model's arrays and tree in a fixed order, and the reading side expects
// vertices before edges, edges and nodes before polygons, and nodes before brushes, since the
// later parts are checked against or filed into the earlier ones. hxCMReader guards the single
// numbers and counts, hxCMParse fills one model, and LoadCollisionModelFile checks the header and
// resets a model whose block fails. Node membership, edge normals and model bounds are not stored
// but worked out again on reading.
constexpr const char* CM_FILE_EXT = "cm";
constexpr const char* CM_FILEID = "CM";
// Compared as text, and a file with another value is refused whole, so a change of the line layout
// needs a new value or older files would be read by the new rules.
constexpr const char* CM_FILEVERSION = "3";
// A file from a pak may be damaged: its syntax errors become warnings and refuse the file, so it
// is rebuilt, instead of ending the map load.
constexpr uint32_t CM_LEXER_FLAGS = LEXF_NO_STRING_JOINING | LEXF_NO_DOLLAR_EVAL | LEXF_ERRORS_AS_WARNINGS;
// Below the nesting any honest file needs; deeper trees are refused rather than recursed into.
constexpr int MAX_NODE_DEPTH = 1024;

bool BinaryWriteOn() { return hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarInteger("com_BinaryWrite") != 0; }

// Writes the tree in preorder, the node, then all below child 0, then all below child 1, and
// hxCMParse::Nodes reads it back in that order without counts or links. A root split on axis 0 at
// 64 with two leaves gives three lines, starting with 0, -1 and -1. Only child 0 recurses; child 1
// continues the loop.
void WriteNodes(hxFile* f, const hxCollisionNode* node) {
    while (node != nullptr) {
        f->WriteFloatString("\t( %d %f )\n", node->splitAxis, node->splitValue);
        if (node->splitAxis == -1) return;
        WriteNodes(f, node->children[0]);
        node = node->children[1];
    }
}

// A reader that refuses what breaks the file's own limits instead of indexing with it.
struct hxCMReader {
    hxLexer& src;
    int fileLength;

    // Reads a whole number whose minus sign arrives as a token of its own, so -7 is two tokens. On
    // failure out keeps its value.
    bool Int(int& out) {
        hxToken token;
        if (!src.ReadToken(&token)) return false;
        bool negative = false;
        if (token == "-") {
            negative = true;
            if (!src.ReadToken(&token)) return false;
        }
        if (token.type != TOKEN_NUMBER) return false;
        const double v = token.GetFloatValue();
        // Tested as a double before the cast, because converting a value beyond int's range is
        // undefined; 3000000000 is refused here. The form of the test also refuses a value that is
        // not a number. As the sign is applied afterwards, the lowest result is -2147483647.
        if (!(v >= 0.0 && v <= 2147483647.0)) return false;
        out = negative ? -static_cast<int>(v) : static_cast<int>(v);
        return true;
    }
    bool Float(float& out) {
        bool error = false;
        out = src.ParseFloat(&error);
        return !error;
    }
    bool Vec3(hxVec3& v) { return src.ParseFloatArray(3, v.ToFloatPtr()); }
    // A counted record takes at least one character, so a count above the file's length cannot be
    // true; a file of 500 bytes refuses 501. This keeps a damaged count from asking for a huge
    // array.
    bool Count(int& out) { return Int(out) && out >= 0 && out <= fileLength; }
};

}  // namespace

// Writes one block in the order hxCMParse::Model reads it. The index and count names inside the
// comment marks are for people; the lexer skips them, so the reader relies on the line order
// alone.
void hxCollisionModelManagerLocal::WriteModelBlock(hxFile* f, hxCollisionModelLocal* model) {
    hxStr name = model->name;
    // The directory of a map model is dropped here and put back from the map's own name on
    // reading.
    if (hxStr::ComparePathsLimited(name.Text(), "maps/", 5) == 0) name.RemoveDirectory();
    f->WriteFloatString("collisionModel \"%s\" %d {\n", name.Text(), model->numPrimitives);

    f->WriteFloatString("\tvertices { /* numVertices = */ %d\n", model->numVertices);
    for (int i = 0; i < model->numVertices; i++) {
        const hxVec3& p = model->vertices[i].position;
        f->WriteFloatString("\t/* %d */ ( %f %f %f )\n", i, p.x, p.y, p.z);
    }
    f->WriteFloatString("\t}\n");

    f->WriteFloatString("\tedges { /* numEdges = */ %d\n", model->numEdges);
    for (int i = 0; i < model->numEdges; i++) {
        const hxCollisionEdge& e = model->edges[i];
        f->WriteFloatString("\t/* %d */ ( %d %d ) %d %d\n", i, e.vertexIndex[0], e.vertexIndex[1], e.internal, e.useCount);
    }
    f->WriteFloatString("\t}\n");

    f->WriteFloatString("\tnodes {\n");
    WriteNodes(f, model->root);
    f->WriteFloatString("\t}\n");

    // Counted once for the header and walked again for the lines.
    int numPolygons = 0;
    int numPolygonEdges = 0;
    // This walk and the next take a stamp each, as the marks left by the first would otherwise
    // make the second pass over the polygons. The header needs the totals because the reader
    // allocates its arrays from them once.
    hxCMForEachPolygon(model->root, NextVisitStamp(), [&](hxCollisionPolygon* p) {
        numPolygons++;
        numPolygonEdges += p->numEdges;
    });
    f->WriteFloatString("\tpolygons /* numPolygons = */ %d /* numPolygonEdges = */ %d {\n", numPolygons, numPolygonEdges);
    hxCMForEachPolygon(model->root, NextVisitStamp(), [&](hxCollisionPolygon* p) {
        f->WriteFloatString("\t%d (", p->numEdges);
        for (int i = 0; i < p->numEdges; i++) f->WriteFloatString(" %d", p->edges[i]);
        // The file holds the distance along the normal, the negative of the plane's d: the plane x
        // = 64 has d = -64 and is written as ( 1 0 0 ) 64. The reader negates it again.
        f->WriteFloatString(" ) ( %f %f %f ) %f", p->plane.a, p->plane.b, p->plane.c, -p->plane.d);
        f->WriteFloatString(" ( %f %f %f )", p->bounds[0].x, p->bounds[0].y, p->bounds[0].z);
        f->WriteFloatString(" ( %f %f %f )", p->bounds[1].x, p->bounds[1].y, p->bounds[1].z);
        // The contents are not written for a polygon; the reader takes them from the material of
        // this name.
        f->WriteFloatString(" \"%s\"", CMMaterialName(p->material));
        for (int k = 0; k < 3; k++) f->WriteFloatString(" ( %f %f )", p->texCoords[k].x, p->texCoords[k].y);
        f->WriteFloatString(" %d\n", p->primitiveIndex);
    });
    f->WriteFloatString("\t}\n");

    int numBrushes = 0;
    int numBrushPlanes = 0;
    hxCMForEachBrush(model->root, NextVisitStamp(), [&](hxCollisionBrush* b) {
        numBrushes++;
        numBrushPlanes += b->numPlanes;
    });
    f->WriteFloatString("\tbrushes /* numBrushes = */ %d /* numBrushPlanes = */ %d {\n", numBrushes, numBrushPlanes);
    hxCMForEachBrush(model->root, NextVisitStamp(), [&](hxCollisionBrush* b) {
        f->WriteFloatString("\t%d {\n", b->numPlanes);
        for (int i = 0; i < b->numPlanes; i++) {
            const hxPlane& pl = b->planes[i];
            f->WriteFloatString("\t\t( %f %f %f ) %f\n", pl.a, pl.b, pl.c, -pl.d);
        }
        f->WriteFloatString("\t} ( %f %f %f )", b->bounds[0].x, b->bounds[0].y, b->bounds[0].z);
        f->WriteFloatString(" ( %f %f %f )", b->bounds[1].x, b->bounds[1].y, b->bounds[1].z);
        // For a brush it is the other way round: the contents are written as text and the material
        // is not.
        f->WriteFloatString(" \"%s\"", ContentsToText(b->contents));
        f->WriteFloatString(" %d\n", b->primitiveIndex);
    });
    f->WriteFloatString("\t}\n");
    f->WriteFloatString("}\n");
}

void hxCollisionModelManagerLocal::WriteCollisionModelsToFile(const char* name, uint32_t crc) {
    hxStr fileName = name;
    fileName.ReplaceExtension(CM_FILE_EXT);
    hxLib::commonService->Printf("writing %s\n", fileName.Text());
    hxFile* f = hxLib::fileService->OpenFileWrite(fileName.Text(), "fs_devpath", false);
    if (f == nullptr) {
        hxLib::commonService->DeveloperWarning("hxCollisionModelManagerLocal::WriteCollisionModelsToFile: Error opening file %s",
                                               fileName.Text());
        return;
    }
    f->WriteFloatString("%s \"%s\"\n\n", CM_FILEID, CM_FILEVERSION);
    f->WriteFloatString("%u\n\n", crc);
    hxStr prefix = name;
    // A map name such as maps/foo.map becomes the prefix maps/foo/ and collects the models of the
    // map, while a name under models/ or gfx/ is compared as it stands.
    if (hxStr::ComparePathsLimited(name, "models/", 7) != 0 && hxStr::ComparePathsLimited(name, "gfx/", 4) != 0) {
        prefix.RemoveExtension();
        prefix.AppendText("/");
    }
    for (int i = 0; i < models.Num(); i++) {
        hxCollisionModelLocal* model = models[i];
        if (model->sourceStamp == -1) continue;
        if (model->name.CompareNoCaseLimited(prefix.Text(), prefix.Length()) != 0) continue;
        WriteModelBlock(f, model);
    }
    hxLib::fileService->CloseFile(f);
    // Runs after the close, since it works from the file's name and needs the text complete on
    // disk.
    if (BinaryWriteOn()) hxLexer::WriteBinaryFile(fileName.Text());
}

bool hxCollisionModelManagerLocal::WriteCollisionModelForMapEntity(const hxMapEntity* mapEnt, const char* fileName,
                                                                   bool testTraceModel) {
    if (mapEnt == nullptr || fileName == nullptr) return false;
    PrepareWorkLists();
    // Without a map file BuildEntityModel makes a model outside the models list, so this method
    // owns it and must delete it on the paths after this point. The work lists have to be prepared
    // around the call.
    hxCollisionModelLocal* model = BuildEntityModel(nullptr, mapEnt, 0);
    ReleaseWorkLists();
    if (model == nullptr) return false;
    model->name = fileName;
    hxStr name = fileName;
    name.ReplaceExtension(CM_FILE_EXT);
    hxLib::commonService->Printf("writing %s\n", name.Text());
    hxFile* f = hxLib::fileService->OpenFileWrite(name.Text(), "fs_devpath", false);
    if (f == nullptr) {
        hxLib::commonService->Printf("hxCollisionModelManagerLocal::WriteCollisionModelForMapEntity: Error opening file %s\n",
                                     name.Text());
        delete model;
        return false;
    }
    f->WriteFloatString("%s \"%s\"\n\n", CM_FILEID, CM_FILEVERSION);
    // With 0 as CRC the file is accepted only by a caller that passes 0 to LoadCollisionModelFile.
    f->WriteFloatString("%u\n\n", 0u);
    WriteModelBlock(f, model);
    hxLib::fileService->CloseFile(f);
    if (BinaryWriteOn()) hxLexer::WriteBinaryFile(name.Text());
    if (testTraceModel) {
        hxTraceModel trm;
        TrmFromModelLocal(model, trm);
    }
    delete model;
    return true;
}

namespace {

// Reads one collisionModel block. model stays null until Model allocates it, and after a failure
// it points to a half-filled model that the caller resets.
struct hxCMParse {
    hxCollisionModelManagerLocal* self;
    hxCollisionModelLocal* model;
    hxCMReader& in;
    hxLexer& src;

    bool Nodes(hxCollisionNode* node, int depth) {
        // Both limits guard against damaged files: the depth bounds the recursion, and a node line
        // takes more than four characters, so a file of 4000 bytes may not hold more than about
        // 1000 nodes.
        if (depth > MAX_NODE_DEPTH || model->nodeCount > in.fileLength / 4) return false;
        if (!src.RequireString("(")) return false;
        if (!in.Int(node->splitAxis) || !in.Float(node->splitValue) || !src.RequireString(")")) return false;
        if (node->splitAxis < -1 || node->splitAxis > 2) return false;
        if (node->splitAxis == -1) return true;
        for (int i = 0; i < 2; i++) {
            node->children[i] = model->AllocNode(model->nodeCount + 1 < 8 ? 8 : 256);
            // The child is linked and counted before its own line is read, so a failure leaves it
            // reachable from the root and the limit above sees it.
            node->children[i]->parent = node;
            model->nodeCount++;
            if (!Nodes(node->children[i], depth + 1)) return false;
        }
        return true;
    }

    bool Polygons() {
        int count, edgeCount;
        if (!in.Count(count) || !in.Count(edgeCount) || !src.RequireString("{")) return false;
        // Refuses a second polygons section, which would replace arrays that filed polygons point
        // into. The arrays have at least one entry even for a count of 0, so the pointer shows
        // that a section was read.
        if (model->polygons != nullptr) return false;
        model->polygonCapacity = count;
        model->polygonEdgeCapacity = edgeCount;
        model->polygons = new hxCollisionPolygon[count > 0 ? count : 1]();
        model->polygonEdges = new int[edgeCount > 0 ? edgeCount : 1]();
        hxToken token;
        while (true) {
            if (!src.ReadToken(&token)) return false;
            if (token == "}") return true;
            src.unreadToken(&token);
            int numEdges;
            // Fewer than three edges bound no face: such a polygon would collide as a whole plane.
            if (!in.Count(numEdges) || numEdges < 3 || numEdges > CM_MAX_POLYGON_EDGES) return false;
            // Subtracting keeps the sum from overflowing: with 12 edges declared and 10 used, a
            // polygon of 3 is refused because 3 > 2. The arrays never grow, so the pointers into
            // them stay valid.
            if (model->numPolygons >= count || numEdges > edgeCount - model->numPolygonEdges) return false;
            hxCollisionPolygon& p = model->polygons[model->numPolygons++];
            p.numEdges = numEdges;
            p.edges = model->polygonEdges + model->numPolygonEdges;
            model->numPolygonEdges += numEdges;
            if (!src.RequireString("(")) return false;
            for (int i = 0; i < numEdges; i++) {
                // INT32_MIN is tested first because std::abs of it is undefined. With 5 edges the
                // numbers -4 to 4 pass; without an earlier edges section none does.
                if (!in.Int(p.edges[i]) || p.edges[i] == INT32_MIN || std::abs(p.edges[i]) >= model->numEdges) return false;
            }
            if (!src.RequireString(")")) return false;
            hxVec3 normal;
            float dist;
            if (!in.Vec3(normal) || !in.Float(dist) || !in.Vec3(p.bounds[0]) || !in.Vec3(p.bounds[1])) return false;
            p.plane = hxPlane(normal, -dist);
            if (!src.ExpectTokenType(TOKEN_STRING, 0, &token)) return false;
            p.material = CMFindMaterial(token.Text(), true);
            p.contents = CMMaterialContents(p.material);
            for (int k = 0; k < 3; k++) p.texCoords[k].Set(0.0f, 0.0f);
            p.primitiveIndex = 0;
            p.visitStamp = 0;
            // The texture coordinates and the primitive index may be missing. An opening bracket
            // can only start the coordinates, as the next polygon starts with a number, so other
            // tokens are put back and the zeros set above remain.
            if (src.ReadToken(&token)) {
                if (token == "(") {
                    src.unreadToken(&token);
                    for (int k = 0; k < 3; k++) {
                        if (!src.ParseFloatArray(2, p.texCoords[k].ToFloatPtr())) return false;
                    }
                    if (!in.Int(p.primitiveIndex)) return false;
                } else {
                    src.unreadToken(&token);
                }
            }
            self->FileNode(model, model->root, &p);
        }
    }

    bool Brushes() {
        int count, planeCount;
        if (!in.Count(count) || !in.Count(planeCount) || !src.RequireString("{")) return false;
        if (model->brushes != nullptr) return false;
        model->brushCapacity = count;
        model->brushPlaneCapacity = planeCount;
        model->brushes = new hxCollisionBrush[count > 0 ? count : 1]();
        model->brushPlanes = new hxPlane[planeCount > 0 ? planeCount : 1]();
        hxToken token;
        while (true) {
            if (!src.ReadToken(&token)) return false;
            if (token == "}") return true;
            src.unreadToken(&token);
            int numPlanes;
            // A brush without planes would hold every point of its bounds.
            if (!in.Count(numPlanes) || numPlanes < 1) return false;
            if (model->numBrushes >= count || numPlanes > planeCount - model->numBrushPlanes) return false;
            hxCollisionBrush& b = model->brushes[model->numBrushes++];
            b.numPlanes = numPlanes;
            b.planes = model->brushPlanes + model->numBrushPlanes;
            model->numBrushPlanes += numPlanes;
            if (!src.RequireString("{")) return false;
            for (int i = 0; i < numPlanes; i++) {
                hxVec3 normal;
                float dist;
                if (!in.Vec3(normal) || !in.Float(dist)) return false;
                b.planes[i] = hxPlane(normal, -dist);
            }
            if (!src.RequireString("}")) return false;
            if (!in.Vec3(b.bounds[0]) || !in.Vec3(b.bounds[1])) return false;
            if (!src.ReadToken(&token)) return false;
            // Contents given as a number have no primitive index after them; contents given as
            // text do.
            if (token.type == TOKEN_NUMBER) {
                b.contents = token.GetIntValue();
                b.primitiveIndex = 0;
            } else {
                b.contents = ContentsFromString(token.Text());
                if (!in.Int(b.primitiveIndex)) return false;
            }
            b.material = nullptr;
            b.visitStamp = 0;
            self->FileNode(model, model->root, &b);
        }
    }

    bool Model(const char* fileModelName, uint32_t crc, const char* name) {
        hxStr modelName = fileModelName;
        if (hxStr::ComparePathsLimited(name, "maps/", 5) == 0) {
            // Undoes the cut made on writing: worldMap read from maps/foo.map becomes
            // maps/foo/worldMap.
            modelName = name;
            modelName.RemoveExtension();
            modelName.AppendText("/");
            modelName.AppendText(fileModelName);
        }
        model = self->AllocModelNamed(modelName.Text());
        model->sourceStamp = static_cast<int>(crc);
        model->refCount = 0;
        hxToken token;
        if (!src.ReadToken(&token)) return false;
        if (token.type == TOKEN_NUMBER) {
            model->numPrimitives = token.GetIntValue();
        } else {
            src.unreadToken(&token);
            model->numPrimitives = 0;
        }
        if (!src.RequireString("{")) return false;
        while (true) {
            if (!src.ReadToken(&token)) return false;
            if (token == "}") break;
            if (token == "vertices") {
                int count;
                if (!src.RequireString("{") || !in.Count(count) || model->vertices != nullptr) return false;
                model->vertices = new hxCollisionVertex[count > 0 ? count : 1]();
                model->vertexCapacity = count;
                for (int i = 0; i < count; i++) {
                    if (!in.Vec3(model->vertices[i].position)) return false;
                    model->numVertices++;
                }
                if (!src.RequireString("}")) return false;
            } else if (token == "edges") {
                int count;
                if (!src.RequireString("{") || !in.Count(count) || model->edges != nullptr) return false;
                model->edges = new hxCollisionEdge[count > 0 ? count : 1]();
                model->edgeCapacity = count;
                for (int i = 0; i < count; i++) {
                    hxCollisionEdge& e = model->edges[i];
                    int internal, useCount;
                    if (!src.RequireString("(") || !in.Int(e.vertexIndex[0]) || !in.Int(e.vertexIndex[1]) ||
                        !src.RequireString(")") || !in.Int(internal) || !in.Int(useCount)) {
                        return false;
                    }
                    for (int k = 0; k < 2; k++) {
                        // Needs the vertices section first; with numVertices still 0 no index
                        // passes.
                        if (e.vertexIndex[k] < 0 || e.vertexIndex[k] >= model->numVertices) return false;
                    }
                    e.internal = static_cast<uint16_t>(internal);
                    e.useCount = static_cast<uint16_t>(useCount);
                    model->internalEdgeCount += e.internal;
                    model->numEdges++;
                }
                if (!src.RequireString("}")) return false;
            } else if (token == "nodes") {
                if (!src.RequireString("{") || model->root != nullptr) return false;
                model->root = model->AllocNode(8);
                model->nodeCount = 1;
                if (!Nodes(model->root, 0) || !src.RequireString("}")) return false;
            } else if (token == "polygons") {
                // FileNode needs a tree to file into, so the nodes section has to come first.
                if (model->root == nullptr || !Polygons()) return false;
            } else if (token == "brushes") {
                if (model->root == nullptr || !Brushes()) return false;
            } else {
                src.Error("ParseCollisionModel: bad token \"%s\"", token.Text());
            }
        }
        if (model->root == nullptr) {
            model->root = model->AllocNode(8);
            model->nodeCount = 1;
        }
        // The file has neither edge normals nor model bounds, so both are worked out from what was
        // read.
        self->ComputeEdgeNormals(model);
        self->FinishModelBounds(model);
        return true;
    }
};

}  // namespace

bool hxCollisionModelManagerLocal::LoadCollisionModelFile(const char* name, uint32_t crc) {
    hxStr fileName = name;
    fileName.ReplaceExtension(CM_FILE_EXT);
    // Without a buffer the call gives only the length, which later limits the counts; a missing or
    // empty file ends here quietly.
    const int fileLength = hxLib::fileService->ReadFile(fileName.Text(), nullptr, nullptr);
    if (fileLength <= 0) return false;
    hxLexer src(fileName.Text(), CM_LEXER_FLAGS, false);
    if (!src.IsLoaded()) return false;
    hxToken token;
    if (!src.ExpectTokenType(TOKEN_NAME, 0, &token) || token != CM_FILEID) {
        hxLib::commonService->DeveloperWarning("%s is not an CM file.", fileName.Text());
        return false;
    }
    if (!src.ReadToken(&token) || token != CM_FILEVERSION) {
        hxLib::commonService->DeveloperWarning("%s has version %s instead of %s", fileName.Text(), token.Text(), CM_FILEVERSION);
        return false;
    }
    if (!src.ReadToken(&token) || token.type != TOKEN_NUMBER || (token.subtype & NUMBER_INTEGER) == 0) {
        hxLib::commonService->DeveloperWarning("%s has no map file CRC", fileName.Text());
        return false;
    }
    // Unsigned conversion, as a CRC such as 4000000000 does not fit an int.
    const uint32_t fileCRC = static_cast<uint32_t>(std::strtoul(token.Text(), nullptr, 0));
    // A crc of 0 means the caller has nothing to compare with and takes the file at any stamp.
    if (crc != 0 && crc != fileCRC) {
        hxLib::commonService->Printf("%s is out of date\n", fileName.Text());
        return false;
    }
    hxCMReader in{src, fileLength};
    while (src.ReadToken(&token)) {
        if (token == "collisionModel") {
            if (!src.ExpectTokenType(TOKEN_STRING, 0, &token)) return false;
            hxCMParse parse{this, nullptr, in, src};
            if (!parse.Model(token.Text(), crc, name)) {
                // A file that breaks its own limits is treated like a stale one: the caller builds.
                if (parse.model != nullptr) ResetModel(parse.model);
                return false;
            }
            continue;
        }
        src.Error("hxCollisionModelManagerLocal::LoadCollisionModelFile: bad token \"%s\"", token.Text());
    }
    return true;
}
