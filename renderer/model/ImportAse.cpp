// The ASE reader: the text of a 3ds Max ASCII export into an hxAseModel. Only what the surface
// conversion needs is kept; the first structural fault ends the load through the common error.
#include "renderer/model/ModelImport.h"

#include "baselib/Lib.h"
#include "baselib/text/Str.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

// Turns ASE text into a model by walking its tokens with nested block handlers. Ase_ParseText
// dispatches the top-level keywords; Ase_ParseBlock then feeds the tokens of a brace block to a
// handler, which reads its own values and may open a deeper block. The handlers share one static
// parse state: read position, token buffer and the current object, mesh, face and vertex. Counts
// must come before the lists they size, and the face list before the texture and colour faces. The
// code after a call to Error relies on it not returning.
hxCommon* Common() { return hxLib::commonService; }

constexpr size_t kMaxToken = 1023;
constexpr size_t kMaxName = 127;

// One parse at a time, as the loads run on the main thread.
struct AseParse {
    const char* text = nullptr;
    size_t length = 0;
    size_t pos = 0;
    // One buffer serves all reads. The token pointer a handler receives points here, so its text
    // changes as soon as the handler reads a value; compare or print the token before that.
    char token[kMaxToken + 1] = {};
    bool verbose = false;
    hxAseModel* model = nullptr;
    hxAseObject* currentObject = nullptr;
    hxAseMesh* currentMesh = nullptr;
    hxAseMaterial* currentMaterial = nullptr;
    int currentFace = 0;
    int currentVertex = 0;
};

AseParse ase;

using Handler = std::function<void(const char*)>;

// The signed cast makes bytes from 0x80 up negative, so they count as white space too, along with
// the control characters and the blank.
bool IsWhite(char c) { return static_cast<signed char>(c) < '!'; }

void Verbose(const char* fmt, const char* arg) {
    if (ase.verbose) Common()->Printf(fmt, arg);
}

void VerboseInt(const char* fmt, int arg) {
    if (ase.verbose) Common()->Printf(fmt, arg);
}

// A token longer than the buffer keeps its first 1023 characters; the rest is consumed with it.
bool Ase_NextToken(bool restOfLine) {
    ase.token[0] = '\0';
    // False means that no text is left. Trailing white space still gives true with an empty token,
    // so callers have to cope with one.
    if (ase.text == nullptr || ase.pos >= ase.length) return false;
    while (ase.pos < ase.length && IsWhite(ase.text[ase.pos])) ase.pos++;
    size_t n = 0;
    while (ase.pos < ase.length) {
        // The delimiter is consumed with the token, so the next read starts after it.
        const char c = ase.text[ase.pos++];
        if (c == '\n' || c == '\r') break;
        if (!restOfLine && IsWhite(c)) break;
        if (n < kMaxToken) ase.token[n++] = c;
    }
    ase.token[n] = '\0';
    return true;
}

const char* NextText(bool restOfLine = false) {
    Ase_NextToken(restOfLine);
    return ase.token;
}

// atoi stops at the first character that is no digit, so "12:" reads as 12, and a token without a
// leading number reads as 0.
int NextInt() { return std::atoi(NextText()); }
float NextFloat() { return std::strtof(NextText(), nullptr); }

bool Is(const char* token, const char* keyword) { return hxStr::Compare(token, keyword) == 0; }

// Reads from the opening brace to its match and hands the tokens between them to the handler. A
// nested block that the handler doesn't consume isn't skipped: its inner tokens reach the same
// handler at a greater depth. A handler that opens a block of its own consumes that block's
// braces, so they never touch this depth. The end of the text ends the block without an error.
void Ase_ParseBlock(const Handler& handler) {
    int depth = 0;
    while (Ase_NextToken(false)) {
        if (Is(ase.token, "{")) {
            depth++;
        } else if (Is(ase.token, "}")) {
            if (--depth == 0) return;
            // Reached when a closing brace comes before an opening one: depth goes from 0 to -1.
            if (depth < 0) Common()->Error("Unexpected '}'");
        } else {
            handler(ase.token);
        }
    }
}

void Ase_SkipBlock() {
    Ase_ParseBlock([](const char*) {});
}

std::string CutName(const char* text) {
    const size_t n = std::strlen(text);
    return std::string(text, n < kMaxName ? n : kMaxName);
}

