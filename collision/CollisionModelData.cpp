// The collision model's records and bookkeeping: models and their freeing, the filing of polygons
// and brushes into the node tree, the content names, the console variables and the accessors.
#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "baselib/text/Lexer.h"
#include "baselib/text/Token.h"
#include "collision/CollisionMaterial.h"
#include "collision/CollisionModelLocal.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"

#include <cstring>
#include <new>
#include <type_traits>

// ---- content names ----

namespace {

// Two parallel tables; the zero of "itemclip" ends every walk over the values, and the second
// "solid" pairs the name with a bit that has no name of its own.
const char* contentNames[] = {
    "none", "solid", "opaque", "water", "playerclip", "monsterclip", "moveableclip", "ikclip",
    "blood", "body", "corpse", "trigger", "aas_solid", "aas_obstacle", "flashlight_trigger",
    "sightClip", "largeShotClip", "solid", "notacticalfeatures", "vehicleclip", "flyclip",
    "shotClip", "itemclip", nullptr,
};
// Entries pair with contentNames by index, so a name and its value are added or moved together.
// "opaque" carries two bits, and one of them, 0x10000, is also the whole value of "sightClip".
const int contentValues[] = {
    -1, 0x1, 0x10002, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x400, 0x1000, 0x2000, 0x4000,
    0x8000, 0x10000, 0x20000, 0x40000, 0x80000, 0x400000, 0x200, 0x800000, 0,
};
// The names have one entry more than the values, for the closing null pointer. The two counts
// catch an addition made to one table only, which would shift the pairing or run a walk past its
// end.
static_assert(sizeof(contentNames) / sizeof(contentNames[0]) == 24);
static_assert(sizeof(contentValues) / sizeof(contentValues[0]) == 23);

// Calls back once per table entry with the command's own name and a content name, so "none" is
// offered too and "solid" comes twice.
void ArgCompletion_ContentName(const hxCmdArgs& args, hxCompletionCallback callback) {
    for (int i = 0; contentNames[i] != nullptr; i++) {
        hxStr line = args.Argv(0);
        line.AppendText(" ");
        line.AppendText(contentNames[i]);
        // The text belongs to a string that dies at the end of this pass, so a receiver that wants
        // to keep it has to copy it.
        callback(line.Text());
    }
}

constexpr int CM_CVAR_FLAGS = CVF_STATIC | CVF_GAME;

}  // namespace

// The content names serve both as the variable's value list and, through the completion function,
// as its suggestions. The default "none" comes out as 0 from ContentsFromString.
hxCVar cm_drawMask("cm_drawMask", "none", CM_CVAR_FLAGS, "collision mask", contentNames, ArgCompletion_ContentName);
hxCVar cm_drawColor("cm_drawColor", "1 0 0 .5", CM_CVAR_FLAGS, "color used to draw the collision models");
hxCVar cm_drawFilled("cm_drawFilled", "0", CM_CVAR_FLAGS | CVF_BOOL, "draw filled polygons");
hxCVar cm_drawInternal("cm_drawInternal", "1", CM_CVAR_FLAGS | CVF_BOOL, "draw internal edges green");
hxCVar cm_drawNormals("cm_drawNormals", "0", CM_CVAR_FLAGS | CVF_FLOAT, "draw polygon and edge normals");
hxCVar cm_drawIndices("cm_drawIndices", "0", CM_CVAR_FLAGS | CVF_BOOL, "draw primitive indices");
hxCVar cm_drawIndexScale("cm_drawIndexScale", "0.02", CM_CVAR_FLAGS | CVF_FLOAT, "scale of primitive indices");
hxCVar cm_backFaceCull("cm_backFaceCull", "0", CM_CVAR_FLAGS | CVF_BOOL, "cull back facing polygons");
hxCVar cm_debugCollision("cm_debugCollision", "0", CM_CVAR_FLAGS | CVF_BOOL, "debug the collision detection");
hxCVar cm_debugSetParms("cm_debugSetParms", "1", CM_CVAR_FLAGS | CVF_BOOL, "debug set parameters");
hxCVar cm_debugTranslation("cm_debugTranslation", "1", CM_CVAR_FLAGS | CVF_BOOL, "debug translation failure");
hxCVar cm_debugRotation("cm_debugRotation", "1", CM_CVAR_FLAGS | CVF_BOOL, "debug rotation failure");
hxCVar cm_testCollision("cm_testCollision", "0", CM_CVAR_FLAGS | CVF_BOOL, "");
hxCVar cm_testTranslation("cm_testTranslation", "1", CM_CVAR_FLAGS | CVF_BOOL, "");
hxCVar cm_testRotation("cm_testRotation", "1", CM_CVAR_FLAGS | CVF_BOOL, "");
hxCVar cm_testModel("cm_testModel", "0", CM_CVAR_FLAGS | CVF_INTEGER, "");
hxCVar cm_testTimes("cm_testTimes", "1000", CM_CVAR_FLAGS | CVF_INTEGER, "");
hxCVar cm_testRandomMany("cm_testRandomMany", "0", CM_CVAR_FLAGS | CVF_BOOL, "");
hxCVar cm_testOrigin("cm_testOrigin", "0 0 0", CM_CVAR_FLAGS, "");
hxCVar cm_testReset("cm_testReset", "0", CM_CVAR_FLAGS | CVF_BOOL, "");
hxCVar cm_testBox("cm_testBox", "-16 -16 0 16 16 64", CM_CVAR_FLAGS, "");
hxCVar cm_testBoxRotation("cm_testBoxRotation", "0 0 0", CM_CVAR_FLAGS, "");
hxCVar cm_testWalk("cm_testWalk", "1", CM_CVAR_FLAGS | CVF_BOOL, "");
hxCVar cm_testLength("cm_testLength", "1024", CM_CVAR_FLAGS | CVF_FLOAT, "");
hxCVar cm_testRadius("cm_testRadius", "64", CM_CVAR_FLAGS | CVF_FLOAT, "");
hxCVar cm_testAngle("cm_testAngle", "60", CM_CVAR_FLAGS | CVF_FLOAT, "");

