// The Maya ASCII reader: mesh nodes with their triangles, positions placed in world space through
// their parent transforms, and a material for each mesh whose shading engine has a file texture.
// Only the statements and node types the surface conversion needs are understood.
#include "renderer/model/ModelImport.h"

#include "baselib/Exception.h"
#include "baselib/Lib.h"
#include "baselib/text/Parser.h"
#include "baselib/text/Str.h"
#include "baselib/text/Token.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

hxCommon* Common() { return hxLib::commonService; }

// Byte limits for stored names and paths. Longer text is cut by Cut, not refused.
constexpr size_t kMaxName = 127;
constexpr size_t kMaxPath = 1023;

// State of the one parse in progress. The helpers below reach it through the single global, so
// parses must not nest or run on two threads at once.
struct MaParse {
    bool verbose = false;
    const char* source = "";
    size_t textLength = 0;
    hxMaModel* model = nullptr;
    hxMaObject* currentObject = nullptr;
};

MaParse ma;

// The format must hold exactly one %s, which receives the source name. A long name is truncated to
// the buffer rather than overrunning it.
[[noreturn]] void Throw(const char* fmt) {
    char text[1400];
    std::snprintf(text, sizeof(text), fmt, ma.source);
    throw hxException(text);
}

std::string Cut(const char* text, size_t limit) {
    const size_t n = std::strlen(text);
    return std::string(text, n < limit ? n : limit);
}

bool Is(const hxToken& token, const char* text) { return token.CompareNoCase(text) == 0; }

// These statements close a node's attribute list. The loops that test for them put the token back,
// so the main loop in Ma_ParseText still gets to dispatch it.
bool EndsNode(const hxToken& token) {
    return Is(token, "createNode") || Is(token, "connectAttr") || Is(token, "select");
}

struct NodeFlags {
    std::string name;
    std::string parent;
};

// Consumes the rest of a createNode statement up to its ";". For -n "pCube1" -p "group1"; the
// result is name "pCube1" and parent "group1"; a flag that is absent leaves its string empty.
NodeFlags ReadNodeFlags(hxParser& parser) {
    NodeFlags flags;
    hxToken token;
    while (parser.ReadToken(&token)) {
        if (hxStr::Compare(token.Text(), ";") == 0) break;
        // Tokens other than a dash are passed over, which also drops the values of flags that
        // aren't wanted here.
        if (hxStr::Compare(token.Text(), "-") != 0) continue;
        if (!parser.ReadToken(&token)) break;
        if (Is(token, "n") || Is(token, "p")) {
            const bool isName = Is(token, "n");
            hxToken value;
            if (!parser.ReadToken(&value)) break;
            (isName ? flags.name : flags.parent) = Cut(value.Text(), kMaxName);
        }
    }
    return flags;
}

// A vector of a transform attribute, (x, y, z) stored as (x, z, y).
hxVec3 ReadTransformVector(hxParser& parser) {
    // The type word stands between the attribute name and its numbers, so parsing has to start
    // after it.
    if (!parser.SkipPastString("double3")) Throw("Maya Loader '%s': Invalid Vec3");
    const float x = parser.ParseFloat();
    const float y = parser.ParseFloat();
    const float z = parser.ParseFloat();
    return hxVec3(x, z, y);
}

// Reads tokens until the next node-ending statement, handing each "setAttr" to the handler.
template <typename Handler>
void ReadNodeStatements(hxParser& parser, Handler&& handler) {
    // The handler consumes its own statement. Whatever it leaves unread is passed over token by
    // token until the next "setAttr" or node end.
    hxToken token;
    while (parser.ReadToken(&token)) {
        if (EndsNode(token)) {
            parser.UnreadToken(&token);
            return;
        }
        if (Is(token, "setAttr")) handler();
    }
}

