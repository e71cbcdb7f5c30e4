#pragma once

// One baked navigation mesh: its tile blocks, the bake settings they were built
// with, the height data for exact ground heights and the off-mesh links the bake
// found. The navigation mesh reads the tile blocks in place, so they neither move
// nor change while a layer loaded from this asset is present.

#include <cstdint>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/dynamic_array.h"

struct NavMeshParams
{
    float tileSize = 0.0f;
    float walkableHeight = 0.0f;
    float walkableRadius = 0.0f;
    float walkableClimb = 0.0f;
    float cellSize = 0.0f;

    static const char* GetTypeString() { return "NavMeshParams"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Whether tiles baked with the two settings may share the navigation mesh; the cell size may differ.
bool CompareNavMeshParams(const NavMeshParams& a, const NavMeshParams& b);

struct NavMeshTileData
{
    // Exactly one tile block, or empty for none.
    dynamic_array<uint8_t> m_MeshData{ kMemAI };

    static const char* GetTypeString() { return "NavMeshTileData"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct HeightmapData
{
    Vector3f position;
    PPtr<Object> terrainData;

    static const char* GetTypeString() { return "HeightmapData"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct HeightMeshBVNode
{
    Vector3f min;
    Vector3f max;
    // 0 or more: a leaf over n triangles from triangle i; negative: an inner node whose subtree spans -i nodes.
    int i = 0;
    int n = 0;

    static const char* GetTypeString() { return "HeightMeshBVNode"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct HeightMeshData
{
    dynamic_array<Vector3f> m_Vertices{ kMemAI };
    dynamic_array<int> m_Indices{ kMemAI };
    AABB m_Bounds;
    dynamic_array<HeightMeshBVNode> m_Nodes{ kMemAI };

    static const char* GetTypeString() { return "HeightMeshData"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct AutoOffMeshLinkData
{
    Vector3f m_Start;
    Vector3f m_End;
    float m_Radius = 0.0f;
    uint16_t m_LinkType = 0;
    uint8_t m_Area = 0;
    // Bit 0: the link may also be taken from its end to its start.
    uint8_t m_LinkDirection = 0;

    static const char* GetTypeString() { return "AutoOffMeshLinkData"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

class NavMeshData : public NamedObject
{
    ORLIM_DECLARE_OBJECT_CLASS(NavMeshData, NamedObject, 238)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    NavMeshData(MemLabelId label, ObjectCreationMode mode);
    ~NavMeshData() override;
    // The tiles loaded from this asset point into its bytes: they leave the mesh first.
    void MainThreadCleanup() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode) override {}

    const NavMeshParams& GetNavMeshParams() const { return m_NavMeshParams; }
    void SetNavMeshParams(const NavMeshParams& params) { m_NavMeshParams = params; }
    const dynamic_array<NavMeshTileData>& GetNavMeshTiles() const { return m_NavMeshTiles; }
    dynamic_array<NavMeshTileData>& GetNavMeshTiles() { return m_NavMeshTiles; }
    const dynamic_array<HeightmapData>& GetHeightmaps() const { return m_Heightmaps; }
    dynamic_array<HeightmapData>& GetHeightmaps() { return m_Heightmaps; }
    const dynamic_array<HeightMeshData>& GetHeightMeshes() const { return m_HeightMeshes; }
    dynamic_array<HeightMeshData>& GetHeightMeshes() { return m_HeightMeshes; }
    const dynamic_array<AutoOffMeshLinkData>& GetOffMeshLinks() const { return m_OffMeshLinks; }
    dynamic_array<AutoOffMeshLinkData>& GetOffMeshLinks() { return m_OffMeshLinks; }

private:
    NavMeshParams m_NavMeshParams;
    dynamic_array<NavMeshTileData> m_NavMeshTiles{ kMemAI };
    dynamic_array<HeightmapData> m_Heightmaps{ kMemAI };
    dynamic_array<HeightMeshData> m_HeightMeshes{ kMemAI };
    dynamic_array<AutoOffMeshLinkData> m_OffMeshLinks{ kMemAI };
};
