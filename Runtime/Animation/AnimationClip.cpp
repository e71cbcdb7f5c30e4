/*
 * Keeps an animation clip in two forms, editable curves per path and a packed blob with its
 * bindings, and edits, queries, compresses and serializes them. SetCurve and ClearCurves report a
 * change through ClipWasModified, which drops the blob, clears the cached range and tells object
 * users and a process-wide callback. The blob lives in m_ClipAllocator, so resetting that
 * allocator and replacing m_MuscleClip belong together. The runtime event setters keep events
 * sorted by time, which range queries and firing rely on. Transfer depends on its field order,
 * because values read early decide how later fields are handled.
 */
#include "Runtime/Animation/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Animation/AnimationCurveUtility.h"
#include "Runtime/Animation/CompressedAnimationCurve.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Serialize/TransferFunctions/AllowNameConversions.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/kinetra/animation/clip.h"
#include "Runtime/kinetra/animation/muscleclip.h"
#include "Runtime/kinetra/blobvalidation.h"
#include "Runtime/kinetra/generic/crc32.h"
#include "Runtime/kinetra/generic/stringtable.h"
#include "Runtime/kinetra/generic/valuearray.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(AnimationClip, false)

namespace
{
    DidModifyClipCallback gDidModifyClipCallback = nullptr;

    const float kInfinity = std::numeric_limits<float>::infinity();
    // When set on a compressed clip, its compressed rotations are neither written, read nor declared.
    const int kDontTransferCompressedRotations = 0x02000000;
    const int kHideMetaFlag = 1;
    const int kNotEditableMetaFlag = 0x10;
    const size_t kMuscleClipSizeSlack = 256;

    // Text shorter than the prefix compares unequal, so no length check is needed. Anything may
    // follow the prefix: m_LocalRotation and m_LocalRotation.x both match m_LocalRotation, and
    // telling them apart is left to the caller.
    bool BeginsWith(const std::string& text, const char* prefix) { return text.compare(0, std::strlen(prefix), prefix) == 0; }

    // Grows the range to cover the other one. Starting from the inverted pair (inf, -inf),
    // widening by (1, 3) gives (1, 3) and then by (0, 2) gives (0, 3). An inverted pair as the
    // other range changes nothing.
    void Widen(std::pair<float, float>& range, const std::pair<float, float>& other)
    {
        range.first = std::min(range.first, other.first);
        range.second = std::max(range.second, other.second);
    }

    // Reads only the last character: m_LocalScale.y gives 1, and m_LocalRotation.w gives 3 if
    // allowW is set. Empty text and a bare channel name such as m_LocalPosition, which ends in n,
    // give -1.
    int ComponentOf(const std::string& property, bool allowW)
    {
        switch (property.empty() ? 0 : property.back())
        {
            case 'x': return 0;
            case 'y': return 1;
            case 'z': return 2;
            case 'w': return allowW ? 3 : -1;
            default: return -1;
        }
    }

    // Returns the first record with this path, or null. The pointer leads into the array's own
    // storage, so it must not be kept across an insertion or removal.
    template<class Record>
    Record* FindByPath(dynamic_array<Record>& records, const std::string& path)
    {
        for (Record& record : records)
            if (record.path == path)
                return &record;
        return nullptr;
    }

    // Bytes a reader still holds; a stored size beyond them is no reason to reserve more.
    template<class TransferFunction>
    size_t BytesLeft(TransferFunction& transfer)
    {
        // Only readers compile the first branch, so other transfer types need no GetCachedReader.
        // A position already past the maximum counts as nothing left, since the unsigned
        // difference would wrap to a huge number.
        if constexpr (TransferFunction::IsReading())
        {
            auto& cache = transfer.GetCachedReader();
            return cache.GetPosition() <= cache.GetMaximumPosition() ? cache.GetMaximumPosition() - cache.GetPosition() : 0;
        }
        else
            return std::numeric_limits<size_t>::max();
    }
}

// --- Curve records ------------------------------------------------------------------

namespace
{
    // Every curve record stores its keys first; transform records then their path,
    // property records their attribute, path, class and script.
    template<class TransferFunction, class Record>
    void TransferTransformRecord(TransferFunction& transfer, Record& record)
    {
        transfer.Transfer(record.curve, "curve");
        transfer.Transfer(record.path, "path");
        // The path can have any length, so the stream is aligned again before whatever follows the
        // record.
        transfer.Align();
    }

    template<class TransferFunction, class Record>
    void TransferPropertyRecord(TransferFunction& transfer, Record& record)
    {
        transfer.Transfer(record.curve, "curve");
        transfer.Transfer(record.attribute, "attribute");
        // Each of the two texts is followed by its own alignment. Reading and writing run through
        // these same steps, so moving or dropping one changes the stored form.
        transfer.Align();
        transfer.Transfer(record.path, "path");
        transfer.Align();
        transfer.Transfer(record.classID, "classID");
        transfer.Transfer(record.script, "script");
    }
}