// A count from the file cannot exceed the text's length: every entry takes a line of it.
int CheckedCount(const char* what, int count) {
    // Runs before a vector is sized by the count. In a text of 5000 characters a count of 6000 is
    // refused, and so is -1, which would turn into a huge size in the cast.
    if (count < 0 || static_cast<size_t>(count) > ase.length) {
        Common()->Error("%s count %d out of range", what, count);
    }
    return count;
}

void DiffuseMap(const char* token) {
    hxAseMaterial* material = ase.model->materials.empty() ? nullptr : ase.model->materials.back().get();
    if (material == nullptr) return;
    if (Is(token, "*BITMAP")) {
        std::string path = NextText();
        // The token still has its quotes: "C:\art\wall.tga" loses the first character here, is cut
        // at the closing quote and ends as C:/art/wall.tga. The test for an empty path is needed
        // because substr(1) throws on an empty string.
        path = path.empty() ? std::string() : path.substr(1);
        const size_t quote = path.find('"');
        if (quote != std::string::npos) path.resize(quote);
        for (char& c : path) c = c == '\\' ? '/' : c;
        hxFileSystem* files = hxLib::fileService;
        // Without a file service the bitmap name becomes empty, as it does when the conversion
        // gives null.
        const char* relative = files != nullptr ? files->OSPathToRelativePath(path.c_str()) : "";
        material->bitmap = CutName(relative != nullptr ? relative : "");
    } else if (Is(token, "*UVW_U_OFFSET")) {
        material->uOffset = NextFloat();
    } else if (Is(token, "*UVW_V_OFFSET")) {
        material->vOffset = NextFloat();
    } else if (Is(token, "*UVW_U_TILING")) {
        material->uTiling = NextFloat();
    } else if (Is(token, "*UVW_V_TILING")) {
        material->vTiling = NextFloat();
    } else if (Is(token, "*UVW_ANGLE")) {
        material->angle = NextFloat();
    }
}

void MaterialList(const char* token) {
    if (Is(token, "*MATERIAL_COUNT")) {
        // NextText runs as an argument, so the count is consumed even when nothing is printed.
        Verbose("..num materials: %s\n", NextText());
    } else if (Is(token, "*MATERIAL")) {
        VerboseInt("..material %d\n", static_cast<int>(ase.model->materials.size()));
        ase.model->materials.push_back(std::make_unique<hxAseMaterial>());
        ase.currentMaterial = ase.model->materials.back().get();
        // Only the diffuse map is opened as a block. Tokens of the material's other maps pass
        // through this handler and match nothing unless they are themselves *MAP_DIFFUSE.
        Ase_ParseBlock([](const char* t) {
            if (Is(t, "*MAP_DIFFUSE")) Ase_ParseBlock(DiffuseMap);
        });
    }
}

void TransformBlock(const char* token) {
    static const char* const rows[4] = {"*TM_ROW0", "*TM_ROW1", "*TM_ROW2", "*TM_ROW3"};
    for (int r = 0; r < 4; r++) {
        // After a row has matched, its three reads have replaced the text behind token with a
        // number, so the remaining rows no longer match and the loop runs out.
        if (!Is(token, rows[r])) continue;
        hxVec3& row = ase.currentObject->mesh.nodeTransform[r];
        row.x = NextFloat();
        row.y = NextFloat();
        row.z = NextFloat();
    }
}

void VertexList(const char* token) {
    hxAseMesh* mesh = ase.currentMesh;
    if (!Is(token, "*MESH_VERTEX")) Common()->Error("Unknown token '%s' while parsing MESH_VERTEX_LIST", token);
    // The count declared by MESH_NUMVERTEX sizes the list. An extra line stops the parse here,
    // before the unchecked index below; missing lines leave zero vectors at the end.
    if (ase.currentVertex >= static_cast<int>(mesh->vertexes.size())) {
        Common()->Error("ase.currentVertex >= pMesh->numVertexes");
    }
    // The vertex number in the file is read and dropped: position in the list decides the slot.
    NextText();
    hxVec3& v = mesh->vertexes[static_cast<size_t>(ase.currentVertex)];
    v.x = NextFloat();
    v.y = NextFloat();
    v.z = NextFloat();
    ase.currentVertex++;
}

