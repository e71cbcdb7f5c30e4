/*
 * Simulates each wheel as one slot of a PhysX no-drive vehicle that is shared by the wheels bound
 * to the same Rigidbody. Creation finds the body, then either takes over a disabled slot or
 * rebuilds the vehicle with one slot more; cleanup disables the slot and frees the vehicle along
 * with its last active wheel. Setters store the value and, while the wheel is live, write it into
 * the vehicle's data and wake the body. The wheel index and body pointer tie the component to its
 * slot, and an index of -1 means it holds none. During simulation PhysX calls the tire function,
 * which reads the friction curves straight from the component.
 */
#include "Runtime/Dynamics/WheelCollider.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include "PlatformLayer/PhysicsKit/PhysicsVehicleKit.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsSetup.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

using namespace physx;

ORLIM_IMPLEMENT_OBJECT_CLASS(WheelCollider, true)

namespace
{
// Floor for scaled lengths and for masses, so that zero, NaN or a flattened scale does not reach
// PhysX as a zero radius, mass or travel.
const float kMinimumValue = 1e-05f;
const float kMinimumDampingRate = 0.001f;
const float kTwoPi = 6.2831854820251465f;
// Down along the body's own Y axis, since wheel offsets and suspension travel are expressed in
// body space.
const PxVec3 kTravelDirection(0, -1, 0);

// The result is dereferenced unchecked, so the component must sit on a game object that has a
// Transform.
Transform& TransformOf(const Orlim::Component& component)
{
    return *component.GetGameObject().QueryComponent<Transform>();
}

// The larger of the two; NaN gives the bound.
inline float AtLeast(float bound, float value)
{
    return value > bound ? value : bound;
}

// Exact comparison; a NaN in either spring makes the two differ, so the caller stores the new one.
bool SameSpring(const JointSpring& a, const JointSpring& b)
{
    return a.spring == b.spring && a.damper == b.damper && a.targetPosition == b.targetPosition;
}

JointSpring DefaultSuspensionSpring()
{
    JointSpring spring;
    spring.spring = 35000;
    spring.damper = 4500;
    spring.targetPosition = 0.5f;
    return spring;
}

void OnWheelLayerChanged(Object* receiver, int, MessageData&)
{
    static_cast<WheelCollider*>(receiver)->SetupWheelLayer();
}

void OnWheelForceRecreate(Object* receiver, int, MessageData&)
{
    // A null argument means that no body is left out of the search; Create releases any slot still
    // held before it takes a new one.
    static_cast<WheelCollider*>(receiver)->Create(nullptr);
}

void OnWheelTransformChanged(Object* receiver, int, MessageData& data)
{
    // The message's integer is the mask of what changed, which TransformChanged tests bit by bit.
    static_cast<WheelCollider*>(receiver)->TransformChanged(data.GetInt());
}

PxWheelQueryResult FreshQueryResult()
{
    return PxWheelQueryResult();
}
}

// Any other kind leaves the curve as it was.
void WheelFrictionCurve::SetToDefault(int kind)
{
    if (kind == kForward)
        *this = WheelFrictionCurve { 0.4f, 1, 0.8f, 0.5f, 1 };
    else if (kind == kSideways)
        *this = WheelFrictionCurve { 0.2f, 1, 0.5f, 0.75f, 1 };
}

