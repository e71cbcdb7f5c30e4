#include "Runtime/Animation/Avatar.h"

#include <algorithm>
#include <limits>
#include <type_traits>
#include "Runtime/Animation/HumanTrait.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Serialize/Blobification/BlobWrite.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/blobvalidation.h"
#include "Runtime/kinetra/human/hand.h"
#include "Runtime/kinetra/human/human.h"
#include "Runtime/kinetra/math/axes.h"
#include "Runtime/kinetra/skeleton/skeleton.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(Avatar, false)

namespace
{
    // Degrees to radians as stored limits have it (bits 0x3C8EFA35).
    const float kAvatarDegToRad = 0.0174532924f;

    Quaternionf ToQuaternion(const math::float4& q) { return Quaternionf(q.x, q.y, q.z, q.w); }
    math::float4 ToFloat4(const Quaternionf& q) { return math::float4(q.x, q.y, q.z, q.w); }

    const kinetra::human::Human* AvatarHuman(const kinetra::animation::AvatarConstant* constant)
    {
        if (constant == nullptr || constant->m_Human.IsNull())
            return nullptr;
        const kinetra::human::Human* human = constant->m_Human.Get();
        return !human->m_Skeleton.IsNull() && human->m_Skeleton->m_Count != 0 ? human : nullptr;
    }

    // Bytes a reader still holds: a stored size far beyond what they can unfold into is
    // no reason to reserve it.
    template<class TransferFunction>
    size_t AvatarBytesLeft(TransferFunction& transfer)
    {
        if constexpr (TransferFunction::IsReading())
        {
            auto& cache = transfer.GetCachedReader();
            return cache.GetPosition() <= cache.GetMaximumPosition() ? cache.GetMaximumPosition() - cache.GetPosition() : 0;
        }
        else
            return std::numeric_limits<size_t>::max() / 4;
    }
}

