/*
 * Keeps a terrain's heights as a square grid of 16-bit samples and derives from it what drawing,
 * culling and collision need. Over the grid lies a quadtree of patches, each with an interpolation
 * error and a height range, both stored in arrays indexed by GetPatchIndex. An edit writes
 * samples, carries them to the physics height field if one exists, refreshes errors and ranges of
 * the touched patches, and then notifies the terrain data's users. Errors may be put off by
 * marking them infinite, to be filled in by RecomputeInvalidPatches. Samples lie x-major, at x *
 * m_Height + y, and the array sizes must agree with m_Levels.
 */
#include "Runtime/Terrain/Heightmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include "PlatformLayer/PhysicsKit/PhysicsKit.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Interfaces/ITerrainPhysics.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    // The single-precision float nearest to 1 / 32766.
    const float kNormalizeHeight = 1.0f / Heightmap::kMaxHeight;
    // Marks a patch error as not yet computed, and seeds the search for a patch's lowest and
    // highest height.
    const float kInfinity = std::numeric_limits<float>::infinity();

    inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

    // The Sobel gradient of the world heights h(x, y) around one sample; never of zero length.
    template<class Heights>
    Vector3f SobelNormal(const Heights& h, int x, int y, float scaleX, float scaleZ)
    {
        // The weights 1, 2, 1 add up to 4 and the two sides lie 2 samples apart, so the result is
        // 8 times the slope, matched by the 8 in the normal. A rise of 1 per sample at scale 1
        // gives gx = 8 and a normal of (-8, 8, 0), which is 45 degrees.
        const float gx = (h(x + 1, y - 1) + 2.0f * h(x + 1, y) + h(x + 1, y + 1) - h(x - 1, y - 1) - 2.0f * h(x - 1, y) - h(x - 1, y + 1)) / scaleX;
        const float gz = (h(x - 1, y + 1) + 2.0f * h(x, y + 1) + h(x + 1, y + 1) - h(x - 1, y - 1) - 2.0f * h(x, y - 1) - h(x + 1, y - 1)) / scaleZ;
        const Vector3f n(-gx, 8.0f, -gz);
        return n / Magnitude(n);
    }

    // The bit-smeared power of two of resolution / 17, and its base-2 logarithm (-1 for 0).
    int LevelsForResolution(int resolution, bool clampLarge)
    {
        // For 513, 513 / 17 - 1 = 29, which smears to 31 and becomes 32, so the result is 5 and 16
        // * 32 + 1 = 513 is the side. For 0 to 16 the division gives 0 and a is -1. The cap of
        // 2047 leads to 2048 and thus 11 levels.
        int a = resolution / 17 - 1;
        if (resolution < 0)
            a = -1;
        else if (clampLarge && resolution > 34816)
            a = 2047;
        uint32_t p = uint32_t(a);
        p |= p >> 16;
        p |= p >> 8;
        p |= p >> 4;
        p |= p >> 2;
        p |= p >> 1;
        // From -1, all bits are set and this wraps to 0, which unsigned arithmetic permits; that
        // is the case answered with -1.
        p += 1;
        if (p == 0)
            return -1;
        int levels = 0;
        while (p > 1)
        {
            p >>= 1;
            ++levels;
        }
        return levels;
    }

    // Per-column tables of one level's error metric: the weights of a full-resolution
    // column and, per block column c, the first full-resolution column that falls in it.
    // They depend only on the level.
    struct ColumnWeights
    {
        // Weight of the block column to the left of a sample; nextWeight is that of the column to
        // its right, and the two add up to 1.
        dynamic_array<float> weight{ kMemTempAlloc };
        dynamic_array<float> nextWeight{ kMemTempAlloc };
        // Seventeen columns plus an end entry, so that the run of column c is segmentStart[c] up
        // to segmentStart[c + 1].
        int segmentStart[18];
    };

    // Position in block samples, i * (1 / (17 << level)) * 17 in that order in single
    // precision: the stored errors were computed so.
    inline float BlockPosition(int i, float inverse) { return float(i) * inverse * 17.0f; }

    // At level 1 there are 33 samples and the position of j is j / 2, so column 0 takes samples 0
    // and 1, and column 16 takes only sample 32.
    void FillColumnWeights(int level, ColumnWeights& w)
    {
        const int n = (16 << level) + 1;
        const float inverse = 1.0f / float(17 << level);
        w.weight.resize_uninitialized(n);
        w.nextWeight.resize_uninitialized(n);
        int column = -1;
        for (int j = 0; j < n; ++j)
        {
            const float t = BlockPosition(j, inverse);
            const int it = int(t);
            // The position never decreases, so each block column is one run of columns.
            while (column < it)
                w.segmentStart[++column] = j;
            const float ft = t - float(it);
            w.weight[j] = 1.0f - ft;
            w.nextWeight[j] = ft;
        }
        // Columns that were not reached get an empty run, and the end entry is set to n.
        while (column < 17)
            w.segmentStart[++column] = n;
    }

    // The largest |actual - interpolated| of one patch: rows of the full-resolution
    // samples against the bilinear surface of the block, with independent running
    // maxima so that the comparisons do not wait on each other.
    float MaximumError(const int16_t* heights, int gridHeight, int gridWidth, int px, int py, int level, float heightScale,
                       const float* block, const ColumnWeights& w)
    {
        enum { kLanes = 8 };
        const int n = (16 << level) + 1;
        const float inverse = 1.0f / float(17 << level);
        // First full-resolution sample of the patch: at level 2, px = 3 starts at 48 << 2 = 192.
        const int x0 = (16 * px) << level, y0 = (16 * py) << level;
        dynamic_array<float> interpolated(kMemTempAlloc);
        interpolated.resize_uninitialized(n);
        float lanes[kLanes] = {};
        for (int i = 0; i < n; ++i)
        {
            const float s = BlockPosition(i, inverse);
            const int is = int(s);
            const float fs = s - float(is);
            // The last block row has no successor, so it is blended with itself instead of reading
            // past the block.
            const int nextRow = is + 1 < 16 ? is + 1 : 16;
            float rowBlend[17];
            const float* lower = block + is * 17;
            const float* upper = block + nextRow * 17;
            // Blending the two block rows once per outer step leaves a single blend per sample in
            // the loops below.
            for (int c = 0; c < 17; ++c)
                rowBlend[c] = upper[c] * fs + lower[c] * (1.0f - fs);
            for (int c = 0; c < 17; ++c)
            {
                const float here = rowBlend[c], next = rowBlend[c + 1 < 16 ? c + 1 : 16];
                for (int j = w.segmentStart[c]; j < w.segmentStart[c + 1]; ++j)
                    interpolated[j] = w.weight[j] * here + w.nextWeight[j] * next;
            }

            const int x = Clamp(x0 + i, 0, gridWidth - 1);
            const int16_t* row = heights + size_t(x) * size_t(gridHeight) + y0;
            // A consistent grid holds every row of the patch: y0 + n - 1 <= m_Height - 1.
            int j = 0;
            for (; j + kLanes <= n; j += kLanes)
                for (int q = 0; q < kLanes; ++q)
                {
                    const float d = std::fabs(float(row[j + q]) * heightScale - interpolated[j + q]);
                    lanes[q] = lanes[q] > d ? lanes[q] : d;
                }
            // As n is a multiple of 8 plus 1, such as 33, one sample remains for this loop.
            for (; j < n; ++j)
            {
                const float d = std::fabs(float(row[j]) * heightScale - interpolated[j]);
                lanes[0] = lanes[0] > d ? lanes[0] : d;
            }
        }
        float error = 0.0f;
        for (float lane : lanes)
            error = error > lane ? error : lane;
        return error;
    }
}