// Joins the bits of every known name in the text, ignoring case: "solid,water" gives 0x1 | 0x4 =
// 0x5. Commas and unknown words add nothing, and null text gives 0.
int ContentsFromString(const char* text) {
    if (text == nullptr) return 0;
    hxLexer src(text, static_cast<int32_t>(std::strlen(text)), "ContentsFromString", 0);
    hxToken token;
    int contents = 0;
    while (src.ReadToken(&token)) {
        if (token == ",") continue;
        // Starts past "none", whose value of -1 would set every bit.
        for (int i = 1; contentNames[i] != nullptr; i++) {
            if (token.CompareNoCase(contentNames[i]) == 0) {
                contents |= contentValues[i];
                // The first match wins, so "solid" gives 0x1 and never the 0x40000 of its second
                // entry.
                break;
            }
        }
    }
    return contents;
}

// Lists the names of the set bits with commas between them: 0x5 gives "solid,water", and 0 gives
// an empty string. The result lives in one static buffer that the next call overwrites, so it must
// be used or copied before then.
const char* ContentsToText(int contents) {
    static char buffer[1024];
    buffer[0] = '\0';
    int length = 0;
    for (int i = 1; contentValues[i] != 0; i++) {
        // One shared bit is enough for a name to be listed, so 0x10000 alone gives
        // "opaque,sightClip".
        if ((contents & contentValues[i]) == 0) continue;
        int room = static_cast<int>(sizeof(buffer)) - length;
        if (room <= 1) break;
        int written = hxStr::snPrintf(buffer + length, room, "%s%s", length != 0 ? "," : "", contentNames[i]);
        // When the text did not fit, length moves only to the terminator's place. The next pass
        // then finds a room of 1 and stops, and length never leaves the buffer.
        length += written < room ? written : room - 1;
    }
    return buffer;
}

// ---- models ----

hxCollisionModelLocal::hxCollisionModelLocal() { bounds.Clear(); }

hxCollisionModelLocal::~hxCollisionModelLocal() { FreeData(); }