template<class TransferFunction>
void AnimationClip::QuaternionCurve::Transfer(TransferFunction& transfer) { TransferTransformRecord(transfer, *this); }
template<class TransferFunction>
void AnimationClip::Vector3Curve::Transfer(TransferFunction& transfer) { TransferTransformRecord(transfer, *this); }
template<class TransferFunction>
void AnimationClip::FloatCurve::Transfer(TransferFunction& transfer) { TransferPropertyRecord(transfer, *this); }
template<class TransferFunction>
void AnimationClip::PPtrCurve::Transfer(TransferFunction& transfer) { TransferPropertyRecord(transfer, *this); }

// The Transfer bodies above are templates defined in this source file; instantiating them here
// makes them available to code that sees only their declarations.
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(AnimationClip::QuaternionCurve)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(AnimationClip::Vector3Curve)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(AnimationClip::FloatCurve)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(AnimationClip::PPtrCurve)

void AnimationClip::FloatCurve::CopyWithoutCurve(FloatCurve& destination) const
{
    // Copies what identifies the curve, the computed hash included. Keys already in
    // destination.curve stay as they were.
    destination.path = path;
    destination.attribute = attribute;
    destination.classID = classID;
    destination.script = script;
    destination.hash = hash;
}

// --- Life cycle -------------------------------------------------------------------

AnimationClip::AnimationClip(MemLabelId label, ObjectCreationMode mode)
    : Motion(label, mode), m_ClipAllocator(4096), m_SampleRate(60.0f), m_Compressed(false), m_UseHighQualityCurve(true), m_WrapMode(0),
      m_RotationCurves(kMemAnimation), m_PositionCurves(kMemAnimation), m_ScaleCurves(kMemAnimation), m_FloatCurves(kMemAnimation),
      m_PPtrCurves(kMemAnimation), m_Events(kMemAnimation), m_Legacy(false), m_MuscleClip(nullptr), m_MuscleClipSize(0), m_CachedRange(0.0f, 0.0f),
      m_Bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f))
{
}

AnimationClip::~AnimationClip()
{
    CleanupKinetraData();
}

void AnimationClip::InitializeClass()
{
    // Data saved under the name m_UseCompression is accepted for m_Compressed, the name Transfer
    // uses.
    RegisterAllowNameConversion("AnimationClip", "m_UseCompression", "m_Compressed");
    RegisterAllowNameConversion("AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings");
}

// One callback serves the whole process: a new one replaces the last, and null turns the calls
// off. It receives the clip when that has changed, and a null clip from MainThreadCleanup when the
// listed states must let go of theirs.
void AnimationClip::SetDidModifyClipCallback(DidModifyClipCallback callback)
{
    gDidModifyClipCallback = callback;
}

void AnimationClip::NotifyModified()
{
    NotifyObjectUsers(kDidModifyMotion);
    // Dropped before the callback runs, so a callback that asks for GetRange gets a newly computed
    // one.
    ClearCachedRange();
    if (gDidModifyClipCallback != nullptr)
        gDidModifyClipCallback(this, m_AnimationStates);
}

// Loading has replaced the fields, so a range cached earlier no longer holds. NotifyModified drops
// it and hands the clip's states to the callback.
void AnimationClip::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    NotifyModified();
}

// Callers that change curves pass true, because the packed blob and its bindings would go on
// describing the old curves. Once the blob is gone, GetLength falls back on the curves.
void AnimationClip::ClipWasModified(bool dropMuscleData)
{
    if (dropMuscleData)
        CleanupKinetraData();
    NotifyModified();
}

void AnimationClip::CleanupKinetraData()
{
    // The blob's memory belongs to m_ClipAllocator, so the pointer has to be forgotten along with
    // the Reset below; kept, it would dangle.
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_ClipAllocator.Reset();
    m_ClipBindingConstant.genericBindings.clear();
    // Clearing alone keeps the capacity; this asks for the memory to be given back as well.
    m_ClipBindingConstant.genericBindings.shrink_to_fit();
    m_ClipBindingConstant.pptrCurveMapping.clear();
    m_ClipBindingConstant.pptrCurveMapping.shrink_to_fit();
}

// The inverted pair marks the range as not computed. GetRange takes a pair with either end finite
// as a cached result.
void AnimationClip::ClearCachedRange()
{
    m_CachedRange = std::make_pair(kInfinity, -kInfinity);
}

void AnimationClip::SetName(const char* name)
{
    // Compared before the base class stores the new name; afterwards the two would be equal and no
    // user would hear of the rename.
    const bool changed = std::strcmp(GetName(), name) != 0;
    Super::SetName(name);
    if (changed)
        NotifyObjectUsers(kDidModifyMotion);
}

void AnimationClip::MainThreadCleanup()
{
    // The states drop their reference while they are still linked.
    if (gDidModifyClipCallback != nullptr)
        gDidModifyClipCallback(nullptr, m_AnimationStates);
    m_AnimationStates.clear();
    NotifyObjectUsers(kDidModifyMotion);
    Super::MainThreadCleanup();
}

