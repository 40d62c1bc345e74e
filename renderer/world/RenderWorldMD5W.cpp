// The render-mesh form of a map's geometry: the ".MD5WProc" file read in place of the ".proc",
// the conversion of a ".proc" load's area models into MD5W models over buffers shared by groups
// of them, and the writer of the converted world.
#include "renderer/world/RenderWorldLocal.h"

#include "baselib/Lib.h"
#include "baselib/text/BinaryLexer.h"
#include "baselib/text/Lexer.h"
#include "baselib/text/Token.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "framework/session/Session.h"
#include "renderer/image/Image.h"
#include "renderer/model/ModelLocal.h"
#include "renderer/model/ModelMD5W.h"
#include "renderer/model/ModelManager.h"
#include "renderer/world/TriSurface.h"

#include <memory>
#include <new>

// Turns a map's render geometry into models that draw on one shared set of vertex buffers, index
// buffers and silhouette edges, held in md5wBuffers. A load fills that set first and then parses
// models against it. A conversion sizes new buffers from the old area models, fills them group by
// group and puts each new model in the old one's slot in localModels. The conversion then sets
// convertedToMD5W, without which the writer refuses to run. The writer puts out buffers, indexes,
// edges and models in the order the loader looks for them, then the portals and nodes.
extern hxCVar r_convertProcToMD5W;

namespace {

constexpr int32_t MD5W_PROC_VERSION = 4;
// A group's shadow vertices stay within what 16-bit shadow indexes can name.
constexpr int32_t MAX_GROUP_SHADOW_VERTICES = 0x8000;

// With no cvar service the answer is no, so the writer then leaves the binary token file out.
bool BinaryWriteOn() {
    return hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarInteger("com_BinaryWrite") != 0;
}

// Reads "[ count ] {" after a section keyword; a count beyond what the file can hold is refused.
int32_t ReadSectionCount(hxBinaryLexer& src, int maxCount, const char* section) {
    // Failure is -1, since 0 is a valid count for an empty section. The opening brace is consumed
    // here; the closing one is left to the caller.
    if (!src.RequireString("[")) return -1;
    const int32_t count = src.ParseInt();
    if (src.HadError() || !src.RequireString("]") || !src.RequireString("{")) return -1;
    // Checked before the caller reserves memory, so a damaged count can't ask for a huge
    // allocation.
    if (count < 0 || count > maxCount) {
        src.Error("hxRenderWorldLocal::InitFromMD5WProcFile: bad %s count %d", section, count);
        return -1;
    }
    return count;
}

// Sizes one model, or the running sum of a group or a whole map. The totals become buffer
// capacities, so they have to cover what the conversion stores. One silEdges unit is one edge,
// held as four integers in the shared list.
struct AreaModelCounts {
    int32_t drawVerts = 0;
    int32_t drawIndexes = 0;
    int32_t shadowVerts = 0;
    int32_t shadowIndexes = 0;
    int32_t silEdges = 0;

    void Add(const AreaModelCounts& other) {
        drawVerts += other.drawVerts;
        drawIndexes += other.drawIndexes;
        shadowVerts += other.shadowVerts;
        shadowIndexes += other.shadowIndexes;
        silEdges += other.silEdges;
    }
};

// Null stands for a model with no geometry to convert: another type, a defaulted model or a null
// pointer, which dynamic_cast passes through. Such a model counts as zero and is later replaced by
// an empty one of the same name.
hxRenderModelStatic* ConvertibleModel(hxRenderModel* model) {
    auto* source = dynamic_cast<hxRenderModelStatic*>(model);
    return source != nullptr && !source->IsDefaulted() ? source : nullptr;
}

// A surface with shadowVerts is a ready-made shadow and adds to the shadow totals alone. Another
// surface is drawn: with 100 vertices, 300 indexes and 40 edges it adds 100 draw vertices, 300
// draw indexes, 200 shadow vertices and 40 edges, but no shadow indexes.
AreaModelCounts CountAreaModel(const hxRenderModelStatic& model) {
    AreaModelCounts counts;
    for (const hxModelSurface& surface : model.surfaces) {
        const hxTriangleSurface* tri = surface.geometry;
        if (tri == nullptr) continue;
        if (tri->shadowVerts != nullptr) {
            counts.shadowVerts += tri->numVerts;
            counts.shadowIndexes += tri->numIndexes;
        } else {
            counts.drawVerts += tri->numVerts;
            counts.drawIndexes += tri->numIndexes;
            counts.shadowVerts += 2 * tri->numVerts;
            counts.silEdges += tri->numSilEdges;
        }
    }
    return counts;
}

}  // namespace

