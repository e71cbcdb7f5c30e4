/*
 * Drives a capsule through the physics kit's character controller and keeps the component, the kit
 * object and the Transform in step. Create builds the kit controller from the serialized settings
 * and ties its shape back to the component through user data and filter words, which the contact
 * filter later reads. Move is the centre: SimpleMove and root motion compute a displacement and
 * end there, the sweep fills a shared hit list, and Move then delivers the hits to scripts, stores
 * flags and velocity and writes the Transform. Without the shared controller manager Create makes
 * no controller, and Move then returns 0.
 */
#include "Runtime/Dynamics/CharacterController.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include "PlatformLayer/PhysicsKit/PhysicsControllerKit.h"
#include "Runtime/Animation/RootMotionData.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsSetup.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/GameObjectAABB.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

using namespace physx;

ORLIM_IMPLEMENT_OBJECT_CLASS(CharacterController, true)

namespace
{
// Floor for the scaled capsule's radius and cylinder height, so a zero scale or size still gives
// the kit positive numbers.
const float kMinimumExtent = 1e-05f;
const double kPi = 3.14159265358979323846;

PxControllerManager* gControllerManager = nullptr;

Transform& TransformOf(const Orlim::Component& component)
{
    return *component.GetGameObject().QueryComponent<Transform>();
}

// What a move touched, kept until the move delivers it.
class ControllerHitReport : public PxUserControllerHitReport
{
public:
    // Holds values copied out of the kit's hit, so delivery can wait until the sweep has ended;
    // collider is null when the touched shape had no user data.
    struct RecordedControllerColliderHit
    {
        Collider* collider;
        Vector3f point;
        Vector3f normal;
        Vector3f motionDirection;
        float motionLength;
    };

    void onShapeHit(const PxControllerShapeHit& hit) override { Record(hit, hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr); }
    void onControllerHit(const PxControllersHit& hit) override
    {
        Record(hit, hit.other != nullptr ? static_cast<CharacterController*>(hit.other->getUserData()) : nullptr);
    }
    void onObstacleHit(const PxControllerObstacleHit&) override {}

    // Hands the whole list over, leaving it empty.
    void TakeHits(std::vector<RecordedControllerColliderHit>& out)
    {
        // Emptying the target first matters: the swap would otherwise put its old hits into
        // m_Hits.
        out.clear();
        out.swap(m_Hits);
    }
    // Swapping with a temporary gives the memory back, which clear() need not do.
    void Release() { std::vector<RecordedControllerColliderHit>().swap(m_Hits); }

private:
    void Record(const PxControllerHit& hit, Collider* touched)
    {
        // Hits are kept only if the moving controller's game object handles the message, so moves
        // nobody listens to build no list.
        CharacterController* self = hit.controller != nullptr ? static_cast<CharacterController*>(hit.controller->getUserData()) : nullptr;
        if (self == nullptr || self->GetGameObjectPtr() == nullptr || !self->GetGameObject().WillHandleMessage(kControllerColliderHit))
            return;
        const Vector3f point(float(hit.worldPos.x), float(hit.worldPos.y), float(hit.worldPos.z));
        m_Hits.push_back(RecordedControllerColliderHit { touched, point, FromPx(hit.worldNormal), FromPx(hit.dir), hit.length });
    }
    std::vector<RecordedControllerColliderHit> m_Hits;
};

// Controllers collide unless the layer matrix or the ignore lists part them.
class ControllerFilterCallback : public PxControllerFilterCallback
{
public:
    bool filter(const PxController& a, const PxController& b) override
    {
        const CharacterController* first = static_cast<const CharacterController*>(a.getUserData());
        const CharacterController* second = static_cast<const CharacterController*>(b.getUserData());
        PhysicsManager* manager = GetPhysicsManagerPtr();
        // True means the two controllers collide, so missing owners or a missing manager fall back
        // to colliding.
        if (first == nullptr || second == nullptr || manager == nullptr)
            return true;
        if (manager->GetIgnoreCollision(first->GetGameObject().GetLayer(), second->GetGameObject().GetLayer()))
            return false;
        PxShape* shapeA = nullptr;
        PxShape* shapeB = nullptr;
        if (a.getActor()->getShapes(&shapeA, 1) != 1 || b.getActor()->getShapes(&shapeB, 1) != 1)
            return true;
        return !PhysicsManager::GetIgnoreCollision(shapeA->getQueryFilterData(), shapeB->getQueryFilterData());
    }
};

ControllerHitReport gControllerHitReport;
ControllerFilterCallback gControllerFilterCallback;

void OnAnimatorMoveBuiltin(Object* receiver, int, MessageData& data)
{
    if (RootMotionData* motion = data.GetDataPointer<RootMotionData>())
        static_cast<CharacterController*>(receiver)->ApplyRootMotionBuiltin(*motion);
}

PxExtendedVec3 ToExtended(const Vector3f& v)
{
    return PxExtendedVec3(v.x, v.y, v.z);
}

float DeltaTime()
{
    return GetTimeManager().GetDeltaTime();
}

// Mono takes a pointer to the data for value fields but the object itself for reference fields,
// hence &point beside a bare wrapper in MakeScriptHit. A name the class lacks is skipped.
void SetField(MonoObject* object, MonoClass* klass, const char* name, void* value)
{
    if (MonoClassField* field = scripting_class_get_field_from_name(klass, name))
        mono_field_set_value(object, field, value);
}

MonoObject* MakeScriptHit(CharacterController& self, const ControllerHitReport::RecordedControllerColliderHit& hit)
{
    ScriptingManager* scripting = GetScriptingManagerPtr();
    // Without the script class the result is null, and Move still sends the message with that null
    // as its data.
    MonoClass* klass = scripting != nullptr ? scripting->GetCommonClasses().controllerColliderHit : nullptr;
    if (klass == nullptr)
        return nullptr;
    MonoObject* result = scripting_object_new(klass);
    Vector3f point = hit.point, normal = hit.normal, direction = hit.motionDirection;
    float length = hit.motionLength;
    int push = 0;
    SetField(result, klass, "m_Controller", Scripting::ScriptingWrapperFor(&self));
    SetField(result, klass, "m_Collider", Scripting::ScriptingWrapperFor(hit.collider));
    SetField(result, klass, "m_Point", &point);
    SetField(result, klass, "m_Normal", &normal);
    SetField(result, klass, "m_MoveDirection", &direction);
    SetField(result, klass, "m_MoveLength", &length);
    SetField(result, klass, "m_Push", &push);
    return result;
}
}

