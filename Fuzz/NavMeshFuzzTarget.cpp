/*
 * Runs navigation tiles through a mesh: a block is added beside a written neighbour, queried and
 * carved under obstacles, and the carved result is added and queried in turn. The blocks come from
 * raw bytes, from the tiles of a navigation data asset read out of a stream, or from the tile
 * writer with a shape the bytes choose. The mesh only borrows the original and neighbour blocks,
 * so their storage has to outlive it, while a carved block is handed over to it. The seed
 * functions write starting inputs with the same tile size.
 */
#include "Fuzz/NavMeshFuzzTarget.h"
#include <cmath>
#include <cstring>
#include <fstream>
#include "Fuzz/SerializedFileFuzzTarget.h"
#include "Fuzz/StoredFieldsFuzz.h"
#include "Runtime/AI/Internal/NavMesh/DetourAlloc.h"
#include "Runtime/AI/Internal/NavMesh/DetourCommon.h"
#include "Runtime/AI/Internal/NavMesh/DetourNavMesh.h"
#include "Runtime/AI/Internal/NavMesh/DetourNavMeshQuery.h"
#include "Runtime/AI/Internal/HeightMesh/HeightMeshQuery.h"
#include "Runtime/AI/Internal/Obstacles/NavMeshCarveData.h"
#include "Runtime/AI/Internal/Obstacles/NavMeshTileCarving.h"
#include "Runtime/AI/Internal/NavMeshData.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Tools/NavMeshWriter/NavMeshTileWriter.h"

namespace
{
    const float kTileSize = 4.0f;

    // Has to run before anything of Detour is allocated, as the hooks decide which functions
    // allocate and free its objects. The entry points that make a mesh or an asset call it first.
    void StartNavMeshFuzzEngine()
    {
        StartSerializedFileFuzzEngine();
        dtAllocSetCustom(OrlimDetourAlloc, OrlimDetourFree, OrlimDetourAllocTemp, OrlimDetourFreeTemp, OrlimDetourRealloc);
    }

    // Every query over the tile's polygons, between them and towards points around them.
    void AskEverything(dtNavMesh& mesh, const dtMeshTile& tile)
    {
        dtNavMeshQuery* query = dtAllocNavMeshQuery(&mesh, 256);
        if (query == nullptr)
            return;
        dtQueryFilter filter;
        const dtPolyRef base = mesh.getPolyRefBase(&tile);
        const int polyCount = tile.header->polyCount < 8 ? tile.header->polyCount : 8;
        float centre[3], extents[3];
        for (int axis = 0; axis < 3; ++axis)
        {
            centre[axis] = (tile.header->bmin[axis] + tile.header->bmax[axis]) * 0.5f;
            // The extra unit keeps the search box thick on a flat tile: bounds of 0 to 4 give a
            // half-size of 3, and equal bounds still give 1.
            extents[axis] = (tile.header->bmax[axis] - tile.header->bmin[axis]) * 0.5f + 1.0f;
        }
        dtPolyRef found[64];
        int foundCount = 0;
        query->queryPolygons(centre, extents, &filter, found, &foundCount, 64);
        dtPolyRef nearest = 0;
        float point[3];
        query->findNearestPoly(centre, extents, &filter, &nearest, point);

        dtOffMeshConnectionParams link = {};
        dtVcopy(link.startPos, tile.header->bmin);
        dtVcopy(link.endPos, tile.header->bmax);
        link.width = 0.5f;
        link.costModifier = -1.0f;
        link.direction = 1;
        link.flags = 1;
        const dtPolyRef connection = mesh.addOffMeshConnection(&link);

        // Lies outside a tile of normal size, so rays, moves and paths have to leave it: from a
        // centre of (2, 0, 2) it is (14, 0, -6).
        const float farAway[3] = { centre[0] + 3 * kTileSize, centre[1], centre[2] - 2 * kTileSize };
        for (int i = 0; i < polyCount; ++i)
        {
            const dtPolyRef ref = base | dtPolyRef(i);
            float closest[3], height = 0;
            query->closestPointOnPoly(ref, centre, closest);
            query->closestPointOnPolyBoundary(ref, centre, closest);
            query->getPolyHeight(ref, centre, &height);
            float segments[16 * 6];
            dtPolyRef segmentRefs[16];
            int count = 0;
            query->getPolyWallSegments(ref, &filter, segments, segmentRefs, &count, 16);
            dtPolyRef refs[16], parents[16];
            query->findLocalNeighbourhood(ref, closest, 3.0f, &filter, refs, parents, &count, 16);
            float distance, hit[3], normal[3];
            query->findDistanceToWall(ref, closest, &filter, &distance, hit, normal, nullptr);
            dtRaycastResult ray;
            query->raycast(ref, closest, farAway, &filter, &ray, refs, &count, 16);
            float moved[3];
            query->moveAlongSurface(ref, closest, farAway, &filter, moved, refs, &count, 16);

            // Paths aim at the last polygon; the last one itself aims at the off-mesh connection
            // if the mesh gave one, or else at itself. With four polygons, 0, 1 and 2 head for 3,
            // and 3 heads for the connection.
            const dtPolyRef goal = i + 1 < polyCount ? base | dtPolyRef(polyCount - 1) : (connection != 0 ? connection : ref);
            // The search gets one slice of at most 512 steps and is then finalised whether or not
            // it reached the goal; corners are asked for only when a path came out.
            if (dtStatusInProgress(query->initSlicedFindPath(ref, goal, closest, farAway, &filter)))
                query->updateSlicedFindPath(512, nullptr);
            int pathCount = 0;
            dtPolyRef path[64];
            if (dtStatusSucceed(query->finalizeSlicedFindPath(&pathCount)) && dtStatusSucceed(query->getPath(path, &pathCount, 64)))
            {
                float corners[16 * 3];
                unsigned char flags[16];
                int cornerCount = 0;
                query->findStraightPath(closest, farAway, path, pathCount, corners, flags, refs, &cornerCount, 16);
            }
        }
        if (connection != 0)
            mesh.removeOffMeshConnection(connection);
        dtFreeNavMeshQuery(query);
    }

