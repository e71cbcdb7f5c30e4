#pragma once

// Game objects, the nodes of a scene, and components, the objects that belong to
// exactly one game object and carry its behaviour. Main thread only.

#include <utility>
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/ImmediatePtr.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/ConstantString.h"
#include "Runtime/Utilities/LinkedList.h"
#include "Runtime/Utilities/dynamic_array.h"

class AwakeFromLoadQueue;
class Transform;

namespace Orlim
{
    class Component;
    class GameObject;

    enum DeactivateOperation
    {
        kNormalDeactivate = 0,
        kWillDestroySingleComponentDeactivate = 1,
        kWillDestroyGameObjectDeactivate = 2,
    };

    class GameObject : public EditorExtension
    {
        ORLIM_DECLARE_OBJECT_CLASS(GameObject, EditorExtension, 1)
        ORLIM_DECLARE_SERIALIZE_OVERRIDES
    public:
        typedef std::pair<int, ImmediatePtr<Component> > ComponentPair;
        typedef dynamic_array<ComponentPair> Container;
        typedef void DestroyedCallbackFunction(GameObject* gameObject);
        typedef void SetGONameCallbackFunction(GameObject* gameObject);

        GameObject(MemLabelId label, ObjectCreationMode mode);
        ~GameObject() override;
        void ThreadedCleanup() {}

        void AwakeFromLoad(AwakeFromLoadMode mode) override;
        void CheckConsistency() override;
        void Reset() override;
        const char* GetName() const override { return m_Name.c_str(); }
        void SetName(const char* name) override;
        void SetHideFlags(int flags) override;

        template<class TransferFunction> void Transfer(TransferFunction& transfer);

        // Component list
        void AddComponentInternal(Component* component);
        static void AddComponentInternal(GameObject& gameObject, Component& component);
        void RemoveComponentAtIndex(int index);
        static void RemoveComponentFromGameObjectInternal(Component& component);
        void SetComponentAtIndexInternal(PPtr<Component> component, int index);
        void SwapComponents(int index1, int index2);
        int GetComponentIndex(const Component* component) const;
        Component* GetComponentPtrAtIndex(int index) const { return m_Component[index].second; }
        int GetComponentClassIDAtIndex(int index) const { return m_Component[index].first; }
        int GetComponentCount() const { return static_cast<int>(m_Component.size()); }
        const Container& GetComponentContainer() const { return m_Component; }
        int CountDerivedComponents(int classID) const;
        // The first component whose class derives from a class that the given class conflicts with.
        Component* FindConflictingComponentPtr(int classID) const;
        Component* QueryComponentExactTypeImplementation(int classID) const;
        Component* QueryComponentImplementation(int classID) const;
        // The game object's Transform or RectTransform.
        Component* QueryComponentTransform() const;
        template<class T> T* QueryComponent() const { return static_cast<T*>(QueryComponentImplementation(T::GetClassIDStatic())); }

        // Properties
        unsigned int GetLayer() const { return m_Layer; }
        void SetLayer(int layer);
        unsigned int GetTag() const { return m_Tag; }
        void SetTag(unsigned int tag);
        void CopyProperties(GameObject& target) const;
        bool GetIsStaticDeprecated() const { return false; }
        void SetIsStaticDeprecated(bool) {}
        bool IsStaticBatchable() const { return false; }

        // Activity. Active in hierarchy: the own flags of this game object and all
        // its ancestors are set and it is not persistent. Cached; a pass refreshes it.
        bool IsSelfActive() const { return m_IsActive; }
        bool IsActive() const { return m_IsActiveCached != 255 ? m_IsActiveCached != 0 : RefreshActive(); }
        bool IsActiveIgnoreImplicitPrefab() const;
        void UpdateActiveGONode();
        void Activate();
        void Deactivate(DeactivateOperation operation);
        void SetSelfActive(bool active);
        void SetActiveRecursivelyDeprecated(bool active);
        void MarkActiveRecursively(bool active);
        void ActivateAwakeRecursively(DeactivateOperation operation);
        void ActivateAwakeRecursivelyInternal(DeactivateOperation operation, AwakeFromLoadQueue& queue);
        void TransformParentHasChanged();
        bool IsDestroying() const { return m_IsDestroying; }
        bool IsActivating() const { return m_IsActivating; }

