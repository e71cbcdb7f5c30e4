/*
 * Keeps a game object's component list, its activity and its messages, and repairs all three after
 * a load. Each list entry pairs a class ID with a pointer; look-ups and delivery go by the ID, so
 * it must match the component. Activity is cached, with 255 for not computed, and a change walks
 * the transform children, queues components and wakes them afterwards. Message handlers need an
 * order at start-up: InitializeMessageIdentifiers, the classes' registrations, then
 * InitializeMessageHandlers. Component code called from here may change the list or destroy the
 * game object, which is why loops re-read the count.
 */
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PersistentObjectStore.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/ComponentRequirement.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

namespace Orlim
{
    ORLIM_IMPLEMENT_OBJECT_CLASS(GameObject, false)
    ORLIM_IMPLEMENT_OBJECT_CLASS(Component, false)

    MessageHandler* GameObject::s_MessageHandler = nullptr;
    // Optional hook: InvokeDestroyedCallback does nothing while it is null.
    GameObject::DestroyedCallbackFunction* GameObject::s_GameObjectDestroyedCallback = nullptr;
    // Called on a rename and again from AwakeFromLoad, because Transfer writes a loaded name
    // straight into m_Name without passing through SetName.
    GameObject::SetGONameCallbackFunction* GameObject::s_SetGONameCallback = nullptr;
    // Null until InitializeClass runs. UpdateActiveGONode tests for that, so game objects can
    // exist without the active lists.
    GameObjectManager* GameObjectManager::s_Instance = nullptr;

    namespace
    {
        // Class ID 17 has no row in the class table; CheckConsistency drops unavailable entries of
        // that class without an error message.
        enum { kMaxLayer = 31, kUnloadableLegacyClassID = 17 };
        const int kHideFlagsForForeignComponent = 61;

        // Filled by the component classes' initialisers, consumed by InitializeMessageHandlers.
        MessageForwarders* s_RegisteredMessageForwarders = nullptr;
        // Zero means not computed yet; see GetHighestGOComponentClassID.
        int highestGOComponentClassID = 0;

        // Compares exact IDs instead of walking the bases. RectTransform (224) is the one class in
        // the table derived from Transform (4); another one would have to be added here, or the
        // transform look-ups and repairs would pass it over.
        bool IsTransformClass(int classID) { return classID == ClassID(Transform) || classID == ClassID(RectTransform); }

        // Takes up to three strings; a format with fewer placeholders ignores the rest. Text
        // beyond 1023 characters is cut off, so long object names shorten a message and cannot
        // overrun the buffer.
        std::string Format(const char* format, const char* a, const char* b = "", const char* c = "")
        {
            char text[1024];
            snprintf(text, sizeof(text), format, a, b, c);
            return text;
        }

        // " (file '<path>')" while a file's objects are checked: a repair is told where the
        // damaged data came from.
        std::string CheckedFile()
        {
            std::string path;
            PersistentObjectStore* store = GetPersistentObjectStore();
            return store != nullptr && store->GetLoadingPathName(path) ? " (file '" + path + "')" : std::string();
        }

        // Makes room so that a class ID can index the forwarders directly. With the whole table
        // registered the highest component ID is 302, which gives 303 entries.
        // InitializeMessageIdentifiers must have created the vector before, since it is
        // dereferenced unchecked.
        void ResizeRegisteredForwarders(int classID)
        {
            const int highest = std::max(GameObject::GetHighestGOComponentClassID(), classID);
            s_RegisteredMessageForwarders->resize(highest + 1);
        }
    }

    // -----------------------------------------------------------------------
    // Game object

    GameObject::GameObject(MemLabelId label, ObjectCreationMode mode)
        : EditorExtension(label, mode)
        , m_Component(label)
        , m_Layer(0)
        , m_Tag(0)
        , m_IsActive(false)
        , m_IsActiveCached(255)
        , m_IsDestroying(false)
        , m_IsActivating(false)
        , m_SupportedMessages(0)
        , m_ActiveGONode(this)
    {
    }

    GameObject::~GameObject() { ThreadedCleanup(); }

    // Links both sides and does nothing else: no hide flags are copied, the component is not
    // awoken and no message goes out. The member overload below does all of that.
    void GameObject::AddComponentInternal(GameObject& gameObject, Component& component)
    {
        gameObject.m_Component.push_back(ComponentPair(component.GetClassID(), &component));
        component.m_GameObject = &gameObject;
    }

    // Links the component completely before waking it, because its AwakeFromLoad may already ask
    // for its game object or its siblings. The other components, and the new one itself, hear of
    // the addition afterwards through kDidAddComponent.
    void GameObject::AddComponentInternal(Component* component)
    {
        m_Component.push_back(ComponentPair(component->GetClassID(), component));
        component->SetHideFlags(GetHideFlags());
        component->m_GameObject = this;
        const int instanceID = GetInstanceID();
        // Taken before component code runs, so that IsStillThere can tell afterwards whether this
        // game object survived it.
        uint64_t removals = Object::GetInstanceIDMapRemovals();
        component->AwakeFromLoad(IsActive() ? kActivateAwakeFromLoad : kDefaultAwakeFromLoad);
        if (!Object::IsStillThere(this, instanceID, removals))
            return;

        MessageData data;
        data.SetData(component, Component::GetClassIDStatic());
        // False means that a handler destroyed this game object, so no member may be touched any
        // more. The same holds in RemoveComponentAtIndex.
        if (DeliverToComponents(kDidAddComponent, data))
            SetSupportedMessagesDirty();
    }