    // Reads bytes as a stream of small numbers, zeros once they run out.
    struct ByteStream
    {
        const uint8_t* bytes;
        size_t size;
        size_t at = 0;
        float Unit() { return at < size ? float(bytes[at++]) / 255.0f : 0.0f; }
        // Needs n above zero and yields 0 to n - 1: byte 10 with an n of 4 gives 2.
        unsigned Small(unsigned n) { return at < size ? bytes[at++] % n : 0; }
    };

    // Up to four boxes and capsules over the tile's bounds, turned about y and tilted.
    std::vector<NavMeshCarveData> ObstaclesOver(const dtTileHeader& header, ByteStream& stream)
    {
        std::vector<NavMeshCarveData> obstacles(1 + stream.Small(4));
        for (NavMeshCarveData& carve : obstacles)
        {
            carve = NavMeshCarveData();
            carve.shape = stream.Small(3);
            // Centres may fall up to one unit outside the bounds: for 0 to 4, byte 0 gives -1 and
            // byte 255 gives 5.
            for (int axis = 0; axis < 3; ++axis)
                carve.position[axis] = header.bmin[axis] - 1.0f + (header.bmax[axis] - header.bmin[axis] + 2.0f) * stream.Unit();
            carve.extents = Vector3f(0.01f + 2.0f * stream.Unit(), 0.01f + 2.0f * stream.Unit(), 0.01f + 2.0f * stream.Unit());
            // The turn about y covers a full circle, the tilt up to 0.6 radians. Leaning x down by
            // the same angle that y leans towards x keeps the two at right angles, and z stays
            // level at right angles to both.
            const float yaw = 6.2831853f * stream.Unit(), tilt = 0.6f * stream.Unit();
            const Vector3f x(std::cos(yaw), 0, std::sin(yaw)), z(-std::sin(yaw), 0, std::cos(yaw));
            const Vector3f y = Vector3f(0, std::cos(tilt), 0) + x * std::sin(tilt);
            carve.rotation.SetBasis(x * std::cos(tilt) - Vector3f(0, std::sin(tilt), 0), y, z);
            const Vector3f reach = carve.extents * 2.0f;
            carve.bounds = MinMaxAABB(carve.position - reach, carve.position + reach);
        }
        return obstacles;
    }

