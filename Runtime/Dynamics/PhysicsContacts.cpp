// The physics manager's reports: what the kit says of touches, trigger overlaps and
// broken constraints inside fetchResults is recorded, and after the write-back turned
// into the messages components and scripts receive.
#include "Runtime/Dynamics/PhysicsManager.h"
#include "PlatformLayer/PhysicsKit/PhysicsJointKit.h"
#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Misc/GameObjectUtility.h"

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/Rigidbody.h"

using namespace physx;

namespace
{
// Resolves the ID anew at each call and gives null when the object is gone or isn't a joint.
// ProcessJointBreaks calls it again after running script code, because a pointer from before may
// be dead by then.
Orlim::Joint* LiveJoint(int instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr && object->IsDerivedFrom(Orlim::Joint::kClassID) ? static_cast<Orlim::Joint*>(object) : nullptr;
}

const int kTriggerStaySupportedBit = 0x200;

// Static actors have no velocity to ask for, so they and a null actor count as standing still. The
// type test must come before the cast, which would be invalid for a static actor.
Vector3f LinearVelocityOf(const PxRigidActor* actor)
{
    if (actor == nullptr || actor->getType() != PxActorType::eRIGID_DYNAMIC)
        return Vector3f::zero;
    return FromPx(static_cast<const PxRigidDynamic*>(actor)->getLinearVelocity());
}

void SendTo(Orlim::Component& component, const MessageIdentifier& message, Object* parameter, int parameterClassID)
{
    MessageData data;
    data.SetData(parameter, parameterClassID);
    component.SendMessageAny(message, data);
}

// A side with a rigidbody is addressed through the body, otherwise through its collider. The
// collider can be dereferenced untested because onContact records no pair that lacks one.
Orlim::Component& Recipient(Collision& collision, int side)
{
    if (collision.bodies[side] != nullptr)
        return *collision.bodies[side];
    return *collision.colliders[side];
}

// Both sides get the same Collision record; the reversed flag, flipped between the two sends,
// tells the reader which side is its own. The message carries the record's address, so m_Contacts
// must not grow while messages are being sent.
void SendBothSides(Collision& collision, const MessageIdentifier& message)
{
    MessageData data;
    data.SetData(&collision, kMessageParameterCollision);
    collision.reversed = false;
    Recipient(collision, 0).SendMessageAny(message, data);
    collision.reversed = true;
    Recipient(collision, 1).SendMessageAny(message, data);
}
}

void PhysicsManager::onContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 count)
{
    // The actor pointers of a removed actor can't be read any more, so the whole report is dropped
    // before the velocities below are taken from them.
    if ((header.flags & (PxContactPairHeaderFlag::eREMOVED_ACTOR_0 | PxContactPairHeaderFlag::eREMOVED_ACTOR_1)) != 0 || count == 0)
        return;
    // Actor 0 minus actor 1, shared by all pairs of this header. A body moving at (3, 0, 0)
    // against a static wall gives (3, 0, 0) when it is actor 0 and (-3, 0, 0) when it is actor 1.
    const Vector3f relative = LinearVelocityOf(header.actors[0]) - LinearVelocityOf(header.actors[1]);
    for (PxU32 i = 0; i < count; ++i)
    {
        const PxContactPair& pair = pairs[i];
        // A removed shape's pair never reaches scripts: destroying a collider sends no exit.
        if ((pair.flags & (PxContactPairFlag::eREMOVED_SHAPE_0 | PxContactPairFlag::eREMOVED_SHAPE_1)) != 0)
            continue;
        Collider* first = static_cast<Collider*>(pair.shapes[0]->userData);
        Collider* second = static_cast<Collider*>(pair.shapes[1]->userData);
        // Skipped before a record is added, so that each entry of m_Contacts has two colliders, as
        // Recipient requires.
        if (first == nullptr || second == nullptr)
            continue;
        m_Contacts.emplace_back();
        Collision& collision = m_Contacts.back();
        collision.events = pair.events;
        collision.reversed = false;
        collision.bodies[0] = static_cast<Rigidbody*>(header.actors[0]->userData);
        collision.bodies[1] = static_cast<Rigidbody*>(header.actors[1]->userData);
        collision.colliders[0] = first;
        collision.colliders[1] = second;
        collision.relativeVelocity = relative;
        collision.contactCount = 0;
        // The record is already complete at this point: a pair without points, such as a lost
        // touch, still sends its message, with a contactCount of 0.
        if (pair.contactCount == 0)
            continue;
        PxContactPairPoint points[Collision::kMaxContacts];
        // At most kMaxContacts points are extracted; further points of the pair are left out of
        // the record.
        const PxU32 extracted = pair.extractContacts(points, Collision::kMaxContacts);
        for (PxU32 p = 0; p < extracted; ++p)
        {
            ContactPoint& contact = collision.contacts[collision.contactCount++];
            contact.collider[0] = first;
            contact.collider[1] = second;
            contact.point = FromPx(points[p].position);
            contact.normal = FromPx(points[p].normal);
        }
    }
}