WheelCollider::WheelCollider(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_Center(0, 0, 0), m_Radius(0.5f), m_SuspensionDistance(0.3f), m_ForceAppPointDistance(0), m_Mass(20),
      m_WheelDampingRate(0.25f), m_Rigidbody(nullptr), m_WheelIndex(-1)
{
    m_ForwardFriction.SetToDefault(WheelFrictionCurve::kForward);
    m_SidewaysFriction.SetToDefault(WheelFrictionCurve::kSideways);
}

WheelCollider::~WheelCollider()
{
}

// The order of these calls is the order of the stored data, so moving, adding or removing one
// changes the layout for data that is already saved.
template<class TransferFunction>
void WheelCollider::Transfer(TransferFunction& transfer)
{
    // The collider's material and trigger are not stored for a wheel; its enabled flag comes last.
    Orlim::Component::Transfer(transfer);
    // A pass that only remaps object references can stop here, since the wheel's own settings hold
    // none.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_Radius, "m_Radius", kDontAnimate);
    transfer.Transfer(m_SuspensionSpring, "m_SuspensionSpring", kDontAnimate);
    transfer.Transfer(m_SuspensionDistance, "m_SuspensionDistance", kDontAnimate);
    transfer.Transfer(m_ForceAppPointDistance, "m_ForceAppPointDistance", kDontAnimate);
    transfer.Transfer(m_Mass, "m_Mass", kDontAnimate);
    transfer.Transfer(m_WheelDampingRate, "m_WheelDampingRate", kDontAnimate);
    transfer.Transfer(m_ForwardFriction, "m_ForwardFriction");
    transfer.Transfer(m_SidewaysFriction, "m_SidewaysFriction");
    transfer.Transfer(m_Enabled, "m_Enabled", kHideInEditorMask | kEditorDisplaysCheckBoxMask);
    // The bool before this takes a single byte; aligning pads it so that whatever follows starts
    // on an aligned offset.
    transfer.Align();
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(WheelCollider)

void WheelCollider::InitializeClass()
{
    Orlim::GameObject::RegisterMessageHandler(kClassID, kLayerChanged, &OnWheelLayerChanged, 0);
    Orlim::GameObject::RegisterMessageHandler(kClassID, kForceRecreateCollider, &OnWheelForceRecreate, 0);
    Orlim::GameObject::RegisterMessageHandler(kClassID, kTransformChanged, &OnWheelTransformChanged, kMessageParameterInt);
}

// Writes the fields directly and leaves a live vehicle untouched, whereas SmartReset goes through
// the setters so the same defaults also reach the simulation.
void WheelCollider::Reset()
{
    Super::Reset();
    m_Center = Vector3f::zero;
    m_Radius = 0.5f;
    m_SuspensionSpring = DefaultSuspensionSpring();
    m_SuspensionDistance = 0.3f;
    m_ForceAppPointDistance = 0;
    m_Mass = 20;
    m_WheelDampingRate = 0.25f;
    m_ForwardFriction.SetToDefault(WheelFrictionCurve::kForward);
    m_SidewaysFriction.SetToDefault(WheelFrictionCurve::kSideways);
}

void WheelCollider::SmartReset()
{
    SetCenter(Vector3f::zero);
    SetRadius(0.5f);
    SetSuspensionSpring(DefaultSuspensionSpring());
    SetSuspensionDistance(0.3f);
    SetForceAppPointDistance(0);
    SetMass(20);
    SetWheelDampingRate(0.25f);
    WheelFrictionCurve forward, sideways;
    forward.SetToDefault(WheelFrictionCurve::kForward);
    sideways.SetToDefault(WheelFrictionCurve::kSideways);
    SetForwardFriction(forward);
    SetSidewaysFriction(sideways);
}

// The rest position is a fraction of the suspension travel. Within 0 to 1 both parts of the split,
// (1 - t) * d and t * d, stay non-negative: 1.4 becomes 1 and -0.2 becomes 0.
void WheelCollider::CheckConsistency()
{
    Super::CheckConsistency();
    // Written this way so that a NaN rest position becomes 0.
    m_SuspensionSpring.targetPosition = std::min(1.0f, AtLeast(0.0f, m_SuspensionSpring.targetPosition));
}

void WheelCollider::MainThreadCleanup()
{
    // Releases the slot before the base class tears down, so the vehicle keeps no user data
    // pointer to a wheel that is going away.
    Cleanup();
    Super::MainThreadCleanup();
}

void WheelCollider::Deactivate(Orlim::DeactivateOperation operation)
{
    Super::Deactivate(operation);
    // A deactivated wheel gives its slot back; CreatePhysXObjIfNeeded can take a new one once the
    // wheel is active and enabled again.
    Cleanup();
}

void WheelCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Loading writes the fields without telling the vehicle, so a wheel that already has a slot
    // must push them again.
    if (m_WheelIndex != -1)
    {
        if (IsLive())
        {
            TransformChanged(3);
            WakeBody();
        }
        // Each setter is handed its own field. The stored value stays the same apart from the
        // floors in SetMass and SetWheelDampingRate, but the write to the vehicle still happens,
        // and that is what is needed here.
        SetRadius(m_Radius);
        SetSuspensionSpring(m_SuspensionSpring);
        SetSuspensionDistance(m_SuspensionDistance);
        SetForceAppPointDistance(m_ForceAppPointDistance);
        SetMass(m_Mass);
        SetWheelDampingRate(m_WheelDampingRate);
        SetForwardFriction(m_ForwardFriction);
        SetSidewaysFriction(m_SidewaysFriction);
    }
    Collider::AwakeFromLoad(mode);
}

// ---------------------------------------------------------------------------
// Scaled values and liveness

float WheelCollider::GetGlobalRadius() const
{
    // Only the Y scale counts, so stretching in X or Z does not change the wheel. A radius of 0.5
    // under a Y scale of 2 or -2 gives 1, and a radius of 0 gives the floor.
    return AtLeast(kMinimumValue, std::fabs(TransformOf(*this).GetWorldScaleLossy().y * m_Radius));
}

float WheelCollider::GetGlobalSuspensionDistance() const
{
    return AtLeast(kMinimumValue, std::fabs(TransformOf(*this).GetWorldScaleLossy().y * m_SuspensionDistance));
}

float WheelCollider::GetGlobalForceAppPointDistance() const
{
    // The default distance of 0 comes out as 1e-05, which in practice still puts the force point
    // at the bottom of the wheel.
    return AtLeast(kMinimumValue, std::fabs(TransformOf(*this).GetWorldScaleLossy().y * m_ForceAppPointDistance));
}

// The gate for access to the simulation: it gives null unless the wheel has a slot and a body, and
// that body has both an actor and a vehicle. Callers may use m_WheelIndex and m_Rigidbody freely
// once it returns a vehicle.
PxVehicleNoDrive* WheelCollider::LiveVehicle() const
{
    if (m_WheelIndex == -1 || m_Rigidbody == nullptr || m_Rigidbody->GetActor() == nullptr)
        return nullptr;
    return m_Rigidbody->GetVehicle();
}

bool WheelCollider::IsLive() const
{
    return LiveVehicle() != nullptr;
}

// The result array runs parallel to the vehicle's slots. The pointer must not be kept, because
// adding a wheel can replace the array and removing the last one frees it.
const PxWheelQueryResult* WheelCollider::QueryResult() const
{
    return IsLive() && m_Rigidbody->GetWheelQueryResults() != nullptr ? &m_Rigidbody->GetWheelQueryResults()[m_WheelIndex] : nullptr;
}

void WheelCollider::WakeBody() const
{
    // PhysX allows wakeUp only on an actor that is in a scene. Without waking, a sleeping body
    // would not react to a new torque or setting.
    if (m_Rigidbody != nullptr && m_Rigidbody->GetActor() != nullptr && m_Rigidbody->GetActor()->getScene() != nullptr)
        m_Rigidbody->GetActor()->wakeUp();
}

// ---------------------------------------------------------------------------
// Geometry

void WheelCollider::ComputeWheelCentreOfMassOffset(const Rigidbody& body, const Vector3f& travelDirection, float targetPosition, float suspensionDistance,
                                                   float forcePointDistance, float radius, Vector3f& centreOffset, Vector3f& forcePointOffset) const
{
    // Goes from wheel space through world space into the body's space, then makes the point
    // relative to the centre of mass, which is what PhysX expects of wheel offsets.
    const Vector3f p = TransformOf(body).InverseTransformPoint(TransformOf(*this).TransformPoint(m_Center));
    // m_Center marks the wheel at full compression, and the rest position lies below it. With a
    // target of 0.5 and a travel of 0.3 the centre drops by 0.15.
    centreOffset = p - body.GetCenterOfMass() + travelDirection * ((1 - targetPosition) * suspensionDistance);
    // Measures the force distance upwards from the bottom of the wheel: radius 0.5 and distance
    // 0.1 put the point 0.4 below the wheel centre.
    forcePointOffset = centreOffset + travelDirection * (radius - forcePointDistance);
}

// Needs a valid slot and a non-null m_Rigidbody. Suspension and tire forces get the same
// application point.
void WheelCollider::WriteWheelGeometry(PxVehicleNoDrive& vehicle) const
{
    Vector3f centre, forcePoint;
    ComputeWheelCentreOfMassOffset(*m_Rigidbody, FromPx(kTravelDirection), m_SuspensionSpring.targetPosition, GetGlobalSuspensionDistance(),
                                   GetGlobalForceAppPointDistance(), GetGlobalRadius(), centre, forcePoint);
    vehicle.mWheelsSimData.setWheelCentreOffset(m_WheelIndex, ToPx(centre));
    vehicle.mWheelsSimData.setSuspForceAppPointOffset(m_WheelIndex, ToPx(forcePoint));
    vehicle.mWheelsSimData.setTireForceAppPointOffset(m_WheelIndex, ToPx(forcePoint));
}

// Starts from the wheel centre already stored in the vehicle, so it suits changes of radius or
// force distance, which leave that centre where it is.
void WheelCollider::WriteForcePoints(PxVehicleNoDrive& vehicle) const
{
    const PxVec3 centre = vehicle.mWheelsSimData.getWheelCentreOffset(m_WheelIndex);
    const PxVec3 point = centre + vehicle.mWheelsSimData.getSuspTravelDirection(m_WheelIndex) * (GetGlobalRadius() - GetGlobalForceAppPointDistance());
    vehicle.mWheelsSimData.setSuspForceAppPointOffset(m_WheelIndex, point);
    vehicle.mWheelsSimData.setTireForceAppPointOffset(m_WheelIndex, point);
}

void WheelCollider::WriteTravelLimits(PxVehicleNoDrive& vehicle) const
{
    // Reads the whole struct first so that spring strength, damper and sprung mass survive the
    // write.
    PxVehicleSuspensionData suspension = vehicle.mWheelsSimData.getSuspensionData(m_WheelIndex);
    const float d = GetGlobalSuspensionDistance(), t = m_SuspensionSpring.targetPosition;
    // The two limits add up to the full travel. With t = 0.25 and d = 0.3, the wheel can rise
    // 0.225 and drop 0.075 from rest.
    suspension.mMaxCompression = (1 - t) * d;
    suspension.mMaxDroop = t * d;
    vehicle.mWheelsSimData.setSuspensionData(m_WheelIndex, suspension);
}

void WheelCollider::WriteWheelRadiusAndMass(PxVehicleNoDrive& vehicle) const
{
    PxVehicleWheelData wheel = vehicle.mWheelsSimData.getWheelData(m_WheelIndex);
    wheel.mRadius = GetGlobalRadius();
    wheel.mMass = m_Mass;
    // Moment of inertia of a solid cylinder about its axle: mass 20 and radius 0.5 give 0.5 * 20 *
    // 0.25 = 2.5.
    wheel.mMOI = 0.5f * wheel.mMass * wheel.mRadius * wheel.mRadius;
    vehicle.mWheelsSimData.setWheelData(m_WheelIndex, wheel);
}

// ---------------------------------------------------------------------------
// Creation and removal

Rigidbody* WheelCollider::FindWheelRigidbody(const Rigidbody* ignoreRigidbody) const
{
    if (GetGameObjectPtr() == nullptr)
        return nullptr;
    // A body on the wheel's own object wins; otherwise the nearest ancestor that has one is taken.
    // The ignored body is passed over at every level, so a caller can search as if it were not
    // there.
    Rigidbody* own = static_cast<Rigidbody*>(GetGameObject().QueryComponentExactTypeImplementation(Rigidbody::kClassID));
    if (own != nullptr && own != ignoreRigidbody)
        return own;
    for (Transform* parent = TransformOf(*this).GetParent(); parent != nullptr; parent = parent->GetParent())
    {
        Rigidbody* body = static_cast<Rigidbody*>(parent->GetGameObject().QueryComponentExactTypeImplementation(Rigidbody::kClassID));
        if (body != nullptr && body != ignoreRigidbody)
            return body;
    }
    return nullptr;
}

void WheelCollider::Create(const Rigidbody* ignoreRigidbody)
{
    // Gives up the old slot first, since the search below may lead to a different body and a wheel
    // can hold just one slot.
    if (m_WheelIndex != -1)
        Cleanup();
    if (FindWheelRigidbody(ignoreRigidbody) == nullptr)
    {
        ErrorStringWithInstanceID("WheelCollider requires an attached Rigidbody to function.", GetInstanceID());
        return;
    }
    FinalizeWheelCreate(ignoreRigidbody);
}

void WheelCollider::FinalizeWheelCreate(const Rigidbody* ignoreRigidbody)
{
    Rigidbody* body = FindWheelRigidbody(ignoreRigidbody);
    if (body == nullptr)
        return;
    // A vehicle has to be set up around an actor, so the body is asked to create its own first,
    // and the outcome is checked below.
    body->Create(true);
    m_Rigidbody = body;
    if (body->GetActor() == nullptr)
    {
        ErrorStringWithInstanceID("Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?", GetInstanceID());
        return;
    }
    if (PxVehicleNoDrive* vehicle = body->GetVehicle())
    {
        // Reuses the first slot that Cleanup disabled, which avoids rebuilding the vehicle. Only
        // when each slot is taken does the vehicle have to grow.
        for (PxU32 slot = 0; slot < vehicle->getNbWheels(); ++slot)
        {
            if (vehicle->mWheelsSimData.getIsWheelDisabled(slot))
            {
                AddWheelToExistingVehicle(*body, *vehicle, static_cast<int>(slot));
                return;
            }
        }
    }
    AddWheelToRecreatedVehicle(*body);
}

void WheelCollider::CreatePhysXObjIfNeeded()
{
    if (m_WheelIndex == -1 && IsActiveAndEnabled())
        Create(nullptr);
}

// Does nothing without a slot, so it can be called repeatedly, as happens when deactivation is
// followed by main thread cleanup.
void WheelCollider::Cleanup()
{
    if (m_WheelIndex == -1)
        return;
    if (m_Rigidbody != nullptr)
    {
        if (PxVehicleNoDrive* vehicle = m_Rigidbody->GetVehicle())
        {
            // Clears the back pointer and the inputs, so that neither a stale wheel pointer nor
            // old torque and steering is left for the next wheel that takes this slot.
            vehicle->mWheelsDynData.setUserData(m_WheelIndex, nullptr);
            vehicle->setDriveTorque(m_WheelIndex, 0);
            vehicle->setBrakeTorque(m_WheelIndex, 0);
            vehicle->setSteerAngle(m_WheelIndex, 0);
            vehicle->mWheelsSimData.disableWheel(m_WheelIndex);
            if (vehicle->mWheelsSimData.getNbActiveWheels() == 0)
            {
                // The manager must drop the vehicle while its pointer and number are still valid,
                // so this comes before the free and before the body's fields are cleared.
                PhysicsManager::RemoveVehicle(vehicle, m_Rigidbody->GetVehicleNumber());
                vehicle->free();
                if (m_Rigidbody->GetWheelQueryResults() != nullptr)
                    ORLIM_FREE(kMemPhysics, m_Rigidbody->GetWheelQueryResults());
                m_Rigidbody->SetWheelQueryResults(nullptr);
                m_Rigidbody->SetVehicle(nullptr);
                m_Rigidbody->SetVehicleNumber(-1);
            }
            else
            {
                // Other wheels still use the vehicle, so only this slot's contact data is reset;
                // the next wheel here would otherwise read the old contact.
                m_Rigidbody->GetWheelQueryResults()[m_WheelIndex] = FreshQueryResult();
            }
            WakeBody();
        }
    }
    // Cleared last, because WakeBody and the steps above still need both values.
    m_WheelIndex = -1;
    m_Rigidbody = nullptr;
}

// The wheel count of a PhysX vehicle is fixed when it is allocated, so one more wheel means a new
// vehicle with the old slots copied over. The old vehicle stays alive until the end because its
// state is read in several stages.
void WheelCollider::AddWheelToRecreatedVehicle(Rigidbody& body)
{
    PxVehicleNoDrive* old = body.GetVehicle();
    const PxU32 n = old != nullptr ? old->getNbWheels() : 0;
    if (n == kMaxWheels)
    {
        ErrorStringWithInstanceID("Could not create wheel collider.  Maximum number of wheels per actor is 20.", GetInstanceID());
        return;
    }
    PxVehicleNoDrive* vehicle = PxVehicleNoDrive::allocate(n + 1);
    PxWheelQueryResult* results = static_cast<PxWheelQueryResult*>(ORLIM_MALLOC(kMemPhysics, sizeof(PxWheelQueryResult) * (n + 1)));
    // The block is raw memory, so each entry is constructed in place. Slots 0 to n - 1 keep their
    // last results and slot n starts fresh.
    for (PxU32 i = 0; i <= n; ++i)
        new (&results[i]) PxWheelQueryResult(i < n ? body.GetWheelQueryResults()[i] : FreshQueryResult());
    if (body.GetWheelQueryResults() != nullptr)
        ORLIM_FREE(kMemPhysics, body.GetWheelQueryResults());
    // Saved before the new number overwrites it, since removing the old vehicle from the manager
    // needs it.
    const int oldNumber = body.GetVehicleNumber();
    body.SetWheelQueryResults(results);
    body.SetVehicle(vehicle);
    // The old vehicle is still registered at this point, so the new one can get a different
    // number, and the copied filter data is renumbered below.
    body.SetVehicleNumber(PhysicsManager::AddVehicle(vehicle, n + 1, results));
    m_WheelIndex = static_cast<int>(n);

    PxVehicleWheelsSimData& sim = vehicle->mWheelsSimData;
    sim.setMinLongSlipDenominator(4.0f);
    if (old != nullptr)
        sim.setTireLoadFilterData(old->mWheelsSimData.getTireLoadFilterData());
    for (PxU32 i = 0; i < n; ++i)
    {
        sim.copy(old->mWheelsSimData, i, i);
        PxFilterData filter = sim.getSceneQueryFilterData(i);
        // The upper 16 bits hold the vehicle number plus one and the lower 16 are kept. Number 3
        // gives 4 << 16, or 0x40000.
        filter.word2 = (filter.word2 & 0xFFFFu) | (static_cast<PxU32>(body.GetVehicleNumber() + 1) << 16);
        sim.setSceneQueryFilterData(i, filter);
        // Must be in place before the new wheel is added, because the mass split made there
        // reaches the other wheels through their user data.
        vehicle->mWheelsDynData.setUserData(i, old->mWheelsDynData.getUserData(i));
    }
    AddWheelToExistingVehicle(body, *vehicle, static_cast<int>(n));
    vehicle->setup(GetDynamicsSDK(), body.GetActor(), sim);
    vehicle->setToRestState();
    // Setting the rest state zeroes the wheels' rotation, so speed and angle are restored after
    // it; copied any earlier they would be lost and turning wheels would stop.
    for (PxU32 i = 0; i < n; ++i)
    {
        vehicle->mWheelsDynData.setWheelRotationSpeed(i, old->mWheelsDynData.getWheelRotationSpeed(i));
        vehicle->mWheelsDynData.setWheelRotationAngle(i, old->mWheelsDynData.getWheelRotationAngle(i));
        vehicle->mWheelsDynData.setTireForceShaderData(i, old->mWheelsDynData.getTireForceShaderData(i));
    }
    vehicle->mWheelsDynData.setTireForceShaderData(n, &m_ForwardFriction);
    // One tire function serves the whole vehicle, while the shader data set per slot tells it
    // whose curves to use.
    vehicle->mWheelsDynData.setTireForceShaderFunction(&WheelCollider::VehicleComputeTireForce);
    if (old != nullptr)
    {
        // Comes after the last read from the old vehicle.
        PhysicsManager::RemoveVehicle(old, oldNumber);
        old->free();
    }
}

// Fills a slot from scratch, whether it was just allocated or left disabled by an earlier wheel,
// so nothing of a former owner's setup carries over.
void WheelCollider::AddWheelToExistingVehicle(Rigidbody& body, PxVehicleNoDrive& vehicle, int slot)
{
    PxVehicleWheelsSimData& sim = vehicle.mWheelsSimData;
    sim.enableWheel(slot);
    // Five substeps below a speed of 5 and one above it. The setting belongs to the vehicle as a
    // whole, not to the slot.
    sim.setSubStepCount(5.0f, 5, 1);
    // Set before the geometry is written, which reads both members.
    m_WheelIndex = slot;
    m_Rigidbody = &body;

    const float r = GetGlobalRadius(), d = GetGlobalSuspensionDistance(), t = m_SuspensionSpring.targetPosition;
    PxVehicleSuspensionData suspension;
    suspension.mSpringStrength = m_SuspensionSpring.spring;
    suspension.mSpringDamperRate = m_SuspensionSpring.damper;
    suspension.mMaxCompression = (1 - t) * d;
    suspension.mMaxDroop = t * d;
    // A placeholder: the call to UpdateVehicleSpringCMOffsetsAndMasses further down replaces it
    // with this wheel's share.
    suspension.mSprungMass = body.GetMass();
    sim.setSuspensionData(slot, suspension);

    PxVehicleWheelData wheel;
    wheel.mRadius = r;
    wheel.mWidth = 0.1f;
    wheel.mMass = AtLeast(kMinimumValue, m_Mass);
    wheel.mMOI = 0.5f * wheel.mMass * r * r;
    wheel.mDampingRate = 0.25f;
    wheel.mMaxBrakeTorque = 1500;
    sim.setWheelData(slot, wheel);

    PxVehicleTireData tire;
    tire.mLatStiffX = 2;
    tire.mLatStiffY = 17.90493f;
    tire.mLongitudinalStiffnessPerUnitGravity = 1000;
    tire.mCamberStiffnessPerUnitGravity = 5.7295775f;
    sim.setTireData(slot, tire);

    sim.setSuspTravelDirection(slot, kTravelDirection);
    WriteWheelGeometry(vehicle);
    // The mass split below skips slots without user data, so the new wheel has to be entered
    // before that call.
    vehicle.mWheelsDynData.setUserData(slot, this);
    // No actor shape belongs to the wheel, so PhysX has none to move along with it.
    sim.setWheelShapeMapping(slot, -1);

    uint32_t low, high;
    SelfPointerToWords(low, high);
    // The layer sits in word0, where SetupWheelLayer later rewrites it alone; the two words from
    // SelfPointerToWords go into word1 and word3, around the vehicle number in word2.
    sim.setSceneQueryFilterData(slot, PxFilterData(GetGameObject().GetLayer(), low, static_cast<PxU32>(body.GetVehicleNumber() + 1) << 16, high));
    // One more wheel changes the load on the others too, so the split is redone for the whole
    // vehicle.
    UpdateVehicleSpringCMOffsetsAndMasses(body, vehicle, body.GetMass());
    // The vehicle keeps this address, not a copy, so the component must stay where it is in memory
    // for as long as it holds the slot.
    vehicle.mWheelsDynData.setTireForceShaderData(slot, &m_ForwardFriction);
}

// Recomputes the offsets of the active wheels and divides the given mass among them according to
// where they sit around the centre of mass.
void WheelCollider::UpdateVehicleSpringCMOffsetsAndMasses(Rigidbody& body, PxVehicleNoDrive& vehicle, float mass)
{
    PxVec3 offsets[kMaxWheels];
    PxU32 slots[kMaxWheels];
    PxU32 count = 0;
    for (PxU32 slot = 0; slot < vehicle.getNbWheels() && count < kMaxWheels; ++slot)
    {
        // Disabled slots are left out and the rest packed together, with slots[] leading back to
        // the vehicle. If 0 and 2 are active out of three, masses[1] belongs to slot 2.
        if (vehicle.mWheelsSimData.getIsWheelDisabled(slot))
            continue;
        const WheelCollider* wheel = static_cast<const WheelCollider*>(vehicle.mWheelsDynData.getUserData(slot));
        if (wheel == nullptr)
            continue;
        Vector3f centre, forcePoint;
        wheel->ComputeWheelCentreOfMassOffset(body, FromPx(kTravelDirection), wheel->m_SuspensionSpring.targetPosition, wheel->GetGlobalSuspensionDistance(),
                                              wheel->GetGlobalForceAppPointDistance(), wheel->GetGlobalRadius(), centre, forcePoint);
        vehicle.mWheelsSimData.setWheelCentreOffset(slot, ToPx(centre));
        vehicle.mWheelsSimData.setSuspForceAppPointOffset(slot, ToPx(forcePoint));
        vehicle.mWheelsSimData.setTireForceAppPointOffset(slot, ToPx(forcePoint));
        offsets[count] = ToPx(centre);
        slots[count++] = slot;
    }
    if (count == 0)
        return;
    float masses[kMaxWheels];
    // The offsets are already relative to the centre of mass, hence the zero vector; the 1 selects
    // Y as the gravity axis.
    PxVehicleComputeSprungMasses(count, offsets, PxVec3(0, 0, 0), mass, 1, masses);
    bool negative = false;
    // With the centre of mass outside the area the wheels span, the solution can hold negative
    // masses. One of them is enough to drop the whole result for an equal split, such as 1200 over
    // four wheels giving 300 each.
    for (PxU32 i = 0; i < count; ++i)
        negative = negative || masses[i] < 0;
    for (PxU32 i = 0; i < count; ++i)
    {
        PxVehicleSuspensionData suspension = vehicle.mWheelsSimData.getSuspensionData(slots[i]);
        suspension.mSprungMass = AtLeast(kMinimumValue, negative ? mass / static_cast<float>(count) : masses[i]);
        vehicle.mWheelsSimData.setSuspensionData(slots[i], suspension);
    }
}

void WheelCollider::TransformChanged(int mask)
{
    if ((mask & kParentChangedMask) != 0)
    {
        // A new parent can bring the wheel under another body. It is created again only when the
        // nearest body is not the one it holds, which also covers a wheel that had no body until
        // now.
        if (FindWheelRigidbody(nullptr) != m_Rigidbody && IsActiveAndEnabled())
            Create(nullptr);
        return;
    }
    if (m_WheelIndex == -1 || m_Rigidbody == nullptr)
        return;
    PxVehicleNoDrive* vehicle = m_Rigidbody->GetVehicle();
    if (vehicle == nullptr)
        return;
    WriteWheelGeometry(*vehicle);
    // Moving one wheel shifts the load on its neighbours, so the masses are split again for the
    // whole vehicle.
    UpdateVehicleSpringCMOffsetsAndMasses(*m_Rigidbody, *vehicle, m_Rigidbody->GetMass());
    // Radius and travel depend on the Transform only through its scale, so a plain move or turn
    // can skip them. Both calls read the stored struct first and so keep the sprung mass just
    // written.
    if ((mask & kScaleChangedMask) != 0)
    {
        WriteWheelRadiusAndMass(*vehicle);
        WriteTravelLimits(*vehicle);
    }
    WakeBody();
}

void WheelCollider::SetupWheelLayer()
{
    PxVehicleNoDrive* vehicle = LiveVehicle();
    if (vehicle == nullptr)
        return;
    // Read back first, so that the vehicle number and the two pointer words stay as they are.
    PxFilterData filter = vehicle->mWheelsSimData.getSceneQueryFilterData(m_WheelIndex);
    filter.word0 = GetGameObject().GetLayer();
    vehicle->mWheelsSimData.setSceneQueryFilterData(m_WheelIndex, filter);
}

// ---------------------------------------------------------------------------
// Settings

void WheelCollider::SetCenter(const Vector3f& center)
{
    if (center != m_Center)
        m_Center = center;
    if (IsLive())
    {
        // The centre enters through the same path as a Transform message, so the offsets and the
        // mass split follow from it.
        TransformChanged(3);
        WakeBody();
    }
}

void WheelCollider::SetRadius(float radius)
{
    // Negated equality also holds for NaN. The vehicle is written even if the value is unchanged,
    // which AwakeFromLoad relies on.
    if (!(radius == m_Radius))
        m_Radius = radius;
    PxVehicleNoDrive* vehicle = LiveVehicle();
    if (vehicle == nullptr)
        return;
    // The force point hangs below the wheel centre by the radius, so it moves with it; the centre
    // itself does not.
    WriteForcePoints(*vehicle);
    PxVehicleWheelData wheel = vehicle->mWheelsSimData.getWheelData(m_WheelIndex);
    wheel.mRadius = GetGlobalRadius();
    wheel.mMOI = 0.5f * wheel.mMass * wheel.mRadius * wheel.mRadius;
    vehicle->mWheelsSimData.setWheelData(m_WheelIndex, wheel);
    WakeBody();
}

void WheelCollider::SetSuspensionSpring(const JointSpring& spring)
{
    if (!SameSpring(spring, m_SuspensionSpring))
        m_SuspensionSpring = spring;
    PxVehicleNoDrive* vehicle = LiveVehicle();
    if (vehicle == nullptr)
        return;
    // The target position shifts the rest height, and with it the wheel centre and the force
    // points.
    WriteWheelGeometry(*vehicle);
    PxVehicleSuspensionData suspension = vehicle->mWheelsSimData.getSuspensionData(m_WheelIndex);
    suspension.mSpringStrength = m_SuspensionSpring.spring;
    suspension.mSpringDamperRate = m_SuspensionSpring.damper;
    vehicle->mWheelsSimData.setSuspensionData(m_WheelIndex, suspension);
    // Has to follow the write above. Placed between the read and that write, its limits would be
    // overwritten by the older copy.
    WriteTravelLimits(*vehicle);
    WakeBody();
}

void WheelCollider::SetSuspensionDistance(float distance)
{
    if (!(distance == m_SuspensionDistance))
        m_SuspensionDistance = distance;
    PxVehicleNoDrive* vehicle = LiveVehicle();
    if (vehicle == nullptr)
        return;
    // A longer travel lowers the rest position as well as widening the limits, so both are
    // rewritten.
    WriteWheelGeometry(*vehicle);
    WriteTravelLimits(*vehicle);
    WakeBody();
}

void WheelCollider::SetForceAppPointDistance(float distance)
{
    if (!(distance == m_ForceAppPointDistance))
        m_ForceAppPointDistance = distance;
    PxVehicleNoDrive* vehicle = LiveVehicle();
    if (vehicle == nullptr)
        return;
    WriteForcePoints(*vehicle);
    WakeBody();
}

void WheelCollider::SetMass(float mass)
{
    // The floor is applied to the stored value too, so 0, a negative mass or NaN is kept as 1e-05
    // and the moment of inertia stays above zero.
    m_Mass = AtLeast(kMinimumValue, mass);
    PxVehicleNoDrive* vehicle = LiveVehicle();
    if (vehicle == nullptr)
        return;
    WriteWheelRadiusAndMass(*vehicle);
    WakeBody();
}

void WheelCollider::SetWheelDampingRate(float rate)
{
    // A rate of 0 is stored as 0.001, and so is NaN.
    m_WheelDampingRate = AtLeast(kMinimumDampingRate, rate);
    PxVehicleNoDrive* vehicle = LiveVehicle();
    if (vehicle == nullptr)
        return;
    PxVehicleWheelData wheel = vehicle->mWheelsSimData.getWheelData(m_WheelIndex);
    wheel.mDampingRate = m_WheelDampingRate;
    vehicle->mWheelsSimData.setWheelData(m_WheelIndex, wheel);
    WakeBody();
}

void WheelCollider::SetForwardFriction(const WheelFrictionCurve& curve)
{
    // Nothing is copied to the vehicle: its shader data points at this field, so the tire function
    // sees the new curve at its next call.
    if (!(curve == m_ForwardFriction))
        m_ForwardFriction = curve;
    if (IsLive())
        WakeBody();
}

void WheelCollider::SetSidewaysFriction(const WheelFrictionCurve& curve)
{
    if (!(curve == m_SidewaysFriction))
        m_SidewaysFriction = curve;
    if (IsLive())
        WakeBody();
}

// ---------------------------------------------------------------------------
// Driving and read-outs

float WheelCollider::GetMotorTorque() const
{
    // Torque is kept only in the vehicle. Without one this reads 0 and SetMotorTorque drops its
    // value, so a torque set before the wheel is created has to be set again.
    const PxVehicleNoDrive* vehicle = LiveVehicle();
    return vehicle != nullptr ? vehicle->getDriveTorque(m_WheelIndex) : 0;
}

void WheelCollider::SetMotorTorque(float torque)
{
    if (PxVehicleNoDrive* vehicle = LiveVehicle())
    {
        vehicle->setDriveTorque(m_WheelIndex, torque);
        WakeBody();
    }
}

float WheelCollider::GetBrakeTorque() const
{
    const PxVehicleNoDrive* vehicle = LiveVehicle();
    return vehicle != nullptr ? vehicle->getBrakeTorque(m_WheelIndex) : 0;
}

void WheelCollider::SetBrakeTorque(float torque)
{
    if (PxVehicleNoDrive* vehicle = LiveVehicle())
    {
        vehicle->setBrakeTorque(m_WheelIndex, torque);
        WakeBody();
    }
}

float WheelCollider::GetSteerAngle() const
{
    const PxVehicleNoDrive* vehicle = LiveVehicle();
    // Radians to degrees: about 1.5708 * 0.5 / 3.14159 * 360 gives 90.
    return vehicle != nullptr ? vehicle->getSteerAngle(m_WheelIndex) * 0.5f / 3.14159265f * 360.0f : 0;
}

void WheelCollider::SetSteerAngle(float degrees)
{
    PxVehicleNoDrive* vehicle = LiveVehicle();
    if (vehicle == nullptr)
        return;
    // An infinite angle is clamped to a full turn, but NaN passes through the clamp and is turned
    // into 0 by the next check, as are angles too small to matter. 30 degrees ends up as about
    // 0.5236 radians.
    float angle = std::clamp(degrees, -360.0f, 360.0f);
    if (!std::isfinite(angle) || std::fabs(angle) < 1e-5f)
        angle = 0;
    vehicle->setSteerAngle(m_WheelIndex, angle / 360.0f * 2.0f * 3.14159265f);
    WakeBody();
}

bool WheelCollider::IsGrounded() const
{
    const PxWheelQueryResult* result = QueryResult();
    return result != nullptr && !result->isInAir;
}

float WheelCollider::GetSprungMass() const
{
    const PxVehicleNoDrive* vehicle = LiveVehicle();
    // This is the share given out by UpdateVehicleSpringCMOffsetsAndMasses, not the mass of the
    // wheel itself.
    return vehicle != nullptr ? vehicle->mWheelsSimData.getSuspensionData(m_WheelIndex).mSprungMass : 0;
}

float WheelCollider::GetRpm() const
{
    const PxVehicleNoDrive* vehicle = LiveVehicle();
    if (vehicle == nullptr)
        return 0;
    // Radians per second to turns per minute: 10.47 / 6.283 * 60 is about 100.
    return static_cast<float>(static_cast<double>(vehicle->mWheelsDynData.getWheelRotationSpeed(m_WheelIndex)) / static_cast<double>(kTwoPi) * 60.0);
}

bool WheelCollider::GetGroundHit(WheelHit& hit) const
{
    const PxWheelQueryResult* result = QueryResult();
    // Without a contact shape there is no ground, and hit is left as the caller passed it.
    if (result == nullptr || result->tireContactShape == nullptr)
        return false;
    hit.point = FromPx(result->tireContactPoint);
    hit.normal = FromPx(result->tireContactNormal);
    hit.forwardDir = FromPx(result->tireLongitudinalDir);
    hit.sidewaysDir = FromPx(result->tireLateralDir);
    hit.force = result->suspSpringForce;
    hit.forwardSlip = result->longitudinalSlip;
    hit.sidewaysSlip = result->lateralSlip;
    // Depends on each shape's user data holding a Collider pointer or null.
    hit.collider = static_cast<Collider*>(result->tireContactShape->userData);
    return true;
}

void WheelCollider::GetLocalPose(Vector3f& position, Quaternionf& rotation) const
{
    const PxVehicleNoDrive* vehicle = LiveVehicle();
    const PxWheelQueryResult* result = QueryResult();
    // Leaves both outputs untouched, so callers should give them values beforehand.
    if (vehicle == nullptr || result == nullptr)
        return;
    const PxVec3 centre = vehicle->mWheelsSimData.getWheelCentreOffset(m_WheelIndex);
    const PxVec3 travel = vehicle->mWheelsSimData.getSuspTravelDirection(m_WheelIndex);
    // Jounce is positive under compression, so the wheel moves against the travel direction: 0.1
    // lifts it by 0.1. Adding the centre of mass turns the offset back into a point in the body's
    // space.
    position = FromPx(centre - travel * result->suspJounce) + m_Rigidbody->GetCenterOfMass();
    const float steer = result->steerAngle * 0.5f, spin = vehicle->mWheelsDynData.getWheelRotationAngle(m_WheelIndex) * 0.5f;
    // Quaternions take half angles. The spin about X is applied first and the steering about Y
    // second, so that steering turns the axle together with the spinning wheel.
    const PxQuat q = PxQuat(0, std::sin(steer), 0, std::cos(steer)) * PxQuat(std::sin(spin), 0, 0, std::cos(spin));
    rotation = FromPx(q);
}

void WheelCollider::GetWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    if (!IsLive())
        return;
    Vector3f localPosition;
    Quaternionf localRotation;
    GetLocalPose(localPosition, localRotation);
    const Transform& body = TransformOf(*m_Rigidbody);
    // Undoes the InverseTransformPoint through which the wheel centre came into body space,
    // including the body's scale.
    position = body.TransformPoint(localPosition);
    rotation = body.GetRotation() * localRotation;
}

