/*
 * Routes Box2D contacts to the effectors that the touching colliders feed. BeginContact and
 * PreSolveContact look at both fixtures of a contact, build a record seen from the effector's side
 * and pass it to the virtual callbacks. Effectors that use contact updates also keep their records
 * in m_Contacts until EndContact or RemoveColliderContacts drops them. The collider mask is judged
 * apart from this, in CheckEffectorColliderMask, and a change to it makes the object's colliders
 * recalculate their contacts.
 */
#include "Runtime/Physics2D/Effector2D.h"
#include <box2d/box2d.h>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Effector2D)

namespace
{
// The stored form of a layer mask.
struct LayerMaskBits
{
    // A reference, so reading writes straight into the mask of the effector that is being
    // transferred.
    uint32_t& m_Bits;
    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Bits, "m_Bits", 0x400001);
    }
};

// The collider of an effector-side fixture when it feeds an effector.
Effector2D* FedEffector(const Collider2D* collider)
{
    if (collider == nullptr || !collider->GetUsedByEffector())
        return nullptr;
    return collider->GetEffector();
}

// The collider on the effector's side must exist, as it is used unchecked; callers make sure of it
// through FedEffector. The other side may have no collider, and its body then comes from the
// fixture.
Effector2D::EffectorContact MakeRecord(b2Contact* contact, bool effectorIsA)
{
    b2Fixture* fixtureA = contact->GetFixtureA();
    b2Fixture* fixtureB = contact->GetFixtureB();
    Effector2D::EffectorContact record;
    b2Fixture* effectorFixture = effectorIsA ? fixtureA : fixtureB;
    b2Fixture* otherFixture = effectorIsA ? fixtureB : fixtureA;
    record.effectorCollider = Collider2D::FromFixture(effectorFixture);
    record.otherCollider = Collider2D::FromFixture(otherFixture);
    record.effectorBody = record.effectorCollider->GetBody();
    record.otherBody = record.otherCollider != nullptr ? record.otherCollider->GetBody() : otherFixture->GetBody();
    record.effectorFixture = effectorFixture;
    record.otherFixture = otherFixture;
    record.effectorChildIndex = effectorIsA ? contact->GetChildIndexA() : contact->GetChildIndexB();
    record.otherChildIndex = effectorIsA ? contact->GetChildIndexB() : contact->GetChildIndexA();
    record.contact = contact;
    record.effectorIsFixtureA = effectorIsA;
    return record;
}

bool MaskAdmits(const Effector2D* effector, const Collider2D* other)
{
    const int layer = other->GetLayer();
    // The range check comes before the shift below, because shifting a 32-bit value by 32 or more
    // is undefined.
    if (effector == nullptr || effector->IgnoreContacts() || layer < 0 || layer >= 32)
        return false;
    // Layer 3 tests bit value 8: a mask of 0x0F admits it, a mask of 0x07 does not.
    if ((static_cast<uint32_t>(effector->GetColliderMask()) & (1u << layer)) == 0)
        return false;
    // Even a layer in the mask is refused when the other collider has no body or a static one.
    const b2Body* body = other->GetBody();
    return body != nullptr && body->GetType() != b2_staticBody;
}
}

Effector2D::Effector2D(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_Contacts(kMemPhysics2D)
    , m_UseColliderMask(true)
    , m_ColliderMask(0xFFFFFFFFu)
    , m_UpdateNode(this)
{
}

Effector2D::~Effector2D()
{
}

void Effector2D::Reset()
{
    Super::Reset();
    m_UseColliderMask = true;
    m_ColliderMask = 0xFFFFFFFFu;
}

template<class TransferFunction>
void Effector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_UseColliderMask, "m_UseColliderMask", 1);
    transfer.Align();
    // The wrapper changes only the stored layout; the mask itself stays a plain 32-bit field.
    LayerMaskBits mask{ m_ColliderMask };
    transfer.Transfer(mask, "m_ColliderMask", 1);
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Effector2D)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(Effector2D)

void Effector2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (mode == kDefaultAwakeFromLoad || (mode & (kInstantiateOrCreateFromCodeAwakeFromLoad | 0x10)) != 0)
        RecalculateContacts();
}

void Effector2D::AddToManager()
{
    if (UseContactUpdate())
        if (Physics2DManager* manager = GetPhysicsManager2D())
            manager->AddEffectorUpdates(this);
}

void Effector2D::RemoveFromManager()
{
    // The same condition as in AddToManager: effectors without contact updates were never put in
    // the list there.
    if (UseContactUpdate())
        m_UpdateNode.RemoveFromList();
}

void Effector2D::MainThreadCleanup()
{
    // Unlinks without asking UseContactUpdate, before the base class cleans up, so the manager's
    // list keeps no node of a dying effector.
    m_UpdateNode.RemoveFromList();
    Super::MainThreadCleanup();
}

