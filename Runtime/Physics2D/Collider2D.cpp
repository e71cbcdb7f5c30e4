/*
 * Keeps a collider's Box2D fixtures in step with its component, transform and rigid body. A
 * subclass's CreateInternal gets the body and matrix from CalculateColliderTransformation, builds
 * shapes in body space and passes them to FinalizeCreate, which makes the fixtures. Cleanup is the
 * way back, and a change of shape, trigger state or offset is a Cleanup followed by
 * CreateInternal. FinalizeCreate also remembers the matrix and the owner's scale, which
 * TransformChanged compares to tell whether a move needs a rebuild. The fixture's user data points
 * to the collider and the body's to its Rigidbody2D, so both can be found from the Box2D side.
 */
#include "Runtime/Physics2D/Collider2D.h"
#include <algorithm>
#include <box2d/box2d.h>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/GameObjectAABB.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/Effector2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DMath.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Collider2D)

using Orlim::GameObject;

namespace
{
const float kMatrixTolerance = 0.00001f;
const float kDefaultFriction = 0.4f;

void TransformChangedHandler(Object* receiver, int, MessageData& data)
{
    static_cast<Collider2D*>(receiver)->TransformChanged(data.GetInt());
}

void LayerChangedHandler(Object* receiver, int, MessageData&)
{
    static_cast<Collider2D*>(receiver)->LayerChanged();
}

// A rigid body counts only while its game object is active and it has a Box2D body to attach to.
// The ignored one is passed over even if it meets both conditions, which sends the search on to
// the next ancestor.
Rigidbody2D* UsableRigidbody(const GameObject* gameObject, const Rigidbody2D* ignore)
{
    if (gameObject == nullptr || !gameObject->IsActive())
        return nullptr;
    Rigidbody2D* body = gameObject->QueryComponent<Rigidbody2D>();
    return body != nullptr && body != ignore && body->GetBody() != nullptr ? body : nullptr;
}

// Holds only what a Box2D body can express, a position and an angle about Z. Tilt about X or Y is
// left out of the inverse and so ends up in the collider matrix.
Matrix4x4f BodyPoseInverse(const Transform& transform)
{
    Vector3f position;
    Quaternionf rotation;
    transform.GetPositionAndRotation(position, rotation);
    Matrix4x4f inverse;
    inverse.SetTRInverse(position, RotationAboutZ(ZAngleOfRotation(rotation)));
    return inverse;
}
}

Collider2D::Collider2D(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_Offset(Vector2f::zero)
    , m_IsTrigger(false)
    , m_UsedByEffector(false)
    , m_Effector(nullptr)
    , m_CreationError(kCreationSucceeded)
    , m_Fixtures(kMemPhysics)
    , m_ColliderMatrix(Matrix4x4f::identity)
    , m_ReferenceScale(Vector3f::zero)
{
}

Collider2D::~Collider2D()
{
}

void Collider2D::Reset()
{
    Super::Reset();
    m_Material = PPtr<PhysicsMaterial2D>();
    m_Offset = Vector2f::zero;
    m_IsTrigger = false;
    m_UsedByEffector = false;
}

template<class TransferFunction>
void Collider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Material, "m_Material");
    // The material is the one object reference here, so a remap pass can stop after it.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_IsTrigger, "m_IsTrigger");
    transfer.Transfer(m_UsedByEffector, "m_UsedByEffector");
    // The two bools are padded here so that the offset after them starts aligned; the order of
    // these transfers is the stored layout.
    transfer.Align();
    transfer.Transfer(m_Offset, "m_Offset", kMathCompoundNodeMetaFlags);
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Collider2D)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(Collider2D)

Collider2D* Collider2D::FromFixture(const b2Fixture* fixture)
{
    // Reads back the pointer that FinalizeCreate stored. The const_cast is there because Box2D's
    // GetUserData is not a const method.
    return fixture != nullptr ? reinterpret_cast<Collider2D*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer) : nullptr;
}

