// The navigation area file as the engine loads it and the game reads it: the records, the flag
// values, the file object and its manager. Shared by the engine and the game module.
#pragma once

#include "baselib/geometry/Bounds.h"
#include "baselib/geometry/Plane.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"

#include <cstdint>

// Records refer to one another by number. An area names a run of entries in the face index, a face
// names a run in the edge index, and an edge names two vertices. A point is located by descending
// the node tree to an area number. Routing then follows an area's linked reachabilities inside its
// cluster and crosses to another cluster through a portal area. The game reaches all this through
// hxAASFile, which the manager loads and frees.
inline constexpr const char* AAS_FILEID = "ZarnAAS";
inline constexpr const char* AAS_FILEVERSION = "1.08";

// Travel flags of reachabilities and areas.
inline constexpr int TFL_DISABLED = 0x00000001;
// Travel flags are separate bits, so a mask can combine them: TFL_WALK | TFL_JUMP is 0x22.
inline constexpr int TFL_WALK = 0x00000002;
inline constexpr int TFL_CROUCH = 0x00000004;
inline constexpr int TFL_WALKOFFLEDGE = 0x00000008;
inline constexpr int TFL_BARRIERJUMP = 0x00000010;
inline constexpr int TFL_JUMP = 0x00000020;
inline constexpr int TFL_FLY = 0x00000800;
inline constexpr int TFL_SPECIAL = 0x00100000;   // the reachability carries a dictionary
inline constexpr int TFL_WATER = 0x00200000;
inline constexpr int TFL_AIR = 0x00400000;

// Area flags.
inline constexpr int AREA_FLOOR = 0x0001;
inline constexpr int AREA_GAP = 0x0002;
inline constexpr int AREA_LEDGE = 0x0004;
// The box compiler sets this together with AREA_FLOOR on its cells, giving 0x0041; a ledge cell
// that also allows flight gets 0x00C5.
inline constexpr int AREA_REACHABLE_WALK = 0x0040;
inline constexpr int AREA_REACHABLE_FLY = 0x0080;

// Area contents.
inline constexpr int AREACONTENTS_SOLID = 0x0001;
inline constexpr int AREACONTENTS_WATER = 0x0002;
inline constexpr int AREACONTENTS_CLUSTERPORTAL = 0x0004;
inline constexpr int AREACONTENTS_OBSTACLE = 0x0008;

// Face flags.
inline constexpr int FACE_SOLID = 0x0001;
inline constexpr int FACE_FLOOR = 0x0004;

// An area holds at most this many outgoing reachabilities (its number fits a byte).
inline constexpr int MAX_REACH_PER_AREA = 256;

struct hxAASSettings {
    int numBoundingBoxes = 0;
    hxBounds boundingBoxes[4] = {};
    bool usePatches = false;
    bool writeBrushMap = false;
    bool playerFlood = false;
    bool allowSwimReachabilities = false;
    bool allowFlyReachabilities = false;
    bool generateAllFaces = false;
    bool generateTacticalFeatures = false;
    hxStr fileExtension = "aas48";
    // gravityDir and invGravityDir are the unit direction of this vector and its opposite. The box
    // compiler's text stores gravity alone, so a change here must be carried into both.
    hxVec3 gravity = hxVec3(0.0f, 0.0f, -1066.0f);
    hxVec3 gravityDir = hxVec3(0.0f, 0.0f, -1.0f);
    hxVec3 invGravityDir = hxVec3(0.0f, 0.0f, 1.0f);
    float maxStepHeight = 14.0f;
    float maxBarrierHeight = 32.0f;
    float maxWaterJumpHeight = 20.0f;
    float maxFallHeight = 64.0f;
    float minFloorCos = 0.7f;
    int tt_barrierJump = 100;
    int tt_startCrouching = 100;
    int tt_waterJump = 100;
    int tt_startWalkOffLedge = 100;
    // Colour the navigation debug display draws this set's faces and edges in.
    hxVec4 debugColor = hxVec4(0.5f, 0.5f, 0.5f, 1.0f);
};