    // Drops the list entry alone: the component keeps its m_GameObject, and neither messages nor
    // the supported message mask are updated. Callers see to whatever they need of that
    // themselves.
    void GameObject::RemoveComponentEntryAt(int index)
    {
        m_Component.erase(m_Component.begin() + index);
    }

    // The full removal: the entry goes, the component loses its link, and the remaining components
    // are told. The component is not destroyed, so the caller still owns that step, as
    // EnsureUniqueTransform shows.
    void GameObject::RemoveComponentAtIndex(int index)
    {
        // Copied out first, since the erase moves the following entries into this place.
        Component* removed = m_Component[index].second;
        RemoveComponentEntryAt(index);
        if (removed != nullptr)
            removed->m_GameObject = nullptr;

        MessageData data;
        // The removed component is no longer in the list, so it does not receive this message; the
        // others get it as the data, or null if the entry was empty.
        data.SetData(removed, Component::GetClassIDStatic());
        if (DeliverToComponents(kDidRemoveComponent, data))
            SetSupportedMessagesDirty();
    }

    void GameObject::RemoveComponentFromGameObjectInternal(Component& component)
    {
        GameObject* gameObject = component.m_GameObject;
        if (gameObject == nullptr)
            return;
        const int index = gameObject->GetComponentIndex(&component);
        // The link may be one-sided: a component can name a game object whose list lacks it. The
        // back pointer is cleared in either case.
        if (index != -1)
            gameObject->RemoveComponentEntryAt(index);
        component.m_GameObject = nullptr;
    }

    // Overwrites an existing slot. The index is not checked, and the component's own m_GameObject
    // is left as it was.
    void GameObject::SetComponentAtIndexInternal(PPtr<Component> component, int index)
    {
        // A reference that cannot be had leaves an empty entry, which the consistency
        // check removes with its message, rather than reading through null.
        Component* resolved = component;
        if (resolved == nullptr)
        {
            m_Component[index] = ComponentPair(0, nullptr);
            return;
        }
        m_Component[index].first = resolved->GetClassID();
        m_Component[index].second = static_cast<Component*>(PreallocateObjectFromPersistentManager(component.GetInstanceID(), false));
    }

    void GameObject::SwapComponents(int index1, int index2)
    {
        std::swap(m_Component[index1], m_Component[index2]);
        // Re-enabling re-queues a behaviour, so its place in the update lists follows the new order.
        for (int index : { index1, index2 })
        {
            Component* component = m_Component[index].second;
            if (component == nullptr || !component->Is<Behaviour>())
                continue;
            Behaviour* behaviour = static_cast<Behaviour*>(component);
            // A disabled behaviour must be passed over, or the off and on pair below would enable
            // it.
            if (!behaviour->GetEnabled())
                continue;
            behaviour->SetEnabled(false);
            behaviour->SetEnabled(true);
        }
    }

    int GameObject::GetComponentIndex(const Component* component) const
    {
        for (size_t i = 0; i < m_Component.size(); ++i)
            if (m_Component[i].second == component)
                return static_cast<int>(i);
        return -1;
    }

    // Counts by recorded class ID, each match adding 1. A BoxCollider (65) counts for Collider
    // (56), for Component (2) and for its own ID.
    int GameObject::CountDerivedComponents(int classID) const
    {
        int count = 0;
        for (const ComponentPair& entry : m_Component)
            count += Object::ClassDerivesFrom(entry.first, classID);
        return count;
    }

    // Returns the first component, in list order, that derives from any class conflicting with
    // classID. Subclasses count, so a conflict with a base class covers the classes below it. Null
    // means that nothing stands in the way.
    Component* GameObject::FindConflictingComponentPtr(int classID) const
    {
        const ClassIDSet& conflicts = FindConflictingComponents(classID);
        if (conflicts.empty())
            return nullptr;
        for (const ComponentPair& entry : m_Component)
            for (int conflicting : conflicts)
                if (Object::ClassDerivesFrom(entry.first, conflicting))
                    return entry.second;
        return nullptr;
    }

    // Matches the very class only: asked for Collider (56), it passes over a BoxCollider (65),
    // which QueryComponentImplementation would return.
    Component* GameObject::QueryComponentExactTypeImplementation(int classID) const
    {
        for (const ComponentPair& entry : m_Component)
            if (entry.first == classID)
                return entry.second;
        return nullptr;
    }

    // Returns the first match in list order, so with several colliders the answer for Collider
    // depends on how the components are sorted.
    Component* GameObject::QueryComponentImplementation(int classID) const
    {
        for (const ComponentPair& entry : m_Component)
            if (Object::ClassDerivesFrom(entry.first, classID))
                return entry.second;
        return nullptr;
    }

    Component* GameObject::QueryComponentTransform() const
    {
        for (const ComponentPair& entry : m_Component)
            if (IsTransformClass(entry.first))
                return entry.second;
        return nullptr;
    }

    // -----------------------------------------------------------------------
    // Properties

    void GameObject::SetLayer(int layer)
    {
        // Compared unsigned: negative layers are refused too.
        if (static_cast<unsigned int>(layer) > kMaxLayer)
        {
            // As an unsigned number -1 becomes 4294967295 and ends up here. The old layer stays,
            // and no message goes out.
            ErrorString("A game object can only be in one layer. The layer needs to be in the range [0...31]");
            return;
        }
        m_Layer = static_cast<unsigned int>(layer);
        MessageData none;
        SendMessageAny(kLayerChanged, none);
    }

