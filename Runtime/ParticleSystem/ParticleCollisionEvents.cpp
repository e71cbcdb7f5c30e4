#include "Runtime/ParticleSystem/ParticleCollisionEvents.h"
#include <algorithm>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"

bool SortCollisionEventsByGameObject(const ParticleCollisionEvent& a, const ParticleCollisionEvent& b)
{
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
    const EventArray& events = GetCollisionEventScriptArray();
    int lastSent = -1;
    // A script may change the array while it handles a message: read its length each time.
    for (size_t i = 0; i < events.size(); ++i)
    {
        const int body = events[i].rigidBodyOrColliderInstanceID;
        if (body == lastSent)
            continue;
        Orlim::GameObject* other = GameObjectOfLoadedObject(body);
        Orlim::GameObject* own = particleSystem.GetGameObjectPtr();
        if (other == nullptr || own == nullptr)
            continue;
        MessageData toOwn;
        toOwn.SetData(other, Orlim::GameObject::GetClassIDStatic());
        own->SendMessageAny(kParticleCollisionEvent, toOwn);
        MessageData toOther;
        toOther.SetData(own, Orlim::GameObject::GetClassIDStatic());
        other->SendMessageAny(kParticleCollisionEvent, toOther);
        lastSent = body;
    }
}

int CollisionEvents::GetCollisionEvents(int gameObjectInstanceID, MonoParticleCollisionEvent* output, int size) const
{
    const EventArray& events = GetCollisionEventScriptArray();
    int copied = 0;
    bool inRun = false;
    for (size_t i = 0; i < events.size() && copied < size; ++i)
    {
        Orlim::GameObject* owner = GameObjectOfLoadedObject(events[i].rigidBodyOrColliderInstanceID);
        const int ownerID = owner != nullptr ? owner->GetInstanceID() : 0;
        if (ownerID != gameObjectInstanceID)
        {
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
