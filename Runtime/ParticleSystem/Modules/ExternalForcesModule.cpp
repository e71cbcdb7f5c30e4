/*
 * Turns wind zones into velocity changes in two phases that share the snapshot held in the
 * particle system state. AllocateAndCache must fill it before Update runs, and FreeCache releases
 * it afterwards. Update walks zone by zone, bringing each into simulation space: mode 1 pulls
 * particles towards a centre, mode 0 pushes them all alike, and other modes do nothing.
 */
#include "Runtime/ParticleSystem/Modules/ExternalForcesModule.h"

#include <cmath>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Interfaces/IWindManager.h"
#include "Runtime/ParticleSystem/ParticleSystemParticle.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"

namespace
{
const float kExternalForcesPi = 3.14159265358979323846f;
const float kMinPullDistance = 0.00001f;
}

void ExternalForcesModule::AllocateAndCache(const ParticleSystemReadOnlyState&, ParticleSystemState& state)
{
    // Dropping the old snapshot first means both early returns below leave a count of zero, which
    // Update takes as no wind.
    FreeCache(state);
    IWindManager* wind = GetIWindManager();
    if (wind == nullptr)
        return;
    dynamic_array<WindZoneState> zones(kMemTempAlloc);
    wind->GetWindZoneStates(zones);
    if (zones.empty())
        return;

    // The pulse is taken once a frame, so every substep sees the same strength.
    const float t = float(GetTimeManager().GetTimeSinceLevelLoad()) * kExternalForcesPi;
    ParticleSystemWindZone* snapshot = static_cast<ParticleSystemWindZone*>(
        ORLIM_MALLOC_ALIGNED(kMemTempAlloc, sizeof(ParticleSystemWindZone) * zones.size(), 16));
    for (size_t i = 0; i < zones.size(); ++i)
    {
        const WindZoneState& zone = zones[i];
        const float omega = zone.windPulseFrequency * t;
        ParticleSystemWindZone& out = snapshot[i];
        out.position = zone.position;
        out.direction = zone.scaledForward;
        out.mode = zone.mode;
        out.radius = zone.radius;
        // The three cosines sum to between -3 and 3, so the pulse scales windMain by about 1 plus
        // or minus windPulseMagnitude. At time zero, a windMain of 2 and a magnitude of 0.5 give 2
        // * 1.4995 = 2.999.
        out.strength = zone.windMain * (1.0f + zone.windPulseMagnitude * 0.333f * (std::cos(0.375f * omega) + std::cos(omega) +
                                                                                  std::cos(0.05f * omega)));
    }
    state.windZones = snapshot;
    state.windZoneCount = zones.size();
}

void ExternalForcesModule::FreeCache(ParticleSystemState& state)
{
    if (state.windZones != nullptr)
        ORLIM_FREE(kMemTempAlloc, state.windZones);
    // Clearing the pointer and the count makes a repeated call harmless.
    state.windZones = nullptr;
    state.windZoneCount = 0;
}

void ExternalForcesModule::Update(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps,
                                  size_t fromIndex, size_t toIndex, float dt) const
{
    if (state.windZoneCount == 0)
        return;
    // In local space the zones are carried into the system's space.
    Matrix4x4f toSimulation = Matrix4x4f::identity;
    if (roState.moveWithTransform && !InvertMatrix4x4_Full(state.localToWorld.GetPtr(), toSimulation.GetPtr()))
        toSimulation = Matrix4x4f::identity;
    const AABB box(state.minMaxAABB);
    Vector3f* position = ps.position.data();
    Vector3f* velocity = ps.velocity.data();

    for (size_t z = 0; z < state.windZoneCount; ++z)
    {
        const ParticleSystemWindZone& zone = state.windZones[z];
        const float s = zone.strength * m_Multiplier;
        if (zone.mode == 1)
        {
            const Vector3f centre = toSimulation.MultiplyPoint3(zone.position);
            // Skips the zone when the particle bounds lie outside its sphere. A zero radius also
            // fails this test, so the division by the radius below is never reached with zero.
            if (!(CalculateSqrDistance(centre, box) < zone.radius * zone.radius))
                continue;
            for (size_t i = fromIndex; i < toIndex; ++i)
            {
                const Vector3f toCentre = centre - position[i];
                const float distance = Magnitude(toCentre);
                // Right at the centre the pull has no usable direction, and dividing by the
                // distance would blow up.
                if (!(distance > kMinPullDistance))
                    continue;
                float k = distance / zone.radius;
                k = k < 0.0f ? 0.0f : (k > 1.0f ? 1.0f : k);
                // Dividing by distance makes toCentre a unit vector, and the pull fades with the
                // square of the distance. At 5 units in a radius of 10, k is 0.5 and 75% of the
                // strength applies; at the radius or beyond, none does.
                velocity[i] += toCentre * (s * (1.0f - k * k) * dt / distance);
            }
        }
        else if (zone.mode == 0)
        {
            const Vector3f push = toSimulation.MultiplyVector3(zone.direction) * (s * dt);
            for (size_t i = fromIndex; i < toIndex; ++i)
                velocity[i] += push;
        }
    }
}
