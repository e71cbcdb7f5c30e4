/*
 * Owns the navigation mesh and the systems built on it: path queries, height queries, the crowd
 * and carving. LoadData creates them from the first asset and adds each asset as a numbered layer;
 * UnloadData removes a layer, and when the last one goes, Cleanup tears the mesh down. Agents,
 * obstacles and links register in arrays and keep their index as a handle. Update applies carving
 * results, refreshes links and moves the crowd; UpdatePostScript then passes obstacles to the
 * crowd or to carving. The mesh borrows the assets' tile bytes, so layers must go before their
 * asset does.
 */
#include "Runtime/AI/Internal/NavMeshManager.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include <cmath>
#include <cstring>
#include "Runtime/AI/Internal/Crowd/DetourCrowd.h"
#include "Runtime/AI/Internal/HeightMesh/HeightMeshQuery.h"
#include "Runtime/AI/Internal/NavMesh/DetourAlloc.h"
#include "Runtime/AI/Internal/NavMesh/DetourNavMeshQuery.h"
#include "Runtime/AI/Internal/Obstacles/NavMeshCarving.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    const int kQueryNodes = 4096;
    // Also the length of s_TransformJobs, so CalculateTransformJobCount must not return more than
    // this.
    const int kMaxTransformJobs = 16;
    const float kDefaultPredictionTime = 2.0f;
    const int kDefaultIterationsPerFrame = 100;

    NavMeshManager* s_NavMeshManager = nullptr;

    void AIUpdate()
    {
        if (s_NavMeshManager != nullptr)
            s_NavMeshManager->Update();
    }

    void AIUpdatePostScript()
    {
        if (s_NavMeshManager != nullptr)
            s_NavMeshManager->UpdatePostScript();
    }

    // One job's share of the agents: three pointers into parallel arrays, each starting at the
    // same agent, and the length of the share. The shares do not overlap, so the jobs write their
    // results without locks.
    struct UpdateTransformGetMessagesInfo
    {
        NavMeshAgentClient** agents;
        Transform** transforms;
        int* masks;
        int count;
        float deltaTime;
    };

    // One static table: the write-back is not re-entrant.
    UpdateTransformGetMessagesInfo s_TransformJobs[kMaxTransformJobs];

    void UpdateTransformGetMessagesJob(void* userData, unsigned index)
    {
        const UpdateTransformGetMessagesInfo& job = static_cast<UpdateTransformGetMessagesInfo*>(userData)[index];
        for (int i = 0; i < job.count; ++i)
        {
            // Cleared first because the temporary array arrives uninitialized and the agent may
            // leave the pointer unset; the main thread later skips null entries.
            job.transforms[i] = nullptr;
            job.masks[i] = job.agents[i]->UpdateTransformGetMessageMask(job.deltaTime, &job.transforms[i]);
        }
    }
}

// One job for each started ten agents or so, up to the table size: 9 agents give 0 + 1 = 1 job, 25
// give 2 + 1 = 3, and from 150 on the result stays at 16.
int CalculateTransformJobCount(int agentCount)
{
    if (agentCount <= 0)
        return 0;
    return agentCount / 10 + 1 < kMaxTransformJobs ? agentCount / 10 + 1 : kMaxTransformJobs;
}

// Replays the division from job 0 up to the one asked for, each time giving out an equal part of
// what remains. For 25 agents in 3 jobs: 25 / 3 = 8, then 17 / 2 = 8, then 9 / 1 = 9. The last job
// divides by 1 and takes the rest, so the sizes add up to the agent count.
int CalculateTransformJobSize(int agentCount, int jobCount, int job)
{
    int remaining = agentCount;
    int size = 0;
    for (int k = 0; k <= job && k < jobCount; ++k)
    {
        size = remaining / (jobCount - k);
        remaining -= size;
    }
    return size;
}

void InitializeNavMeshManager()
{
    // A second call keeps the existing manager and merely sets the callbacks again.
    if (s_NavMeshManager == nullptr)
        s_NavMeshManager = ORLIM_NEW(NavMeshManager, kMemAI)();
    gPlayerLoopCallbacks.AIUpdate = &AIUpdate;
    gPlayerLoopCallbacks.AIUpdatePostScript = &AIUpdatePostScript;
}

void CleanupNavMeshManager()
{
    // The callbacks are taken out before the manager is deleted, and only if they are still the
    // ones set here, so a callback installed by someone else stays.
    if (gPlayerLoopCallbacks.AIUpdate == &AIUpdate)
        gPlayerLoopCallbacks.AIUpdate = nullptr;
    if (gPlayerLoopCallbacks.AIUpdatePostScript == &AIUpdatePostScript)
        gPlayerLoopCallbacks.AIUpdatePostScript = nullptr;
    if (s_NavMeshManager != nullptr)
        ORLIM_DELETE(s_NavMeshManager, kMemAI);
}

NavMeshManager* GetNavMeshManager()
{
    return s_NavMeshManager;
}

