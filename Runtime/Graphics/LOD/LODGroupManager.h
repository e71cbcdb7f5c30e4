#pragma once

// Turns the registered LOD groups into, per camera and frame, one level mask and one
// fade value per group. Keeps the previous evaluation per camera: animated cross-fades
// advance from it.

#include "Runtime/Graphics/LOD/LODDataArray.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class LODGroup;

enum { kMaximumLODLevels = 8 };

// A fade value is a positive band width in relative distance, 0, or one of these bit
// patterns; they are told apart by bits, never by float comparison.
enum LODFadeTag : uint32_t
{
    kLODFadePercentage = 0x80000000u,
    kLODFadeAnimatedFromNext = 0x80000001u,
    kLODFadeAnimatedBoth = 0x80000003u,
};

union LODFadeData
{
    float width;
    uint32_t tag;
};

class CameraLODData
{
public:
    explicit CameraLODData(MemLabelId label, const void* camera, size_t count);

    void AddAtBack();
    void RemoveAtIndex(size_t index);
    void Reserve(size_t count);
    void Clear();
    // Fills out; true when the masks must be recomputed (a millisecond has passed).
    bool Extract(LODDataArray& out, double now);
    bool HasNotBeenUsedFor(float seconds, double now) const { return float(now - m_LastUpdateTime) > seconds; }

    const void* GetCamera() const { return m_Camera; }
    uint8_t* GetMasks() { return m_Masks.data(); }
    float* GetFades() { return m_Fades.data(); }
    size_t GetCount() const { return m_Masks.size(); }

private:
    const void* m_Camera;
    double m_LastUpdateTime;
    dynamic_array<uint8_t> m_Masks;
    dynamic_array<float> m_Fades;
};

class LODGroupManager
{
public:
    struct LODSelectionData
    {
        Vector3f worldReferencePoint;
        float worldSize;
        float maxDistanceSqr;
        int lodCount;
        float distances[kMaximumLODLevels];
        LODFadeData fadeData[kMaximumLODLevels];
        LODGroup* lodGroup;
        int forceLODLevelMask;
    };

    explicit LODGroupManager(MemLabelId label);
    ~LODGroupManager();

    int GetManagerID() const { return m_ManagerID; }

    int AddLODGroup(LODGroup& group, const Vector3f& worldReferencePoint, float worldSize);
    void UpdateLODGroupParameters(int index, LODGroup& group, const Vector3f& worldReferencePoint, float worldSize);
    void UpdateLODGroupPosition(int index, const Vector3f& worldReferencePoint) { m_SelectionData[index].worldReferencePoint = worldReferencePoint; }
    void RemoveLODGroup(int index);
    void ClearAllForceLODMask();
    void SetForceLODMask(int index, int mask) { m_SelectionData[index].forceLODLevelMask = mask; }
    void ReserveInternalArrays(size_t count);
    void ClearInternalArrays();

    LODDataArray CalculateLODDataArray(const LODCameraParameters& camera, const void* cameraIdentity, float frameTime);
    void DestroyCameraLODData(const void* cameraIdentity);
    void GarbageCollectCameraLODData();

    size_t GetLODGroupCount() const { return m_SelectionData.size(); }
    const LODSelectionData& GetSelectionData(int index) const { return m_SelectionData[index]; }
    size_t GetCameraCount() const { return m_CameraLODData.size(); }

    float GetLODBias() const { return m_LODBias; }
    void SetLODBias(float bias) { m_LODBias = bias; }
    int GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    void SetMaximumLODLevel(int level) { m_MaximumLODLevel = level; }
    float GetCrossFadeAnimationDuration() const { return m_CrossFadeAnimationDuration; }
    // Refuses values that are not positive.
    void SetCrossFadeAnimationDuration(float seconds);

    static float CalculateLODFade(int groupIndex, uint32_t rendererLODMask, const uint8_t* masks, const float* fades);
    static bool CalculateAnimatedCrossFade(LODFadeData fadeData, uint8_t levelBit, float step, uint8_t& mask, float& fade);
    static bool CalculateAnimatedCrossFadeCulled(uint8_t culledBit, float step, uint8_t& mask, float& fade);
    // Position k of out holds the manager with ID k, or null; the terrains' tree renderers
    // add theirs unless only the global one is asked for.
    static void CollectAllLODGroupManagers(const void* camera, dynamic_array<LODGroupManager*>& out, bool globalOnly);

    // The clock cameras are evaluated against; tests drive it.
    static void SetTimeSourceForTests(double (*now)());

private:
    void CalculateLODMasks(const LODCameraParameters& camera, float frameTime, uint8_t* masks, float* fades);

    MemLabelId m_Label;
    int m_ManagerID;
    dynamic_array<LODSelectionData> m_SelectionData;
    float m_LODBias;
    int m_MaximumLODLevel;
    float m_CrossFadeAnimationDuration;
    dynamic_array<CameraLODData*> m_CameraLODData;
};

void InitializeLODGroupManager(void* = nullptr);
void CleanupLODGroupManager(void* = nullptr);
// The global manager, made on first use when start-up has not made it yet.
LODGroupManager& GetLODGroupManager();
LODGroupManager* GetLODGroupManagerPtr();