int Collider2D::GetLayer() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<int>(gameObject->GetLayer()) : 0;
}

// ---------------------------------------------------------------------------
// Life in the manager

void Collider2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    // Other modes leave the fixtures as they are and only look up the effector again.
    if (mode == kDefaultAwakeFromLoad || (mode & kInstantiateOrCreateFromCodeAwakeFromLoad) != 0 || (mode & 0x10) != 0)
    {
        // Contacts are kept over the rebuild only for an enabled collider whose mode has the 0x10
        // bit. A disabled one loses its fixtures and gets no new ones.
        Cleanup(GetEnabled() && (mode & 0x10) != 0);
        if (GetEnabled())
            CreateInternal(nullptr);
    }
    RefreshEffector();
}

void Collider2D::RefreshEffector()
{
    Effector2D* first = nullptr;
    if (const GameObject* gameObject = GetGameObjectPtr())
        first = static_cast<Effector2D*>(gameObject->QueryComponentImplementation(Effector2D::GetClassIDStatic()));
    // The effector fed so far hears no more of this collider's contacts: its records must go.
    if (m_Effector != nullptr && m_Effector != first)
        m_Effector->RemoveColliderContacts(this);
    m_Effector = first;
}

void Collider2D::AddToManager()
{
    // AwakeFromLoad may have built the fixtures already. FinalizeCreate appends to the list, so
    // building again without this test would double them.
    if (m_Fixtures.empty())
        CreateInternal(nullptr);
}

void Collider2D::RemoveFromManager()
{
    Cleanup(false);
}

void Collider2D::Deactivate(Orlim::DeactivateOperation operation)
{
    Super::Deactivate(operation);
    // The fixtures go first, because Box2D ends their contacts as they are destroyed and the
    // manager's records are still there for that. Then both the collisions and the ignored pairs
    // of this collider are dropped.
    Cleanup(false);
    if (Physics2DManager* manager = GetPhysicsManager2D())
    {
        manager->DestroyColliderCollisions(this);
        manager->DestroyColliderIgnoreCollisions(this);
    }
}

void Collider2D::RecreateCollider(bool keepContacts, Rigidbody2D* ignore)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
    {
        Cleanup(false);
        return;
    }
    // Contacts are worth keeping only if new fixtures follow, so a disabled collider gives them up
    // whatever the caller asked for.
    Cleanup(GetEnabled() && keepContacts);
    if (GetEnabled())
        CreateInternal(ignore);
}

// Takes the same course as RecreateCollider with contacts kept and no rigid body ignored.
void Collider2D::Rebuild()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActive())
    {
        Cleanup(GetEnabled());
        if (GetEnabled())
            CreateInternal(nullptr);
    }
    else
        Cleanup(false);
}

void Collider2D::SetIsTrigger(bool trigger)
{
    if (trigger == m_IsTrigger)
        return;
    // FinalizeCreate reads the flag when it fills in the fixture definition, so it must be set
    // before the rebuild.
    m_IsTrigger = trigger;
    Rebuild();
}

bool Collider2D::CalculateLocalBounds(AABB& bounds) const
{
    return GetGameObjectPtr() != nullptr && CalculateLocalAABB(GetGameObject(), &bounds);
}

void Collider2D::SetOffset(const Vector2f& offset)
{
    const float dx = offset.x - m_Offset.x, dy = offset.y - m_Offset.y;
    // Squared distances are compared, so no root is needed; a change within the epsilon does not
    // cost a rebuild.
    if (dx * dx + dy * dy <= Vector2f::epsilon * Vector2f::epsilon)
        return;
    m_Offset = offset;
    Rebuild();
}

// ---------------------------------------------------------------------------
// Fixtures

