#pragma once

// The exact ground height under a position, from the height meshes and terrain
// placements baked with each loaded navigation data asset. The asset owns the
// arrays; a data set refers to them until its id is removed. Searches only read,
// so the crowd's jobs call them at once while no data set changes.

#include <map>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/AI/Internal/NavMeshData.h"
#include "Runtime/Utilities/dynamic_array.h"

class HeightMeshQuery
{
public:
    HeightMeshQuery();
    virtual ~HeightMeshQuery();

    void Init(float verticalOffset, float radius);
    void AddHeightData(int id, const dynamic_array<HeightMeshData>* heightMeshes, const dynamic_array<HeightmapData>* heightmaps);
    void RemoveHeightData(int id);
    bool HasHeightData() const { return !m_HeightData.empty(); }

    // Replaces position[1] with the highest ground at most the vertical offset above it.
    bool SetPositionHeight(float* position) const;
    bool GetGeometryHeight(const float* point, float& height) const;
    bool GetTerrainHeight(const float* point, float& height) const;

    // The highest point of the triangle inside the square footprint around p.
    static bool ClosestHeightPointTriangle(const float* p, float radius, const float* a, const float* b, const float* c, float& height);
    // Sutherland-Hodgman against normal.v + d >= 0; the vertex count.
    static int ClipPoly(const float* in, int n, float* out, const float* normal, float d);
    static bool BuildBVTree(const dynamic_array<Vector3f>& vertices, dynamic_array<int>& indices, dynamic_array<HeightMeshBVNode>& nodes,
                            int trianglesPerLeaf);

    float GetVerticalOffset() const { return m_VerticalOffset; }
    float GetQueryRadius() const { return m_QueryRadius; }

private:
    struct DataSet
    {
        const dynamic_array<HeightMeshData>* heightMeshes;
        const dynamic_array<HeightmapData>* heightmaps;
    };

    bool SearchMesh(const HeightMeshData& mesh, const float* p, float& best) const;

    typedef std::map<int, DataSet, std::less<int>, LabelledAllocator<std::pair<const int, DataSet>, kMemAIId> > DataSets;
    DataSets m_HeightData;
    float m_VerticalOffset;
    float m_QueryRadius;
};
