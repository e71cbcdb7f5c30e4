#pragma once

// The base of the 2D effectors: behaviours that act on whatever touches the
// colliders of their own game object that are marked as used by an effector. The
// base learns of those contacts from the contact listener, keeps one record per
// current contact when its kind acts every fixed step, and decides through its
// collider mask which colliders its colliders may touch at all.

#include <cstdint>
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Utilities/LinkedList.h"
#include "Runtime/Utilities/dynamic_array.h"

class b2Body;
class b2Contact;
class b2Fixture;
class Collider2D;

class Effector2D : public Behaviour
{
    ORLIM_DECLARE_OBJECT_CLASS(Effector2D, Behaviour, 248)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    // One side of a current contact, seen from the effector's collider.
    struct EffectorContact
    {
        b2Body* effectorBody;
        Collider2D* effectorCollider;
        b2Fixture* effectorFixture;
        int32_t effectorChildIndex;
        b2Body* otherBody;
        Collider2D* otherCollider;
        b2Fixture* otherFixture;
        int32_t otherChildIndex;
        b2Contact* contact;
        // Then the contact normal points from the effector to the other collider.
        bool effectorIsFixtureA;
    };

    Effector2D(MemLabelId label, ObjectCreationMode mode);
    ~Effector2D() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    virtual void BeginContactCallback(EffectorContact& record) = 0;
    virtual void PreSolveContactCallback(EffectorContact& record) = 0;
    virtual void ContactUpdateCallback(float deltaTime) = 0;
    virtual bool UseContactUpdate() const = 0;
    virtual bool IgnoreContacts() const { return false; }
    virtual bool RequiresCollider() const { return true; }
    virtual bool DesignedForTrigger() const = 0;
    virtual bool DesignedForNonTrigger() const = 0;
    // Has the effector's colliders run the contact filter again.
    virtual void RecalculateContacts();

    bool GetUseColliderMask() const { return m_UseColliderMask; }
    void SetUseColliderMask(bool use);
    int GetColliderMask() const { return static_cast<int>(m_ColliderMask); }
    void SetColliderMask(int mask);

    // The contact listener's hooks; they find the effectors through the colliders.
    static void BeginContact(b2Contact* contact);
    static void PreSolveContact(b2Contact* contact);
    static void EndContact(b2Contact* contact);
    // The contact filter's test for pairs with an effector collider: true when they may touch.
    static bool CheckEffectorColliderMask(const Collider2D* a, const Collider2D* b);

    void RemoveContact(const b2Contact* contact);
    // Drops the records of a collider that stops feeding this effector.
    void RemoveColliderContacts(const Collider2D* collider);
    const dynamic_array<EffectorContact>& GetContacts() const { return m_Contacts; }
    ListNode<Effector2D>& GetUpdateNode() { return m_UpdateNode; }

    void MainThreadCleanup() override;

protected:
    dynamic_array<EffectorContact> m_Contacts;
    bool m_UseColliderMask;
    uint32_t m_ColliderMask;

private:
    ListNode<Effector2D> m_UpdateNode;
};