NavMeshManager::NavMeshManager()
    : m_QueryExtents(0, 0, 0), m_AvoidancePredictionTime(kDefaultPredictionTime), m_PathfindingIterationsPerFrame(kDefaultIterationsPerFrame),
      m_Agents(kMemDynamicArray), m_Obstacles(kMemDynamicArray), m_Links(kMemDynamicArray), m_CrowdSystem(nullptr), m_NavMesh(nullptr),
      m_NavMeshQuery(nullptr), m_HeightMeshQuery(nullptr), m_Carving(nullptr), m_NextSurfaceID(0)
{
    // Must precede the first Detour allocation: memory has to be released by the same set of
    // functions that handed it out.
    dtAllocSetCustom(OrlimDetourAlloc, OrlimDetourFree, OrlimDetourAllocTemp, OrlimDetourFreeTemp, OrlimDetourRealloc);
}

NavMeshManager::~NavMeshManager()
{
    // A batch in flight reads the layers: it finishes before they go.
    ORLIM_DELETE(m_Carving, kMemAI);
    m_Carving = nullptr;
    // Cleanup detaches the crowd from the mesh but keeps the crowd itself, so the crowd is freed
    // separately afterwards. The allocator functions are reset last, once everything allocated
    // through them is gone.
    Cleanup();
    dtFreeCrowd(m_CrowdSystem);
    m_CrowdSystem = nullptr;
    dtAllocSetCustom(nullptr, nullptr, nullptr, nullptr, nullptr);
}

// m_Params holds the settings of the asset that created the current mesh, so the answer means
// something only while a mesh exists.
bool NavMeshManager::TileDataConforms(const NavMeshData& data) const
{
    return CompareNavMeshParams(m_Params, data.GetNavMeshParams());
}

void NavMeshManager::GetReferencedInstanceIDs(std::set<int>& instanceIDs) const
{
    for (const auto& layer : m_Layers)
        if (layer.second.data != nullptr)
            instanceIDs.insert(layer.second.data->GetInstanceID());
}

// Creates the crowd on first use and attaches it to the current mesh and height query. The crowd
// survives Cleanup, so a later mesh reuses it and only the settings and the mesh are set again.
// Returns false if the crowd cannot be created or does not accept the mesh.
bool NavMeshManager::InitializeCrowdSystem(float size)
{
    if (m_CrowdSystem == nullptr)
    {
        m_CrowdSystem = dtAllocCrowd();
        if (m_CrowdSystem == nullptr || !m_CrowdSystem->init(4))
        {
            // A half-initialized crowd is dropped and the pointer cleared, so that the next
            // attempt starts from allocation instead of taking it for a finished one.
            dtFreeCrowd(m_CrowdSystem);
            m_CrowdSystem = nullptr;
            return false;
        }
        // Rows are avoidance levels 1 to 4, columns are divisions, rings and depth. Level 0 keeps
        // the values from init and serves as the template for the other fields, so level 4, for
        // example, is level 0 with 7 divisions, 3 rings and depth 3.
        const unsigned char sampling[4][3] = { { 5, 2, 1 }, { 5, 2, 2 }, { 7, 2, 3 }, { 7, 3, 3 } };
        for (int level = 1; level <= 4; ++level)
        {
            dtObstacleAvoidanceParams params = *m_CrowdSystem->getObstacleAvoidanceParams(0);
            params.adaptiveDivs = sampling[level - 1][0];
            params.adaptiveRings = sampling[level - 1][1];
            params.adaptiveDepth = sampling[level - 1][2];
            m_CrowdSystem->setObstacleAvoidanceParams(level, &params);
        }
    }
    m_CrowdSystem->SetAvoidancePredictionTime(m_AvoidancePredictionTime);
    m_CrowdSystem->SetMaxPathfindingIterationsPerFrame(m_PathfindingIterationsPerFrame);
    return m_CrowdSystem->setNavMesh(m_NavMesh, m_HeightMeshQuery, size, kQueryNodes);
}

