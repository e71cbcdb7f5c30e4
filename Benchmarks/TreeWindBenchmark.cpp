// The tree wind's per-frame cost: the manager's update, then for each of 10^3 trees
// under 10 wind zones (5 directional, 5 spherical, half the trees inside one) the tick
// and the filling of its shader properties, in µs per tree and frame, beside copying
// the same 61 floats into the same blocks (the anchor), in the same run. Allocations
// are counted around 100 frames after a warm-up frame (target 0).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Terrain/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/SpeedTreeWindManager.h"
#include "Runtime/Terrain/WindZone.h"

namespace
{
// Runs the wind over a fixed set of zones and trees and times it against a bare copy into the same
// property blocks. Zones and trees are made first, and a few untimed frames let the wind settle
// its storage; each round then times a batch of wind frames followed by a batch of copies. Both
// batches write the same blocks, which lets the next round check that the wind really replaced
// what the copy left there.
const int kTrees = 1000;
const int kAssets = 5;
const int kFrames = 100;
const int kRounds = 5;
const float kFrameTime = 1.0f / 60.0f;

struct Tree
{
    AABB bounds;
    SpeedTreeWindAsset* asset;
    SpeedTreeLocalWind* slot = nullptr;
    SpeedTreeWindTimes times;
    MaterialPropertyBlock block{ kMemTempAlloc };
};

void MakeZones()
{
    for (int i = 0; i < 10; ++i)
    {
        Orlim::GameObject& gameObject = CreateGameObject("Zone", "Transform", "WindZone", nullptr);
        WindZone& zone = *gameObject.QueryComponent<WindZone>();
        Transform& transform = *static_cast<Transform*>(gameObject.QueryComponentTransform());
        if (i < 5)
        {
            zone.SetMode(WindZone::kDirectional);
            transform.SetPosition(Vector3f(float(i), 0.0f, 0.0f));
        }
        else
        {
            zone.SetMode(WindZone::kSpherical);
            zone.SetRadius(30.0f);
            // The spheres sit at x = 0, 40, 80, 120 and 160 with radius 30. Neighbours overlap,
            // but a point near one centre is still outside the next sphere.
            transform.SetPosition(Vector3f(float(i - 5) * 40.0f, 0.0f, 0.0f));
        }
        zone.SetWindMain(0.3f + 0.1f * float(i));
    }
}

std::vector<Tree> MakeTrees()
{
    std::vector<SpeedTreeWindAsset*> assets;
    for (int i = 0; i < kAssets; ++i)
    {
        SpeedTreeWindAsset* asset = static_cast<SpeedTreeWindAsset*>(
            Object::Produce(SpeedTreeWindAsset::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        asset->Reset();
        // The curves are filled after Reset and before AwakeFromLoad, so the asset wakes with
        // these values in place.
        for (float (&row)[kSpeedTreeWindCurvePoints] : asset->GetWind().GetParams().m_afOscillation)
            std::fill(row, row + kSpeedTreeWindCurvePoints, 1.5f);
        asset->AwakeFromLoad(kDefaultAwakeFromLoad);
        assets.push_back(asset);
    }
    std::vector<Tree> trees(kTrees);
    for (int i = 0; i < kTrees; ++i)
    {
        // Every other tree stands inside a spherical zone: those get local winds.
        const float x = (i % 2 == 0) ? float(i % 5) * 40.0f : 500.0f + float(i);
        // Even trees stand within 7 units of a sphere's centre, 100 to each sphere: tree 6 gets 6
        // % 5 = 1, so x = 40. Odd trees start at x = 501, far beyond the last sphere's edge at
        // 190.
        trees[i].bounds = AABB(Vector3f(x, 3.0f, float(i % 7)), Vector3f(1.0f, 3.0f, 1.0f));
        trees[i].asset = assets[i % kAssets];
        SpeedTreeWindManager::PrepareWindProperties(trees[i].block, false);
    }
    return trees;
}

void WindFrame(SpeedTreeWindManager& manager, std::vector<Tree>& trees, float& now)
{
    // The caller's clock is advanced in place, so time runs on through the warm-up and all rounds.
    // The manager has to be updated before any tree is ticked for the frame, and each fill uses
    // the wind its own tick returned.
    now += kFrameTime;
    manager.Update(now);
    for (Tree& tree : trees)
    {
        const SpeedTreeWind* wind = manager.TickWind(tree.times, tree.slot, tree.bounds, tree.asset);
        SpeedTreeWindManager::FillWindProperties(tree.block, true, false, wind, tree.times);
    }
}

void AnchorFrame(std::vector<Tree>& trees, const float* table)
{
    for (Tree& tree : trees)
    {
        float* values = tree.block.GetWritableBuffer();
        // One leading float, then the table. The buffer is written with no size check, so the
        // block must already have been prepared for wind properties.
        values[0] = 1.0f;
        memcpy(values + 1, table, sizeof(float) * kSpeedTreeWindTableSize);
    }
}
}

int main()
{
    RuntimeInitialize();
    StartObjectModel();
    SetManagerPtrInContext(kTimeManagerSlot, Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    SpeedTreeWindManager& manager = *SpeedTreeWindManager::GetInstance();
    MakeZones();
    std::vector<Tree> trees = MakeTrees();
    float now = 0.0f;
    // Warm up: local winds made, every block at its size.
    for (int frame = 0; frame < 3; ++frame)
        WindFrame(manager, trees, now);

    std::printf("%d trees, %d wind zones, %d frames a round (µs per tree and frame, lower is better)\n", kTrees, 10, kFrames);
    double bestWind = 1e30, bestAnchor = 1e30;
    const float* table = trees[0].asset->GetWind().GetShaderTable();
    long allocationsKept = 0;
    // What the anchor left in every block: the wind frames after it must write over each.
    std::vector<float> copied;
    int unchanged = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        const long before = LiveAllocations();
        const size_t localsBefore = manager.GetLocalWindCount();
        BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int frame = 0; frame < kFrames; ++frame)
            WindFrame(manager, trees, now);
        BenchmarkClock::time_point end = BenchmarkClock::now();
        // The divisor is 1000 * 100 tree-frames, and 1000 more turns nanoseconds into
        // microseconds: a batch of 20 ms comes to 0.2 µs.
        const double wind = NanosecondsPer(start, end, double(kTrees) * kFrames) / 1000.0;
        // This is the net change, so memory taken and released within the batch does not show, and
        // a drop leaves the maximum at 0 or above.
        allocationsKept = std::max(allocationsKept, LiveAllocations() - before);
        // The first round has nothing to compare with and counts nothing. The + 1 steps over the
        // leading float, so that the block lines up with the copied table.
        for (const Tree& tree : trees)
            unchanged += !copied.empty() && memcmp(tree.block.GetBufferBegin() + 1, copied.data(), copied.size() * sizeof(float)) == 0 ? 1 : 0;

        start = BenchmarkClock::now();
        for (int frame = 0; frame < kFrames; ++frame)
            AnchorFrame(trees, table);
        end = BenchmarkClock::now();
        const double anchor = NanosecondsPer(start, end, double(kTrees) * kFrames) / 1000.0;
        // A snapshot is kept because later wind frames may change the table behind the pointer. No
        // wind frame has run since the copies, so it still equals what they wrote.
        copied.assign(table, table + kSpeedTreeWindTableSize);
        bestWind = std::min(bestWind, wind);
        bestAnchor = std::min(bestAnchor, anchor);
        std::printf("  round %d: update + tick + fill %.4f µs   copy of the values (anchor) %.4f µs   ratio %.2f   local winds %zu -> %zu\n",
                    round, wind, anchor, wind / anchor, localsBefore, manager.GetLocalWindCount());
    }
    // The two minima may come from different rounds, so this ratio need not match any round's
    // line.
    std::printf("best: %.4f µs per tree and frame, anchor %.4f µs, ratio %.2f; live engine allocations kept over %d frames: %ld (target 0)\n",
                bestWind, bestAnchor, bestWind / bestAnchor, kFrames, allocationsKept);
    RequireWork(unchanged == 0, "%d trees' blocks still held the anchor's values after the wind frames", unchanged);
    RequireWork(manager.GetLocalWindCount() > 0, "no tree inside a spherical zone has a local wind");
    return BenchmarkExitStatus();
}