// Builds one transform and registers it by name. The model's owned list keeps it alive while the
// name map, child transforms and meshes hold plain pointers to it.
void ReadTransform(hxParser& parser, const NodeFlags& flags) {
    auto transform = std::make_unique<hxMaTransform>();
    ReadNodeStatements(parser, [&]() {
        hxToken name;
        if (!parser.ReadToken(&name)) return;
        if (hxStr::CompareNoCase(name.Text(), ".t") == 0) {
            transform->translate = ReadTransformVector(parser);
            // With the swap already done, this turns a file translation (1, 2, 3) into (1, -3, 2),
            // the same axes FileVector gives points. Rotation needs no negation because
            // ApplyTransform picks its turning directions to match, and scale has no direction to
            // flip.
            transform->translate.y = -transform->translate.y;
        } else if (hxStr::CompareNoCase(name.Text(), ".r") == 0) {
            transform->rotate = ReadTransformVector(parser);
        } else if (hxStr::CompareNoCase(name.Text(), ".s") == 0) {
            transform->scale = ReadTransformVector(parser);
        } else {
            parser.SkipRestOfLine();
        }
    });
    // The parent is found only if its node came earlier in the text; otherwise the link stays as
    // constructed.
    auto parent = ma.model->transforms.find(flags.parent);
    if (parent != ma.model->transforms.end()) transform->parent = parent->second;
    // A repeated name redirects later lookups to the newer transform. Pointers already taken to
    // the older one stay valid, because the owned list still holds it.
    ma.model->transforms[flags.name] = transform.get();
    ma.model->ownedTransforms.push_back(std::move(transform));
}

// Both ends are inclusive. When valid is false the attribute name had no usable bracket, and
// callers ignore the statement.
struct IndexRange {
    bool valid = false;
    int first = 0;
    int last = 0;
};

// The index range in an attribute name such as ".vt[0:7]" or ".uvst[0].uvsp[0:3]".
IndexRange ReadRange(const char* attribute, const char* label, bool uvSet) {
    IndexRange range;
    hxParser names(static_cast<int>(LEXF_NO_STRING_JOINING));
    if (!names.loadMemory(attribute, static_cast<int>(std::strlen(attribute)), label)) return range;
    // In ".uvst[0].uvsp[0:3]" the first bracket holds the set number, so the search must pass
    // "uvsp" before looking for "[".
    if (uvSet && !names.SkipPastString("uvsp")) return range;
    if (!names.SkipPastString("[")) return range;
    range.first = names.ParseInt();
    hxToken token;
    // For ".vt[5]" the token after 5 is "]", so first and last are both 5. For ".vt[0:7]" it is
    // the colon, and the next integer, 7, becomes last.
    if (names.ReadToken(&token) && hxStr::Compare(token.Text(), "]") == 0) {
        range.last = range.first;
    } else {
        range.last = names.ParseInt();
    }
    range.valid = true;
    return range;
}

// Steps over an optional -type "float3" style prefix. A dash may instead be the sign of the first
// number, so if "type" doesn't follow, the word and then the dash are put back and the value keeps
// its minus.
void SkipOptionalType(hxParser& parser, const char* type) {
    hxToken dash;
    if (!parser.ReadToken(&dash)) return;
    if (hxStr::Compare(dash.Text(), "-") == 0) {
        hxToken word;
        if (parser.ReadToken(&word)) {
            if (Is(word, "type")) {
                parser.SkipPastString(type);
                return;
            }
            parser.UnreadToken(&word);
        }
    }
    parser.UnreadToken(&dash);
}

// A count from the file can't exceed the text: each element takes some of it.
size_t CheckedCount(int count) {
    if (count < 0 || static_cast<size_t>(count) > ma.textLength) Throw("Maya Loader '%s': Invalid element count.");
    return static_cast<size_t>(count);
}

// The first statement for an array fixes its size; later ones pass through and their count is
// ignored. So -s 200 ".vt[0:165]" makes 200 elements, and a following ".vt[166:199]" needs no -s.
// A first statement without a count makes an empty array, whose indexes are then refused.
template <typename T>
void AllocateOnce(std::vector<T>& array, bool& allocated, int count, const T& value) {
    if (allocated) return;
    array.assign(CheckedCount(count), value);
    allocated = true;
}

