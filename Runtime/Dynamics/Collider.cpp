/*
 * Builds, places, updates and tears down the physics shape behind a collider component. A
 * subclass's Create is expected to supply geometry to FinalizeCreate, which picks a rigidbody's
 * actor or a new static one and has CreateShapeInternal fill in material, flags and filter words.
 * The actor's userData is the shared key: it holds the Rigidbody, or null on a static actor the
 * collider made itself, and Cleanup, GetRigidbody, TransformChanged and SupportedMessagesDidChange
 * all branch on it. Setters store the value and patch a live shape, while changes of attachment or
 * enabled state go through Cleanup and a new Create.
 */
#include "Runtime/Dynamics/Collider.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsSetup.h"
#include "Runtime/Dynamics/RaycastHit.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

using namespace physx;

ORLIM_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Collider)

namespace
{
const char* kCouldNotCreateActor = "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?";

// Dereferences the lookup without a test, so the component must sit on a game object that has a
// Transform.
Transform& TransformOf(const Orlim::Component& component)
{
    return *component.GetGameObject().QueryComponent<Transform>();
}

void OnLayerChanged(Object* receiver, int, MessageData&)
{
    static_cast<Collider*>(receiver)->SetupLayer();
}

void OnForceRecreateCollider(Object* receiver, int, MessageData&)
{
    Collider& collider = *static_cast<Collider*>(receiver);
    if (collider.IsActiveAndEnabled())
        collider.Create(nullptr);
}

void OnTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<Collider*>(receiver)->TransformChanged(data.GetInt());
}

// Stay is tested first because its request contains every bit of the enter/exit one (0x21C00
// against 0x21400). A mask of 3 therefore gives 0x21C00. Both values leave the low byte clear,
// where word0 keeps the layer.
uint32_t ReportRequest(int supportedMessages)
{
    if ((supportedMessages & 1) != 0)
        return Collider::kReportStayRequest;
    if ((supportedMessages & 2) != 0)
        return Collider::kReportEnterExitRequest;
    return 0;
}

bool MatrixIsFinite(const Matrix4x4f& m)
{
    // Indices 3, 7 and 11 are left out of the test; the other thirteen must all be finite.
    static const int kChecked[] = { 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15 };
    for (int index : kChecked)
    {
        if (!std::isfinite(m[index]))
            return false;
    }
    return true;
}

// A kit pose has only a position and a rotation, so any scale in the matrix is not carried over as
// scale.
PxTransform MatrixToPxTransform(const Matrix4x4f& matrix)
{
    Quaternionf rotation;
    MatrixToQuaternion(matrix, rotation);
    return ToPxTransform(matrix.GetPosition(), rotation);
}
}

PxVec3 ToPx(const Vector3f& v) { return PxVec3(v.x, v.y, v.z); }
Vector3f FromPx(const PxVec3& v) { return Vector3f(v.x, v.y, v.z); }
Quaternionf FromPx(const PxQuat& q) { return Quaternionf(q.x, q.y, q.z, q.w); }
PxTransform ToPxTransform(const Vector3f& position, const Quaternionf& rotation)
{
    return PxTransform(ToPx(position), PxQuat(rotation.x, rotation.y, rotation.z, rotation.w));
}

PxShapeFlags ApplyTriggerRule(PxShapeFlags flags, bool trigger, PxGeometryType::Enum geometry, const PxRigidActor& actor)
{
    // Simulation and trigger may not be set together on a shape. The mask 0xF8 clears the
    // simulation, query and trigger bits and keeps the rest: 0x0B (simulation, query,
    // visualization) becomes 0x0E.
    if (trigger)
        return (flags & 0xF8) | PxShapeFlag::eTRIGGER_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE;
    const bool meshLike = geometry == PxGeometryType::eTRIANGLEMESH || geometry == PxGeometryType::eHEIGHTFIELD;
    // The type is tested before the cast, since only a dynamic actor has the kinematic flag.
    const bool simulatingDynamic = actor.getType() == PxActorType::eRIGID_DYNAMIC &&
                                   (static_cast<const PxRigidDynamic&>(actor).getRigidDynamicFlags() & PxRigidDynamicFlag::eKINEMATIC) == 0;
    // The kit does not simulate triangle meshes or height fields on a moving dynamic actor, so
    // there the shape keeps only its query role: 0x0B becomes 0x0A. It still answers raycasts.
    if (meshLike && simulatingDynamic)
        flags &= ~PxShapeFlag::eSIMULATION_SHAPE;
    else
        flags |= PxShapeFlag::eSIMULATION_SHAPE;
    // The mask 0xF9 clears the trigger and query bits but keeps the simulation bit decided just
    // above, and the query bit is then set again. This also undoes an earlier trigger state: 0x0E
    // becomes 0x0B on a static actor.
    return (flags & 0xF9) | PxShapeFlag::eSCENE_QUERY_SHAPE;
}

