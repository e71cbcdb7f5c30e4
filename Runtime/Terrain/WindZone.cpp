/*
 * Turns the enabled wind zones into a force on a bounding box. Enabling a zone links its node into
 * the manager's list; a force query walks that list and sums each zone's pulsed force, while the
 * state query copies the raw settings out. Directional zones use the box only to shift the pulse,
 * and the others also fade with distance and push away from the zone. The manager is created and
 * destroyed by the registered callbacks, and must exist before a zone is enabled.
 */
#include "Runtime/Terrain/WindZone.h"

#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(WindZone, false)

namespace
{
WindManager* s_WindManager = nullptr;
RegisterRuntimeInitializeAndCleanup s_WindManagerCallbacks(&WindManager::StaticInitialize, &WindManager::StaticDestroy, 0);

const float kPi = 3.14159265358979323846f;

// Dereferences without a check, so the zone must be attached to a game object that has a
// transform.
Transform& TransformOf(const WindZone& zone)
{
    return *static_cast<Transform*>(zone.GetGameObject().QueryComponentTransform());
}
}

WindZone::WindZone(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_Mode(kDirectional)
    , m_Radius(20.0f)
    , m_WindMain(1.0f)
    , m_WindTurbulence(1.0f)
    , m_WindPulseMagnitude(0.5f)
    , m_WindPulseFrequency(0.01f)
    , m_Node(this)
{
}

WindZone::~WindZone() {}

template<class TransferFunction>
void WindZone::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The zone's own fields are plain numbers without object references, so a remapping pass has
    // nothing to do after the base class.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_WindMain, "m_WindMain");
    transfer.Transfer(m_WindTurbulence, "m_WindTurbulence");
    transfer.Transfer(m_WindPulseMagnitude, "m_WindPulseMagnitude");
    transfer.Transfer(m_WindPulseFrequency, "m_WindPulseFrequency");
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(WindZone)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(WindZone)

void WindZone::AddToManager()
{
    // Enabling again moves the zone to the end, so sums follow enabling order.
    m_Node.RemoveFromList();
    WindManager::GetInstance().AddZone(m_Node);
}

void WindZone::RemoveFromManager()
{
    m_Node.RemoveFromList();
}

Vector3f WindZone::GetWorldPosition() const
{
    return TransformOf(*this).GetPosition();
}

Vector3f WindZone::GetForward() const
{
    return NormalizeSafe(TransformOf(*this).TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)));
}

Vector3f WindZone::GetScaledForward() const
{
    return TransformOf(*this).GetLocalToWorldMatrix().GetAxisZ();
}

// Measured to the nearest point of the box, not its centre. With radius 20 and a distance of 10 it
// is 1 - 100 / 400 = 0.75; it is 1 when the zone lies inside the box and negative beyond the
// radius.
float WindZone::SphericalFalloff(const AABB& bounds) const
{
    const float d2 = CalculateSqrDistance(GetWorldPosition(), bounds);
    return 1.0f - d2 / (m_Radius * m_Radius);
}

Vector3f WindZone::SphericalDirection(const AABB& bounds) const
{
    const Vector3f& c = bounds.GetCenter();
    // The extent is half the box's height, so a box from y = 0 to 8 has centre 4 and extent 4, and
    // the aim height is 4 + 2 = 6.
    const Vector3f aim(c.x, c.y + bounds.GetExtent().y * 0.5f, c.z);
    const Vector3f toAim = aim - GetWorldPosition();
    const float length = Magnitude(toAim);
    // A zone sitting on the aim point has no direction to push in.
    if (!(length > 0.0f))
        return Vector3f(0.0f, 0.0f, 0.0f);
    return toAim / length;
}

