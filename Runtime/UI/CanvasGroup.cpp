/*
 * Holds the settings of a canvas group and tells the transform subtree when they change. Setters,
 * loading and a change of parent all end in SendCanvasGroupChanged. The message carries no values,
 * so a receiver has to read the groups above it again.
 */
#include "Runtime/UI/CanvasGroup.h"
#include <algorithm>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace UI
{
ORLIM_IMPLEMENT_OBJECT_CLASS(CanvasGroup, true)

namespace
{
    void OnGroupTransformParentChanged(Object* receiver, int, MessageData&)
    {
        // The groups above the subtree are other ones now.
        static_cast<CanvasGroup*>(receiver)->SendCanvasGroupChanged();
    }

    // Takes 1.5 to 1 and -0.2 to 0. NaN ends as 1, because both comparisons with it are false and
    // std::min then returns its first argument.
    float ClampAlpha(float alpha) { return alpha < 0.0f ? 0.0f : std::min(1.0f, alpha); }
}

CanvasGroup::CanvasGroup(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_Alpha(1.0f)
    , m_Interactable(true)
    , m_BlocksRaycasts(true)
    , m_IgnoreParentGroups(false)
{
}

CanvasGroup::~CanvasGroup() { ThreadedCleanup(); }

void CanvasGroup::InitializeClass()
{
    Orlim::GameObject::RegisterMessageHandler(kClassID, kTransformParentChanged, &OnGroupTransformParentChanged, 0);
}

template<class TransferFunction>
void CanvasGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The order and the names of these calls define the serialized form, so changing either
    // affects data already saved.
    transfer.Transfer(m_Alpha, "m_Alpha", kDontAnimate);
    transfer.Transfer(m_Interactable, "m_Interactable", kDontAnimate);
    transfer.Transfer(m_BlocksRaycasts, "m_BlocksRaycasts", kDontAnimate);
    transfer.Transfer(m_IgnoreParentGroups, "m_IgnoreParentGroups", kDontAnimate);
    transfer.Align();
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(CanvasGroup)

void CanvasGroup::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Not for a mode with both the loaded-from-disk and the instantiated bits.
    const int kLoadedAndInstantiated = 0x1 | kInstantiateOrCreateFromCodeAwakeFromLoad;
    if ((mode & kLoadedAndInstantiated) != kLoadedAndInstantiated)
        SendCanvasGroupChanged();
}

void CanvasGroup::CheckConsistency()
{
    Super::CheckConsistency();
    // Serialized data can hold any number, so the range is restored here. This writes the field
    // directly and sends no message.
    m_Alpha = ClampAlpha(m_Alpha);
}

void CanvasGroup::SetAlpha(float alpha)
{
    // Compared before clamping: 1.5 against a stored 1 is a change that tells the subtree again.
    if (alpha == m_Alpha)
        return;
    // The field is stored before the message goes out, since receivers read it back from the
    // group.
    m_Alpha = ClampAlpha(alpha);
    SendCanvasGroupChanged();
}

// Shared by the three switches: it takes the member by reference and, like SetAlpha, broadcasts
// only on a change.
void CanvasGroup::SetFlag(bool& flag, bool value)
{
    if (flag == value)
        return;
    flag = value;
    SendCanvasGroupChanged();
}

void CanvasGroup::SetInteractable(bool interactable) { SetFlag(m_Interactable, interactable); }
void CanvasGroup::SetBlocksRaycasts(bool blocksRaycasts) { SetFlag(m_BlocksRaycasts, blocksRaycasts); }
void CanvasGroup::SetIgnoreParentGroups(bool ignore) { SetFlag(m_IgnoreParentGroups, ignore); }

void CanvasGroup::SendCanvasGroupChanged()
{
    Orlim::GameObject* gameObject = GetGameObjectPtr();
    // An inactive object stays silent. What was set meanwhile is announced when the group is added
    // to its manager, which sends the message again.
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    Transform* transform = static_cast<Transform*>(gameObject->QueryComponentTransform());
    // The broadcast travels through the transform hierarchy, so without a transform there is no
    // subtree to tell.
    if (transform == nullptr)
        return;
    MessageData data;
    transform->BroadcastMessageAny(kCanvasGroupChanged, data);
}

void RegisterClass_CanvasGroup()
{
    RegisterInitializeClassCallback(CanvasGroup::GetClassIDStatic(), &CanvasGroup::RegisterClass, &CanvasGroup::InitializeClass, nullptr,
                                    &CanvasGroup::CleanupClass);
}
}

void RegisterClass_CanvasGroup() { UI::RegisterClass_CanvasGroup(); }