void SetShapeLocalPoseAndWakeUpActor(PxShape& shape, PxRigidActor& actor, const Matrix4x4f& matrix)
{
    shape.setLocalPose(MatrixToPxTransform(matrix));
    // Waking is valid only for a dynamic actor that is in a scene and not kinematic, hence the two
    // tests before wakeUp.
    if (actor.getType() != PxActorType::eRIGID_DYNAMIC || actor.getScene() == nullptr)
        return;
    PxRigidDynamic& dynamic = static_cast<PxRigidDynamic&>(actor);
    if ((dynamic.getRigidDynamicFlags() & PxRigidDynamicFlag::eKINEMATIC) == 0)
        dynamic.wakeUp();
}

Collider::Collider(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_Shape(nullptr)
    , m_IsTrigger(false)
    , m_Enabled(true)
{
    // The manager may not exist yet when a collider is constructed; the offset is then 0 instead
    // of the project default.
    PhysicsManager* manager = GetPhysicsManagerPtr();
    m_ContactOffset = manager != nullptr ? manager->GetDefaultContactOffset() : 0.0f;
}

Collider::~Collider()
{
}

template<class TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The material is the one object reference here, so it is visited in the reference-remapping
    // pass too, while the plain flags below are skipped there. What a subclass answers to
    // SupportsMaterial and SupportsTrigger decides which fields its data holds.
    if (SupportsMaterial())
        transfer.Transfer(m_Material, "m_Material", kDontAnimate);
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
    {
        if (SupportsTrigger())
            transfer.Transfer(m_IsTrigger, "m_IsTrigger", kDontAnimate);
        transfer.Transfer(m_Enabled, "m_Enabled", kHideInEditorMask | kEditorDisplaysCheckBoxMask);
        // Pads after the one-byte flags so that the fields a subclass transfers next start
        // aligned.
        transfer.Align();
    }
}
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(Collider)

void Collider::InitializeClass()
{
    Orlim::GameObject::RegisterMessageHandler(kClassID, kLayerChanged, &OnLayerChanged, 0);
    Orlim::GameObject::RegisterMessageHandler(kClassID, kForceRecreateCollider, &OnForceRecreateCollider, 0);
    // The int parameter kind matches OnTransformChanged, which reads the change mask with GetInt.
    Orlim::GameObject::RegisterMessageHandler(kClassID, kTransformChanged, &OnTransformChanged, kMessageParameterInt);
}

// Inverse of SelfPointerToWords. The high word is widened before the shift, since shifting a
// 32-bit value by 32 is undefined.
Collider* Collider::WordsToPointer(uint32_t low, uint32_t high)
{
    const uintptr_t address = (static_cast<uint64_t>(high) << 32) | low;
    return reinterpret_cast<Collider*>(address);
}

// Filter words are 32 bits wide, so the address is split over two: 0x00007F1234567890 gives low
// 0x34567890 and high 0x00007F12. Widening to 64 bits first keeps the shift by 32 defined where
// pointers are narrower.
void Collider::SelfPointerToWords(uint32_t& low, uint32_t& high) const
{
    const uint64_t address = reinterpret_cast<uintptr_t>(this);
    low = static_cast<uint32_t>(address);
    high = static_cast<uint32_t>(address >> 32);
}

