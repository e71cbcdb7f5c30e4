/*
 * Carving runs as a cycle over one batch: PrepareCarving turns obstacle changes and dirty layers
 * into one job per affected tile, Carve hands the jobs to the job queue or runs them inline, and
 * ApplyCarveResults waits for them and swaps the tiles. Jobs and results are parallel arrays
 * matched by index. Workers reach them through raw pointers in a static record, so neither array
 * may change size between Carve and ApplyCarveResults. Each obstacle slot remembers the revision
 * and bounds last used, which tells a later pass what ground to repair.
 */
#include "Runtime/AI/Internal/Obstacles/NavMeshCarving.h"

#include <algorithm>
#include <cstring>
#include "Runtime/AI/Internal/NavMesh/DetourAlloc.h"
#include "Runtime/AI/Internal/NavMeshManager.h"
#include "Runtime/AI/Internal/Obstacles/NavMeshTileCarving.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Misc/AllocatorLabels.h"

namespace
{
    const float kTileGrowth = 1.415f;

    // CarveJobMultithreaded stores the return value of CarveNavMeshTile straight into a result's
    // status, so these numbers have to agree with that function's codes. ApplyCarveResults tests
    // for restore and carved only; with any other status the tile is taken out and nothing is put
    // back.
    enum
    {
        kStatusCarved = 0,
        kStatusRestore = 1,
        kStatusRemove = 2
    };

    // The batch in flight: one at a time.
    struct CarveJobInfo
    {
        int count;
        NavMeshCarving::CarveDataArrays* jobs;
        NavMeshCarving::CarveResult* results;
        NavMeshManager* manager;
    };
    CarveJobInfo s_CarveJobInfo;

    bool Overlap(const MinMaxAABB& a, const MinMaxAABB& b)
    {
        return IntersectAABBAABB(a, b);
    }
}

NavMeshCarving::NavMeshCarving(NavMeshManager& manager)
    : m_Manager(manager), m_BatchRan(false), m_Obstacles(kMemAI), m_FreeObstacleIndices(kMemAI), m_DirtyBounds(kMemAI), m_CarveJobs(kMemAI), m_CarveResults(kMemAI)
{
}

NavMeshCarving::~NavMeshCarving()
{
    // Workers write into m_CarveResults, so they must finish before the blocks are freed.
    if (m_Fence.HasWork())
        CompleteFenceInternal(m_Fence);
    FreeUnappliedResults();
}

// Carved blocks of a batch that is never applied would otherwise be lost.
void NavMeshCarving::FreeUnappliedResults()
{
    for (CarveResult& result : m_CarveResults)
    {
        if (result.data != nullptr)
            dtFree(result.data);
        result.data = nullptr;
    }
}

void NavMeshCarving::AddObstacle(NavMeshObstacleClient& obstacle, int& handle)
{
    int index;
    // Slots are never erased, only reused, so the handles of the other obstacles keep their
    // meaning.
    if (!m_FreeObstacleIndices.empty())
    {
        index = m_FreeObstacleIndices.back();
        m_FreeObstacleIndices.pop_back();
    }
    else
    {
        index = int(m_Obstacles.size());
        m_Obstacles.emplace_back();
    }
    handle = index;
    CarveObstacle& slot = m_Obstacles[size_t(index)];
    slot.carveData = NavMeshCarveData();
    slot.obstacle = &obstacle;
    // -1 means not yet picked up by PrepareCarving: the slot has no old bounds to repair if the
    // obstacle changes or leaves.
    slot.carveVersion = -1;
}

void NavMeshCarving::RemoveObstacle(int& handle)
{
    if (handle < 0 || size_t(handle) >= m_Obstacles.size())
    {
        handle = -1;
        return;
    }
    CarveObstacle& slot = m_Obstacles[size_t(handle)];
    slot.obstacle = nullptr;
    // The last used bounds make the next PrepareCarving rebuild the tiles under them, even when no
    // obstacle remains.
    if (slot.carveVersion != -1)
        m_DirtyBounds.push_back(slot.bounds);
    m_FreeObstacleIndices.push_back(handle);
    handle = -1;
}

