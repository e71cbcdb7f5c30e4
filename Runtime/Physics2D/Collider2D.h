#pragma once

// The base of the 2D colliders. A collider owns the fixtures that give its game object
// a shape in the 2D world: it picks the body they live on (the nearest active
// Rigidbody2D up the hierarchy, else the ground body), computes its pose relative to
// that body as a matrix that carries scale and tilt into the shapes, and re-creates
// its fixtures whenever something that shaped them changes. Subclasses only build
// the shapes.

#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class b2Body;
class b2Fixture;
class b2Shape;
struct b2FixtureDef;
class PhysicsMaterial2D;
class Rigidbody2D;
class Effector2D;

class Collider2D : public Behaviour
{
    ORLIM_DECLARE_OBJECT_CLASS(Collider2D, Behaviour, 53)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    enum CreationError
    {
        kCreationSucceeded = 0,
        kCreationNoShape = 1,
        kCreationPiecesDropped = 2,
    };

    Collider2D(MemLabelId label, ObjectCreationMode mode);
    ~Collider2D() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void Deactivate(Orlim::DeactivateOperation operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Builds the shapes in the chosen body's space and hands them to FinalizeCreate.
    virtual void CreateInternal(Rigidbody2D* ignore) = 0;

    PPtr<PhysicsMaterial2D> GetMaterial() const { return m_Material; }
    // Existing fixtures keep their friction and bounciness until the collider is re-created.
    void SetMaterial(PPtr<PhysicsMaterial2D> material) { m_Material = material; }
    bool GetIsTrigger() const { return m_IsTrigger; }
    void SetIsTrigger(bool trigger);
    bool GetUsedByEffector() const { return m_UsedByEffector; }
    void SetUsedByEffector(bool used) { m_UsedByEffector = used; }
    // The first effector of the game object, which this collider feeds when marked.
    Effector2D* GetEffector() const { return m_Effector; }
    void RefreshEffector();
    int GetShapeCount() const { return static_cast<int>(m_Fixtures.size()); }
    const Vector2f& GetOffset() const { return m_Offset; }
    void SetOffset(const Vector2f& offset);

    // The game object's renderer box in its own space, which a new collider is fitted to;
    // false without a game object or bounds.
    bool CalculateLocalBounds(AABB& bounds) const;

    Rigidbody2D* GetRigidbody() const;
    b2Body* GetBody() const;
    bool IsTouching(Collider2D* other) const;
    bool IsTouchingLayers(int layerMask) const;
    bool OverlapPoint(const Vector2f& point) const;
    AABB GetBounds() const;
    int GetLayer() const;

    void RecreateCollider(bool keepContacts, Rigidbody2D* ignore);
    void Cleanup(bool keepContacts);
    void LayerChanged() { RecalculateContacts(); }
    void RecalculateContacts();
    void TransformChanged(int mask);
    // The body the fixtures go on and the collider-to-body matrix.
    void CalculateColliderTransformation(b2Body** body, Matrix4x4f& matrix, Rigidbody2D* ignore) const;
    void FinalizeCreate(const Matrix4x4f& matrix, b2FixtureDef& definition, b2Body* body, b2Shape* const* shapes, int shapeCount);

    int GetCreationError() const { return m_CreationError; }
    int GetFixtureCount() const { return static_cast<int>(m_Fixtures.size()); }
    b2Fixture* GetFixture(int index) const { return m_Fixtures[index]; }
    const Matrix4x4f& GetColliderMatrix() const { return m_ColliderMatrix; }

    static Collider2D* FromFixture(const b2Fixture* fixture);
    static void InitializeClass();

protected:
    void SetCreationError(CreationError error) { m_CreationError = error; }
    // Re-creates after a change of the collider's own data.
    void Rebuild();

    PPtr<PhysicsMaterial2D> m_Material;
    Vector2f m_Offset;
    bool m_IsTrigger;
    bool m_UsedByEffector;

private:
    Effector2D* m_Effector;
    int32_t m_CreationError;
    dynamic_array<b2Fixture*> m_Fixtures;
    Matrix4x4f m_ColliderMatrix;
    Vector3f m_ReferenceScale;
};
