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
        touchSlots.clear();
    }
    forgottenShapes.clear();
}

bool gReportsGatherAllTouches = false;

bool SceneBackend::FindTouch(const btPersistentManifold& manifold, Touch& touch)
{
    if (manifold.getNumContacts() == 0)
        return false;
    const btManifoldPoint& first = manifold.getContactPoint(0);
    PxShape* a = ShapeOfSide(manifold.getBody0(), first.m_partId0, first.m_index0);
    PxShape* b = ShapeOfSide(manifold.getBody1(), first.m_partId1, first.m_index1);
    if (a == nullptr || b == nullptr || a == b)
        return false;
    const bool trigger = IsTrigger(*a) || IsTrigger(*b);
    // Contacts count within the two contact offsets; triggers only when they overlap.
    const float reach = trigger ? 0.0f : a->getContactOffset() + b->getContactOffset();
    if (!HasPointWithin(manifold, reach))
        return false;
    const bool swap = b < a;
    touch = Touch { { swap ? b : a, swap ? a : b }, &manifold, reach, swap };
    return true;
}

void SceneBackend::ReportPair(PxShape* a, PxShape* b, const TrackedPair& tracked, PxU16 event, const Touch* first, const Touch* end)
{
    if ((tracked.pairFlags & event) == 0)
        return;
    if (tracked.triggerShape != nullptr)
    {
        if (event == PxPairFlag::eNOTIFY_TOUCH_FOUND)
            triggerReports.push_back(PxTriggerPair { tracked.triggerShape, tracked.triggerShape == a ? b : a, event, 0 });
        return;
    }
    const size_t from = pairPoints.size();
    for (const Touch* touch = first; touch != end; ++touch)
        AppendPoints(*touch, pairPoints);
    AddContactReport(a, b, event, from, pairPoints.size());
}

void SceneBackend::AddContactReport(PxShape* a, PxShape* b, PxU16 events, size_t from, size_t to)
{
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
}

namespace
{
bool TouchLess(const Touch& x, const Touch& y)
{
    return x.shapes[0] != y.shapes[0] ? x.shapes[0] < y.shapes[0] : x.shapes[1] < y.shapes[1];
}

bool SamePair(const Touch& x, const Touch& y)
{
    return x.shapes[0] == y.shapes[0] && x.shapes[1] == y.shapes[1];
}

TrackedPair MakeTrackedPair(PxShape& a, PxShape& b)
{
    TrackedPair tracked;
    tracked.pairFlags = PairFlagsOf(a, b);
    tracked.triggerShape = IsTrigger(a) ? &a : IsTrigger(b) ? &b : nullptr;
    return tracked;
}
}

void SceneBackend::GatherAllTouches(size_t& seen)
{
    touches.clear();
    const int manifoldCount = dispatcher.getNumManifolds();
    for (int m = 0; m < manifoldCount; ++m)
    {
        Touch touch;
        if (FindTouch(*dispatcher.getManifoldByIndexInternal(m), touch))
            touches.push_back(touch);
    }

    // A pair touching through several manifolds (compound children) is one touch.
    std::sort(touches.begin(), touches.end(), [](const Touch& x, const Touch& y) { return TouchLess(x, y); });

    for (size_t i = 0; i < touches.size();)
    {
        PxShape* a = touches[i].shapes[0];
        PxShape* b = touches[i].shapes[1];
        size_t end = i;
        while (end < touches.size() && SamePair(touches[end], touches[i]))
            ++end;
        const ShapeKey key(a, b);
        auto found = trackedPairs.find(key);
        PxU16 event = PxPairFlag::eNOTIFY_TOUCH_PERSISTS;
        if (found == trackedPairs.end())
        {
            found = trackedPairs.emplace(key, MakeTrackedPair(*a, *b)).first;
            event = PxPairFlag::eNOTIFY_TOUCH_FOUND;
        }
        TrackedPair& tracked = found->second;
        NoteSeen(tracked, seen);
        ReportPair(a, b, tracked, event, touches.data() + i, touches.data() + end);
        i = end;
    }
}