// The size is taken from m_ClipAllocator as a whole and not from the constant, so it describes
// only a blob that was built there. Null leaves the clip without a blob and with size 0.
void AnimationClip::SetMuscleClip(kinetra::animation::ClipMuscleConstant* constant)
{
    m_MuscleClip = constant;
    m_MuscleClipSize = 0;
    if (constant == nullptr)
        return;
    // Readers make every record the stream holds, the value layout included: the
    // blob gets it now, so the size stored covers what a reader allocates.
    if (constant->m_Clip.IsNull())
        constant->m_Clip.Set(kinetra::memory::Construct<kinetra::animation::Clip>(m_ClipAllocator));
    if (!constant->m_Clip.IsNull() && constant->m_Clip->m_Binding.IsNull())
        constant->m_Clip->m_Binding.Set(kinetra::memory::Construct<kinetra::ValueArrayConstant>(m_ClipAllocator));
    // Each placement asks for its alignment's worth of room beyond its bytes.
    m_MuscleClipSize = uint32_t(m_ClipAllocator.GetAllocatedSize() + kMuscleClipSizeSlack);
}

// Builds an empty blob in the clip's allocator, aligned to 16 bytes, but does not store it: the
// caller sets m_MuscleClip. The reserve is made first, as room for the blob and the records read
// after it.
kinetra::animation::ClipMuscleConstant* AnimationClip::MakeDefaultMuscleClip(uint32_t reserve)
{
    m_ClipAllocator.Reserve(reserve);
    return kinetra::memory::Construct<kinetra::animation::ClipMuscleConstant>(m_ClipAllocator, 16);
}

// --- Motion queries -------------------------------------------------------------------

float AnimationClip::GetAverageDuration() { return m_MuscleClip != nullptr ? m_MuscleClip->m_StopTime - m_MuscleClip->m_StartTime : 0.0f; }
float AnimationClip::GetAverageAngularSpeed() { return m_MuscleClip != nullptr ? m_MuscleClip->m_AverageAngularSpeed : 0.0f; }