void Collider2D::CalculateColliderTransformation(b2Body** body, Matrix4x4f& matrix, Rigidbody2D* ignore) const
{
    const Transform& transform = *QueryComponent<Transform>();
    const Matrix4x4f world = transform.GetLocalToWorldMatrix();

    // The collider's own rigid body comes first, then the nearest usable ancestor's, and last the
    // ground body. The matrix leads from collider space to the space of the chosen body.
    if (Rigidbody2D* own = UsableRigidbody(GetGameObjectPtr(), ignore))
    {
        // The body carries the position and the angle about Z; the rest stays in the shapes.
        Matrix4x4f unturn;
        // Turning back by the Z angle leaves scale, shear and tilt. For an object at (5, 0),
        // turned 90 degrees about Z with scale 2, the matrix is just the scale of 2.
        unturn.SetTR(Vector3f::zero, RotationAboutZ(-ZAngleOfRotation(transform.GetRotation())));
        Matrix4x4f withoutTranslation = world;
        withoutTranslation.SetPosition(Vector3f::zero);
        MultiplyMatrices4x4REF(&unturn, &withoutTranslation, &matrix);
        *body = own->GetBody();
        return;
    }
    for (const Transform* parent = transform.GetParent(); parent != nullptr; parent = parent->GetParent())
    {
        if (Rigidbody2D* ancestor = UsableRigidbody(parent->GetGameObjectPtr(), ignore))
        {
            // Here the offset from the body stays in the matrix. With an unturned ancestor at (10,
            // 0) and the collider at (12, 1), the translation is (2, 1).
            const Matrix4x4f inverse = BodyPoseInverse(*parent);
            MultiplyMatrices4x4REF(&inverse, &world, &matrix);
            *body = ancestor->GetBody();
            return;
        }
    }
    // Without a rigid body the shapes go on the ground body in world coordinates, so moving the
    // transform changes the matrix.
    matrix = world;
    *body = GetPhysicsGroundBody2D();
}

void Collider2D::FinalizeCreate(const Matrix4x4f& matrix, b2FixtureDef& definition, b2Body* body, b2Shape* const* shapes, int shapeCount)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive() || !GetEnabled() || body == nullptr)
        return;

    // The collider's own material comes first, then the default of the 2D settings; with neither,
    // friction is 0.4 and bounciness 0.
    const PhysicsMaterial2D* material = m_Material;
    if (material == nullptr)
        if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
            material = settings->GetDefaultMaterial();
    definition.friction = material != nullptr ? material->GetFriction() : kDefaultFriction;
    definition.restitution = material != nullptr ? material->GetBounciness() : 0.0f;
    // The fixture takes a copy of the global, so a later change has to be written to it by
    // ApplyVelocityThresholdToWorld.
    definition.restitutionThreshold = b2_velocityThreshold;
    definition.density = 1.0f;
    definition.userData.pointer = reinterpret_cast<uintptr_t>(this);
    definition.isSensor = m_IsTrigger;

    m_Fixtures.reserve(m_Fixtures.size() + static_cast<size_t>(shapeCount));
    for (int i = 0; i < shapeCount; ++i)
    {
        definition.shape = shapes[i];
        m_Fixtures.push_back(body->CreateFixture(&definition));
    }
    // These two values are what TransformChanged measures against, so they are stored along with
    // the fixtures they describe. A body without an owner counts as scale one.
    m_ColliderMatrix = matrix;
    Rigidbody2D* owner = reinterpret_cast<Rigidbody2D*>(body->GetUserData().pointer);
    m_ReferenceScale = owner != nullptr ? owner->QueryComponent<Transform>()->GetLocalScale() : Vector3f::one;
    // Box2D derives the mass from the fixtures as they come; the rigid body's rule decides it.
    if (owner != nullptr)
        owner->ResetMassData();
}

