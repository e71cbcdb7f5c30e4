/*
 * Keeps the registry of active probes and works out which reflection cubemaps an object gets.
 * UpdateSampleData flattens the probes into parallel arrays, one pair for cubes and one for cards,
 * and gives each probe its index there; UpdateProbe and ForceProbeToUseTexture change single
 * entries. GetSample reads the cube arrays and fills two blend slots, so it sees a moved or edited
 * probe only once its entry is updated. GetClosestProbes asks the registered probes themselves.
 * Both lookups share the anchor, overlap, ordering and weight helpers, so a change to one of those
 * alters both answers.
 */
#include "Runtime/Camera/ReflectionProbes.h"
#include <algorithm>
#include <cstring>
#include <limits>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Interfaces/ITerrainManager.h"
#include "Runtime/Misc/AllocatorLabels.h"

namespace
{
    enum { kTerrainClassID = 218 };

    ReflectionProbes* s_ReflectionProbes = nullptr;

    struct Candidate
    {
        int64_t index;
        float weight;
        int importance;
    };

    // Overlap volume of a box with the object's [minimum, maximum], at least 0.00001 when
    // they touch; -1 when apart.
    float CalculateProbeInfluence(const AABB& probeBox, const Vector3f& objectMin, const Vector3f& objectMax)
    {
        // The overlap lengths of the three axes are multiplied. A probe from -5 to 5 and an object
        // from 4 to 6 share 1 on x; with 2 on y and 2 on z that makes 4.
        float volume = 1.0f;
        for (int i = 0; i < 3; ++i)
        {
            const float low = probeBox.m_Center[i] - probeBox.m_Extent[i], high = probeBox.m_Center[i] + probeBox.m_Extent[i];
            if (low > objectMax[i] || objectMin[i] > high)
                return -1.0f;
            volume *= std::min(high, objectMax[i]) - std::max(low, objectMin[i]);
        }
        // A flat object or a shared face gives volume 0; the floor keeps it positive, so callers
        // that test for > 0 still count a hit.
        return std::max(volume, 0.00001f);
    }

    bool IsContainedIn(const AABB& inner, const AABB& outer)
    {
        // Edges may coincide, so two equal boxes each contain the other, and the order of the
        // tests in FirstWeight decides.
        const MinMaxAABB a(inner), b(outer);
        for (int i = 0; i < 3; ++i)
            if (a.GetMin()[i] < b.GetMin()[i] || a.GetMax()[i] > b.GetMax()[i])
                return false;
        return true;
    }

    // Higher importance first, then the clearly larger overlap, then the nearer box.
    bool ComesFirst(int importanceA, float weightA, const Vector3f& centerA, int importanceB, float weightB, const Vector3f& centerB,
                    const Vector3f& objectCenter)
    {
        if (importanceA != importanceB)
            return importanceA > importanceB;
        // Volumes less than about 0.0032 apart count as equal. Such ties do not chain: 1.000 ties
        // with 1.002 and 1.002 with 1.004, yet 1.004 beats 1.000.
        const float difference = weightA - weightB;
        if (difference * difference > 0.00001f)
            return weightA > weightB;
        return SqrMagnitude(centerA - objectCenter) < SqrMagnitude(centerB - objectCenter);
    }