    void GameObject::SetTag(unsigned int tag)
    {
        m_Tag = static_cast<uint16_t>(tag);
        // Whether the tag is zero decides which of the manager's two lists holds the node, so a
        // change from 0 to another value has to move it.
        UpdateActiveGONode();
        // Tag changes go out as the layer message; there is no message of their own.
        MessageData none;
        SendMessageAny(kLayerChanged, none);
    }

    // Components carry the flags of their game object; AddComponentInternal copies them to those
    // added later.
    void GameObject::SetHideFlags(int flags)
    {
        Super::SetHideFlags(flags);
        for (size_t i = 0; i < m_Component.size(); ++i)
            if (Component* component = m_Component[i].second)
                component->SetHideFlags(flags);
    }

    void GameObject::SetName(const char* name)
    {
        m_Name.assign(name, GetMemoryLabel());
        if (s_SetGONameCallback != nullptr)
            s_SetGONameCallback(this);
    }

    void GameObject::Reset()
    {
        Super::Reset();
        m_Layer = 0;
        m_Tag = 0;
    }

    // Copies the object's own values, not its components. Nothing is sent and no component is
    // awoken.
    void GameObject::CopyProperties(GameObject& target) const
    {
        target.m_Layer = m_Layer;
        target.m_Tag = m_Tag;
        target.m_IsActive = m_IsActive;
        target.m_Name = m_Name;
        // Activity also depends on the target's own parent and on whether it is persistent, so the
        // cached state is not copied but marked as not computed.
        target.m_IsActiveCached = 255;
    }

    // -----------------------------------------------------------------------
    // Activity

    bool GameObject::RefreshActive() const
    {
        // Persistent objects (prefabs) are never active in hierarchy.
        bool active = m_IsActive && !IsPersistent();
        // The result so far is stored at once; it stands when there is no transform, no parent or
        // no game object on the parent.
        m_IsActiveCached = active ? 1 : 0;
        const Transform* transform = static_cast<const Transform*>(QueryComponentTransform());
        if (transform != nullptr && transform->GetParent() != nullptr)
        {
            if (const GameObject* parent = transform->GetParent()->GetGameObjectPtr())
            {
                // An object can be switched on itself and still be inactive here: under an
                // inactive parent the cache gets 0 while m_IsActive stays true, so the object
                // comes back together with its parent.
                active = active && parent->IsActive();
                m_IsActiveCached = active ? 1 : 0;
            }
        }
        return active;
    }

    // Answers from the m_IsActive flags alone, without the persistence test or the cache, so a
    // prefab can count as active. One cleared flag on the way up gives false; a parent transform
    // without a game object ends the walk with true.
    bool GameObject::IsActiveIgnoreImplicitPrefab() const
    {
        for (const GameObject* gameObject = this;;)
        {
            const Transform* transform = static_cast<const Transform*>(gameObject->QueryComponentTransform());
            if (transform == nullptr || transform->GetParent() == nullptr)
                return gameObject->m_IsActive;
            if (!gameObject->m_IsActive)
                return false;
            gameObject = transform->GetParent()->GetGameObjectPtr();
            if (gameObject == nullptr)
                return true;
        }
    }

    // Sets the flags of the whole subtree and leaves the cached states alone.
    // ActivateAwakeRecursively must follow: it compares those old states with the new flags to
    // find what really changed.
    void GameObject::MarkActiveRecursively(bool active)
    {
        if (Transform* transform = static_cast<Transform*>(QueryComponentTransform()))
            for (size_t i = 0; i < transform->GetChildren().size(); ++i)
                if (GameObject* child = transform->GetChild(static_cast<int>(i)).GetGameObjectPtr())
                    child->MarkActiveRecursively(active);
        m_IsActive = active;
    }

    // Recomputes the activity of this object and its subtree after a flag or a parent has changed.
    // Components that become active are collected in the queue, for the caller to wake; those that
    // become inactive are deactivated on the spot.
    void GameObject::ActivateAwakeRecursivelyInternal(DeactivateOperation operation, AwakeFromLoadQueue& queue)
    {
        // Set for the duration of the walk. Component code that switches this same object on or
        // off meanwhile is turned away here with an error, since a nested walk would work on
        // half-updated states.
        if (m_IsActivating)
        {
            ErrorStringWithInstanceID("GameObject is already being activated or deactivated.", GetInstanceID());
            return;
        }
        m_IsActivating = true;

        const uint8_t oldState = m_IsActiveCached;
        // An object whose state was never computed counts as changed, so its components are
        // handled even though no old state exists to compare with.
        bool changed = true;
        bool active;
        if (oldState == 255)
            active = IsActive();
        else
        {
            // The cache must be cleared first, or IsActive would hand back the old answer.
            // Example: the parent is switched off while this object's own flag was already false.
            // The old state is 0, the new one is 0 as well, so changed is false and its components
            // are left alone.
            m_IsActiveCached = 255;
            active = IsActive();
            changed = active != (oldState != 0);
        }

        // Children first. Component code may change the hierarchy: the count is re-read.
        // A damaged file's child link that never resolved is passed over.
        if (Transform* transform = static_cast<Transform*>(QueryComponentTransform()))
            for (size_t i = 0; i < transform->GetChildren().size(); ++i)
                if (Transform* childTransform = transform->GetChildren()[i])
                    if (GameObject* child = childTransform->GetGameObjectPtr())
                        child->ActivateAwakeRecursivelyInternal(operation, queue);

        if (changed)
        {
            for (size_t i = 0; i < m_Component.size(); ++i)
            {
                Component* component = m_Component[i].second;
                if (component == nullptr)
                    continue;
                // Waking is only queued, while Deactivate runs right here, with m_IsActivating
                // still set.
                if (active)
                {
                    component->m_GameObject = this;
                    queue.Add(*component);
                }
                else
                    component->Deactivate(operation);
            }
            if (active)
                UpdateActiveGONode();
            else
                m_ActiveGONode.RemoveFromList();
        }
        m_IsActivating = false;
    }