// Builds the mesh and its dependent systems from the settings in the asset, without adding any
// tile; LoadDataInternal does that. An asset with no tile data returns false silently, and a
// failed step is logged and undone through Cleanup, so m_NavMesh is null after either.
bool NavMeshManager::InitializeNavMeshSystems(const NavMeshData& data)
{
    // Runs even when no mesh exists, which also puts the prediction time and the iteration limit
    // back to their defaults before the crowd receives them.
    Cleanup();
    bool anyTile = false;
    for (const NavMeshTileData& tile : data.GetNavMeshTiles())
        anyTile = anyTile || !tile.m_MeshData.empty();
    if (!anyTile)
        return false;
    m_Params = data.GetNavMeshParams();
    // Half sizes of a search box: a radius of 0.5 and a height of 2 give (0.5, 2, 0.5).
    m_QueryExtents = Vector3f(m_Params.walkableRadius, m_Params.walkableHeight, m_Params.walkableRadius);

    const char* failure = nullptr;
    dtNavMeshParams params;
    params.tileSize = m_Params.tileSize;
    params.walkableHeight = m_Params.walkableHeight;
    params.walkableRadius = m_Params.walkableRadius;
    params.walkableClimb = m_Params.walkableClimb;
    params.cellSize = m_Params.cellSize;
    m_NavMesh = dtAllocNavMesh();
    // The chain stops at the first step that fails, and the order matters: the query needs an
    // initialized mesh, and the crowd needs both the mesh and the height query.
    if (m_NavMesh == nullptr)
        failure = "Out of memory";
    else if (dtStatusFailed(m_NavMesh->init(&params)))
        failure = "Initialization";
    else if ((m_NavMeshQuery = dtAllocNavMeshQuery(m_NavMesh, kQueryNodes)) == nullptr)
        failure = "Query allocation";
    else if ((m_HeightMeshQuery = ORLIM_NEW(HeightMeshQuery, kMemAI)()) == nullptr)
        failure = "Height query allocation";
    else
    {
        // The climb gets a margin of 5 percent, so 0.4 becomes 0.42.
        m_HeightMeshQuery->Init(m_Params.walkableClimb * 1.05f, m_Params.cellSize);
        if (!InitializeCrowdSystem(m_Params.walkableRadius * 10.0f))
            failure = "Crowd initialization";
    }
    if (failure != nullptr)
    {
        ErrorString(Format("Creating NavMesh failed: '%s'", failure));
        Cleanup();
        return false;
    }
    // Carving is created once and outlives Cleanup, so a later mesh finds it already in place.
    if (m_Carving == nullptr)
        m_Carving = ORLIM_NEW(NavMeshCarving, kMemAI)(*this);
    // Obstacles can register before any mesh exists; this tells them that there is one now.
    for (ObstacleEntry& entry : m_Obstacles)
        entry.obstacle->OnNavMeshInitialize();
    return true;
}

// Returns the surface ID that UnloadData takes, or 0 on failure. The first asset creates the mesh
// and fixes the bake settings; later ones must match them within the tolerance.
int NavMeshManager::LoadData(const NavMeshData& data)
{
    // Pending carving results are applied before the set of layers changes.
    UpdateCarvingResults();
    if (m_NavMesh == nullptr)
    {
        InitializeNavMeshSystems(data);
        if (m_NavMesh == nullptr)
            return 0;
    }
    else if (!TileDataConforms(data))
    {
        ErrorString("Loading additional NavMesh failed. NavMeshes must be baked using identical bake settings.");
        return 0;
    }
    const int surfaceID = LoadDataInternal(data);
    if (surfaceID == 0)
    {
        // Without any layer left, a mesh created just for this asset would stay behind empty and
        // tie later loads to its settings.
        if (m_Layers.empty())
            Cleanup();
        return 0;
    }
    // Agents hear of the new layer only after its tiles, heights and links are in place, so they
    // can look for ground on it at once.
    for (size_t i = 0; i < m_Agents.size(); ++i)
        m_Agents[i]->OnNavMeshAdded();
    return surfaceID;
}

// Adds tiles first, then height data, then links, and records the layer last. Only the tile step
// can reject the asset, and at that point nothing but tiles has to be taken back.
int NavMeshManager::LoadDataInternal(const NavMeshData& data)
{
    // 0 means failure, so numbering starts at 1. Cleanup resets the counter, which makes an ID
    // unique only during the lifetime of one mesh.
    const int surfaceID = m_NextSurfaceID != 0 ? m_NextSurfaceID : 1;
    m_NextSurfaceID = surfaceID + 1;

    LayerData layer;
    layer.data = &data;
    const dynamic_array<NavMeshTileData>& tiles = data.GetNavMeshTiles();
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        const dynamic_array<uint8_t>& blob = tiles[i].m_MeshData;
        if (blob.empty())
            continue;
        dtTileRef ref = 0;
        // The asset keeps owning its bytes: the mesh reads them in place.
        const dtStatus status = m_NavMesh->addTile(const_cast<unsigned char*>(blob.data()), int(blob.size()), 0, surfaceID, &ref);
        if (dtStatusFailed(status))
        {
            if (dtStatusDetail(status, DT_WRONG_MAGIC) || dtStatusDetail(status, DT_WRONG_VERSION))
                ErrorString("Loading NavMesh failed - wrong format. Please rebake the NavMesh.");
            else if (dtStatusDetail(status, DT_OUT_OF_MEMORY))
                ErrorString("Loading NavMesh failed - out of memory.");
            else
                ErrorString(Format("Loading NavMesh tile #%i failed. Error code: %x", int(i), status));
            // A layer that is not recorded can never be unloaded: its tiles go now.
            for (const TileCoordinate& added : layer.tiles)
                m_NavMesh->removeTile(m_NavMesh->getTileRefAt(surfaceID, added.x, added.y), nullptr, nullptr);
            return 0;
        }
        // The coordinates are recorded rather than the reference, because carving may replace the
        // tile at this place and the reference would then no longer lead to it.
        const dtMeshTile* tile = m_NavMesh->getTileByRef(ref);
        layer.tiles.push_back(TileCoordinate{ tile->header->x, tile->header->y });
    }
    m_HeightMeshQuery->AddHeightData(surfaceID, &data.GetHeightMeshes(), &data.GetHeightmaps());
    for (const AutoOffMeshLinkData& link : data.GetOffMeshLinks())
    {
        dtOffMeshConnectionParams params;
        // Clearing the whole struct gives any field not set below a defined value.
        std::memset(&params, 0, sizeof(params));
        params.startPos[0] = link.m_Start.x;
        params.startPos[1] = link.m_Start.y;
        params.startPos[2] = link.m_Start.z;
        params.endPos[0] = link.m_End.x;
        params.endPos[1] = link.m_End.y;
        params.endPos[2] = link.m_End.z;
        params.width = link.m_Radius;
        params.costModifier = -1.0f;
        params.direction = link.m_LinkDirection;
        // Each area maps to one flag bit, so area 3 gives 8. The mask keeps the shift within 0 to
        // 31, as shifting a 32-bit value further is undefined.
        params.flags = 1u << (link.m_Area & 31);
        params.area = link.m_Area;
        params.linkType = link.m_LinkType;
        // Baked links have no component behind them. Update treats 0 as such and leaves agents
        // crossing them alone; links from AddOffMeshConnection carry an instance ID instead.
        params.userId = 0;
        const dtPolyRef ref = m_NavMesh->addOffMeshConnection(&params);
        // A link that could not be added is left out without failing the load, and only valid
        // references are kept for removal.
        if (ref != 0)
            layer.connections.push_back(ref);
    }
    m_Layers[surfaceID] = std::move(layer);
    // The layer must already be in m_Layers here, since the source tiles of a surface are looked
    // up there.
    if (m_Carving != nullptr)
        m_Carving->SetDirtyLayer(surfaceID);
    return surfaceID;
}