// Looks on the collider's own object first, then upwards, so the nearest body wins. Bodies on
// inactive objects and the one passed as ignoreRigidbody are stepped over, and the search goes on
// above them. Null means the collider needs a static actor.
Rigidbody* Collider::FindNewAttachedRigidbody(const Rigidbody* ignoreRigidbody) const
{
    if (GetGameObjectPtr() == nullptr)
        return nullptr;
    Rigidbody* own = static_cast<Rigidbody*>(GetGameObject().QueryComponentExactTypeImplementation(Rigidbody::kClassID));
    if (own != nullptr && own != ignoreRigidbody && own->GetGameObject().IsActive())
        return own;
    for (Transform* parent = TransformOf(*this).GetParent(); parent != nullptr; parent = parent->GetParent())
    {
        Rigidbody* body = static_cast<Rigidbody*>(parent->GetGameObject().QueryComponentExactTypeImplementation(Rigidbody::kClassID));
        if (body != nullptr && body != ignoreRigidbody && body->GetGameObject().IsActive())
            return body;
    }
    return nullptr;
}

void Collider::FinalizeCreate(const PxGeometry& geometry, const Rigidbody* ignoreRigidbody)
{
    Rigidbody* body = FindNewAttachedRigidbody(ignoreRigidbody);
    if (body != nullptr)
    {
        // The body must have its actor before a shape can be hung on it, so it is asked to create
        // one here; a null actor afterwards ends the creation with an error.
        body->Create(true);
        PxRigidDynamic* actor = body->GetActor();
        if (actor == nullptr)
        {
            ErrorStringWithInstanceID(kCouldNotCreateActor, GetInstanceID());
            return;
        }
        const int mode = body->GetCollisionDetectionMode();
        actor->setRigidBodyFlag(PxRigidBodyFlag::eENABLE_CCD, mode == Rigidbody::kContinuous || mode == Rigidbody::kContinuousDynamic);
        CreateShapeInternal(geometry, *actor, mode, !body->GetDetectCollisions());
        if (m_Shape == nullptr)
            return;
        Matrix4x4f relative;
        // Places the shape relative to the body, so a collider on a child object keeps its offset.
        // If the matrix is not finite, the error is logged and the shape stays at the local pose
        // it was created with.
        if (GetRelativePositionAndRotation(TransformOf(*body), relative))
            m_Shape->setLocalPose(MatrixToPxTransform(relative));
        const bool kinematic = (actor->getRigidDynamicFlags() & PxRigidDynamicFlag::eKINEMATIC) != 0;
        // The inertia is recomputed only when the body derives it from its shapes, this shape
        // simulates and the body is not kinematic. A trigger therefore leaves the mass
        // distribution alone.
        if (body->GetImplicitMassDistribution() && (m_Shape->getFlags() & PxShapeFlag::eSIMULATION_SHAPE) != 0 && !kinematic)
            PxRigidBodyExt::setMassAndUpdateInertia(*actor, body->GetMass(), nullptr, false);
        return;
    }

    CreateOnOwnStaticActor(geometry);
}

bool Collider::CreateOnOwnStaticActor(const PxGeometry& geometry)
{
    PxPhysics* sdk = GetDynamicsSDK();
    PxRigidStatic* actor = sdk != nullptr ? sdk->createRigidStatic(PxTransform()) : nullptr;
    if (actor == nullptr)
    {
        ErrorStringWithInstanceID(kCouldNotCreateActor, GetInstanceID());
        return false;
    }
    // Null userData marks the actor as the collider's own, which later makes Cleanup release the
    // whole actor and GetRigidbody answer null.
    actor->userData = nullptr;
    CreateShapeInternal(geometry, *actor, 0, false);
    if (m_Shape == nullptr)
    {
        // Without a shape nothing else would refer to the actor, so it is released here or it
        // would leak.
        actor->release();
        return false;
    }
    // The pose is set before the actor enters the scene, so the scene never sees the shape at a
    // wrong place.
    FetchPoseFromTransform();
    GetDynamicsScene()->addActor(*actor);
    // Needs the shape and the null userData set above; it refreshes the report bits and registers
    // the collider for trigger-stay tracking when the mask asks for it.
    SupportedMessagesDidChange(GetGameObject().GetSupportedMessages());
    return true;
}