// The header failures return false with a message, and later ones mostly through the lexer's error
// state. A false return can leave procVersion, mapFileCRC and a partly filled md5wBuffers behind.
bool hxRenderWorldLocal::InitFromMD5WProcFile(hxBinaryLexer& src, int fileLength) {
    // Ceiling for the section counts, taken from the file's size: a length of 1000 allows at most
    // 501 entries.
    const int maxCount = fileLength / 2 + 1;
    hxToken token;
    if (!src.ReadToken(&token) || token.CompareNoCase("MD5WProcVersion") != 0) {
        hxLib::commonService->Printf("hxRenderWorldLocal::InitFromMD5WProcFile: bad id '%s' instead of '%s'\n",
                                     token.Text(), "MD5WProcVersion");
        return false;
    }
    procVersion = src.ParseInt();
    if (src.HadError()) return false;
    if (procVersion != MD5W_PROC_VERSION) {
        hxLib::commonService->DeveloperWarning("%s is wrong version", procFileName.c_str());
        return false;
    }
    if (!src.ReadToken(&token) || token.type != TOKEN_NUMBER || !(token.subtype & NUMBER_INTEGER)) {
        hxLib::commonService->DeveloperWarning("%s has no map file CRC", procFileName.c_str());
        return false;
    }
    // Kept unsigned because the writer prints it with %u.
    mapFileCRC = static_cast<uint32_t>(token.GetIntValue());

    md5wBuffers = std::make_shared<wzMD5WBufferSet>();
    wzMD5WBufferSet& shared = *md5wBuffers;
    // Each section is read only after the one before it: buffers, then indexes, edges, models.
    bool more = src.ReadToken(&token);
    if (more && token.CompareNoCase("VertexBuffer") == 0) {
        const int32_t count = ReadSectionCount(src, maxCount, "VertexBuffer");
        if (count < 0) return false;
        shared.vertexBuffers.reserve(static_cast<size_t>(count));
        if (session != nullptr) session->PacifierUpdate();
        for (int32_t i = 0; i < count; i++) {
            // The buffer joins the set before it is parsed, so the set owns it even when parsing
            // fails halfway.
            shared.vertexBuffers.push_back(std::make_unique<wzVertexBuffer>());
            if (!src.RequireString("VertexBuffer") || !shared.vertexBuffers.back()->Parse(src)) return false;
        }
        if (!src.RequireString("}")) return false;
        more = src.ReadToken(&token);
        if (more && token.CompareNoCase("IndexBuffer") == 0) {
            const int32_t indexCount = ReadSectionCount(src, maxCount, "IndexBuffer");
            if (indexCount < 0) return false;
            shared.indexBuffers.reserve(static_cast<size_t>(indexCount));
            if (session != nullptr) session->PacifierUpdate();
            for (int32_t i = 0; i < indexCount; i++) {
                shared.indexBuffers.push_back(std::make_unique<wzIndexBuffer>());
                if (!src.RequireString("IndexBuffer") || !shared.indexBuffers.back()->Parse(src)) return false;
            }
            if (!src.RequireString("}")) return false;
            more = src.ReadToken(&token);
            if (more && token.CompareNoCase("SilhouetteEdge") == 0) {
                // An edge takes four integers, so the ceiling is a quarter of the usual one: 501 /
                // 4 gives 125 edges. That also keeps 4 * edgeCount, the loop's limit below, within
                // maxCount and clear of overflow.
                const int32_t edgeCount = ReadSectionCount(src, maxCount / 4, "SilhouetteEdge");
                if (edgeCount < 0) return false;
                shared.silEdges.reserve(4 * static_cast<size_t>(edgeCount));
                if (session != nullptr) session->PacifierUpdate();
                // Counts integers, not edges: edge e fills entries 4e to 4e + 3. The error test
                // inside the loop stops a cut-off file at the first missing number.
                for (int32_t i = 0; i < 4 * edgeCount; i++) {
                    shared.silEdges.push_back(src.ParseInt());
                    if (src.HadError()) return false;
                }
                if (!src.RequireString("}")) return false;
                more = src.ReadToken(&token);
                if (more && token.CompareNoCase("Model") == 0) {
                    // The models are parsed against the shared set, so they have to come after the
                    // sections that fill it.
                    if (!ParseMD5WModels(src, maxCount)) return false;
                    more = src.ReadToken(&token);
                }
            }
        }
    }
    // The token that matched no section has already been taken, so it is handed back for the loop
    // below to judge. At the end of the file there is nothing to hand back.
    if (more) src.unreadToken(&token);

    while (src.ReadToken(&token)) {
        if (token == "interAreaPortals") {
            ParseInterAreaPortals(src, maxCount);
        } else if (token == "nodes") {
            ParseNodes(src, maxCount);
        } else {
            src.Error("hxRenderWorldLocal::InitFromMap: bad token \"%s\"", token.Text());
        }
        // The two parsers' results aren't looked at here; their failures, like the unknown token
        // above, are noticed through the lexer's error state.
        if (src.HadError()) return false;
    }
    // This form's buffers come ready-made and its load is short: it finishes without the load
    // screen's updates.
    FinishMapLoad(procFileName.c_str(), false);
    return true;
}