// Runs inside the step, so it stores the status and colliders and sends nothing.
// ProcessTriggerEnterExits does the sending later.
void PhysicsManager::onTrigger(PxTriggerPair* pairs, PxU32 count)
{
    for (PxU32 i = 0; i < count; ++i)
    {
        const PxTriggerPair& pair = pairs[i];
        if ((pair.flags & (PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER | PxTriggerPairFlag::eREMOVED_SHAPE_OTHER)) != 0)
        {
            // The removed shapes serve as addresses for the lookup and are not read. Both maps
            // must lose the pair now, or a later shape created at the same address could match the
            // old entry.
            const ShapePair key(pair.triggerShape, pair.otherShape);
            m_TriggerStayStates.erase(key);
            m_TriggerEnterCache.erase(key);
            continue;
        }
        m_RecordedTriggers.push_back(RecordedTrigger { static_cast<int>(pair.status), static_cast<Collider*>(pair.triggerShape->userData),
                                                       static_cast<Collider*>(pair.otherShape->userData) });
    }
}

// Goes from the constraint to the kit joint and from there to the component, then keeps the
// instance ID and not the pointer: trigger and contact messages run before the joint breaks are
// processed and may destroy the component.
void PhysicsManager::onConstraintBreak(PxConstraintInfo* constraints, PxU32 count)
{
    for (PxU32 i = 0; i < count; ++i)
    {
        const PxJoint* joint = static_cast<const PxJoint*>(constraints[i].externalReference);
        const Orlim::Joint* component = joint != nullptr ? static_cast<const Orlim::Joint*>(joint->userData) : nullptr;
        const int instanceID = component != nullptr ? component->GetInstanceID() : 0;
        if (instanceID != 0 && Object::IDToPointer(instanceID) != nullptr)
            m_BrokenJoints.push_back(instanceID);
    }
}

// The trigger collider is told first, then the other side through its body if it has one. Take a
// trigger without a body and a plain collider on a child of a body: the trigger receives the
// collider, the body receives the trigger, and the child receives nothing. The two later sends add
// receivers whose body sits on a different game object; with both on one object no second message
// goes out.
void PhysicsManager::SendTriggerEvent(Collider& trigger, Collider& other, const MessageIdentifier& message)
{
    SendTo(trigger, message, &other, Collider::kClassID);
    Rigidbody* otherBody = other.GetRigidbody();
    if (otherBody != nullptr)
        SendTo(*otherBody, message, &trigger, Collider::kClassID);
    else
        SendTo(other, message, &trigger, Collider::kClassID);
    if (otherBody != nullptr && &otherBody->GetGameObject() != &other.GetGameObject() && other.GetIsTrigger())
        SendTo(other, message, &trigger, Collider::kClassID);
    Rigidbody* triggerBody = trigger.GetRigidbody();
    if (triggerBody != nullptr && &triggerBody->GetGameObject() != &trigger.GetGameObject())
        SendTo(*triggerBody, message, &other, Collider::kClassID);
}

void PhysicsManager::ProcessTriggerEnterExits()
{
    // Messages may record nothing new: no step runs while they are sent.
    for (size_t i = 0; i < m_RecordedTriggers.size(); ++i)
    {
        const RecordedTrigger recorded = m_RecordedTriggers[i];
        Collider* trigger = recorded.triggerCollider;
        Collider* other = recorded.otherCollider;
        // Messages sent earlier in this loop can disable a collider that a later record names.
        // Such a record is dropped without a message, even an exit.
        if (trigger == nullptr || other == nullptr || trigger->GetShape() == nullptr || other->GetShape() == nullptr)
            continue;
        const ShapePair key(trigger->GetShape(), other->GetShape());
        const MessageIdentifier* message = nullptr;
        // The status is compared as a whole and not as a mask, so a value other than exactly lost
        // or found ends in the last branch and is skipped.
        if (recorded.status == PxPairFlag::eNOTIFY_TOUCH_LOST)
        {
            m_TriggerStayStates.erase(key);
            m_TriggerEnterCache.erase(key);
            message = &kExitTrigger;
        }
        else if (recorded.status == PxPairFlag::eNOTIFY_TOUCH_FOUND)
        {
            // One side that handles stay messages is enough to put the pair in the stay map. Other
            // pairs go to the enter cache, from which AddToTriggerStayStatesIfRequired can take
            // them when stay messages are wanted later.
            const bool wantsStay = ((trigger->GetGameObject().GetSupportedMessages() | other->GetGameObject().GetSupportedMessages()) & kTriggerStaySupportedBit) != 0;
            TriggerStayState& state = wantsStay ? m_TriggerStayStates[key] : m_TriggerEnterCache[key];
            state.fresh = true;
            state.triggerCollider = trigger;
            state.otherCollider = other;
            message = &kEnterTrigger;
        }
        else
        {
            continue;
        }
        SendTriggerEvent(*trigger, *other, *message);
    }
    m_RecordedTriggers.clear();
}