// Last is inclusive, so it must be below size: with 8 elements, 0:7 passes and 0:8 throws. An
// empty array refuses any range.
void CheckRange(const IndexRange& range, size_t size) {
    if (range.first < 0 || range.last < range.first || static_cast<size_t>(range.last) >= size) {
        Throw("Maya Loader '%s': Index out of range.");
    }
}

uint8_t ColorByte(float c) {
    const float scaled = c * 255.0f;
    // Written as a negated test so that NaN also becomes 0. The result is truncated, not rounded:
    // 0.5 gives 127.5 and so 127.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<uint8_t>(static_cast<int>(scaled));
}

// Turns the file's Y-up axes into Z-up ones: (1, 2, 3) becomes (1, -3, 2). This is a pure
// rotation, so it doesn't mirror the mesh; the winding is reversed separately in CompleteMesh.
hxVec3 FileVector(hxParser& parser) {
    const float x = parser.ParseFloat();
    const float y = parser.ParseFloat();
    const float z = parser.ParseFloat();
    return hxVec3(x, -z, y);
}

// Each "f" moves on to the next face, and the "mu", "mf" and "fc" records after it fill that same
// face. The loop runs on to the node's end, through further setAttr statements, so a second face
// statement continues the numbering: after faces 0 to 499 the next "f" is 500.
void ReadFaces(hxParser& parser, hxMaObject& object, const IndexRange& range) {
    // Starts one before the range because "f" increments first. With a range starting at 0, a
    // record that comes before any "f" finds face -1 and is refused by current().
    int face = range.first - 1;
    auto current = [&]() -> hxMaFace& {
        if (face < 0 || static_cast<size_t>(face) >= object.faces.size()) Throw("Maya Loader '%s': Index out of range.");
        return object.faces[static_cast<size_t>(face)];
    };
    hxToken token;
    while (parser.ReadToken(&token)) {
        if (EndsNode(token)) {
            parser.UnreadToken(&token);
            return;
        }
        if (hxStr::Compare(token.Text(), "f") == 0) {
            if (parser.ParseInt() != 3) Throw("Maya Loader '%s': Face is not a triangle.");
            face++;
            hxMaFace& f = current();
            // The indexes are signed: a negative one means the edge is walked backwards.
            // CompleteMesh decodes them into vertexes.
            for (int k = 0; k < 3; k++) f.edgeIndexes[k] = parser.ParseInt();
            // -1 marks a corner without a color until an "fc" record replaces it.
            for (int k = 0; k < 3; k++) f.colorIndexes[k] = -1;
        } else if (hxStr::Compare(token.Text(), "mu") == 0 || hxStr::Compare(token.Text(), "mf") == 0) {
            // "mu" has a UV set number before its count and "mf" has none: "mu 0 3 4 5 6" and "mf
            // 3 4 5 6" both store 4, 5, 6. The set number is dropped, so the last set read for a
            // face wins.
            if (hxStr::Compare(token.Text(), "mu") == 0) parser.ParseInt();
            if (parser.ParseInt() != 3) Throw("Maya Loader '%s': Invalid texture coordinates.");
            hxMaFace& f = current();
            for (int k = 0; k < 3; k++) f.tvertexIndexes[k] = parser.ParseInt();
        } else if (hxStr::Compare(token.Text(), "fc") == 0) {
            if (parser.ParseInt() != 3) Throw("Maya Loader '%s': Invalid vertex color.");
            hxMaFace& f = current();
            for (int k = 0; k < 3; k++) f.colorIndexes[k] = parser.ParseInt();
        }
    }
}

