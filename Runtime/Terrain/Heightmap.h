#pragma once

// The height grid of one terrain: a square of (16 << L) + 1 signed 16-bit samples,
// stored x-major (sample (x, y) at x * m_Height + y), 0..32766 meaning 0..1 of the
// terrain's height. It is cut into patches of 17 x 17 samples on levels 0 (finest)
// to L, each with a precomputed geometric error in world units and a height range,
// so that choosing a level of detail reads one float per patch.

#include <cstdint>
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/LinkedList.h"
#include "Runtime/Utilities/StrideIterator.h"
#include "Runtime/Utilities/dynamic_array.h"

class TerrainCollider;
class TerrainData;
class TerrainRenderer;
namespace physx { class PxHeightField; struct PxHeightFieldDesc; struct PxHeightFieldSample; }

class Heightmap
{
public:
    enum { kPatchSamples = 17, kPatchSampleCount = 17 * 17, kMaxLevels = 11 };
    static constexpr float kMaxHeight = 32766.0f;

    explicit Heightmap(TerrainData* owner);
    virtual ~Heightmap();
    // Builds the physics height field afresh and recreates every listed collider's shape.
    virtual void AwakeFromLoad();

    static const char* GetTypeString() { return "Heightmap"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    // After reading: a heightmap whose sizes disagree with each other or with its arrays
    // (or that was not stored at all) is refused with an error and becomes flat.
    void RefuseInconsistentShape();

    // Shape
    void SetResolution(int resolution);
    int GetAdjustedSize(int size) const;
    // The level count SetResolution chooses for a requested resolution.
    static int CalculateLevelsForResolution(int resolution);
    void SetSize(const Vector3f& size);
    Vector3f GetSize() const;
    void SetThickness(float thickness);

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetLevels() const { return m_Levels; }
    float GetThickness() const { return m_Thickness; }
    const Vector3f& GetScale() const { return m_Scale; }
    TerrainData* GetTerrainData() const { return m_TerrainData; }
    const dynamic_array<int16_t>& GetRawHeights() const { return m_Heights; }
    const dynamic_array<float>& GetPrecomputedError() const { return m_PrecomputedError; }
    const dynamic_array<float>& GetMinMaxPatchHeights() const { return m_MinMaxPatchHeights; }
    // Patches of all levels together, (4^(L+1) - 1) / 3.
    int GetTotalPatchCount() const;

    // Samples
    float GetHeight(int x, int y) const;
    void GetHeights(int xBase, int yBase, int width, int height, float* heights) const;
    void SetHeights(int xBase, int yBase, int width, int height, const float* heights, bool delayLodComputation);
    void ExtractRawHeightData(dynamic_array<int16_t>& heights, int xBase, int yBase, int width, int height) const;
    float GetInterpolatedHeight(float u, float v) const;
    Vector3f GetInterpolatedNormal(float u, float v) const;
    float GetSteepness(float u, float v) const;
    Vector3f CalculateNormalSobel(int x, int y) const;
    // The scale's y must already be divided by 32766.
    static Vector3f CalculateNormalSobel(int x, int y, int width, int height, const int16_t* heights, const Vector3f& scale);
    float GetHeightRespectingNeighbors(int x, int y, const TerrainRenderer* renderer) const;
    Vector3f CalculateNormalSobelRespectingNeighbors(int x, int y, const TerrainRenderer* renderer) const;
    // Corners (0,0), (1,0), (0,1), (1,1), split along the diagonal from (0,0) to (1,1).
    static float Bilerp(const float corners[4], float u, float v);

    // Patches
    int GetPatchIndex(int x, int y, int level) const;
    void GetPatchRegion(int patchIndex, int& x, int& y, int& side) const;
    float GetMaximumHeightError(int x, int y, int level) const;
    AABB GetBounds(int x, int y, int level) const;
    AABB GetBounds() const;
    void FillPatchVertices(StrideIterator<Vector3f> positions, StrideIterator<Vector3f> normals, StrideIterator<Vector2f> uvs,
                           int x, int y, int level, const TerrainRenderer* renderer) const;
    void GetPatchData(int x, int y, int level, float* heights) const;
    static float InterpolatePatchHeight(const float* heights, float s, float t);

    // Physics: one height field shared by every terrain collider of the data. Structural
    // edits replace it, height writes change it in place; either way the listed
    // colliders recreate their shapes.
    bool BuildDesc(physx::PxHeightFieldDesc& desc);
    void InitPxHeightFieldDesc(physx::PxHeightFieldDesc& desc, int rows, int columns, physx::PxHeightFieldSample* samples) const;
    physx::PxHeightField* GetPxHeightField();
    void CreatePhysics();
    void UpdatePhysics();
    void RecreateShapes();
    void CleanupPhysics();
    // A collider that made its shape on this field joins the front of the list.
    void LinkCollider(ListNode<TerrainCollider>& node) { m_TerrainColliders.push_front(node); }
    List<TerrainCollider>& GetTerrainColliders() { return m_TerrainColliders; }
    // The field's sample word of a stored sample: the 16 bits of the height with the
    // tessellation bit in the first material byte.
    static uint32_t PhysicsSampleWord(int16_t sample) { return uint32_t(uint16_t(sample)) | 0x800000u; }

    // Maintenance
    void PrecomputeError(int xBase, int yBase, int width, int height, bool forceLater);
    float ComputeMaximumHeightError(int x, int y, int level) const;
    void RecalculateMinMaxHeight(int x, int y, int level);
    void RecomputeInvalidPatches(dynamic_array<int>& recomputedPatches);

private:
    Heightmap(const Heightmap&) = delete;
    Heightmap& operator=(const Heightmap&) = delete;

    float HeightScale() const { return m_Scale.y / kMaxHeight; }
    float WorldHeight(int x, int y) const;
    void ResizeGrid(int levels);
    bool HasConsistentShape() const;
    void NotifyUsers(int flags);
    void BuildPhysics();
    // After a structural edit: a field that exists is built anew; colliders are recreated.
    void RebuildPhysics();

    dynamic_array<int16_t> m_Heights;
    dynamic_array<float> m_PrecomputedError;
    dynamic_array<float> m_MinMaxPatchHeights;
    int m_Width;
    int m_Height;
    float m_Thickness;
    int m_Levels;
    Vector3f m_Scale;
    TerrainData* m_TerrainData;
    physx::PxHeightField* m_PxHeightField;
    List<TerrainCollider> m_TerrainColliders;
};