// Leaves the result in m_Shape, which callers test for null to learn of failure. The actor's
// userData must already be set, as it decides whose messages are merged into the filter words.
void Collider::CreateShapeInternal(const PxGeometry& geometry, PxRigidActor& actor, int collisionDetectionMode, bool disableCollision)
{
    PxMaterial* material = GetPxMaterial();
    if (material == nullptr)
        material = PhysicsManager::GetDefaultPxMaterial();
    if (material == nullptr)
        return;
    if (PxFoundation* foundation = GetDynamicsSDK() != nullptr ? &GetDynamicsSDK()->getFoundation() : nullptr)
        foundation->setErrorLevel(PxErrorCode::eMASK_ALL);
    m_Shape = actor.createShape(geometry, *material, PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eVISUALIZATION);
    if (m_Shape == nullptr)
        return;
    // The way back from a kit shape to its component; the filter words carry the same address for
    // the filter code.
    m_Shape->userData = this;
    const PxShapeFlags flags = ApplyTriggerRule(m_Shape->getFlags(), m_IsTrigger, geometry.getType(), actor);

    // Word2 packs the detection mode (4 or 12), the actor kind (2 dynamic, 1 static) and the
    // disable bit 0x10. Mode 2 on a dynamic actor with collisions disabled gives 12 | 2 | 16 =
    // 0x1E.
    uint32_t word2 = collisionDetectionMode == 1 ? 4 : collisionDetectionMode == 2 ? 12 : 0;
    word2 |= actor.getType() == PxActorType::eRIGID_DYNAMIC ? 2 : 1;
    if (disableCollision)
        word2 |= 0x10;
    int supported = GetGameObject().GetSupportedMessages();
    // Contacts are also of interest to scripts on the body's object, so its message mask is merged
    // with the collider's own.
    if (Rigidbody* body = static_cast<Rigidbody*>(actor.userData))
        supported |= body->GetGameObject().GetSupportedMessages();
    // The layer fills the low byte and the report request the bits above it: layer 5 with stay
    // messages gives 0x21C05.
    const uint32_t word0 = GetGameObject().GetLayer() | ReportRequest(supported);
    uint32_t low, high;
    SelfPointerToWords(low, high);
    m_Shape->setSimulationFilterData(PxFilterData(word0, low, word2, high));
    // Queries get the same layer and address, but word2 stays 0, so the detection mode and disable
    // bit affect simulation only.
    m_Shape->setQueryFilterData(PxFilterData(word0, low, 0, high));
    m_Shape->setFlags(flags);
    m_Shape->setRestOffset(0);
    m_Shape->setContactOffset(m_ContactOffset);
    SetDisableCollision(disableCollision);
}

void Collider::Cleanup()
{
    if (m_Shape == nullptr)
        return;
    PxRigidActor* actor = m_Shape->getActor();
    // On a body's actor only this shape may go, since other colliders can share the actor. The
    // actor is woken if it is in a scene, so that a sleeping body reacts to the lost support. The
    // cast holds because only a body's actor has userData.
    if (actor->userData != nullptr)
    {
        actor->detachShape(*m_Shape, true);
        if (actor->getScene() != nullptr)
            static_cast<PxRigidDynamic*>(actor)->wakeUp();
    }
    else
    {
        // The static actor belongs to this collider alone, and releasing it releases the shape
        // too.
        actor->release();
    }
    // Cleared last, so a second Cleanup does nothing and CreatePhysXObjIfNeeded can build anew.
    m_Shape = nullptr;
}

// The argument lets a caller have the collider attach elsewhere while the named body is still on
// its object.
void Collider::RecreateCollider(const Rigidbody* ignoreRigidbody)
{
    if (IsActiveAndEnabled())
        Create(ignoreRigidbody);
}

void Collider::CreateWithoutIgnoreAttach()
{
    if (IsActiveAndEnabled())
        Create(nullptr);
}

// Rebuilds only what exists: a collider without a shape stays without one.
void Collider::ReCreate()
{
    if (m_Shape == nullptr)
        return;
    Cleanup();
    Create(nullptr);
}

void Collider::CreatePhysXObjIfNeeded()
{
    if (m_Shape == nullptr && IsActiveAndEnabled())
        Create(nullptr);
}