void WheelCollider::ConfigureVehicleSubsteps(float speedThreshold, int stepsBelowThreshold, int stepsAboveThreshold)
{
    PxVehicleNoDrive* vehicle = LiveVehicle();
    if (vehicle == nullptr)
        return;
    // All three values must be above zero, which also rules out a NaN speed; otherwise the earlier
    // setting stays. It applies to each wheel of the vehicle.
    if (speedThreshold > 0 && stepsBelowThreshold > 0 && stepsAboveThreshold > 0)
        vehicle->mWheelsSimData.setSubStepCount(speedThreshold, stepsBelowThreshold, stepsAboveThreshold);
    else
        ErrorStringWithInstanceID("Invalid configuration of vehicle substeps.", GetInstanceID());
}

// ---------------------------------------------------------------------------
// Tire function

float WheelCollider::EvaluateFrictionCurve(const WheelFrictionCurve& curve, float slip)
{
    // Expects a slip of zero or more. The cubic rises from 0 to the extremum and arrives there
    // with zero slope: at half the extremum slip it gives 0.5 + 0.25 - 0.125 = 0.625 of the peak.
    // An extremum slip of 0 skips this branch, so it is not divided by.
    if (slip < curve.extremumSlip)
    {
        const float x = slip / curve.extremumSlip;
        return curve.extremumValue * (x + x * x - x * x * x);
    }
    if (slip < curve.asymptoteSlip)
    {
        // Smooth blend from peak to asymptote, flat at both ends. Between 1 at slip 0.4 and 0.5 at
        // slip 0.8, a slip of 0.6 gives x = 0.5 and a result of 0.75. The divisor is above zero
        // because slip lies between the two bounds.
        const float x = (slip - curve.extremumSlip) / (curve.asymptoteSlip - curve.extremumSlip);
        return curve.extremumValue + (curve.asymptoteValue - curve.extremumValue) * (3 * x * x - 2 * x * x * x);
    }
    return curve.asymptoteValue;
}