    // What carving makes of a tile the mesh took goes in beside it on a layer of its own.
    void CarveAndAsk(dtNavMesh& mesh, const unsigned char* data, int size, ByteStream& stream)
    {
        // The bytes are read as a header without a check here, so the mesh must have taken the
        // block first.
        const std::vector<NavMeshCarveData> obstacles = ObstaclesOver(*reinterpret_cast<const dtTileHeader*>(data), stream);
        unsigned char* carved = nullptr;
        int carvedSize = 0;
        CarveNavMeshTile(&carved, &carvedSize, data, size, obstacles.size(), obstacles.data(), 2.0f, 0.5f, kTileSize);
        if (carved == nullptr)
            return;
        dtTileRef ref = 0;
        // The flag hands the carved block to the mesh, which frees it when the tile is removed
        // below.
        if (dtStatusFailed(mesh.addTile(carved, carvedSize, DT_TILE_FREE_DATA, 2, &ref)))
        {
            // Every carved block must be one the mesh takes.
            __builtin_trap();
        }
        AskEverything(mesh, *mesh.getTileByRef(ref));
        mesh.removeTile(ref, nullptr, nullptr);
    }

    void AddAndAsk(dtNavMesh& mesh, unsigned char* data, int size)
    {
        dtTileRef ref = 0;
        // With no flags the block stays the caller's. The tile is not removed here, so it remains
        // in the mesh beside tiles added later, and its bytes must stay valid until the mesh is
        // freed.
        if (dtStatusFailed(mesh.addTile(data, size, 0, 1, &ref)))
            return;
        AskEverything(mesh, *mesh.getTileByRef(ref));
        ByteStream stream{ data, size_t(size) };
        CarveAndAsk(mesh, data, size, stream);
    }

    // Puts a written tile at grid position (1, 0), next to the (0, 0) of the seeds' tile, so that
    // the two share a border. The mesh keeps pointing into the vector the caller passes, which
    // therefore has to outlive it.
    dtNavMesh* MakeMeshWithNeighbour(std::vector<uint8_t>& neighbour)
    {
        dtNavMesh* mesh = dtAllocNavMesh();
        const dtNavMeshParams params = { kTileSize, 2.0f, 0.5f, 0.5f, 0.1f };
        if (mesh == nullptr || dtStatusFailed(mesh->init(&params)))
        {
            dtFreeNavMesh(mesh);
            return nullptr;
        }
        neighbour = WriteNavMeshTile(MakeQuadGridTile(1, 0, kTileSize, 2));
        mesh->addTile(neighbour.data(), int(neighbour.size()), 0, 1, nullptr);
        return mesh;
    }

    // Fills the object through its own transfer function and tells whether the reads stayed within
    // the bytes. The cache is asked before it is ended, and a false answer makes the caller drop
    // the object without a query.
    template<bool kSwap>
    bool ReadNavMeshData(NavMeshData& data, const dynamic_array<uint8_t>& bytes)
    {
        MemoryCacheReader source(bytes);
        StreamedBinaryRead<kSwap> reader;
        CachedReader& cache = reader.Init(0, kMemTempAlloc);
        cache.InitRead(source, 0, bytes.size());
        data.Transfer(reader);
        const bool inBounds = !cache.IsOutOfBounds();
        cache.End();
        return inBounds;
    }
}

namespace
{
    // The asset's height meshes searched around their own bounds and a fixed grid.
    void AskHeights(const NavMeshData& data)
    {
        HeightMeshQuery query;
        query.Init(0.5f, 0.1f);
        query.AddHeightData(1, &data.GetHeightMeshes(), &data.GetHeightmaps());
        for (const HeightMeshData& mesh : data.GetHeightMeshes())
        {
            float centre[3] = { mesh.m_Bounds.m_Center.x, mesh.m_Bounds.m_Center.y, mesh.m_Bounds.m_Center.z };
            query.SetPositionHeight(centre);
        }
        // A four by four grid two units apart at height 1, covering 0 to 6 on x and z: an i of 6
        // is (4, 1, 2). It gives the search points that do not depend on the stored bounds.
        for (int i = 0; i < 16; ++i)
        {
            float p[3] = { float(i % 4) * 2.0f, 1.0f, float(i / 4) * 2.0f };
            query.SetPositionHeight(p);
        }
    }
}