// Handles one setAttr of a mesh, such as -s 8 ".vt[0:7]". The optional -s gives the array's full
// size; without it count stays 0, which is enough once the array exists.
void ReadMeshAttribute(hxParser& parser, hxMaObject& object) {
    int count = 0;
    hxToken name;
    if (!parser.ReadToken(&name)) return;
    if (hxStr::Compare(name.Text(), "-") == 0) {
        if (!parser.ReadToken(&name)) return;
        if (hxStr::CompareNoCase(name.Text(), "s") == 0) {
            count = parser.ParseInt();
            if (!parser.ReadToken(&name)) return;
        }
    }
    // This points into the token's own text, so name must not be read into again while attribute
    // is in use.
    const char* attribute = name.Text();
    auto has = [&](const char* part) { return std::strstr(attribute, part) != nullptr; };
    if (has(".vt")) {
        const IndexRange range = ReadRange(attribute, "VertexHeader", false);
        if (!range.valid) return;
        // Allocation must come before the range check, or the first statement would be tested
        // against an empty array.
        AllocateOnce(object.vertexes, object.hasVertexes, count, hxVec3(0.0f, 0.0f, 0.0f));
        CheckRange(range, object.vertexes.size());
        for (int i = range.first; i <= range.last; i++) object.vertexes[static_cast<size_t>(i)] = FileVector(parser);
    } else if (has(".ed")) {
        const IndexRange range = ReadRange(attribute, "EdgeHeader", false);
        if (!range.valid) return;
        AllocateOnce(object.edges, object.hasEdges, count, hxVec3(0.0f, 0.0f, 0.0f));
        CheckRange(range, object.edges.size());
        for (int i = range.first; i <= range.last; i++) {
            hxVec3& e = object.edges[static_cast<size_t>(i)];
            // Not a position, so the axes stay as read: x and y are the two end vertex indexes,
            // and z is the flag CompleteMesh compares with 1 to find smooth edges.
            e.x = parser.ParseFloat();
            e.y = parser.ParseFloat();
            e.z = parser.ParseFloat();
        }
    } else if (has(".pt")) {
        const IndexRange range = ReadRange(attribute, "VertexTransformHeader", false);
        if (!range.valid) return;
        if (!object.hasTweaks) {
            // A first statement without a count gets room for one tweak, which suits a single
            // ".pt[5]".
            object.tweakCapacity = CheckedCount(count < 1 ? 1 : count);
            object.hasTweaks = true;
        }
        SkipOptionalType(parser, "float3");
        // The upper bound isn't tested here; CompleteMesh checks each index against the vertexes
        // once the whole node has been read.
        if (range.first < 0 || range.last < range.first) Throw("Maya Loader '%s': Index out of range.");
        for (int i = range.first; i <= range.last; i++) {
            // More tweaks than the first statement made room for are refused.
            if (object.tweaks.size() >= object.tweakCapacity) Throw("Maya Loader '%s': Too many vertex tweaks.");
            object.tweaks.push_back({FileVector(parser), i});
        }
    } else if (has(".n")) {
        const IndexRange range = ReadRange(attribute, "NormalHeader", false);
        if (!range.valid) return;
        AllocateOnce(object.normals, object.hasNormalList, count, hxVec3(0.0f, 0.0f, 0.0f));
        SkipOptionalType(parser, "float3");
        CheckRange(range, object.normals.size());
        for (int i = range.first; i <= range.last; i++) {
            hxVec3 n = FileVector(parser);
            const float squared = n.x * n.x + n.y * n.y + n.z * n.z;
            // Brings the normal to unit length; a zero vector stays zero rather than being divided
            // by zero.
            if (squared != 0.0f) n = n * (1.0f / std::sqrt(squared));
            object.normals[static_cast<size_t>(i)] = n;
        }
        object.hasNormals = true;
        // CompleteMesh hands the normals out in list order, starting from this cursor.
        object.nextNormal = 0;
    } else if (has(".fc")) {
        const IndexRange range = ReadRange(attribute, "FaceHeader", false);
        if (!range.valid) return;
        AllocateOnce(object.faces, object.hasFaces, count, hxMaFace());
        ReadFaces(parser, object, range);
    } else if (has(".clr")) {
        const IndexRange range = ReadRange(attribute, "ColorHeader", false);
        if (!range.valid) return;
        AllocateOnce(object.colors, object.hasColors, count, std::array<uint8_t, 4>{255, 255, 255, 255});
        CheckRange(range, object.colors.size());
        for (int i = range.first; i <= range.last; i++) {
            for (int k = 0; k < 4; k++) object.colors[static_cast<size_t>(i)][static_cast<size_t>(k)] = ColorByte(parser.ParseFloat());
        }
    } else if (has(".uvst")) {
        // This attribute belongs to the UV set but holds no coordinates, so it must be caught
        // before the range is parsed.
        if (has("uvsn")) {
            parser.SkipRestOfLine();
            return;
        }
        const IndexRange range = ReadRange(attribute, "TextureCoordHeader", true);
        if (!range.valid) return;
        AllocateOnce(object.tvertexes, object.hasTVertexes, count, hxVec2(0.0f, 0.0f));
        SkipOptionalType(parser, "float2");
        CheckRange(range, object.tvertexes.size());
        for (int i = range.first; i <= range.last; i++) {
            const float u = parser.ParseFloat();
            const float v = parser.ParseFloat();
            // Flips v so that it runs from the opposite edge of the image: 0.25 becomes 0.75.
            object.tvertexes[static_cast<size_t>(i)] = hxVec2(u, 1.0f - v);
        }
    } else {
        parser.SkipRestOfLine();
    }
}