bool WindZone::ComputeWindVector(const AABB& bounds, Vector4f& out) const
{
    // Any stored mode other than kDirectional takes the spherical path.
    if (m_Mode == kDirectional)
    {
        const Vector3f f = GetForward();
        out = Vector4f(f.x, f.y, f.z, m_WindMain);
        return true;
    }
    // Written as a negated test so that NaN is rejected too, as when a zero radius meets a box
    // around the zone (0 / 0).
    if (!(SphericalFalloff(bounds) > 0.0f))
        return false;
    const Vector3f d = SphericalDirection(bounds);
    out = Vector4f(d.x, d.y, d.z, m_WindMain);
    return true;
}

Vector4f WindZone::ComputeWindForce(const AABB& bounds, float time) const
{
    const Vector3f& c = bounds.GetCenter();
    // The box's x and z shift the phase, so trees standing apart don't sway in step.
    const float phase = time * kPi * m_WindPulseFrequency + 0.1f * c.x + 0.1f * c.z;
    // Three cosines of different speeds add up to between -3 and 3, so the pulse swings around 1.
    // With magnitude 0.5 it peaks at 3 * 0.333 * 0.5 + 1 = 1.4995.
    const float pulse = (std::cos(0.375f * phase) + std::cos(phase) + std::cos(0.05f * phase)) * 0.333f * m_WindPulseMagnitude + 1.0f;
    if (m_Mode == kDirectional)
    {
        const Vector3f f = GetForward() * (m_WindMain * pulse);
        return Vector4f(f.x, f.y, f.z, m_WindTurbulence * pulse);
    }
    const float k = SphericalFalloff(bounds);
    if (!(k > 0.0f))
        return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    // Pulse and falloff scale the main force and the turbulence alike: 1.2 * 0.75 = 0.9 of each.
    const float s = pulse * k;
    const Vector3f d = SphericalDirection(bounds) * (m_WindMain * s);
    return Vector4f(d.x, d.y, d.z, m_WindTurbulence * s);
}

// Valid only between StaticInitialize and StaticDestroy, as the pointer is null outside them.
WindManager& WindManager::GetInstance()
{
    return *s_WindManager;
}

Vector4f WindManager::ComputeWindForce(const AABB& bounds)
{
    // Read once, so all zones pulse at the same moment.
    const float time = float(GetTimeManager().GetTimeSinceLevelLoad());
    Vector4f sum(0.0f, 0.0f, 0.0f, 0.0f);
    for (WindZone& zone : m_WindZones)
    {
        const Vector4f force = zone.ComputeWindForce(bounds, time);
        // Opposing directions cancel out in x, y and z, while the turbulence in w simply adds up.
        sum = Vector4f(sum.x + force.x, sum.y + force.y, sum.z + force.z, sum.w + force.w);
    }
    return sum;
}

// Appends to the array without clearing it, so entries already there are kept.
void WindManager::GetWindZoneStates(dynamic_array<WindZoneState>& zones)
{
    for (WindZone& zone : m_WindZones)
    {
        WindZoneState state;
        state.position = zone.GetWorldPosition();
        state.scaledForward = zone.GetScaledForward();
        state.mode = int(zone.GetMode());
        state.radius = zone.GetRadius();
        state.windMain = zone.GetWindMain();
        state.windTurbulence = zone.GetWindTurbulence();
        state.windPulseMagnitude = zone.GetWindPulseMagnitude();
        state.windPulseFrequency = zone.GetWindPulseFrequency();
        zones.push_back(state);
    }
}

void WindManager::StaticInitialize(void*)
{
    s_WindManager = ORLIM_NEW_ALIGNED(WindManager, kMemPhysics, 16)();
    SetIWindManager(s_WindManager);
}

void WindManager::StaticDestroy(void*)
{
    // The interface pointer is withdrawn first, so nobody can reach the manager through it during
    // the teardown.
    SetIWindManager(nullptr);
    // Zones that outlive the manager must not point into it.
    s_WindManager->m_WindZones.clear();
    ORLIM_DELETE(s_WindManager, kMemPhysics);
    s_WindManager = nullptr;
}

void RegisterClass_WindZone()
{
    RegisterInitializeClassCallback(WindZone::GetClassIDStatic(), &WindZone::RegisterClass, nullptr, nullptr, nullptr);
}