Avatar::Avatar(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_AvatarAllocator(4096), m_Avatar(nullptr), m_AvatarSize(0), m_ObjectUsers(this, kMemDynamicArray)
{
}

Avatar::~Avatar()
{
    m_ObjectUsers.Clear();
    m_TOS.clear();
    ReleaseConstant();
}

void Avatar::ReleaseConstant()
{
    m_AvatarAllocator.Reset();
    m_Avatar = nullptr;
}

kinetra::animation::AvatarConstant* CopyBlob(const kinetra::animation::AvatarConstant& constant, kinetra::memory::Allocator& allocator, size_t& size)
{
    return CopyBlobInto(const_cast<kinetra::animation::AvatarConstant&>(constant), size, false,
                        [&allocator](size_t bytes) { return allocator.Allocate(bytes, 16); });
}

void Avatar::SetAsset(const kinetra::animation::AvatarConstant* constant, const TOSVector& tos)
{
    ReleaseConstant();
    size_t size = 0;
    if (constant != nullptr)
        m_Avatar = CopyBlob(*constant, m_AvatarAllocator, size);
    m_AvatarSize = uint32_t(size);
    if (&tos != &m_TOS)
        m_TOS = tos;
    NotifyObjectUsers(kDidModifyAvatar);
}

// --- Queries ---------------------------------------------------------------------

bool Avatar::IsHuman() const { return AvatarHuman(m_Avatar) != nullptr; }

bool Avatar::HasRootMotion() const { return m_Avatar != nullptr && m_Avatar->m_RootMotionBoneIndex != -1; }

float Avatar::GetHumanScale() const
{
    const kinetra::human::Human* human = AvatarHuman(m_Avatar);
    return human != nullptr ? human->m_Scale : 1.0f;
}

float Avatar::GetLeftFeetBottomHeight() const
{
    const kinetra::human::Human* human = AvatarHuman(m_Avatar);
    return human != nullptr ? kinetra::human::HumanGetFootHeight(human, true) : 0.0f;
}

float Avatar::GetRightFeetBottomHeight() const
{
    const kinetra::human::Human* human = AvatarHuman(m_Avatar);
    return human != nullptr ? kinetra::human::HumanGetFootHeight(human, false) : 0.0f;
}

math::Axes* Avatar::FindAxes(int humanId) const
{
    const kinetra::human::Human* human = AvatarHuman(m_Avatar);
    const int node = HumanTrait::GetBoneId(*this, humanId);
    if (human == nullptr || node < 0)
        return nullptr;
    kinetra::skeleton::Skeleton* skeleton = const_cast<kinetra::skeleton::Skeleton*>(human->m_Skeleton.Get());
    if (uint32_t(node) >= skeleton->m_Count)
        return nullptr;
    const int32_t axes = skeleton->m_Node[uint32_t(node)].m_AxesId;
    if (axes < 0 || uint32_t(axes) >= skeleton->m_AxesCount)
        return nullptr;
    return &skeleton->m_AxesArray[uint32_t(axes)];
}

float Avatar::GetAxisLength(int humanId) const
{
    const math::Axes* axes = FindAxes(humanId);
    return axes != nullptr ? axes->m_Length : 0.0f;
}

Quaternionf Avatar::GetPreRotation(int humanId) const
{
    const math::Axes* axes = FindAxes(humanId);
    return axes != nullptr ? ToQuaternion(math::normalizeFast(axes->m_PreQ)) : Quaternionf(0, 0, 0, 1);
}

Quaternionf Avatar::GetPostRotation(int humanId) const
{
    const math::Axes* axes = FindAxes(humanId);
    return axes != nullptr ? ToQuaternion(math::normalizeFast(axes->m_PostQ)) : Quaternionf(0, 0, 0, 1);
}

Vector3f Avatar::GetLimitSign(int humanId) const
{
    const math::Axes* axes = FindAxes(humanId);
    return axes != nullptr ? Vector3f(axes->m_Sgn.x, axes->m_Sgn.y, axes->m_Sgn.z) : Vector3f(1, 1, 1);
}

Quaternionf Avatar::GetZYPostQ(int humanId, const Quaternionf& parentQ, const Quaternionf& q) const
{
    const math::Axes* axes = FindAxes(humanId);
    if (axes == nullptr)
        return Quaternionf(0, 0, 0, 1);
    const math::float4 p = ToFloat4(parentQ);
    const math::float4 local = math::normalizeFast(math::quatMul(math::quatConj(p), ToFloat4(q)));
    math::float4 dof = kinetra::skeleton::AxesToDoF(*axes, local);
    // Drop the roll about the bone's own axis: only the two swings remain.
    dof.x = 0.0f;
    const math::float4 u = math::quatMul(kinetra::skeleton::DoFToAxes(*axes, dof), axes->m_PostQ);
    return ToQuaternion(math::normalizeFast(math::normalizeFast(math::quatMul(p, u))));
}

Quaternionf Avatar::GetZYRoll(int humanId, const Vector3f& uvw) const
{
    const math::Axes* axes = FindAxes(humanId);
    if (axes == nullptr)
        return Quaternionf(0, 0, 0, 1);
    // The type 1 composition without pre- or post-rotation, whatever the record's type:
    // with identity frames the conversion's last step is the second normalisation.
    math::Axes frameless = *axes;
    frameless.m_Type = 1;
    frameless.m_PreQ = math::quatIdentity();
    frameless.m_PostQ = math::quatIdentity();
    return ToQuaternion(kinetra::skeleton::DoFToAxes(frameless, math::float4(uvw.x, uvw.y, uvw.z, 0.0f)));
}

// --- Adjustments -------------------------------------------------------------------

void Avatar::SetParameter(int parameterId, float value)
{
    if (m_Avatar == nullptr || m_Avatar->m_Human.IsNull())
        return;
    kinetra::human::Human* human = m_Avatar->m_Human.Get();
    float* const parameters[] = {&human->m_ArmTwist, &human->m_ForeArmTwist, &human->m_UpperLegTwist, &human->m_LegTwist,
                                 &human->m_ArmStretch, &human->m_LegStretch, &human->m_FeetSpacing};
    if (uint32_t(parameterId) < sizeof(parameters) / sizeof(parameters[0]))
        *parameters[parameterId] = value;
}

void Avatar::SetMuscleMinMax(int muscleId, float minimum, float maximum)
{
    const int bone = HumanTrait::BoneFromMuscle(muscleId);
    math::Axes* axes = FindAxes(bone);
    if (axes == nullptr)
        return;
    for (int dof = 0; dof < 3; ++dof)
    {
        if (HumanTrait::MuscleFromBone(bone, dof) != muscleId)
            continue;
        axes->m_Limit.m_Min[dof] = minimum * kAvatarDegToRad;
        axes->m_Limit.m_Max[dof] = maximum * kAvatarDegToRad;
        return;
    }
}

// --- Life cycle ----------------------------------------------------------------------

void Avatar::NotifyObjectUsers(const MessageIdentifier& message)
{
    m_ObjectUsers.SendMessage(message);
}

void Avatar::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    NotifyObjectUsers(kDidModifyAvatar);
}