void TVertexList(const char* token) {
    hxAseMesh* mesh = ase.currentMesh;
    if (!Is(token, "*MESH_TVERT")) Common()->Error("Unknown token '%s' while parsing MESH_TVERTLIST", token);
    if (ase.currentVertex >= static_cast<int>(mesh->tvertexes.size())) {
        Common()->Error("ase.currentVertex > pMesh->numTVertexes");
    }
    NextText();
    hxVec2& tv = mesh->tvertexes[static_cast<size_t>(ase.currentVertex)];
    tv.x = NextFloat();
    // Turns the vertical texture coordinate over, so 0.25 in the file is stored as 0.75.
    tv.y = 1.0f - NextFloat();
    // The third texture coordinate is consumed so that it isn't taken for the next keyword.
    NextText();
    ase.currentVertex++;
}

void CVertexList(const char* token) {
    hxAseMesh* mesh = ase.currentMesh;
    mesh->hasColors = true;
    if (!Is(token, "*MESH_VERTCOL")) Common()->Error("Unknown token '%s' while parsing MESH_CVERTLIST", token);
    if (ase.currentVertex >= static_cast<int>(mesh->cvertexes.size())) {
        Common()->Error("ase.currentVertex > pMesh->numCVertexes");
    }
    NextText();
    hxVec3& c = mesh->cvertexes[static_cast<size_t>(ase.currentVertex)];
    c.x = NextFloat();
    c.y = NextFloat();
    c.z = NextFloat();
    ase.currentVertex++;
}

// Shared by the face, texture-face and colour-face lists, which all walk the same faces array from
// 0. The list name serves only the error text.
hxAseFace& CurrentFace(const char* list) {
    hxAseMesh* mesh = ase.currentMesh;
    if (ase.currentFace >= static_cast<int>(mesh->faces.size())) {
        Common()->Error("ase.currentFace >= pMesh->numFaces in %s", list);
    }
    return mesh->faces[static_cast<size_t>(ase.currentFace)];
}

void FaceList(const char* token) {
    if (!Is(token, "*MESH_FACE")) Common()->Error("Unknown token '%s' while parsing MESH_FACE_LIST", token);
    hxAseFace& face = CurrentFace("MESH_FACE_LIST");
    NextText();   // face number
    NextText();   // "A:"
    face.vertexIndexes[0] = NextInt();
    NextText();   // "B:"
    // B goes to corner 2 and C to corner 1, which reverses the winding: A 4, B 7, C 9 is stored as
    // 4, 9, 7. TFaceList and CFaceList swap the same two corners, so positions, texture
    // coordinates and colours stay matched.
    face.vertexIndexes[2] = NextInt();
    NextText();   // "C:"
    face.vertexIndexes[1] = NextInt();
    // Drops what follows on the line, such as edge flags and smoothing data, so it doesn't come
    // back as an unknown token.
    NextText(true);
    ase.currentFace++;
}

void TFaceList(const char* token) {
    if (!Is(token, "*MESH_TFACE")) Common()->Error("Unknown token '%s' in MESH_TFACE", token);
    hxAseFace& face = CurrentFace("MESH_TFACELIST");
    NextText();
    face.tvertexIndexes[0] = NextInt();
    face.tvertexIndexes[2] = NextInt();
    face.tvertexIndexes[1] = NextInt();
    ase.currentFace++;
}

uint8_t ColorByte(float c) {
    const float scaled = c * 255.0f;
    // Written as a negated test so that NaN also gives 0. The cast below truncates: 0.5 scales to
    // 127.5 and becomes 127, while 1.2 is clamped to 255.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<uint8_t>(static_cast<int>(scaled));
}

void CFaceList(const char* token) {
    if (!Is(token, "*MESH_CFACE")) Common()->Error("Unknown token '%s' in MESH_CFACE", token);
    hxAseMesh* mesh = ase.currentMesh;
    hxAseFace& face = CurrentFace("MESH_CFACELIST");
    NextText();
    static const int corners[3] = {0, 2, 1};
    for (int k = 0; k < 3; k++) {
        const int c = NextInt();
        // Colours are copied into the face here rather than indexed later, so the colour vertex
        // list has to be read first; without it the array is empty and any index is an error.
        if (c < 0 || c >= static_cast<int>(mesh->cvertexes.size())) {
            Common()->Error("MESH_CFACE colour vertex index out of range: %i", c);
        }
        const hxVec3& colour = mesh->cvertexes[static_cast<size_t>(c)];
        // Only the first three bytes of the corner's colour are written.
        uint8_t* out = face.vertexColors[corners[k]];
        out[0] = ColorByte(colour.x);
        out[1] = ColorByte(colour.y);
        out[2] = ColorByte(colour.z);
    }
    ase.currentFace++;
}