// ---------------------------------------------------------------------------
// ControllerContactFilter

PxQueryHitType::Enum ControllerContactFilter::preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor*, PxHitFlags&)
{
    // The sweep starts inside the controller's own capsule, which would otherwise block every
    // move.
    if (shape == m_Shape)
        return PxQueryHitType::eNONE;
    if (m_Shape == nullptr || shape == nullptr)
        return PxQueryHitType::eBLOCK;
    const PxFilterData other = shape->getQueryFilterData();
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // The low byte of word0 carries the layer on both sides.
    if (manager != nullptr && manager->GetIgnoreCollision(int(filterData.word0 & 0xFF), int(other.word0 & 0xFF)))
        return PxQueryHitType::eNONE;
    if (PhysicsManager::GetIgnoreCollision(filterData, other))
        return PxQueryHitType::eNONE;
    // The controller's own game object and its children never stop it.
    const Collider* touched = Collider::WordsToPointer(other.word1, other.word3);
    const Collider* self = static_cast<const Collider*>(m_Shape->userData);
    if (touched != nullptr && self != nullptr && touched->GetGameObjectPtr() != nullptr)
    {
        const Transform* own = &TransformOf(*self);
        // Walking up from the touched object finds the controller's Transform at any depth below
        // it; a collider on a parent of the controller is not matched and still blocks.
        for (const Transform* t = &TransformOf(*touched); t != nullptr; t = t->GetParent())
        {
            if (t == own)
                return PxQueryHitType::eNONE;
        }
    }
    return PxQueryHitType::eBLOCK;
}

// Move asks for pre-filtering only, so its sweeps take their verdict from preFilter.
PxQueryHitType::Enum ControllerContactFilter::postFilter(const PxFilterData&, const PxQueryHit&)
{
    return PxQueryHitType::eBLOCK;
}

// ---------------------------------------------------------------------------
// CharacterController