// Reads the counted models and the section's closing brace. Models kept before an error stay in
// localModels, while the one being read is freed.
bool hxRenderWorldLocal::ParseMD5WModels(hxBinaryLexer& src, int maxCount) {
    const int32_t count = ReadSectionCount(src, maxCount, "Model");
    if (count < 0) return false;
    if (session != nullptr) session->PacifierUpdate();
    for (int32_t i = 0; i < count; i++) {
        hxToken name;
        if (!src.RequireString("Model") || !src.ExpectAnyToken(&name) || !src.RequireString("{")) return false;
        // Owned here until kept, so that an error on the way frees it.
        std::unique_ptr<wzRenderModelMD5W> model(new (std::nothrow) wzRenderModelMD5W());
        if (model == nullptr) {
            src.Error("Out of memory");
            return false;
        }
        model->StartEmpty(name.Text());
        // The model gets a bare pointer to the set, so md5wBuffers has to stay alive while its
        // models are in use.
        model->ParseMapModel(src, md5wBuffers.get(), MD5W_SOURCE_NAMED);
        if (src.HadError() || !src.RequireString("}")) return false;
        // Without a model manager (the game's own tests) the areas and portals are all kept.
        if (renderModelManager == nullptr) continue;
        renderModelManager->RegisterModel(model.get());
        // From here localModels holds the model as a plain pointer, and the unique_ptr no longer
        // frees it.
        localModels.push_back(model.release());
    }
    return src.RequireString("}");
}