void Avatar::MainThreadCleanup()
{
    NotifyObjectUsers(kDidModifyAvatar);
    Super::MainThreadCleanup();
}

void Avatar::CheckConsistency()
{
    Super::CheckConsistency();
    if (AvatarHuman(m_Avatar) == nullptr)
        return;
    const kinetra::skeleton::Skeleton* humanSkeleton = m_Avatar->m_Human->m_Skeleton.Get();
    const uint32_t count = humanSkeleton->m_Count;
    if (m_Avatar->m_HumanSkeletonIndexCount == count)
        return;
    m_Avatar->m_HumanSkeletonIndexCount = count;
    int32_t* indices = static_cast<int32_t*>(m_AvatarAllocator.Allocate(size_t(count) * 4, 4));
    m_Avatar->m_HumanSkeletonIndexArray.Set(indices);
    if (indices == nullptr)
    {
        // The count says what the array should hold; users see no array at all.
        m_Avatar->m_HumanSkeletonIndexCount = 0;
        return;
    }
    if (!m_Avatar->m_AvatarSkeleton.IsNull())
        kinetra::skeleton::SkeletonBuildIndexArray(indices, humanSkeleton, m_Avatar->m_AvatarSkeleton.Get());
    else
        std::fill(indices, indices + count, -1);
}

// --- Stored form ------------------------------------------------------------------------

template<class TransferFunction>
void Avatar::TransferAvatarConstant(TransferFunction& transfer)
{
    transfer.Transfer(m_AvatarSize, "m_AvatarSize");
    if constexpr (std::is_same_v<TransferFunction, ProxyTransfer>)
    {
        kinetra::animation::AvatarConstant scratch;
        transfer.Transfer(scratch, "m_Avatar");
        return;
    }
    else
    {
        if (m_Avatar == nullptr)
        {
            if constexpr (TransferFunction::IsReading())
            {
                // The stored size is a reservation hint only: never beyond what the rest of
                // the stream can unfold into.
                const size_t unfolded = 2 * AvatarBytesLeft(transfer) + 4096;
                m_AvatarAllocator.Reserve(std::min<size_t>(m_AvatarSize, unfolded));
            }
            m_Avatar = kinetra::memory::Construct<kinetra::animation::AvatarConstant>(m_AvatarAllocator, 16);
        }
        if (m_Avatar == nullptr)
            return;
        transfer.Transfer(*m_Avatar, "m_Avatar");
        if constexpr (TransferFunction::IsReading())
        {
            // A damaged constant is dropped whole: nothing may index through it.
            if (!kinetra::IsValidAvatarConstant(m_Avatar, GetName()))
            {
                ReleaseConstant();
                m_AvatarSize = 0;
            }
        }
    }
}

template<class TransferFunction>
void Avatar::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    else
    {
        void* previous = transfer.GetUserData();
        transfer.SetUserData(static_cast<kinetra::memory::Allocator*>(&m_AvatarAllocator));
        TransferAvatarConstant(transfer);
        transfer.Transfer(m_TOS, "m_TOS");
        transfer.SetUserData(previous);
    }
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Avatar)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(Avatar)

void RegisterClass_Avatar()
{
    RegisterInitializeClassCallback(Avatar::GetClassIDStatic(), &Avatar::RegisterClass, nullptr, nullptr, nullptr);
}
