// Reports on the collision models (list, statistics, memory report) and the timing harness that
// traces a test box against a model; the debug drawing is in CollisionDraw.cpp.
#include "baselib/Lib.h"
#include "baselib/math/Angles.h"
#include "collision/CollisionModelLocal.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"
#include "framework/MemInfo.h"
#include "framework/files/PathValidator.h"
#include "renderer/world/RenderWorld.h"

#include <chrono>
#include <cstdio>

// These settings drive DebugOutput, which also writes two of them: cm_testReset is cleared once it
// has been served, and cm_testOrigin receives the view position while cm_testWalk is on.
extern hxCVar cm_testCollision;
extern hxCVar cm_testTranslation;
extern hxCVar cm_testRotation;
extern hxCVar cm_testModel;
extern hxCVar cm_testTimes;
extern hxCVar cm_testOrigin;
extern hxCVar cm_testReset;
extern hxCVar cm_testBox;
extern hxCVar cm_testBoxRotation;
extern hxCVar cm_testWalk;

namespace {

// Rounds down to whole kilobytes, so 100 items of 20 bytes print as 1. The product is formed as an
// int before the shift and has to fit in one.
int KB(int count, int size) { return (count * size) >> 10; }

// Running statistics over test batches, in milliseconds. The extreme starting values let the first
// Add set both minimum and maximum. An average is valid only after at least one Add, since runs is
// the divisor.
struct hxCMTimes {
    int minTime = 999999;
    int maxTime = -999999;
    int total = 0;
    int runs = 0;
    void Reset() { *this = hxCMTimes(); }
    void Add(int msec) {
        minTime = std::min(minTime, msec);
        maxTime = std::max(maxTime, msec);
        total += msec;
        runs++;
    }
};

hxCMTimes translationTimes;
hxCMTimes rotationTimes;
// Remembers where the last walking test ran, so that DebugOutput can drop old timings once the
// view has moved.
hxVec3 lastTestPoint(0.0f, 0.0f, 0.0f);

}  // namespace

// The size on each line is a count times a fixed item size, whereas the last line comes from the
// model's own memoryBytes. The rounded lines therefore need not add up to the total.
void hxCollisionModelManagerLocal::PrintModelStats(const hxCollisionModelLocal* m) const {
    hxCommon* c = hxLib::commonService;
    c->Printf("%6i vertices (%i KB)\n", m->numVertices, KB(m->numVertices, CM_VERTEX_BYTES));
    c->Printf("%6i edges (%i KB)\n", m->numEdges, KB(m->numEdges, CM_EDGE_BYTES));
    c->Printf("%6i polygons (%i KB)\n", m->numPolygons, KB(m->numPolygons, CM_POLYGON_BYTES));
    c->Printf("%6i polygon edges (%i KB)\n", m->numPolygonEdges, KB(m->numPolygonEdges, CM_POLYGON_EDGE_BYTES));
    c->Printf("%6i brushes (%i KB)\n", m->numBrushes, KB(m->numBrushes, CM_BRUSH_BYTES));
    c->Printf("%6i brush planes (%i KB)\n", m->numBrushPlanes, KB(m->numBrushPlanes, CM_BRUSH_PLANE_BYTES));
    c->Printf("%6i nodes (%i KB)\n", m->nodeCount, KB(m->nodeCount, CM_NODE_BYTES));
    c->Printf("%6i polygon refs (%i KB)\n", m->polygonRefCount, KB(m->polygonRefCount, CM_POLYGON_REF_BYTES));
    c->Printf("%6i brush refs (%i KB)\n", m->brushRefCount, KB(m->brushRefCount, CM_BRUSH_REF_BYTES));
    c->Printf("%6i internal edges\n", m->internalEdgeCount);
    c->Printf("%6i sharp edges\n", m->sharpEdgeCount);
    c->Printf("%6i contained polygons removed\n", m->removedPolygonCount);
    c->Printf("%6i polygons merged\n", m->mergedPolygonCount);
    c->Printf("%6i KB total memory used\n", m->memoryBytes >> 10);
}

