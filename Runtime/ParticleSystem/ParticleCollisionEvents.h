#pragma once

// The double buffer of one system's particle collision events: the job fills the
// thread array while scripts read the script array of the last finished update; the
// main thread swaps them at the end of the frame's particle update, so no lock is needed.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace Orlim { class Component; }

struct ParticleCollisionEvent
{
    Vector3f intersection;
    Vector3f normal;
    Vector3f velocity;
    int colliderInstanceID;
    // The collider's rigid body, or the collider itself: events are grouped by it.
    int rigidBodyOrColliderInstanceID;
};
static_assert(sizeof(ParticleCollisionEvent) == 44, "the collision event record is 44 bytes");

// The scripts' record: the event without its body.
struct MonoParticleCollisionEvent
{
    Vector3f intersection;
    Vector3f normal;
    Vector3f velocity;
    int colliderInstanceID;
};
static_assert(sizeof(MonoParticleCollisionEvent) == 40, "the script collision event record is 40 bytes");

bool SortCollisionEventsByGameObject(const ParticleCollisionEvent& a, const ParticleCollisionEvent& b);

class CollisionEvents
{
public:
    typedef dynamic_array<ParticleCollisionEvent> EventArray;

    void AddEvent(const ParticleCollisionEvent& event) { GetCollisionEventThreadArray().push_back(event); }
    void SortCollisionEventThreadArray();
    void SwapCollisionEventArrays();
    void Clear();

    EventArray& GetCollisionEventThreadArray() { return m_Events[m_ThreadIndex]; }
    EventArray& GetCollisionEventScriptArray() { return m_Events[(m_ThreadIndex + 1) % 2]; }
    const EventArray& GetCollisionEventScriptArray() const { return m_Events[(m_ThreadIndex + 1) % 2]; }
    size_t GetCollisionEventCount() const { return GetCollisionEventScriptArray().size(); }

    void SendCollisionEvents(Orlim::Component& particleSystem);
    int GetCollisionEvents(int gameObjectInstanceID, MonoParticleCollisionEvent* output, int size) const;

private:
    EventArray m_Events[2];
    int m_ThreadIndex = 0;
};
