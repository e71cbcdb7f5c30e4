/*
 * Computes for each camera which levels of the LOD groups are shown and how far they are faded.
 * Adding or updating a group turns its relative heights into distances and fade data.
 * CalculateLODDataArray then finds or makes the camera's arrays and, at most once a millisecond,
 * runs CalculateLODMasks over the entries; CalculateLODFade turns the result into one renderer's
 * fade. The selection array and the camera arrays share one index per group, so additions and
 * removals must change them all alike. Entry 0 is reserved and keeps mask 0, which hides what is
 * registered on it.
 */
#include "Runtime/Graphics/LOD/LODGroupManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/LOD/LODGroup.h"
#include "Runtime/Input/TimeSinceStartup.h"
#include "Runtime/Interfaces/ITerrainManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/UniqueIDGenerator.h"

namespace
{
    LODGroupManager* gLODGroupManager = nullptr;
    double (*s_Now)() = &GetTimeSinceStartup;
    const int kBillboardRendererClassID = 227;
    // The highest manager ID handed out so far: arrays of managers by ID are this long.
    int s_HighestManagerID = -1;

    UniqueIDGenerator& LODGroupManagerIDPool()
    {
        static UniqueIDGenerator pool(kMemRenderer);
        return pool;
    }

    RegisterRuntimeInitializeAndCleanup s_LODGroupManagerCallbacks(&InitializeLODGroupManager, &CleanupLODGroupManager, 0);

    inline bool IsAnimatedTag(LODFadeData data)
    {
        return data.tag == kLODFadeAnimatedFromNext || data.tag == kLODFadeAnimatedBoth;
    }

    inline bool IsPositiveWidth(LODFadeData data)
    {
        return (data.tag & 0x80000000u) == 0 && data.width > 0.0f;
    }

    bool LastLevelIsBillboard(const LODGroup& group)
    {
        const int count = group.GetLODCount();
        if (count == 0)
            return false;
        const LODGroup::LOD& last = group.GetLOD(count - 1);
        if (last.renderers.size() != 1 || last.renderers[0].renderer.GetInstanceID() == 0)
            return false;
        const Object* renderer = PPtrDereference(last.renderers[0].renderer.GetInstanceID());
        return renderer != nullptr && renderer->IsDerivedFrom(kBillboardRendererClassID);
    }

    // Past the last level: culled, or cross-fading out of the last level when it animates.
    void SelectBeyond(const LODGroupManager::LODSelectionData& data, uint8_t bit, float step, uint8_t& mask, float& fade)
    {
        // With eight levels the bit after the last does not fit in a byte and arrives as 0; the
        // group is then culled without a fade.
        const int n = data.lodCount;
        if (n > 0 && IsAnimatedTag(data.fadeData[n - 1]) && step > 0.0f && LODGroupManager::CalculateAnimatedCrossFadeCulled(bit, step, mask, fade))
            return;
        mask = bit;
        fade = kLODFadeDisabled;
    }

    // The level chosen at relative distance d; firstNearEnd is where level 0's range starts.
    // Animated fades advance from the previous mask and fade, still in mask and fade.
    void SelectLevel(const LODGroupManager::LODSelectionData& data, int level, float d, float firstNearEnd, float step, uint8_t& mask, float& fade)
    {
        const uint8_t bit = uint8_t(1u << level);
        const LODFadeData fadeData = data.fadeData[level];
        // A step of 0, when no time has passed, skips the animation and shows the level at once.
        if (IsAnimatedTag(fadeData) && step > 0.0f && LODGroupManager::CalculateAnimatedCrossFade(fadeData, bit, step, mask, fade))
            return;
        mask = bit;
        fade = kLODFadeDisabled;
        if (IsPositiveWidth(fadeData))
        {
            // The distance left before the level ends. With the end at 20 and a width of 6.67, d =
            // 18 leaves 2, so this level and the next are both shown with a fade of 2 / 6.67 =
            // 0.3, the share of this level. After the last level the next bit stands for culled.
            const float intoBand = data.distances[level] - d;
            if (fadeData.width > intoBand)
            {
                mask = uint8_t(bit | bit << 1);
                fade = intoBand / fadeData.width;
            }
        }
        else if (fadeData.tag == kLODFadePercentage)
        {
            // The fade is the position within the level's range: from 10 to 20, d = 15 gives 0.5.
            // Level 0 has no predecessor, so the caller supplies its near end. In perspective that
            // is the world size, where the group fills the view height; closer than that the value
            // turns negative and CalculateLODFade raises it to 0.
            const float nearEnd = level == 0 ? firstNearEnd : data.distances[level - 1];
            fade = (d - nearEnd) / (data.distances[level] - nearEnd);
        }
    }