    // Weight of the first of the sorted candidates.
    float FirstWeight(const AABB& object, int usage, float w0, int i0, const AABB& box0, float w1, int i1, const AABB& box1)
    {
        if (usage == kReflectionProbeSimple)
            return 1.0f;
        const Vector3f& e = object.GetExtent();
        // Extents are half sizes, hence 8 times their product. The floor avoids dividing by zero
        // for flat objects and equals the smallest overlap, so a flat object touched by a probe
        // gives 0.00001 / 0.00001 = 1.
        const float volume = std::max(8.0f * e.x * e.y * e.z, 0.00001f);
        if (w1 > 0.0f)
        {
            // The more important probe gets the part of the object it covers and the second gets
            // the rest: an overlap of 2 in a volume of 8 gives 0.25.
            if (i0 > i1)
                return w0 / volume;
            if (i1 > i0)
                return 1.0f - w1 / volume;
            // With equal importance and nested boxes, the inner probe gets the share it covers and
            // the outer one the rest, whichever was sorted first.
            if (IsContainedIn(box0, box1))
                return w0 / volume;
            if (IsContainedIn(box1, box0))
                return 1.0f - w1 / volume;
            // Otherwise the two share in proportion to their overlaps: 6 and 2 give 0.75.
            return w0 / (w0 + w1);
        }
        // A lone probe leaves the uncovered part to the default reflection: an overlap of 3 in a
        // volume of 8 gives 0.375. Without the skybox blend it takes everything.
        if (usage == kReflectionProbeBlendProbesAndSkybox)
            return std::clamp(w0 / volume, 0.0f, 1.0f);
        return 1.0f;
    }

    // The order's ties are judged with a tolerance, which no library sort may be given:
    // a plain insertion sort stays inside the array whatever the comparison answers.
    template<class T, class Less>
    void InsertionSort(T* items, size_t count, Less less)
    {
        for (size_t i = 1; i < count; ++i)
        {
            T item = items[i];
            size_t j = i;
            for (; j > 0 && less(item, items[j - 1]); --j)
                items[j] = items[j - 1];
            items[j] = item;
        }
    }

    void GrowToEnclose(ReflectionSample::Slot& slot, const AABB& object)
    {
        // Box projection expects the shaded point inside the box, so the box grows to take in the
        // object. Slots without projection are left alone, among them the default ones, whose
        // infinite extents would make the center computed below not a number.
        if (slot.boxProjection <= 0.0f)
            return;
        const MinMaxAABB box(AABB(slot.boxCenter, slot.boxExtent)), other(object);
        const Vector3f minimum(std::min(box.GetMin().x, other.GetMin().x), std::min(box.GetMin().y, other.GetMin().y),
                               std::min(box.GetMin().z, other.GetMin().z));
        const Vector3f maximum(std::max(box.GetMax().x, other.GetMax().x), std::max(box.GetMax().y, other.GetMax().y),
                               std::max(box.GetMax().z, other.GetMax().z));
        // A box from -5 to 5 and an object from 4 to 7 give -5 to 7: center 1, extent 6. The
        // slot's capture position stays where it was.
        slot.boxCenter = (minimum + maximum) * 0.5f;
        slot.boxExtent = (maximum - minimum) * 0.5f;
    }
}

void ReflectionSample::Invalidate()
{
    // Works only while the struct holds plain data, since the bytes of every member are
    // overwritten.
    memset(static_cast<void*>(this), 0, sizeof(*this));
}

ReflectionProbes::ReflectionProbes()
    : m_DefaultIntensity(1.0f)
    , m_Probes(kMemRenderer)
    , m_CubeBounds(kMemRenderer)
    , m_CubeData(kMemRenderer)
    , m_CardPlanes(kMemRenderer)
    , m_CardData(kMemRenderer)
    , m_RendererPool(kMemRenderer)
    , m_ImmediateJobs(kMemRenderer)
    , m_TimeSlicedJobs(kMemRenderer)
{
}

void ReflectionProbes::InitializeClass()
{
    if (s_ReflectionProbes == nullptr)
        s_ReflectionProbes = ORLIM_NEW(ReflectionProbes, kMemRenderer)();
}

void ReflectionProbes::CleanupClass()
{
    ORLIM_DELETE(s_ReflectionProbes, kMemRenderer);
    s_ReflectionProbes = nullptr;
}

ReflectionProbes& GetReflectionProbes()
{
    // Valid only between InitializeClass and CleanupClass; code that may run outside that span has
    // to use the pointer version and test it.
    return *s_ReflectionProbes;
}

ReflectionProbes* GetReflectionProbesPtr()
{
    return s_ReflectionProbes;
}

// ---- registry ----