bool SceneBackend::GatherReportedTouches(size_t& seen)
{
    // A pair that stays and reports nothing while it stays only needs its step noted:
    // its touch is neither kept nor sorted. Pairs go into the map in key order, as the
    // whole sorted list puts them, so that lost pairs come out of it in the same order.
    reportCandidates.clear();
    const int manifoldCount = dispatcher.getNumManifolds();
    if (touchSlots.size() < static_cast<size_t>(manifoldCount))
        touchSlots.resize(manifoldCount, TouchSlot { nullptr, nullptr, { nullptr, nullptr }, 0 });
    for (int m = 0; m < manifoldCount; ++m)
    {
        const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
        Touch touch;
        if (!FindTouch(*manifold, touch))
            continue;
        const ShapeKey key(touch.shapes[0], touch.shapes[1]);
        TouchSlot& slot = touchSlots[m];
        // A slot of the step before names a pair that is still tracked: pairs leave the map
        // only unseen for a step, or forgotten, which empties the slots.
        std::pair<const ShapeKey, TrackedPair>* tracked = nullptr;
        if (slot.manifold == manifold && slot.step + 1 == reportStep && slot.tracked->first == key)
        {
            tracked = slot.tracked;
        }
        else
        {
            auto found = trackedPairs.find(key);
            tracked = found != trackedPairs.end() ? &*found : nullptr;
        }
        if (tracked != nullptr)
        {
            slot = TouchSlot { manifold, tracked, { touch.shapes[0], touch.shapes[1] }, reportStep };
            TrackedPair& pair = tracked->second;
            NoteSeen(pair, seen);
            if ((pair.pairFlags & PxPairFlag::eNOTIFY_TOUCH_PERSISTS) == 0 || pair.triggerShape != nullptr)
                continue;
        }
        reportCandidates.push_back(ReportCandidate { touch, tracked, static_cast<PxU32>(m) });
    }
    if (reportCandidates.empty())
        return true;

    std::sort(reportCandidates.begin(), reportCandidates.end(), [](const ReportCandidate& x, const ReportCandidate& y) { return TouchLess(x.touch, y.touch); });
    // Several manifolds of one pair: their points go out in the order the whole sorted
    // list gives them, so that list is made.
    for (size_t i = 1; i < reportCandidates.size(); ++i)
        if (SamePair(reportCandidates[i - 1].touch, reportCandidates[i].touch))
            return false;

    for (ReportCandidate& candidate : reportCandidates)
    {
        PxShape* a = candidate.touch.shapes[0];
        PxShape* b = candidate.touch.shapes[1];
        PxU16 event = PxPairFlag::eNOTIFY_TOUCH_PERSISTS;
        if (candidate.tracked == nullptr)
        {
            candidate.tracked = &*trackedPairs.emplace(ShapeKey(a, b), MakeTrackedPair(*a, *b)).first;
            NoteSeen(candidate.tracked->second, seen);
            touchSlots[candidate.slot] = TouchSlot { candidate.touch.manifold, candidate.tracked, { a, b }, reportStep };
            event = PxPairFlag::eNOTIFY_TOUCH_FOUND;
        }
        ReportPair(a, b, candidate.tracked->second, event, &candidate.touch, &candidate.touch + 1);
    }
    return true;
}

void SceneBackend::NoteSeen(TrackedPair& pair, size_t& seen) const
{
    if (pair.lastStep == reportStep)
        return;
    pair.lastStep = reportStep;
    ++seen;
}

void SceneBackend::ReportLostPairs()
{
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
                AddContactReport(a, b, PxPairFlag::eNOTIFY_TOUCH_LOST, pairPoints.size(), pairPoints.size());
        }
        it = trackedPairs.erase(it);
    }
}

void SceneBackend::ReportTouches()
{
    // Before this step's touches: a new shape may have the address of a forgotten one.
    DropForgottenPairs();
    ++reportStep;
    triggerReports.swap(removedTriggers);
    removedTriggers.clear();
    contactHeaders.clear();
    contactReports.clear();
    contactFirstPoints.clear();
    pairPoints.clear();
    // The quick gathering has changed nothing but the steps of pairs that are seen,
    // which the whole list sets again, when it hands over.
    size_t seen = 0;
    if (gReportsGatherAllTouches || !GatherReportedTouches(seen))
        GatherAllTouches(seen);
    // Every followed pair seen again: none is lost, and the map need not be walked. The
    // whole gathering walks it still, as the reference the quick one is compared with.
    if (gReportsGatherAllTouches || seen != trackedPairs.size())
        ReportLostPairs();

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