// An unknown ID, 0 included, removes nothing. Otherwise height data, tiles and links go, and the
// last layer takes the mesh with it.
void NavMeshManager::UnloadData(int surfaceID)
{
    UpdateCarvingResults();
    Layers::iterator it = m_Layers.find(surfaceID);
    if (it == m_Layers.end())
        return;
    if (m_HeightMeshQuery != nullptr)
        m_HeightMeshQuery->RemoveHeightData(surfaceID);
    // Removal by coordinate takes out whatever tile is there now, be it the asset's own or a
    // carved replacement.
    for (const TileCoordinate& tile : it->second.tiles)
        RemoveTileAt(surfaceID, tile.x, tile.y);
    for (dtPolyRef ref : it->second.connections)
        m_NavMesh->removeOffMeshConnection(ref);
    m_Layers.erase(it);
    if (m_Layers.empty())
        Cleanup();
}

void NavMeshManager::PurgeData(const NavMeshData& data)
{
    // The IDs are collected first because UnloadData erases from m_Layers, which would invalidate
    // the iterator of a loop running over it.
    dynamic_array<int> surfaces(kMemTempAlloc);
    for (const auto& layer : m_Layers)
        if (layer.second.data == &data)
            surfaces.push_back(layer.first);
    for (int surfaceID : surfaces)
        UnloadData(surfaceID);
}

// Lets the clients drop what they hold in the mesh and the crowd. It has to run while both still
// exist, which is why Cleanup begins with it.
void NavMeshManager::NotifyNavMeshCleanup()
{
    for (size_t i = 0; i < m_Agents.size(); ++i)
        m_Agents[i]->RemoveFromCrowdSystem();
    for (size_t i = 0; i < m_Obstacles.size(); ++i)
        m_Obstacles[i].obstacle->OnNavMeshCleanup();
    for (size_t i = 0; i < m_Links.size(); ++i)
        m_Links[i]->OnNavMeshCleanup();
}

// Takes the mesh down from its users to its base: clients, crowd, queries, then the mesh itself.
// It works on a partly built or absent mesh too, so the failure path of InitializeNavMeshSystems
// and the destructor both use it.
void NavMeshManager::Cleanup()
{
    NotifyNavMeshCleanup();
    // The crowd outlives the mesh, but none of its queries may read the mesh that goes.
    if (m_CrowdSystem != nullptr)
        m_CrowdSystem->setNavMesh(nullptr, nullptr, 0.0f, kQueryNodes);
    dtFreeNavMeshQuery(m_NavMeshQuery);
    m_NavMeshQuery = nullptr;
    if (m_HeightMeshQuery != nullptr)
        ORLIM_DELETE(m_HeightMeshQuery, kMemAI);
    dtFreeNavMesh(m_NavMesh);
    m_NavMesh = nullptr;
    m_NextSurfaceID = 0;
    m_Layers.clear();
    // Values set by a caller therefore last no longer than the mesh they were set for.
    SetAvoidancePredictionTime(kDefaultPredictionTime);
    SetPathfindingIterationsPerFrame(kDefaultIterationsPerFrame);
}

