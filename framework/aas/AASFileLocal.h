// hxAASFileLocal: the engine's navigation area file, read from text and checked throughout,
// with the point, bounds and trace queries over its node tree.
#pragma once

#include "baselib/containers/Dict.h"
#include "framework/aas/AASFile.h"

#include <vector>

// Deepest node tree accepted; a deeper one is refused as invalid data.
inline constexpr int AAS_MAX_TREE_DEPTH = 128;
// Node entries the area trace keeps pending at once.
inline constexpr int AAS_TRACE_STACK = 128;

class hxAASFileLocal final : public hxAASFile {
public:
    // The status of a load from text; the caller prints nothing more for the refusals.
    enum class LoadResult { Ok, NotAAS, BadVersion, NoCRC, OutOfDate, BadToken, InvalidData };

    // Reads the whole text; allowOld lets an out-of-date file through (with its warning).
    // Every message of the checks is printed here.
    LoadResult Load(const char* name, const char* text, int length, unsigned mapFileCRC, bool allowOld);

    const char* FileName() const override { return name.Text(); }
    unsigned MapChecksum() const override { return crc; }
    const hxPlane& PlaneAt(int index) const override { return At(planes, index); }
    const hxVec3& VertexAt(int index) const override { return At(vertices, index); }
    const hxAASEdge& EdgeAt(int index) const override { return At(edges, index); }
    const int& EdgeIndexAt(int index) const override { return At(edgeIndex, index); }
    const hxAASFace& FaceAt(int index) const override { return At(faces, index); }
    const int& FaceIndexAt(int index) const override { return At(faceIndex, index); }
    int AreaCount() const override { return static_cast<int>(areas.size()); }
    const hxAASArea& AreaAt(int index) const override { return At(areas, index); }
    const hxAASNode& NodeAt(int index) const override { return At(nodes, index); }
    int PortalCount() const override { return static_cast<int>(portals.size()); }
    const hxAASPortal& PortalAt(int index) const override { return At(portals, index); }
    const int& PortalIndexAt(int index) const override { return At(portalIndex, index); }
    int ClusterCount() const override { return static_cast<int>(clusters.size()); }
    const hxAASCluster& ClusterAt(int index) const override { return At(clusters, index); }
    const int& FeatureIndexAt(int index) const override {
        return At(featureIndex, index);
    }
    int FeatureCount() const override { return static_cast<int>(features.size()); }
    hxAASFeature& FeatureAt(int index) override { return At(features, index); }
    const hxAASSettings& FileSettings() const override { return settings; }
    void SetPortalTravelLimit(int portalNum, int travelTime) override;
    void AddAreaTravelFlag(int areaNum, int flag) override;
    void RemoveAreaTravelFlag(int areaNum, int flag) override;
    hxVec3 EdgeMidpoint(int edgeNum) const override;
    int AreaAtPoint(const hxVec3& point) const override;
    int ReachableAreaAtPoint(const hxVec3& origin, const hxBounds& bounds, int areaFlags,
                             int excludeTravelFlags) const override;
    int ReachableAreaInBounds(const hxBounds& bounds, int areaFlags, int excludeTravelFlags) const override;
    void PushPointIntoArea(int areaNum, hxVec3& point) const override;
    bool TraceAreas(hxAASTrace& trace, const hxVec3& start, const hxVec3& end) const override;
    void PrintFileInfo() const override;
    int FileMemorySize() const override;
    bool FailsMapCheck(unsigned mapFileCRC) const override;

    int PlaneCount() const override { return static_cast<int>(planes.size()); }
    int VertexCount() const override { return static_cast<int>(vertices.size()); }
    int EdgeCount() const override { return static_cast<int>(edges.size()); }
    int EdgeIndexCount() const override { return static_cast<int>(edgeIndex.size()); }
    int FaceCount() const override { return static_cast<int>(faces.size()); }
    int FaceIndexCount() const override { return static_cast<int>(faceIndex.size()); }
    int NodeCount() const override { return static_cast<int>(nodes.size()); }
    int PortalIndexCount() const override { return static_cast<int>(portalIndex.size()); }
    int FeatureIndexCount() const override { return static_cast<int>(featureIndex.size()); }
    int ReachabilityCount() const override { return static_cast<int>(reaches.size()); }
    int MaxTreeDepth() const override { return maxTreeDepth; }
    const hxDict* GetReachabilitySpecialDict(const hxAASReachability* reach) const override;

private:
    // An out-of-range index reads a zero record instead of past the end; callers pass checked
    // numbers, this only keeps a fault from reading wild.
    template <class T>
    static T& At(std::vector<T>& v, int index) {
        static T zero{};
        if (index >= 0 && static_cast<size_t>(index) < v.size()) return v[static_cast<size_t>(index)];
        zero = T{};
        return zero;
    }
    template <class T>
    static const T& At(const std::vector<T>& v, int index) {
        static const T zero{};
        return index >= 0 && static_cast<size_t>(index) < v.size() ? v[static_cast<size_t>(index)] : zero;
    }
    friend struct hxAASReader;
    bool Validate();
    bool CheckTree();
    void LinkReachabilities();
    void FlattenTree();

    int AreaAtPointByPlanes(const hxVec3& point) const;

    // A node with its plane folded in, so a descent reads one small record per level. An axial
    // plane (normal +-1 on one axis, finite distance) becomes a comparison: the back child is
    // taken when coordinate `kind` of (x, y, z, -x, -y, -z) exceeds `value`; any other plane has
    // kind 6 and is measured as written. A run of nodes that each have solid on one side (a
    // cell carved out of space) lies together in descent order; `chain` counts the nodes of the
    // run from this one on, 0 for a node outside any run.
    struct TreeNode {
        float value;
        uint16_t planeNum;
        uint8_t kind;
        uint8_t chain;
        int32_t children[2];
    };

    hxStr name;
    unsigned crc = 0;
    int textLength = 0;
    int maxTreeDepth = 0;
    bool outOfDate = false;
    hxAASSettings settings;
    std::vector<hxPlane> planes;
    std::vector<hxVec3> vertices;
    std::vector<hxAASEdge> edges;
    std::vector<int> edgeIndex;
    std::vector<hxAASFace> faces;
    std::vector<int> faceIndex;
    std::vector<hxAASArea> areas;
    std::vector<hxAASReachability> reaches;
    std::vector<hxAASNode> nodes;
    std::vector<TreeNode> tree;   // the nodes from node 1 in descent order, built once the file checks out
    // Where a point's descent may start: a grid over the areas' bounds, each cell holding the
    // deepest node that every point of the cell's box (its edges below) reaches, or the answer
    // itself as 0 or a negated area. Empty when the bounds are not of a usable size.
    void BuildStartGrid();
    std::vector<int32_t> startGrid;
    std::vector<float> cellLow[3], cellHigh[3];
    float gridOrigin[3] = {0, 0, 0};
    float gridScale[3] = {0, 0, 0};   // cells per unit
    int gridCells[3] = {0, 0, 0};
    std::vector<hxAASPortal> portals;
    std::vector<int> portalIndex;
    std::vector<hxAASCluster> clusters;
    std::vector<int> featureIndex;
    std::vector<hxAASFeature> features;
    std::vector<std::pair<int, hxDict>> specialDicts;   // by reachability number
};