CharacterController::CharacterController(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_Controller(nullptr)
    , m_MinMoveDistance(0.001f)
    , m_SkinWidth(0.08f)
    , m_SlopeLimit(45.0f)
    , m_StepOffset(0.3f)
    , m_Height(2.0f)
    , m_Radius(0.3f)
    , m_Center(0, 0, 0)
    , m_DetectCollisions(true)
    , m_VerticalSpeed(0)
    , m_Velocity(0, 0, 0)
    , m_LastSimpleVelocity(0, 0, 0)
    , m_LastCollisionFlags(0)
    , m_LastSimulationTime(0)
{
}

CharacterController::~CharacterController()
{
}

template<class TransferFunction>
void CharacterController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Height, "m_Height", kDontAnimate);
    transfer.Transfer(m_Radius, "m_Radius", kDontAnimate);
    transfer.Transfer(m_SlopeLimit, "m_SlopeLimit", kDontAnimate);
    transfer.Transfer(m_StepOffset, "m_StepOffset", kDontAnimate);
    transfer.Transfer(m_SkinWidth, "m_SkinWidth", kDontAnimate);
    transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance");
    transfer.Transfer(m_Center, "m_Center");
    // Data of version 1 has its limit capped: 60 becomes 45, while 30 stays 30.
    if (transfer.IsVersionSmallerOrEqual(1))
        m_SlopeLimit = std::min(m_SlopeLimit, 45.0f);
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(CharacterController)

void CharacterController::InitializeClass()
{
    Orlim::GameObject::RegisterMessageHandler(kClassID, kAnimatorMoveBuiltin, &OnAnimatorMoveBuiltin, kMessageParameterRootMotion);
}

void CharacterController::Reset()
{
    Super::Reset();
    m_MinMoveDistance = 0.001f;
    m_SkinWidth = 0.08f;
    m_SlopeLimit = 45.0f;
    m_StepOffset = 0.3f;
    m_Height = 2.0f;
    m_Radius = 0.3f;
    m_Center = Vector3f::zero;
}

void CharacterController::SmartReset()
{
    // The capsule reaches the far corner of the renderer's box as seen from the pivot.
    AABB bounds;
    if (GetGameObjectPtr() != nullptr && CalculateLocalAABB(GetGameObject(), &bounds))
    {
        // A box centred at (0, 1, 0) with extents (0.5, 1, 0.25) has its corner at (0.5, 2, 0.25),
        // giving radius 0.5 and height 4. m_Center is left as it was.
        const Vector3f corner = bounds.GetCenter() + bounds.GetExtent();
        SetRadius(std::max(corner.x, corner.z));
        SetHeight(2.0f * corner.y);
        return;
    }
    SetRadius(0.5f);
    SetHeight(2.0f);
}

// The kit wants the cylinder part without its caps, while m_Height spans the whole capsule. The
// defaults, height 2 and radius 0.3, give (0.3, 1.4); a world scale of (2, 1, 1) gives (0.6, 0.8),
// since the wider horizontal axis scales the radius. When the caps use up the height, the cylinder
// shrinks to the floor value and the capsule is nearly a sphere.
Vector2f CharacterController::GetGlobalExtents() const
{
    const Vector3f s = TransformOf(*this).GetWorldScaleLossy();
    const float across = std::max(std::fabs(s.x), std::fabs(s.z));
    const float radius = std::max(kMinimumExtent, m_Radius * across);
    const float height = std::max(kMinimumExtent, std::max(kMinimumExtent, std::fabs(s.y * m_Height)) - 2.0f * m_Radius * across);
    return Vector2f(radius, height);
}

Vector3f CharacterController::GetWorldCenterPosition() const
{
    return TransformOf(*this).TransformPoint(m_Center);
}

bool CharacterController::ArePropertiesValidExplainErrors()
{
    bool valid = true;
    const int id = GetInstanceID();
    if (m_SlopeLimit > 90)
    {
        ErrorStringWithInstanceID("Slope Limit must be smaller than 90 degrees.", id);
        valid = false;
    }
    if (m_SlopeLimit < 0)
    {
        WarningStringWithInstanceID("Slope Limit should be positive or zero, clamping to zero.", id);
        valid = false;
    }
    if (m_SkinWidth <= 0)
    {
        ErrorStringWithInstanceID("Skin Width must be positive.", id);
        valid = false;
    }
    if (m_StepOffset <= 0)
    {
        ErrorStringWithInstanceID("Step Offset must be positive.", id);
        valid = false;
    }
    const Vector2f extents = GetGlobalExtents();
    if (m_StepOffset > extents.y + 2.0f * std::max(kMinimumExtent, extents.x))
    {
        char message[256];
        snprintf(message, sizeof(message), "Step Offset must be less or equal to %g + %g * 2", extents.y, extents.x);
        ErrorStringWithInstanceID(message, id);
        valid = false;
    }
    return valid;
}