Heightmap::Heightmap(TerrainData* owner)
    : m_Heights(kMemTerrain)
    , m_PrecomputedError(kMemTerrain)
    , m_MinMaxPatchHeights(kMemTerrain)
    , m_Width(0)
    , m_Height(0)
    , m_Thickness(1.0f)
    , m_Levels(0)
    , m_Scale(1.0f, 1.0f, 1.0f)
    , m_TerrainData(owner)
    , m_PxHeightField(nullptr)
{
}

Heightmap::~Heightmap()
{
    // The colliders are not called: they find their node unlinked when they clean up.
    m_TerrainColliders.clear();
    CleanupPhysics();
}

// ---------------------------------------------------------------------------
// Stored form

template<class TransferFunction>
void Heightmap::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Heights, "m_Heights");
    // The sample count is odd, so the two-byte data ends off a four-byte boundary: 33 * 33 = 1089
    // samples take 2178 bytes. The names and order of these fields define the stored form.
    transfer.Align();
    transfer.Transfer(m_PrecomputedError, "m_PrecomputedError");
    transfer.Transfer(m_MinMaxPatchHeights, "m_MinMaxPatchHeights");
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Thickness, "m_Thickness");
    transfer.Transfer(m_Levels, "m_Levels");
    transfer.Transfer(m_Scale, "m_Scale");
    if constexpr (TransferFunction::IsReading())
        RefuseInconsistentShape();
}

// The arrays must match the level count exactly. One level means a side of 33, 1089 heights, 5
// errors and 10 range values.
bool Heightmap::HasConsistentShape() const
{
    // Checked before the shift below, which is undefined for a negative or too large count.
    if (m_Levels < 0 || m_Levels > kMaxLevels)
        return false;
    const int side = (16 << m_Levels) + 1;
    if (m_Width != side || m_Height != side)
        return false;
    const size_t patches = size_t(GetTotalPatchCount());
    return m_Heights.size() == size_t(side) * size_t(side) && m_PrecomputedError.size() == patches &&
           m_MinMaxPatchHeights.size() == 2 * patches;
}