void Collider2D::Cleanup(bool keepContacts)
{
    if (!m_Fixtures.empty())
    {
        // The collisions are marked before any fixture goes, because destroying fixtures ends
        // their contacts. The mark tells the manager whether this is a rebuild or a real end.
        if (Physics2DManager* manager = GetPhysicsManager2D())
            manager->SetColliderCollisions(this, keepContacts ? Collision2D::kContactRecreating : Collision2D::kContactNone);
        // FinalizeCreate puts all shapes on one body, so the first fixture's body serves for all.
        // It is fetched now because the fixtures are gone after the loop.
        b2Body* body = m_Fixtures[0]->GetBody();
        CollisionListener2D* listener = GetCollisionListener2D();
        for (b2Fixture* fixture : m_Fixtures)
        {
            // The listener has to let go of the fixture while the pointer is still valid.
            if (listener != nullptr)
                listener->ForgetFixture(fixture);
            body->DestroyFixture(fixture);
        }
        m_Fixtures.clear();
        // Box2D does not recompute the mass when a fixture is destroyed here by the rigid body's
        // own rule, so the owner is asked to do it.
        if (Rigidbody2D* owner = reinterpret_cast<Rigidbody2D*>(body->GetUserData().pointer))
            owner->ResetMassData();
    }
    // Reset even when there were no fixtures, since a failed creation leaves an error code and an
    // empty list.
    m_CreationError = kCreationSucceeded;
    m_ColliderMatrix = Matrix4x4f::identity;
}

void Collider2D::RecalculateContacts()
{
    // Refilter makes Box2D test existing contacts against the filter again and look for new pairs,
    // without rebuilding the fixtures.
    for (b2Fixture* fixture : m_Fixtures)
        fixture->Refilter();
}

void Collider2D::TransformChanged(int mask)
{
    Physics2DManager* manager = GetPhysicsManager2D();
    if (!IsAddedToManager() || (manager != nullptr && !manager->IsTransformMessageEnabled()))
        return;

    bool rebuild = false;
    // A new parent can mean another rigid body. That alone calls for a rebuild, even if the matrix
    // happens to come out the same.
    if ((mask & kChangeParent) != 0 && Rigidbody2D::FindRigidbody(GetGameObjectPtr(), nullptr) != GetRigidbody())
        rebuild = true;
    if (!rebuild)
    {
        b2Body* body = nullptr;
        Matrix4x4f matrix;
        // The matrix is worked out afresh and compared with the one the fixtures were built from.
        // Moving or turning about Z an object with its own rigid body leaves it equal, so the
        // fixtures stay; scaling changes it.
        CalculateColliderTransformation(&body, matrix, nullptr);
        const Rigidbody2D* owner = body != nullptr ? reinterpret_cast<Rigidbody2D*>(body->GetUserData().pointer) : nullptr;
        const Vector3f scale = owner != nullptr ? owner->QueryComponent<Transform>()->GetLocalScale() : Vector3f::one;
        const bool sameScale = SqrMagnitude(scale - m_ReferenceScale) <= Vector3f::epsilon * Vector3f::epsilon;
        if (sameScale && CompareApproximately(matrix, m_ColliderMatrix, kMatrixTolerance))
            return;
        rebuild = (mask & (kChangeScale | kChangePosition | kChangeRotation)) != 0;
    }
    if (rebuild)
        Rebuild();
}

// ---------------------------------------------------------------------------
// Questions

Rigidbody2D* Collider2D::GetRigidbody() const
{
    // The owner is found through the fixtures, so a collider without any has none, whatever the
    // hierarchy holds. A static body also yields null.
    if (m_Fixtures.empty())
        return nullptr;
    b2Body* body = m_Fixtures[0]->GetBody();
    return body->GetType() != b2_staticBody ? reinterpret_cast<Rigidbody2D*>(body->GetUserData().pointer) : nullptr;
}

b2Body* Collider2D::GetBody() const
{
    return m_Fixtures.empty() ? nullptr : m_Fixtures[0]->GetBody();
}

bool Collider2D::IsTouching(Collider2D* other) const
{
    Physics2DManager* manager = GetPhysicsManager2D();
    // A collider does not count as touching itself.
    if (other == nullptr || other == this || manager == nullptr)
        return false;
    return manager->IsTouching(this, other);
}