// Also serves to rebuild a live controller. The old one is released before the settings are
// checked, so a rejected change leaves the component without a controller instead of with a stale
// one. The rigidbody argument is ignored.
void CharacterController::Create(const Rigidbody*)
{
    PxCapsuleControllerDesc desc;
    desc.position = ToExtended(GetWorldCenterPosition());
    desc.upDirection = PxVec3(0, 1, 0);
    // The kit takes the cosine of the steepest walkable angle: 45 degrees gives about 0.707 and 90
    // gives 0. Angles just past 90 would turn negative and are held at 0.
    desc.slopeLimit = std::max(0.0f, float(std::cos(m_SlopeLimit / 360.0 * 2.0 * kPi)));
    desc.invisibleWallHeight = 0;
    desc.maxJumpHeight = 0;
    desc.contactOffset = m_SkinWidth;
    desc.stepOffset = m_StepOffset;
    desc.reportCallback = &gControllerHitReport;
    desc.behaviorCallback = nullptr;
    desc.nonWalkableMode = PxControllerNonWalkableMode::ePREVENT_CLIMBING;
    desc.material = PhysicsManager::GetDefaultPxMaterial();
    desc.userData = this;
    const Vector2f extents = GetGlobalExtents();
    desc.radius = extents.x;
    desc.height = extents.y;
    desc.climbingMode = PxCapsuleClimbingMode::eCONSTRAINED;

    if (m_Controller != nullptr)
    {
        m_Controller->release();
        m_Controller = nullptr;
    }
    m_Shape = nullptr;

    if (!desc.isValid() || gControllerManager == nullptr)
    {
        // The explaining check logs the settings it rejects, so the general message appears only
        // when it found nothing wrong or when the description was valid and the manager is
        // missing.
        if (desc.isValid() || ArePropertiesValidExplainErrors())
            ErrorStringWithInstanceID("Uncaught error", GetInstanceID());
        return;
    }
    m_Controller = gControllerManager->createController(desc);
    if (m_Controller == nullptr)
        return;
    PxShape* shape = nullptr;
    m_Controller->getActor()->getShapes(&shape, 1, 0);
    m_Shape = shape;
    if (m_Shape == nullptr)
        return;
    m_Shape->userData = this;
    uint32_t low, high;
    SelfPointerToWords(low, high);
    // The pointer's halves go into word1 and word3, where preFilter picks them up to find the
    // owner. Both calls replace all four words and leave word0, the source of the layer, at 0;
    // SetupLayer follows them.
    m_Shape->setSimulationFilterData(PxFilterData(0, low, 2, high));
    m_Shape->setQueryFilterData(PxFilterData(0, low, 0, high));
    SetupLayer();
    SetDisableCollision(!m_DetectCollisions);
    m_ContactFilter.setCharacterControllerShape(m_Shape);
    // A controller made again starts with the default material: the component's reaches the
    // shape through SetMaterial, which loading and scripts run.
}

void CharacterController::Cleanup()
{
    if (m_Controller != nullptr)
    {
        m_Controller->release();
        m_Controller = nullptr;
    }
    m_Shape = nullptr;
    // The filter must not keep the address of a shape released with its controller; preFilter
    // treats a null shape as blocking.
    m_ContactFilter.setCharacterControllerShape(nullptr);
}