// A float from the file as an index; values no index can have give -1.
int AsIndex(float f) { return f >= 0.0f && f < 2.0e9f ? static_cast<int>(f) : -1; }

// The negated test refuses NaN along with negatives. With 8 vertexes, 7.0 gives 7 and 8.0 throws.
int CheckedVertex(const hxMaObject& object, float edgeValue) {
    // Edge values are stored as floats; out-of-range values are refused before the conversion.
    if (!(edgeValue >= 0.0f) || edgeValue >= static_cast<float>(object.vertexes.size())) {
        Throw("Maya Loader '%s': Index out of range.");
    }
    return static_cast<int>(edgeValue);
}

// Turns the raw arrays into usable faces. The order matters: normals need the vertex indexes found
// from the edges, and must be handed out in the file's corner order, before the winding is
// reversed.
void CompleteMesh(hxMaObject& object, const NodeFlags& flags) {
    for (hxMaFace& face : object.faces) {
        for (int j = 0; j < 3; j++) {
            const int e = face.edgeIndexes[j];
            // A backward edge is stored as -(index + 1), so -1 is edge 0 and -3 is edge 2. Adding
            // 1 before negating keeps the smallest int from overflowing.
            const int edge = e >= 0 ? e : -(e + 1);
            if (edge < 0 || static_cast<size_t>(edge) >= object.edges.size()) Throw("Maya Loader '%s': Index out of range.");
            const hxVec3& ed = object.edges[static_cast<size_t>(edge)];
            // The corner is the vertex where the edge starts as walked: its x end going forward,
            // its y end going backward.
            face.vertexIndexes[j] = CheckedVertex(object, e >= 0 ? ed.x : ed.y);
        }
    }
    if (object.hasNormals) {
        for (size_t f = 0; f < object.faces.size(); f++) {
            hxMaFace& face = object.faces[f];
            for (int j = 0; j < 3; j++) {
                const int vertex = face.vertexIndexes[j];
                // A corner is smooth if one of this face's smooth edges touches its vertex.
                // AsIndex yields -1 for unusable values, which never equals a checked vertex
                // index.
                bool smooth = false;
                for (int k = 0; k < 3; k++) {
                    const int e = face.edgeIndexes[k];
                    const hxVec3& ed = object.edges[static_cast<size_t>(e >= 0 ? e : -(e + 1))];
                    if (ed.z == 1.0f && (AsIndex(ed.x) == vertex || AsIndex(ed.y) == vertex)) smooth = true;
                }
                bool copied = false;
                if (smooth) {
                    // Looks back from the nearest earlier face for one sharing the vertex and
                    // reuses its normal. The decrement inside the test lets the unsigned index
                    // stop at 0, and face 0 has nothing to search.
                    for (size_t g = f; g-- > 0 && !copied;) {
                        const hxMaFace& earlier = object.faces[g];
                        for (int k = 0; k < 3; k++) {
                            if (earlier.vertexIndexes[k] == vertex) {
                                face.vertexNormals[j] = earlier.vertexNormals[k];
                                copied = true;
                                break;
                            }
                        }
                    }
                }
                // A copied normal takes no entry from the list. Advancing the cursor here would
                // shift the normals of the corners that follow.
                if (copied) continue;
                if (object.nextNormal >= static_cast<int>(object.normals.size())) Throw("Maya Loader '%s': Invalid Normals Index.");
                face.vertexNormals[j] = object.normals[static_cast<size_t>(object.nextNormal++)];
            }
        }
    }
    for (hxMaFace& face : object.faces) {
        // Exchanging corners 1 and 2 reverses the winding. The four per-corner arrays must move
        // together; edgeIndexes stays in file order, so it no longer lines up with the corners
        // afterwards.
        std::swap(face.vertexIndexes[1], face.vertexIndexes[2]);
        std::swap(face.vertexNormals[1], face.vertexNormals[2]);
        std::swap(face.tvertexIndexes[1], face.tvertexIndexes[2]);
        std::swap(face.colorIndexes[1], face.colorIndexes[2]);
    }
    for (const hxMaTweak& tweak : object.tweaks) {
        if (tweak.vertex < 0 || static_cast<size_t>(tweak.vertex) >= object.vertexes.size()) {
            Throw("Maya Loader '%s': Index out of range.");
        }
        // Offsets are added, so several tweaks of one vertex accumulate. They apply in the mesh's
        // own space, before Ma_ParseText runs the transforms.
        object.vertexes[static_cast<size_t>(tweak.vertex)] += tweak.offset;
    }
    if (ma.verbose) {
        Common()->Printf("MESH %s - parent %s\n", object.name.c_str(), flags.parent.c_str());
        Common()->Printf("\tverts:%d\n", static_cast<int>(object.vertexes.size()));
        Common()->Printf("\tfaces:%d\n", static_cast<int>(object.faces.size()));
    }
}

