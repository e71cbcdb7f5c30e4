// Byte-order conversion of tile blocks, for data written on a machine of the other order.
#include <cstring>
#include "Runtime/AI/Internal/NavMesh/DetourCommon.h"
#include "Runtime/AI/Internal/NavMesh/DetourNavMesh.h"

// Converts in either direction, and rejects a block whose magic and version match neither byte
// order.
bool dtNavMeshHeaderSwapEndian(unsigned char* data)
{
    dtTileHeader* header = reinterpret_cast<dtTileHeader*>(data);
    int swappedMagic = DT_NAVMESH_MAGIC;
    int swappedVersion = DT_NAVMESH_VERSION;
    // Swapping the constants instead of the header lets the order be detected without touching the
    // data.
    dtSwapEndian4(&swappedMagic);
    dtSwapEndian4(&swappedVersion);
    const bool native = header->magic == DT_NAVMESH_MAGIC && header->version == DT_NAVMESH_VERSION;
    const bool foreign = header->magic == swappedMagic && header->version == swappedVersion;
    if (!native && !foreign)
        return false;
    // Relies on the header consisting solely of 4-byte fields.
    for (size_t word = 0; word < sizeof(dtTileHeader) / 4; ++word)
        dtSwapEndian4(data + word * 4);
    return true;
}

// The header must be in native order, as its counts drive the loops. Foreign data therefore needs
// its header swapped first; when producing foreign data, the header goes last.
bool dtNavMeshDataSwapEndian(unsigned char* data, int dataSize)
{
    const dtTileHeader* header = reinterpret_cast<const dtTileHeader*>(data);
    if (header->magic != DT_NAVMESH_MAGIC || header->version != DT_NAVMESH_VERSION)
        return false;
    // An exact size match keeps the walk below inside the block.
    if (dtNavMeshDataSize(header) != dataSize)
        return false;

    // p crosses the sections in storage order, so each loop must advance by its section's full
    // size.
    unsigned char* p = data + sizeof(dtTileHeader);
    for (int i = 0; i < header->vertCount * 3; ++i, p += 4)
        dtSwapEndian4(p);
    for (int i = 0; i < header->polyCount; ++i, p += sizeof(dtPoly))
    {
        // Twelve 16-bit values fill bytes 0 to 23; the 32-bit one follows at 24.
        for (int k = 0; k < 12; ++k)
            dtSwapEndian2(p + k * 2);
        dtSwapEndian4(p + 24);
    }
    for (int i = 0; i < header->detailMeshCount; ++i, p += sizeof(dtTileDetailMesh))
    {
        dtSwapEndian4(p + 0);
        dtSwapEndian4(p + 4);
        dtSwapEndian2(p + 8);
        dtSwapEndian2(p + 10);
    }
    for (int i = 0; i < header->detailVertCount * 3; ++i, p += 4)
        dtSwapEndian4(p);
    for (int i = 0; i < header->detailTriCount * 4; ++i, p += 2)
        dtSwapEndian2(p);
    for (int i = 0; i < header->bvNodeCount; ++i, p += sizeof(dtTileBVNode))
    {
        for (int k = 0; k < 6; ++k)
            dtSwapEndian2(p + k * 2);
        dtSwapEndian4(p + 12);
    }
    return true;
}