// Sends a stay for each pair still in the map. It runs after the enters, so a pair that begins to
// touch gets its enter and its first stay in the same step. Comparing shapes with the key also
// drops a collider that has been given a new shape since.
void PhysicsManager::ProcessTriggerStays()
{
    for (TriggerStayStates::iterator it = m_TriggerStayStates.begin(); it != m_TriggerStayStates.end();)
    {
        TriggerStayState& state = it->second;
        state.fresh = false;
        Collider* trigger = state.triggerCollider;
        Collider* other = state.otherCollider;
        // A collider that lost its shape since (disabled, deactivated) drops out without a message.
        if (trigger == nullptr || other == nullptr || trigger->GetShape() != it->first.first || other->GetShape() != it->first.second)
        {
            it = m_TriggerStayStates.erase(it);
            continue;
        }
        // A stay message may end this very pair: step on first.
        ++it;
        SendTriggerEvent(*trigger, *other, kStayTrigger);
    }
}

// The events are a mask, so one record can send more than one message, in the order enter, exit,
// stay. The list is cleared after the loop because the messages point into it.
void PhysicsManager::ProcessContacts()
{
    for (size_t i = 0; i < m_Contacts.size(); ++i)
    {
        Collision& collision = m_Contacts[i];
        if ((collision.events & PxPairFlag::eNOTIFY_TOUCH_FOUND) != 0)
            SendBothSides(collision, kEnterContact);
        if ((collision.events & PxPairFlag::eNOTIFY_TOUCH_LOST) != 0)
            SendBothSides(collision, kExitContact);
        if ((collision.events & PxPairFlag::eNOTIFY_TOUCH_PERSISTS) != 0)
            SendBothSides(collision, kStayContact);
    }
    m_Contacts.clear();
}

void PhysicsManager::ProcessJointBreaks()
{
    // Taken first: a script that breaks more joints from OnJointBreak reports them next step.
    std::vector<int> broken;
    broken.swap(m_BrokenJoints);
    for (int instanceID : broken)
    {
        Orlim::Joint* joint = LiveJoint(instanceID);
        if (joint == nullptr)
            continue;
        // The message needs an active game object and a kit joint to read forces from. The
        // destruction further down doesn't: a broken joint on an inactive object is removed too.
        if (joint->GetGameObjectPtr() != nullptr && joint->GetGameObject().IsActive() && joint->GetPxJoint() != nullptr)
        {
            Vector3f force, torque;
            joint->GetCurrentForces(force, torque);
            MessageData data;
            // Scripts receive the size of the force alone: (3, 0, 4) is sent as 5, and the torque
            // is not passed on.
            data.SetFloat(Magnitude(force));
            joint->GetGameObject().SendMessageAny(kJointBreak, data);
        }
        joint = LiveJoint(instanceID);
        if (joint != nullptr && joint->GetGameObjectPtr() != nullptr)
        {
            // ProcessRecordedReports has switched immediate destruction off for the handlers. It
            // is allowed for this one call and then put back, so that the next joint's handler
            // runs under the restriction again.
            const bool disabled = GetDisableImmediateDestruction();
            SetDisableImmediateDestruction(false);
            DestroyObjectHighLevel(joint, true);
            SetDisableImmediateDestruction(disabled);
        }
    }
}

// Enters and exits come before stays because they decide which pairs the stay map holds. Immediate
// destruction stays off throughout, since the records hold plain pointers to colliders and bodies.
// The earlier setting is restored, not simply switched on, so a caller that had it off keeps it
// off.
void PhysicsManager::ProcessRecordedReports()
{
    const bool disabled = GetDisableImmediateDestruction();
    SetDisableImmediateDestruction(true);
    ProcessTriggerEnterExits();
    ProcessTriggerStays();
    ProcessContacts();
    ProcessJointBreaks();
    SetDisableImmediateDestruction(disabled);
}
