#pragma once

// The runtime owner of navigation: the one navigation mesh into which baked data
// assets load as layers (one surface ID per load), the query for script-level
// questions, the height query, the crowd, and the components registered with it.
// Main thread only; the crowd's transform write-back runs in jobs it waits for.

#include <map>
#include <set>
#include "Runtime/AI/Internal/NavMesh/DetourNavMesh.h"
#include "Runtime/AI/Internal/NavMeshData.h"
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

class dtCrowd;
class dtNavMeshQuery;
class dtQueryFilter;
class NavMeshPath;
struct NavMeshHit;
struct Triangulation;
class HeightMeshQuery;
class NavMeshCarving;
class Transform;
struct NavMeshCarveData;

// What the manager asks of an agent component registered with it.
class NavMeshAgentClient
{
public:
    virtual ~NavMeshAgentClient() {}
    virtual void OnNavMeshAdded() = 0;
    virtual void RemoveFromCrowdSystem() = 0;
    // The off-mesh connection the agent crosses; 0 when none.
    virtual dtPolyRef GetInternalAnimationPolyRef() const = 0;
    virtual void SetInternalAnimationPolyRef(dtPolyRef ref) = 0;
    // Runs on worker threads: moves the transform to the crowd's result, names the
    // transform and returns its change mask.
    virtual int UpdateTransformGetMessageMask(float deltaTime, Transform** transform) = 0;
    virtual int GetGameObjectInstanceID() const = 0;
    virtual void SetManagerHandle(int handle) = 0;
};

// What the manager asks of an obstacle component registered with it.
class NavMeshObstacleClient
{
public:
    virtual ~NavMeshObstacleClient() {}
    virtual void UpdateState() = 0;
    virtual void OnNavMeshInitialize() = 0;
    virtual void OnNavMeshCleanup() = 0;
    virtual bool GetCarving() const = 0;
    virtual bool IsMoving() const = 0;
    virtual bool IsBox() const = 0;
    virtual Vector3f GetVelocity() const = 0;
    // The shape's half sizes along its own axes, scaled.
    virtual Vector3f GetWorldExtents() const = 0;
    virtual void GetWorldCenterAndAxes(Vector3f& center, Vector3f* axes) const = 0;
    // The carving shape, and the count of its changes that carving must take anew.
    virtual void GetCarveData(NavMeshCarveData& data) const = 0;
    virtual int GetCarveRevision() const = 0;
    virtual int GetGameObjectInstanceID() const = 0;
    virtual void SetManagerHandle(int handle) = 0;
};

// What the manager asks of an off-mesh link component registered with it.
class NavMeshOffMeshLinkClient
{
public:
    virtual ~NavMeshOffMeshLinkClient() {}
    virtual void UpdatePositions() = 0;
    virtual void UpdateMovedPositions() = 0;
    virtual void OnNavMeshCleanup() = 0;
    virtual dtPolyRef GetConnectionRef() const = 0;
    virtual void SetManagerHandle(int handle) = 0;
};

struct TileLocation
{
    Vector3f min;
    Vector3f max;
    int x;
    int y;
    int surfaceID;
};

class NavMeshManager
{
public:
    NavMeshManager();
    ~NavMeshManager();
    NavMeshManager(const NavMeshManager&) = delete;
    NavMeshManager& operator=(const NavMeshManager&) = delete;

    int LoadData(const NavMeshData& data);
    void UnloadData(int surfaceID);
    void PurgeData(const NavMeshData& data);
    void Cleanup();
    void NotifyNavMeshCleanup();
    bool TileDataConforms(const NavMeshData& data) const;
    void GetReferencedInstanceIDs(std::set<int>& instanceIDs) const;

    void GetSourceTileDataBounds(dynamic_array<TileLocation>& locations) const;
    const dynamic_array<uint8_t>* GetSourceTileDataAt(int surfaceID, int x, int y) const;
    void RemoveTileAt(int surfaceID, int x, int y);
    void RestoreTileAt(int surfaceID, int x, int y);
    void AddTile(unsigned char* data, int dataSize, int surfaceID);

    void RegisterAgent(NavMeshAgentClient& agent, int& handle);
    void UnregisterAgent(int& handle);
    void RegisterObstacle(NavMeshObstacleClient& obstacle, int& handle);
    void UnregisterObstacle(int& handle);
    void RegisterOffMeshLink(NavMeshOffMeshLinkClient& link, int& handle);
    void UnregisterOffMeshLink(int& handle);

    dtPolyRef AddOffMeshConnection(const Vector3f& start, const Vector3f& end, int instanceID, bool bidirectional, unsigned char area);
    void RemoveOffMeshConnection(dtPolyRef ref);
    void SetOffMeshConnectionCostOverride(dtPolyRef ref, float cost);
    void SetOffMeshConnectionActive(dtPolyRef ref, bool active);
    bool GetOffMeshConnection(dtPolyRef ref, Vector3f& start, Vector3f& end, float& radius) const;
    bool IsOffMeshConnectionOccupied(dtPolyRef ref) const;