Vector3f AnimationClip::GetAverageSpeed()
{
    if (m_MuscleClip == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const math::float4& speed = m_MuscleClip->m_AverageSpeed;
    return Vector3f(speed.x, speed.y, speed.z);
}

// Turning raises the linear speed by the factor 1 + (angular / 2)^2. At speed 2 and angular speed
// 1 the factor is 1.25 and the result 2.5. A clip that turns on the spot gives 0, as does one
// without a blob.
float AnimationClip::GetApparentSpeed()
{
    const Vector3f speed = GetAverageSpeed();
    const float angular = 0.5f * GetAverageAngularSpeed();
    return Magnitude(speed) * (1.0f + angular * angular);
}

bool AnimationClip::IsLooping() { return m_MuscleClip != nullptr && m_MuscleClip->m_LoopTime; }

// Looks each Animator attribute up by the CRC32 of its text; only a muscle index above 13 counts.
// Transfer uses the answer to decide whether old motion curves get renamed, so the float curves
// must be loaded by then.
bool AnimationClip::IsHumanMotion()
{
    for (const FloatCurve& curve : m_FloatCurves)
        if (curve.classID == ClassID(Animator) && kinetra::animation::FindMuscleIndex(kinetra::ComputeCRC32(curve.attribute.c_str())) > 13)
            return true;
    return false;
}

dynamic_array<PPtr<AnimationClip> > AnimationClip::GetAnimationClips()
{
    dynamic_array<PPtr<AnimationClip> > clips(kMemDynamicArray);
    clips.push_back(PPtr<AnimationClip>(this));
    return clips;
}

// The size doubles as a mark of usable data: a blob that fails validation on reading is replaced
// by an empty one with size 0, and is withheld here although m_MuscleClip is not null.
kinetra::animation::ClipMuscleConstant* AnimationClip::GetRuntimeAsset()
{
    return m_MuscleClip != nullptr && m_MuscleClipSize != 0 ? m_MuscleClip : nullptr;
}

// --- Range ---------------------------------------------------------------------------

std::pair<float, float> AnimationClip::GetRange()
{
    // The cached range holds until NotifyModified clears it, so code that changes curves without
    // getting there goes on seeing the old one.
    if (m_CachedRange.first < kInfinity || m_CachedRange.second > -kInfinity)
        return m_CachedRange;
    std::pair<float, float> range(kInfinity, -kInfinity);
    for (const QuaternionCurve& record : m_RotationCurves)
        Widen(range, record.curve.GetRange());
    for (const Vector3Curve& record : m_PositionCurves)
        Widen(range, record.curve.GetRange());
    for (const Vector3Curve& record : m_ScaleCurves)
        Widen(range, record.curve.GetRange());
    for (const FloatCurve& record : m_FloatCurves)
        Widen(range, record.curve.GetRange());
    // The last reference is held for one more frame: with the last key at 2.0 and 10 samples per
    // second, the range ends at 2.1. Empty curves are skipped because curve[0] and back() need a
    // key.
    for (const PPtrCurve& record : m_PPtrCurves)
        if (!record.curve.empty())
            Widen(range, std::make_pair(record.curve[0].time, record.curve.back().time + 1.0f / m_SampleRate));
    // Looking at the first and last event is enough only while the events are in time order.
    if (!m_Events.empty())
        Widen(range, std::make_pair(m_Events[0].time, m_Events.back().time));
    // Nothing widened the range, so the clip counts as running from 0 to 1 and the infinities
    // never reach a caller.
    if (range.first == kInfinity && range.second == -kInfinity)
        range = std::make_pair(0.0f, 1.0f);
    m_CachedRange = range;
    return range;
}

float AnimationClip::GetLength()
{
    // A non-legacy clip without a blob, for instance after ClearCurves, falls through to the range
    // of its curves.
    if (!IsLegacy() && m_MuscleClip != nullptr)
        return m_MuscleClip->m_StopTime - m_MuscleClip->m_StartTime;
    // The end, not end minus start: a legacy clip keyed from 1 to 3 lasts 3.
    return GetRange().second;
}

// --- Curve editing ---------------------------------------------------------------------

void AnimationClip::ClearCurves()
{
    m_RotationCurves.clear();
    m_PositionCurves.clear();
    m_ScaleCurves.clear();
    m_FloatCurves.clear();
    m_PPtrCurves.clear();
    ClipWasModified(true);
}

void AnimationClip::EnsureQuaternionContinuity()
{
    for (QuaternionCurve& record : m_RotationCurves)
        EnsureQuaternionContinuityAndRecalculateSlope(record.curve);
    // The callback is called directly and not through NotifyModified, so object users get no
    // message and the cached range stays.
    if (gDidModifyClipCallback != nullptr)
        gDidModifyClipCallback(this, m_AnimationStates);
}

// The four Add functions only append. They look for no earlier record of the same path and
// announce nothing, so the cached range and the blob stay until something calls
// ClipWasModified(true). With a repeated path, FindByPath sees only the first record.
void AnimationClip::AddRotationCurve(const AnimationCurveQuat& curve, const std::string& path)
{
    QuaternionCurve& record = m_RotationCurves.emplace_back();
    record.curve = curve;
    record.path = path;
}

void AnimationClip::AddPositionCurve(const AnimationCurveVec3& curve, const std::string& path)
{
    Vector3Curve& record = m_PositionCurves.emplace_back();
    record.curve = curve;
    record.path = path;
}

void AnimationClip::AddScaleCurve(const AnimationCurveVec3& curve, const std::string& path)
{
    Vector3Curve& record = m_ScaleCurves.emplace_back();
    record.curve = curve;
    record.path = path;
}

void AnimationClip::AddFloatCurve(const AnimationCurve& curve, const std::string& path, int classID, const std::string& attribute)
{
    FloatCurve& record = m_FloatCurves.emplace_back();
    record.curve = curve;
    record.path = path;
    record.classID = classID;
    record.attribute = attribute;
}

namespace
{
    // The order matters: SetCurve indexes its name tables by these values, rotation 0, position 1
    // and scale 2.
    enum TransformChannel { kRotationChannel, kPositionChannel, kScaleChannel, kNoChannel };

    // Decides by prefix, so m_LocalPosition.x and the alias localPosition.x both mean the position
    // channel. Rotation and scale accept whatever IsTransformType accepts, position only Transform
    // itself.
    TransformChannel ChannelOf(int classID, const std::string& property)
    {
        if (OrlimEngine::Animation::IsTransformType(classID) && (BeginsWith(property, "m_LocalRotation") || BeginsWith(property, "localRotation")))
            return kRotationChannel;
        // A RectTransform's position is no transform channel: it lands among the float curves.
        if (classID == ClassID(Transform) && (BeginsWith(property, "m_LocalPosition") || BeginsWith(property, "localPosition")))
            return kPositionChannel;
        if (OrlimEngine::Animation::IsTransformType(classID) && (BeginsWith(property, "m_LocalScale") || BeginsWith(property, "localScale")))
            return kScaleChannel;
        return kNoChannel;
    }

    // Merges one component into the path's record, which is made on first use. Setting x, y and z
    // takes three calls that all end in the same record.
    template<class Record>
    void SetTransformChannel(dynamic_array<Record>& records, const std::string& path, const std::string& property, AnimationCurve& curve, bool allowW)
    {
        Record* record = FindByPath(records, path);
        if (record == nullptr)
        {
            record = &records.emplace_back();
            record->path = path;
        }
        const int component = ComponentOf(property, allowW);
        if (component == -1)
        {
            ErrorString("Can't assign curve because " + property + " is not a valid Transform property.");
            return;
        }
        CombineCurve(curve, component, record->curve);
    }

    // Erases the first record of the path and returns at once, so the index is not used again
    // after the later records have shifted. The result tells SetCurve whether there is a change to
    // announce.
    template<class Record>
    bool RemoveTransformChannel(dynamic_array<Record>& records, const std::string& path)
    {
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i].path == path)
            {
                records.erase(records.begin() + i);
                return true;
            }
        return false;
    }
}