void ReflectionProbes::AddProbe(ReflectionProbe* probe)
{
    // The probe gets no sample index here; that comes with the next UpdateSampleData. It must be
    // added only once, because RemoveProbe takes out a single entry.
    if (probe != nullptr)
        m_Probes.push_back(probe);
}

void ReflectionProbes::RemoveProbe(ReflectionProbe* probe)
{
    if (probe == nullptr)
        return;
    probe->SetSampleIndex(-1);
    // Its queued work goes with it.
    auto other = [probe](const ReflectionProbeJob& job) { return job.probe == probe; };
    m_ImmediateJobs.erase(std::remove_if(m_ImmediateJobs.begin(), m_ImmediateJobs.end(), other), m_ImmediateJobs.end());
    // The search starts at m_TimeSlicedHead, so the entries before it stay in place and the head
    // index remains valid.
    m_TimeSlicedJobs.erase(std::remove_if(m_TimeSlicedJobs.begin() + m_TimeSlicedHead, m_TimeSlicedJobs.end(), other), m_TimeSlicedJobs.end());
    auto it = std::find(m_Probes.begin(), m_Probes.end(), probe);
    if (it == m_Probes.end())
        return;
    *it = m_Probes.back();
    // The last probe fills the gap, so the list does not keep its order. Sample indices are
    // unaffected, as they count entries in the sample arrays and not places in this list.
    m_Probes.pop_back();
}

bool ReflectionProbes::IsActiveProbe(const ReflectionProbe* probe) const
{
    return std::find(m_Probes.begin(), m_Probes.end(), probe) != m_Probes.end();
}

bool ReflectionProbes::IsActiveProbe(const ReflectionProbe* probe, int instanceID) const
{
    // The pointer is compared and not read through, so it may belong to a probe that is already
    // gone. The ID tells it from a new object at the same address.
    const Object* object = Object::IDToPointer(instanceID);
    return object != nullptr && object == static_cast<const Object*>(probe) && IsActiveProbe(probe);
}

int ReflectionProbes::RealtimeReflectionProbeCount() const
{
    int count = 0;
    for (const ReflectionProbe* probe : m_Probes)
        count += probe->GetMode() == ReflectionProbe::kModeRealtime ? 1 : 0;
    return count;
}

// ---- sample data ----

Texture* ReflectionProbes::GetDefaultTexture() const
{
    Texture* texture = m_DefaultTexture;
    return texture != nullptr ? texture : builtintex::GetBlackCube();
}

void ReflectionProbes::SetDefaultTexture(PPtr<Texture> texture, float intensity)
{
    m_DefaultTexture = texture;
    m_DefaultIntensity = intensity;
    // The default is copied into m_DefaultSample, so the rebuild is what makes it take effect.
    UpdateSampleData();
}

Vector4f ReflectionProbes::CalculateHDRDecodeValuesForDefaultTexture() const
{
    return CalculateReflectionHDRDecodeValues(GetDefaultTexture(), m_DefaultIntensity);
}

void ReflectionProbes::RegenerateDefaultSample()
{
    const float infinity = std::numeric_limits<float>::infinity();
    const Texture* texture = m_DefaultTexture;
    m_DefaultSample.Invalidate();
    for (ReflectionSample::Slot& slot : m_DefaultSample.slot)
    {
        slot.boxCenter = Vector3f(0, 0, 0);
        // The default reflection has no bounds; a boxProjection of 0 keeps GrowToEnclose away from
        // the infinite extents.
        slot.boxExtent = Vector3f(infinity, infinity, infinity);
        slot.texture = texture != nullptr ? texture->GetTextureID() : builtintex::GetBlackCubeTextureID();
        slot.hdrDecode = CalculateReflectionHDRDecodeValues(texture, m_DefaultIntensity);
        slot.position = Vector3f(0, 0, 0);
        slot.boxProjection = 0.0f;
    }
    m_DefaultSample.weight = 0.0f;
}