hxVec3 RotatedNormal(const hxAseMesh* mesh) {
    // The reads are separate statements because the order in which a call evaluates its arguments
    // isn't fixed, and the three numbers must be taken in file order.
    const float x = NextFloat();
    const float y = NextFloat();
    const float z = NextFloat();
    const hxVec3* m = mesh->nodeTransform;
    // Uses the three rotation rows and leaves out row 3, the translation, which must not affect a
    // direction. Scaling in the rows is removed by the normalisation below; a zero result stays
    // zero instead of being divided by its length.
    hxVec3 n = m[0] * x + m[1] * y + m[2] * z;
    const float squared = n.x * n.x + n.y * n.y + n.z * n.z;
    if (squared != 0.0f) n = n * (1.0f / std::sqrt(squared));
    return n;
}

void Normals(const char* token) {
    hxAseMesh* mesh = ase.currentMesh;
    mesh->hasNormals = true;
    // Only the object's own mesh has transform rows: a frame's normals rotate by its zero rows.
    const hxAseMesh* rows = mesh;
    if (Is(token, "*MESH_FACENORMAL")) {
        const int f = NextInt();
        if (f < 0 || f >= mesh->numFaces) Common()->Error("MESH_NORMALS face index out of range: %i", f);
        // Face normals must come in face order, 0, 1, 2 and so on, because the vertex normals that
        // follow are tied to a face only by their place in the list.
        if (f != ase.currentFace) Common()->Error("MESH_NORMALS face index != currentFace");
        const hxVec3 n = RotatedNormal(rows);
        // The declared count was checked above, but the array may still be empty, as normals
        // before the face list give only a warning. The normal is then read and dropped.
        if (f < static_cast<int>(mesh->faces.size())) mesh->faces[static_cast<size_t>(f)].faceNormal = n;
        ase.currentFace++;
    } else if (Is(token, "*MESH_VERTEXNORMAL")) {
        const int v = NextInt();
        if (v < 0 || v >= mesh->numVertexes) Common()->Error("MESH_NORMALS vertex index out of range: %i", v);
        const hxVec3 n = RotatedNormal(rows);
        // currentFace has already moved past the face whose normal was read last, so the owner is
        // one back: after face normal 6 it is 7, and the vertex normals go to face 6.
        const int f = ase.currentFace - 1;
        // Without a face normal before it there is no face to give the normal to.
        if (f < 0 || f >= static_cast<int>(mesh->faces.size())) return;
        hxAseFace& face = mesh->faces[static_cast<size_t>(f)];
        for (int k = 0; k < 3; k++) {
            // The corner is found by vertex index, which makes the swapped corner order harmless.
            // If a face names the same vertex twice, only its first such corner gets the normal.
            if (face.vertexIndexes[k] == v) {
                face.vertexNormals[k] = n;
                return;
            }
        }
        Common()->Error("MESH_NORMALS vertex index doesn't match face");
    }
}