// Sets or replaces one curve, or removes it when the curve is null. Transform channels go to the
// records that hold whole vectors or quaternions, anything else to m_FloatCurves.
void AnimationClip::SetCurve(const std::string& path, int classID, MonoScript* script, const std::string& property, const AnimationCurve* curve)
{
    if (!IsLegacy())
    {
        ErrorString("Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips");
        return;
    }
    if (classID == -1)
    {
        ErrorString("Can't assign curve because the type does not inherit from Component.");
        return;
    }
    const TransformChannel channel = ChannelOf(classID, property);
    if (channel != kNoChannel)
    {
        if (curve != nullptr)
        {
            // The merge takes a mutable reference, so it works on a copy and the caller's curve
            // stays as it was.
            AnimationCurve copy = *curve;
            if (channel == kRotationChannel)
                SetTransformChannel(m_RotationCurves, path, property, copy, true);
            else
                SetTransformChannel(channel == kPositionChannel ? m_PositionCurves : m_ScaleCurves, path, property, copy, false);
            ClipWasModified(true);
            return;
        }
        static const char* const kWhole[] = {"m_LocalRotation", "m_LocalPosition", "m_LocalScale"};
        static const char* const kAlias[] = {"localRotation", "localPosition", "localScale"};
        static const char* const kKind[] = {"animation rotation curve ", "position animation curve ", "scale animation curve "};
        // The components share one record, so only the entire channel can go: m_LocalPosition or
        // localPosition removes it, while m_LocalPosition.x is refused.
        if (property != kWhole[channel] && property != kAlias[channel])
        {
            ErrorString(std::string("Can't remove individual ") + kKind[channel] + property + " you must remove the entire animation curve with " +
                        kWhole[channel] + ".");
            return;
        }
        const bool removed = channel == kRotationChannel ? RemoveTransformChannel(m_RotationCurves, path)
                                                         : RemoveTransformChannel(channel == kPositionChannel ? m_PositionCurves : m_ScaleCurves, path);
        // Removing a path that has no record changes nothing, so the blob is kept and nobody is
        // notified.
        if (removed)
            ClipWasModified(true);
        return;
    }

    // Scripts are compared by instance ID, with 0 standing for none, so two scripts with the same
    // path, class and attribute keep separate curves.
    const int scriptID = script != nullptr ? script->GetInstanceID() : 0;
    for (size_t i = 0; i < m_FloatCurves.size(); ++i)
    {
        FloatCurve& record = m_FloatCurves[i];
        if (record.classID != classID || record.path != path || record.attribute != property || record.script.GetInstanceID() != scriptID)
            continue;
        // Erasing inside the loop works because the function returns right after the first match.
        if (curve == nullptr)
            m_FloatCurves.erase(m_FloatCurves.begin() + i);
        else
            record.curve = *curve;
        ClipWasModified(true);
        return;
    }
    if (curve == nullptr)
        return;
    FloatCurve& record = m_FloatCurves.emplace_back();
    record.path = path;
    record.attribute = property;
    record.classID = classID;
    record.script = PPtr<MonoScript>(script);
    record.curve = *curve;
    ClipWasModified(true);
}

// Copies one curve out; when the result is false, output is untouched. Only Transform with the
// m_Local names reads the channel records here. Other keys are matched against the float curves by
// class, path, attribute and script.
bool AnimationClip::GetCurve(const std::string& path, int classID, MonoScript* script, const std::string& property, AnimationCurve& output)
{
    if (classID == ClassID(Transform) && BeginsWith(property, "m_LocalRotation"))
    {
        QuaternionCurve* record = FindByPath(m_RotationCurves, path);
        if (record == nullptr)
            return false;
        const int component = ComponentOf(property, true);
        if (component == -1)
        {
            ErrorString("Can't get curve because " + property + " is not a valid Transform property.");
            return false;
        }
        // The expansion writes all components at once. The requested one goes straight into output
        // and the others into scratch curves that are thrown away: for a property ending in y,
        // curves[1] is output.
        AnimationCurve scratch[4];
        AnimationCurve* curves[4] = {&scratch[0], &scratch[1], &scratch[2], &scratch[3]};
        curves[component] = &output;
        ExpandQuaternionCurve(record->curve, curves);
        return true;
    }
    if (classID == ClassID(Transform) && (BeginsWith(property, "m_LocalPosition") || BeginsWith(property, "m_LocalScale")))
    {
        Vector3Curve* record = FindByPath(BeginsWith(property, "m_LocalPosition") ? m_PositionCurves : m_ScaleCurves, path);
        if (record == nullptr)
            return false;
        const int component = ComponentOf(property, false);
        if (component == -1)
        {
            ErrorString("Can't get curve because " + property + " is not a valid Transform property.");
            return false;
        }
        AnimationCurve scratch[3];
        AnimationCurve* curves[3] = {&scratch[0], &scratch[1], &scratch[2]};
        curves[component] = &output;
        ExpandVector3Curve(record->curve, curves);
        return true;
    }
    const int scriptID = script != nullptr ? script->GetInstanceID() : 0;
    for (const FloatCurve& record : m_FloatCurves)
        if (record.classID == classID && record.path == path && record.attribute == property && record.script.GetInstanceID() == scriptID)
        {
            output = record.curve;
            return true;
        }
    return false;
}

// --- Events ------------------------------------------------------------------------

