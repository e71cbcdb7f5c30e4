/*
 * Serializes baked navigation meshes and decides whether two bakes are close enough to share one
 * mesh. The Transfer templates of the small structs list their fields once for reading and writing
 * alike, and NavMeshData::Transfer sends the arrays of them through the stream. Tile blocks pass
 * as raw bytes, so they are converted here when the stream has the other byte order: in place
 * after reading, on a copy before writing. When an asset is cleaned up, its layers are first
 * unloaded through the NavMeshManager, because the live mesh points into its bytes.
 */
#include "Runtime/AI/Internal/NavMeshData.h"
#include "Runtime/AI/Internal/NavMeshManager.h"
#include <cmath>
#include "Runtime/AI/Internal/NavMesh/DetourNavMesh.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(NavMeshData, false)

namespace
{
    // Absolute, in the units of the settings: a radius of 0.5 against 0.500005 passes, 0.5 against
    // 0.5001 does not.
    const float kParamsTolerance = 1e-5f;

    // Tiles written on a machine of the other byte order: ordinary fields are converted
    // by the stream, the tile blocks are bytes and are converted here, header first.
    void SwapTileBlocks(dynamic_array<NavMeshTileData>& tiles)
    {
        for (NavMeshTileData& tile : tiles)
        {
            dynamic_array<uint8_t>& data = tile.m_MeshData;
            // An empty block stands for no tile, and one shorter than a header holds nothing that
            // can be converted; both are passed over in silence.
            if (data.size() < sizeof(dtTileHeader))
                continue;
            // The body step relies on a header in native order, so a header that fails leaves its
            // body untouched and the loop goes on with the next tile.
            if (!dtNavMeshHeaderSwapEndian(&data[0]))
            {
                ErrorString("!dtNavMeshHeaderSwapEndian (&data[0])");
                continue;
            }
            if (!dtNavMeshDataSwapEndian(&data[0], int(data.size())))
                ErrorString("!dtNavMeshDataSwapEndian (&data[0], data.size ())");
        }
    }

    // Mirror of SwapTileBlocks with the order reversed: the body goes first, while the header is
    // still native and can describe it, and the header last. If the body step fails, the header is
    // left alone too.
    void WriteTileBlocksForeign(dynamic_array<NavMeshTileData>& tiles)
    {
        for (NavMeshTileData& tile : tiles)
        {
            dynamic_array<uint8_t>& data = tile.m_MeshData;
            if (data.size() >= sizeof(dtTileHeader) && dtNavMeshDataSwapEndian(&data[0], int(data.size())))
                dtNavMeshHeaderSwapEndian(&data[0]);
        }
    }
}

// A difference exactly at the tolerance still counts as equal. NavMeshManager compares each
// further asset with the settings of the one that created the mesh, so small deviations do not add
// up from layer to layer.
bool CompareNavMeshParams(const NavMeshParams& a, const NavMeshParams& b)
{
    return std::fabs(a.tileSize - b.tileSize) <= kParamsTolerance && std::fabs(a.walkableHeight - b.walkableHeight) <= kParamsTolerance &&
           std::fabs(a.walkableRadius - b.walkableRadius) <= kParamsTolerance &&
           std::fabs(a.walkableClimb - b.walkableClimb) <= kParamsTolerance;
}

template<class TransferFunction>
void NavMeshParams::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(tileSize, "tileSize");
    transfer.Transfer(walkableHeight, "walkableHeight");
    transfer.Transfer(walkableRadius, "walkableRadius");
    transfer.Transfer(walkableClimb, "walkableClimb");
    transfer.Transfer(cellSize, "cellSize");
}

template<class TransferFunction>
void NavMeshTileData::Transfer(TransferFunction& transfer)
{
    // The block is an array of bytes to the stream, so the stream's own conversion does not reach
    // the numbers inside it.
    transfer.Transfer(m_MeshData, "m_MeshData");
}

template<class TransferFunction>
void HeightmapData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(position, "position");
    transfer.Transfer(terrainData, "terrainData");
}

template<class TransferFunction>
void HeightMeshBVNode::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(min, "min");
    transfer.Transfer(max, "max");
    transfer.Transfer(i, "i");
    transfer.Transfer(n, "n");
}

template<class TransferFunction>
void HeightMeshData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Vertices, "m_Vertices");
    transfer.Transfer(m_Indices, "m_Indices");
    transfer.Transfer(m_Bounds, "m_Bounds");
    transfer.Transfer(m_Nodes, "m_Nodes");
}

template<class TransferFunction>
void AutoOffMeshLinkData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Start, "m_Start");
    transfer.Transfer(m_End, "m_End");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_LinkType, "m_LinkType");
    transfer.Transfer(m_Area, "m_Area");
    transfer.Transfer(m_LinkDirection, "m_LinkDirection");
}

NavMeshData::NavMeshData(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
{
}

NavMeshData::~NavMeshData() {}

void NavMeshData::MainThreadCleanup()
{
    // One asset can back several layers, and PurgeData unloads each of them. This has to come
    // before the base cleanup, while the tile bytes are still there.
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->PurgeData(*this);
    Super::MainThreadCleanup();
}

template<class TransferFunction>
void NavMeshData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        // Remapping concerns object references alone, and the terrain references are the only ones
        // this class adds to its base, so the large arrays are not walked.
        for (HeightmapData& heightmap : m_Heightmaps)
            transfer.Transfer(heightmap.terrainData, "terrainData");
        return;
    }
    else
    {
        if constexpr (TransferFunction::IsWriting())
        {
            // A layer may be reading these blocks in place at this moment, so converting them
            // where they are would corrupt the live mesh.
            if (transfer.NeedsByteSwap())
            {
                // Leaving in the other byte order: a converted copy, the asset's own blocks stay in place.
                dynamic_array<NavMeshTileData> foreign(m_NavMeshTiles, kMemTempAlloc);
                WriteTileBlocksForeign(foreign);
                // Sent under the same name as the member, so a reader finds the tiles in the same
                // field whichever branch wrote them.
                transfer.Transfer(foreign, "m_NavMeshTiles");
            }
            else
                transfer.Transfer(m_NavMeshTiles, "m_NavMeshTiles");
        }
        else
        {
            transfer.Transfer(m_NavMeshTiles, "m_NavMeshTiles");
            // This branch also serves transfers that neither read nor write; only a real read has
            // filled the blocks with bytes to convert.
            if constexpr (TransferFunction::IsReading())
                if (transfer.NeedsByteSwap())
                    SwapTileBlocks(m_NavMeshTiles);
        }
        transfer.Transfer(m_NavMeshParams, "m_NavMeshParams");
        transfer.Transfer(m_Heightmaps, "m_Heightmaps");
        transfer.Transfer(m_HeightMeshes, "m_HeightMeshes");
        transfer.Transfer(m_OffMeshLinks, "m_OffMeshLinks");
    }
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(NavMeshData)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(NavMeshData)

void RegisterClass_NavMeshData()
{
    RegisterInitializeClassCallback(NavMeshData::GetClassIDStatic(), &NavMeshData::RegisterClass, nullptr, nullptr, nullptr);
}