void Collider::SetEnabled(bool enabled)
{
    if (m_Enabled == enabled)
        return;
    // Stored before the two calls, because CreatePhysXObjIfNeeded reads it. Disabling then only
    // removes the shape; enabling finds nothing to remove and creates one if the object is active.
    m_Enabled = enabled;
    Cleanup();
    CreatePhysXObjIfNeeded();
}

void Collider::SetIsTrigger(bool trigger)
{
    // Kept even without a shape, as CreateShapeInternal reads it when one is made.
    m_IsTrigger = trigger;
    if (m_Shape == nullptr)
        return;
    PxRigidActor& actor = *m_Shape->getActor();
    m_Shape->setFlags(ApplyTriggerRule(m_Shape->getFlags(), trigger, m_Shape->getGeometryType(), actor));
    // The change may have switched the shape's simulation flag, so the body is told to work out
    // its mass distribution again.
    if (Rigidbody* body = static_cast<Rigidbody*>(actor.userData))
        body->UpdateMassDistribution();
}

// Null has two meanings here: no shape at all, or a shape on the collider's own static actor.
Rigidbody* Collider::GetRigidbody() const
{
    return m_Shape != nullptr ? static_cast<Rigidbody*>(m_Shape->getActor()->userData) : nullptr;
}

bool Collider::HasActorRigidbody() const
{
    return GetRigidbody() != nullptr;
}

AABB Collider::GetBounds()
{
    // Without a shape the result is a box of zero size at the transform's position.
    if (m_Shape == nullptr)
        return AABB(TransformOf(*this).GetPosition(), Vector3f::zero);
    const PxTransform pose = m_Shape->getActor()->getGlobalPose() * m_Shape->getLocalPose();
    // The factor 1.0 asks for the exact bounds, without the kit's default slight enlargement.
    const PxBounds3 bounds = PxGeometryQuery::getWorldBounds(m_Shape->getGeometry(), pose, 1.0f);
    // The box is built from centre and half size: a minimum of 0 and a maximum of 4 on an axis
    // give centre 2 and extent 2.
    return AABB(FromPx((bounds.minimum + bounds.maximum) * 0.5f), FromPx((bounds.maximum - bounds.minimum) * 0.5f));
}

void Collider::ClosestPointOnBounds(const Vector3f& position, Vector3f& outPoint, float& outSqrDistance)
{
    outSqrDistance = __builtin_inff();
    if (m_Shape == nullptr)
    {
        outPoint = TransformOf(*this).GetPosition();
        const Vector3f d = outPoint - position;
        outSqrDistance = d.x * d.x + d.y * d.y + d.z * d.z;
        return;
    }
    const AABB bounds = GetBounds();
    const Vector3f low = bounds.GetMin(), high = bounds.GetMax();
    // Clamps each axis on its own. For a box from -1 to 1, the position (5, 0, 0) gives the point
    // (1, 0, 0) and a squared distance of 16; a position inside gives itself and 0.
    outPoint = Vector3f(std::clamp(position.x, low.x, high.x), std::clamp(position.y, low.y, high.y), std::clamp(position.z, low.z, high.z));
    const Vector3f d = outPoint - position;
    outSqrDistance = d.x * d.x + d.y * d.y + d.z * d.z;
}

void Collider::GetPositionAndRotation(const Transform& transform, Matrix4x4f& matrix) const
{
    matrix.SetTR(transform.GetPosition(), transform.GetRotation());
}

// The centre goes through the full transform, so the object's scale moves it, but the resulting
// matrix itself holds no scale.
void Collider::GetPositionAndRotationUtility(const Transform& transform, const Vector3f& center, Matrix4x4f& matrix) const
{
    matrix.SetTR(transform.TransformPoint(center), transform.GetRotation());
}

bool Collider::GetRelativePositionAndRotation(const Transform& bodyTransform, Matrix4x4f& matrix) const
{
    Matrix4x4f own;
    GetPositionAndRotation(TransformOf(*this), own);
    // The body's scale is left out because a kit actor has none. With an unrotated body at x = 10
    // and scale 2, a collider at x = 13 gets the offset 3, not 1.5.
    matrix = bodyTransform.GetWorldToLocalMatrixNoScale() * own;
    if (MatrixIsFinite(matrix))
        return true;
    ErrorStringWithInstanceID("Infinity or nan floating point numbers appear when calculating matrices for collider.", GetInstanceID());
    return false;
}