void NavMeshCarving::SetDirtyLayer(int surfaceID)
{
    m_DirtyLayers.insert(surfaceID);
}

// m_DirtyBounds holds where obstacles used to be, changed where they are now. Every obstacle over
// an affected tile is collected, unchanged ones too, since carving starts again from the source
// tile. Example: an obstacle moves from tile A to tile B. A meets only the old bounds and, with no
// other obstacle there, yields 1; B meets the new bounds and yields 2.
int NavMeshCarving::CollectCarveDataAndOperation(CarveDataArrays& job, const MinMaxAABB& box, const dynamic_array<MinMaxAABB>& changed) const
{
    bool touched = false;
    for (const MinMaxAABB& dirty : m_DirtyBounds)
        if (Overlap(dirty, box))
        {
            touched = true;
            break;
        }
    if (!touched && std::none_of(changed.begin(), changed.end(), [&](const MinMaxAABB& b) { return Overlap(b, box); }))
        return 0;
    bool appended = false;
    for (const CarveObstacle& slot : m_Obstacles)
        if (slot.obstacle != nullptr && Overlap(slot.bounds, box))
        {
            job.carveData.push_back(slot.carveData);
            appended = true;
        }
    return appended ? 2 : (touched ? 1 : 0);
}

void NavMeshCarving::PrepareCarving()
{
    // The jobs of a batch in flight read the job list: it is applied before the next is made.
    if (m_BatchRan)
        ApplyCarveResults();
    const bool anyObstacle = std::any_of(m_Obstacles.begin(), m_Obstacles.end(), [](const CarveObstacle& s) { return s.obstacle != nullptr; });
    if (!anyObstacle && m_DirtyBounds.empty())
        return;
    dynamic_array<MinMaxAABB> changed(kMemTempAlloc);
    for (CarveObstacle& slot : m_Obstacles)
    {
        if (slot.obstacle == nullptr || slot.carveVersion == slot.obstacle->GetCarveRevision())
            continue;
        // The old bounds must be saved before the new ones overwrite them, or the tiles the
        // obstacle moved away from would keep their hole.
        if (slot.carveVersion != -1)
            m_DirtyBounds.push_back(slot.bounds);
        slot.carveVersion = slot.obstacle->GetCarveRevision();
        slot.obstacle->GetCarveData(slot.carveData);
        slot.bounds = slot.carveData.bounds;
        changed.push_back(slot.bounds);
    }
    if (changed.empty() && m_DirtyBounds.empty() && m_DirtyLayers.empty())
        return;

    dynamic_array<TileLocation> locations(kMemTempAlloc);
    m_Manager.GetSourceTileDataBounds(locations);
    const NavMeshParams& params = m_Manager.GetNavMeshParams();
    // With a radius of 0.5 and a height of 2 the box reaches 0.7075 further sideways and 2 further
    // up, so an obstacle beside the tile or hanging low over it still counts.
    const float r = kTileGrowth * params.walkableRadius, h = params.walkableHeight;
    for (const TileLocation& location : locations)
    {
        const MinMaxAABB box(Vector3f(location.min.x - r, location.min.y, location.min.z - r),
                             Vector3f(location.max.x + r, location.max.y + h, location.max.z + r));
        CarveDataArrays job;
        job.surfaceID = location.surfaceID;
        job.tileX = location.x;
        job.tileY = location.y;
        job.carveData = dynamic_array<NavMeshCarveData>(kMemAI);
        // Tiles of a dirty layer skip the change test: any obstacle over them earns a job, and
        // without one they stay as they are.
        if (m_DirtyLayers.count(location.surfaceID) == 0)
        {
            if (CollectCarveDataAndOperation(job, box, changed) != 0)
                m_CarveJobs.push_back(std::move(job));
            continue;
        }
        for (const CarveObstacle& slot : m_Obstacles)
            if (slot.obstacle != nullptr && Overlap(slot.bounds, box))
                job.carveData.push_back(slot.carveData);
        if (!job.carveData.empty())
            m_CarveJobs.push_back(std::move(job));
    }
    const CarveResult none = { nullptr, 0, 0 };
    m_CarveResults.resize_initialized(m_CarveJobs.size(), none);
    m_DirtyLayers.clear();
    m_DirtyBounds.resize_uninitialized(0);
}

