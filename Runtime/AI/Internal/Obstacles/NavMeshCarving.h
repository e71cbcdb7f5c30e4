#pragma once

// Keeps the carving obstacles, finds once per navigation update the tiles that
// obstacles which appeared, changed or left and freshly loaded layers affect, carves
// each of them from its stored source tile in a job of its own, and one update later
// swaps the results into the navigation mesh. Main thread only; the jobs read the
// stored tiles and their own job and write their own result.

#include <set>
#include "Runtime/AI/Internal/Obstacles/NavMeshCarveData.h"
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Utilities/dynamic_array.h"

class NavMeshManager;
class NavMeshObstacleClient;
struct TileLocation;

class NavMeshCarving
{
public:
    struct CarveObstacle
    {
        NavMeshCarveData carveData;
        MinMaxAABB bounds;
        NavMeshObstacleClient* obstacle;
        int carveVersion;
    };

    struct CarveDataArrays
    {
        int surfaceID;
        int tileX;
        int tileY;
        dynamic_array<NavMeshCarveData> carveData;
    };

    struct CarveResult
    {
        unsigned char* data;
        int dataSize;
        int status;
    };

    explicit NavMeshCarving(NavMeshManager& manager);
    ~NavMeshCarving();
    NavMeshCarving(const NavMeshCarving&) = delete;
    NavMeshCarving& operator=(const NavMeshCarving&) = delete;

    void AddObstacle(NavMeshObstacleClient& obstacle, int& handle);
    void RemoveObstacle(int& handle);
    void SetDirtyLayer(int surfaceID);
    void PrepareCarving();
    void Carve();
    void ApplyCarveResults();
    // 0: the tile is not affected; 1: restore it; 2: carve it with what was collected.
    int CollectCarveDataAndOperation(CarveDataArrays& job, const MinMaxAABB& box, const dynamic_array<MinMaxAABB>& changed) const;

    // What the next Carve runs, for tests.
    const dynamic_array<CarveDataArrays>& GetCarveJobs() const { return m_CarveJobs; }
    bool HasPendingBatch() const { return m_Fence.HasWork() || !m_CarveJobs.empty(); }

    static void CarveJobMultithreaded(void* jobInfo, unsigned index);
    static bool CompareCarveData(const NavMeshCarveData& a, const NavMeshCarveData& b);

private:
    void FreeUnappliedResults();

    NavMeshManager& m_Manager;
    bool m_BatchRan;
    JobFence m_Fence;
    dynamic_array<CarveObstacle> m_Obstacles;
    dynamic_array<int> m_FreeObstacleIndices;
    dynamic_array<MinMaxAABB> m_DirtyBounds;
    std::set<int, std::less<int>, LabelledAllocator<int, kMemAIId> > m_DirtyLayers;
    dynamic_array<CarveDataArrays> m_CarveJobs;
    dynamic_array<CarveResult> m_CarveResults;
};