// Every reader indexes the arrays by the stored sizes, so a heightmap whose sizes
// disagree is not taken: it becomes the flat grid of a new terrain.
void Heightmap::RefuseInconsistentShape()
{
    if (HasConsistentShape())
        return;
    char message[320];
    snprintf(message, sizeof(message),
             "Terrain heightmap with inconsistent sizes (width %d, height %d, levels %d, %zu heights, %zu errors, %zu ranges) "
             "was refused; the terrain is flat.",
             m_Width, m_Height, m_Levels, m_Heights.size(), m_PrecomputedError.size(), m_MinMaxPatchHeights.size());
    // Reported before ResizeGrid, which also replaces the arrays.
    ErrorStringWithInstanceID(message, m_TerrainData != nullptr ? m_TerrainData->GetInstanceID() : 0);
    ResizeGrid(1);
}

ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(Heightmap)

// ---------------------------------------------------------------------------
// Shape

int Heightmap::CalculateLevelsForResolution(int resolution)
{
    // At least one level is kept, so the smallest grid is 33 by 33.
    const int levels = LevelsForResolution(resolution, true);
    return levels > 1 ? levels : 1;
}

// The side changes at multiples of 17, not at the sides themselves: 84 gives 65, while 85 gives
// 129. Unlike CalculateLevelsForResolution, large sizes are not capped here.
int Heightmap::GetAdjustedSize(int size) const
{
    const int levels = LevelsForResolution(size, false);
    if (levels <= 1)
        return 33;
    // Sizes from about 2^30 on have no side that fits an int.
    const int64_t side = (int64_t(16) << levels) + 1;
    return side > INT32_MAX ? INT32_MAX : int(side);
}

// Sum of 4^k over the levels, in closed form: two levels give (64 - 1) / 3 = 21, which is 16 + 4 +
// 1.
int Heightmap::GetTotalPatchCount() const
{
    if (m_Levels < 0)
        return 0;
    return int(((int64_t(1) << (2 * (m_Levels + 1))) - 1) / 3);
}

// Discards the old samples and leaves a flat grid whose arrays fit together. Physics and users are
// not told; that is up to the caller.
void Heightmap::ResizeGrid(int levels)
{
    m_Levels = levels;
    m_Width = m_Height = (16 << levels) + 1;
    // Borrowed samples are dropped, not freed.
    m_Heights = dynamic_array<int16_t>(kMemTerrain);
    m_Heights.resize_initialized(size_t(m_Width) * size_t(m_Height), int16_t(0));
    const size_t patches = size_t(GetTotalPatchCount());
    m_PrecomputedError = dynamic_array<float>(kMemTerrain);
    m_PrecomputedError.resize_initialized(patches, 0.0f);
    m_MinMaxPatchHeights = dynamic_array<float>(kMemTerrain);
    m_MinMaxPatchHeights.resize_initialized(2 * patches, 0.0f);
}

// The sample spacing in m_Scale stays, so the terrain's extent changes with the grid: at spacing
// 2, going from 33 to 65 samples turns an extent of 64 into 128.
void Heightmap::SetResolution(int resolution)
{
    ResizeGrid(CalculateLevelsForResolution(resolution));
    RebuildPhysics();
    NotifyUsers(TerrainData::kHeightmapChanged);
}

// Spacing is size over cells, not samples: 1000 units over 513 samples give 1000 / 512 = 1.953125.
// A grid must exist by now, since the divisors come from it. Patch errors are in scaled heights,
// so they are all computed again.
void Heightmap::SetSize(const Vector3f& size)
{
    m_Scale = Vector3f(size.x / float(m_Width - 1), size.y, size.z / float(m_Height - 1));
    PrecomputeError(0, 0, m_Width, m_Height, false);
    RebuildPhysics();
    NotifyUsers(TerrainData::kHeightmapChanged);
}

Vector3f Heightmap::GetSize() const
{
    return Vector3f(float(m_Width - 1) * m_Scale.x, m_Scale.y, float(m_Height - 1) * m_Scale.z);
}

// An unchanged value returns early and spares the rebuilding of the field and the collider shapes.
// Errors and ranges do not depend on the thickness.
void Heightmap::SetThickness(float thickness)
{
    if (thickness == m_Thickness)
        return;
    m_Thickness = thickness;
    RebuildPhysics();
    NotifyUsers(TerrainData::kHeightmapChanged);
}

// ---------------------------------------------------------------------------
// Physics

void Heightmap::InitPxHeightFieldDesc(physx::PxHeightFieldDesc& desc, int rows, int columns, physx::PxHeightFieldSample* samples) const
{
    // Rows run along x and columns along y, the same order as m_Heights, so samples can be copied
    // straight through.
    desc.nbRows = physx::PxU32(rows);
    desc.nbColumns = physx::PxU32(columns);
    desc.samples.stride = sizeof(physx::PxHeightFieldSample);
    desc.samples.data = samples;
    // The field reaches the thickness below the surface.
    desc.thickness = -m_Thickness;
    desc.convexEdgeThreshold = 4.0f;
}