// Adds to whatever sum already holds, so the caller must pass a model with its counters at zero. A
// counter newly printed by PrintModelStats needs a line here as well, or the totals report will
// miss it.
void hxCollisionModelManagerLocal::SumModelStats(hxCollisionModelLocal& sum) const {
    for (int i = 0; i < models.Num(); i++) {
        const hxCollisionModelLocal* m = models[i];
        sum.numVertices += m->numVertices;
        sum.numEdges += m->numEdges;
        sum.numPolygonEdges += m->numPolygonEdges;
        sum.numPolygons += m->numPolygons;
        sum.numBrushes += m->numBrushes;
        sum.numBrushPlanes += m->numBrushPlanes;
        sum.nodeCount += m->nodeCount;
        sum.brushRefCount += m->brushRefCount;
        sum.polygonRefCount += m->polygonRefCount;
        sum.internalEdgeCount += m->internalEdgeCount;
        sum.sharpEdgeCount += m->sharpEdgeCount;
        sum.removedPolygonCount += m->removedPolygonCount;
        sum.mergedPolygonCount += m->mergedPolygonCount;
        sum.memoryBytes += m->memoryBytes;
    }
}

void hxCollisionModelManagerLocal::ModelInfo(int index) {
    // A negative index asks for the totals of all models, using a local model purely as a set of
    // counters. An index past the end prints nothing.
    if (index < 0) {
        hxCollisionModelLocal sum;
        SumModelStats(sum);
        PrintModelStats(&sum);
        return;
    }
    if (index < models.Num()) PrintModelStats(models[index]);
}

void hxCollisionModelManagerLocal::ListModels() {
    int total = 0;
    for (int i = 0; i < models.Num(); i++) {
        hxLib::commonService->Printf("%4d: %5d KB   %s\n", i, models[i]->memoryBytes >> 10, models[i]->name.Text());
        total += models[i]->memoryBytes;
    }
    // Bytes are summed before rounding: three models of 700 bytes are listed as 0 KB each but
    // total 2 KB.
    hxLib::commonService->Printf("%4d KB in %d models\n", total >> 10, models.Num());
}

// Writes one line per model and hands the totals back through report. On an early return the
// report's collision fields stay as they were, so the caller cannot take them as filled in.
void hxCollisionModelManagerLocal::WriteMemoryReport(hxMemInfo* report) {
    if (report == nullptr) return;
    hxStr fileName = report->fileName;
    // The suffix goes onto a local copy, leaving the report's own name as it was: "maps/one"
    // becomes "maps/one_coll.txt".
    fileName.AppendText("_coll.txt");
    // The name comes from the map's name, which a remote console can choose.
    if (!hxIsSafeRelativePath(fileName.Text())) return;
    // From here on the file must reach CloseFile; the early returns all come before it is open.
    hxFile* f = hxLib::fileService->OpenFileWrite(fileName.Text(), "fs_savepath", false);
    if (f == nullptr) return;
    int total = 0;
    for (int i = 0; i < models.Num(); i++) {
        f->Printf("%8d: %s\n", models[i]->memoryBytes, models[i]->name.Text());
        total += models[i]->memoryBytes;
    }
    report->collisionBytes = total;
    report->collisionItemCount = models.Num();
    f->Printf("\nTotal collision model bytes allocated: %s (%s items)\n", hxStr::FormatNumber(total).Text(),
              hxStr::FormatNumber(models.Num()).Text());
    hxLib::fileService->CloseFile(f);
}