    void SelectPerspective(const LODGroupManager::LODSelectionData& data, float relativeDistanceSqr, int startLevel, float step, uint8_t& mask,
                           float& fade)
    {
        if (relativeDistanceSqr > data.maxDistanceSqr)
        {
            SelectBeyond(data, uint8_t(1u << data.lodCount), step, mask, fade);
            return;
        }
        // Squared distances compare without a root; only the chosen level takes one.
        for (int i = startLevel; i < data.lodCount; ++i)
            if (relativeDistanceSqr < data.distances[i] * data.distances[i])
            {
                SelectLevel(data, i, std::sqrt(relativeDistanceSqr), data.worldSize, step, mask, fade);
                return;
            }
        mask = 0;
        fade = kLODFadeDisabled;
    }

    void SelectOrthographic(const LODGroupManager::LODSelectionData& data, float relativeDistance, int startLevel, float step, uint8_t& mask,
                            float& fade)
    {
        int level = startLevel;
        while (level < data.lodCount && relativeDistance >= data.distances[level])
            ++level;
        if (level >= data.lodCount)
            SelectBeyond(data, uint8_t(level < kMaximumLODLevels ? 1u << level : 0u), step, mask, fade);
        else
            SelectLevel(data, level, relativeDistance, 0.0f, step, mask, fade);
    }
}

// ---- per-camera data ----

CameraLODData::CameraLODData(MemLabelId label, const void* camera, size_t count)
    : m_Camera(camera)
    , m_LastUpdateTime(0.0)
    , m_Masks(count, uint8_t(0), label)
    , m_Fades(count, 0.0f, label)
{
}

// A mask of 0 names no level, so the first evaluation of a new group shows its level at once
// instead of fading to it.
void CameraLODData::AddAtBack()
{
    m_Masks.push_back(0);
    m_Fades.push_back(0.0f);
}

// The last entry takes the freed place, exactly as in RemoveLODGroup, so that indices keep
// matching the selection data.
void CameraLODData::RemoveAtIndex(size_t index)
{
    m_Masks[index] = m_Masks.back();
    m_Fades[index] = m_Fades.back();
    m_Masks.pop_back();
    m_Fades.pop_back();
}

void CameraLODData::Reserve(size_t count)
{
    m_Masks.reserve(count);
    m_Fades.reserve(count);
}

void CameraLODData::Clear()
{
    m_Masks.resize_initialized(1, uint8_t(0));
    m_Fades.resize_initialized(1, 0.0f);
}

bool CameraLODData::Extract(LODDataArray& out, double now)
{
    // The pointers lead into the camera's own arrays, so masks computed after this call are seen
    // through out as well.
    out.masks = m_Masks.data();
    out.fades = m_Fades.data();
    out.count = int(m_Masks.size());
    // A camera rendered several times within a millisecond advances animated fades once.
    if (now - m_LastUpdateTime > 0.001)
    {
        m_LastUpdateTime = now;
        return true;
    }
    return false;
}

// ---- manager ----

LODGroupManager::LODGroupManager(MemLabelId label)
    : m_Label(label)
    , m_ManagerID(int(LODGroupManagerIDPool().CreatePureIndex()) - 1)
    , m_SelectionData(label)
    , m_LODBias(1.0f)
    , m_MaximumLODLevel(0)
    , m_CrossFadeAnimationDuration(0.5f)
    , m_CameraLODData(label)
{
    s_HighestManagerID = std::max(s_HighestManagerID, m_ManagerID);
    LODSelectionData reserved;
    std::memset(&reserved, 0, sizeof(reserved));
    // Takes index 0, so that AddLODGroup hands out indices from 1 on.
    m_SelectionData.push_back(reserved);
}

LODGroupManager::~LODGroupManager()
{
    for (CameraLODData* data : m_CameraLODData)
        ORLIM_DELETE(data, m_Label);
    LODGroupManagerIDPool().DestroyPureIndex(uint32_t(m_ManagerID + 1));
}

void LODGroupManager::SetCrossFadeAnimationDuration(float seconds)
{
    // The negated comparison refuses NaN too. The value divides frameTime in CalculateLODMasks, so
    // 0 must not get in.
    if (!(seconds > 0.0f))
    {
        ErrorString("Duration must be positive.");
        return;
    }
    m_CrossFadeAnimationDuration = seconds;
}

