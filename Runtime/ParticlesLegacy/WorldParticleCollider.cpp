/*
 * Bounces particles off whatever the raycast interface finds, so physics is reached only through
 * IRaycast. UpdateParticleCollider does the work in one walk over the array: it takes a particle
 * into world space, casts a ray along its step, answers a hit, and writes the result back in the
 * particle's own space. Collisions are noted during the walk as pairs of instance IDs and turned
 * into messages only after it, because handlers may change the array or the objects. The settings
 * it reads are serialized fields that Reset fills with defaults.
 */
#include "Runtime/ParticlesLegacy/WorldParticleCollider.h"

#include <cmath>
#include <utility>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/CullingMaskBits.h"
#include "Runtime/Dynamics/RaycastHit.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(WorldParticleCollider, false)

namespace
{
// Shorter steps are taken for particles at rest: they never collide.
const float kMinLegacyParticleStep = 0.00001f;

Orlim::GameObject* LiveGameObject(int instanceID)
{
    // The ID may have lost its object, or name an object of another class, since it was noted;
    // both cases give null, so the cast below is reached only for a game object.
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr && object->IsDerivedFrom(Orlim::GameObject::GetClassIDStatic()) ? static_cast<Orlim::GameObject*>(object) : nullptr;
}

void SendParticleCollision(int receiverID, int otherID)
{
    // Both IDs are looked up anew for each message, since an earlier handler may have removed one
    // of the two; a message lacking either end is dropped.
    Orlim::GameObject* receiver = LiveGameObject(receiverID);
    Orlim::GameObject* other = LiveGameObject(otherID);
    if (receiver == nullptr || other == nullptr)
        return;
    MessageData data;
    data.SetData(other, Orlim::GameObject::GetClassIDStatic());
    receiver->SendMessageAny(kParticleCollisionEvent, data);
}

// The collisions of one step, sent once the particle array is no longer walked: a handler
// may emit (growing the array), clear it or destroy either game object. Immediate
// destruction is refused meanwhile, as in the physics callbacks, so the emitter that
// called this step is still there when it goes on.
void SendParticleCollisions(const dynamic_array<std::pair<int, int> >& collisions)
{
    if (collisions.empty())
        return;
    // The earlier setting is kept and put back at the end, so a caller that had already refused
    // immediate destruction still has it refused afterwards.
    const bool disabled = GetDisableImmediateDestruction();
    SetDisableImmediateDestruction(true);
    for (const std::pair<int, int>& collision : collisions)
    {
        // Each pair is told both ways: first the collider's own game object hears of the one that
        // was hit, then the other way round.
        SendParticleCollision(collision.first, collision.second);
        SendParticleCollision(collision.second, collision.first);
    }
    SetDisableImmediateDestruction(disabled);
}
}

template<class TransferFunction>
void WorldParticleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_BounceFactor, "m_BounceFactor");
    transfer.Transfer(m_CollisionEnergyLoss, "m_CollisionEnergyLoss");
    CullingMaskBits collidesWith{m_CollidesWith};
    transfer.Transfer(collidesWith, "m_CollidesWith");
    transfer.Transfer(m_SendCollisionMessage, "m_SendCollisionMessage");
    // The bool before this is shorter than the float after it; the alignment is part of the stored
    // layout and must stay between the two.
    transfer.Align();
    transfer.Transfer(m_MinKillVelocity, "m_MinKillVelocity");
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(WorldParticleCollider)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(WorldParticleCollider)

WorldParticleCollider::WorldParticleCollider(MemLabelId label, ObjectCreationMode mode) : Super(label, mode)
{
    // The members have no initial values of their own, so a new object gets them from Reset.
    Reset();
}

void WorldParticleCollider::Reset()
{
    Super::Reset();
    m_BounceFactor = 0.5f;
    m_CollisionEnergyLoss = 0.0f;
    // All 32 bits are set, so by default the ray's mask leaves out no layer.
    m_CollidesWith = 0xFFFFFFFFu;
    m_SendCollisionMessage = false;
    m_MinKillVelocity = 0.0f;
}