// Appends one entry per stored tile and keeps what the caller already has in the array. The bounds
// come from the assets' blocks, not from the live mesh, so carving does not change them.
void NavMeshManager::GetSourceTileDataBounds(dynamic_array<TileLocation>& locations) const
{
    size_t total = locations.size();
    for (const auto& layer : m_Layers)
        total += layer.second.data->GetNavMeshTiles().size();
    locations.reserve(total);
    for (const auto& layer : m_Layers)
    {
        for (const NavMeshTileData& tile : layer.second.data->GetNavMeshTiles())
        {
            if (tile.m_MeshData.size() < sizeof(dtTileHeader))
                continue;
            dtTileHeader header;
            // Copying the header out avoids any demand on the alignment of the byte array.
            std::memcpy(&header, tile.m_MeshData.data(), sizeof(header));
            TileLocation location;
            location.min = Vector3f(header.bmin[0], header.bmin[1], header.bmin[2]);
            location.max = Vector3f(header.bmax[0], header.bmax[1], header.bmax[2]);
            location.x = header.x;
            location.y = header.y;
            location.surfaceID = layer.first;
            locations.push_back(location);
        }
    }
}

// Finds the uncarved block by a linear search through the layer's tiles. The pointer leads into
// the asset and is valid only as long as the asset keeps that block; null means an unknown surface
// or no such tile.
const dynamic_array<uint8_t>* NavMeshManager::GetSourceTileDataAt(int surfaceID, int x, int y) const
{
    Layers::const_iterator it = m_Layers.find(surfaceID);
    if (it == m_Layers.end())
        return nullptr;
    for (const NavMeshTileData& tile : it->second.data->GetNavMeshTiles())
    {
        if (tile.m_MeshData.size() < sizeof(dtTileHeader))
            continue;
        dtTileHeader header;
        std::memcpy(&header, tile.m_MeshData.data(), sizeof(header));
        if (header.x == x && header.y == y)
            return &tile.m_MeshData;
    }
    return nullptr;
}

void NavMeshManager::RemoveTileAt(int surfaceID, int x, int y)
{
    if (m_NavMesh == nullptr)
        return;
    const dtTileRef ref = m_NavMesh->getTileRefAt(surfaceID, x, y);
    if (ref != 0)
        m_NavMesh->removeTile(ref, nullptr, nullptr);
}

// Puts the asset's own tile back in place of a carved one.
void NavMeshManager::RestoreTileAt(int surfaceID, int x, int y)
{
    const dynamic_array<uint8_t>* blob = GetSourceTileDataAt(surfaceID, x, y);
    if (blob == nullptr || blob->empty() || m_NavMesh == nullptr)
        return;
    const dtMeshTile* current = m_NavMesh->getTileAt(surfaceID, x, y);
    // The same data pointer means that the source tile is already in place, so it need not be
    // removed and added again.
    if (current != nullptr && current->data == blob->data())
        return;
    if (current != nullptr)
        m_NavMesh->removeTile(m_NavMesh->getTileRef(current), nullptr, nullptr);
    // No ownership flag here: the bytes still belong to the asset. AddTile, by contrast, hands its
    // buffer over.
    m_NavMesh->addTile(const_cast<unsigned char*>(blob->data()), int(blob->size()), 0, surfaceID, nullptr);
}

// Takes ownership of data in every case: the mesh frees it with the tile, or it is freed here if
// there is no mesh or the tile is refused. The buffer must therefore come from the Detour
// allocator, and the caller must not touch it after the call.
void NavMeshManager::AddTile(unsigned char* data, int dataSize, int surfaceID)
{
    if (m_NavMesh == nullptr || dtStatusFailed(m_NavMesh->addTile(data, dataSize, DT_TILE_FREE_DATA, surfaceID, nullptr)))
        dtFree(data);
}

bool NavMeshManager::HasRegisteredObstacleOn(int gameObjectInstanceID) const
{
    for (const ObstacleEntry& entry : m_Obstacles)
        if (entry.obstacle->GetGameObjectInstanceID() == gameObjectInstanceID)
            return true;
    return false;
}

bool NavMeshManager::HasRegisteredAgentOn(int gameObjectInstanceID) const
{
    for (NavMeshAgentClient* agent : m_Agents)
        if (agent->GetGameObjectInstanceID() == gameObjectInstanceID)
            return true;
    return false;
}

static const char* const kAgentAndObstacleWarning =
    "NavMeshAgent and NavMeshObstacle components are active at the same time. This can lead to errorneous behavior.";

void NavMeshManager::RegisterAgent(NavMeshAgentClient& agent, int& handle)
{
    const int gameObject = agent.GetGameObjectInstanceID();
    // An instance ID of 0 means there is no game object to compare. The clash only produces a
    // warning; the agent is registered all the same.
    if (gameObject != 0 && HasRegisteredObstacleOn(gameObject))
        WarningStringWithInstanceID(kAgentAndObstacleWarning, gameObject);
    handle = int(m_Agents.size());
    m_Agents.push_back(&agent);
}

