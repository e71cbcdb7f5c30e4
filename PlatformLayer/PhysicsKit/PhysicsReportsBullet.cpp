// Touch tracking of a scene: after each step the pairs of shapes whose contact points
// lie within their contact offsets (triggers: that overlap) are compared with those of
// the step before, and what was found, kept and lost goes to the event callback.
#include "PlatformLayer/PhysicsKit/PhysicsKitBullet.h"

#include <algorithm>

namespace physx
{
namespace
{
// The shape of a manifold side: the object's own, or the compound child its point names
// (in the part identifier when contacts were told, else in the index).
PxShape* ShapeOfSide(const btCollisionObject* object, int partId, int index)
{
    const int childIndex = partId >= 0 ? partId : index;
    if (PxShape* shape = static_cast<PxShape*>(object->getUserPointer()))
        return shape;
    const btCollisionShape* collision = object->getCollisionShape();
    if (collision == nullptr || !collision->isCompound())
        return nullptr;
    const btCompoundShape* compound = static_cast<const btCompoundShape*>(collision);
    if (childIndex < 0 || childIndex >= compound->getNumChildShapes())
        return nullptr;
    return static_cast<PxShape*>(compound->getChildShape(childIndex)->getUserPointer());
}

bool IsTrigger(const PxShape& shape)
{
    return (shape.getFlags() & PxShapeFlag::eTRIGGER_SHAPE) != 0;
}

bool IsFixed(const PxShape& shape)
{
    const PxRigidActor* actor = shape.getActor();
    return actor->getType() == PxActorType::eRIGID_STATIC ||
           (static_cast<const PxRigidBody*>(actor)->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;
}

// A fixed shape's surface is where the contact is: a fast body may sink into it by
// a step's travel. Between two moving shapes, the middle of the two surfaces.
PxVec3 ContactPosition(const btManifoldPoint& point, const PxShape& onA, const PxShape& onB)
{
    if (IsFixed(onA) && !IsFixed(onB))
        return FromBullet(point.getPositionWorldOnA());
    if (IsFixed(onB) && !IsFixed(onA))
        return FromBullet(point.getPositionWorldOnB());
    return FromBullet((point.getPositionWorldOnA() + point.getPositionWorldOnB()) * 0.5f);
}

// Appends the touch's points within reach, as the pair reports them: in its shapes' order.
void AppendPoints(const Touch& touch, std::vector<PxContactPairPoint>& out)
{
    const btPersistentManifold& manifold = *touch.manifold;
    // The contact position depends on which side is fixed, in the manifold's own order.
    const PxShape& onA = *touch.shapes[touch.swapped ? 1 : 0];
    const PxShape& onB = *touch.shapes[touch.swapped ? 0 : 1];
    const bool swap = touch.swapped;
    for (int i = 0; i < manifold.getNumContacts(); ++i)
    {
        const btManifoldPoint& point = manifold.getContactPoint(i);
        if (point.getDistance() > touch.reach)
            continue;
        PxContactPairPoint made;
        made.position = ContactPosition(point, onA, onB);
        made.separation = point.getDistance();
        // Bullet's normal points from its second object to its first, as the pair's does.
        made.normal = FromBullet(swap ? -point.m_normalWorldOnB : point.m_normalWorldOnB);
        made.internalFaceIndex0 = static_cast<PxU32>(swap ? point.m_index1 : point.m_index0);
        made.internalFaceIndex1 = static_cast<PxU32>(swap ? point.m_index0 : point.m_index1);
        made.impulse = FromBullet(point.m_normalWorldOnB * point.getAppliedImpulse() * (swap ? -1.0f : 1.0f));
        out.push_back(made);
    }
}

bool HasPointWithin(const btPersistentManifold& manifold, float reach)
{
    for (int i = 0; i < manifold.getNumContacts(); ++i)
        if (manifold.getContactPoint(i).getDistance() <= reach)
            return true;
    return false;
}

PxPairFlags PairFlagsOf(const PxShape& a, const PxShape& b)
{
    const PxScene* scene = a.getActor()->getScene();
    PxPairFlags flags = 0;
    if (scene == nullptr)
        return 0;
    const PxSceneDesc& desc = scene->getDesc();
    const PxFilterFlags result = scene->getFilterShader()(GetFilterAttributes(a), a.getSimulationFilterData(), GetFilterAttributes(b),
                                                          b.getSimulationFilterData(), flags, desc.filterShaderData, desc.filterShaderDataSize);
    return (result & (PxFilterFlag::eKILL | PxFilterFlag::eSUPPRESS)) != 0 ? 0 : flags;
}
}

void SceneBackend::ForgetShape(PxShape& shape)
{
    // Only noted here: a scene unload forgets every shape, and one pass over the pairs
    // serves them all. The pointers are compared, never followed.
    forgottenShapes.insert(&shape);
}

void SceneBackend::DropForgottenPairs()
{
    if (forgottenShapes.empty())
        return;
    for (auto it = trackedPairs.begin(); it != trackedPairs.end();)
    {
        PxShape* a = it->first.first;
        PxShape* b = it->first.second;
        const bool forgetA = forgottenShapes.count(a) != 0, forgetB = forgottenShapes.count(b) != 0;
        if (!forgetA && !forgetB)
        {
            ++it;
            continue;
        }
        const TrackedPair& pair = it->second;
        if (pair.triggerShape != nullptr && (pair.pairFlags & PxPairFlag::eNOTIFY_TOUCH_LOST) != 0)
        {
            PxShape* other = a == pair.triggerShape ? b : a;
            const bool triggerGone = pair.triggerShape == a ? forgetA : forgetB;
            const bool otherGone = other == a ? forgetA : forgetB;
            const PxU8 flags = static_cast<PxU8>((triggerGone ? PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER : 0) | (otherGone ? PxTriggerPairFlag::eREMOVED_SHAPE_OTHER : 0));
            removedTriggers.push_back(PxTriggerPair { pair.triggerShape, other, PxPairFlag::eNOTIFY_TOUCH_LOST, flags });
        }
        it = trackedPairs.erase(it);
    }
    forgottenShapes.clear();
}

void SceneBackend::ReportTouches()
{
    // Before this step's touches: a new shape may have the address of a forgotten one.
    DropForgottenPairs();
    ++reportStep;
    touches.clear();
    const int manifoldCount = dispatcher.getNumManifolds();
    for (int m = 0; m < manifoldCount; ++m)
    {
        const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
        const int count = manifold->getNumContacts();
        if (count == 0)
            continue;
        const btManifoldPoint& first = manifold->getContactPoint(0);
        PxShape* a = ShapeOfSide(manifold->getBody0(), first.m_partId0, first.m_index0);
        PxShape* b = ShapeOfSide(manifold->getBody1(), first.m_partId1, first.m_index1);
        if (a == nullptr || b == nullptr || a == b)
            continue;
        const bool trigger = IsTrigger(*a) || IsTrigger(*b);
        // Contacts count within the two contact offsets; triggers only when they overlap.
        const float reach = trigger ? 0.0f : a->getContactOffset() + b->getContactOffset();
        if (!HasPointWithin(*manifold, reach))
            continue;
        const bool swap = b < a;
        touches.push_back(Touch { { swap ? b : a, swap ? a : b }, manifold, reach, swap });
    }

    // A pair touching through several manifolds (compound children) is one touch.
    std::sort(touches.begin(), touches.end(), [](const Touch& x, const Touch& y) {
        return x.shapes[0] != y.shapes[0] ? x.shapes[0] < y.shapes[0] : x.shapes[1] < y.shapes[1];
    });

    triggerReports.swap(removedTriggers);
    removedTriggers.clear();
    contactHeaders.clear();
    contactReports.clear();
    contactFirstPoints.clear();
    pairPoints.clear();
    const auto addReport = [&](PxShape* a, PxShape* b, PxU16 events, size_t from, size_t to) {
        contactHeaders.push_back(PxContactPairHeader { { a->getActor(), b->getActor() }, 0 });
        contactFirstPoints.push_back(static_cast<PxU32>(from));
        const PxU32 count = static_cast<PxU32>(to - from);
        PxContactPair pair;
        pair.shapes[0] = a;
        pair.shapes[1] = b;
        pair.points = nullptr;
        pair.contactCount = static_cast<PxU16>(std::min<PxU32>(count, 0xFFFF));
        pair.flags = 0;
        pair.events = events;
        contactReports.push_back(pair);
    };

    for (size_t i = 0; i < touches.size();)
    {
        PxShape* a = touches[i].shapes[0];
        PxShape* b = touches[i].shapes[1];
        size_t end = i;
        while (end < touches.size() && touches[end].shapes[0] == a && touches[end].shapes[1] == b)
            ++end;
        const ShapeKey key(a, b);
        auto found = trackedPairs.find(key);
        PxU16 event = PxPairFlag::eNOTIFY_TOUCH_PERSISTS;
        if (found == trackedPairs.end())
        {
            TrackedPair tracked;
            tracked.pairFlags = PairFlagsOf(*a, *b);
            tracked.triggerShape = IsTrigger(*a) ? a : IsTrigger(*b) ? b : nullptr;
            found = trackedPairs.emplace(key, tracked).first;
            event = PxPairFlag::eNOTIFY_TOUCH_FOUND;
        }
        TrackedPair& tracked = found->second;
        tracked.lastStep = reportStep;
        const size_t first = i;
        i = end;
        if ((tracked.pairFlags & event) == 0)
            continue;
        if (tracked.triggerShape != nullptr)
        {
            if (event == PxPairFlag::eNOTIFY_TOUCH_FOUND)
                triggerReports.push_back(PxTriggerPair { tracked.triggerShape, tracked.triggerShape == a ? b : a, event, 0 });
            continue;
        }
        const size_t from = pairPoints.size();
        for (size_t t = first; t < end; ++t)
            AppendPoints(touches[t], pairPoints);
        addReport(a, b, event, from, pairPoints.size());
    }

    for (auto it = trackedPairs.begin(); it != trackedPairs.end();)
    {
        const TrackedPair& tracked = it->second;
        if (tracked.lastStep == reportStep)
        {
            ++it;
            continue;
        }
        PxShape* a = it->first.first;
        PxShape* b = it->first.second;
        if ((tracked.pairFlags & PxPairFlag::eNOTIFY_TOUCH_LOST) != 0)
        {
            if (tracked.triggerShape != nullptr)
                triggerReports.push_back(PxTriggerPair { tracked.triggerShape, tracked.triggerShape == a ? b : a, PxPairFlag::eNOTIFY_TOUCH_LOST, 0 });
            else
                addReport(a, b, PxPairFlag::eNOTIFY_TOUCH_LOST, pairPoints.size(), pairPoints.size());
        }
        it = trackedPairs.erase(it);
    }

    PxSimulationEventCallback* callback = scene.getSimulationEventCallback();
    if (callback == nullptr)
        return;
    // The points are in place now: the buffer no longer grows.
    for (size_t r = 0; r < contactReports.size(); ++r)
    {
        contactReports[r].points = pairPoints.data() + contactFirstPoints[r];
        callback->onContact(contactHeaders[r], &contactReports[r], 1);
    }
    if (!triggerReports.empty())
        callback->onTrigger(triggerReports.data(), static_cast<PxU32>(triggerReports.size()));
}
}