int CharacterController::Move(const Vector3f& displacement)
{
    if (m_Controller == nullptr)
        return 0;
    const PxExtendedVec3 before = m_Controller->getPosition();
    // The kit caches nearby geometry between moves; dropping the cache makes this sweep see the
    // scene and the filters as they are now.
    m_Controller->invalidateCache();
    const PxFilterData filterData = m_Shape != nullptr ? m_Shape->getQueryFilterData() : PxFilterData();
    PxControllerFilters filters(&filterData, &m_ContactFilter, &gControllerFilterCallback);
    filters.mFilterFlags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER;

    PhysicsManager* manager = GetPhysicsManagerPtr();
    const double clock = manager != nullptr ? manager->GetSimulatedTime() : 0.0;
    // Simulated time since the previous Move: clocks of 2.00 and 2.02 give 0.02. The first move,
    // and a second one within the same physics step, pass 0.
    const float elapsed = m_LastSimulationTime > 0 ? float(clock - m_LastSimulationTime) : 0.0f;
    m_LastSimulationTime = clock;

    const int flags = m_Controller->move(ToPx(displacement), m_MinMoveDistance, elapsed, filters, nullptr);

    // Scripts hear of the touches now; what they destroy goes away after delivery.
    std::vector<ControllerHitReport::RecordedControllerColliderHit> hits;
    // Taking the list before delivery empties the shared one, so a handler that moves a controller
    // records into a fresh list and does not disturb this loop.
    gControllerHitReport.TakeHits(hits);
    if (!hits.empty())
    {
        // The old setting is saved because a handler can call Move again; the inner call must not
        // lift the block while the outer one still delivers.
        const bool wasDisabled = GetDisableImmediateDestruction();
        SetDisableImmediateDestruction(true);
        for (const ControllerHitReport::RecordedControllerColliderHit& hit : hits)
        {
            MessageData data;
            data.type = kMessageParameterScriptObject;
            data.scriptData = MakeScriptHit(*this, hit);
            SendMessageAny(kControllerColliderHit, data);
            // A handler may have torn the controller down, and the code after the loop reads it.
            // Flags, velocity and Transform are then left untouched by this move.
            if (m_Controller == nullptr)
            {
                SetDisableImmediateDestruction(wasDisabled);
                return flags;
            }
        }
        SetDisableImmediateDestruction(wasDisabled);
    }

    m_LastCollisionFlags = flags;
    // Landing ends the fall, so gravity builds up from zero again instead of growing while
    // standing.
    if ((flags & kCollidedBelow) != 0 && m_VerticalSpeed < 0)
        m_VerticalSpeed = 0;
    const PxExtendedVec3 after = m_Controller->getPosition();
    const Vector3f moved(float(after.x - before.x), float(after.y - before.y), float(after.z - before.z));
    // Velocity comes from the distance really covered, so a controller pressed against a wall
    // reads near zero.
    m_Velocity = moved * GetTimeManager().GetInvDeltaTime();

    // The controller placed itself: it must not hear its own transform write.
    MessageHandler& handler = Orlim::GameObject::GetMessageHandler();
    const int messageID = kTransformChanged.messageID;
    const bool listens = handler.HasMessageCallback(kClassID, messageID);
    // TransformChanged would take this write for a teleport and zero m_VerticalSpeed, so falls
    // would never gain speed. A callback that was off already is left off.
    if (listens)
        handler.SetMessageCallbackEnabled(kClassID, messageID, false);
    TransformOf(*this).SetPositionWithLocalOffset(Vector3f(float(after.x), float(after.y), float(after.z)), m_Center);
    if (listens)
        handler.SetMessageCallbackEnabled(kClassID, messageID, true);
    return flags;
}

// Takes a velocity, not a displacement, and ignores speed.y in favour of accumulated gravity. In
// the air the horizontal part of the last grounded velocity is kept, so the caller cannot steer a
// fall.
bool CharacterController::SimpleMove(const Vector3f& speed)
{
    const float dt = DeltaTime();
    PhysicsManager* manager = GetPhysicsManagerPtr();
    const float gravity = manager != nullptr ? manager->GetGravity().y : -9.81f;
    // On the ground Move keeps clearing this, so with gravity -9.81 and a 0.02 s frame each call
    // asks for -0.1962 * 0.02, about 0.004 down. That exceeds the default minimum move of 0.001
    // and keeps the ground contact reported.
    m_VerticalSpeed += gravity * dt;
    Vector3f velocity;
    if (IsGrounded())
    {
        m_LastSimpleVelocity = Vector3f(speed.x, m_VerticalSpeed, speed.z);
        velocity = m_LastSimpleVelocity;
    }
    else
    {
        velocity = Vector3f(m_LastSimpleVelocity.x, m_VerticalSpeed, m_LastSimpleVelocity.z);
    }
    Move(velocity * dt);
    return IsGrounded();
}

void CharacterController::ApplyRootMotionBuiltin(RootMotionData& motion)
{
    // The handled flag is only set here, never read: the controller moves even when another
    // component has applied the motion already.
    if (!m_Enabled)
        return;
    const float dt = DeltaTime();
    PhysicsManager* manager = GetPhysicsManagerPtr();
    m_VerticalSpeed += (manager != nullptr ? manager->GetGravity().y : -9.81f) * dt;
    const float w = std::clamp(motion.gravityWeight, 0.0f, 1.0f);
    Vector3f delta = motion.deltaPosition;
    // Blends the animated rise with the fall: weight 0.25, an animated 0.04, speed -1 and a 0.02 s
    // frame give 0.03 - 0.005 = 0.025.
    delta.y = delta.y * (1.0f - w) + m_VerticalSpeed * dt * w;
    Move(delta);
    TransformOf(*this).SetRotation(motion.targetRotation);
    motion.didApply = true;
}