void ReflectionProbes::UpdateSampleData()
{
    const size_t count = m_Probes.size();
    m_CubeBounds.clear();
    m_CubeData.clear();
    m_CardPlanes.clear();
    m_CardData.clear();
    m_CubeBounds.reserve(count);
    m_CubeData.reserve(count);
    m_CardPlanes.reserve(count);
    m_CardData.reserve(count);
    RegenerateDefaultSample();
    for (ReflectionProbe* probe : m_Probes)
    {
        // Cubes and cards are counted apart: cube, card, cube get the indices 0, 0 and 1. The
        // empty entry is added first because UpdateProbe writes only inside the arrays' current
        // size.
        int64_t index = 0;
        if (probe->GetType() == ReflectionProbe::kTypeCube)
        {
            index = int64_t(m_CubeBounds.size());
            m_CubeBounds.push_back(AABB());
            m_CubeData.push_back(CubeData());
        }
        else if (probe->GetType() == ReflectionProbe::kTypeCard)
        {
            index = int64_t(m_CardPlanes.size());
            m_CardPlanes.push_back(CardPlane());
            m_CardData.push_back(CardData());
        }
        UpdateProbe(*probe, index);
    }
}

void ReflectionProbes::UpdateProbe(ReflectionProbe& probe, int64_t index)
{
    // -1 marks a probe without an entry, so the texture setters can call this for an unregistered
    // probe.
    if (index == -1)
        return;
    const Texture* texture = probe.GetTexture();
    probe.SetSampleIndex(index);
    const Transform* transform = probe.GetGameObjectPtr() != nullptr ? probe.QueryComponent<Transform>() : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    if (probe.GetType() == ReflectionProbe::kTypeCube && index >= 0 && size_t(index) < m_CubeData.size())
    {
        m_CubeBounds[size_t(index)] = AABB(position + probe.GetBoxOffset(), probe.GetGlobalExtents());
        CubeData& data = m_CubeData[size_t(index)];
        data.texture = texture != nullptr ? texture->GetTextureID() : builtintex::GetBlackCubeTextureID();
        data.hdrDecode = probe.CalculateHDRDecodeValues();
        data.position = position;
        data.boxProjection = probe.GetBoxProjection() ? 1.0f : 0.0f;
        data.importance = probe.GetImportance();
    }
    else if (probe.GetType() == ReflectionProbe::kTypeCard && index >= 0 && size_t(index) < m_CardData.size())
    {
        const Matrix4x4f world = transform != nullptr ? transform->GetLocalToWorldMatrixNoScale() : Matrix4x4f::identity;
        const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1, 1, 1);
        m_CardPlanes[size_t(index)] = CardPlane{ world.GetPosition(), world.GetAxisZ() };
        CardData& data = m_CardData[size_t(index)];
        // The axes come from a matrix without scale. Dividing them by the scale makes a dot
        // product with them a position in card units: at scale 4, a point 2 units along the axis
        // gives 0.5. The floor of 0.01 prevents division by zero.
        data.axisX = world.GetAxisX() / std::max(0.01f, scale.x);
        data.axisY = world.GetAxisY() / std::max(0.01f, scale.y);
        data.texture = texture != nullptr ? texture->GetTextureID() : builtintex::GetBlackTextureID();
        data.hdrDecode = probe.CalculateHDRDecodeValues();
    }
}

void ReflectionProbes::ForceProbeToUseTexture(ReflectionProbe& probe, const Texture* texture)
{
    // Replaces only the texture and its decode values, overriding what GetTexture would give until
    // the next UpdateProbe. An index of -1 fails both range tests and changes nothing.
    const int64_t index = probe.GetSampleIndex();
    const Vector4f decode = CalculateReflectionHDRDecodeValues(texture, probe.GetIntensity());
    if (probe.GetType() == ReflectionProbe::kTypeCube && index >= 0 && size_t(index) < m_CubeData.size())
    {
        m_CubeData[size_t(index)].texture = texture != nullptr ? texture->GetTextureID() : builtintex::GetBlackCubeTextureID();
        m_CubeData[size_t(index)].hdrDecode = decode;
    }
    else if (probe.GetType() == ReflectionProbe::kTypeCard && index >= 0 && size_t(index) < m_CardData.size())
    {
        m_CardData[size_t(index)].texture = texture != nullptr ? texture->GetTextureID() : builtintex::GetBlackTextureID();
        m_CardData[size_t(index)].hdrDecode = decode;
    }
}