void MeshBlock(const char* token) {
    hxAseMesh* mesh = ase.currentMesh;
    if (Is(token, "*TIMEVALUE")) {
        mesh->timeValue = NextInt();
        VerboseInt(".....timevalue: %d\n", mesh->timeValue);
    } else if (Is(token, "*MESH_NUMVERTEX")) {
        mesh->numVertexes = NextInt();
        VerboseInt(".....num vertexes: %d\n", mesh->numVertexes);
    } else if (Is(token, "*MESH_NUMTVERTEX")) {
        mesh->numTVertexes = NextInt();
        VerboseInt(".....num tvertexes: %d\n", mesh->numTVertexes);
    } else if (Is(token, "*MESH_NUMCVERTEX")) {
        mesh->numCVertexes = NextInt();
        VerboseInt(".....num cvertexes: %d\n", mesh->numCVertexes);
    } else if (Is(token, "*MESH_NUMFACES")) {
        mesh->numFaces = NextInt();
        VerboseInt(".....num faces: %d\n", mesh->numFaces);
    } else if (Is(token, "*MESH_NUMTVFACES")) {
        mesh->numTVFaces = NextInt();
        VerboseInt(".....num tvfaces: %d\n", mesh->numTVFaces);
        // Compares with the face count as read so far, so MESH_NUMFACES has to come first.
        if (mesh->numTVFaces != mesh->numFaces) Common()->Error("MESH_NUMTVFACES != MESH_NUMFACES");
    } else if (Is(token, "*MESH_NUMCVFACES")) {
        mesh->numCVFaces = NextInt();
        VerboseInt(".....num cvfaces: %d\n", mesh->numCVFaces);
        if (mesh->numCVFaces != mesh->numFaces) Common()->Error("MESH_NUMCVFACES != MESH_NUMFACES");
    } else if (Is(token, "*MESH_VERTEX_LIST")) {
        // assign replaces what the mesh held, so a repeated list starts afresh. The three vertex
        // lists share currentVertex and the four face lists share currentFace, hence the reset
        // before each one.
        mesh->vertexes.assign(static_cast<size_t>(CheckedCount("MESH_NUMVERTEX", mesh->numVertexes)), hxVec3());
        mesh->hasVertexes = true;
        ase.currentVertex = 0;
        Verbose("%s", ".....parsing MESH_VERTEX_LIST\n");
        Ase_ParseBlock(VertexList);
    } else if (Is(token, "*MESH_TVERTLIST")) {
        mesh->tvertexes.assign(static_cast<size_t>(CheckedCount("MESH_NUMTVERTEX", mesh->numTVertexes)), hxVec2());
        mesh->hasTVertexes = true;
        ase.currentVertex = 0;
        Verbose("%s", ".....parsing MESH_TVERTLIST\n");
        Ase_ParseBlock(TVertexList);
    } else if (Is(token, "*MESH_CVERTLIST")) {
        mesh->cvertexes.assign(static_cast<size_t>(CheckedCount("MESH_NUMCVERTEX", mesh->numCVertexes)), hxVec3());
        mesh->hasCVertexes = true;
        ase.currentVertex = 0;
        Verbose("%s", ".....parsing MESH_CVERTLIST\n");
        Ase_ParseBlock(CVertexList);
    } else if (Is(token, "*MESH_FACE_LIST")) {
        mesh->faces.assign(static_cast<size_t>(CheckedCount("MESH_NUMFACES", mesh->numFaces)), hxAseFace());
        mesh->hasFaces = true;
        ase.currentFace = 0;
        Verbose("%s", ".....parsing MESH_FACE_LIST\n");
        Ase_ParseBlock(FaceList);
    } else if (Is(token, "*MESH_TFACELIST")) {
        // Texture faces are written into entries that the face list creates, so that list must
        // come first; colour faces follow the same rule below.
        if (!mesh->hasFaces) Common()->Error("*MESH_TFACELIST before *MESH_FACE_LIST");
        ase.currentFace = 0;
        Verbose("%s", ".....parsing MESH_TFACE_LIST\n");
        Ase_ParseBlock(TFaceList);
    } else if (Is(token, "*MESH_CFACELIST")) {
        if (!mesh->hasFaces) Common()->Error("*MESH_CFACELIST before *MESH_FACE_LIST");
        ase.currentFace = 0;
        Verbose("%s", ".....parsing MESH_CFACE_LIST\n");
        Ase_ParseBlock(CFaceList);
    } else if (Is(token, "*MESH_NORMALS")) {
        if (!mesh->hasFaces) Common()->DeveloperWarning("*MESH_NORMALS before *MESH_FACE_LIST");
        ase.currentFace = 0;
        Verbose("%s", ".....parsing MESH_NORMALS\n");
        Ase_ParseBlock(Normals);
    }
}

void AnimationBlock(const char* token) {
    if (!Is(token, "*MESH")) Common()->Error("Unknown token '%s' while parsing MESH_ANIMATION", token);
    Verbose("%s", "...found MESH\n");
    // Each *MESH inside the animation block becomes a further frame. Frames are held by pointer,
    // so currentMesh stays valid when the vector grows.
    ase.currentObject->animationFrames.push_back(std::make_unique<hxAseMesh>());
    ase.currentMesh = ase.currentObject->animationFrames.back().get();
    Ase_ParseBlock(MeshBlock);
}