// The object joins the model before it is filled, so the model frees it if a later step throws.
// Being held by pointer, it doesn't move when the objects list grows.
void ReadMesh(hxParser& parser, const NodeFlags& flags) {
    ma.model->objects.push_back(std::make_unique<hxMaObject>());
    hxMaObject& object = *ma.model->objects.back();
    ma.currentObject = &object;
    auto parent = ma.model->transforms.find(flags.parent);
    if (parent != ma.model->transforms.end()) object.transform = parent->second;
    object.name = flags.name;
    ReadNodeStatements(parser, [&]() { ReadMeshAttribute(parser, object); });
    CompleteMesh(object, flags);
}

void ReadFileNode(hxParser& parser, const NodeFlags& flags) {
    ReadNodeStatements(parser, [&]() {
        hxToken name;
        if (!parser.ReadToken(&name)) return;
        if (std::strstr(name.Text(), ".ftn") == nullptr) {
            parser.SkipRestOfLine();
            return;
        }
        parser.SkipPastString("string");
        hxToken path;
        if (!parser.ReadToken(&path)) return;
        // The path may be wrapped in parentheses; the token after the opening one is then the
        // path.
        if (hxStr::Compare(path.Text(), "(") == 0 && !parser.ReadToken(&path)) return;
        auto node = std::make_unique<hxMaFileNode>();
        node->name = flags.name;
        node->path = Cut(path.Text(), kMaxPath);
        // If the node sets its path more than once, the name leads to the last one read.
        ma.model->fileNodes[flags.name] = node.get();
        ma.model->ownedFileNodes.push_back(std::move(node));
    });
}