void ReflectionProbes::ClearAllRuntimeReflectionSampleData()
{
    // The rebuild comes first so that the probes have current indices; the loop then points their
    // entries at black, which lasts until they are updated again.
    UpdateSampleData();
    for (ReflectionProbe* probe : m_Probes)
        ForceProbeToUseTexture(*probe, nullptr);
}

// ---- lookups ----

ReflectionProbe* ReflectionProbes::FindProbeFromAnchor(const Transform* anchor, AABB& bounds) const
{
    // The bounds are input and output. A usable cube probe on the anchor's object is returned and
    // settles the lookup; a terrain replaces the bounds; otherwise they keep their size and move
    // to the anchor. A null anchor leaves them alone.
    if (anchor == nullptr)
        return nullptr;
    const Orlim::GameObject* gameObject = anchor->GetGameObjectPtr();
    if (gameObject != nullptr)
    {
        Orlim::Component* component = gameObject->QueryComponentExactTypeImplementation(ReflectionProbe::GetClassIDStatic());
        ReflectionProbe* probe = static_cast<ReflectionProbe*>(component);
        // GetSample indexes m_CubeData with this probe's index unchecked, so the range test here
        // is what keeps that access inside the array.
        if (probe != nullptr && probe->GetType() == ReflectionProbe::kTypeCube && probe->GetSampleIndex() >= 0 &&
            size_t(probe->GetSampleIndex()) < m_CubeData.size())
            return probe;
        if (const Orlim::Component* terrain = gameObject->QueryComponentExactTypeImplementation(kTerrainClassID))
            if (ITerrainManager* terrains = GetITerrainManager())
            {
                Vector3f center, extent;
                if (terrains->GetTerrainWorldAABB(terrain, center, extent))
                {
                    bounds = AABB(center, extent);
                    return nullptr;
                }
            }
    }
    bounds.GetCenter() = anchor->GetPosition();
    return nullptr;
}