    void SetAvoidancePredictionTime(float t);
    float GetAvoidancePredictionTime() const { return m_AvoidancePredictionTime; }
    void SetPathfindingIterationsPerFrame(int n);
    int GetPathfindingIterationsPerFrame() const { return m_PathfindingIterationsPerFrame; }
    void UpdateAllNavMeshAgentCosts(int areaIndex, float cost);

    // Questions of scripts and agents on the manager's query; main thread only. Each
    // fails (0, false or an invalid hit) while no mesh is loaded.
    int CalculatePolygonPath(NavMeshPath& path, const Vector3f& source, const Vector3f& target, const dtQueryFilter& filter);
    int CalculatePathCorners(Vector3f* corners, int maxCorners, const NavMeshPath& path) const;
    bool SamplePosition(NavMeshHit& hit, const Vector3f& position, const dtQueryFilter& filter, float maxDistance) const;
    bool DistanceToEdge(NavMeshHit& hit, const Vector3f& position, const dtQueryFilter& filter) const;
    bool Raycast(NavMeshHit& hit, const Vector3f& source, const Vector3f& target, const dtQueryFilter& filter) const;
    void Triangulate(Triangulation& triangulation) const;
    bool MapPosition(dtPolyRef& ref, Vector3f& mapped, const Vector3f& position, const Vector3f& extents, const dtQueryFilter& filter) const;

    void Update();
    void UpdatePostScript();
    void UpdateOffMeshLinks();
    void UpdateCrowdSystem(float deltaTime);
    void UpdateNavMeshObstacles();
    // Prepares and starts the next carve batch; applies it at once when not playing.
    void UpdateCarving();
    // Applies the carve batch in flight.
    void UpdateCarvingResults();

    dtNavMesh* GetInternalNavMesh() const { return m_NavMesh; }
    dtNavMeshQuery* GetInternalNavMeshQuery() const { return m_NavMeshQuery; }
    HeightMeshQuery* GetHeightMeshQuery() const { return m_HeightMeshQuery; }
    NavMeshCarving* GetCarving() const { return m_Carving; }
    dtCrowd* GetCrowdSystem() const { return m_CrowdSystem; }
    const Vector3f& GetQueryExtents() const { return m_QueryExtents; }
    const NavMeshParams& GetNavMeshParams() const { return m_Params; }
    int GetLayerCount() const { return int(m_Layers.size()); }
    size_t GetAgentCount() const { return m_Agents.size(); }
    size_t GetObstacleCount() const { return m_Obstacles.size(); }
    int GetObstacleCrowdHandle(int index) const { return m_Obstacles[index].crowdHandle; }

private:
    struct TileCoordinate
    {
        int x;
        int y;
    };
    struct LayerData
    {
        const NavMeshData* data;
        dynamic_array<TileCoordinate> tiles{ kMemAI };
        dynamic_array<dtPolyRef> connections{ kMemAI };
    };
    struct ObstacleEntry
    {
        NavMeshObstacleClient* obstacle;
        int carvingHandle;
        int crowdHandle;
    };
    typedef std::map<int, LayerData, std::less<int>, LabelledAllocator<std::pair<const int, LayerData>, kMemAIId> > Layers;

    bool InitializeNavMeshSystems(const NavMeshData& data);
    bool InitializeCrowdSystem(float size);
    int LoadDataInternal(const NavMeshData& data);
    bool HasRegisteredObstacleOn(int gameObjectInstanceID) const;
    bool HasRegisteredAgentOn(int gameObjectInstanceID) const;
    void RemoveCrowdObstacle(ObstacleEntry& entry);

    NavMeshParams m_Params;
    Vector3f m_QueryExtents;
    float m_AvoidancePredictionTime;
    int m_PathfindingIterationsPerFrame;
    dynamic_array<NavMeshAgentClient*> m_Agents;
    dynamic_array<ObstacleEntry> m_Obstacles;
    dynamic_array<NavMeshOffMeshLinkClient*> m_Links;
    dtCrowd* m_CrowdSystem;
    dtNavMesh* m_NavMesh;
    dtNavMeshQuery* m_NavMeshQuery;
    HeightMeshQuery* m_HeightMeshQuery;
    NavMeshCarving* m_Carving;
    int m_NextSurfaceID;
    Layers m_Layers;
};

void InitializeNavMeshManager();
void CleanupNavMeshManager();
// Null before InitializeNavMeshManager and after CleanupNavMeshManager.
NavMeshManager* GetNavMeshManager();

// The split of the transform write-back into jobs: one per started ten agents, at most 16.
int CalculateTransformJobCount(int agentCount);
// The agent count of job k of n: the next r / (n - k) of the r not yet given out.
int CalculateTransformJobSize(int agentCount, int jobCount, int job);
