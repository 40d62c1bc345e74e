// wzRenderModelMD5W: the model's life cycle, its queries, and the MD5W text file read and
// written; every MD5W model is on one list, which the export walks.
#include "renderer/model/ModelMD5W.h"

#include "baselib/Lib.h"
#include "baselib/geometry/DrawVert.h"
#include "baselib/geometry/Winding.h"
#include "baselib/math/Math.h"
#include "baselib/simd/Simd.h"
#include "baselib/text/BinaryLexer.h"
#include "baselib/text/Lexer.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/session/Session.h"
#include "framework/Tools.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "renderer/RenderDefs.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/image/Material.h"
#include "renderer/world/RenderWorld.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/ViewDef.h"
#include "renderer/world/ViewEntities.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

// InstantiateDynamicModel reads this on each call for a jointed model. When it is off, the cached
// instance passed in is deleted and a new one is built.
extern hxCVar r_useCachedDynamicModels;

namespace {

// Head of the list linked through nextMD5WModel. The constructor puts each model at the front and
// the destructor takes it out, so the list is in reverse order of construction and owns nothing.
wzRenderModelMD5W* modelList = nullptr;

// Falls back to the generic processor when none has been chosen yet, so joints can be converted
// before any SIMD setup has run.
hxSIMDProcessor* Simd() {
    if (activeSIMD == nullptr) hxSIMD::CreateGeneric();
    return activeSIMD;
}

// Hamilton product a * b. Used with Rotate, the right factor acts first: rotating by Multiply(a,
// b) is rotating by b and then by a.
hxQuat Multiply(const hxQuat& a, const hxQuat& b) {
    return hxQuat(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                  a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}
// The conjugate is the inverse only for a unit quaternion, which is how Rotate and ParseJoints use
// it.
hxQuat Conjugate(const hxQuat& q) { return hxQuat(-q.x, -q.y, -q.z, q.w); }
// Computes q * v * conjugate(q) with v as a quaternion whose w is 0. The result keeps the length
// of v only while q has unit length.
hxVec3 Rotate(const hxQuat& q, const hxVec3& v) {
    const hxQuat r = Multiply(Multiply(q, hxQuat(v.x, v.y, v.z, 0.0f)), Conjugate(q));
    return hxVec3(r.x, r.y, r.z);
}

// A rigid joint matrix inverted in place: the translation becomes -R^T t, the rotation R^T.
void InvertRigid(hxJointMat& joint) {
    // The matrix is three rows of four floats, with the translation in the last column at 3, 7 and
    // 11.
    float* m = joint.mat;
    // The translation is copied out first because m[3] is overwritten before the sums for m[7] and
    // m[11] need its old value.
    const float tx = m[3], ty = m[7], tz = m[11];
    // Each sum runs down a column of the rotation, which is a row of its transpose, so these lines
    // must come before the swaps below. With no rotation, a translation of (1, 2, 3) becomes (-1,
    // -2, -3). The shortcut holds only for a matrix without scale or shear.
    m[3] = -(m[0] * tx + m[4] * ty + m[8] * tz);
    m[7] = -(m[1] * tx + m[5] * ty + m[9] * tz);
    m[11] = -(m[2] * tx + m[6] * ty + m[10] * tz);
    std::swap(m[1], m[4]);
    std::swap(m[2], m[8]);
    std::swap(m[6], m[9]);
}

// Owns a buffer handed out by ReadFile and gives it back on every way out of the scope, including
// the early returns in LoadModelData.
struct FileText {
    void* buffer = nullptr;
    ~FileText() {
        if (buffer != nullptr && hxLib::fileService != nullptr) hxLib::fileService->FreeFile(buffer);
    }
};

// Reads "[ count ] {": false after an error or a count outside [0, limit].
template <class Lexer>
bool ReadCountedBlock(Lexer& lexer, int32_t limit, int32_t* count) {
    if (!lexer.RequireString("[")) return false;
    *count = lexer.ParseInt();
    // ParseInt has no separate failure value, so HadError is what tells a bad number from a real
    // 0. The opening brace is consumed here; the caller reads the entries and then the closing
    // brace.
    if (lexer.HadError() || !lexer.RequireString("]") || !lexer.RequireString("{")) return false;
    // Zero is accepted and gives an empty block. The limit is checked before the caller sizes or
    // fills an array from the count.
    if (*count < 0 || *count > limit) {
        lexer.Error("Invalid count %d", *count);
        return false;
    }
    return true;
}

// BuildLevelLists makes these distances when a file gives none, and WriteMD5W leaves the block out
// when the levels match them. Both must use the same table and the same doubling after the third
// level, or levels would change between writing and reading.
constexpr float kDefaultLevelDistances[3] = {500.0f, 1000.0f, 2000.0f};
// Name given to each posed instance whenever InstantiateDynamicModel starts it empty.
constexpr const char* kSnapshotName = "_MD5W_Snapshot_";

}  // namespace

// A new model counts as purged until something is loaded into it, which also keeps the export from
// writing it.
wzRenderModelMD5W::wzRenderModelMD5W() {
    purged = true;
    nextMD5WModel = modelList;
    modelList = this;
}

wzRenderModelMD5W::~wzRenderModelMD5W() {
    // Walks the addresses of the links rather than the models, so removing the first model needs
    // no special case: the link changed is then modelList itself.
    for (wzRenderModelMD5W** link = &modelList; *link != nullptr; link = &(*link)->nextMD5WModel) {
        if (*link == this) {
            *link = nextMD5WModel;
            break;
        }
    }
    ReleaseMD5WData();
}

wzRenderModelMD5W* wzRenderModelMD5W::FirstModel() { return modelList; }

// Walks the list and writes each loaded model that was converted from an MD5 or static source;
// models read from an MD5W file are passed over. The result is false only without a file system: a
// file that cannot be opened is skipped and the walk goes on.
bool wzRenderModelMD5W::ExportConvertedModels(bool compress) {
    hxFileSystem* files = hxLib::fileService;
    if (files == nullptr) return false;
    // The previous setting is kept and put back after the loop, so the export leaves the file
    // system's loading state as it found it.
    const bool loadingAllowed = files->IsLoadingAllowed();
    files->SetLoadingAllowed(true);
    auto timestampOf = [&](const hxStr& fileName, uint32_t* stamp) {
        *stamp = 0;
        // With a null buffer pointer no contents are handed back, so there is nothing to free. A
        // negative length means the file is absent, and the stamp was set to 0 beforehand.
        return files->ReadFile(fileName.Text(), nullptr, stamp) >= 0;
    };
    for (wzRenderModelMD5W* model = modelList; model != nullptr; model = model->nextMD5WModel) {
        if (model->meshes.empty() || model->purged) continue;
        if (model->sourceKind != MD5W_SOURCE_MD5 && model->sourceKind != MD5W_SOURCE_STATIC) continue;
        hxStr base = model->name;
        base.RemoveExtension();
        hxStr fileName = base;
        // The suffix keeps two exports apart when an MD5 and a static source share a base name:
        // lamp.md5mesh gives lamp.md5w, while lamp.lwo gives lamp_static.md5w.
        if (model->sourceKind == MD5W_SOURCE_STATIC) fileName.AppendText("_static");
        fileName.AppendText(".md5w");
        uint32_t written = 0;
        if (timestampOf(fileName, &written)) {
            // An existing file is rewritten only when its source is newer; a missing source is 0.
            uint32_t source = 0;
            const char* const md5Extensions[] = {".md5mesh"};
            const char* const staticExtensions[] = {".lwo", ".ase", ".flt"};
            const bool fromMD5 = model->sourceKind == MD5W_SOURCE_MD5;
            const char* const* extensions = fromMD5 ? md5Extensions : staticExtensions;
            const int extensionCount = fromMD5 ? 1 : 3;
            for (int e = 0; e < extensionCount; e++) {
                hxStr sourceName = base;
                sourceName.AppendText(extensions[e]);
                // The first extension that exists decides the stamp, so with both an .lwo and an
                // .ase present only the .lwo is compared.
                if (timestampOf(sourceName, &source)) break;
            }
            // Only a strictly older source skips the file. With source 100 and written 200 nothing
            // is done; with both at 200 the file is written again.
            if (source < written) continue;
        }
        hxFile* file = files->OpenFileWrite(fileName.Text(), "fs_savepath", false);
        if (file == nullptr) continue;
        hxLib::commonService->Printf("writing %s\n", fileName.Text());
        // The version line is written here and not in WriteMD5W, which writes only the body.
        // ParseFile demands this line first.
        file->WriteFloatString("MD5WVersion %d\n", 1);
        model->WriteMD5W(file, "", compress);
        files->CloseFile(file);
    }
    files->SetLoadingAllowed(loadingAllowed);
    return true;
}

// Drops all MD5W data, both owned and borrowed. The level list heads point into meshes, so they
// are cleared together with them, and the shared world buffers are only forgotten, not freed. It
// does not touch the purged flag or the base class surfaces; ReleaseSurfaces does both.
void wzRenderModelMD5W::ReleaseMD5WData() {
    meshes.clear();
    levelsOfDetail.clear();
    meshesWithoutLevel = nullptr;
    vertexBuffers.clear();
    indexBuffers.clear();
    silEdges.clear();
    joints.clear();
    invertedBindPose.clear();
    defaultPose.clear();
    numJoints = 0;
    jointCount = 0;
    shared = nullptr;
}

void wzRenderModelMD5W::ReleaseSurfaces() {
    hxRenderModelStatic::ReleaseSurfaces();
    ReleaseMD5WData();
    purged = true;
}

void wzRenderModelMD5W::InitFromFile(const char* fileName) {
    if (!meshes.empty()) ReleaseMD5WData();
    name = fileName;
    // Marks the model as read from its own MD5W file, so LoadModelData parses the text and does
    // not convert from a source model.
    sourceKind = MD5W_SOURCE_NAMED;
    LoadModelData();
    reloadable = true;
}

// Loads or reloads from name, with sourceKind choosing the path: a converted model loads its
// source again and converts it, and any other kind reads MD5W text. A missing or malformed file
// ends in the default model.
void wzRenderModelMD5W::LoadModelData() {
    if (!meshes.empty()) ReleaseSurfaces();
    if (sourceKind == MD5W_SOURCE_MD5 || sourceKind == MD5W_SOURCE_STATIC) {
        // A converted model converts again from its source file.
        const hxStr sourceName = name;
        std::unique_ptr<hxRenderModelMD5> md5;
        std::unique_ptr<hxRenderModelStatic> other;
        // A plain pointer for the steps common to both kinds. One of the two unique_ptrs owns the
        // model and destroys it when this block returns.
        hxRenderModelStatic* source = nullptr;
        if (sourceKind == MD5W_SOURCE_MD5) {
            md5.reset(new (std::nothrow) hxRenderModelMD5());
            source = md5.get();
        } else {
            other.reset(R_NewStaticModel());
            source = other.get();
        }
        if (source == nullptr) {
            hxLib::commonService->Error("wzRenderModelMD5W: load failed, out of memory");
            return;
        }
        source->InitFromFile(sourceName.Text());
        // A source that fell back to its own default is not converted; this model takes the
        // default shape directly.
        if (source->IsDefaulted()) {
            purged = false;
            MakeDefaultModel();
        } else if (md5 != nullptr) {
            ConvertFromMD5(*md5);
        } else {
            ConvertFromStatic(*other, MD5W_SOURCE_STATIC);
        }
        return;
    }
    // Both flags are reset before reading, so a model that was defaulted by an earlier load can
    // recover once its file is good.
    purged = false;
    defaulted = false;
    // Declared before the lexer, so it is destroyed after it: the text stays valid for as long as
    // the lexer exists.
    FileText file;
    const int length =
        hxLib::fileService != nullptr ? hxLib::fileService->ReadFile(name.Text(), &file.buffer, &timeStamp) : -1;
    if (length < 0 || file.buffer == nullptr) {
        MakeDefaultModel();
        return;
    }
    // A malformed file gives the default model, as a malformed md5mesh does.
    hxLexer lexer(LEXF_ERRORS_AS_WARNINGS | LEXF_NO_STRING_JOINING);
    lexer.LoadMemory(static_cast<const char*>(file.buffer), length, name.Text());
    // ParseFile can fail halfway with some buffers or meshes already added, so the partial data is
    // released before the default model is made.
    if (!ParseFile(lexer)) {
        ReleaseMD5WData();
        MakeDefaultModel();
    }
}

// Each line holds a name, a parent index or a negative number for a root, a model space position
// and three quaternion components. A first pass stores model space poses and their matrices; a
// second makes the poses relative to their parents; last, the matrices are inverted for skinning.
bool wzRenderModelMD5W::ParseJoints(hxLexer& lexer) {
    int32_t count = 0;
    if (!ReadCountedBlock(lexer, 0x7FFF, &count)) return false;
    // The array gets its full size before any joint is read, because the parent pointers point
    // into it and a later reallocation would leave them dangling.
    joints.assign(static_cast<size_t>(count), hxMD5Joint{});
    defaultPose.assign(static_cast<size_t>(count), hxJointQuat{});
    invertedBindPose.assign(static_cast<size_t>(count), hxJointMat{});
    for (int32_t i = 0; i < count; i++) {
        hxToken token;
        if (!lexer.ExpectAnyToken(&token)) return false;
        hxMD5Joint& joint = joints[static_cast<size_t>(i)];
        joint.name = token.Text();
        const int32_t parent = lexer.ParseInt();
        float v[6];
        for (float& value : v) value = lexer.ParseFloat();
        if (lexer.HadError()) return false;
        if (parent >= 0) {
            // Parents precede their children, whose relative poses are built from them.
            if (parent >= count - 1 || parent >= i) {
                lexer.Error("Invalid parent for joint '%s'", joint.name.Text());
                return false;
            }
            joint.parent = &joints[static_cast<size_t>(parent)];
        }
        hxJointQuat& pose = defaultPose[static_cast<size_t>(i)];
        pose.translation.Set(v[0], v[1], v[2]);
        // The file leaves out w, which follows from unit length: x, y, z of 0, 0, 0.6 give w =
        // sqrt(1 - 0.36) = 0.8. Fabs keeps the root real when rounding pushes the sum slightly
        // above 1. The root is never negative, so the writer flips the sign of a quaternion with
        // negative w.
        pose.rotation.Set(v[3], v[4], v[5], hxMath::Sqrt(hxMath::Fabs(1.0f - (v[3] * v[3] + v[4] * v[4] + v[5] * v[5]))));
        pose.unused = 0.0f;
        // At this point the entry holds the joint's model space matrix, not yet its inverse. It is
        // taken now because the next loop overwrites the pose with a relative one.
        Simd()->ConvertJointQuatsToJointMats(&invertedBindPose[static_cast<size_t>(i)], &pose, 1);
    }
    // Relative poses from the last joint down, so that every parent is still in model space.
    for (int32_t i = count - 1; i >= 0; i--) {
        const hxMD5Joint* parent = joints[static_cast<size_t>(i)].parent;
        if (parent == nullptr) continue;
        const size_t p = static_cast<size_t>(parent - joints.data());
        // Undoes the parent's rotation, so both lines below give the child as seen from its
        // parent. With an unrotated parent at (10, 0, 0), a child at (10, 0, 5) gets the
        // translation (0, 0, 5).
        const hxQuat inverse = Conjugate(defaultPose[p].rotation);
        hxJointQuat& pose = defaultPose[static_cast<size_t>(i)];
        pose.translation = Rotate(inverse, pose.translation - defaultPose[p].translation);
        pose.rotation = Multiply(inverse, pose.rotation);
    }
    // Only now do the matrices become what the name says: they take a bind pose vertex from model
    // space into joint space.
    for (hxJointMat& joint : invertedBindPose) InvertRigid(joint);
    numJoints = count;
    jointCount = count;
    return lexer.RequireString("}");
}

// Reads the sections in one fixed order: version, CommandLine, Joint, VertexBuffer, IndexBuffer,
// SilhouetteEdge, LevelOfDetail, Mesh, Bounds, HasSky. The version, VertexBuffer, Mesh and Bounds
// are required. Each optional section, once read, fetches the next keyword into token, so the
// following test sees either its own keyword or a later one.
bool wzRenderModelMD5W::ParseFile(hxLexer& lexer) {
    if (!meshes.empty()) ReleaseMD5WData();
    purged = false;
    if (!lexer.RequireString("MD5WVersion")) return false;
    const int32_t version = lexer.ParseInt();
    if (lexer.HadError()) return false;
    if (version != 1) {
        lexer.Error("Invalid version %d.  Should be version %d\n", version, 1);
        return false;
    }
    hxToken token;
    if (!lexer.ExpectAnyToken(&token)) return false;
    if (token.CompareNoCase("CommandLine") == 0) {
        // The first token is the command line's value, which is dropped; the second is the keyword
        // of the next section.
        if (!lexer.ExpectAnyToken(&token) || !lexer.ExpectAnyToken(&token)) return false;
    }
    if (token.CompareNoCase("Joint") == 0) {
        if (!ParseJoints(lexer) || !lexer.ExpectAnyToken(&token)) return false;
    }
    if (token.CompareNoCase("VertexBuffer") != 0) {
        lexer.Error("Expected VertexBuffer keyword");
        return false;
    }
    int32_t count = 0;
    if (!ReadCountedBlock(lexer, 0x7FFF, &count)) return false;
    for (int32_t i = 0; i < count; i++) {
        vertexBuffers.push_back(std::make_unique<wzVertexBuffer>());
        if (!lexer.RequireString("VertexBuffer") || !vertexBuffers.back()->Parse(lexer)) return false;
    }
    if (!lexer.RequireString("}") || !lexer.ExpectAnyToken(&token)) return false;
    if (token.CompareNoCase("IndexBuffer") == 0) {
        if (!ReadCountedBlock(lexer, 0x7FFF, &count)) return false;
        for (int32_t i = 0; i < count; i++) {
            indexBuffers.push_back(std::make_unique<wzIndexBuffer>());
            if (!lexer.RequireString("IndexBuffer") || !indexBuffers.back()->Parse(lexer)) return false;
        }
        if (!lexer.RequireString("}") || !lexer.ExpectAnyToken(&token)) return false;
    }
    if (token.CompareNoCase("SilhouetteEdge") == 0) {
        if (!ReadCountedBlock(lexer, 0x1000000, &count)) return false;
        // The reservation is capped at 4096 edges, or 16384 integers, so a large count in a short
        // file does not claim memory ahead of the data. Longer lists grow as they are read.
        silEdges.reserve(4 * static_cast<size_t>(count > 4096 ? 4096 : count));
        // An edge is four integers in one flat array, so edge e starts at 4 * e, as WriteMD5W
        // reads it back.
        for (int32_t i = 0; i < 4 * count; i++) {
            silEdges.push_back(lexer.ParseInt());
            if (lexer.HadError()) return false;
        }
        if (!lexer.RequireString("}") || !lexer.ExpectAnyToken(&token)) return false;
    }
    bool fileGaveLevels = false;
    if (token.CompareNoCase("LevelOfDetail") == 0) {
        if (!ReadCountedBlock(lexer, 0x7FFF, &count)) return false;
        for (int32_t i = 0; i < count; i++) {
            const float distance = lexer.ParseFloat();
            if (lexer.HadError()) return false;
            // The square is stored beside the distance so that ChooseLevel can compare squared
            // lengths without a square root. The mesh list is filled later by BuildLevelLists.
            levelsOfDetail.push_back({distance, distance * distance, nullptr});
        }
        // Set even for an empty block, so distances from the file are never replaced by the
        // default ones.
        fileGaveLevels = true;
        if (!lexer.RequireString("}") || !lexer.ExpectAnyToken(&token)) return false;
    }
    if (token.CompareNoCase("Mesh") != 0) {
        lexer.Error("Expected Mesh keyword");
        return false;
    }
    if (!ParseMeshes(lexer, fileGaveLevels)) return false;
    if (!lexer.RequireString("Bounds")) return false;
    float b[6];
    for (float& value : b) value = lexer.ParseFloat();
    if (lexer.HadError()) return false;
    bounds[0].Set(b[0], b[1], b[2]);
    bounds[1].Set(b[3], b[4], b[5]);
    if (lexer.ReadToken(&token) && token.CompareNoCase("HasSky") == 0) SetHasSky(true);
    // Without joints the meshes never change shape, so they become ordinary surfaces of this model
    // once. A jointed model gets its surfaces per entity in InstantiateDynamicModel.
    if (numJoints == 0) AddMeshSurfaces();
    return true;
}

template <class Lexer>
bool wzRenderModelMD5W::ParseMeshes(Lexer& lexer, bool fileGaveLevels) {
    int32_t count = 0;
    if (!ReadCountedBlock(lexer, 0x7FFF, &count)) return false;
    for (int32_t i = 0; i < count; i++) {
        // Meshes are held by pointer, so the addresses kept in the level lists stay valid when
        // this array grows.
        meshes.push_back(std::make_unique<wzMD5WMesh>());
        if (!lexer.RequireString("Mesh") || !meshes.back()->Parse(this, lexer)) return false;
        meshes.back()->meshIndex = i;
    }
    if (!lexer.RequireString("}")) return false;
    // Needs the complete set of meshes, because the highest level any mesh names decides how many
    // default levels are made.
    BuildLevelLists(fileGaveLevels);
    return true;
}

// Reads a model embedded in a larger token stream, where its buffers belong to the world and not
// to the model. The result says whether there was a Mesh block; bounds alone are still stored but
// give false. Reading stops at the first token that is not part of the model.
template <class Lexer>
bool wzRenderModelMD5W::ParseMapModel(Lexer& lexer, wzMD5WBufferSet* worldBuffers, int32_t kind) {
    // Must come before shared is set, since releasing the data clears that pointer.
    ReleaseMD5WData();
    shared = worldBuffers;
    sourceKind = kind;
    purged = false;
    hxToken token;
    bool haveToken = lexer.ReadToken(&token);
    const bool hasMeshes = haveToken && token.CompareNoCase("Mesh") == 0;
    if (hasMeshes) {
        if (!ParseMeshes(lexer, false)) return false;
        haveToken = lexer.ReadToken(&token);
    }
    if (haveToken && token.CompareNoCase("Bounds") == 0) {
        float b[6];
        for (float& value : b) value = lexer.ParseFloat();
        if (lexer.HadError()) return false;
        bounds[0].Set(b[0], b[1], b[2]);
        bounds[1].Set(b[3], b[4], b[5]);
        haveToken = lexer.ReadToken(&token);
    }
    if (haveToken) {
        if (hasMeshes && token.CompareNoCase("HasSky") == 0) {
            SetHasSky(true);
        } else {
            // This token belongs to whatever follows the model, so it is put back for the caller
            // to read.
            lexer.unreadToken(&token);
        }
    }
    if (hasMeshes && numJoints == 0) AddMeshSurfaces();
    return hasMeshes;
}

// Returns a copy of the layout in which the normal, tangent and binormal, where present, use the
// packed 10-10-10 type. The other components keep the types they had.
wzVertexLayout wzRenderModelMD5W::BuildCompressedLayout(const wzVertexLayout& layout) {
    wzVertexLayout compressed = layout;
    uint8_t types[wzComponent::Count];
    std::memcpy(types, layout.componentTypes, sizeof(types));
    for (int32_t c : {wzComponent::Normal, wzComponent::Tangent, wzComponent::Binormal}) {
        if (layout.Has(c)) types[c] = wzComponentType::Dec_10_10_10N;
    }
    compressed.SetComponentTypes(types);
    return compressed;
}

// Sets how the buffer's next Write stores its rows. Uncompressed, they go out in the buffer's own
// format. Compressed, draw and precomputed shadow buffers get packed vectors, and a buffer with
// neither role is marked as not stored.
void wzRenderModelMD5W::MarkForExport(wzVertexBuffer& buffer, bool compress) {
    // Both flags are cleared first because they stay on the buffer: one left by a compressed
    // export would otherwise still apply to a plain one.
    buffer.flags &= ~(wzVertexBuffer::ContentsNotStored | wzVertexBuffer::WriteLoadFormat);
    if (!compress) {
        // The rows are written in the load format: a packed one left from an earlier compressed
        // export would not match the plain format the block then names.
        buffer.SetLoadFormat(buffer.format);
        return;
    }
    if ((buffer.flags & (wzVertexBuffer::RoleDraw | wzVertexBuffer::RolePrecomputedShadow)) != 0) {
        buffer.SetLoadFormat(BuildCompressedLayout(buffer.format));
        buffer.flags |= wzVertexBuffer::WriteLoadFormat;
    } else {
        buffer.flags |= wzVertexBuffer::ContentsNotStored;
    }
}

// Adds one static surface per mesh. The surface id is the mesh index, while surfaceNumber records
// where the surface landed in the array; the two differ when the model already had surfaces.
void wzRenderModelMD5W::AddMeshSurfaces() {
    if (purged) {
        hxLib::commonService->Warning("model %s instantiated while purged", name.Text());
        LoadModelData();
    }
    for (const auto& mesh : meshes) {
        mesh->surfaceNumber = static_cast<int16_t>(surfaces.size());
        hxModelSurface surface;
        surface.surfaceId = mesh->meshIndex;
        mesh->InitStaticSurface(&surface);
        surfaces.push_back(surface);
    }
}

// Sorts the meshes into one linked list per level, plus one for meshes drawn at every distance. If
// the file gave no distances but a mesh names a level, the distances are made up first. It can be
// run again, since all list heads are reset before linking.
void wzRenderModelMD5W::BuildLevelLists(bool fileGaveLevels) {
    // Stays -1 when no mesh names a level; no levels are then made and every mesh goes to the list
    // without a level.
    int32_t highest = -1;
    for (const auto& mesh : meshes) highest = std::max<int32_t>(highest, mesh->levelOfDetail);
    if (highest >= 0 && !fileGaveLevels) {
        levelsOfDetail.clear();
        float distance = 0.0f;
        for (int32_t level = 0; level <= highest; level++) {
            // Past the table each distance doubles the last one. A highest level of 4 gives 500,
            // 1000, 2000, 4000 and 8000.
            distance = level < 3 ? kDefaultLevelDistances[level] : 2.0f * distance;
            levelsOfDetail.push_back({distance, distance * distance, nullptr});
        }
    }
    for (Level& level : levelsOfDetail) level.meshes = nullptr;
    meshesWithoutLevel = nullptr;
    for (const auto& mesh : meshes) {
        const int32_t level = mesh->levelOfDetail;
        wzMD5WMesh** head = level < 0 || level >= static_cast<int32_t>(levelsOfDetail.size())
                                ? &meshesWithoutLevel
                                : &levelsOfDetail[static_cast<size_t>(level)].meshes;
        // Each mesh is put at the front, so a list runs backwards: meshes 0, 1 and 2 of one level
        // are visited as 2, 1, 0. A level beyond the known ones falls into the list without a
        // level, so its mesh is still drawn.
        mesh->nextInList = *head;
        *head = mesh.get();
    }
}

// Returns the first level whose distance lies beyond the viewer, which relies on ascending
// distances. With 500, 1000 and 2000, a viewer at 700 gives 490000, which is not below 250000 but
// is below 1000000, so level 1. A viewer at exactly 500 also gets level 1. Past the last distance
// the result equals the number of levels, and the caller must not index with it.
int32_t wzRenderModelMD5W::ChooseLevel(float distanceSquared) const {
    for (size_t i = 0; i < levelsOfDetail.size(); i++) {
        if (levelsOfDetail[i].distanceSquared > distanceSquared) return static_cast<int32_t>(i);
    }
    return static_cast<int32_t>(levelsOfDetail.size());
}

void wzRenderModelMD5W::WriteMD5W(hxFile* file, const char* indent, bool compress) {
    if (defaulted) return;
    const std::string inner = std::string(indent) + "\t";
    if (numJoints > 0) {
        file->WriteFloatString("%sJoint[ %d ]\n", indent, numJoints);
        file->WriteFloatString("%s{\n", indent);
        for (int32_t i = 0; i < numJoints; i++) {
            // Works on a copy. Inverting the inverse gives back the model space bind pose, which
            // is what ParseJoints expects; defaultPose would not do, being relative to the parent.
            hxJointMat bind = invertedBindPose[static_cast<size_t>(i)];
            InvertRigid(bind);
            hxJointQuat pose = bind.ToJointQuat();
            // The compressed form keeps x, y, z of the quaternion whose w is not negative.
            if (pose.rotation.w < 0.0f) pose.rotation = hxQuat(-pose.rotation.x, -pose.rotation.y, -pose.rotation.z, -pose.rotation.w);
            const hxMD5Joint& joint = joints[static_cast<size_t>(i)];
            // The parent pointer points into joints, so the difference is its index; -1 marks a
            // root and is read back as no parent.
            const int parent = joint.parent != nullptr ? static_cast<int>(joint.parent - joints.data()) : -1;
            file->WriteFloatString("%s\"%s\" %d  %f %f %f  %f %f %f\n", inner.c_str(), joint.name.Text(), parent,
                                   pose.translation.x, pose.translation.y, pose.translation.z, pose.rotation.x,
                                   pose.rotation.y, pose.rotation.z);
        }
        file->WriteFloatString("%s}\n", indent);
    }
    if (!vertexBuffers.empty()) {
        file->WriteFloatString("%sVertexBuffer[ %d ]\n", indent, VertexBufferCount());
        file->WriteFloatString("%s{\n", indent);
        for (const auto& buffer : vertexBuffers) {
            MarkForExport(*buffer, compress);
            buffer->Write(file, inner.c_str());
        }
        file->WriteFloatString("%s}\n", indent);
    }
    if (!indexBuffers.empty()) {
        file->WriteFloatString("%sIndexBuffer[ %d ]\n", indent, IndexBufferCount());
        file->WriteFloatString("%s{\n", indent);
        for (const auto& buffer : indexBuffers) buffer->Write(file, inner.c_str());
        file->WriteFloatString("%s}\n", indent);
    }
    // Only the model's own edges: a map model's shared ones are written once by the world.
    const int32_t ownEdges = static_cast<int32_t>(silEdges.size() / 4);
    if (ownEdges != 0) {
        file->WriteFloatString("%sSilhouetteEdge[ %d ]\n", indent, ownEdges);
        file->WriteFloatString("%s{\n", indent);
        for (int32_t e = 0; e < ownEdges; e++) {
            const int32_t* edge = silEdges.data() + 4 * static_cast<size_t>(e);
            file->WriteFloatString("%s%d %d %d %d\n", inner.c_str(), edge[0], edge[1], edge[2], edge[3]);
        }
        file->WriteFloatString("%s}\n", indent);
    }
    bool defaultLevels = true;
    for (size_t i = 0; i < levelsOfDetail.size(); i++) {
        // The same rule BuildLevelLists uses. If every distance matches it, the block is left out
        // and the reader makes the levels again from the meshes.
        const float expected = i < 3 ? kDefaultLevelDistances[i] : 2.0f * levelsOfDetail[i - 1].distance;
        if (levelsOfDetail[i].distance != expected) defaultLevels = false;
    }
    if (!levelsOfDetail.empty() && !defaultLevels) {
        file->WriteFloatString("%sLevelOfDetail[ %d ]\n", indent, static_cast<int>(levelsOfDetail.size()));
        file->WriteFloatString("%s{\n", indent);
        for (const Level& level : levelsOfDetail) file->WriteFloatString("%s%f\n", inner.c_str(), level.distance);
        file->WriteFloatString("%s}\n", indent);
    }
    if (!meshes.empty()) {
        file->WriteFloatString("%sMesh[ %d ]\n", indent, static_cast<int>(meshes.size()));
        file->WriteFloatString("%s{\n", indent);
        for (const auto& mesh : meshes) mesh->Write(file, inner.c_str());
        file->WriteFloatString("%s}\n", indent);
        file->WriteFloatString("%sBounds %f %f %f  %f %f %f\n", indent, bounds[0][0], bounds[0][1], bounds[0][2],
                               bounds[1][0], bounds[1][1], bounds[1][2]);
        if (HasSky()) file->WriteFloatString("%sHasSky\n", indent);
    }
}

void wzRenderModelMD5W::TouchMaterials() {
    for (const auto& mesh : meshes) {
        // The material found is not stored; the lookup by name is made only for its effect in the
        // declaration manager.
        if (mesh->material != nullptr && declManager != nullptr) declManager->FindMaterial(mesh->material->GetName(), true);
    }
}

void wzRenderModelMD5W::PrintInfo() const {
    hxCommon* common = hxLib::commonService;
    common->Printf("%s\n", name.Text());
    common->Printf("Dynamic MD5W model.\n");
    common->Printf("    verts  tris material\n");
    int verts = 0, tris = 0;
    for (size_t i = 0; i < meshes.size(); i++) {
        const wzMD5WMesh& mesh = *meshes[i];
        common->Printf("%2i: %5i %5i %s\n", static_cast<int>(i), mesh.drawVertexCount, mesh.drawTriangleCount,
                       mesh.material != nullptr ? mesh.material->GetName() : "");
        verts += mesh.drawVertexCount;
        tris += mesh.drawTriangleCount;
    }
    common->Printf("-----\n");
    common->Printf("%4i verts.\n", verts);
    common->Printf("%4i tris.\n", tris);
    common->Printf("%4i joints.\n", numJoints);
}

void wzRenderModelMD5W::PrintListLine() const {}

// A jointed model's extent depends on its pose, so the entity's bounds are used when there is an
// entity. A model without joints, or a call without an entity, gives the bounds read from the
// file.
hxBounds wzRenderModelMD5W::GetBounds(const hxRenderEntityParms* renderEntity) const {
    if (renderEntity != nullptr && numJoints != 0) return renderEntity->bounds;
    return bounds;
}

// Skins all meshes one after another into out and returns the number of vertices written. The
// caller must provide room for the sum of every mesh's drawVertexCount. The jointCount parameter
// hides the member of the same name and is the length of entityJoints.
int32_t wzRenderModelMD5W::SkinMeshVertices(const hxJointMat* entityJoints, int jointCount, hxDrawVert* out) const {
    // Batches name any of the model's joints: fewer joints would be read past their end.
    if (numJoints <= 0 || entityJoints == nullptr || out == nullptr || jointCount < numJoints ||
        invertedBindPose.size() < static_cast<size_t>(numJoints)) {
        return 0;
    }
    int32_t written = 0;
    for (const std::unique_ptr<wzMD5WMesh>& mesh : meshes) {
        // The position advances only when the mesh was skinned, so a mesh that fails leaves no
        // gap: the next one starts in its place.
        if (mesh->SkinDrawVertices(out + written, invertedBindPose.data(), entityJoints)) written += mesh->drawVertexCount;
    }
    return written;
}

// Poses the model for one entity and returns a static model with the result. Once past the joint
// test it takes over cachedModel: the instance is either reused and returned, or deleted. Surfaces
// are matched by mesh index, so a reused instance is updated in place.
hxRenderModel* wzRenderModelMD5W::InstantiateDynamicModel(const hxRenderEntityParms* renderEntity,
                                                          const hxViewDef* view, hxRenderModel* cachedModel,
                                                          int options) {
    // A model without joints has nothing to pose, since its meshes are already surfaces of its
    // own. The cached model is left alone here.
    if (numJoints == 0) return nullptr;
    if (cachedModel != nullptr && !r_useCachedDynamicModels.BoolValue()) {
        delete cachedModel;
        cachedModel = nullptr;
    }
    if (purged) {
        hxLib::commonService->Warning("model %s instantiated while purged", name.Text());
        LoadModelData();
    }
    if (renderEntity == nullptr || renderEntity->joints == nullptr) {
        hxLib::commonService->Printf("wzRenderModelMD5W::InstantiateDynamicModel: NULL joints on renderEntity for '%s'\n",
                                     name.Text());
        delete cachedModel;
        return nullptr;
    }
    // Skinning indexes the entity's matrices with this model's joint numbers, so an array made for
    // another skeleton would be read with the wrong meaning or past its end.
    if (renderEntity->numJoints != numJoints) {
        hxLib::commonService->Printf(
            "wzRenderModelMD5W::InstantiateDynamicModel: renderEntity has different number of joints than model for '%s'\n",
            name.Text());
        delete cachedModel;
        return nullptr;
    }
    hxRenderModelStatic* instance = nullptr;
    if (cachedModel != nullptr) {
        // Only a static model can be reused; a cached model of another type is deleted and
        // replaced below.
        instance = dynamic_cast<hxRenderModelStatic*>(cachedModel);
        if (instance == nullptr) delete cachedModel;
    }
    if (instance == nullptr) {
        instance = R_NewStaticModel();
        if (instance == nullptr) {
            hxLib::commonService->Error("ModelManager: out of memory");
            return nullptr;
        }
        instance->StartEmpty(kSnapshotName);
    }
    tr.pc.c_generateMd5++;
    // InstantiateMesh grows these bounds point by point, so they must start empty, or a reused
    // instance would keep the extent of its former poses.
    instance->bounds.Clear();
    const int showSkel = hxLib::cvarService != nullptr ? hxLib::cvarService->GetCVarInteger("r_showSkel") : 0;
    if (showSkel != 0 && view != nullptr) {
        if (R_SkeletonShownInView(renderEntity, view)) DrawSkeleton(renderEntity, view);
    }
    if (showSkel > 1) {
        // The skeleton alone: the instance stays empty.
        instance->StartEmpty(kSnapshotName);
        return instance;
    }
    // Without a view there is no distance to measure: the nearest level is drawn.
    int32_t level = 0;
    if (!levelsOfDetail.empty() && view != nullptr) {
        const hxVec3 viewOrigin(view->renderView.viewOrigin[0], view->renderView.viewOrigin[1],
                                view->renderView.viewOrigin[2]);
        level = ChooseLevel((viewOrigin - renderEntity->origin).LengthSqr());
    }
    // InstantiateMesh touches only the surfaces of meshes it is given, so those of the previous
    // level would stay in a reused instance. Starting empty removes them.
    if (level != instance->snapshotLevel) {
        instance->StartEmpty(kSnapshotName);
        instance->bounds.Clear();
        instance->snapshotLevel = level;
    }
    // Beyond the last distance the level equals the number of levels: no level list is drawn then,
    // only the meshes without a level.
    if (level < static_cast<int32_t>(levelsOfDetail.size())) {
        for (wzMD5WMesh* mesh = levelsOfDetail[static_cast<size_t>(level)].meshes; mesh != nullptr; mesh = mesh->nextInList) {
            InstantiateMesh(*mesh, *instance, renderEntity, options);
        }
    }
    for (wzMD5WMesh* mesh = meshesWithoutLevel; mesh != nullptr; mesh = mesh->nextInList) {
        InstantiateMesh(*mesh, *instance, renderEntity, options);
    }
    return instance;
}

void wzRenderModelMD5W::InstantiateMesh(wzMD5WMesh& mesh, hxRenderModelStatic& instance,
                                        const hxRenderEntityParms* renderEntity, int options) const {
    const int id = mesh.meshIndex;
    const bool editing = editorTools != nullptr && editorTools->IsToolActive(0x2000) != 0;
    // The mask has 32 bits and the mesh index wraps around it, so mesh 33 is hidden by bit 1, the
    // same bit as mesh 1. An active editor tool ignores the mask.
    bool keep = editing || (renderEntity->hideSurfaceMask & (1u << (static_cast<uint32_t>(id) & 31u))) == 0;
    const hxMaterial* material = R_ResolveSurfaceMaterial(renderEntity, mesh.material);
    if (keep) {
        // With this option bit only collision surfaces are kept. Without it, a surface stays if
        // its material has a stage, shows a GUI or can cast a shadow.
        if ((options & 0x40) != 0) {
            keep = material != nullptr && (material->GetSurfaceFlags() & hxMaterial::SURF_COLLISION) != 0;
        } else {
            keep = material != nullptr &&
                   (material->GetNumStages() > 0 || material->GetEntityGui() != 0 || material->HasGui() ||
                    material->TestMaterialFlag(hxMaterial::MATERIAL_FLAG_FORCE_SHADOWS) ||
                    !material->TestMaterialFlag(hxMaterial::MATERIAL_FLAG_NO_SHADOWS));
        }
    }
    if (!keep) {
        // A reused instance may still hold this mesh from an earlier call when it was visible, so
        // the surface has to be removed and not just skipped.
        instance.DeleteSurfaceWithId(id);
        // Marks the mesh as having no surface; NearestJoint finds meshes by this number.
        mesh.surfaceNumber = -1;
        return;
    }
    int surfaceNum = 0;
    if (!instance.FindSurfaceWithId(id, surfaceNum)) {
        surfaceNum = instance.SurfaceCount();
        hxModelSurface added;
        added.surfaceId = id;
        instance.surfaces.push_back(added);
    }
    mesh.surfaceNumber = static_cast<int16_t>(surfaceNum);
    // The reference is taken only after the push_back above, which may move the array.
    hxModelSurface& surface = instance.surfaces[static_cast<size_t>(surfaceNum)];
    mesh.InstantiateSkinnedSurface(&surface, renderEntity, invertedBindPose.data());
    // Bounds whose minimum lies above their maximum are empty. Adding their corners would stretch
    // the instance's bounds to meaningless points.
    if (surface.geometry != nullptr && surface.geometry->bounds[0][0] <= surface.geometry->bounds[1][0]) {
        instance.bounds.AddPoint(surface.geometry->bounds[0]);
        instance.bounds.AddPoint(surface.geometry->bounds[1]);
    }
}

// Compares names without regard to case and returns the first match, or -1 when no joint has the
// name.
int wzRenderModelMD5W::FindJoint(const char* jointName) const {
    for (size_t i = 0; i < joints.size(); i++) {
        if (joints[i].name.CompareNoCase(jointName) == 0) return static_cast<int>(i);
    }
    return -1;
}

// An index outside the joints gives a fixed text and not null, so the result can be printed
// directly.
const char* wzRenderModelMD5W::JointNameAt(int joint) const {
    if (joint < 0 || joint >= numJoints) return "<invalid joint>";
    return joints[static_cast<size_t>(joint)].name.Text();
}

int wzRenderModelMD5W::NearestJoint(int surface, int a, int, int) const {
    if (static_cast<int>(meshes.size()) < surface) {
        hxLib::commonService->Error("hxRenderModelMD5W::NearestJoint: surfaceNum > m_numMeshes");
        return 0;
    }
    // The surface number is the one last stored on the mesh by AddMeshSurfaces or InstantiateMesh,
    // which need not equal the mesh index. Only the first vertex is passed on, and a surface that
    // no mesh holds gives joint 0.
    for (const auto& mesh : meshes) {
        if (mesh->surfaceNumber == surface) return mesh->NearestJoint(a);
    }
    return 0;
}

// Builds a new triangle surface from the mesh's draw buffers at each call and keeps no reference
// to it. A mesh with no vertices or indexes gives an empty surface, while a bad index gives null.
hxTriangleSurface* wzRenderModelMD5W::MeshTriangles(int meshIndex) const {
    // A mesh index comes from callers that may hold a stale one: outside the meshes is no mesh.
    if (meshIndex < 0 || static_cast<size_t>(meshIndex) >= meshes.size()) return nullptr;
    wzMD5WMesh& mesh = *meshes[static_cast<size_t>(meshIndex)];
    hxTriangleSurface* tri = R_CreateSurfaceTriangles();
    if (mesh.drawVertexCount > 0 && mesh.drawIndexCount > 0) {
        R_AllocSurfaceVertices(tri, mesh.drawVertexCount);
        R_AllocSurfaceIndices(tri, mesh.drawIndexCount);
        tri->numVerts = mesh.drawVertexCount;
        tri->numIndexes = mesh.drawIndexCount;
        // A mesh without drawn buffers writes nothing: the surface is then all zero.
        std::memset(tri->verts, 0, sizeof(hxDrawVert) * static_cast<size_t>(tri->numVerts));
        std::memset(tri->indexes, 0, sizeof(int32_t) * static_cast<size_t>(tri->numIndexes));
        mesh.WriteDrawSurface(tri->verts, tri->indexes, 0);
    }
    R_ComputeSurfaceBounds(tri);
    return tri;
}

// Returns one bit per mesh using the material, laid out like the hideSurfaceMask tested in
// InstantiateMesh. Meshes 0 and 2 give 1 + 4 = 5; mesh 32 shares bit 0 with mesh 0. Names are
// compared without regard to case.
uint32_t wzRenderModelMD5W::SurfaceUsesMaterial(const char* materialName) const {
    uint32_t mask = 0;
    for (const auto& mesh : meshes) {
        if (mesh->material != nullptr && hxStr::CompareNoCase(mesh->material->GetName(), materialName) == 0) {
            mask |= 1u << (static_cast<uint32_t>(mesh->meshIndex) & 31u);
        }
    }
    return mask;
}

// Hands each triangle of the colliding meshes to add as a three point winding with its plane and
// material. Vertices are read in the pose stored in the draw buffers, so no entity or skinning is
// involved.
void wzRenderModelMD5W::AddCollisionPolygons(const CollisionPolygonSink& add) const {
    // Area-portal and no-carve contents alone do not collide.
    constexpr int kNonColliding = 0x100000 | 0x200000;
    auto collisionFlagged = [](const hxMaterial* m) {
        return m != nullptr && (m->GetSurfaceFlags() & hxMaterial::SURF_COLLISION) != 0;
    };
    bool collisionOnly = false;
    // One mesh with a collision material is enough to switch the whole model: only such meshes are
    // then used, and the visible ones add nothing.
    for (const auto& mesh : meshes) collisionOnly = collisionOnly || collisionFlagged(mesh->material);
    std::vector<hxDrawVert> verts;
    std::vector<int32_t> indexes;
    for (const auto& mesh : meshes) {
        const hxMaterial* material = mesh->material;
        // A material with no contents at all is skipped too, since 0 has no bits left after the
        // mask.
        if (material == nullptr || (material->GetContentFlags() & ~kNonColliding) == 0) continue;
        if (collisionOnly && !collisionFlagged(material)) continue;
        wzVertexBuffer* drawVerts = VertexBuffer(mesh->drawVertexBuffer);
        wzIndexBuffer* drawIndexes = IndexBuffer(mesh->drawIndexBuffer);
        if (drawVerts == nullptr || drawIndexes == nullptr) continue;
        for (int32_t b = 0; b < mesh->batchCount; b++) {
            const wzMD5WPrimBatch& batch = mesh->batches[b];
            if (batch.drawTriangleCount <= 0 || batch.drawVertexCount <= 0) continue;
            // Sized per batch, and the indexes are written with base 0, so they count from the
            // batch's own first vertex and not from the mesh's.
            verts.assign(static_cast<size_t>(batch.drawVertexCount), hxDrawVert{});
            indexes.assign(3 * static_cast<size_t>(batch.drawTriangleCount), 0);
            batch.WriteDrawVerts(verts.data(), *drawVerts);
            batch.WriteDrawIndexes(indexes.data(), *drawIndexes, 0);
            for (size_t t = 0; t + 2 < indexes.size(); t += 3) {
                hxFixedWinding w;
                w.SetNumPoints(3);
                bool inside = true;
                for (int k = 0; k < 3; k++) {
                    // Reads the corners from last to first: indexes 4, 5, 6 are visited as 6, 5,
                    // 4. All three are checked before any vertex is fetched, so a triangle
                    // pointing outside the batch is dropped whole.
                    const int32_t index = indexes[t + 2 - static_cast<size_t>(k)];
                    if (index < 0 || index >= batch.drawVertexCount) inside = false;
                }
                if (!inside) continue;
                for (int k = 0; k < 3; k++) {
                    const hxDrawVert& v = verts[static_cast<size_t>(indexes[t + 2 - static_cast<size_t>(k)])];
                    w[k] = hxVec5(v.position.x, v.position.y, v.position.z, v.texCoords.x, v.texCoords.y);
                }
                // Reversed points with their plane negated, as the collision builder takes every
                // render triangle: the polygon faces the way the triangle is drawn.
                hxPlane plane;
                w.GetPlane(plane);
                add(w, hxPlane(-plane.a, -plane.b, -plane.c, -plane.d), material);
            }
        }
    }
}

bool wzRenderModelMD5W::HasCollisionOnlySurface(const hxRenderEntityParms* renderEntity) const {
    // Jointed models keep no surfaces of their own: the meshes carry the materials.
    for (const std::unique_ptr<wzMD5WMesh>& mesh : meshes) {
        // The test uses the material as resolved for this entity, so the answer can differ between
        // entities sharing the model.
        if (R_IsCollisionOnlyMaterial(R_ResolveSurfaceMaterial(renderEntity, mesh->material))) return true;
    }
    return false;
}

void wzRenderModelMD5W::DrawSkeleton(const hxRenderEntityParms* renderEntity, const hxViewDef* view) const {
    R_DrawModelSkeleton(joints.empty() ? nullptr : joints.data(), numJoints, renderEntity, view, true, false);
}

// The text and its binary token form are read alike.
template bool wzRenderModelMD5W::ParseMeshes(hxLexer&, bool);
// The template bodies are in this source file, so each lexer type other sources use must be
// instantiated here; one without an entry would fail to link.
template bool wzRenderModelMD5W::ParseMeshes(hxBinaryLexer&, bool);
// Only the binary form is instantiated for map models, so calling ParseMapModel with a text lexer
// from another source needs a further line here.
template bool wzRenderModelMD5W::ParseMapModel(hxBinaryLexer&, wzMD5WBufferSet*, int32_t);