// Flags are read before the type is examined, since the statement must be consumed for any node.
// Attributes of types not handled here are passed over by the main loop.
void CreateNode(hxParser& parser) {
    hxToken type;
    if (!parser.ReadToken(&type)) return;
    const NodeFlags flags = ReadNodeFlags(parser);
    if (Is(type, "transform")) {
        ReadTransform(parser, flags);
    } else if (Is(type, "mesh")) {
        ReadMesh(parser, flags);
    } else if (Is(type, "file")) {
        ReadFileNode(parser, flags);
    } else if (Is(type, "shadingEngine") || Is(type, "lambert") || Is(type, "phong") || Is(type, "blinn")) {
        // Shading engines and shaders share one map, and their attributes aren't read; what
        // matters is the links ConnectAttr adds later.
        auto node = std::make_unique<hxMaMaterialNode>();
        node->name = flags.name;
        ma.model->materialNodes[flags.name] = node.get();
        ma.model->ownedMaterialNodes.push_back(std::move(node));
    }
}

// Splits at the first dot, so "pCubeShape1.iog.og[0]" gives "pCubeShape1" and "iog.og[0]". A plug
// without a dot is refused.
void SplitPlug(const char* plug, std::string& node, std::string& attribute) {
    const char* dot = std::strchr(plug, '.');
    if (dot == nullptr) Throw("Maya Loader '%s': Invalid Connect Attribute.");
    node.assign(plug, static_cast<size_t>(dot - plug));
    attribute = dot + 1;
}

// Records the links from mesh to texture. With file1.oc to lambert2.c, lambert2.oc to
// lambert2SG.ss and a mesh's iog to lambert2SG.dsm, ResolveMaterial can walk lambert2SG, lambert2,
// file1. Both ends must already have been read; links to unknown nodes are ignored.
void ConnectAttr(hxParser& parser) {
    hxToken source;
    hxToken destination;
    if (!parser.ReadToken(&source) || !parser.ReadToken(&destination)) return;
    std::string srcNode, srcAttr, dstNode, dstAttr;
    SplitPlug(source.Text(), srcNode, srcAttr);
    SplitPlug(destination.Text(), dstNode, dstAttr);
    hxMaModel& model = *ma.model;
    if (srcAttr.find("oc") != std::string::npos) {
        auto dst = model.materialNodes.find(dstNode);
        if (dst != model.materialNodes.end()) {
            auto srcMaterial = model.materialNodes.find(srcNode);
            if (srcMaterial != model.materialNodes.end()) dst->second->connected = srcMaterial->second;
            auto srcFile = model.fileNodes.find(srcNode);
            if (srcFile != model.fileNodes.end()) dst->second->file = srcFile->second;
        }
    }
    // A mesh is tied to its shading engine by name, not pointer, and the name is looked up in
    // ResolveMaterial. If meshes share a name, the first one gets the link.
    if (srcAttr.find("iog") != std::string::npos) {
        for (auto& object : model.objects) {
            if (object->name == srcNode) {
                object->materialName = Cut(dstNode.c_str(), kMaxName);
                break;
            }
        }
    }
}

// Follows the connections from the mesh's shading engine to the first node with a file and returns
// the index of a new material, or -1 if there is none. Two meshes using one texture get separate
// entries.
int ResolveMaterial(const hxMaObject& object) {
    hxMaModel& model = *ma.model;
    auto found = model.materialNodes.find(object.materialName);
    if (found == model.materialNodes.end()) return -1;
    // A cycle of connections ends after as many steps as there are nodes.
    const hxMaMaterialNode* node = found->second;
    for (size_t steps = 0; node != nullptr && steps <= model.ownedMaterialNodes.size(); steps++, node = node->connected) {
        if (node->file == nullptr) continue;
        auto material = std::make_unique<hxMaMaterial>();
        hxFileSystem* files = hxLib::fileService;
        // Without a file service the material is still made, with an empty name.
        const char* relative = files != nullptr ? files->OSPathToRelativePath(node->file->path.c_str()) : "";
        material->name = Cut(relative != nullptr ? relative : "", kMaxName);
        model.materials.push_back(std::move(material));
        return static_cast<int>(model.materials.size()) - 1;
    }
    return -1;
}