void hxCollisionModelLocal::FreeData() {
    // The tree goes first, while its nodes, its references and the record arrays they may point
    // into still exist. A model without a tree does not touch the manager here.
    if (root != nullptr) CollisionModelManagerLocal().ReleaseTree(this);
    delete[] vertices;
    delete[] edges;
    delete[] polygonEdges;
    delete[] polygons;
    delete[] brushPlanes;
    delete[] brushes;
    // Null pointers and zero counts leave an empty model that can be filled again, and let the
    // destructor repeat this call after a reset without freeing anything twice.
    vertices = nullptr;
    edges = nullptr;
    polygonEdges = nullptr;
    polygons = nullptr;
    brushPlanes = nullptr;
    brushes = nullptr;
    nodeBlocks.Clear();
    polygonRefBlocks.Clear();
    brushRefBlocks.Clear();
    root = nullptr;
    vertexCapacity = numVertices = 0;
    edgeCapacity = numEdges = 0;
    polygonEdgeCapacity = numPolygonEdges = 0;
    polygonCapacity = numPolygons = 0;
    brushPlaneCapacity = numBrushPlanes = 0;
    brushCapacity = numBrushes = 0;
    nodeCount = 0;
    numPrimitives = 0;
    brushRefCount = polygonRefCount = 0;
    internalEdgeCount = sharpEdgeCount = removedPolygonCount = mergedPolygonCount = 0;
    memoryBytes = 0;
    refCount = 0;
    sourceStamp = -1;
    bounds.Clear();
    contents = 0;
    isTraceModel = false;
    convexHull = false;
}

// Counts the records in use, not the capacities, at the fixed 32-bit sizes rather than sizeof: 8
// vertices and 12 edges alone give 8 * 24 + 12 * 36 = 624. The figure is only as fresh as the last
// call, so it has to be run again after the counts change.
void hxCollisionModelLocal::ComputeMemory() {
    memoryBytes = CM_VERTEX_BYTES * numVertices + CM_EDGE_BYTES * numEdges + CM_POLYGON_BYTES * numPolygons +
                  CM_POLYGON_EDGE_BYTES * numPolygonEdges + CM_BRUSH_BYTES * numBrushes +
                  CM_BRUSH_PLANE_BYTES * numBrushPlanes + CM_NODE_BYTES * nodeCount +
                  CM_POLYGON_REF_BYTES * polygonRefCount + CM_BRUSH_REF_BYTES * brushRefCount;
}

// Every field is set by hand because a node from the block list is either uninitialized or still
// holds what its last use left. The result is a leaf without a parent; nodeCount is left to the
// caller.
hxCollisionNode* hxCollisionModelLocal::AllocNode(int blockSize) {
    hxCollisionNode* node = nodeBlocks.Alloc(blockSize);
    node->splitAxis = -1;
    node->splitValue = 0.0f;
    node->polygons = nullptr;
    node->brushes = nullptr;
    node->parent = nullptr;
    node->children[0] = node->children[1] = nullptr;
    return node;
}

namespace {

// The added one lets a capacity of 0 grow at all: 0, 1, 2, 4, 7 and so on, and 100 becomes 151.
int GrownCapacity(int capacity) { return static_cast<int>(static_cast<float>(capacity) * 1.5f) + 1; }

}  // namespace

// Moves the vertices to a larger array. Indices stay good, but any pointer or reference to a
// vertex taken before the call dangles afterwards.
void hxCollisionModelLocal::GrowVertices() {
    int capacity = GrownCapacity(vertexCapacity);
    hxCollisionVertex* grown = new hxCollisionVertex[capacity]();
    // On the first growth the old array is null, which memcpy must not be given even for zero
    // bytes.
    if (numVertices > 0) std::memcpy(grown, vertices, sizeof(hxCollisionVertex) * numVertices);
    delete[] vertices;
    vertices = grown;
    vertexCapacity = capacity;
}

// Works as GrowVertices does: polygons name edges by signed index and so survive the move, while
// held edge pointers do not.
void hxCollisionModelLocal::GrowEdges() {
    int capacity = GrownCapacity(edgeCapacity);
    hxCollisionEdge* grown = new hxCollisionEdge[capacity]();
    if (numEdges > 0) std::memcpy(grown, edges, sizeof(hxCollisionEdge) * numEdges);
    delete[] edges;
    edges = grown;
    edgeCapacity = capacity;
}

bool hxCollisionModelLocal::GetBounds(hxBounds& out) const {
    out = bounds;
    return true;
}

bool hxCollisionModelLocal::GetContents(int& out) const {
    out = contents;
    return true;
}