bool Collider2D::IsTouchingLayers(int layerMask) const
{
    Physics2DManager* manager = GetPhysicsManager2D();
    return manager != nullptr && manager->IsTouchingLayers(this, layerMask);
}

bool Collider2D::OverlapPoint(const Vector2f& point) const
{
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return false;
    // The point is in world space, as TestPoint applies the body's transform itself. One fixture
    // that contains it is enough; with no fixtures the answer is false.
    const b2Vec2 p(point.x, point.y);
    for (const b2Fixture* fixture : m_Fixtures)
        if (fixture->TestPoint(p))
            return true;
    return false;
}

AABB Collider2D::GetBounds() const
{
    const Vector3f position = QueryComponent<Transform>()->GetPosition();
    // Without fixtures the result is an empty box at the transform's position.
    if (m_Fixtures.empty())
        return AABB(position, Vector3f::zero);
    b2AABB bounds;
    // Starts inside out, so the first Combine yields exactly the first shape's box.
    bounds.lowerBound.Set(b2_maxFloat, b2_maxFloat);
    bounds.upperBound.Set(-b2_maxFloat, -b2_maxFloat);
    for (const b2Fixture* fixture : m_Fixtures)
    {
        const b2Shape* shape = fixture->GetShape();
        // Polygons and edges carry the skin in their boxes; the bounds are those of the outline.
        const float skin = shape->GetType() == b2Shape::e_circle ? 0.0f : shape->m_radius;
        for (int32 child = 0; child < shape->GetChildCount(); ++child)
        {
            b2AABB box;
            shape->ComputeAABB(&box, fixture->GetBody()->GetTransform(), child);
            // Takes the skin off again: a side from -0.5 to 0.5 with a skin of 0.01 is reported as
            // -0.51 to 0.51 and comes back to its outline. A circle's radius is its real size, so
            // it is not removed.
            box.lowerBound += b2Vec2(skin, skin);
            box.upperBound -= b2Vec2(skin, skin);
            bounds.Combine(box);
        }
    }
    // Box2D knows no depth, so Z is the transform's and the box is flat along it.
    const b2Vec2 center = bounds.GetCenter(), extents = bounds.GetExtents();
    return AABB(Vector3f(center.x, center.y, position.z), Vector3f(extents.x, extents.y, 0.0f));
}

namespace
{
// Any component change may change which effector is first; a removed one is already gone from the list.
void ComponentsChangedHandler(Object* receiver, int, MessageData& data)
{
    const Object* component = data.GetDataPointer<Object>();
    // A message without a component refreshes too, since it cannot be ruled out that an effector
    // changed; other component types are ignored.
    if (component == nullptr || component->IsDerivedFrom(Effector2D::GetClassIDStatic()))
        static_cast<Collider2D*>(receiver)->RefreshEffector();
}
}

void Collider2D::InitializeClass()
{
    // Registered for the base Component type, so the handler itself picks out the effectors.
    GameObject::RegisterMessageHandler(Collider2D::GetClassIDStatic(), kDidAddComponent, &ComponentsChangedHandler, Orlim::Component::GetClassIDStatic());
    GameObject::RegisterMessageHandler(Collider2D::GetClassIDStatic(), kDidRemoveComponent, &ComponentsChangedHandler, Orlim::Component::GetClassIDStatic());
    GameObject::RegisterMessageHandler(Collider2D::GetClassIDStatic(), kTransformChanged, &TransformChangedHandler, kMessageParameterInt);
    GameObject::RegisterMessageHandler(Collider2D::GetClassIDStatic(), kLayerChanged, &LayerChangedHandler, 0);
}

void RegisterClass_Collider2D()
{
    RegisterInitializeClassCallback(Collider2D::GetClassIDStatic(), &Collider2D::RegisterClass, &Collider2D::InitializeClass, nullptr, nullptr);
}