// Applies scale, then rotation, then translation, with angles in degrees. The stored rotation is
// (x, z, y) of the file, so turning by r0, r2, r1 follows the file's X, Y, Z order.
hxVec3 ApplyTransform(const hxMaTransform& t, hxVec3 p) {
    constexpr float kToRadians = 0.0174532924f;
    p.x *= t.scale.x;
    p.y *= t.scale.y;
    p.z *= t.scale.z;
    const float r0 = t.rotate.x * kToRadians;
    const float r1 = t.rotate.y * kToRadians;
    const float r2 = t.rotate.z * kToRadians;
    // Both results need the old y and z, so neither may be written back until both are computed.
    // The two turns below follow the same pattern.
    float y = std::cos(r0) * p.y - std::sin(r0) * p.z;
    float z = std::sin(r0) * p.y + std::cos(r0) * p.z;
    p.y = y;
    p.z = z;
    float x = std::cos(r2) * p.x - std::sin(r2) * p.y;
    y = std::sin(r2) * p.x + std::cos(r2) * p.y;
    p.x = x;
    p.y = y;
    // A positive angle carries x toward +z: at 90 degrees (1, 0, 0) becomes (0, 0, 1). That is the
    // file's turn from X to Y, as the file's Y is stored in z.
    x = std::cos(r1) * p.x - std::sin(r1) * p.z;
    z = std::sin(r1) * p.x + std::cos(r1) * p.z;
    p.x = x;
    p.z = z;
    return p + t.translate;
}

// Resets the global state on return and on a throw alike, so no pointer to a finished or freed
// model is left in it.
struct ParseScope {
    ~ParseScope() { ma = MaParse(); }
};

}  // namespace

// The caller owns the result and releases it with Ma_FreeModel. Null or empty text gives an empty
// model; malformed content throws, and the unfinished model is freed on the way out.
hxMaModel* Ma_ParseText(const char* text, const char* sourceName, bool verbose) {
    ParseScope scope;
    ma = MaParse();
    ma.verbose = verbose;
    ma.source = sourceName != nullptr ? sourceName : "";
    ma.textLength = text != nullptr ? std::strlen(text) : 0;
    auto model = std::make_unique<hxMaModel>();
    model->materials.reserve(32);
    model->objects.reserve(32);
    ma.model = model.get();
    hxParser parser(static_cast<int>(LEXF_NO_STRING_JOINING));
    if (ma.textLength > 0 && !parser.loadMemory(text, static_cast<int>(ma.textLength), ma.source)) return model.release();
    if (ma.textLength > 0) {
        hxToken token;
        while (parser.ReadToken(&token)) {
            if (Is(token, "createNode")) {
                CreateNode(parser);
            } else if (Is(token, "connectAttr")) {
                ConnectAttr(parser);
            }
        }
    }
    // Waits until the whole text is read, because the connections that lead to a texture may come
    // after the mesh.
    for (auto& object : model->objects) object->materialRef = ResolveMaterial(*object);
    for (auto& object : model->objects) {
        // A chain deeper than the transforms there are has a cycle: stop there.
        for (hxVec3& p : object->vertexes) {
            // Goes from the mesh's own transform outward to the root, so each parent acts on a
            // point already placed in that parent's space. The step count restarts for each point.
            size_t steps = 0;
            for (const hxMaTransform* t = object->transform; t != nullptr && steps <= model->ownedTransforms.size();
                 t = t->parent, steps++) {
                p = ApplyTransform(*t, p);
            }
        }
    }
    return model.release();
}

hxMaModel* Ma_LoadModel(const char* fileName) {
    // Stays null if the reader never calls back. The time stamp is set in the callback because
    // parsing text alone doesn't supply one.
    hxMaModel* model = nullptr;
    R_ReadImportedModelText(fileName, [&](const char* text, uint32_t timeStamp) {
        model = Ma_ParseText(text, fileName, false);
        if (model != nullptr) model->timeStamp = timeStamp;
    });
    return model;
}

// Accepts null, for which delete does nothing.
void Ma_FreeModel(hxMaModel* model) { delete model; }