// A number out of range prints a message and returns false, leaving the point as it was.
bool hxCollisionModelLocal::GetModelVertex(int vertexIndex, hxVec3& point) const {
    if (vertexIndex < 0 || vertexIndex >= numVertices) {
        hxLib::commonService->Printf("hxCollisionModelLocal::GetModelVertex: invalid vertex number\n");
        return false;
    }
    point = vertices[vertexIndex].position;
    return true;
}

bool hxCollisionModelLocal::GetModelEdge(int edgeNum, hxVec3& start, hxVec3& end) const {
    // The most negative number has no magnitude: refused like any other out-of-range number.
    if (edgeNum == INT32_MIN || (edgeNum < 0 ? -edgeNum : edgeNum) >= numEdges) {
        hxLib::commonService->Printf("hxCollisionModelLocal::GetModelEdge: invalid edge number\n");
        return false;
    }
    // The sign only selects the record and does not swap the ends: 5 and -5 both give
    // vertexIndex[0] as the start, unlike EdgeStart and EdgeEnd.
    const hxCollisionEdge& e = edges[edgeNum < 0 ? -edgeNum : edgeNum];
    start = vertices[e.vertexIndex[0]].position;
    end = vertices[e.vertexIndex[1]].position;
    return true;
}

// Builds the corner loop by taking the start vertex of each signed edge, so each corner comes
// once. An edge stored from vertex 2 to vertex 3 but listed as negative contributes vertex 3. The
// winding is emptied first, so a refused number leaves it empty.
bool hxCollisionModelLocal::GetModelPolygon(int polygonNum, hxFixedWinding& winding) const {
    winding.Clear();
    // Only packed polygons have numbers; anything else is refused like the other accessors.
    if (polygonNum < 0 || polygonNum >= numPolygons) return false;
    const hxCollisionPolygon& poly = polygons[polygonNum];
    for (int i = 0; i < poly.numEdges; i++) {
        int count = winding.GetNumPoints();
        if (winding.GetAllocatedSize() < count + 1 && !winding.Reserve(count + 1, true)) continue;
        winding.SetNumPoints(count + 1);
        winding[count] = hxVec5(vertices[EdgeStart(poly.edges[i])].position);
    }
    return true;
}

// ---- the manager ----

hxCollisionModelManagerLocal::hxCollisionModelManagerLocal() { hashBounds.Clear(); }

hxCollisionModelManagerLocal::~hxCollisionModelManagerLocal() { Clear(); }

// The manager is built on the first call, so code running during static initialization in any
// source file, such as the pointer below, gets a constructed object.
hxCollisionModelManagerLocal& CollisionModelManagerLocal() {
    static hxCollisionModelManagerLocal manager;
    return manager;
}

hxCollisionModelManager* collisionModelManager = &CollisionModelManagerLocal();

// Deletes every model the manager owns, so model pointers handed out earlier end here. The contact
// array is only forgotten, as it is not the manager's to free.
void hxCollisionModelManagerLocal::Clear() {
    mapLoaded = 0;
    visitStamp = 0;
    for (int i = 0; i < models.Num(); i++) delete models[i];
    models.Clear();
    getContacts = false;
    contacts = nullptr;
    maxContacts = 0;
    numContacts = 0;
    FreeProcNodes();
    ReleaseWorkLists();
    hashBounds.Clear();
}

// Init and Shutdown both just return the manager to its empty state, so either can be called
// repeatedly.
void hxCollisionModelManagerLocal::Init() { Clear(); }

void hxCollisionModelManagerLocal::Shutdown() { Clear(); }

// Linear search that ignores case; returns null when no model has the name.
hxCollisionModelLocal* hxCollisionModelManagerLocal::FindModel(const char* name) const {
    for (int i = 0; i < models.Num(); i++) {
        if (models[i]->name.CompareNoCase(name) == 0) return models[i];
    }
    return nullptr;
}

// Empties the model but keeps the object, so pointers to it stay good while pointers to its
// records do not. The reference count also drops to 0.
void hxCollisionModelManagerLocal::ResetModel(hxCollisionModelLocal* model) {
    hxStr name = model->name;
    model->FreeData();
    model->name = name;
}