        // Messages
        void SendMessageAny(const MessageIdentifier& message, MessageData& data);
        bool WillHandleMessage(const MessageIdentifier& message);
        int GetSupportedMessages() const { return m_SupportedMessages; }
        void SetSupportedMessagesDirty();
        int GetSupportedMessagesRecalculate();
        void InvalidateSupportedMessages() { m_SupportedMessages = 0; }

        // Lifetime
        void WillDestroyGameObject();
        bool EnsureUniqueTransform(bool preferPlainTransform, bool force);
        static void RegisterDestroyedCallback(DestroyedCallbackFunction* callback);
        static void InvokeDestroyedCallback(GameObject* gameObject);
        static void RegisterSetGONameCallback(SetGONameCallbackFunction* callback);

        // Class set-up
        static void InitializeClass();
        static void CleanupClass();
        static void InitializeMessageIdentifiers();
        static void RegisterMessageHandler(int classID, const MessageIdentifier& message, MessageCallback callback, int parameterClassID);
        static void RegisterAllMessagesHandler(int classID, MessageCallback callback, CanHandleMessageCallback canHandle);
        static void InitializeMessageHandlers();
        static MessageHandler& GetMessageHandler() { return *s_MessageHandler; }
        static int GetHighestGOComponentClassID();

        ListNode<GameObject>& GetActiveGONode() { return m_ActiveGONode; }

    private:
        // Computes and caches the activity when the cache was cleared.
        bool RefreshActive() const;
        void RemoveComponentEntryAt(int index);
        void DetachExtraTransforms();
        // False when a handler destroyed this game object: the caller must not touch it again.
        bool DeliverToComponents(const MessageIdentifier& message, MessageData& data);

        Container m_Component;
        unsigned int m_Layer;
        uint16_t m_Tag;
        bool m_IsActive;
        mutable uint8_t m_IsActiveCached;
        bool m_IsDestroying;
        bool m_IsActivating;
        int m_SupportedMessages;
        ConstantString m_Name;
        ListNode<GameObject> m_ActiveGONode;

        static MessageHandler* s_MessageHandler;
        static DestroyedCallbackFunction* s_GameObjectDestroyedCallback;
        static SetGONameCallbackFunction* s_SetGONameCallback;
    };

    class Component : public EditorExtension
    {
        ORLIM_DECLARE_OBJECT_CLASS(Component, EditorExtension, 2)
        ORLIM_DECLARE_SERIALIZE_OVERRIDES
    public:
        Component(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
        ~Component() override { ThreadedCleanup(); }
        void ThreadedCleanup() {}

        void AwakeFromLoad(AwakeFromLoadMode) override {}
        void CheckConsistency() override;
        const char* GetName() const override;
        void SetName(const char* name) override;

        virtual int CalculateSupportedMessages() { return 0; }
        virtual void SupportedMessagesDidChange(int) {}
        virtual void WillDestroyComponent() {}
        virtual void Deactivate(DeactivateOperation) {}

        template<class TransferFunction> void Transfer(TransferFunction& transfer);

        GameObject* GetGameObjectPtr() const { return m_GameObject; }
        GameObject& GetGameObject() const { return *m_GameObject; }
        bool IsActive() const { return m_GameObject != nullptr && m_GameObject->IsActive(); }
        void SendMessageAny(const MessageIdentifier& message, MessageData& data);

        template<class T> T* QueryComponent() const { return m_GameObject != nullptr ? m_GameObject->QueryComponent<T>() : nullptr; }

    private:
        friend class GameObject;
        ImmediatePtr<GameObject> m_GameObject;
    };

    // The game objects that are active in hierarchy, tagged and untagged.
    class GameObjectManager
    {
    public:
        typedef List<GameObject> GameObjectList;
        GameObjectList m_TaggedNodes;
        GameObjectList m_ActiveNodes;

        static void StaticInitialize();
        static void StaticDestroy();
        static GameObjectManager* s_Instance;
    };

    inline GameObjectManager& GetGameObjectManager() { return *GameObjectManager::s_Instance; }

    void SendMessageDirect(Object& target, const MessageIdentifier& message, MessageData& data);
    bool CheckMessageDataType(int messageID, MessageData& data);
    // Moves the source transform's children and parent link to the target.
    void MergeTransformComponents(Component& source, Component& target, bool copyValues);
}