void WheelCollider::VehicleComputeTireForce(const void* shaderData, float, float longSlip, float latSlip, float, float, float wheelRadius, float, float,
                                            float, float tireLoad, float, float, float& wheelTorque, float& tireLongForceMag, float& tireLatForceMag,
                                            float& tireAlignMoment)
{
    // The shader data is the address of m_ForwardFriction, and the second curve is read right
    // behind it, so m_SidewaysFriction must directly follow that member in the class.
    const WheelFrictionCurve* curves = static_cast<const WheelFrictionCurve*>(shaderData);
    const WheelFrictionCurve& forward = curves[0];
    const WheelFrictionCurve& sideways = curves[1];
    // The curves cover positive slip only, so the magnitude is looked up and the sign put back.
    // The sideways value is negated as well, which makes that force oppose the sliding.
    float a = (longSlip >= 0 ? 1.0f : -1.0f) * EvaluateFrictionCurve(forward, std::fabs(longSlip));
    float b = -((latSlip >= 0 ? 1.0f : -1.0f) * EvaluateFrictionCurve(sideways, std::fabs(latSlip)));
    // A curve without an extremum puts no bound on the ellipse (and no 0 / 0 into the forces).
    const float fa = forward.extremumValue != 0 ? a / forward.extremumValue : 0;
    const float fb = sideways.extremumValue != 0 ? b / sideways.extremumValue : 0;
    // Both forces share one friction ellipse. With each at its peak, n is 2 and both are scaled by
    // about 0.707; up to n = 1 they stay as they are.
    const float n = fa * fa + fb * fb;
    if (n > 1)
    {
        const float scale = 1.0f / std::sqrt(n);
        a *= scale;
        b *= scale;
    }
    // Stiffness is applied after the ellipse, so it scales the grip without changing how the two
    // directions share it.
    tireLongForceMag = a * tireLoad * forward.stiffness;
    tireLatForceMag = b * tireLoad * sideways.stiffness;
    // The ground pushes back on the wheel: a forward force of 1000 at radius 0.5 gives a torque of
    // -500.
    wheelTorque = -tireLongForceMag * wheelRadius;
    tireAlignMoment = 0;
}

void RegisterClass_WheelCollider()
{
    RegisterInitializeClassCallback(WheelCollider::kClassID, &WheelCollider::RegisterClass, &WheelCollider::InitializeClass, nullptr, []() {});
}

// The vehicle a body carries is made and kept by its wheels.
void Rigidbody::UpdateVehicleMasses()
{
    if (m_Vehicle == nullptr || m_Actor == nullptr)
        return;
    for (PxU32 i = 0; i < m_Vehicle->getNbWheels(); ++i)
    {
        if (m_Vehicle->mWheelsSimData.getIsWheelDisabled(i))
            continue;
        // The first active wheel found is enough, because its update covers each active wheel of
        // the vehicle.
        if (WheelCollider* wheel = static_cast<WheelCollider*>(m_Vehicle->mWheelsDynData.getUserData(i)))
        {
            wheel->UpdateVehicleSpringCMOffsetsAndMasses(*this, *m_Vehicle, m_Actor->getMass());
            return;
        }
    }
}