void CharacterController::SetRadius(float radius)
{
    m_Radius = radius;
    if (m_Controller == nullptr)
        return;
    // Both values are sent because the cylinder height depends on the radius: at scale 1 and
    // height 2, raising it from 0.3 to 0.5 shortens the cylinder from 1.4 to 1.
    const Vector2f extents = GetGlobalExtents();
    m_Controller->setRadius(extents.x);
    m_Controller->setHeight(extents.y);
}

void CharacterController::SetHeight(float height)
{
    m_Height = height;
    if (m_Controller == nullptr)
        return;
    const Vector2f extents = GetGlobalExtents();
    m_Controller->setRadius(extents.x);
    m_Controller->setHeight(extents.y);
}

void CharacterController::SetSlopeLimit(float limit)
{
    m_SlopeLimit = limit;
    if (m_Controller != nullptr)
        Create(nullptr);
}

void CharacterController::SetStepOffset(float offset)
{
    if (offset < 0)
    {
        ErrorStringWithInstanceID("Step offset can't be negative", GetInstanceID());
        offset = 0;
    }
    // The limit here is the unscaled m_Height, so with the defaults 2.5 is logged and stored as 2.
    if (offset > m_Height)
    {
        ErrorStringWithInstanceID("Step offset can't be greater than the height of the character controller", GetInstanceID());
        offset = m_Height;
    }
    m_StepOffset = offset;
    if (m_Controller != nullptr)
        m_Controller->setStepOffset(offset);
}

void CharacterController::SetCenter(const Vector3f& center)
{
    m_Center = center;
    if (m_Controller != nullptr)
        Create(nullptr);
}

void CharacterController::SetDetectCollisions(bool detect)
{
    m_DetectCollisions = detect;
    if (m_Controller != nullptr && m_Shape != nullptr)
        SetDisableCollision(!detect);
}

void CharacterController::SetIsTrigger(bool trigger)
{
    if (trigger)
        ErrorStringWithInstanceID("A Character Controller cannot be a trigger.", GetInstanceID());
    m_IsTrigger = false;
}

void CharacterController::TransformChanged(int mask)
{
    if (m_Controller == nullptr)
        return;
    if ((mask & kScaleChangedMask) != 0)
        ScaleChanged();
    if ((mask & 0x1) != 0)
    {
        // An outside write is a teleport: the capsule is placed without a sweep, and speed
        // gathered in a fall is dropped.
        m_Controller->setPosition(ToExtended(GetWorldCenterPosition()));
        m_VerticalSpeed = 0;
    }
}

void CharacterController::ScaleChanged()
{
    if (m_Controller == nullptr)
        return;
    const Vector2f extents = GetGlobalExtents();
    m_Controller->setRadius(extents.x);
    m_Controller->setHeight(extents.y);
}

AABB CharacterController::GetBounds()
{
    if (m_Shape == nullptr)
        return Collider::GetBounds();
    const Vector2f extents = GetGlobalExtents();
    // Half height is half the cylinder plus one cap, 0.7 + 0.3 = 1 for the defaults. The capsule
    // stands upright, so rotation needs no allowance.
    return AABB(GetWorldCenterPosition(), Vector3f(extents.x, extents.y * 0.5f + extents.x, extents.x));
}

void CharacterController::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        Create(nullptr);
    Collider::AwakeFromLoad(mode);
}

void CharacterController::CreateControllerManager()
{
    if (gControllerManager == nullptr && GetDynamicsScene() != nullptr)
        gControllerManager = PxCreateControllerManager(*GetDynamicsScene());
}

void CharacterController::UpdateControllerManager()
{
    if (gControllerManager == nullptr)
        return;
    gControllerManager->release();
    gControllerManager = nullptr;
    CreateControllerManager();
}

void CharacterController::CleanupControllerManager()
{
    if (gControllerManager != nullptr)
        gControllerManager->release();
    gControllerManager = nullptr;
    // The hit list is static, so its memory is freed here rather than at process exit.
    gControllerHitReport.Release();
}

PxControllerManager* CharacterController::GetControllerManager()
{
    return gControllerManager;
}

void RegisterClass_CharacterController()
{
    RegisterInitializeClassCallback(CharacterController::kClassID, &CharacterController::RegisterClass, &CharacterController::InitializeClass,
                                    &CharacterController::CleanupClass, nullptr);
}