void Effector2D::SetUseColliderMask(bool use)
{
    m_UseColliderMask = use;
    RecalculateContacts();
}

void Effector2D::SetColliderMask(int mask)
{
    m_ColliderMask = static_cast<uint32_t>(mask);
    RecalculateContacts();
}

// Makes the colliders of this game object that feed the effector judge their contacts again, for
// instance after a mask change. A disabled effector does nothing here.
void Effector2D::RecalculateContacts()
{
    if (!GetEnabled())
        return;
    Orlim::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    // Colliders are gathered first and acted on afterwards, so the walk over the components is
    // finished before any contact work starts.
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Orlim::Component* component = gameObject->GetComponentPtrAtIndex(i);
        if (component != nullptr && component->IsDerivedFrom(Collider2D::GetClassIDStatic()))
            colliders.push_back(static_cast<Collider2D*>(component));
    }
    for (Collider2D* collider : colliders)
        if (collider->GetEnabled() && collider->GetUsedByEffector() && collider->GetShapeCount() > 0)
            collider->RecalculateContacts();
}

void Effector2D::BeginContact(b2Contact* contact)
{
    // Both sides are tried because both colliders may feed effectors. One contact can then yield
    // two records with the roles swapped, even on the same effector.
    for (int side = 0; side < 2; ++side)
    {
        const bool effectorIsA = side == 0;
        Effector2D* effector = FedEffector(Collider2D::FromFixture(effectorIsA ? contact->GetFixtureA() : contact->GetFixtureB()));
        if (effector == nullptr)
            continue;
        EffectorContact record = MakeRecord(contact, effectorIsA);
        if (effector->UseContactUpdate())
            effector->m_Contacts.push_back(record);
        // A disabled effector still collects its records, to act on them once enabled.
        if (effector->GetEnabled())
            effector->BeginContactCallback(record);
    }
}

void Effector2D::PreSolveContact(b2Contact* contact)
{
    for (int side = 0; side < 2; ++side)
    {
        const bool effectorIsA = side == 0;
        Effector2D* effector = FedEffector(Collider2D::FromFixture(effectorIsA ? contact->GetFixtureA() : contact->GetFixtureB()));
        if (effector == nullptr || !effector->GetEnabled())
            continue;
        // The record is built afresh from the contact, so this also works for effectors that keep
        // nothing in m_Contacts.
        EffectorContact record = MakeRecord(contact, effectorIsA);
        effector->PreSolveContactCallback(record);
    }
}

void Effector2D::EndContact(b2Contact* contact)
{
    // Whatever the flag says now: records were made while it was set.
    if (const Collider2D* a = Collider2D::FromFixture(contact->GetFixtureA()))
        if (Effector2D* effector = a->GetEffector())
            effector->RemoveContact(contact);
    // If both colliders share one effector, BeginContact may have stored two records there. Each
    // RemoveContact call takes out one, so both calls are needed.
    if (const Collider2D* b = Collider2D::FromFixture(contact->GetFixtureB()))
        if (Effector2D* effector = b->GetEffector())
            effector->RemoveContact(contact);
}

// Each side that feeds an effector must admit the other; a side that feeds none has no say. A
// collider marked for effector use but without an effector is refused, since MaskAdmits rejects
// null.
bool Effector2D::CheckEffectorColliderMask(const Collider2D* a, const Collider2D* b)
{
    if (!a->GetEnabled() || !b->GetEnabled())
        return false;
    if (a->GetUsedByEffector() && !MaskAdmits(a->GetEffector(), b))
        return false;
    if (!b->GetUsedByEffector())
        return true;
    return MaskAdmits(b->GetEffector(), a);
}

// Removes the first match only, and does nothing when the contact was never recorded.
void Effector2D::RemoveContact(const b2Contact* contact)
{
    for (size_t i = 0; i < m_Contacts.size(); ++i)
    {
        if (m_Contacts[i].contact == contact)
        {
            m_Contacts.erase(m_Contacts.begin() + i);
            return;
        }
    }
}

// Compacts in place and keeps the order: removing X from X, Y, X moves Y to slot 0 and leaves a
// size of 1. Records that name the collider only as the other side stay.
void Effector2D::RemoveColliderContacts(const Collider2D* collider)
{
    size_t kept = 0;
    for (size_t i = 0; i < m_Contacts.size(); ++i)
        if (m_Contacts[i].effectorCollider != collider)
            m_Contacts[kept++] = m_Contacts[i];
    m_Contacts.resize_uninitialized(kept);
}

void RegisterClass_Effector2D()
{
    RegisterInitializeClassCallback(Effector2D::GetClassIDStatic(), &Effector2D::RegisterClass, nullptr, nullptr, nullptr);
}