void ReflectionProbes::GetSample(const AABB& objectBounds, const Transform* anchor, int usage, ReflectionSample& sample) const
{
    AABB bounds = objectBounds;
    const ReflectionProbe* anchorProbe = FindProbeFromAnchor(anchor, bounds);

    dynamic_array<Candidate> candidates(kMemTempAlloc);
    if (anchorProbe != nullptr)
    {
        // A single candidate with the simple usage gets weight 1, so the default in the second
        // slot takes no share.
        candidates.push_back(Candidate{ anchorProbe->GetSampleIndex(), 1.0f, m_CubeData[size_t(anchorProbe->GetSampleIndex())].importance });
        usage = kReflectionProbeSimple;
    }
    else
    {
        candidates.reserve(m_CubeBounds.size());
        const Vector3f objectMin = bounds.GetMin(), objectMax = bounds.GetMax();
        for (size_t j = 0; j < m_CubeBounds.size(); ++j)
        {
            const float influence = CalculateProbeInfluence(m_CubeBounds[j], objectMin, objectMax);
            if (influence > 0.0f)
                candidates.push_back(Candidate{ int64_t(j), influence, m_CubeData[j].importance });
        }
        const Vector3f center = bounds.GetCenter();
        InsertionSort(candidates.data(), candidates.size(), [&](const Candidate& a, const Candidate& b) {
            return ComesFirst(a.importance, a.weight, m_CubeBounds[size_t(a.index)].GetCenter(), b.importance, b.weight,
                              m_CubeBounds[size_t(b.index)].GetCenter(), center);
        });
    }

    if (candidates.empty())
    {
        // With no overlapping probe the default fills both slots. Its stored weight is 0, so the
        // copy gets 1.
        sample = m_DefaultSample;
        sample.weight = 1.0f;
        return;
    }

    sample.Invalidate();
    for (size_t s = 0; s < 2; ++s)
    {
        if (s >= candidates.size())
        {
            // A lone probe is paired with the default, which supplies the part FirstWeight leaves
            // over in the skybox blend.
            sample.slot[s] = m_DefaultSample.slot[1];
            break;
        }
        const size_t index = size_t(candidates[s].index);
        const CubeData& data = m_CubeData[index];
        ReflectionSample::Slot& slot = sample.slot[s];
        slot.boxCenter = m_CubeBounds[index].GetCenter();
        slot.boxExtent = m_CubeBounds[index].GetExtent();
        slot.texture = data.texture;
        slot.hdrDecode = data.hdrDecode;
        slot.position = data.position;
        slot.boxProjection = data.boxProjection;
    }
    const bool second = candidates.size() > 1;
    const AABB none(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    // A missing second probe is passed as overlap 0, which selects the single-probe rules; the
    // importance of -1 and the empty box are then not used.
    sample.weight = FirstWeight(bounds, usage, candidates[0].weight, candidates[0].importance, m_CubeBounds[size_t(candidates[0].index)],
                                second ? candidates[1].weight : 0.0f, second ? candidates[1].importance : -1,
                                second ? m_CubeBounds[size_t(candidates[1].index)] : none);
    // Only the copies in the slots grow; the stored boxes must stay as they are for the next
    // object.
    GrowToEnclose(sample.slot[0], bounds);
    GrowToEnclose(sample.slot[1], bounds);
}

void ReflectionProbes::GetClosestProbes(const AABB& objectBounds, const Transform* anchor, int usage,
                                        dynamic_array<ReflectionProbeBlendInfo>& result) const
{
    if (usage == kReflectionProbeOff)
        return;
    result.clear();
    AABB bounds = objectBounds;
    if (ReflectionProbe* anchorProbe = FindProbeFromAnchor(anchor, bounds))
    {
        result.push_back(ReflectionProbeBlendInfo{ anchorProbe, 1.0f });
        return;
    }
    const Vector3f objectMin = bounds.GetMin(), objectMax = bounds.GetMax();
    // Works from the probes' present settings and positions, so it needs no UpdateSampleData.
    // Unlike GetSample it takes in cards as well as cubes.
    for (ReflectionProbe* probe : m_Probes)
    {
        const float influence = CalculateProbeInfluence(probe->GetGlobalAABB(), objectMin, objectMax);
        if (influence > 0.0f)
            result.push_back(ReflectionProbeBlendInfo{ probe, influence });
    }
    const Vector3f center = bounds.GetCenter();
    InsertionSort(result.data(), result.size(), [&](const ReflectionProbeBlendInfo& a, const ReflectionProbeBlendInfo& b) {
        return ComesFirst(a.probe->GetImportance(), a.weight, a.probe->GetGlobalCenter(), b.probe->GetImportance(), b.weight,
                          b.probe->GetGlobalCenter(), center);
    });
    if (result.empty())
        return;
    if (usage == kReflectionProbeSimple)
    {
        for (size_t i = 0; i < result.size(); ++i)
            result[i].weight = i == 0 ? 1.0f : 0.0f;
        return;
    }
    const bool second = result.size() > 1;
    const AABB none(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    const float w0 = FirstWeight(bounds, usage, result[0].weight, result[0].probe->GetImportance(), result[0].probe->GetGlobalAABB(),
                                 second ? result[1].weight : 0.0f, second ? result[1].probe->GetImportance() : -1,
                                 second ? result[1].probe->GetGlobalAABB() : none);
    // Overlap volumes become shares here: with w0 at 0.75 the list reads 0.75, 0.25, then zeros.
    // For a lone probe in the skybox blend w0 can stay below 1, and the remainder has no entry in
    // the list.
    for (size_t i = 0; i < result.size(); ++i)
        result[i].weight = i == 0 ? w0 : (i == 1 ? 1.0f - w0 : 0.0f);
}