int LODGroupManager::AddLODGroup(LODGroup& group, const Vector3f& worldReferencePoint, float worldSize)
{
    const int index = int(m_SelectionData.size());
    m_SelectionData.push_back(LODSelectionData());
    UpdateLODGroupParameters(index, group, worldReferencePoint, worldSize);
    for (CameraLODData* data : m_CameraLODData)
        data->AddAtBack();
    m_SelectionData[index].forceLODLevelMask = 0;
    return index;
}

void LODGroupManager::UpdateLODGroupParameters(int index, LODGroup& group, const Vector3f& worldReferencePoint, float worldSize)
{
    LODSelectionData& data = m_SelectionData[index];
    // Carried over the memset, so that a forced level survives an update of the entry.
    const int forced = data.forceLODLevelMask;
    std::memset(&data, 0, sizeof(data));
    data.forceLODLevelMask = forced;
    data.worldReferencePoint = worldReferencePoint;
    data.worldSize = worldSize;
    data.lodGroup = &group;
    // A group that reached us without its consistency check keeps its first eight levels.
    const int n = std::min(group.GetLODCount(), int(kMaximumLODLevels));
    data.lodCount = n;

    const int fadeMode = group.GetFadeMode();
    // The first level that cross-fades. In SpeedTree mode with four levels and a billboard last it
    // is 2, so that level 2 can fade into the billboard and the billboard into culling; without a
    // billboard it is 3, and only the last level fades out.
    int firstFading = 0;
    if (fadeMode == LODGroup::kFadeModeSpeedTree)
    {
        if (n == 0)
            return;
        if (LastLevelIsBillboard(group))
            firstFading = n < 2 ? 0 : n - 2;
        else
            firstFading = n - 1;
    }
    const bool sizeIsZero = worldSize >= 0.0f ? worldSize <= 1e-6f : worldSize >= -1e-6f;
    float largest = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const LODGroup::LOD& level = group.GetLOD(i);
        const float h = level.screenRelativeHeight;
        // The relative distance at which the group covers just h of the view height: size 10 with
        // heights 0.5 and 0.1 gives 20 and 100.
        data.distances[i] = worldSize / h;
        data.fadeData[i].tag = 0;
        if (!sizeIsZero)
        {
            if (fadeMode != LODGroup::kFadeModeNone && i >= firstFading)
            {
                if (group.GetAnimateCrossFading())
                    data.fadeData[i].tag = i == firstFading ? kLODFadeAnimatedFromNext : kLODFadeAnimatedBoth;
                else if (level.fadeTransitionWidth > 1e-5f)
                {
                    const float previous = i == 0 ? 1.0f : group.GetLOD(i - 1).screenRelativeHeight;
                    // The band starts where the height is still the given fraction of the gap
                    // above h. Size 10, heights 1 and 0.5 and a fraction of 0.5 give 20 - 10 /
                    // 0.75 = 6.67.
                    data.fadeData[i].width = data.distances[i] - worldSize / (level.fadeTransitionWidth * (previous - h) + h);
                }
            }
            else if (fadeMode == LODGroup::kFadeModeSpeedTree && i < firstFading)
                data.fadeData[i].tag = kLODFadePercentage;
        }
        largest = std::max(largest, data.distances[i]);
    }
    data.maxDistanceSqr = largest * largest;
}

void LODGroupManager::RemoveLODGroup(int index)
{
    const int last = int(m_SelectionData.size()) - 1;
    // The group in the last entry must learn its new index while that entry still exists, since
    // its pointer is read from there.
    if (m_SelectionData[last].lodGroup != nullptr)
        m_SelectionData[last].lodGroup->NotifyLODGroupManagerIndexChange(index);
    m_SelectionData[index] = m_SelectionData[last];
    m_SelectionData.pop_back();
    for (CameraLODData* data : m_CameraLODData)
        data->RemoveAtIndex(size_t(index));
}

void LODGroupManager::ClearAllForceLODMask()
{
    for (LODSelectionData& data : m_SelectionData)
        data.forceLODLevelMask = 0;
}

void LODGroupManager::ReserveInternalArrays(size_t count)
{
    m_SelectionData.reserve(count);
    for (CameraLODData* data : m_CameraLODData)
        data->Reserve(count);
}

void LODGroupManager::ClearInternalArrays()
{
    m_SelectionData.resize_uninitialized(1);
    for (CameraLODData* data : m_CameraLODData)
        data->Clear();
}