void ObjectBlock(const char* token) {
    hxAseObject* object = ase.currentObject;
    if (Is(token, "*NODE_NAME")) {
        const char* nodeName = NextText(true);
        Verbose(" %s\n", nodeName);
        // nodeName points into the token buffer, so it is copied before the next read overwrites
        // it.
        object->nodeName = CutName(nodeName);
    } else if (Is(token, "*NODE_PARENT") || Is(token, "*PROP_MOTIONBLUR") || Is(token, "*PROP_CASTSHADOW") ||
               Is(token, "*PROP_RECVSHADOW")) {
        NextText(true);
    } else if (Is(token, "*NODE_TM") || Is(token, "*TM_ANIMATION")) {
        Ase_ParseBlock(TransformBlock);
    } else if (Is(token, "*MESH")) {
        // Points back at the object's own mesh, as an earlier animation block leaves currentMesh
        // on its last frame.
        ase.currentMesh = &object->mesh;
        object->mesh.timeValue = 0;
        Ase_ParseBlock(MeshBlock);
    } else if (Is(token, "*MATERIAL_REF")) {
        object->materialRef = NextInt();
    } else if (Is(token, "*MESH_ANIMATION")) {
        Verbose("%s", "..found MESH_ANIMATION\n");
        Ase_ParseBlock(AnimationBlock);
    }
}

// Appends an object and makes it current before its block is parsed. Both the top level and a
// *GROUP block come here, so grouped objects land in the same flat list.
void GeomObject() {
    Verbose("%s", "GEOMOBJECT");
    ase.model->objects.push_back(std::make_unique<hxAseObject>());
    ase.currentObject = ase.model->objects.back().get();
    ase.currentMesh = &ase.currentObject->mesh;
    Ase_ParseBlock(ObjectBlock);
}

// Clears the module state however the parse ends, so no pointer outlives its model.
struct ParseScope {
    ~ParseScope() { ase = AseParse(); }
};

}  // namespace

// Returns a model that the caller owns and releases with Ase_FreeModel. Null or empty text gives
// an empty model, not null.
hxAseModel* Ase_ParseText(const char* text, bool verbose) {
    // Declared before the model, so it is destroyed last and resets the state on return or when an
    // exception passes through. The unique_ptr frees a partly built model in the second case.
    ParseScope scope;
    ase = AseParse();
    ase.text = text;
    ase.length = text != nullptr ? std::strlen(text) : 0;
    ase.verbose = verbose;
    auto model = std::make_unique<hxAseModel>();
    model->materials.reserve(32);
    model->objects.reserve(32);
    ase.model = model.get();
    while (Ase_NextToken(false)) {
        const char* token = ase.token;
        if (Is(token, "*3DSMAX_ASCIIEXPORT") || Is(token, "*COMMENT")) {
            NextText(true);
        } else if (Is(token, "*SCENE") || Is(token, "*SHAPEOBJECT") || Is(token, "*CAMERAOBJECT")) {
            Ase_SkipBlock();
        } else if (Is(token, "*GROUP")) {
            // Consumes the group's name, which stands between the keyword and the opening brace.
            NextText();
            Ase_ParseBlock([](const char* t) {
                if (Is(t, "*GEOMOBJECT")) GeomObject();
            });
        } else if (Is(token, "*MATERIAL_LIST")) {
            Verbose("%s", "MATERIAL_LIST\n");
            Ase_ParseBlock(MaterialList);
        } else if (Is(token, "*GEOMOBJECT")) {
            GeomObject();
        } else if (token[0] != '\0') {
            // An unknown keyword isn't skipped with its block, so the tokens and braces that
            // follow are reported one by one too.
            Common()->Printf("Unknown token '%s'\n", token);
        }
    }
    return model.release();
}

hxAseModel* Ase_LoadModel(const char* fileName) {
    // Stays null if the reader never calls the function below, for instance because there is no
    // text to give it.
    hxAseModel* model = nullptr;
    R_ReadImportedModelText(fileName, [&](const char* text, uint32_t timeStamp) {
        model = Ase_ParseText(text, false);
        if (model != nullptr) model->timeStamp = timeStamp;
    });
    return model;
}

void Ase_FreeModel(hxAseModel* model) { delete model; }