// On success desc.samples.data points to a temporary block that the caller must free; on failure
// nothing is left to free. An empty grid also takes the failure path.
bool Heightmap::BuildDesc(physx::PxHeightFieldDesc& desc)
{
    const size_t count = size_t(std::max(m_Width, 0)) * size_t(std::max(m_Height, 0));
    const size_t bytes = count * sizeof(physx::PxHeightFieldSample);
    uint32_t* samples = bytes > 0 ? static_cast<uint32_t*>(malloc_internal(bytes, 16, kMemTempAlloc, kAllocReturnNullOnFailure, __FILE__, __LINE__)) : nullptr;
    if (samples == nullptr)
    {
        ErrorStringWithInstanceID(Format("Insufficient memory for allocating terrain physics data of %lld bytes", (long long)bytes),
                                  m_TerrainData != nullptr ? m_TerrainData->GetInstanceID() : 0);
        return false;
    }
    InitPxHeightFieldDesc(desc, m_Width, m_Height, reinterpret_cast<physx::PxHeightFieldSample*>(samples));
    for (size_t i = 0; i < count; ++i)
        samples[i] = PhysicsSampleWord(m_Heights[i]);
    return true;
}

// Overwrites m_PxHeightField without releasing it, so it may be called only while that pointer is
// null.
void Heightmap::BuildPhysics()
{
    IPhysics* physics = GetIPhysics();
    if (physics == nullptr)
        return;
    physx::PxHeightFieldDesc desc;
    desc.format = physx::PxHeightFieldFormat::eS16_TM;
    desc.flags = 0;
    if (!BuildDesc(desc))
        return;
    m_PxHeightField = physics->CreateNxHeightField(desc);
    // The samples must stay alive until the field has been created from them.
    ORLIM_FREE(kMemTempAlloc, const_cast<void*>(desc.samples.data));
}

// Builds the field on first demand; when building fails it returns null and the next call tries
// again.
physx::PxHeightField* Heightmap::GetPxHeightField()
{
    if (m_PxHeightField == nullptr)
        BuildPhysics();
    return m_PxHeightField;
}

void Heightmap::AwakeFromLoad()
{
    CreatePhysics();
    RecreateShapes();
}

// Makes a field even if none existed, whereas UpdatePhysics replaces only an existing one.
void Heightmap::CreatePhysics()
{
    if (GetIPhysics() == nullptr)
        return;
    CleanupPhysics();
    BuildPhysics();
}

void Heightmap::UpdatePhysics()
{
    if (m_PxHeightField == nullptr)
        return;
    CleanupPhysics();
    BuildPhysics();
}

// The shapes come second because they have to be made from the new field, not the released one.
void Heightmap::RebuildPhysics()
{
    UpdatePhysics();
    RecreateShapes();
}

void Heightmap::RecreateShapes()
{
    ITerrainPhysics* terrainPhysics = GetITerrainPhysics();
    if (terrainPhysics == nullptr)
        return;
    // Each collider relinks itself at the front when its new shape is made: the walk
    // takes every node's successor first, so each collider listed now is made once.
    ListNode<TerrainCollider>* node = &m_TerrainColliders.front();
    while (!m_TerrainColliders.IsHead(*node))
    {
        ListNode<TerrainCollider>* next = node->GetNext();
        terrainPhysics->RecreateTerrainCollider(*node->GetData());
        node = next;
    }
}

// Nulling the pointer allows repeated calls and lets GetPxHeightField build a new field later.
void Heightmap::CleanupPhysics()
{
    if (m_PxHeightField == nullptr)
        return;
    m_PxHeightField->release();
    m_PxHeightField = nullptr;
}

void Heightmap::NotifyUsers(int flags)
{
    if (m_TerrainData != nullptr)
        m_TerrainData->NotifyUsers(TerrainData::ChangedFlags(flags));
}

// ---------------------------------------------------------------------------
// Samples

float Heightmap::WorldHeight(int x, int y) const
{
    // Coordinates off the grid read the nearest edge sample. The grid must not be empty, which
    // callers test first.
    x = Clamp(x, 0, m_Width - 1);
    y = Clamp(y, 0, m_Height - 1);
    return float(m_Heights[size_t(x) * size_t(m_Height) + size_t(y)]) * HeightScale();
}

float Heightmap::GetHeight(int x, int y) const
{
    if (m_Heights.empty())
        return 0.0f;
    return WorldHeight(x, y);
}

// Gives heights as fractions of the full range, without the terrain's scale. The output runs along
// x first, at j * width + i, which is the transpose of the stored order.
void Heightmap::GetHeights(int xBase, int yBase, int width, int height, float* heights) const
{
    if (width <= 0 || height <= 0 || m_Heights.empty())
        return;
    const uint32_t last = uint32_t(m_Heights.size() - 1);
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
        {
            // Only the final index is limited, not x and y: on a 33 grid, x = 0 and y = 33 read
            // index 33, which is sample (1, 0). The caller therefore has to keep the rectangle
            // inside the grid.
            uint32_t index = (uint32_t(xBase) + uint32_t(i)) * uint32_t(m_Height) + uint32_t(yBase) + uint32_t(j);
            if (index > last)
                index = last;
            heights[size_t(j) * size_t(width) + size_t(i)] = float(m_Heights[index]) * kNormalizeHeight;
        }
}