struct hxAASReachability {
    uint32_t travelType = 0;
    // Signed 16 bits cap area numbers at 32767; the box compiler's limit of 30000 cells stays
    // below that.
    int16_t toAreaNum = 0;
    int16_t fromAreaNum = 0;
    hxVec3 start;
    hxVec3 end;
    int32_t edgeNum = 0;
    // The box compiler writes 1 for a walk and 100 plus the height for a fall or jump, so a 40
    // unit drop costs 140.
    uint16_t travelTime = 0;
    uint8_t number = 0;
    uint8_t disableCount = 0;
    hxAASReachability* next = nullptr;
    hxAASReachability* rev_next = nullptr;
    uint16_t* areaTravelTimes = nullptr;
};

// The head of the game's list of obstacles standing in an area (matchmod's obstacle tracker).
struct wzObstacleLink;

struct hxAASArea {
    int32_t numFaces = 0;
    int32_t firstFace = 0;
    hxBounds bounds;
    hxVec3 center;
    float ceiling = 0.0f;
    uint16_t flags = 0;
    uint16_t contents = 0;
    // Positive is the cluster the area belongs to; negative is a portal number, so -2 means portal
    // 2, whose record names the two clusters it joins.
    int16_t cluster = 0;
    int16_t clusterAreaNum = 0;
    uint32_t travelFlags = 0;
    hxAASReachability* reach = nullptr;
    hxAASReachability* rev_reach = nullptr;
    uint16_t numFeatures = 0;
    uint16_t firstFeature = 0;
    wzObstacleLink* obstacleLinks = nullptr;
};

struct hxAASPortal {
    int16_t areaNum = 0;
    int16_t clusters[2] = {0, 0};
    // The portal's area number inside each of its two clusters, in the order of clusters[].
    // Portals are numbered after a cluster's own areas: with three of those (0 to 2), the first
    // portal gets 3 and numAreas is 4.
    int16_t clusterAreaNum[2] = {0, 0};
    uint16_t maxAreaTravelTime = 0;
};

struct hxAASCluster {
    int32_t numAreas = 0;
    int32_t numReachableAreas = 0;
    int32_t numPortals = 0;
    int32_t firstPortal = 0;
};

struct hxAASNode {
    uint16_t planeNum = 0;
    // Front child, then back child. A positive value is another node, a negative one is an area
    // (-5 is area 5), and 0 is solid. Node 0 is therefore a placeholder and the root is node 1.
    int32_t children[2] = {0, 0};
};

struct hxAASFace {
    uint16_t planeNum = 0;
    uint16_t flags = 0;
    int32_t numEdges = 0;
    int32_t firstEdge = 0;
    // Areas on the front and back of the plane; 0 means no area there. The box compiler turns its
    // planes into the cell, so the cell comes first.
    int16_t areas[2] = {0, 0};
};

struct hxAASEdge {
    int32_t vertexNum[2] = {0, 0};
};

struct hxAASFeature {
    int16_t x = 0;
    int16_t y = 0;
    int16_t z = 0;
    uint16_t flags = 0;
    uint8_t bytes[4] = {0, 0, 0, 0};
};

struct hxAASTrace {
    int flags = 0;
    int travelFlags = 0;
    int maxAreas = 0;
    int getOutOfSolid = 0;
    float fraction = 0.0f;
    hxVec3 endpos;
    int planeNum = 0;
    int lastAreaNum = 0;
    int blockingAreaNum = 0;
    int numAreas = 0;
    // The record has no destructor, so whoever supplies these arrays must also free them.
    int* areas = nullptr;
    hxVec3* points = nullptr;
};

class hxDict;

// The order of these operations is a contract between the engine and the game module.
class hxAASFile {
public:
    // The destructor takes part in the virtual order too; inserting or moving a virtual function
    // shifts the slots that an already built module calls through.
    virtual ~hxAASFile() = default;