LODDataArray LODGroupManager::CalculateLODDataArray(const LODCameraParameters& camera, const void* cameraIdentity, float frameTime)
{
    CameraLODData* data = nullptr;
    // Cameras are matched by address alone. Data left behind by a destroyed camera would be taken
    // over by a new one at the same address, so it has to be dropped with DestroyCameraLODData.
    for (CameraLODData* candidate : m_CameraLODData)
        if (candidate->GetCamera() == cameraIdentity)
        {
            data = candidate;
            break;
        }
    if (data == nullptr)
    {
        data = ORLIM_NEW_ALIGNED(CameraLODData, m_Label, 16)(m_Label, cameraIdentity, m_SelectionData.size());
        m_CameraLODData.push_back(data);
    }
    LODDataArray out;
    // Within a millisecond of the last evaluation the stored masks are returned unchanged, so a
    // new bias or forced level shows from the next evaluation on.
    if (data->Extract(out, s_Now()))
        CalculateLODMasks(camera, frameTime, data->GetMasks(), data->GetFades());
    return out;
}

void LODGroupManager::CalculateLODMasks(const LODCameraParameters& camera, float frameTime, uint8_t* masks, float* fades)
{
    float k;
    if (camera.isOrthographic)
        k = camera.orthoSize;
    else
    {
        const float angle = camera.fieldOfView / 360.0f * 2.0f * 3.14159265f * 0.5f;
        k = float(std::tan(double(angle)));
    }
    // 2 * k is the view height at distance 1, or the whole view height when orthographic, which
    // makes relative distances comparable with size / height. At 60 degrees and bias 1 the scale
    // is 1.155, so a level ending at 20 lasts to a real distance of 17.3; a bias of 2 doubles
    // that.
    const float relativeScale = 2.0f * k / m_LODBias;
    fades[0] = kLODFadeDisabled;
    // The part of a fade done in this frame: 0.1 s of a 0.5 s duration gives 0.2, so five steps
    // finish it.
    const float step = frameTime / m_CrossFadeAnimationDuration;
    const Vector3f position(camera.positionX, camera.positionY, camera.positionZ);
    const size_t count = m_SelectionData.size();
    // Starting at 1 leaves masks[0] at the 0 it was created with.
    for (size_t i = 1; i < count; ++i)
    {
        const LODSelectionData& data = m_SelectionData[i];
        // A forced mask bypasses distance, bias and maximum level, and ends a running fade.
        if (data.forceLODLevelMask != 0)
        {
            masks[i] = uint8_t(data.forceLODLevelMask & 0xFF);
            fades[i] = kLODFadeDisabled;
            continue;
        }
        if (camera.isOrthographic)
            SelectOrthographic(data, relativeScale, m_MaximumLODLevel, step, masks[i], fades[i]);
        else
        {
            const float distanceSqr = SqrMagnitude(data.worldReferencePoint - position) * relativeScale * relativeScale;
            SelectPerspective(data, distanceSqr, m_MaximumLODLevel, step, masks[i], fades[i]);
        }
    }
}

void LODGroupManager::DestroyCameraLODData(const void* cameraIdentity)
{
    for (size_t i = 0; i < m_CameraLODData.size(); ++i)
        if (m_CameraLODData[i]->GetCamera() == cameraIdentity)
        {
            ORLIM_DELETE(m_CameraLODData[i], m_Label);
            m_CameraLODData[i] = m_CameraLODData.back();
            m_CameraLODData.pop_back();
            return;
        }
}

void LODGroupManager::GarbageCollectCameraLODData()
{
    const double now = s_Now();
    size_t i = 0;
    while (i < m_CameraLODData.size())
    {
        // The index stays put after a removal, because the last camera has moved into this place
        // and still has to be looked at.
        if (m_CameraLODData[i]->HasNotBeenUsedFor(m_CrossFadeAnimationDuration, now))
        {
            ORLIM_DELETE(m_CameraLODData[i], m_Label);
            m_CameraLODData[i] = m_CameraLODData.back();
            m_CameraLODData.pop_back();
        }
        else
            ++i;
    }
}

float LODGroupManager::CalculateLODFade(int groupIndex, uint32_t rendererLODMask, const uint8_t* masks, const float* fades)
{
    if (rendererLODMask == 0)
        return kLODFadeDisabled;
    const uint32_t shown = masks[groupIndex];
    // True for exactly one level, as clearing the lowest set bit leaves 0. Its value goes out
    // negated, 0.5 as -0.5, which tells a position within the range from the positive values of a
    // cross-fade.
    if (shown != 0 && (shown & (shown - 1)) == 0)
    {
        const float v = fades[groupIndex];
        return v < 0.0f ? 0.0f : -v;
    }
    if ((shown & rendererLODMask) == shown)
        return kLODFadeDisabled;
    // Fills the bits below the highest one, so that adding 1 and shifting right by 2 yields the
    // bit below the top, the finer of the two levels: 0110 becomes 0111, then 1000, then 0010.
    uint32_t smeared = shown | shown >> 1;
    smeared |= smeared >> 2;
    smeared |= smeared >> 4;
    const uint32_t lower = (smeared + 1) >> 2;
    // The stored fade is the finer level's share and the coarser level gets the rest: 0.3 and 0.7.
    const float v = (rendererLODMask & lower) != 0 ? fades[groupIndex] : 1.0f - fades[groupIndex];
    // Away from 0, 0.5 and 1: the shader reads those as "not fading".
    if (v <= 0.5f)
        return std::min(std::max(v, 1e-4f), 0.4999f);
    return std::min(std::max(v, 0.5001f), 0.9999f);
}