// Works in three passes: count each model, split the list into groups, then build and fill each
// group's buffers. The order and length of localModels don't change, so a model's index still
// finds its replacement.
void hxRenderWorldLocal::ConvertAreaModelsToMD5W() {
    const size_t modelCount = localModels.size();
    std::vector<AreaModelCounts> counts(modelCount);
    AreaModelCounts total;
    for (size_t m = 0; m < modelCount; m++) {
        // A model that can't be converted keeps the zero counts it was created with, so it takes
        // no buffer space but keeps its place in the list.
        if (const hxRenderModelStatic* source = ConvertibleModel(localModels[m])) counts[m] = CountAreaModel(*source);
        total.Add(counts[m]);
    }
    if (total.drawVerts == 0 && total.shadowVerts == 0) {
        // Nothing to convert: the models read are kept as they are.
        if (renderModelManager != nullptr) {
            // This early path has to register the old models itself, as the conversion loop below
            // registers replacements. convertedToMD5W isn't set here.
            for (hxRenderModel* model : localModels) renderModelManager->RegisterModel(model);
        }
        return;
    }

    // Groups of consecutive models: a shadow-only model after drawn ones starts a group, and so
    // does a model whose shadow vertices would take the group past the 16-bit range.
    struct Group {
        // The group covers models from first up to but not including end, and counts is the sum
        // over them.
        size_t first = 0;
        size_t end = 0;
        AreaModelCounts counts;
    };
    std::vector<Group> groups(1);
    for (size_t m = 0; m < modelCount; m++) {
        Group& group = groups.back();
        const AreaModelCounts& c = counts[m];
        // The test matters because a group has a single shadow buffer, whose role depends on
        // whether the group has drawn vertices.
        const bool shadowOnlyAfterDrawn = c.drawVerts == 0 && c.shadowVerts > 0 && group.counts.drawVerts > 0;
        // With 30000 shadow vertices in the group, a model of 1384 drawn vertices adds 2768 and
        // just fits at 32768; one of 1385 starts a new group. Asking for shadow vertices already
        // in the group keeps a large first model from leaving an empty group behind it.
        const bool overflows = group.counts.shadowVerts > 0 &&
                               group.counts.shadowVerts + c.shadowVerts > MAX_GROUP_SHADOW_VERTICES;
        if (shadowOnlyAfterDrawn || overflows) {
            groups.push_back(Group{m, m, {}});
        }
        // Fetched again through back(), since the push above may have moved the vector's storage
        // and left the reference called group dangling.
        groups.back().counts.Add(c);
        // Moves on for models with zero counts too, so each model falls in one group and gets
        // replaced.
        groups.back().end = m + 1;
    }

    md5wBuffers = std::make_shared<wzMD5WBufferSet>();
    wzMD5WBufferSet& shared = *md5wBuffers;
    // The edge list is one for the whole map, unlike the buffers, which are made afresh for each
    // group.
    shared.silEdges.reserve(4 * static_cast<size_t>(total.silEdges));
    using C = wzComponent;
    const int32_t texDims[7] = {2, 0, 0, 0, 0, 0, 0};
    const wzVertexLayout positions(C::Bit(C::Position), 4, 0, 1, nullptr);
    const wzVertexLayout drawn(C::Bit(C::Position) | C::Bit(C::Normal) | C::Bit(C::Tangent) | C::Bit(C::Binormal) |
                                   C::Bit(C::DiffuseColor) | C::Bit(C::TexCoord),
                               4, 0, 1, texDims);
    for (const Group& group : groups) {
        // Buffers are addressed by their position in the whole set, so the start is noted before
        // any are added. If the first group is drawn and has no ready-made shadows, it adds three
        // vertex and two index buffers, and the next group starts at 3 and 2.
        const int32_t firstVertex = shared.VertexBufferCount();
        const int32_t firstIndex = shared.IndexBufferCount();
        auto addVertexBuffer = [&](const wzVertexLayout& layout, int32_t count, uint32_t flags) {
            shared.vertexBuffers.push_back(std::make_unique<wzVertexBuffer>());
            shared.vertexBuffers.back()->Init(layout, count, flags);
        };
        auto addIndexBuffer = [&](int32_t count, uint32_t flags) {
            shared.indexBuffers.push_back(std::make_unique<wzIndexBuffer>());
            shared.indexBuffers.back()->Init(count, flags);
        };
        const AreaModelCounts& c = group.counts;
        const bool drawnVerts = c.drawVerts > 0;
        // The order of the adds fixes the positions within the group: silhouette positions, draw
        // vertices, then shadow vertices. A shadow-only group has just the last, at firstVertex
        // itself.
        if (drawnVerts) {
            addVertexBuffer(positions, c.drawVerts, wzVertexBuffer::SystemMemory | wzVertexBuffer::RoleSilTrace);
            addVertexBuffer(drawn, c.drawVerts,
                            wzVertexBuffer::SystemMemory | wzVertexBuffer::VideoMemory | wzVertexBuffer::RoleDraw);
        }
        if (c.shadowVerts > 0) {
            // Has room for two vertices per drawn one plus those of ready-made shadows. The role
            // tells the two kinds of group apart.
            addVertexBuffer(positions, c.shadowVerts,
                            wzVertexBuffer::VideoMemory |
                                (drawnVerts ? wzVertexBuffer::RoleShadow : wzVertexBuffer::RolePrecomputedShadow));
        }
        if (drawnVerts) {
            // The draw indexes get two buffers of equal size, one in system memory and one that is
            // in video memory as well.
            addIndexBuffer(c.drawIndexes, wzIndexBuffer::SystemMemory);
            addIndexBuffer(c.drawIndexes, wzIndexBuffer::SystemMemory | wzIndexBuffer::VideoMemory);
        }
        if (c.shadowIndexes > 0) addIndexBuffer(c.shadowIndexes, wzIndexBuffer::VideoMemory);
        const int32_t vertexCount = shared.VertexBufferCount() - firstVertex;
        const int32_t indexCount = shared.IndexBufferCount() - firstIndex;

        for (size_t m = group.first; m < group.end; m++) {
            hxRenderModel* old = localModels[m];
            auto* model = new (std::nothrow) wzRenderModelMD5W();
            if (model == nullptr) {
                hxLib::commonService->FatalError("Out of memory");
                return;
            }
            // The old model is read here, for its geometry or its name, so it can't be freed until
            // this is done.
            if (hxRenderModelStatic* source = ConvertibleModel(old)) {
                model->ConvertFromAreaModel(*source, md5wBuffers.get(), firstVertex, vertexCount, firstIndex,
                                            indexCount, MD5W_SOURCE_MAP_AREA);
            } else {
                model->StartEmpty(old->Name());
            }
            if (renderModelManager != nullptr) {
                // Freed before the new model is registered, because an empty replacement carries
                // the same name as the model it stands in for.
                renderModelManager->FreeModel(old);
                renderModelManager->RegisterModel(model);
            } else {
                delete old;
            }
            localModels[m] = model;
        }
        // The capacities came from the counts; the buffers are now cut to what was filled. This
        // waits until the whole group is converted, as an earlier cut would take the room from the
        // models still to come.
        for (int32_t v = firstVertex; v < firstVertex + vertexCount; v++) {
            wzVertexBuffer* buffer = shared.VertexBuffer(v);
            buffer->Resize(buffer->usedCount);
        }
        for (int32_t i = firstIndex; i < firstIndex + indexCount; i++) {
            wzIndexBuffer* buffer = shared.IndexBuffer(i);
            buffer->Resize(buffer->usedCount);
        }
        // The model surfaces read positions in place: only once the buffers have their last size.
        for (size_t m = group.first; m < group.end; m++) {
            // The static cast holds because the loop above has put a wzRenderModelMD5W in each
            // slot of this group.
            auto* model = static_cast<wzRenderModelMD5W*>(localModels[m]);
            if (!model->IsDefaulted()) model->AddMeshSurfaces();
        }
    }
    convertedToMD5W = true;
}