hxCollisionModelLocal* hxCollisionModelManagerLocal::AllocModelNamed(const char* name) {
    hxCollisionModelLocal* model = FindModel(name);
    if (model != nullptr) {
        ResetModel(model);
        // The lookup ignores case, so the stored name takes on the spelling of the latest request.
        model->name = name;
        return model;
    }
    model = new hxCollisionModelLocal;
    model->name = name;
    // From here on the manager owns the model, and Clear deletes it.
    models.Append(model);
    return model;
}

// Makes a map's inline model names unique by putting the map path in front: "maps/e1.map" and
// "door1" give "maps/e1/door1". Names under "models/" or "gfx/", names that already begin with the
// map path, and calls without a map name pass through unchanged.
void hxCollisionModelManagerLocal::NameForModel(const char* mapName, const char* modelName, hxStr& out) const {
    if (hxStr::ComparePathsLimited(modelName, "models/", 7) == 0 || hxStr::ComparePathsLimited(modelName, "gfx/", 4) == 0 ||
        mapName == nullptr || mapName[0] == '\0') {
        out = modelName;
        return;
    }
    hxStr prefix = mapName;
    prefix.RemoveExtension();
    if (hxStr::ComparePathsLimited(modelName, prefix.Text(), prefix.Length()) == 0) {
        out = modelName;
        return;
    }
    out = prefix;
    out.AppendText("/");
    out.AppendText(modelName);
}

// Takes one block for the record and its edge numbers, which follow directly behind it, so a
// single delete frees both. The edge numbers are uninitialized and the model's counters untouched;
// both are the caller's to fill in.
hxCollisionPolygon* hxCollisionModelManagerLocal::AllocPolygon(int numEdges) {
    void* memory = ::operator new(sizeof(hxCollisionPolygon) + sizeof(int) * static_cast<size_t>(numEdges));
    hxCollisionPolygon* p = new (memory) hxCollisionPolygon();
    p->numEdges = numEdges;
    p->edges = reinterpret_cast<int*>(p + 1);
    return p;
}

// Laid out like AllocPolygon, with the planes behind the record. No plane constructor runs, so the
// caller has to write all numPlanes of them.
hxCollisionBrush* hxCollisionModelManagerLocal::AllocBrush(int numPlanes) {
    void* memory = ::operator new(sizeof(hxCollisionBrush) + sizeof(hxPlane) * static_cast<size_t>(numPlanes));
    hxCollisionBrush* b = new (memory) hxCollisionBrush();
    b->numPlanes = numPlanes;
    b->planes = reinterpret_cast<hxPlane*>(b + 1);
    return b;
}

// Lowers the counters for any polygon but frees only one with its own block; one inside the packed
// array goes with that array in FreeData. References to it in the tree are not removed here, so
// none may be followed afterwards.
void hxCollisionModelManagerLocal::FreePolygon(hxCollisionModelLocal* model, hxCollisionPolygon* p) {
    model->numPolygons--;
    model->numPolygonEdges -= p->numEdges;
    if (!model->PolygonInArray(p)) ::operator delete(p);
}

// ---- filing into the tree ----

// Straddles the split of the node and of every node below it.
bool CMStraddlesEverySplit(const hxCollisionNode* node, const hxBounds& bounds) {
    // A leaf has no split left to miss, which ends the recursion with success.
    if (node->splitAxis == -1) return true;
    const int axis = node->splitAxis;
    // Touching the split is not straddling it: with a split at 64, bounds from 32 to 64 fail here,
    // and FileRef sends them to children[1].
    if (!(bounds[0][axis] < node->splitValue && bounds[1][axis] > node->splitValue)) return false;
    return CMStraddlesEverySplit(node->children[0], bounds) && CMStraddlesEverySplit(node->children[1], bounds);
}