    // Call this after m_IsActive has been written. The walk finds changes by comparing the fresh
    // state with the cached one, so the cache must not be cleared by hand beforehand.
    void GameObject::ActivateAwakeRecursively(DeactivateOperation operation)
    {
        // The wake-up runs after the walk, so the code it calls may change activity freely.
        AwakeFromLoadQueue queue(kMemTempAlloc);
        ActivateAwakeRecursivelyInternal(operation, queue);
        queue.AwakeFromLoad(kActivateAwakeFromLoad, false);
    }

    void GameObject::Activate()
    {
        if (IsActive())
            return;
        // Under an inactive parent the flag is set, yet the recomputed state stays inactive, so no
        // component wakes until the parent is activated.
        m_IsActive = true;
        ActivateAwakeRecursively(kNormalDeactivate);
    }

    void GameObject::Deactivate(DeactivateOperation operation)
    {
        // Already inactive, by its own flag or through a parent: the components have nothing to
        // do, but the flag must still be cleared, or the object would come back with its parent.
        if (!IsActive())
        {
            m_IsActive = false;
            return;
        }
        m_IsActive = false;
        ActivateAwakeRecursively(operation);
    }

    void GameObject::SetSelfActive(bool active)
    {
        if (active)
            Activate();
        else
            Deactivate(kNormalDeactivate);
    }

    void GameObject::SetActiveRecursivelyDeprecated(bool active)
    {
        // The flags of the subtree are complete before the walk starts, so each object is judged
        // once, against its final state.
        MarkActiveRecursively(active);
        ActivateAwakeRecursively(kNormalDeactivate);
    }

    void GameObject::TransformParentHasChanged()
    {
        // Nobody asked since the last invalidation: the next IsActive computes it.
        if (m_IsActiveCached == 255)
            return;
        // The object's own flag is unchanged, but the new parent may be active where the old one
        // was not. The walk acts on the objects whose computed state differs, and a move between
        // two active parents wakes nothing.
        ActivateAwakeRecursively(kNormalDeactivate);
    }

    // Files this object under the list that fits its state: no list while inactive, the tagged
    // list for a tag other than 0, the plain active list otherwise.
    void GameObject::UpdateActiveGONode()
    {
        if (GameObjectManager::s_Instance == nullptr)
            return;
        if (!IsActive())
        {
            m_ActiveGONode.RemoveFromList();
            return;
        }
        GameObjectManager& manager = GetGameObjectManager();
        // Taken out before it is added again, because the node belongs to one list at a time and a
        // tag change moves it to the other.
        m_ActiveGONode.RemoveFromList();
        if (m_Tag != 0)
            manager.m_TaggedNodes.push_back(m_ActiveGONode);
        else
            manager.m_ActiveNodes.push_back(m_ActiveGONode);
    }

    // -----------------------------------------------------------------------
    // Messages

