/*
 * Sorts, publishes and hands out the collision events of one particle system. The thread array is
 * sorted by body, then swapped into the script side, and only then are messages sent and contacts
 * read. Both readers lean on that sort: SendCollisionEvents drops only neighbouring duplicates,
 * and GetCollisionEvents stops at the end of the first matching run.
 */
#include "Runtime/ParticleSystem/ParticleCollisionEvents.h"
#include <algorithm>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"

bool SortCollisionEventsByGameObject(const ParticleCollisionEvent& a, const ParticleCollisionEvent& b)
{
    // Strictly less, as std::sort demands. Events of one body compare equal, and std::sort leaves
    // their order among themselves open.
    return a.rigidBodyOrColliderInstanceID < b.rigidBodyOrColliderInstanceID;
}

void CollisionEvents::SortCollisionEventThreadArray()
{
    EventArray& events = GetCollisionEventThreadArray();
    std::sort(events.begin(), events.end(), SortCollisionEventsByGameObject);
}

void CollisionEvents::SwapCollisionEventArrays()
{
    m_ThreadIndex = (m_ThreadIndex + 1) % 2;
    // The new thread array still holds the events scripts have read so far. Swapping with an empty
    // array, made under the same memory label, drops them and releases their storage at the end of
    // the scope.
    EventArray empty(GetCollisionEventThreadArray().get_memory_label());
    GetCollisionEventThreadArray().swap(empty);
}

void CollisionEvents::Clear()
{
    for (EventArray& events : m_Events)
    {
        EventArray empty(events.get_memory_label());
        events.swap(empty);
    }
}

namespace
{
// The game object of a loaded object; events of unloaded bodies have none.
Orlim::GameObject* GameObjectOfLoadedObject(int instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(Orlim::Component::GetClassIDStatic()))
        return nullptr;
    return static_cast<Orlim::Component*>(object)->GetGameObjectPtr();
}
}

void CollisionEvents::SendCollisionEvents(Orlim::Component& particleSystem)
{
    // A script may destroy either game object, or the particle system and these events with
    // it: the bodies are copied out first, and both sides are found again by ID after each
    // message.
    const int systemID = particleSystem.GetInstanceID();
    dynamic_array<int> bodies(kMemTempAlloc);
    {
        const EventArray& events = GetCollisionEventScriptArray();
        // One entry per run of equal IDs: sorted bodies 5, 5, 9 give 5, 9.
        for (size_t i = 0; i < events.size(); ++i)
            if (bodies.empty() || bodies.back() != events[i].rigidBodyOrColliderInstanceID)
                bodies.push_back(events[i].rigidBodyOrColliderInstanceID);
    }
    // The loop works on locals alone, never on a member, since this object may be gone after any
    // message.
    for (int body : bodies)
    {
        Object* system = Object::IDToPointer(systemID);
        if (system == nullptr)
            return;
        Orlim::GameObject* own = static_cast<Orlim::Component*>(system)->GetGameObjectPtr();
        Orlim::GameObject* other = GameObjectOfLoadedObject(body);
        if (other == nullptr || own == nullptr)
            continue;
        const int ownID = own->GetInstanceID();
        const int otherID = other->GetInstanceID();
        MessageData toOwn;
        toOwn.SetData(other, Orlim::GameObject::GetClassIDStatic());
        own->SendMessageAny(kParticleCollisionEvent, toOwn);
        own = static_cast<Orlim::GameObject*>(Object::IDToPointer(ownID));
        other = static_cast<Orlim::GameObject*>(Object::IDToPointer(otherID));
        // The first message may have destroyed either side; the second is sent only when both
        // still exist.
        if (other == nullptr || own == nullptr)
            continue;
        MessageData toOther;
        toOther.SetData(own, Orlim::GameObject::GetClassIDStatic());
        other->SendMessageAny(kParticleCollisionEvent, toOther);
    }
}

int CollisionEvents::GetCollisionEvents(int gameObjectInstanceID, MonoParticleCollisionEvent* output, int size) const
{
    const EventArray& events = GetCollisionEventScriptArray();
    int copied = 0;
    bool inRun = false;
    for (size_t i = 0; i < events.size() && copied < size; ++i)
    {
        // Events store the body, while scripts ask by game object, so the owner is looked up for
        // each event.
        Orlim::GameObject* owner = GameObjectOfLoadedObject(events[i].rigidBodyOrColliderInstanceID);
        const int ownerID = owner != nullptr ? owner->GetInstanceID() : 0;
        if (ownerID != gameObjectInstanceID)
        {
            // Owners 7, 7, 9 asked for 7 give two records and end at the 9.
            if (inRun)
                break;
            continue;
        }
        inRun = true;
        const ParticleCollisionEvent& e = events[i];
        output[copied++] = MonoParticleCollisionEvent{e.intersection, e.normal, e.velocity, e.colliderInstanceID};
    }
    return copied;
}
