#pragma once

// The base of the 2D joints: ties the Rigidbody2D of its own game object (body A) to
// a connected Rigidbody2D or, without one, to the world's ground body (body B)
// through one solver joint that it creates, owns and destroys. AnchoredJoint2D adds
// the two anchor points, each an offset in its own body's frame.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Vector2.h"

class b2Body;
class b2Joint;
struct b2JointDef;
class Rigidbody2D;

class Joint2D : public Behaviour
{
    ORLIM_DECLARE_OBJECT_CLASS(Joint2D, Behaviour, 230)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    Joint2D(MemLabelId label, ObjectCreationMode mode);
    ~Joint2D() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void Deactivate(Orlim::DeactivateOperation operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Fills the kind's solver definition and hands it to FinalizeCreateJoint.
    virtual void Create() = 0;
    // Destroys the solver joint; forgetState drops what a rebuild would otherwise keep.
    virtual void Cleanup(bool forgetState);

    PPtr<Rigidbody2D> GetConnectedBody() const { return m_ConnectedRigidBody; }
    void SetConnectedBody(PPtr<Rigidbody2D> body);
    bool GetEnableCollision() const { return m_EnableCollision; }
    void SetEnableCollision(bool enable);
    void ReCreate(bool forgetState);

    b2Joint* GetJoint() const { return m_Joint; }
    static Joint2D* FromJoint(const b2Joint* joint);

    static void InitializeClass();

protected:
    // Whether creation may go ahead: own game object active, a resolved connected body's too.
    bool CanCreate() const;
    bool ShouldBeLive() const;
    b2Body* FetchBodyA() const;
    b2Body* FetchBodyB() const;
    // The connected body when the pointer resolves.
    Rigidbody2D* ResolveConnectedBody() const;
    void FinalizeCreateJoint(b2JointDef& definition);
    // Body B's angle less body A's, in radians; 0 without both bodies.
    float RelativeAngle() const;

    PPtr<Rigidbody2D> m_ConnectedRigidBody;
    bool m_EnableCollision;
    b2Joint* m_Joint;
};

class AnchoredJoint2D : public Joint2D
{
    ORLIM_DECLARE_OBJECT_CLASS(AnchoredJoint2D, Joint2D, 229)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    AnchoredJoint2D(MemLabelId label, ObjectCreationMode mode);
    ~AnchoredJoint2D() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void CheckConsistency() override;

    const Vector2f& GetAnchor() const { return m_Anchor; }
    virtual void SetAnchor(const Vector2f& anchor);
    const Vector2f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    virtual void SetConnectedAnchor(const Vector2f& anchor);

protected:
    // The anchors scaled by the lossy world scale of their own object (the ground's is one).
    void ScaledAnchors(Vector2f& anchorA, Vector2f& anchorB) const;

    Vector2f m_Anchor;
    Vector2f m_ConnectedAnchor;
};