// The input uses the y-row layout that GetHeights produces. Samples are written first, because the
// physics update, errors and ranges all have to reflect them before users are notified.
void Heightmap::SetHeights(int xBase, int yBase, int width, int height, const float* heights, bool delayLodComputation)
{
    if (m_Heights.empty())
        return;
    // With a field the written block also goes to physics, in place.
    dynamic_array<uint32_t> block(kMemTempAlloc);
    // The block stays empty without a field, and its emptiness later decides whether physics is
    // touched.
    if (m_PxHeightField != nullptr && width > 0 && height > 0)
        block.resize_uninitialized(size_t(width) * size_t(height));
    const uint32_t last = uint32_t(m_Heights.size() - 1);
    for (int i = 0; i < width; ++i)
        for (int j = 0; j < height; ++j)
        {
            // Rounds to the nearest step: 0.25 * 32766 + 0.5 = 8192. The clamp below keeps the
            // value within what an int16_t holds.
            float n = std::floor(heights[size_t(j) * size_t(width) + size_t(i)] * kMaxHeight + 0.5f);
            // Also takes NaN to 0.
            if (!(n > 0.0f))
                n = 0.0f;
            else if (n > kMaxHeight)
                n = kMaxHeight;
            uint32_t index = (uint32_t(xBase) + uint32_t(i)) * uint32_t(m_Height) + uint32_t(yBase) + uint32_t(j);
            if (index > last)
                index = last;
            m_Heights[index] = int16_t(n);
            if (!block.empty())
                block[size_t(i) * size_t(height) + size_t(j)] = PhysicsSampleWord(int16_t(n));
        }
    if (!block.empty())
    {
        physx::PxHeightFieldDesc desc;
        desc.format = physx::PxHeightFieldFormat::eS16_TM;
        desc.flags = 0;
        InitPxHeightFieldDesc(desc, width, height, reinterpret_cast<physx::PxHeightFieldSample*>(block.data()));
        // PhysX takes the start column before the start row, and columns run along y, so yBase
        // comes first.
        m_PxHeightField->modifySamples(yBase, xBase, desc, false);
        RecreateShapes();
    }
    PrecomputeError(xBase, yBase, width, height, delayLodComputation);
    NotifyUsers(delayLodComputation ? TerrainData::kDelayedHeightmapChanged : TerrainData::kHeightmapChanged);
}

// Copies raw samples in stored order, x-major. Nothing is clamped, so the region must lie inside
// the grid.
void Heightmap::ExtractRawHeightData(dynamic_array<int16_t>& heights, int xBase, int yBase, int width, int height) const
{
    heights.resize_uninitialized(size_t(width) * size_t(height));
    for (int i = 0; i < width; ++i)
        for (int j = 0; j < height; ++j)
            heights[size_t(i) * size_t(height) + size_t(j)] = m_Heights[size_t(xBase + i) * size_t(m_Height) + size_t(yBase + j)];
}

// The corners are (0,0), (1,0), (0,1) and (1,1), and the cell is split along the diagonal from the
// first to the last. With corners 0, 0, 0, 4, the point u = 0.75, v = 0.25 gives 0.25 * 4 = 1,
// where a true bilinear blend would give 0.75. On the diagonal both formulas agree.
float Heightmap::Bilerp(const float corners[4], float u, float v)
{
    // Ties go to the second triangle.
    if (u > v)
        return corners[0] + u * (corners[1] - corners[0]) + v * (corners[3] - corners[1]);
    return corners[0] + v * (corners[2] - corners[0]) + u * (corners[3] - corners[2]);
}

namespace
{
    // A normalized position as a sample coordinate that converts to an int. Beyond one sample
    // off the grid every corner already clamps to the edge, so the result is unchanged; a NaN
    // position (stored or scripted) reads the first sample.
    float GridCoordinate(float normalized, int samples)
    {
        const float f = float(samples - 1) * normalized;
        if (!(f == f))
            return 0.0f;
        // With 33 samples, a position of 1.5 becomes 48 and is cut to 33; corners 33 and 34 then
        // both read sample 32.
        return std::min(std::max(f, -1.0f), float(samples));
    }
}

float Heightmap::GetInterpolatedHeight(float u, float v) const
{
    if (m_Heights.empty())
        return 0.0f;
    const float fx = GridCoordinate(u, m_Width), fy = GridCoordinate(v, m_Height);
    const int ix = int(fx), iy = int(fy);
    const float corners[4] = { WorldHeight(ix, iy), WorldHeight(ix + 1, iy), WorldHeight(ix, iy + 1), WorldHeight(ix + 1, iy + 1) };
    return Bilerp(corners, fx - float(ix), fy - float(iy));
}