// Fills the gap with the last agent, so removal takes constant time but changes the order. With 5
// agents, removing handle 1 moves the agent from 4 to 1 and tells it so. Removing handle 4 moves
// nobody: the size is then 4, and 4 < 4 is false. A handle out of range, such as -1, is just
// reset, so a second call does no harm.
void NavMeshManager::UnregisterAgent(int& handle)
{
    if (handle < 0 || size_t(handle) >= m_Agents.size())
    {
        handle = -1;
        return;
    }
    NavMeshAgentClient* last = m_Agents.back();
    m_Agents[size_t(handle)] = last;
    m_Agents.pop_back();
    if (size_t(handle) < m_Agents.size())
        last->SetManagerHandle(handle);
    handle = -1;
}

void NavMeshManager::RegisterObstacle(NavMeshObstacleClient& obstacle, int& handle)
{
    const int gameObject = obstacle.GetGameObjectInstanceID();
    if (gameObject != 0 && HasRegisteredAgentOn(gameObject))
        WarningStringWithInstanceID(kAgentAndObstacleWarning, gameObject);
    handle = int(m_Obstacles.size());
    // Both handles start at -1, meaning neither carved nor in the crowd; UpdateNavMeshObstacles
    // decides later which one applies.
    m_Obstacles.push_back(ObstacleEntry{ &obstacle, -1, -1 });
}

void NavMeshManager::RemoveCrowdObstacle(ObstacleEntry& entry)
{
    if (entry.crowdHandle != -1 && m_CrowdSystem != nullptr)
        m_CrowdSystem->RemoveObstacle(entry.crowdHandle);
    entry.crowdHandle = -1;
}

void NavMeshManager::UnregisterObstacle(int& handle)
{
    if (handle < 0 || size_t(handle) >= m_Obstacles.size())
    {
        handle = -1;
        return;
    }
    ObstacleEntry& entry = m_Obstacles[size_t(handle)];
    // The carving and crowd entries must be released before the slot is overwritten, because the
    // slot holds the only copy of their handles here.
    if (entry.carvingHandle != -1 && m_Carving != nullptr)
        m_Carving->RemoveObstacle(entry.carvingHandle);
    RemoveCrowdObstacle(entry);
    // A copy, not a reference: pop_back removes the element it came from, and its client is still
    // needed to receive the new handle.
    const ObstacleEntry last = m_Obstacles.back();
    m_Obstacles[size_t(handle)] = last;
    m_Obstacles.pop_back();
    if (size_t(handle) < m_Obstacles.size())
        last.obstacle->SetManagerHandle(handle);
    handle = -1;
}

void NavMeshManager::RegisterOffMeshLink(NavMeshOffMeshLinkClient& link, int& handle)
{
    handle = int(m_Links.size());
    m_Links.push_back(&link);
}

void NavMeshManager::UnregisterOffMeshLink(int& handle)
{
    if (handle < 0 || size_t(handle) >= m_Links.size())
    {
        handle = -1;
        return;
    }
    NavMeshOffMeshLinkClient* last = m_Links.back();
    m_Links[size_t(handle)] = last;
    m_Links.pop_back();
    if (size_t(handle) < m_Links.size())
        last->SetManagerHandle(handle);
    handle = -1;
}

// Returns 0 without a mesh. The link is as wide as the walkable radius of the mesh, and instanceID
// becomes the user ID by which Update finds the component again.
dtPolyRef NavMeshManager::AddOffMeshConnection(const Vector3f& start, const Vector3f& end, int instanceID, bool bidirectional,
                                               unsigned char area)
{
    if (m_NavMesh == nullptr)
        return 0;
    dtOffMeshConnectionParams params;
    std::memset(&params, 0, sizeof(params));
    params.startPos[0] = start.x;
    params.startPos[1] = start.y;
    params.startPos[2] = start.z;
    params.endPos[0] = end.x;
    params.endPos[1] = end.y;
    params.endPos[2] = end.z;
    params.width = m_NavMesh->getParams()->walkableRadius;
    params.costModifier = -1.0f;
    params.direction = bidirectional ? 1 : 0;
    params.flags = 1u << (area & 31);
    params.area = area;
    params.linkType = 0;
    params.userId = unsigned(instanceID);
    return m_NavMesh->addOffMeshConnection(&params);
}

void NavMeshManager::RemoveOffMeshConnection(dtPolyRef ref)
{
    if (m_NavMesh != nullptr)
        m_NavMesh->removeOffMeshConnection(ref);
}

void NavMeshManager::SetOffMeshConnectionCostOverride(dtPolyRef ref, float cost)
{
    if (m_NavMesh != nullptr)
        m_NavMesh->setOffMeshConnectionCostModifier(ref, cost);
}