    bool GameObject::DeliverToComponents(const MessageIdentifier& message, MessageData& data)
    {
        // The count is re-read after every delivery: a handler may add or remove components.
        // An entry whose component could not be loaded has no receiver: it is skipped. A
        // handler that destroys this game object at once ends the delivery: the batch-delete
        // worker may free it at any moment after.
        const int instanceID = GetInstanceID();
        // Noted before the first handler runs, as the object cannot be asked about itself once a
        // handler has destroyed it.
        uint64_t removals = Object::GetInstanceIDMapRemovals();
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            // The recorded class ID selects the callback, so a wrong ID in the list would pass the
            // component to another class's handler. CheckConsistency refreshes the IDs after a
            // load for this reason.
            const int classID = m_Component[i].first;
            Component* component = m_Component[i].second;
            if (component == nullptr || !s_MessageHandler->HasMessageCallback(classID, message.messageID))
                continue;
            s_MessageHandler->HandleMessage(component, classID, message.messageID, data);
            if (!Object::IsStillThere(this, instanceID, removals))
                return false;
        }
        return true;
    }

    // Drops the result that tells whether this object survived. SetLayer, SetTag and the
    // component's own SendMessageAny therefore make this call their last step.
    void GameObject::SendMessageAny(const MessageIdentifier& message, MessageData& data)
    {
        DeliverToComponents(message, data);
    }

    // A registered callback is not enough: the handler is also asked whether this particular
    // component would take the message. The first yes ends the search.
    bool GameObject::WillHandleMessage(const MessageIdentifier& message)
    {
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            const int classID = m_Component[i].first;
            if (m_Component[i].second != nullptr && s_MessageHandler->HasMessageCallback(classID, message.messageID) &&
                s_MessageHandler->WillHandleMessage(m_Component[i].second, classID, message.messageID))
                return true;
        }
        return false;
    }

    // Builds the mask as the union of what the components report: with masks 1 and 4 the result is
    // 5.
    int GameObject::GetSupportedMessagesRecalculate()
    {
        m_SupportedMessages = 0;
        for (size_t i = 0; i < m_Component.size(); ++i)
            if (Component* component = m_Component[i].second)
                m_SupportedMessages |= component->CalculateSupportedMessages();
        return m_SupportedMessages;
    }

    // Recomputes the mask after the component list has changed and tells the components, but only
    // if the result differs from the old mask.
    void GameObject::SetSupportedMessagesDirty()
    {
        const int old = m_SupportedMessages;
        m_SupportedMessages = 0;
        // During destruction the mask stays 0 and no component is notified, since
        // WillDestroyGameObject has already told them that they are going away.
        if (m_IsDestroying)
            return;
        GetSupportedMessagesRecalculate();
        if (m_SupportedMessages == old || m_Component.empty())
            return;
        for (size_t i = 0; i < m_Component.size(); ++i)
            if (Component* component = m_Component[i].second)
                component->SupportedMessagesDidChange(m_SupportedMessages);
    }

    // Delivers to one object by its real class, passing over the game object and the other
    // components. Without a callback for the message nothing happens. The survival check of
    // DeliverToComponents is missing here, so the target may be gone on return.
    void SendMessageDirect(Object& target, const MessageIdentifier& message, MessageData& data)
    {
        MessageHandler& handler = GameObject::GetMessageHandler();
        const int classID = target.GetClassID();
        if (handler.HasMessageCallback(classID, message.messageID))
            handler.HandleMessage(&target, classID, message.messageID, data);
    }

    // Compares the parameter type registered for the message with the type of the data at hand; it
    // sends nothing.
    bool CheckMessageDataType(int messageID, MessageData& data)
    {
        return GameObject::GetMessageHandler().MessageIDToParameter(messageID) == data.type;
    }

    // -----------------------------------------------------------------------
    // Lifetime

    void GameObject::AwakeFromLoad(AwakeFromLoadMode mode)
    {
        Super::AwakeFromLoad(mode);
        // Neither the message mask nor the list membership is serialized, so both are rebuilt from
        // the loaded components, tag and activity.
        SetSupportedMessagesDirty();
        UpdateActiveGONode();
        if (s_SetGONameCallback != nullptr)
            s_SetGONameCallback(this);
    }

    void GameObject::WillDestroyGameObject()
    {
        // Set before any component is told, so that a component removed in response does not
        // trigger a recount of the message mask.
        m_IsDestroying = true;
        for (size_t i = 0; i < m_Component.size(); ++i)
            if (Component* component = m_Component[i].second)
                component->WillDestroyComponent();
    }

    void GameObject::RegisterDestroyedCallback(DestroyedCallbackFunction* callback) { s_GameObjectDestroyedCallback = callback; }
    void GameObject::RegisterSetGONameCallback(SetGONameCallbackFunction* callback) { s_SetGONameCallback = callback; }

    void GameObject::InvokeDestroyedCallback(GameObject* gameObject)
    {
        if (s_GameObjectDestroyedCallback != nullptr)
            s_GameObjectDestroyedCallback(gameObject);
    }

    // Leaves exactly one transform, in the first slot. Extra ones are merged into the kept one and
    // destroyed at once, and a missing one is created. Returns true only when exactly one was
    // there to begin with; merging, adding or refusing gives false. DetachExtraTransforms is the
    // variant for use during a load, where destroying at once would break objects that are not
    // checked yet.
    bool GameObject::EnsureUniqueTransform(bool preferPlainTransform, bool force)
    {
        int found = 0;
        int keptIndex = -1;
        bool mergedWithValues = false;
        for (int i = 0; i < static_cast<int>(m_Component.size());)
        {
            Component* component = m_Component[i].second;
            if (component == nullptr || !IsTransformClass(component->GetClassID()))
            {
                ++i;
                continue;
            }
            ++found;
            if (keptIndex == -1)
            {
                keptIndex = i++;
                continue;
            }
            // Reached at the first extra transform, before anything has been changed, so a
            // persistent object is left exactly as it was.
            if (!force && IsPersistent())
                return false;

            Component* kept = m_Component[keptIndex].second;
            if (mergedWithValues || component->GetClassID() == kept->GetClassID())
            {
                // Merged before it is removed: the merge moves the parent and children over, and
                // destroying the extra one first would leave them pointing at freed memory.
                MergeTransformComponents(*component, *kept, false);
                RemoveComponentAtIndex(i);
                DestroySingleObject(component);
            }
            else if (kept->GetClassID() == ClassID(RectTransform) && !preferPlainTransform)
            {
                MergeTransformComponents(*component, *kept, true);
                // After one merge of two different classes, further extras take the first branch
                // whatever their class is.
                mergedWithValues = true;
                RemoveComponentAtIndex(i);
                DestroySingleObject(component);
            }
            else
            {
                MergeTransformComponents(*kept, *component, true);
                mergedWithValues = true;
                RemoveComponentAtIndex(keptIndex);
                DestroySingleObject(kept);
                // Removing the earlier entry moved the winner down by one. For Transform,
                // MeshFilter, RectTransform the kept index is 0 and i is 2; without entry 0 the
                // rect transform sits at 1, which is i - 1, and i already points past it.
                keptIndex = i - 1;
            }
        }

        if (keptIndex > 0)
            std::swap(m_Component[keptIndex], m_Component[0]);
        if (found == 0)
        {
            ErrorStringWithInstanceID("Transform component could not be found on game object. Adding one!", GetInstanceID());
            // The unchecked add: no requirement checks, the new transform goes first.
            if (Object* transform = Object::Produce(ClassID(Transform), 0, GetMemoryLabel(), kObjectCreateRegisterLocked))
            {
                transform->Reset();
                AddComponentInternal(static_cast<Component*>(transform));
                // The add appends, so the new transform changes places with the first entry:
                // MeshFilter, Transform becomes Transform, MeshFilter.
                std::swap(m_Component[m_Component.size() - 1], m_Component[0]);
            }
        }
        return found == 1;
    }

    // Repairs the component list after a load, in an order where each step relies on the one
    // before. Duplicates go first, then entries whose object cannot be had; next the class IDs are
    // refreshed from the loaded objects, and the links back to this object are checked. The
    // transforms come last, once the list holds valid components of this object alone.
    void GameObject::CheckConsistency()
    {
        Super::CheckConsistency();
        const int context = GetInstanceID();

        // Duplicates: a null pointer counts as ID 0, so two nulls are duplicates.
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            for (size_t j = i + 1; j < m_Component.size();)
            {
                // After a removal j stays put, because the next entry has moved into its place. In
                // A, B, A, A the entry at 2 is removed twice, which leaves A, B.
                if (m_Component[i].second.GetInstanceID() != m_Component[j].second.GetInstanceID())
                {
                    ++j;
                    continue;
                }
                ErrorStringWithInstanceID(Format("Object %s (named '%s') has multiple entries of the same %s component. Removing it!",
                                                 GetClassName(), GetName(), Object::ClassIDToString(m_Component[i].first)),
                                          context);
                RemoveComponentEntryAt(static_cast<int>(j));
            }
        }

        for (size_t i = 0; i < m_Component.size();)
        {
            const int instanceID = m_Component[i].second.GetInstanceID();
            if (IsObjectAvailable(instanceID))
            {
                ++i;
                continue;
            }
            // Entries of this legacy class are expected in old data, so they go without an error,
            // and the object is dropped without being loaded or deleted from its file.
            if (m_Component[i].first == kUnloadableLegacyClassID)
                DestroyWithoutLoadingButDontDestroyFromFile(instanceID);
            else
                ErrorStringWithInstanceID(Format("Component %s could not be loaded when loading game object. Cleaning up!", Object::ClassIDToString(m_Component[i].first)),
                                          context);
            RemoveComponentEntryAt(static_cast<int>(i));
        }

        // The ID stored in the file may differ from the class of the object that was loaded.
        // Look-ups and message delivery trust the stored ID, so it is set from the object before
        // anything else uses it.
        for (ComponentPair& entry : m_Component)
            if (entry.second != nullptr)
                entry.first = entry.second->GetClassID();

        for (size_t i = 0; i < m_Component.size();)
        {
            Component* component = m_Component[i].second;
            // An object can be reported as available above and still fail to load, so null has to
            // be handled again here.
            if (component == nullptr)
            {
                ErrorStringWithInstanceID(Format("Failed to load component (%s)! Removing it!", Object::ClassIDToString(m_Component[i].first)), context);
                RemoveComponentEntryAt(static_cast<int>(i));
                continue;
            }
            if (component->m_GameObject == this)
            {
                ++i;
                continue;
            }
            if (component->m_GameObject == nullptr)
            {
                // Nobody else claims the component, so it is adopted instead of removed.
                component->m_GameObject = this;
                ErrorStringWithInstanceID(Format("Component (%s) has a broken GameObject reference. Fixing!", component->GetClassName()) + CheckedFile(), context);
                ++i;
                continue;
            }
            // It belongs to another game object: hide it and drop it from this list, but leave it alive.
            ErrorStringWithInstanceID(Format("Failed to load component (%s)! Removing it!", component->GetClassName()), context);
            // Its m_GameObject is not touched, as it still points to the other owner.
            component->SetHideFlags(kHideFlagsForForeignComponent);
            RemoveComponentEntryAt(static_cast<int>(i));
        }

        int transforms = 0;
        for (const ComponentPair& entry : m_Component)
            transforms += entry.second != nullptr && IsTransformClass(entry.second->GetClassID());
        if (transforms <= 1)
        {
            // With no transform this adds one; with a single one it only moves it to the first
            // slot. No merge can happen on this path.
            EnsureUniqueTransform(false, false);
            return;
        }
        // A prefab keeps every transform: which one its instances expect cannot be told.
        if (IsPersistent())
        {
            ErrorStringWithInstanceID("Prefab has multiple Transform components! Removing them automatically would not be safe.", context);
            return;
        }
        ErrorStringWithInstanceID("GameObject has multiple Transform components! Merged into single one.", context);
        DetachExtraTransforms();
    }

    namespace
    {
        // Runs once the load is over: by then every object loaded with the transform has
        // been checked. One that a later check linked again (a game object that adopted
        // it, a child that named it as parent) stays, cut loose as it is.
        void DestroyTransformCutLoose(Object* object, void*)
        {
            // The transform may have been destroyed between the request and this call, so a null
            // object is accepted.
            Transform* transform = object != nullptr && object->Is<Transform>() ? static_cast<Transform*>(object) : nullptr;
            // A game object, a parent or a child means that something refers to the transform
            // again; destroying it would leave that object with a dangling pointer.
            if (transform == nullptr || transform->GetGameObjectPtr() != nullptr || transform->GetParent() != nullptr || !transform->GetChildren().empty())
                return;
            DestroySingleObject(transform);
        }
    }

    // The kept transform is the one EnsureUniqueTransform keeps (a rect transform wins, its
    // layout values taken over as there). Objects loaded with this one and not checked yet may
    // still point at an extra transform (another game object's list, a child's parent): it is
    // merged and cut loose here, and destroyed only after the load.
    void GameObject::DetachExtraTransforms()
    {
        int keptIndex = -1;
        bool mergedWithValues = false;
        for (int i = 0; i < static_cast<int>(m_Component.size());)
        {
            Component* component = m_Component[i].second;
            if (component == nullptr || !IsTransformClass(component->GetClassID()))
            {
                ++i;
                continue;
            }
            if (keptIndex == -1)
            {
                keptIndex = i++;
                continue;
            }
            Component* kept = m_Component[keptIndex].second;
            Component* extra = component;
            if (mergedWithValues || component->GetClassID() == kept->GetClassID())
                MergeTransformComponents(*component, *kept, false);
            else if (kept->GetClassID() == ClassID(RectTransform))
            {
                MergeTransformComponents(*component, *kept, true);
                mergedWithValues = true;
            }
            else
            {
                MergeTransformComponents(*kept, *component, true);
                mergedWithValues = true;
                extra = kept;
            }
            const int extraIndex = extra == kept ? keptIndex : i;
            // Only the entry is dropped, without kDidRemoveComponent: handlers would otherwise run
            // while the list is still under repair.
            RemoveComponentEntryAt(extraIndex);
            // Cleared so that DestroyTransformCutLoose finds no game object later, and so that the
            // extra transform does not claim this one in its own check.
            extra->m_GameObject = nullptr;
            // Without the delayed calls and their clock (tools writing files) it stays cut loose.
            if (GetManagerFromContext(kDelayedCallManagerSlot) != nullptr && GetManagerFromContext(kTimeManagerSlot) != nullptr)
                CallDelayed(&DestroyTransformCutLoose, PPtr<Object>(extra->GetInstanceID()), 0.0f, nullptr, 0.0f, nullptr,
                            DelayedCallManager::DelayedCallMode(DelayedCallManager::kDelayedAfterLoad | DelayedCallManager::kDelayedInFrameUpdate));
            // As in EnsureUniqueTransform, the winner has moved down by one. When the extra one
            // was at i instead, the kept index stays valid.
            if (extra == kept)
                keptIndex = i - 1;
        }
        if (keptIndex > 0)
            std::swap(m_Component[keptIndex], m_Component[0]);
        // The entries were removed without the usual bookkeeping, so the message mask is brought
        // up to date once, at the end.
        SetSupportedMessagesDirty();
    }

    // -----------------------------------------------------------------------
    // Class set-up

    int GameObject::GetHighestGOComponentClassID()
    {
        // Computed once and then kept. A component class registered after the first successful
        // call does not raise the value, while a result of 0 is tried again on the next call.
        if (highestGOComponentClassID == 0)
        {
            std::vector<int> componentClasses;
            Object::FindAllDerivedClasses(Component::GetClassIDStatic(), componentClasses, false);
            for (int classID : componentClasses)
                highestGOComponentClassID = std::max(highestGOComponentClassID, classID);
        }
        return highestGOComponentClassID;
    }

    // Must run before any class registers a handler: it creates the forwarders those registrations
    // write into. Existing instances are kept, so a second call creates nothing new.
    void GameObject::InitializeMessageIdentifiers()
    {
        if (s_MessageHandler == nullptr)
            s_MessageHandler = ORLIM_NEW(MessageHandler, kMemNewDelete)();
        if (s_RegisteredMessageForwarders == nullptr)
            s_RegisteredMessageForwarders = ORLIM_NEW(MessageForwarders, kMemNewDelete)();
        s_MessageHandler->InitializeMessageIdentifiers();
    }

    // Records a callback for one class only. Subclasses receive it later, when
    // InitializeMessageHandlers merges the base classes into them.
    void GameObject::RegisterMessageHandler(int classID, const MessageIdentifier& message, MessageCallback callback, int parameterClassID)
    {
        ResizeRegisteredForwarders(classID);
        (*s_RegisteredMessageForwarders)[classID].RegisterMessageCallback(message.messageID, callback, parameterClassID);
    }

    void GameObject::RegisterAllMessagesHandler(int classID, MessageCallback callback, CanHandleMessageCallback canHandle)
    {
        ResizeRegisteredForwarders(classID);
        (*s_RegisteredMessageForwarders)[classID].RegisterAllMessagesCallback(callback, canHandle);
    }

    // Closes the registration phase: each class inherits the handlers of its bases, and the
    // finished table goes to the message handler. All classes must be registered by then, because
    // the walk follows their class records.
    void GameObject::InitializeMessageHandlers()
    {
        int classCount = 1;
        for (int classID = 0; classID < Object::ms_MaxClassID; ++classID)
            if (Object::ClassIDToRTTI(classID) != nullptr)
                classCount = classID + 1;

        MessageForwarders& forwarders = *s_RegisteredMessageForwarders;
        forwarders.resize(classCount);
        for (int classID = 0; classID < classCount; ++classID)
        {
            // A gap in the class IDs: there is no record whose bases could be followed.
            if (Object::ClassIDToRTTI(classID) == nullptr)
                continue;
            // Nearest ancestors first, so the nearest definition wins.
            for (int base = Object::GetSuperClassID(classID); base != 0; base = Object::GetSuperClassID(base))
                forwarders[classID].AddBaseMessages(forwarders[base]);
        }
        s_MessageHandler->Initialize(forwarders);
        // The collected forwarders have served their purpose. A handler registered after this
        // point goes into an emptied list and is not seen unless this method runs again.
        forwarders.clear();
    }

    void GameObject::InitializeClass()
    {
        GameObjectManager::StaticInitialize();
    }

    void GameObject::CleanupClass()
    {
        GameObjectManager::StaticDestroy();
        ORLIM_DELETE(s_MessageHandler, kMemNewDelete);
        ORLIM_DELETE(s_RegisteredMessageForwarders, kMemNewDelete);
    }

    void GameObjectManager::StaticInitialize()
    {
        if (s_Instance == nullptr)
            s_Instance = ORLIM_NEW(GameObjectManager, kMemBaseObject)();
    }

    void GameObjectManager::StaticDestroy()
    {
        if (s_Instance == nullptr)
            return;
        s_Instance->m_TaggedNodes.clear();
        s_Instance->m_ActiveNodes.clear();
        ORLIM_DELETE(s_Instance, kMemBaseObject);
    }

    // -----------------------------------------------------------------------
    // Component

    const char* Component::GetName() const
    {
        // Components have no name of their own: they show the game object's, or the class name
        // while they are not attached.
        return m_GameObject != nullptr ? m_GameObject->GetName() : GetClassName();
    }

    // Renames the whole game object, and with it what each of its components reports; without a
    // game object the call has no effect.
    void Component::SetName(const char* name)
    {
        if (m_GameObject != nullptr)
            m_GameObject->SetName(name);
    }

    void Component::SendMessageAny(const MessageIdentifier& message, MessageData& data)
    {
        if (m_GameObject != nullptr)
            m_GameObject->SendMessageAny(message, data);
    }

    // The component's half of the repair: if the game object it names does not list it, it is
    // added there, or detached in the case of a second transform. GameObject::CheckConsistency
    // covers the opposite direction, a listed component with a wrong link back.
    void Component::CheckConsistency()
    {
        Super::CheckConsistency();
        GameObject* gameObject = m_GameObject;
        // Nothing to do for a detached component or for one that its game object already lists.
        if (gameObject == nullptr || gameObject->GetComponentIndex(this) != -1)
            return;
        // A game object has one transform: a second one that claims it (a damaged file's)
        // would be freed with the game object while its parent still lists it.
        if (Is<Transform>() && gameObject->QueryComponentTransform() != nullptr)
        {
            ErrorStringWithInstanceID("CheckConsistency: GameObject already has a Transform; the extra one is detached from it.", gameObject->GetInstanceID());
            // Its parent and children move to the kept transform: left on this one, they
            // would point at it after it is freed as an unused object without a game object.
            MergeTransformComponents(*this, *gameObject->QueryComponentTransform(), false);
            // The link is cut only after the merge, which needs the kept transform found through
            // this game object.
            m_GameObject = nullptr;
            static_cast<Transform*>(this)->SetParentInternal(nullptr);
            return;
        }
        char text[512];
        snprintf(text, sizeof(text), "CheckConsistency: GameObject does not reference component %s. Fixing.", GetClassName());
        ErrorStringWithInstanceID(text, gameObject->GetInstanceID());
        // Added back to an active game object, the component is awoken for activation and may
        // read its transform at once; a damaged file's game object may not have one yet, its
        // own check coming later. An inactive one gets its transform from that check.
        if (!IsTransformClass(GetClassID()) && gameObject->IsActive() && gameObject->QueryComponentTransform() == nullptr)
        {
            ErrorStringWithInstanceID(Format("CheckConsistency: GameObject '%s' has no Transform for component %s. Adding one!", gameObject->GetName(), GetClassName()),
                                      gameObject->GetInstanceID());
            // With no transform in the list this call creates one and puts it first; the component
            // itself follows below.
            gameObject->EnsureUniqueTransform(false, false);
        }
        // The full add, not the bare link: the component gets the hide flags, is awoken and is
        // announced to the others. The game object may therefore be gone on return.
        gameObject->AddComponentInternal(this);
    }

    // -----------------------------------------------------------------------
    // Transfer (instantiated by the transfer kinds)

    template<class TransferFunction>
    void GameObject::Transfer(TransferFunction& transfer)
    {
        // The base goes first and the fields follow in a fixed order. Reading and writing share
        // this code, so a change of order, name or type changes the stored format and calls for a
        // new version.
        Super::Transfer(transfer);
        transfer.SetVersion(4);
        // Left out when the caller wants the values without the links; Component::Transfer tests
        // the same flag, so both directions of the link are skipped together.
        if ((transfer.GetFlags() & kIgnoreGameObjectComponentLinks) == 0)
            transfer.Transfer(m_Component, "m_Component", kHideInEditorMask | kStrongPPtrMask | kIgnoreWithInspectorUndoMask);
        transfer.Transfer(m_Layer, "m_Layer");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Tag, "m_Tag");
        transfer.Transfer(m_IsActive, "m_IsActive");
        // Data of version 3 and older stored prefabs inactive; they are self-active now.
        if (transfer.IsVersionSmallerOrEqual(3) && IsPersistent())
            m_IsActive = true;
    }

    template<class TransferFunction>
    void Component::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        if ((transfer.GetFlags() & kIgnoreGameObjectComponentLinks) == 0)
            transfer.Transfer(m_GameObject, "m_GameObject", kHideInEditorMask | kStrongPPtrMask | kIgnoreWithInspectorUndoMask);
    }

    ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(GameObject)
    ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Component)
    ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(Component)
}

// The one registration here with more than a register callback: InitializeClass creates the
// manager of the active lists, and CleanupClass frees it together with the message tables.
void RegisterClass_GameObject()
{
    RegisterInitializeClassCallback(Orlim::GameObject::GetClassIDStatic(), &Orlim::GameObject::RegisterClass,
                                    &Orlim::GameObject::InitializeClass, nullptr, &Orlim::GameObject::CleanupClass);
}

void RegisterClass_Component()
{
    RegisterInitializeClassCallback(Orlim::Component::GetClassIDStatic(), &Orlim::Component::RegisterClass, nullptr, nullptr, nullptr);
}