// At an edge the missing samples repeat the edge itself, so a slope counts for half there and the
// normal leans towards up.
Vector3f Heightmap::CalculateNormalSobel(int x, int y, int width, int height, const int16_t* heights, const Vector3f& scale)
{
    auto h = [&](int a, int b) {
        a = Clamp(a, 0, width - 1);
        b = Clamp(b, 0, height - 1);
        return float(heights[size_t(a) * size_t(height) + size_t(b)]) * scale.y;
    };
    return SobelNormal(h, x, y, scale.x, scale.z);
}

Vector3f Heightmap::CalculateNormalSobel(int x, int y) const
{
    if (m_Heights.empty())
        return Vector3f(0.0f, 1.0f, 0.0f);
    return CalculateNormalSobel(x, y, m_Width, m_Height, m_Heights.data(), Vector3f(m_Scale.x, HeightScale(), m_Scale.z));
}

Vector3f Heightmap::GetInterpolatedNormal(float u, float v) const
{
    if (m_Heights.empty())
        return Vector3f(0.0f, 1.0f, 0.0f);
    const float fx = GridCoordinate(u, m_Width), fy = GridCoordinate(v, m_Height);
    const int ix = int(fx), iy = int(fy);
    const float tx = fx - float(ix), ty = fy - float(iy);
    const Vector3f scale(m_Scale.x, HeightScale(), m_Scale.z);
    const int16_t* heights = m_Heights.data();
    const Vector3f a = CalculateNormalSobel(ix, iy, m_Width, m_Height, heights, scale);
    const Vector3f b = CalculateNormalSobel(ix + 1, iy, m_Width, m_Height, heights, scale);
    const Vector3f c = CalculateNormalSobel(ix, iy + 1, m_Width, m_Height, heights, scale);
    const Vector3f d = CalculateNormalSobel(ix + 1, iy + 1, m_Width, m_Height, heights, scale);
    // A blend of unit vectors is generally shorter than 1, so the result is normalized again
    // below.
    const Vector3f n = (a * (1.0f - tx) + b * tx) * (1.0f - ty) + (c * (1.0f - tx) + d * tx) * ty;
    const float length = Magnitude(n);
    return length > 0.0f ? n / length : n;
}

float Heightmap::GetSteepness(float u, float v) const
{
    const float y = GetInterpolatedNormal(u, v).y;
    // Converts radians to degrees: y = 0.7071 gives about 45.
    return std::acos(y) * 0.5f / float(M_PI) * 360.0f;
}

namespace
{
    // The heightmap of a neighbour's terrain data, or null when it has none that resolves.
    const Heightmap* NeighborHeightmap(const TerrainRenderer* neighbor)
    {
        if (neighbor == nullptr || neighbor->GetTerrainData().GetInstanceID() == 0)
            return nullptr;
        TerrainData* data = neighbor->GetTerrainData();
        return data != nullptr ? &data->GetHeightmap() : nullptr;
    }
}

// On 33-sample maps, x = -1 becomes 31 on the left neighbour and x = 33 becomes 1 on the right
// one. Without a neighbour the coordinate stays outside and GetHeight clamps it to the edge.
float Heightmap::GetHeightRespectingNeighbors(int x, int y, const TerrainRenderer* renderer) const
{
    const Heightmap* map = this;
    // Edge samples are shared: one step beyond an edge is the neighbour's second column.
    if (renderer != nullptr)
    {
        if (x < 0)
        {
            if (const Heightmap* left = NeighborHeightmap(renderer->GetLeftNeighbor()))
            {
                map = left;
                x += left->m_Width - 1;
                // The renderer moves along with the map, so a corner sample is found through the
                // side neighbour's own bottom or top neighbour.
                renderer = renderer->GetLeftNeighbor();
            }
        }
        else if (x >= map->m_Width)
        {
            if (const Heightmap* right = NeighborHeightmap(renderer->GetRightNeighbor()))
            {
                // Has to use this map's width, so it comes before map is switched; the left case
                // uses the neighbour's width instead.
                x += 1 - map->m_Width;
                map = right;
                renderer = renderer->GetRightNeighbor();
            }
        }
        if (y < 0)
        {
            if (const Heightmap* bottom = NeighborHeightmap(renderer->GetBottomNeighbor()))
            {
                map = bottom;
                y += bottom->m_Height - 1;
            }
        }
        else if (y >= map->m_Height)
        {
            if (const Heightmap* top = NeighborHeightmap(renderer->GetTopNeighbor()))
            {
                y += 1 - map->m_Height;
                map = top;
            }
        }
    }
    return map->GetHeight(x, y);
}

// Sampling across the border lets normals of adjoining terrains match along the seam. The spacing
// is this terrain's own, even for a neighbour's samples.
Vector3f Heightmap::CalculateNormalSobelRespectingNeighbors(int x, int y, const TerrainRenderer* renderer) const
{
    auto h = [&](int a, int b) { return GetHeightRespectingNeighbors(a, b, renderer); };
    return SobelNormal(h, x, y, m_Scale.x, m_Scale.z);
}