void FuzzNavMeshTileOnce(const uint8_t* bytes, size_t size)
{
    StartNavMeshFuzzEngine();
    // Blocks live in 4-aligned storage, as the asset's arrays give them.
    std::vector<uint32_t> aligned((size + 3) / 4 + 1, 0);
    // The storage is rounded up with a whole zero word to spare, so 5 bytes get 12 and an empty
    // input still has an address.
    std::memcpy(aligned.data(), bytes, size);
    unsigned char* data = reinterpret_cast<unsigned char*>(aligned.data());
    if (size >= sizeof(dtTileHeader))
    {
        // The swap routines work on a copy that is then dropped; the mesh gets the bytes as they
        // came. The body is swapped only if the header swap agreed, and the size test ensures a
        // whole header to swap.
        std::vector<uint32_t> swapped = aligned;
        unsigned char* copy = reinterpret_cast<unsigned char*>(swapped.data());
        if (dtNavMeshHeaderSwapEndian(copy))
            dtNavMeshDataSwapEndian(copy, int(size));
    }
    std::vector<uint8_t> neighbour;
    dtNavMesh* mesh = MakeMeshWithNeighbour(neighbour);
    if (mesh == nullptr)
        return;
    AddAndAsk(*mesh, data, int(size));
    dtFreeNavMesh(mesh);
}

void FuzzNavMeshDataOnce(const uint8_t* bytes, size_t size)
{
    StartNavMeshFuzzEngine();
    if (size < 1)
        return;
    const bool swap = (bytes[0] & 1) != 0;
    dynamic_array<uint8_t> stream(kMemTempAlloc);
    stream.assign(bytes + 1, bytes + size);
    NavMeshData* data = static_cast<NavMeshData*>(Object::Produce(NavMeshData::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateDeferRegistration));
    if (data == nullptr)
        return;
    const bool read = swap ? ReadNavMeshData<true>(*data, stream) : ReadNavMeshData<false>(*data, stream);
    if (read)
    {
        std::vector<uint8_t> neighbour;
        if (dtNavMesh* mesh = MakeMeshWithNeighbour(neighbour))
        {
            // The tiles the mesh takes all stay in it, so a later one can meet an earlier one;
            // empty blocks are skipped. The mesh is freed before the asset, whose arrays hold the
            // tile bytes.
            for (NavMeshTileData& tile : data->GetNavMeshTiles())
                if (!tile.m_MeshData.empty())
                    AddAndAsk(*mesh, tile.m_MeshData.data(), int(tile.m_MeshData.size()));
            dtFreeNavMesh(mesh);
        }
        AskHeights(*data);
    }
    delete_object_internal_step2(data);
}

// Reads the bytes in a fixed order: quads per side, tree or not, one area per polygon, the slope,
// and then whatever is left for the obstacles. Changing that order changes what the written seed
// means.
void FuzzNavMeshCarveOnce(const uint8_t* bytes, size_t size)
{
    StartNavMeshFuzzEngine();
    ByteStream stream{ bytes, size };
    // A written tile of 1 to 5 quads a side, each corner at a height of its own.
    NavTileDescription description = MakeQuadGridTile(0, 0, kTileSize, 1 + int(stream.Small(5)));
    description.buildTree = stream.Small(2) != 0;
    for (NavTilePolygon& polygon : description.polygons)
    {
        polygon.area = uint8_t(stream.Small(4));
        for (size_t k = 1; k < polygon.corners.size(); k += 3)
            polygon.corners[k] = 0.0f;
    }
    // Gives a slope from -0.5 to 0.5; a drained stream gives -0.5. Heights follow x alone, so
    // corners shared between quads still meet: at slope 0.5, an x of 4 lies at height 2.
    const float slope = stream.Unit() - 0.5f;
    for (NavTilePolygon& polygon : description.polygons)
        for (size_t k = 0; k + 2 < polygon.corners.size(); k += 3)
            polygon.corners[k + 1] = slope * polygon.corners[k];
    std::vector<uint8_t> block = WriteNavMeshTile(description);
    std::vector<uint8_t> neighbour;
    dtNavMesh* mesh = MakeMeshWithNeighbour(neighbour);
    if (mesh == nullptr)
        return;
    dtTileRef ref = 0;
    if (dtStatusSucceed(mesh->addTile(block.data(), int(block.size()), 0, 1, &ref)))
        CarveAndAsk(*mesh, block.data(), int(block.size()), stream);
    dtFreeNavMesh(mesh);
}