// Slot order depends on the history of adds and removals, because freed indices are reused.
// Sorting by position and then by larger extents first gives the cut an order that comes from the
// obstacles themselves.
bool NavMeshCarving::CompareCarveData(const NavMeshCarveData& a, const NavMeshCarveData& b)
{
    if (a.position.x != b.position.x)
        return a.position.x < b.position.x;
    if (a.position.z != b.position.z)
        return a.position.z < b.position.z;
    if (a.position.y != b.position.y)
        return a.position.y < b.position.y;
    return SqrMagnitude(a.extents) > SqrMagnitude(b.extents);
}

void NavMeshCarving::CarveJobMultithreaded(void* jobInfo, unsigned index)
{
    CarveJobInfo& info = *static_cast<CarveJobInfo*>(jobInfo);
    CarveDataArrays& job = info.jobs[index];
    CarveResult& result = info.results[index];
    // Until the source tile is found the result says remove, so a tile whose source is gone leaves
    // the mesh.
    result.data = nullptr;
    result.dataSize = 0;
    result.status = kStatusRemove;
    const dynamic_array<uint8_t>* source = info.manager->GetSourceTileDataAt(job.surfaceID, job.tileX, job.tileY);
    if (source == nullptr)
        return;
    std::sort(job.carveData.begin(), job.carveData.end(), &CompareCarveData);
    const NavMeshParams& params = info.manager->GetNavMeshParams();
    result.status = CarveNavMeshTile(&result.data, &result.dataSize, source->data(), int(source->size()), job.carveData.size(),
                                     job.carveData.data(), params.walkableHeight, params.walkableRadius, params.tileSize);
}

void NavMeshCarving::Carve()
{
    if (m_CarveJobs.empty())
        return;
    s_CarveJobInfo.count = int(m_CarveJobs.size());
    s_CarveJobInfo.jobs = m_CarveJobs.data();
    s_CarveJobInfo.results = m_CarveResults.data();
    s_CarveJobInfo.manager = &m_Manager;
    m_BatchRan = true;
    // Without a job queue the batch is finished here and m_Fence holds no work; m_BatchRan is then
    // the only sign that results are waiting.
    if (GetJobQueue() != nullptr)
        ScheduleJobForEachInternal(m_Fence, &CarveJobMultithreaded, &s_CarveJobInfo, unsigned(s_CarveJobInfo.count), nullptr, kJobPriorityHigh);
    else
        for (int i = 0; i < s_CarveJobInfo.count; ++i)
            CarveJobMultithreaded(&s_CarveJobInfo, unsigned(i));
}

void NavMeshCarving::ApplyCarveResults()
{
    if (m_Fence.HasWork())
        CompleteFenceInternal(m_Fence);
    // Jobs prepared but never run carry no results: nothing to apply for them.
    for (size_t i = 0; m_BatchRan && i < m_CarveJobs.size(); ++i)
    {
        const CarveDataArrays& job = m_CarveJobs[i];
        CarveResult& result = m_CarveResults[i];
        if (result.status == kStatusRestore)
        {
            m_Manager.RestoreTileAt(job.surfaceID, job.tileX, job.tileY);
            continue;
        }
        // The old tile goes before the new one is added. A carve that returned no data leaves the
        // place empty.
        m_Manager.RemoveTileAt(job.surfaceID, job.tileX, job.tileY);
        if (result.status == kStatusCarved && result.data != nullptr && result.dataSize > 0)
            m_Manager.AddTile(result.data, result.dataSize, job.surfaceID);
        else if (result.data != nullptr)
            dtFree(result.data);
        result.data = nullptr;
    }
    m_CarveJobs.clear();
    m_CarveResults.clear();
    m_CarveResults.shrink_to_fit();
    m_BatchRan = false;
    s_CarveJobInfo = CarveJobInfo();
}