// ---------------------------------------------------------------------------
// Patches

int Heightmap::GetPatchIndex(int x, int y, int level) const
{
    // Finer levels come first. With two levels, level 0 fills 0 to 15, level 1 fills 16 to 19 and
    // level 2 is 20, so patch (1, 1) of level 1 is 16 + 1 + 2 = 19.
    int offset = 0;
    for (int m = 0; m < level; ++m)
        offset += 1 << (2 * (m_Levels - m));
    return offset + x + (y << (m_Levels - level));
}

// Reverses GetPatchIndex: with two levels, 19 gives x = 1, y = 1 and a side of 2. Here side counts
// the patches along that level. An index past the last patch leaves the outputs untouched.
void Heightmap::GetPatchRegion(int patchIndex, int& x, int& y, int& side) const
{
    int offset = 0;
    for (int level = 0; level <= m_Levels; ++level)
    {
        const int levelSide = 1 << (m_Levels - level);
        const int count = levelSide * levelSide;
        if (patchIndex < offset + count)
        {
            const int local = patchIndex - offset;
            x = local % levelSide;
            y = local / levelSide;
            side = levelSide;
            return;
        }
        offset += count;
    }
}

// Returns infinity while the patch's error is still put off.
float Heightmap::GetMaximumHeightError(int x, int y, int level) const
{
    return m_PrecomputedError[size_t(GetPatchIndex(x, y, level))];
}

namespace
{
    AABB BoxFromRange(float x0, float x1, float y0, float y1, float z0, float z1)
    {
        Vector3f extent((x1 - x0) * 0.5f, (y1 - y0) * 0.5f, (z1 - z0) * 0.5f);
        // A flat patch still has some thickness for culling.
        if (!(extent.y >= 0.0001f))
            extent.y = 0.0001f;
        return AABB(Vector3f((x0 + x1) * 0.5f, (y0 + y1) * 0.5f, (z0 + z1) * 0.5f), extent);
    }
}

// Ranges are stored as fractions of the height scale and are multiplied back here. At level 1, x =
// 1 spans samples 32 to 64.
AABB Heightmap::GetBounds(int x, int y, int level) const
{
    const size_t p = size_t(GetPatchIndex(x, y, level));
    const float minimum = m_MinMaxPatchHeights[2 * p], maximum = m_MinMaxPatchHeights[2 * p + 1];
    return BoxFromRange(float((16 * x) << level) * m_Scale.x, float((16 * (x + 1)) << level) * m_Scale.x, minimum * m_Scale.y,
                        maximum * m_Scale.y, float((16 * y) << level) * m_Scale.z, float((16 * (y + 1)) << level) * m_Scale.z);
}

AABB Heightmap::GetBounds() const
{
    const size_t p = size_t(GetPatchIndex(0, 0, m_Levels));
    const float minimum = m_MinMaxPatchHeights[2 * p], maximum = m_MinMaxPatchHeights[2 * p + 1];
    const float side = float(16 << m_Levels);
    return BoxFromRange(0.0f, side * m_Scale.x, minimum * m_Scale.y, maximum * m_Scale.y, 0.0f, side * m_Scale.z);
}

// Reads 17 by 17 samples, 1 << level apart. The last one is also the first of the next patch: at
// level 1, patch 0 ends at sample 32 and patch 1 starts there.
void Heightmap::GetPatchData(int x, int y, int level, float* heights) const
{
    const float scale = HeightScale();
    for (int i = 0; i < kPatchSamples; ++i)
    {
        const int sx = Clamp((16 * x + i) << level, 0, m_Width - 1);
        const int16_t* row = m_Heights.data() + size_t(sx) * size_t(m_Height);
        for (int j = 0; j < kPatchSamples; ++j)
            heights[i * kPatchSamples + j] = float(row[Clamp((16 * y + j) << level, 0, m_Height - 1)]) * scale;
    }
}

// Uses the same mapping as the error computation, where 16 / 17 falls on the last sample. Both s
// and t must be at least 0 and below 1, since 1 would index row or column 17.
float Heightmap::InterpolatePatchHeight(const float* heights, float s, float t)
{
    const float fs = 17.0f * s, ft = 17.0f * t;
    const int is = int(fs), it = int(ft);
    const int nextRow = is + 1 < 16 ? is + 1 : 16, nextColumn = it + 1 < 16 ? it + 1 : 16;
    const float u = fs - float(is), v = ft - float(it);
    const float lower = heights[is * 17 + it] * (1.0f - v) + heights[is * 17 + nextColumn] * v;
    const float upper = heights[nextRow * 17 + it] * (1.0f - v) + heights[nextRow * 17 + nextColumn] * v;
    return lower * (1.0f - u) + upper * u;
}