std::vector<uint8_t> NavMeshTileFuzzSeed()
{
    return WriteNavMeshTile(MakeQuadGridTile(0, 0, kTileSize, 3));
}

std::vector<uint8_t> NavMeshDataFuzzSeed(bool swapped)
{
    StartNavMeshFuzzEngine();
    NavMeshData* data = static_cast<NavMeshData*>(Object::Produce(NavMeshData::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateDeferRegistration));
    data->SetNavMeshParams(NavMeshParams{ kTileSize, 2.0f, 0.5f, 0.5f, 0.1f });
    NavMeshTileData tile;
    const std::vector<uint8_t> block = NavMeshTileFuzzSeed();
    tile.m_MeshData.assign(block.begin(), block.end());
    data->GetNavMeshTiles().push_back(tile);
    AutoOffMeshLinkData link;
    link.m_Start = Vector3f(1, 0, 1);
    // With tiles 4 units wide the link ends at an x of 5, in the tile next to the one it starts
    // in.
    link.m_End = Vector3f(5, 0, 1);
    link.m_LinkDirection = 1;
    data->GetOffMeshLinks().push_back(link);
    HeightMeshData floor;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            floor.m_Vertices.push_back(Vector3f(i * 3.0f, 0.1f * i, j * 3.0f));
    // Each cell becomes two triangles sharing a diagonal, over rows of three vertices: cell (1, 1)
    // starts at vertex 4 and gives 4, 7, 8 and 4, 8, 5.
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i)
            for (int k : { 0, 3, 4, 0, 4, 1 })
                floor.m_Indices.push_back(j * 3 + i + k);
    floor.m_Bounds = AABB(Vector3f(3, 0.1f, 3), Vector3f(3, 0.1f, 3));
    HeightMeshQuery::BuildBVTree(floor.m_Vertices, floor.m_Indices, floor.m_Nodes, 2);
    data->GetHeightMeshes().push_back(floor);

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (swapped)
        bytes = WriteSwappedFields(*data);
    else
    {
        MemoryCacheWriter sink(bytes);
        StreamedBinaryWrite<false> writer;
        CachedWriter& cache = writer.Init(0, BuildTargetSelection::NoTarget());
        cache.InitWrite(sink);
        data->Transfer(writer);
        cache.CompleteWriting();
    }
    delete_object_internal_step2(data);
    std::vector<uint8_t> seed(1, uint8_t(swapped ? 1 : 0));
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    return seed;
}

bool WriteNavMeshCarveFuzzSeeds(const std::string& folder)
{
    std::ofstream file(folder + "/carve", std::ios::binary);
    // The run reads this as three quads a side (1 + 2 % 5) with a tree (1 % 2), and then as areas
    // from the third byte on.
    const uint8_t seed[] = { 2, 1, 0, 1, 2, 3, 128, 2, 1, 120, 10, 130, 60, 60, 60, 30, 0, 0, 128, 128, 128, 40, 40, 40, 200, 10 };
    file.write(reinterpret_cast<const char*>(seed), sizeof(seed));
    return bool(file);
}

bool WriteNavMeshFuzzSeeds(const std::string& folder)
{
    // The fuzzer's first byte picks the reader: 0 a tile block, 1 a data asset's stream.
    struct Seed { const char* name; uint8_t reader; std::vector<uint8_t> bytes; };
    const Seed seeds[] = { { "/tile", 0, NavMeshTileFuzzSeed() }, { "/data", 1, NavMeshDataFuzzSeed(false) },
                           { "/data-swapped", 1, NavMeshDataFuzzSeed(true) } };
    for (const Seed& seed : seeds)
    {
        std::ofstream file(folder + seed.name, std::ios::binary);
        // The entry point strips this byte, so the swapped asset's file begins 1, 1 and the plain
        // one's 1, 0.
        file.put(char(seed.reader));
        file.write(reinterpret_cast<const char*>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
        if (!file)
            return false;
    }
    return true;
}