// Moves the previous mask and fade one step towards levelBit. The fade runs from 1 down to 0 when
// coming from the finer level and from 0 up to 1 when coming from the coarser one. A jump over
// several levels matches neither case, so it switches hard and returns false.
bool LODGroupManager::CalculateAnimatedCrossFade(LODFadeData fadeData, uint8_t levelBit, float step, uint8_t& mask, float& fade)
{
    const uint8_t finer = uint8_t(levelBit >> 1);
    const uint8_t coarser = uint8_t(levelBit << 1);
    if (fadeData.tag == kLODFadeAnimatedBoth && finer != 0)
    {
        if (mask == finer)
        {
            mask = uint8_t(levelBit | finer);
            fade = 1.0f;
            return true;
        }
        if (mask == uint8_t(levelBit | finer))
        {
            fade -= step;
            if (fade <= 0.0f)
            {
                mask = levelBit;
                fade = 0.0f;
            }
            return true;
        }
    }
    // For level 7 coarser overflows the byte to 0, which is also the mask of a new entry. Without
    // the test for 0, such an entry would start a fade from a level that does not exist.
    if (coarser != 0 && mask == coarser)
    {
        mask = uint8_t(levelBit | coarser);
        fade = 0.0f;
        return true;
    }
    if (coarser != 0 && mask == uint8_t(levelBit | coarser))
    {
        fade += step;
        if (fade >= 1.0f)
        {
            mask = levelBit;
            fade = 0.0f;
        }
        return true;
    }
    mask = levelBit;
    fade = kLODFadeDisabled;
    return false;
}

// Fades the last level out into culling. The way back goes through CalculateAnimatedCrossFade for
// the last level, whose coarser bit is the culled bit.
bool LODGroupManager::CalculateAnimatedCrossFadeCulled(uint8_t culledBit, float step, uint8_t& mask, float& fade)
{
    const uint8_t last = uint8_t(culledBit >> 1);
    if (last != 0 && mask == last)
    {
        mask = uint8_t(last | culledBit);
        fade = 1.0f;
        return true;
    }
    if (last != 0 && mask == uint8_t(last | culledBit))
    {
        fade -= step;
        if (fade <= 0.0f)
        {
            mask = culledBit;
            fade = 0.0f;
        }
        return true;
    }
    (void)step;
    mask = culledBit;
    fade = kLODFadeDisabled;
    return false;
}

void LODGroupManager::CollectAllLODGroupManagers(const void* camera, dynamic_array<LODGroupManager*>& out, bool globalOnly)
{
    // Fetched before out is sized, because creating it can raise the highest ID.
    LODGroupManager& global = GetLODGroupManager();
    // Every ID handed out so far fits: slot 0 of the pool is reserved.
    out.clear();
    out.resize_initialized(size_t(std::max(s_HighestManagerID, global.GetManagerID()) + 1), static_cast<LODGroupManager*>(nullptr));
    out[global.GetManagerID()] = &global;
    if (globalOnly)
        return;
    if (ITerrainManager* terrains = GetITerrainManager())
        terrains->CollectLODGroupManagers(camera, out.data(), int(out.size()));
}

void LODGroupManager::SetTimeSourceForTests(double (*now)())
{
    s_Now = now != nullptr ? now : &GetTimeSinceStartup;
}

void InitializeLODGroupManager(void*)
{
    if (gLODGroupManager == nullptr)
        gLODGroupManager = ORLIM_NEW_ALIGNED(LODGroupManager, kMemRenderer, 16)(kMemRenderer);
}

void CleanupLODGroupManager(void*)
{
    ORLIM_DELETE(gLODGroupManager, kMemRenderer);
}

LODGroupManager& GetLODGroupManager()
{
    if (gLODGroupManager == nullptr)
        InitializeLODGroupManager();
    return *gLODGroupManager;
}

// Does not create the manager, so the result is null until it has been initialized.
LODGroupManager* GetLODGroupManagerPtr()
{
    return gLODGroupManager;
}
