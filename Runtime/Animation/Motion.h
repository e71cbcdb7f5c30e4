/*
 * Leaves duration, speed and looping for concrete motions to answer, and handles the user links
 * itself. AddObjectUser and AddSelfToDependencies both link a list to m_ObjectUsers,
 * NotifyObjectUsers sends a message through those links, and MainThreadCleanup clears them.
 */
#pragma once

// The abstract animation asset. It keeps the objects that use it (animators,
// controllers, override controllers) and tells them when it changes.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/UserList.h"
#include "Runtime/Utilities/dynamic_array.h"

class AnimationClip;
struct MessageIdentifier;

class Motion : public NamedObject
{
    ORLIM_DECLARE_OBJECT_CLASS(Motion, NamedObject, 207)
public:
    Motion(MemLabelId label, ObjectCreationMode mode);

    virtual float GetAverageDuration() = 0;
    virtual float GetAverageAngularSpeed() = 0;
    virtual Vector3f GetAverageSpeed() = 0;
    virtual float GetApparentSpeed() = 0;
    virtual bool IsLooping() = 0;
    virtual bool IsHumanMotion() = 0;
    virtual bool IsLegacy() = 0;
    virtual void AddSelfToDependencies(UserList& dependencies);
    virtual dynamic_array<PPtr<AnimationClip> > GetAnimationClips() = 0;

    void MainThreadCleanup() override;
    // Empty, as the user list is already cleared in MainThreadCleanup.
    void ThreadedCleanup() {}

    void NotifyObjectUsers(const MessageIdentifier& message);
    void AddObjectUser(UserList& user);
    const UserList& GetObjectUsers() const { return m_ObjectUsers; }

    template<class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

protected:
    // Constructed with this motion as its owner; derived classes can reach it directly.
    UserList m_ObjectUsers;
};
