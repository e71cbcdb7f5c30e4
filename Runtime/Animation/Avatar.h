#pragma once

// The asset that tells the animation core how a character's hierarchy is seen: its
// skeleton and rest poses, the humanoid mapping when there is one, the root-motion
// bone and the node paths, all in one relocatable constant the asset owns.

#include <cstdint>
#include "Runtime/Animation/TableOfStrings.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/UserList.h"
#include "Runtime/kinetra/memory/chainedallocator.h"

namespace kinetra { namespace animation { struct AvatarConstant; } }
namespace math { struct Axes; }
struct MessageIdentifier;

class Avatar : public NamedObject
{
    ORLIM_DECLARE_OBJECT_CLASS(Avatar, NamedObject, 90)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    Avatar(MemLabelId label, ObjectCreationMode mode);
    ~Avatar() override;

    // Copies both; the caller keeps what it passed, which must not live in this avatar.
    void SetAsset(const kinetra::animation::AvatarConstant* constant, const TOSVector& tos);
    kinetra::animation::AvatarConstant* GetAsset() { return m_Avatar; }
    const kinetra::animation::AvatarConstant* GetAsset() const { return m_Avatar; }
    const TOSVector& GetTOS() const { return m_TOS; }
    uint32_t GetAvatarSize() const { return m_AvatarSize; }

    bool IsValid() const { return m_Avatar != nullptr; }
    bool IsHuman() const;
    bool HasRootMotion() const;
    float GetHumanScale() const;
    float GetLeftFeetBottomHeight() const;
    float GetRightFeetBottomHeight() const;
    float GetAxisLength(int humanId) const;
    Quaternionf GetPreRotation(int humanId) const;
    Quaternionf GetPostRotation(int humanId) const;
    Vector3f GetLimitSign(int humanId) const;
    Quaternionf GetZYPostQ(int humanId, const Quaternionf& parentQ, const Quaternionf& q) const;
    Quaternionf GetZYRoll(int humanId, const Vector3f& uvw) const;

    // In place on the shared constant; users are not told.
    void SetParameter(int parameterId, float value);
    void SetMuscleMinMax(int muscleId, float minimum, float maximum);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void ThreadedCleanup() {}
    void CheckConsistency() override;

    void NotifyObjectUsers(const MessageIdentifier& message);
    void AddObjectUser(UserListNode& user) { m_ObjectUsers.AddUser(user); }
    void AddObjectUser(UserList& user) { m_ObjectUsers.AddUser(user); }
    const UserList& GetObjectUsers() const { return m_ObjectUsers; }

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    template<class TransferFunction> void TransferAvatarConstant(TransferFunction& transfer);
    void ReleaseConstant();
    // The axes record of a human bone, null when it has none.
    math::Axes* FindAxes(int humanId) const;

    kinetra::memory::ChainedAllocator m_AvatarAllocator;
    kinetra::animation::AvatarConstant* m_Avatar;
    TOSVector m_TOS;
    uint32_t m_AvatarSize;
    UserList m_ObjectUsers;
};

// One contiguous, relocatable copy of the constant placed in the allocator (null when
// it cannot supply the block); size receives the copy's length in either case.
kinetra::animation::AvatarConstant* CopyBlob(const kinetra::animation::AvatarConstant& constant, kinetra::memory::Allocator& allocator, size_t& size);