void Heightmap::FillPatchVertices(StrideIterator<Vector3f> positions, StrideIterator<Vector3f> normals, StrideIterator<Vector2f> uvs,
                                  int x, int y, int level, const TerrainRenderer* renderer) const
{
    // Vertices and texture coordinates are relative to the whole terrain. On a 65 grid at level 1,
    // patch x = 1 starts at u = 32 / 64 = 0.5 and, in steps of 2 / 64, ends at 1.
    const float step = float(1 << level);
    const float uStep = step / float(m_Width - 1), vStep = step / float(m_Height - 1);
    const float uBase = float((16 * x) << level) / float(m_Width - 1), vBase = float((16 * y) << level) / float(m_Height - 1);
    const float scale = HeightScale();
    for (int i = 0; i < kPatchSamples; ++i)
        for (int j = 0; j < kPatchSamples; ++j)
        {
            const int X = (16 * x + i) << level, Y = (16 * y + j) << level;
            *positions = Vector3f(float(16 * x + i) * m_Scale.x * step, float(m_Heights[size_t(X) * size_t(m_Height) + size_t(Y)]) * scale,
                                  float(16 * y + j) * m_Scale.z * step);
            *uvs = Vector2f(float(i) * uStep + uBase, float(j) * vStep + vBase);
            *normals = CalculateNormalSobelRespectingNeighbors(X, Y, renderer);
            ++positions;
            ++normals;
            ++uvs;
        }
}

// ---------------------------------------------------------------------------
// Errors and ranges

void Heightmap::PrecomputeError(int xBase, int yBase, int width, int height, bool forceLater)
{
    const int64_t xEnd = int64_t(xBase) + width, yEnd = int64_t(yBase) + height;
    for (int k = 0; k <= m_Levels; ++k)
    {
        const int side = 1 << (m_Levels - k);
        // One more than the patch spans, so patches that merely touch the changed area are
        // refreshed as well. A change at sample 32 reaches patches 1 and 2 of level 0, which share
        // it.
        const int64_t reach = int64_t(17) << k;
        for (int py = 0; py < side; ++py)
        {
            const int64_t y0 = int64_t(16 * py) << k;
            if (y0 + reach < yBase || y0 > yEnd)
                continue;
            for (int px = 0; px < side; ++px)
            {
                const int64_t x0 = int64_t(16 * px) << k;
                if (x0 + reach < xBase || x0 > xEnd)
                    continue;
                // Ranges are updated even when the error is put off, so GetBounds reflects the new
                // samples at once.
                m_PrecomputedError[size_t(GetPatchIndex(px, py, k))] = forceLater ? kInfinity : ComputeMaximumHeightError(px, py, k);
                RecalculateMinMaxHeight(px, py, k);
            }
        }
    }
}

// Level 0 uses every sample, so it has no error. Coarser levels compare the full-resolution
// samples with the surface interpolated from their 17 by 17 block.
float Heightmap::ComputeMaximumHeightError(int x, int y, int level) const
{
    if (level == 0)
        return 0.0f;
    float block[kPatchSampleCount];
    GetPatchData(x, y, level, block);
    ColumnWeights weights;
    FillColumnWeights(level, weights);
    return MaximumError(m_Heights.data(), m_Height, m_Width, x, y, level, HeightScale(), block, weights);
}

// Covers the samples read at this level, the same ones FillPatchVertices uses. Storing fractions
// matches GetBounds: a height of 150 at a scale of 600 is kept as 0.25.
void Heightmap::RecalculateMinMaxHeight(int x, int y, int level)
{
    float block[kPatchSampleCount];
    GetPatchData(x, y, level, block);
    float minimum = kInfinity, maximum = -kInfinity;
    for (float h : block)
    {
        minimum = h < minimum ? h : minimum;
        maximum = h > maximum ? h : maximum;
    }
    const size_t p = size_t(GetPatchIndex(x, y, level));
    m_MinMaxPatchHeights[2 * p] = minimum / m_Scale.y;
    m_MinMaxPatchHeights[2 * p + 1] = maximum / m_Scale.y;
}

// Completes the work that SetHeights puts off. The old content of the list is dropped, and it then
// holds the indices of the patches done, which GetPatchRegion can decode. Users are not notified
// from here.
void Heightmap::RecomputeInvalidPatches(dynamic_array<int>& recomputedPatches)
{
    recomputedPatches = dynamic_array<int>(recomputedPatches.get_memory_label());
    for (int k = 0; k <= m_Levels; ++k)
    {
        const int side = 1 << (m_Levels - k);
        for (int py = 0; py < side; ++py)
            for (int px = 0; px < side; ++px)
            {
                const int p = GetPatchIndex(px, py, k);
                // Only +infinity marks a patch; a NaN is not one.
                if (m_PrecomputedError[size_t(p)] != kInfinity)
                    continue;
                // Replaces the infinity mark, so the next call passes over this patch unless it is
                // marked again.
                m_PrecomputedError[size_t(p)] = ComputeMaximumHeightError(px, py, k);
                RecalculateMinMaxHeight(px, py, k);
                recomputedPatches.push_back(p);
            }
    }
}