// An inactive link is one with no flags; an active one carries the bit of its area, so area 2
// switches between 0 and 4. The area itself stays stored, which is how the bit can be rebuilt.
void NavMeshManager::SetOffMeshConnectionActive(dtPolyRef ref, bool active)
{
    if (m_NavMesh == nullptr)
        return;
    unsigned int flags = 0;
    unsigned char area = 0;
    m_NavMesh->getPolyFlagsAndArea(ref, &flags, &area);
    if ((flags != 0) == active)
        return;
    m_NavMesh->setOffMeshConnectionFlags(ref, active ? 1u << (area & 31) : 0u);
}

// The output arguments are written only when the result is true.
bool NavMeshManager::GetOffMeshConnection(dtPolyRef ref, Vector3f& start, Vector3f& end, float& radius) const
{
    if (m_NavMesh == nullptr)
        return false;
    const dtOffMeshConnection* connection = m_NavMesh->getOffMeshConnection(ref);
    if (connection == nullptr)
        return false;
    start = Vector3f(connection->ends[0].pos);
    end = Vector3f(connection->ends[1].pos);
    radius = connection->width;
    return true;
}

bool NavMeshManager::IsOffMeshConnectionOccupied(dtPolyRef ref) const
{
    return m_CrowdSystem != nullptr && m_CrowdSystem->IsRefOccupied(ref);
}

// Negative values and NaN become 0, since neither passes the comparison.
void NavMeshManager::SetAvoidancePredictionTime(float t)
{
    m_AvoidancePredictionTime = t > 0.0f ? t : 0.0f;
    if (m_CrowdSystem != nullptr)
        m_CrowdSystem->SetAvoidancePredictionTime(m_AvoidancePredictionTime);
}

void NavMeshManager::SetPathfindingIterationsPerFrame(int n)
{
    // Negative counts become 0.
    m_PathfindingIterationsPerFrame = n > 0 ? n : 0;
    if (m_CrowdSystem != nullptr)
        m_CrowdSystem->SetMaxPathfindingIterationsPerFrame(m_PathfindingIterationsPerFrame);
}

void NavMeshManager::UpdateAllNavMeshAgentCosts(int areaIndex, float cost)
{
    if (m_CrowdSystem != nullptr)
        m_CrowdSystem->UpdateFilterCost(areaIndex, cost);
}

void NavMeshManager::UpdateOffMeshLinks()
{
    const bool playing = IsWorldPlaying();
    for (size_t i = 0; i < m_Links.size(); ++i)
    {
        if (playing)
            m_Links[i]->UpdateMovedPositions();
        else
            m_Links[i]->UpdatePositions();
    }
}

void NavMeshManager::Update()
{
    // A missing query means no mesh is loaded, and then there is nothing to refresh or move.
    if (m_NavMeshQuery == nullptr)
        return;
    UpdateCarvingResults();
    struct Crossing
    {
        int agent;
        unsigned int userID;
    };
    // Before the links refresh, this notes which agents are crossing a component's link and which
    // one. It must happen first: once a link has registered again, the agent's old reference can
    // no longer be traced to its user ID.
    dynamic_array<Crossing> crossings(kMemTempAlloc);
    for (size_t i = 0; i < m_Agents.size(); ++i)
    {
        const dtPolyRef ref = m_Agents[i]->GetInternalAnimationPolyRef();
        unsigned int userID = 0;
        if (ref != 0 && dtStatusSucceed(m_NavMesh->getOffMeshConnectionUserId(ref, &userID)) && userID != 0)
            crossings.push_back(Crossing{ int(i), userID });
    }
    if (!m_Links.empty())
        UpdateOffMeshLinks();
    for (const Crossing& crossing : crossings)
    {
        // Re-registering gave the link a new reference: the agent keeps crossing it.
        Object* object = PPtr<Object>(int(crossing.userID));
        NavMeshOffMeshLinkClient* link = dynamic_cast<NavMeshOffMeshLinkClient*>(object);
        // The component may be gone by now or its link may not have been added; the agent then
        // keeps the reference it had.
        if (link != nullptr && link->GetConnectionRef() != 0)
            m_Agents[size_t(crossing.agent)]->SetInternalAnimationPolyRef(link->GetConnectionRef());
    }
    const TimeManager* time = static_cast<TimeManager*>(GetManagerPtrFromContext(kTimeManagerSlot));
    UpdateCrowdSystem(time != nullptr ? time->GetDeltaTime() : 0.0f);
}