void WorldParticleCollider::UpdateParticleCollider(ParticleArray& particles, PrivateParticleInfo& info, float deltaTime)
{
    const IRaycast* raycast = GetRaycastInterface();
    if (raycast == nullptr)
        return;
    const bool local = !info.useWorldSpace;
    // The identity matrices stay in use for world-space particles, and for local ones when there
    // is no Transform, so the conversions below need no further case.
    Matrix4x4f localToWorld = Matrix4x4f::identity, worldToLocal = Matrix4x4f::identity;
    if (local)
        if (const Transform* transform = QueryComponent<Transform>())
        {
            localToWorld = transform->GetLocalToWorldMatrixNoScale();
            worldToLocal = transform->GetWorldToLocalMatrixNoScale();
        }
    const float minKillSpeedSqr = m_MinKillVelocity * m_MinKillVelocity;
    dynamic_array<std::pair<int, int> > collisions(kMemTempAlloc);

    // The index is advanced inside the body, because a killed particle's slot is filled by another
    // one that must be visited too.
    for (size_t i = 0; i < particles.size();)
    {
        Particle& particle = particles[i];
        Vector3f position = local ? localToWorld.MultiplyPoint3(particle.position) : particle.position;
        Vector3f velocity = local ? localToWorld.MultiplyVector3(particle.velocity) : particle.velocity;
        const Vector3f step = velocity * deltaTime;
        const float length = Magnitude(step);
        // Written as a negated comparison so that a length that is not a number is skipped as
        // well; it also keeps the division by length below away from zero.
        if (!(length >= kMinLegacyParticleStep))
        {
            ++i;
            continue;
        }
        RaycastHit hit;
        // The ray starts one step behind the particle and ends half its size ahead. With a
        // position of x = 5, a step of 0.2 and a size of 0.2, it runs from 4.8 to 5.1.
        if (!raycast->Raycast(Ray(position - step, step / length), length + particle.size * 0.5f, int(m_CollidesWith), hit))
        {
            ++i;
            continue;
        }

        // Damping applies to the whole velocity, then the part along the normal is turned round.
        // With velocity (3, -4, 0), factor 0.5 and normal (0, 1, 0), kept is (1.5, -2, 0) and the
        // result (1.5, 2, 0).
        const Vector3f kept = velocity * m_BounceFactor;
        velocity = kept - hit.normal * (2.0f * Dot(kept, hit.normal));
        // The rest of the step is not travelled: the particle sits on the surface.
        position = hit.point + hit.normal * (0.51f * particle.size);
        if (m_SendCollisionMessage)
        {
            // The pair is noted before the kill test, so a particle that dies from this hit is
            // still reported.
            Orlim::GameObject* other = raycast->GetGameObjectForRaycastHit(hit);
            if (other != nullptr && GetGameObjectPtr() != nullptr)
                collisions.push_back(std::make_pair(GetGameObject().GetInstanceID(), other->GetInstanceID()));
        }
        particle.position = local ? worldToLocal.MultiplyPoint3(position) : position;
        particle.velocity = local ? worldToLocal.MultiplyVector3(velocity) : velocity;

        particle.energy -= m_CollisionEnergyLoss;
        // A kill speed of 0 disables the speed test, as no square is below 0. The speed compared
        // is the one after damping and reflection.
        if (particle.energy <= 0.0f || SqrMagnitude(particle.velocity) < minKillSpeedSqr)
        {
            // The last particle takes the freed slot, so removal is cheap but the order of the
            // array changes. The index stays put, and the moved particle is handled next.
            particle = particles.back();
            particles.pop_back();
            continue;
        }
        EncapsulateLegacy(info.aabb, particle.position);
        ++i;
    }
    SendParticleCollisions(collisions);
}

void RegisterClass_WorldParticleCollider()
{
    RegisterInitializeClassCallback(WorldParticleCollider::kClassID, &WorldParticleCollider::RegisterClass, &WorldParticleCollider::InitializeClass,
                                    nullptr, &WorldParticleCollider::CleanupClass);
}