void AnimationClip::SetRuntimeEvents(const AnimationEvent* events, size_t count)
{
    // Replaces all events. std::sort gives no fixed order to events of equal time, so handlers
    // can't count on the input order for those.
    m_Events.assign(events, events + count);
    std::sort(m_Events.begin(), m_Events.end(), [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    NotifyModified();
}

void AnimationClip::AddRuntimeEvent(const AnimationEvent& event)
{
    // lower_bound finds the first event that is not earlier, which keeps the list sorted and puts
    // a new event ahead of those at the same time: adding 2 to the times 1, 2, 3 places it at
    // index 1.
    AnimationEvent* at = std::lower_bound(m_Events.begin(), m_Events.end(), event.time,
                                          [](const AnimationEvent& e, float time) { return e.time < time; });
    m_Events.insert(at, &event, &event + 1);
    NotifyModified();
}

// Fires the events passed between two times. Without a wrap the end is included and the start is
// not, unless startInclusive asks for it, so the steps 0 to 1 and 1 to 2 fire an event at 1 once.
// The reverse flag gives the playing direction; a step that runs against it means that time
// wrapped round the loop.
void AnimationClip::FireAnimationEvents(float from, float to, Orlim::Component& component, const AnimatorStateInfo* stateInfo,
                                        const AnimatorClipInfo* clipInfo, bool startInclusive, bool reverse)
{
    if (from == to)
        return;
    // Taken once, so a handler that keeps adding events can't make the loops run on without end.
    // The separate test against the live size covers handlers that remove some.
    const size_t count = m_Events.size();
    // Handlers may add or remove events: every step rereads the live list, and a
    // copy is fired so the handler never sees its own event move under it.
    auto fire = [&](size_t i) {
        AnimationEvent event = m_Events[i];
        FireEvent(event, component, nullptr, stateInfo, clipInfo);
    };
    if (!reverse)
    {
        if (to > from)
        {
            for (size_t i = 0; i < count && i < m_Events.size(); ++i)
            {
                const float t = m_Events[i].time;
                // The times are sorted, so no later event can lie within the step.
                if (t > to)
                    break;
                if (t > from || (startInclusive && t >= from))
                    fire(i);
            }
        }
        else
        {
            // Wrapped forwards: from 0.9 to 0.2, the events after 0.9 fire first and then those
            // before 0.2 from the start of the clip, which keeps the playing order.
            for (size_t i = 0; i < count && i < m_Events.size(); ++i)
                if (m_Events[i].time > from)
                    fire(i);
            for (size_t i = 0; i < count && i < m_Events.size(); ++i)
                if (m_Events[i].time < to)
                    fire(i);
        }
        return;
    }
    if (from > to)
    {
        // The test comes before the decrement, so the unsigned index runs from count - 1 down to 0
        // and stops without wrapping.
        for (size_t i = count; i-- > 0;)
        {
            if (i >= m_Events.size())
                continue;
            const float t = m_Events[i].time;
            // Mirrors the forward step: going from 1.0 to 0.5 includes an event at 0.5, and one at
            // 1.0 only with startInclusive.
            if (to <= t && (t < from || (startInclusive && t <= from)))
                fire(i);
            // Uses the time read before firing, so the test holds even if the handler has changed
            // the list.
            if (t <= to)
                break;
        }
    }
    else
    {
        // Wrapped backwards: from 0.1 to 0.8, the events below 0.1 fire first, latest to earliest,
        // and then those above 0.8 from the end of the clip downwards.
        for (size_t i = count; i-- > 0;)
            if (i < m_Events.size() && m_Events[i].time < from)
                fire(i);
        for (size_t i = count; i-- > 0;)
            if (i < m_Events.size() && m_Events[i].time > to)
                fire(i);
    }
}

// --- Statistics and compression ------------------------------------------------------------

void AnimationClip::GetStats(AnimationClipStats& stats)
{
    stats = AnimationClipStats();
    stats.size = int(m_MuscleClipSize);
    if (m_MuscleClip == nullptr || m_MuscleClipSize == 0)
        return;
    // totalCurves counts single values while the counters per kind count bindings: one position,
    // one rotation and one float binding give 3 + 4 + 1 = 8. The attribute codes 1, 2 and 3 are
    // the same ones DeriveBindingsFromValueLayout assigns.
    for (const GenericBinding& binding : m_ClipBindingConstant.genericBindings)
    {
        if (binding.classID == ClassID(Transform))
        {
            if (binding.attribute == 1)
                ++stats.positionCurves, stats.totalCurves += 3;
            else if (binding.attribute == 2)
                ++stats.rotationCurves, stats.totalCurves += 4;
            else if (binding.attribute == 3)
                ++stats.scaleCurves, stats.totalCurves += 3;
            // Transform bindings have added their values already; going on would count them once
            // more below.
            continue;
        }
        if (binding.isPPtrCurve)
            ++stats.pptrCurves;
        else if (OrlimEngine::Animation::IsMuscleBinding(binding))
            ++stats.muscleCurves;
        else
            ++stats.genericCurves;
        ++stats.totalCurves;
    }
    // These three numbers come from the packed clip, split by how its values are stored, and not
    // from the bindings.
    if (const kinetra::animation::Clip* clip = m_MuscleClip->m_Clip.Get())
    {
        stats.constantCurves = int(clip->m_ConstantClip.dataSize);
        stats.denseCurves = int(clip->m_DenseClip.m_CurveCount);
        stats.streamCurves = int(clip->m_StreamedClip.curveCount);
    }
}

void AnimationClip::CompressCurves(dynamic_array<CompressedAnimationCurve>& compressed)
{
    compressed.resize_initialized(m_RotationCurves.size());
    bool warned = false;
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        const QuaternionCurve& record = m_RotationCurves[i];
        // Only key 0 is looked at, as the earliest one, and the small threshold lets times pass
        // that are negative merely by rounding. One message per call is enough, however many
        // curves are affected.
        if (!warned && record.curve.GetKeyCount() > 0 && record.curve.GetKey(0).time < -0.00001f)
        {
            warned = true;
            DebugStringToFile(Format("Animation Clip %s contains negative time keys. This may cause your animation to look wrong, as negative time keys "
                                     "are not supported in compressed animation clips!",
                                     GetName())
                                  .c_str(), 0, LogSourceFile(__FILE__), __LINE__, kLogMessage, GetInstanceID());
        }
        compressed[i].CompressQuatCurve(record.path, record.curve);
    }
}

void AnimationClip::DecompressCurves(const dynamic_array<CompressedAnimationCurve>& compressed)
{
    // Replaces the rotation curves entirely, so an empty input empties the list. The caller must
    // first know that the data was really there.
    m_RotationCurves.resize_initialized(compressed.size());
    for (size_t i = 0; i < compressed.size(); ++i)
        compressed[i].DecompressQuatCurve(m_RotationCurves[i].path, m_RotationCurves[i].curve);
}

// --- Stored form ------------------------------------------------------------------------

void AnimationClip::RenameOldMotionCurves()
{
    static const char* const kOld[] = {"MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x", "MotionQ.y", "MotionQ.z", "MotionQ.w"};
    for (FloatCurve& record : m_FloatCurves)
    {
        if (record.classID != ClassID(Animator))
            continue;
        for (const char* name : kOld)
            if (record.attribute == name)
            {
                // Skips the six characters of Motion and puts Root before the rest: MotionT.x
                // becomes RootT.x and MotionQ.w becomes RootQ.w.
                record.attribute = std::string("Root") + (name + 6);
                break;
            }
    }
}

// Rebuilds generic bindings from the value layout inside the blob and appends them to the list. A
// clip without a blob, or whose layout is missing or empty, keeps its bindings as they are.
void AnimationClip::DeriveBindingsFromValueLayout()
{
    const kinetra::animation::Clip* clip = m_MuscleClip != nullptr ? m_MuscleClip->m_Clip.Get() : nullptr;
    const kinetra::ValueArrayConstant* layout = clip != nullptr ? clip->m_Binding.Get() : nullptr;
    if (layout == nullptr || layout->m_Count == 0 || layout->m_ValueArray.IsNull())
        return;
    const uint32_t positionX = kinetra::CRCKey(kinetra::ePositionX);
    const uint32_t quaternionX = kinetra::CRCKey(kinetra::eQuaternionX);
    const uint32_t scaleX = kinetra::CRCKey(kinetra::eScaleX);
    const kinetra::ValueConstant* values = layout->m_ValueArray.Get();
    for (uint32_t i = 0; i < layout->m_Count;)
    {
        GenericBinding binding;
        const uint32_t type = values[i].m_TypeID;
        // An x value opens the run of a whole channel, and the index then jumps over the rest of
        // it. Three position values, four quaternion values and one other value are eight entries
        // but three bindings, found at indices 0, 3 and 7. This relies on the components of a
        // channel being stored side by side, x first.
        if (type == positionX || type == quaternionX || type == scaleX)
        {
            binding.path = values[i].m_ID;
            binding.attribute = type == positionX ? 1 : (type == quaternionX ? 2 : 3);
            binding.classID = ClassID(Transform);
            i += type == quaternionX ? 4 : 3;
        }
        else
        {
            // For a single value m_ID is the attribute, whereas in a transform run it is the path.
            binding.attribute = values[i].m_ID;
            binding.classID = ClassID(Animator);
            i += 1;
        }
        m_ClipBindingConstant.genericBindings.push_back(binding);
    }
}

// The form not in use is transferred as an empty list, so an uncompressed clip still has both
// fields in its stream. The choice hangs on m_Compressed, which must therefore have been
// transferred before this runs.
template<class TransferFunction>
void AnimationClip::TransferRotationCurves(TransferFunction& transfer)
{
    if (!m_Compressed)
    {
        transfer.Transfer(m_RotationCurves, "m_RotationCurves", kHideMetaFlag);
        dynamic_array<CompressedAnimationCurve> unused(kMemTempAlloc);
        transfer.Transfer(unused, "m_CompressedRotationCurves", kHideMetaFlag);
        return;
    }
    QuaternionCurves unused(kMemTempAlloc);
    transfer.Transfer(unused, "m_RotationCurves", kHideMetaFlag);
    if ((transfer.GetFlags() & kDontTransferCompressedRotations) != 0)
        return;
    dynamic_array<CompressedAnimationCurve> compressed(kMemTempAlloc);
    // Only a real writer needs the compressed data: a reader fills the list from the stream, and
    // ProxyTransfer just declares the field.
    if constexpr (!TransferFunction::IsReading() && !std::is_same_v<TransferFunction, ProxyTransfer>)
        CompressCurves(compressed);
    transfer.Transfer(compressed, "m_CompressedRotationCurves", kHideMetaFlag);
    if constexpr (TransferFunction::IsReading())
    {
        // DidReadLastProperty speaks of the transfer just above, so no other may come between.
        // Without this check a stream lacking the field would empty m_RotationCurves.
        bool present = true;
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
            present = transfer.DidReadLastProperty();
        if (present)
            DecompressCurves(compressed);
    }
}

template<class TransferFunction>
void AnimationClip::TransferMuscleClip(TransferFunction& transfer)
{
    // The clip's allocator travels in the user data while the blob is transferred, so that nested
    // records can be placed beside it. The former value is put back at the end, since the transfer
    // goes on to other fields.
    void* previous = transfer.GetUserData();
    transfer.SetUserData(static_cast<kinetra::memory::Allocator*>(&m_ClipAllocator));
    transfer.Transfer(m_MuscleClipSize, "m_MuscleClipSize");
    if constexpr (std::is_same_v<TransferFunction, ProxyTransfer>)
    {
        // Declaring the layout needs an object but not the clip's own, so m_MuscleClip stays as it
        // is.
        kinetra::animation::ClipMuscleConstant scratch;
        transfer.Transfer(scratch, "m_MuscleClip");
    }
    else
    {
        if (m_MuscleClip == nullptr)
        {
            // The stored size is a reservation hint only: never more than the rest of the
            // stream could unfold into (its arrays, plus the records' fixed parts).
            const size_t unfolded = BytesLeft(transfer) + sizeof(kinetra::animation::ClipMuscleConstant) + sizeof(kinetra::animation::Clip) +
                                    sizeof(kinetra::ValueArrayConstant) + 8 * 16;
            // With a stored size of 1000000 and 2000 bytes left, the reservation is 2000 plus the
            // fixed parts; a smaller stored size is used as it stands. A writer reserves nothing.
            const size_t reserve = std::min<size_t>(m_MuscleClipSize, unfolded);
            m_MuscleClip = MakeDefaultMuscleClip(uint32_t(TransferFunction::IsReading() ? reserve : 0));
        }
        if constexpr (!TransferFunction::IsReading())
        {
            // A writer supplies the records a blob lacks and keeps them.
            if (m_MuscleClip != nullptr && m_MuscleClip->m_Clip.IsNull())
                m_MuscleClip->m_Clip.Set(kinetra::memory::Construct<kinetra::animation::Clip>(m_ClipAllocator));
            if (m_MuscleClip != nullptr && !m_MuscleClip->m_Clip.IsNull() && m_MuscleClip->m_Clip->m_Binding.IsNull())
                m_MuscleClip->m_Clip->m_Binding.Set(kinetra::memory::Construct<kinetra::ValueArrayConstant>(m_ClipAllocator));
        }
        if (m_MuscleClip != nullptr)
            transfer.Transfer(*m_MuscleClip, "m_MuscleClip");
        if constexpr (TransferFunction::IsReading())
        {
            // Checked once the whole blob has been read. Reset discards what the read placed in
            // the allocator, so it must come before the default blob is built there; the other way
            // round, it would take the new one's memory too.
            if (m_MuscleClip != nullptr && !kinetra::IsValidClipMuscleConstant(m_MuscleClip, GetName()))
            {
                m_ClipAllocator.Reset();
                m_MuscleClip = MakeDefaultMuscleClip(0);
                m_MuscleClipSize = 0;
            }
        }
    }
    transfer.SetUserData(previous);
}

template<class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    // Remapping concerns object references, so it visits just these four fields, among them the
    // scripts of the float curves, and returns before the plain data.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_FloatCurves, "m_FloatCurves", kHideMetaFlag);
        transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kHideMetaFlag);
        transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
        transfer.Transfer(m_Events, "m_Events", kHideMetaFlag);
        return;
    }
    // These flags come first because the rotation curves branch on m_Compressed. The Align after
    // them brings the stream back to its boundary before the curve lists.
    transfer.Transfer(m_Legacy, "m_Legacy");
    transfer.Transfer(m_Compressed, "m_Compressed", kNotEditableMetaFlag);
    transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", kNotEditableMetaFlag);
    transfer.Align();
    TransferRotationCurves(transfer);
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", kHideMetaFlag);
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kHideMetaFlag);
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", kHideMetaFlag);
    transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kHideMetaFlag);
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_Bounds, "m_Bounds");
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Must follow the transfer of m_FloatCurves, which both the human test and the renaming go
        // through.
        if (transfer.IsVersionSmallerOrEqual(4) && !IsHumanMotion())
            RenameOldMotionCurves();
        // Up to version 5 the kind of clip is taken from m_AnimationType, where 1 means legacy,
        // and this overrides the m_Legacy transferred above.
        if (transfer.IsVersionSmallerOrEqual(5))
        {
            int animationType = 1;
            transfer.Transfer(animationType, "m_AnimationType");
            m_Legacy = animationType == 1;
        }
    }
    TransferMuscleClip(transfer);
    transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
    // Runs after the stored bindings are read, since it appends to that list.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        DeriveBindingsFromValueLayout();
    transfer.Transfer(m_Events, "m_Events", kHideMetaFlag);
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(AnimationClip)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(AnimationClip)

void RegisterClass_AnimationClip()
{
    // InitializeClass is handed over as a callback; running it is what registers the conversions
    // of old field names that reading older data depends on.
    RegisterInitializeClassCallback(AnimationClip::GetClassIDStatic(), &AnimationClip::RegisterClass, &AnimationClip::InitializeClass, nullptr,
                                    &AnimationClip::CleanupClass);
}
