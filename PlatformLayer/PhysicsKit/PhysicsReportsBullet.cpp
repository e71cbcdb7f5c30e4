// Touch tracking of a scene: after each step the pairs of shapes whose contact points
// lie within their contact offsets (triggers: that overlap) are compared with those of
// the step before, and what was found, kept and lost goes to the event callback.
#include "PlatformLayer/PhysicsKit/PhysicsKitBullet.h"

#include <algorithm>

namespace physx
{
namespace
{
// The shape of a manifold side: the object's own, or the compound child its point names.
PxShape* ShapeOfSide(const btCollisionObject* object, int childIndex)
{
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

struct Touch
{
    PxShape* shapes[2];
    PxU32 firstPoint;
    PxU32 pointCount;
};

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
    for (std::map<ShapeKey, TrackedPair>::iterator it = trackedPairs.begin(); it != trackedPairs.end();)
    {
        const ShapeKey& key = it->first;
        if (key.first != &shape && key.second != &shape)
        {
            ++it;
            continue;
        }
        const TrackedPair& pair = it->second;
        if (pair.triggerShape != nullptr && (pair.pairFlags & PxPairFlag::eNOTIFY_TOUCH_LOST) != 0)
        {
            PxShape* other = key.first == pair.triggerShape ? key.second : key.first;
            PxU8 flags = pair.triggerShape == &shape ? PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER : PxTriggerPairFlag::eREMOVED_SHAPE_OTHER;
            removedTriggers.push_back(PxTriggerPair { pair.triggerShape, other, PxPairFlag::eNOTIFY_TOUCH_LOST, flags });
        }
        it = trackedPairs.erase(it);
    }
}

void SceneBackend::ReportTouches()
{
    ++reportStep;
    std::vector<Touch> touches;
    std::vector<PxContactPairPoint> points;
    const int manifoldCount = dispatcher.getNumManifolds();
    for (int m = 0; m < manifoldCount; ++m)
    {
        const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
        const int count = manifold->getNumContacts();
        if (count == 0)
            continue;
        const btManifoldPoint& first = manifold->getContactPoint(0);
        PxShape* a = ShapeOfSide(manifold->getBody0(), first.m_index0);
        PxShape* b = ShapeOfSide(manifold->getBody1(), first.m_index1);
        if (a == nullptr || b == nullptr || a == b)
            continue;
        const bool trigger = IsTrigger(*a) || IsTrigger(*b);
        // Contacts count within the two contact offsets; triggers only when they overlap.
        const float reach = trigger ? 0.0f : a->getContactOffset() + b->getContactOffset();
        const bool swap = b < a;
        Touch touch { { swap ? b : a, swap ? a : b }, static_cast<PxU32>(points.size()), 0 };
        for (int i = 0; i < count; ++i)
        {
            const btManifoldPoint& point = manifold->getContactPoint(i);
            if (point.getDistance() > reach)
                continue;
            PxContactPairPoint out;
            out.position = ContactPosition(point, *a, *b);
            out.separation = point.getDistance();
            // Bullet's normal points from its second object to its first, as the pair's does.
            out.normal = FromBullet(swap ? -point.m_normalWorldOnB : point.m_normalWorldOnB);
            out.internalFaceIndex0 = static_cast<PxU32>(swap ? point.m_index1 : point.m_index0);
            out.internalFaceIndex1 = static_cast<PxU32>(swap ? point.m_index0 : point.m_index1);
            out.impulse = FromBullet(point.m_normalWorldOnB * point.getAppliedImpulse() * (swap ? -1.0f : 1.0f));
            points.push_back(out);
            ++touch.pointCount;
        }
        if (touch.pointCount > 0)
            touches.push_back(touch);
    }

    // A pair touching through several manifolds (compound children) is one touch.
    std::sort(touches.begin(), touches.end(), [](const Touch& x, const Touch& y) {
        return x.shapes[0] != y.shapes[0] ? x.shapes[0] < y.shapes[0] : x.shapes[1] < y.shapes[1];
    });

    std::vector<PxTriggerPair> triggerPairs;
    triggerPairs.swap(removedTriggers);
    struct Report { PxContactPairHeader header; PxContactPair pair; std::vector<PxContactPairPoint> points; };
    std::vector<Report> reports;
    const auto addReport = [&](PxShape* a, PxShape* b, PxU16 events, const PxContactPairPoint* from, PxU32 count) {
        Report report;
        report.header.actors[0] = a->getActor();
        report.header.actors[1] = b->getActor();
        report.header.flags = 0;
        report.points.assign(from, from + count);
        report.pair.shapes[0] = a;
        report.pair.shapes[1] = b;
        report.pair.points = nullptr;
        report.pair.contactCount = static_cast<PxU16>(std::min<PxU32>(count, 0xFFFF));
        report.pair.flags = 0;
        report.pair.events = events;
        reports.push_back(std::move(report));
    };

    for (size_t i = 0; i < touches.size();)
    {
        PxShape* a = touches[i].shapes[0];
        PxShape* b = touches[i].shapes[1];
        std::vector<PxContactPairPoint> pairPoints;
        for (; i < touches.size() && touches[i].shapes[0] == a && touches[i].shapes[1] == b; ++i)
            pairPoints.insert(pairPoints.end(), points.begin() + touches[i].firstPoint, points.begin() + touches[i].firstPoint + touches[i].pointCount);
        const ShapeKey key(a, b);
        std::map<ShapeKey, TrackedPair>::iterator found = trackedPairs.find(key);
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
        if ((tracked.pairFlags & event) == 0)
            continue;
        if (tracked.triggerShape != nullptr)
        {
            if (event == PxPairFlag::eNOTIFY_TOUCH_FOUND)
                triggerPairs.push_back(PxTriggerPair { tracked.triggerShape, tracked.triggerShape == a ? b : a, event, 0 });
            continue;
        }
        addReport(a, b, event, pairPoints.data(), static_cast<PxU32>(pairPoints.size()));
    }

    for (std::map<ShapeKey, TrackedPair>::iterator it = trackedPairs.begin(); it != trackedPairs.end();)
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
                triggerPairs.push_back(PxTriggerPair { tracked.triggerShape, tracked.triggerShape == a ? b : a, PxPairFlag::eNOTIFY_TOUCH_LOST, 0 });
            else
                addReport(a, b, PxPairFlag::eNOTIFY_TOUCH_LOST, nullptr, 0);
        }
        it = trackedPairs.erase(it);
    }

    PxSimulationEventCallback* callback = scene.getSimulationEventCallback();
    if (callback == nullptr)
        return;
    for (Report& report : reports)
    {
        report.pair.points = report.points.data();
        callback->onContact(report.header, &report.pair, 1);
    }
    if (!triggerPairs.empty())
        callback->onTrigger(triggerPairs.data(), static_cast<PxU32>(triggerPairs.size()));
}
}