namespace {

// Walks a reference down to where it belongs. It stops at a leaf, or higher up when the bounds
// straddle every split below, since one reference there stands for the whole subtree. With a split
// at 64 above two leaves, bounds from 50 to 80 stay at the node, 70 to 90 go to children[0] and 0
// to 50 to children[1].
template <typename Ref, typename Alloc, typename Head>
void FileRef(hxCollisionNode* node, const hxBounds& bounds, Ref* ref, Alloc&& alloc, Head&& head) {
    while (true) {
        if (node->splitAxis == -1 || CMStraddlesEverySplit(node, bounds)) {
            // The head function returns the list pointer itself by reference, so the new entry can
            // be put in front for polygons and brushes alike.
            Ref*& list = head(node);
            ref->next = list;
            list = ref;
            return;
        }
        const int axis = node->splitAxis;
        // Tested first, so flat bounds lying exactly on the split go to children[0] alone.
        if (bounds[0][axis] >= node->splitValue) {
            node = node->children[0];
        } else if (bounds[1][axis] <= node->splitValue) {
            node = node->children[1];
        } else {
            // Reaches both sides without straddling everything below: one more reference.
            Ref* other = alloc();
            other->next = nullptr;
            // The two reference types name their record differently, so only the branch that fits
            // the type is compiled.
            if constexpr (std::is_same_v<Ref, hxCollisionPolygonRef>) {
                other->p = ref->p;
            } else {
                other->b = ref->b;
            }
            // The copy goes down one side by recursion while the loop carries the original down
            // the other.
            FileRef(node->children[1], bounds, other, alloc, head);
            node = node->children[0];
        }
    }
}

}  // namespace

// Files a reference that already exists and is already counted; only the extra ones made on the
// way down raise polygonRefCount.
void hxCollisionModelManagerLocal::FileNodeRef(hxCollisionModelLocal* model, hxCollisionNode* node,
                                               hxCollisionPolygonRef* ref) {
    FileRef(node, ref->p->bounds, ref,
            [&]() {
                model->polygonRefCount++;
                return model->AllocPolygonRef();
            },
            [](hxCollisionNode* n) -> hxCollisionPolygonRef*& { return n->polygons; });
}

void hxCollisionModelManagerLocal::FileNodeRef(hxCollisionModelLocal* model, hxCollisionNode* node,
                                               hxCollisionBrushRef* ref) {
    FileRef(node, ref->b->bounds, ref,
            [&]() {
                model->brushRefCount++;
                return model->AllocBrushRef();
            },
            [](hxCollisionNode* n) -> hxCollisionBrushRef*& { return n->brushes; });
}

// Makes and counts the first reference, then files it from the given node downwards. The polygon's
// bounds must be final by now, since they alone decide the path.
void hxCollisionModelManagerLocal::FileNode(hxCollisionModelLocal* model, hxCollisionNode* node, hxCollisionPolygon* p) {
    hxCollisionPolygonRef* ref = model->AllocPolygonRef();
    model->polygonRefCount++;
    ref->p = p;
    ref->next = nullptr;
    FileNodeRef(model, node, ref);
}

// The brush counterpart: brushRefCount likewise ends up counting references, so a brush filed in
// three places counts three times.
void hxCollisionModelManagerLocal::FileNode(hxCollisionModelLocal* model, hxCollisionNode* node, hxCollisionBrush* b) {
    hxCollisionBrushRef* ref = model->AllocBrushRef();
    model->brushRefCount++;
    ref->b = b;
    ref->next = nullptr;
    FileNodeRef(model, node, ref);
}

namespace {

// Needs no visit stamps: a record met through several references adds the same box and the same
// bits again, which changes nothing. A null node adds nothing.
void AccumulateBoundsAndContents(const hxCollisionNode* node, hxBounds& bounds, int& contents) {
    while (node != nullptr) {
        for (const hxCollisionPolygonRef* r = node->polygons; r != nullptr; r = r->next) {
            bounds.AddBounds(r->p->bounds);
            contents |= r->p->contents;
        }
        for (const hxCollisionBrushRef* r = node->brushes; r != nullptr; r = r->next) {
            bounds.AddBounds(r->b->bounds);
            contents |= r->b->contents;
        }
        if (node->splitAxis == -1) break;
        AccumulateBoundsAndContents(node->children[0], bounds, contents);
        node = node->children[1];
    }
}

}  // namespace

// Recomputes bounds and contents from what is filed in the tree, so it belongs after the last
// filing or removal. The memory figure is renewed at the end from the counts as they stand.
void hxCollisionModelManagerLocal::FinishModelBounds(hxCollisionModelLocal* model) {
    model->bounds.Clear();
    model->contents = 0;
    AccumulateBoundsAndContents(model->root, model->bounds, model->contents);
    // A minimum still above the maximum means that no record was met; the empty model then gets
    // zero bounds instead of inverted ones.
    if (model->bounds[0][0] > model->bounds[1][0]) model->bounds.Zero();
    model->ComputeMemory();
}