void Collider::FetchPoseFromTransform()
{
    if (m_Shape == nullptr)
        return;
    const Transform& transform = TransformOf(*this);
    // Moves the whole actor, not the shape's local pose, so it suits a static actor that the
    // collider has to itself.
    m_Shape->getActor()->setGlobalPose(ToPxTransform(transform.GetPosition(), transform.GetRotation()), true);
}

void Collider::FetchPoseFromTransformUtility(const Vector3f& center)
{
    if (m_Shape == nullptr)
        return;
    const Transform& transform = TransformOf(*this);
    m_Shape->getActor()->setGlobalPose(ToPxTransform(transform.TransformPoint(center), transform.GetRotation()), true);
}

void Collider::TransformChanged(int mask)
{
    if (m_Shape == nullptr || (mask & kParentChangedMask) == 0)
        return;
    // Reparenting matters only if the nearest body changes. On a static actor userData is null, so
    // finding no body again compares equal and the shape is kept.
    if (FindNewAttachedRigidbody(nullptr) != static_cast<Rigidbody*>(m_Shape->getActor()->userData))
        ReCreate();
}

void Collider::SetMaterial(const PPtr<PhysicMaterial>& material)
{
    if (!SupportsMaterial())
    {
        char message[256];
        snprintf(message, sizeof(message), "Setting the Material property is not supported for Colliders of type %s.", GetClassName());
        ErrorStringWithInstanceID(message, GetInstanceID());
    }
    m_Material = material;
    if (m_Shape == nullptr)
        return;
    // A missing PhysicMaterial or one without a kit material falls back to the default, as at
    // creation. If that is null too, the shape keeps its present material.
    PxMaterial* px = GetPxMaterial();
    if (px == nullptr)
        px = PhysicsManager::GetDefaultPxMaterial();
    if (px != nullptr)
        m_Shape->setMaterials(&px, 1);
}

PxMaterial* Collider::GetPxMaterial() const
{
    PhysicMaterial* material = ResolvePhysicMaterial(m_Material);
    return material != nullptr ? material->GetPxMaterial() : nullptr;
}

void Collider::SetContactOffset(float offset)
{
    if (m_Shape == nullptr)
        return;
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(offset > 0))
    {
        ErrorStringWithInstanceID("Contact offset must be greater than zero", GetInstanceID());
        return;
    }
    m_ContactOffset = offset;
    m_Shape->setContactOffset(offset);
}

void Collider::SetDisableCollision(bool disable)
{
    if (m_Shape == nullptr)
        return;
    PxFilterData data = m_Shape->getSimulationFilterData();
    // Only bit 0x10 changes, so the mode and actor bits survive: 0x06 becomes 0x16 and back. The
    // query words are not touched.
    data.word2 = disable ? (data.word2 | 0x10) : (data.word2 & ~0x10u);
    m_Shape->setSimulationFilterData(data);
}

void Collider::SetupLayer()
{
    if (m_Shape == nullptr)
        return;
    PxFilterData simulation = m_Shape->getSimulationFilterData();
    PxFilterData query = m_Shape->getQueryFilterData();
    // Swaps the low byte and keeps the report bits: 0x21C05 moved to layer 9 becomes 0x21C09. The
    // layer must fit in that byte, or it would run into the bits above.
    const uint32_t word0 = (simulation.word0 & ~0xFFu) | GetGameObject().GetLayer();
    simulation.word0 = query.word0 = word0;
    query.word1 = simulation.word1;
    query.word3 = simulation.word3;
    m_Shape->setSimulationFilterData(simulation);
    m_Shape->setQueryFilterData(query);
}

void Collider::SupportedMessagesDidChange(int supported)
{
    // Applies only to a shape on its own static actor. On a body the words also hold the body's
    // messages, which this mask alone would overwrite.
    if (m_Shape == nullptr || m_Shape->getActor()->userData != nullptr)
        return;
    const uint32_t report = ReportRequest(supported);
    if ((supported & 0x200) != 0)
    {
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->AddToTriggerStayStatesIfRequired(*this);
    }
    PxFilterData simulation = m_Shape->getSimulationFilterData();
    // The mirror of SetupLayer: keeps the layer byte and replaces everything above it.
    simulation.word0 = (simulation.word0 & 0xFF) | report;
    m_Shape->setSimulationFilterData(simulation);
}