// Advances the crowd, lets jobs write the agents' transforms, then sends the change messages from
// the calling thread. A time step of 0, as in a pause, skips everything.
void NavMeshManager::UpdateCrowdSystem(float deltaTime)
{
    if (deltaTime == 0.0f || m_Agents.empty() || m_CrowdSystem == nullptr)
        return;
    m_CrowdSystem->update(deltaTime);

    const int count = int(m_Agents.size());
    Transform** transforms = static_cast<Transform**>(ORLIM_MALLOC(kMemTempAlloc, sizeof(Transform*) * size_t(count)));
    int* masks = static_cast<int*>(ORLIM_MALLOC(kMemTempAlloc, sizeof(int) * size_t(count)));
    const int jobCount = CalculateTransformJobCount(count);
    // Running start of the next share: with 25 agents the jobs begin at 0, 8 and 16.
    int given = 0;
    for (int k = 0; k < jobCount; ++k)
    {
        const int n = CalculateTransformJobSize(count, jobCount, k);
        UpdateTransformGetMessagesInfo& job = s_TransformJobs[k];
        job.agents = m_Agents.data() + given;
        job.transforms = transforms + given;
        job.masks = masks + given;
        job.count = n;
        job.deltaTime = deltaTime;
        given += n;
    }
    if (GetJobQueue() != nullptr)
    {
        JobFence fence;
        ScheduleJobForEachInternal(fence, &UpdateTransformGetMessagesJob, s_TransformJobs, unsigned(jobCount), nullptr);
        // The wait is required: the jobs write into the temporary arrays that are read and freed
        // below, and s_TransformJobs is reused by the next call.
        CompleteFenceInternal(fence);
    }
    else
    {
        for (int k = 0; k < jobCount; ++k)
            UpdateTransformGetMessagesJob(s_TransformJobs, unsigned(k));
    }

    // The agents wrote these transforms themselves: they must not hear of it.
    MessageHandler& handler = Orlim::GameObject::GetMessageHandler();
    const int messageID = kTransformChanged.messageID;
    // Remembered so that the callback is enabled again only if the agents had one.
    const bool agentsListen = handler.HasMessageCallback(ClassID(NavMeshAgent), messageID);
    if (agentsListen)
        handler.SetMessageCallbackEnabled(ClassID(NavMeshAgent), messageID, false);
    for (int i = 0; i < count; ++i)
        if (masks[i] != 0 && transforms[i] != nullptr)
            transforms[i]->SendTransformChanged(masks[i]);
    if (agentsListen)
        handler.SetMessageCallbackEnabled(ClassID(NavMeshAgent), messageID, true);
    ORLIM_FREE(kMemTempAlloc, transforms);
    ORLIM_FREE(kMemTempAlloc, masks);
}

// Brings each obstacle's place in carving and in the crowd in line with its current state. One
// with carving on is carved while it stands still and becomes a crowd obstacle while it moves; one
// with carving off stays in the crowd.
void NavMeshManager::UpdateNavMeshObstacles()
{
    for (size_t i = 0; i < m_Obstacles.size(); ++i)
    {
        ObstacleEntry& entry = m_Obstacles[i];
        NavMeshObstacleClient& obstacle = *entry.obstacle;
        // Comes first, because the moving flag, velocity and extents read below depend on the
        // obstacle's refreshed state.
        obstacle.UpdateState();
        if (m_Carving != nullptr)
        {
            const bool carved = obstacle.GetCarving() && !obstacle.IsMoving();
            if (carved && entry.carvingHandle == -1)
                m_Carving->AddObstacle(obstacle, entry.carvingHandle);
            else if (!carved && entry.carvingHandle != -1)
                m_Carving->RemoveObstacle(entry.carvingHandle);
        }
        if (m_CrowdSystem == nullptr)
            continue;
        // An obstacle is carved into the mesh or avoided by the agents, never both.
        if (obstacle.GetCarving() && !obstacle.IsMoving())
        {
            RemoveCrowdObstacle(entry);
            continue;
        }
        // If the crowd has no room for it, the obstacle is skipped for now and tried again on the
        // next pass, as its handle is still -1.
        if (entry.crowdHandle == -1 && !m_CrowdSystem->AddObstacle(entry.crowdHandle))
            continue;
        const Vector3f extents = obstacle.GetWorldExtents();
        const Vector3f velocity = obstacle.GetVelocity();
        Vector3f center;
        Vector3f axes[3];
        obstacle.GetWorldCenterAndAxes(center, axes);
        m_CrowdSystem->SetObstaclePositionAndVelocity(entry.crowdHandle, &center.x, &velocity.x);
        if (obstacle.IsBox())
            m_CrowdSystem->SetObstacleBox(entry.crowdHandle, &extents.x, &axes[0].x, &axes[1].x, &axes[2].x);
        else
            m_CrowdSystem->SetObstacleCylinder(entry.crowdHandle, &extents.x, &axes[0].x, &axes[1].x, &axes[2].x);
    }
}

void NavMeshManager::UpdatePostScript()
{
    // Obstacles go first so that the carving started next already includes this frame's additions
    // and removals.
    UpdateNavMeshObstacles();
    UpdateCarving();
}

void NavMeshManager::UpdateCarving()
{
    if (m_Carving == nullptr)
        return;
    m_Carving->PrepareCarving();
    m_Carving->Carve();
    // While playing, the results wait for the next UpdateCarvingResults, normally at the start of
    // Update. Outside play they are applied at once, so the mesh shows the change without waiting
    // for another frame.
    if (!IsWorldPlaying())
        m_Carving->ApplyCarveResults();
}

void NavMeshManager::UpdateCarvingResults()
{
    if (m_Carving != nullptr)
        m_Carving->ApplyCarveResults();
}