// Runs one batch of test traces per call and prints its time with the running minimum, maximum and
// average. The settings are read anew on each call, so changes take effect at the next batch.
void hxCollisionModelManagerLocal::DebugOutput(const hxVec3& viewOrigin, const hxMat3&) {
    if (!cm_testCollision.BoolValue()) return;
    // Timings from different places are not comparable, so while walking any change of view
    // position starts the statistics over. This check has to come before lastTestPoint is updated
    // below.
    if (cm_testReset.BoolValue() || (cm_testWalk.BoolValue() && viewOrigin != lastTestPoint)) {
        translationTimes.Reset();
        rotationTimes.Reset();
        cm_testReset.SetBool(false);
    }
    hxVec3 origin;
    if (cm_testWalk.BoolValue()) {
        origin = viewOrigin;
        lastTestPoint = viewOrigin;
        char text[128];
        std::snprintf(text, sizeof(text), "%1.2f %1.2f %1.2f", origin.x, origin.y, origin.z);
        // Storing the point as text keeps the test where the walk ended once cm_testWalk is turned
        // off. Two decimals survive, so 12.3456 comes back as 12.35.
        cm_testOrigin.SetString(text);
    } else {
        // Zeroed first because sscanf leaves unmatched values alone: the text "64 32" gives (64,
        // 32, 0).
        origin.Zero();
        std::sscanf(cm_testOrigin.StringValue(), "%f %f %f", &origin.x, &origin.y, &origin.z);
    }
    hxBounds box;
    // The same fallback as for the origin: numbers missing from the text leave their side of the
    // box at zero.
    box.Zero();
    std::sscanf(cm_testBox.StringValue(), "%f %f %f %f %f %f", &box[0].x, &box[0].y, &box[0].z, &box[1].x, &box[1].y,
                &box[1].z);
    hxAngles angles(0.0f, 0.0f, 0.0f);
    std::sscanf(cm_testBoxRotation.StringValue(), "%f %f %f", &angles.pitch, &angles.yaw, &angles.roll);
    hxTraceModel trm;
    trm.SetupBox(box);
    // The rotation is worked into the box itself, which is why the traces below pass the identity
    // matrix as its axis.
    trm.Rotate(angles.ToMat3());
    // An index outside the list skips the runs.
    const int modelIndex = cm_testModel.IntegerValue();
    if (modelIndex < 0 || modelIndex >= models.Num()) return;
    hxCollisionModelHandle model = models[modelIndex];
    // A negative count becomes zero. The batch then runs no traces but is still timed and added to
    // the statistics.
    const int times = std::max(cm_testTimes.IntegerValue(), 0);
    char countText[32];
    // Large counts are shortened by integer division: 25000 prints as 25K and 10999 as 10K, while
    // 9999 is printed in full.
    if (times >= 10000) {
        std::snprintf(countText, sizeof(countText), "%3dK", times / 1000);
    } else {
        std::snprintf(countText, sizeof(countText), "%4d", times);
    }
    if (cm_testTranslation.BoolValue()) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < times; i++) {
            hxTrace trace;
            // Sweeps the box straight down onto the test point from 10 units above it, with the
            // model unmoved and unrotated.
            Translation(&trace, origin + hxVec3(0.0f, 0.0f, 10.0f), origin, &trm, hxMat3::IDENTITY, 0x9, model,
                        hxVec3(0.0f, 0.0f, 0.0f), hxMat3::IDENTITY);
        }
        // Measures the whole batch, not a single trace, and drops the fraction: 12.9 ms is
        // recorded as 12. Short batches can therefore show 0, and a higher count gives a more
        // useful figure.
        const int msec = static_cast<int>(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        // Must come before the print, which reads the new minimum and maximum and divides by runs.
        translationTimes.Add(msec);
        hxLib::commonService->Printf("%s translations: %4d milliseconds, (min = %d, max = %d, av = %1.1f)\n", countText,
                                     msec, translationTimes.minTime, translationTimes.maxTime,
                                     static_cast<float>(translationTimes.total) / static_cast<float>(translationTimes.runs));
    }
    if (cm_testRotation.BoolValue()) {
        // The box stands 30 units along x from the test point. The same place serves as start and
        // as the centre of rotation, so the box turns 90 degrees on the spot about the y axis.
        const hxVec3 place = origin + hxVec3(30.0f, 0.0f, 0.0f);
        hxRotation rotation(place, hxVec3(0.0f, 1.0f, 0.0f), 90.0f);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < times; i++) {
            hxTrace trace;
            TraceRotation(&trace, place, rotation, &trm, hxMat3::IDENTITY, 0x9, model, hxVec3(0.0f, 0.0f, 0.0f),
                          hxMat3::IDENTITY);
        }
        const int msec = static_cast<int>(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        // Kept apart from the translation times, as the two kinds of trace have separate running
        // figures.
        rotationTimes.Add(msec);
        hxLib::commonService->Printf("%s rotation: %4d milliseconds, (min = %d, max = %d, av = %1.1f)\n", countText, msec,
                                     rotationTimes.minTime, rotationTimes.maxTime,
                                     static_cast<float>(rotationTimes.total) / static_cast<float>(rotationTimes.runs));
    }
}