void Collider::IgnoreCollision(Collider& other, bool ignore)
{
    if (&other == this)
        return;
    // The list is kept sorted by address and free of duplicates, which the binary search in
    // ShouldIgnoreCollision relies on. lower_bound gives both the match and the place to insert.
    // Only this collider's list changes; the other's is left alone.
    std::vector<Collider*>::iterator found = std::lower_bound(m_IgnoredColliders.begin(), m_IgnoredColliders.end(), &other);
    const bool present = found != m_IgnoredColliders.end() && *found == &other;
    if (ignore && !present)
        m_IgnoredColliders.insert(found, &other);
    else if (!ignore && present)
        m_IgnoredColliders.erase(found);
}

bool Collider::ShouldIgnoreCollision(const Collider& other) const
{
    return std::binary_search(m_IgnoredColliders.begin(), m_IgnoredColliders.end(), const_cast<Collider*>(&other));
}

void Collider::RigidbodyMassDistributionChanged()
{
    if (Rigidbody* body = GetRigidbody())
        body->UpdateMassDistribution();
}

void Collider::Deactivate(Orlim::DeactivateOperation operation)
{
    Cleanup();
    for (Collider* other : m_IgnoredColliders)
    {
        // Takes this collider out of the lists of those it ignores, so they keep no pointer to it.
        // The test for `this` matters because a call on itself could alter the list being walked.
        if (other != this)
            other->IgnoreCollision(*this, false);
    }
    m_IgnoredColliders.clear();
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->RemoveFromTriggerEnterCacheIfRequired(*this);
    Super::Deactivate(operation);
}

void Collider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (!IsActiveAndEnabled())
    {
        // Loaded data may have disabled a collider that still has a shape, so the shape is removed
        // here.
        Cleanup();
        return;
    }
    if (m_Shape != nullptr)
    {
        // A shape that survived the load still has the old settings, so the loaded material and
        // trigger state are pushed into it. Testing SupportsMaterial first avoids the error
        // SetMaterial logs for types without one.
        if (SupportsMaterial())
            SetMaterial(m_Material);
        SetIsTrigger(m_IsTrigger);
    }
    // Runs after the updates, so a new shape, which already reads the loaded values, is not set up
    // twice.
    CreatePhysXObjIfNeeded();
    if (Rigidbody* body = GetRigidbody())
        body->UpdateMassDistribution();
}

void RegisterClass_Collider()
{
    RegisterInitializeClassCallback(Collider::kClassID, &Collider::RegisterClass, &Collider::InitializeClass, nullptr, nullptr);
}

bool Collider::Raycast(const Ray& ray, float distance, RaycastHit& hit) const
{
    if (m_Shape == nullptr || m_Shape->getActor() == nullptr)
        return false;
    // The world pose is the actor's pose times the shape's local pose; the order matters once the
    // actor is rotated.
    const PxTransform pose = m_Shape->getActor()->getGlobalPose() * m_Shape->getLocalPose();
    // Scripts pass infinity for "no limit"; the kit refuses a limit that is not finite.
    const float limit = distance >= std::numeric_limits<float>::infinity() ? std::numeric_limits<float>::max() : distance;
    PxRaycastHit found;
    found.distance = std::numeric_limits<float>::max();
    found.faceIndex = 0xFFFFFFFF;
    const PxHitFlags flags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE | PxHitFlag::eUV;
    if (PxGeometryQuery::raycast(ToPx(ray.origin), ToPx(ray.direction), m_Shape->getGeometry(), pose, limit, flags, 1, &found) == 0)
        return false;
    // A ray that starts inside the shape reports distance 0: that is no hit.
    if (!(found.distance > 0.0f))
        return false;
    // Reached only for an accepted hit, so on every false return `hit` keeps what the caller had
    // in it.
    PxToRaycastHit(found, hit);
    hit.collider = const_cast<Collider*>(this);
    return true;
}
