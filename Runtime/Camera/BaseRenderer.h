#pragma once

// What cameras, culling and the render loops see of anything drawable: its type,
// lightmap data, cached world bounds and transform, visibility notifications, sorting
// key and material access.

#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

namespace Orlim { class Material; }
using Orlim::Material;
class ChannelAssigns;
struct RenderMultipleMeshData;
class MaterialPropertyBlock;
class Transform;
struct TransformInfo;

enum RendererType
{
    kRendererUnknown = 0,
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererSprite = 4,
    kRendererLegacyParticle = 5,
    kRendererTrail = 6,
    kRendererLine = 7,
    kRendererParticleSystem = 8,
    kRendererBillboard = 9,
    kRendererIntermediate = 10,
};

enum LightmapType
{
    kStaticLightmap = 0,
    kDynamicLightmap = 1,
    kLightmapTypeCount = 2,
};

// The packed sorting value of a draw: the sorting layer's value in the high half and the
// order within the layer in the low half, each offset by 32768 and kept to 16 bits.
inline uint32_t MakeSortingKey(int layerValue, int order)
{
    return (static_cast<uint32_t>(layerValue + 32768) & 0xFFFFu) << 16 | (static_cast<uint32_t>(order + 32768) & 0xFFFFu);
}

class BaseRenderer
{
public:
    explicit BaseRenderer(RendererType type);
    virtual ~BaseRenderer();

    virtual void Render(int subsetIndex, const ChannelAssigns& channels) = 0;
    virtual bool AllowsBatching() const { return false; }
    // Draws several objects sharing one pass set-up; by default one after another.
    virtual void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels);
    virtual void RendererBecameVisible() { m_IsVisibleInScene = true; }
    virtual void RendererBecameInvisible() { m_IsVisibleInScene = false; }
    virtual int GetLayer() const = 0;
    virtual float GetSortingFudge() const { return 0.0f; }
    virtual int GetMaterialCount() const = 0;
    virtual PPtr<Material> GetMaterial(int index) const = 0;
    virtual int GetSubsetIndex(int index) const { return index; }
    virtual int GetStaticBatchIndex() const { return 0; }
    virtual uint32_t GetMeshIDSmall() const { return 0; }
    virtual int GetDistanceSortPriority() const { return 0; }
    virtual void UpdateTransformInfo() = 0;

    RendererType GetRendererType() const { return static_cast<RendererType>(m_RendererType); }
    // Refreshes the transform information first when either dirty flag is set.
    const AABB& GetWorldAABB();
    const Matrix4x4f& GetWorldMatrix();
    // Refreshed first like the bounds.
    void GetTransformInfo(TransformInfo& info);
    // As it stands, for jobs: renderers are not refreshed while jobs read them.
    void CopyTransformInfo(TransformInfo& info) const;
    bool IsTransformInfoDirty() const { return m_TransformDirty || m_BoundsDirty; }
    bool IsVisibleInScene() const { return m_IsVisibleInScene; }
    uint32_t GetSortingKey() const { return m_SortingKey; }
    void SetSortingKey(uint32_t key) { m_SortingKey = key; }

    // -1 when there is none.
    int GetLightmapIndexInt(LightmapType type) const { return m_LightmapIndex[type] == 0xFFFF ? -1 : m_LightmapIndex[type]; }
    uint16_t GetLightmapIndex(LightmapType type) const { return m_LightmapIndex[type]; }
    const Vector4f& GetLightmapST(LightmapType type) const { return m_LightmapST[type]; }
    // For renderers made each frame, which nothing watches for changes: -1 as none, an
    // index that does not fit the 16 bits as none too, with an error.
    void SetLightmapIndexIntNoDirty(int index, LightmapType type);
    void SetLightmapSTNoDirty(const Vector4f& st, LightmapType type) { m_LightmapST[type] = st; }
    // 0: the renderer casts no shadows.
    int GetShadowCastingMode() const { return m_CastShadows; }
    bool GetReceiveShadows() const { return m_ReceiveShadows; }
    void SetShadowCastingMode(int mode) { m_CastShadows = static_cast<uint8_t>(mode); }
    void SetReceiveShadows(bool receive) { m_ReceiveShadows = receive; }
    int GetReflectionProbeUsage() const { return m_ReflectionProbeUsage; }
    int GetLightProbeUsage() const { return m_LightProbeUsage; }
    void SetReflectionProbeUsage(int usage) { m_ReflectionProbeUsage = usage; }
    void SetLightProbeUsage(int usage) { m_LightProbeUsage = usage; }
    // Interpolating: the cell the last lookup ended in (-1 at first); one fixed probe: its index.
    int GetLightProbeIndex() const { return m_LightProbeIndex; }
    void SetLightProbeIndex(int index) { m_LightProbeIndex = index; }
    PPtr<Transform> GetProbeAnchor() const { return m_ProbeAnchor; }
    const MaterialPropertyBlock* GetCustomProperties() const { return m_CustomProperties; }

protected:
    Matrix4x4f m_TransformMatrix;
    AABB m_TransformedAABB;
    AABB m_LocalAABB;
    MaterialPropertyBlock* m_CustomProperties;
    Vector4f m_LightmapST[kLightmapTypeCount];
    int m_TransformType;
    int m_ReflectionProbeUsage;
    int m_LightProbeUsage;
    int m_LightProbeIndex;
    PPtr<Transform> m_ProbeAnchor;
    uint32_t m_SortingKey;
    uint16_t m_LightmapIndex[kLightmapTypeCount];
    uint8_t m_RendererType;
    uint8_t m_CastShadows;
    bool m_ReceiveShadows;
    bool m_IsVisibleInScene;
    bool m_TransformDirty;
    bool m_BoundsDirty;
};