    virtual const char* FileName() const = 0;
    virtual unsigned MapChecksum() const = 0;
    virtual const hxPlane& PlaneAt(int index) const = 0;
    virtual const hxVec3& VertexAt(int index) const = 0;
    virtual const hxAASEdge& EdgeAt(int index) const = 0;
    virtual const int& EdgeIndexAt(int index) const = 0;
    virtual const hxAASFace& FaceAt(int index) const = 0;
    virtual const int& FaceIndexAt(int index) const = 0;
    // The box compiler's file counts placeholder area 0, so three cells give four areas and real
    // ones start at 1.
    virtual int AreaCount() const = 0;
    virtual const hxAASArea& AreaAt(int index) const = 0;
    virtual const hxAASNode& NodeAt(int index) const = 0;
    virtual int PortalCount() const = 0;
    virtual const hxAASPortal& PortalAt(int index) const = 0;
    // Clusters go through this index because a portal belongs to two clusters, and its number must
    // appear in both of their runs.
    virtual const int& PortalIndexAt(int index) const = 0;
    virtual int ClusterCount() const = 0;
    virtual const hxAASCluster& ClusterAt(int index) const = 0;
    virtual const int& FeatureIndexAt(int index) const = 0;
    virtual int FeatureCount() const = 0;
    // Unlike the other record accessors, this returns a reference the caller can write through.
    virtual hxAASFeature& FeatureAt(int index) = 0;
    virtual const hxAASSettings& FileSettings() const = 0;
    virtual void SetPortalTravelLimit(int portalNum, int travelTime) = 0;
    virtual void AddAreaTravelFlag(int areaNum, int flag) = 0;
    virtual void RemoveAreaTravelFlag(int areaNum, int flag) = 0;
    virtual hxVec3 EdgeMidpoint(int edgeNum) const = 0;
    virtual int AreaAtPoint(const hxVec3& point) const = 0;
    virtual int ReachableAreaAtPoint(const hxVec3& origin, const hxBounds& bounds, int areaFlags,
                                     int excludeTravelFlags) const = 0;
    virtual int ReachableAreaInBounds(const hxBounds& bounds, int areaFlags, int excludeTravelFlags) const = 0;
    virtual void PushPointIntoArea(int areaNum, hxVec3& point) const = 0;
    virtual bool TraceAreas(hxAASTrace& trace, const hxVec3& start, const hxVec3& end) const = 0;
    virtual void PrintFileInfo() const = 0;
    virtual int FileMemorySize() const = 0;
    virtual bool FailsMapCheck(unsigned mapFileCRC) const = 0;

    // Counts of the remaining arrays, for tools and checks.
    virtual int PlaneCount() const = 0;
    virtual int VertexCount() const = 0;
    virtual int EdgeCount() const = 0;
    virtual int EdgeIndexCount() const = 0;
    virtual int FaceCount() const = 0;
    virtual int FaceIndexCount() const = 0;
    virtual int NodeCount() const = 0;
    virtual int PortalIndexCount() const = 0;
    virtual int FeatureIndexCount() const = 0;
    virtual int ReachabilityCount() const = 0;
    virtual int MaxTreeDepth() const = 0;
    // The dictionary of a reachability with TFL_SPECIAL; null otherwise.
    virtual const hxDict* GetReachabilitySpecialDict(const hxAASReachability* reach) const = 0;
};

class hxAASFileManager {
public:
    virtual ~hxAASFileManager() = default;
    virtual hxAASFile* LoadAasFile(const char* fileName, unsigned mapFileCRC) = 0;
    // Loading and freeing sit on the same object so that a file is released by the side that
    // allocated it.
    virtual void FreeAasFile(hxAASFile* file) = 0;
};

// The engine's manager, handed to the game module through the import record.
hxAASFileManager* AASFileManagerService();