// Returns false without touching the disk unless ConvertAreaModelsToMD5W has done its work and the
// file name, buffers and file service are there.
bool hxRenderWorldLocal::WriteMD5WProcFile(bool compress) {
    if (!convertedToMD5W || procFileName.empty() || md5wBuffers == nullptr || hxLib::fileService == nullptr) {
        return false;
    }
    hxLib::commonService->Printf("writing %s\n", procFileName.c_str());
    hxFile* file = hxLib::fileService->OpenFileWrite(procFileName.c_str(), "fs_devpath", false);
    if (file == nullptr) {
        hxLib::commonService->Error("Error opening %s", procFileName.c_str());
        return false;
    }
    wzMD5WBufferSet& shared = *md5wBuffers;
    // Writes the constant rather than procVersion, because the loader accepts no other number.
    file->WriteFloatString("%s %d\n", "MD5WProcVersion", MD5W_PROC_VERSION);
    file->WriteFloatString("%u\n\n", mapFileCRC);
    if (shared.VertexBufferCount() > 0) {
        file->WriteFloatString("VertexBuffer[ %d ]\n{\n", shared.VertexBufferCount());
        for (const auto& buffer : shared.vertexBuffers) {
            // Has to run before the buffer is written. The same compress flag goes to the models
            // below, so buffers and models are written under one setting.
            wzRenderModelMD5W::MarkForExport(*buffer, compress);
            buffer->Write(file, "\t");
        }
        file->WriteFloatString("}\n");
    }
    if (shared.IndexBufferCount() > 0) {
        file->WriteFloatString("IndexBuffer[ %d ]\n{\n", shared.IndexBufferCount());
        for (const auto& buffer : shared.indexBuffers) buffer->Write(file, "\t");
        file->WriteFloatString("}\n");
    }
    if (shared.SilEdgeCount() > 0) {
        file->WriteFloatString("SilhouetteEdge[ %d ]\n{\n", shared.SilEdgeCount());
        for (int32_t e = 0; e < shared.SilEdgeCount(); e++) {
            const int32_t* edge = shared.silEdges.data() + 4 * static_cast<size_t>(e);
            file->WriteFloatString("\t%d %d %d %d\n", edge[0], edge[1], edge[2], edge[3]);
        }
        file->WriteFloatString("}\n");
    }
    // Gathered first because the count in the section's header must match the entries that follow:
    // the loader reads exactly that many.
    std::vector<wzRenderModelMD5W*> models;
    for (hxRenderModel* model : localModels) {
        if (auto* md5w = dynamic_cast<wzRenderModelMD5W*>(model)) models.push_back(md5w);
    }
    if (!models.empty()) {
        file->WriteFloatString("Model[ %d ]\n{\n", static_cast<int>(models.size()));
        for (wzRenderModelMD5W* model : models) {
            file->WriteFloatString("\tModel \"%s\"\n\t{\n", model->Name());
            model->WriteMD5W(file, "\t\t", compress);
            file->WriteFloatString("\t}\n");
        }
        file->WriteFloatString("}\n");
    }
    if (!interAreaPortals.empty()) {
        file->WriteFloatString("interAreaPortals { /* numAreas = */ %i /* numIAP = */ %i\r\n\r\n", NumAreas(),
                               static_cast<int>(interAreaPortals.size()));
        file->WriteFloatString("/* interAreaPortal format is: numPoints positiveSideArea negativeSideArea ( point ) "
                               "... ( point ) [( fadeImage distanceNear distanceFar )] */\n");
        for (size_t i = 0; i < interAreaPortals.size(); i++) {
            const hxPortal* sideA = interAreaPortals[i].portals[0];
            const hxPortal* sideB = interAreaPortals[i].portals[1];
            const hxWinding& w = sideA->winding;
            // Each side names the area it leads into, so the area on side A's own side is the one
            // side B leads into. If A leads into 5 and B into 2, the line reads 2 then 5.
            file->WriteFloatString("/* iap %i */ %i %i %i ", static_cast<int>(i), w.GetNumPoints(), sideB->intoArea,
                                   sideA->intoArea);
            for (int p = 0; p < w.GetNumPoints(); p++) {
                file->WriteFloatString("( %f %f %f ) ", w[p][0], w[p][1], w[p][2]);
            }
            // The fade group is optional and is left out when the portal has no fade image.
            if (sideA->fadeImage != nullptr) {
                file->WriteFloatString("( \"%s\" ", sideA->fadeImage->name.Text());
                file->WriteFloatString("%.2f %.2f )", sideA->fadeDistanceNear, sideA->fadeDistanceFar);
            }
            file->WriteFloatString("\n");
        }
        file->WriteFloatString("}\n\n");
    }
    file->WriteFloatString("nodes { /* numNodes = */ %i\n\n", static_cast<int>(areaNodes.size()));
    file->WriteFloatString("/* node format is: ( planeVector ) positiveChild negativeChild */\n");
    file->WriteFloatString("/* a child number of 0 is an opaque, solid area */\n");
    file->WriteFloatString("/* negative child numbers are areas: (-1-child) */\n");
    for (size_t i = 0; i < areaNodes.size(); i++) {
        const hxAreaNode& node = areaNodes[i];
        file->WriteFloatString("/* node %i */ ", static_cast<int>(i));
        file->WriteFloatString("( %f %f %f %f ) ", node.plane[0], node.plane[1], node.plane[2], node.plane[3]);
        // Children go out as stored: a positive number is a node, 0 is solid and area 3 appears as
        // -4.
        file->WriteFloatString("%i %i\n", node.children[0], node.children[1]);
    }
    file->WriteFloatString("}");
    hxLib::fileService->CloseFile(file);
    // Read from the closed file, so the token form holds every byte written; only when asked
    // for, as the token file is read in place of the text whenever binary reading is on.
    if (BinaryWriteOn()) hxLexer::WriteBinaryFile(procFileName.c_str());
    return true;
}
