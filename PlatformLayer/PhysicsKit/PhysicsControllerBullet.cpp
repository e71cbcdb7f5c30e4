// Character controllers over the kit's sweeps. A move runs three passes: up by the
// step offset (and any upward motion), sideways with sliding along what it meets,
// then down by what it climbed and any downward motion. Landing higher than it
// started on a slope steeper than the limit undoes the climb and runs the move
// again with the slope as a wall. Every sweep uses the capsule grown by the contact
// offset less a small margin and reaches that margin further, so touching surfaces
// are found while the capsule rests one contact offset away from them.
#include "PlatformLayer/PhysicsKit/PhysicsControllerKit.h"

#include <algorithm>
#include <cmath>
#include "PlatformLayer/PhysicsKit/PhysicsKitBullet.h"

namespace physx
{
namespace
{
// Bounds the casts of one sideways pass, so a capsule caught between several walls cannot keep
// sliding by ever smaller amounts. Whatever motion is left after the eighth cast is dropped.
const PxU32 kMaxSlideIterations = 8;
const PxU32 kTouchBufferSize = 32;
const PxU32 kMaxReportedShapes = 32;

PxVec3 Normalized(const PxVec3& v)
{
    const PxReal length = v.magnitude();
    return length > 0 ? v * (1.0f / length) : PxVec3();
}

// The shortest turn of the X axis (the kit's capsule axis) onto the up direction.
PxQuat RotationFromXTo(const PxVec3& up)
{
    const PxVec3 x(1, 0, 0);
    const PxReal d = x.dot(up);
    // Opposite to X the cross product vanishes and s goes to zero, so the division below would
    // fail. A half turn about Z carries X onto -X instead.
    if (d < -0.9999f)
        return PxQuat(0, 0, 1, 0);
    const PxVec3 axis = x.cross(up);
    // Half-angle form for unit vectors, so up must have length one. For up = (0, 1, 0), d is 0,
    // the axis is (0, 0, 1) and s is 1.414, which gives (0, 0, 0.707, 0.707): a quarter turn about
    // Z.
    const PxReal s = std::sqrt((1 + d) * 2);
    return PxQuat(axis.x / s, axis.y / s, axis.z / s, s * 0.5f);
}

// The controller's filters around the caller's: never its own actor, no triggers,
// other controllers only when the controller filter lets them; everything that
// passes comes back as a touch, so the move sees all of it and picks the nearest
// that is not overlapping at the start.
class MoveFilter : public PxQueryFilterCallback
{
public:
    // Keeps references only, so the controller, the manager and the filters must outlive this
    // object.
    MoveFilter(const PxController& self, const PxControllerManager& manager, const PxControllerFilters& filters)
        : m_Self(self), m_Manager(manager), m_Filters(filters) {}
    PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor* actor, PxHitFlags& queryFlags) override
    {
        // The own actor has to be refused before the controller lookup, which would otherwise find
        // the moving controller itself and hand it to the caller's filter as the other one.
        if (actor == m_Self.getActor() || (shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) != 0)
            return PxQueryHitType::eNONE;
        if (const PxController* other = m_Manager.findController(actor))
        {
            if (m_Filters.mCCTFilterCallback != nullptr && !m_Filters.mCCTFilterCallback->filter(m_Self, *other))
                return PxQueryHitType::eNONE;
        }
        // Only an eNONE answer from the caller's callback counts. A block is turned into a touch
        // like everything else that passes.
        if (m_Filters.mFilterCallback != nullptr && (m_Filters.mFilterFlags & PxQueryFlag::ePREFILTER) != 0 &&
            m_Filters.mFilterCallback->preFilter(filterData, shape, actor, queryFlags) == PxQueryHitType::eNONE)
            return PxQueryHitType::eNONE;
        return PxQueryHitType::eTOUCH;
    }
    // Runs for sweeps only when the caller's flags ask for it, because Cast passes ePOSTFILTER on
    // from them. The ground ray in Walkable leaves that flag out.
    PxQueryHitType::Enum postFilter(const PxFilterData& filterData, const PxQueryHit& hit) override
    {
        if (m_Filters.mFilterCallback != nullptr && (m_Filters.mFilterFlags & PxQueryFlag::ePOSTFILTER) != 0 &&
            m_Filters.mFilterCallback->postFilter(filterData, hit) == PxQueryHitType::eNONE)
            return PxQueryHitType::eNONE;
        return PxQueryHitType::eTOUCH;
    }
private:
    const PxController& m_Self;
    const PxControllerManager& m_Manager;
    const PxControllerFilters& m_Filters;
};

// The nearest touch that is not an overlap at the start (those have no normal to
// slide along; the capsule moves out of them).
class NearestTouch : public PxHitCallback<PxSweepHit>
{
public:
    NearestTouch() : PxHitCallback<PxSweepHit>(m_Buffer, kTouchBufferSize) {}
    // nearest and found carry over from one call to the next, so touches may arrive in several
    // batches. At equal distances the first touch stays.
    bool processTouches(const PxSweepHit* buffer, PxU32 count) override
    {
        for (PxU32 i = 0; i < count; ++i)
        {
            const PxSweepHit& hit = buffer[i];
            // An overlap at the start shows as distance zero with a normal straight against the
            // sweep, so normal plus direction is about zero. A touch at distance zero with another
            // normal, such as a wall brushed at an angle, is kept and can be slid along.
            if (hit.distance <= 0 && (hit.normal + m_Direction).magnitude() < 1e-4f)
                continue;
            if (!found || hit.distance < nearest.distance)
            {
                nearest = hit;
                found = true;
            }
        }
        // True lets the query go on, since a later batch may hold a nearer touch.
        return true;
    }
    // Must be set to the sweep's direction before the query starts, because processTouches
    // compares the normals with it.
    PxVec3 m_Direction;
    // Meaningful only once found is true.
    PxSweepHit nearest;
    bool found = false;
private:
    PxSweepHit m_Buffer[kTouchBufferSize];
};

// One move's working state.
class Mover
{
public:
    Mover(PxController& controller, const PxControllerFilters& filters)
        : m_Controller(controller), m_Scene(controller.getControllerManager()->getScene()), m_Filters(filters),
          m_Filter(controller, *controller.getControllerManager(), filters)
    {
        const PxReal contactOffset = controller.getContactOffset();
        // With a contact offset of 0.1 the margin is 0.025. A capsule of radius 0.3 is then swept
        // with radius 0.375 and stopped 0.025 before the surface, which leaves 0.1 between the
        // real capsule and what it met.
        m_Margin = std::max(0.001f, contactOffset * 0.25f);
        // The lower bound keeps the radius positive when a tiny radius and offset add up to less
        // than the smallest margin of 0.001.
        m_Geometry = PxCapsuleGeometry(std::max(1e-5f, controller.getRadius() + contactOffset - m_Margin), controller.getHeight() * 0.5f);
        m_Rotation = RotationFromXTo(controller.getUpDirection());
        m_Up = controller.getUpDirection();
    }

    // Sweeps the capsule from position along a unit direction; false when nothing is in
    // reach. moved is how far the capsule may go, 0..length.
    bool Cast(const PxVec3& position, const PxVec3& direction, PxReal length, PxSweepHit& hit, PxReal& moved)
    {
        NearestTouch touches;
        touches.m_Direction = direction;
        // Prefiltering is switched on whatever the caller asked for, because MoveFilter keeps out
        // the controller's own actor and the triggers there. Only the static, dynamic and
        // postfilter bits are taken from the caller's flags.
        const PxQueryFilterData data(m_Filters.mFilterData != nullptr ? *m_Filters.mFilterData : PxFilterData(),
                                     static_cast<PxQueryFlags>((m_Filters.mFilterFlags & (PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC)) | PxQueryFlag::ePREFILTER |
                                                               (m_Filters.mFilterFlags & PxQueryFlag::ePOSTFILTER)));
        // Because of the added margin even a cast of length zero looks a little ahead. The down
        // pass relies on this to find the ground under a capsule that is not moving.
        m_Scene.sweep(m_Geometry, PxTransform(position, m_Rotation), direction, length + m_Margin, touches, PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE,
                      data, &m_Filter);
        if (!touches.found)
        {
            moved = length;
            return false;
        }
        hit = touches.nearest;
        // For length 0.5 and margin 0.025, a hit at 0.2 allows 0.175, a hit at 0.01 allows 0, and
        // a hit at 0.525 allows the full 0.5. A true result therefore does not always mean that
        // the motion was cut short.
        moved = std::clamp(hit.distance - m_Margin, 0.0f, length);
        return true;
    }

    // Tells the caller about a touch, once per shape for the first 32 shapes of a move. The list
    // lives as long as the Mover, so a second Run does not repeat shapes the first one reported.
    // Callbacks run before the move writes its result back, so the controller's getPosition still
    // gives the start.
    void Report(const PxSweepHit& hit, const PxVec3& direction, PxReal length)
    {
        PxUserControllerHitReport* report = m_Report;
        if (report == nullptr || hit.shape == nullptr)
            return;
        for (PxU32 i = 0; i < m_ReportedCount; ++i)
        {
            if (m_Reported[i] == hit.shape)
                return;
        }
        // Once the list is full, further shapes are still reported but no longer remembered, so
        // such a shape can be reported more than once in a move.
        if (m_ReportedCount < kMaxReportedShapes)
            m_Reported[m_ReportedCount++] = hit.shape;
        // A touched capsule of another controller goes to onControllerHit alone, not to onShapeHit
        // as well.
        if (PxController* other = m_Controller.getControllerManager()->findController(hit.actor))
        {
            PxControllersHit touch;
            Fill(touch, hit, direction, length);
            touch.other = other;
            report->onControllerHit(touch);
            return;
        }
        PxControllerShapeHit touch;
        Fill(touch, hit, direction, length);
        touch.shape = hit.shape;
        touch.actor = hit.actor;
        touch.triangleIndex = hit.faceIndex;
        report->onShapeHit(touch);
    }

    // Whether the capsule may stand on what the down pass found: its normal, or else
    // the ground right under the capsule's lower cap (the top of a step whose edge it
    // touched) is within the slope limit.
    bool Walkable(const PxSweepHit& hit, const PxVec3& position) const
    {
        const PxReal limit = m_Controller.getSlopeLimit();
        // The limit is a cosine: at 0.707 a 30 degree slope (0.866) passes and a 60 degree one
        // (0.5) goes on to the ray test. A limit of zero accepts every surface.
        if (limit <= 0 || hit.normal.dot(m_Up) >= limit - 1e-4f)
            return true;
        // This is the centre of the lower cap. Flat ground under a resting capsule lies one swept
        // radius plus one margin below it, so the ray reaches two margins past that level.
        const PxVec3 foot = position - m_Up * (m_Controller.getHeight() * 0.5f);
        PxRaycastHit touches[kTouchBufferSize];
        PxRaycastBuffer ray(touches, kTouchBufferSize);
        const PxQueryFilterData data(m_Filters.mFilterData != nullptr ? *m_Filters.mFilterData : PxFilterData(),
                                     static_cast<PxQueryFlags>((m_Filters.mFilterFlags & (PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC)) | PxQueryFlag::ePREFILTER));
        // A filter of its own, since this method is const and m_Filter is not.
        MoveFilter filter(m_Controller, *m_Controller.getControllerManager(), m_Filters);
        if (!m_Scene.raycast(foot, -m_Up, m_Geometry.radius + m_Margin * 3, ray, PxHitFlag::eNORMAL, data, &filter))
            return false;
        const PxRaycastHit* nearest = nullptr;
        for (PxU32 i = 0; i < ray.getNbTouches(); ++i)
        {
            if (nearest == nullptr || ray.getTouch(i).distance < nearest->distance)
                nearest = &ray.getTouch(i);
        }
        return nearest != nullptr && nearest->normal.dot(m_Up) >= limit - 1e-4f;
    }

    // One run of the three passes; false when it landed too high on a slope and must
    // run again without the step.
    bool Run(const PxVec3& displacement, PxReal minDistance, bool allowStep, bool wasGrounded, PxVec3& position, PxControllerCollisionFlags& flags)
    {
        const PxVec3 start = position;
        const PxReal vertical = displacement.dot(m_Up);
        const PxVec3 side = displacement - m_Up * vertical;
        // The climb is tried only for sideways motion without any upward part, so a jump is never
        // lifted by the step offset as well.
        const PxReal stepOffset = allowStep && vertical <= 0 && side.magnitude() > 0 ? m_Controller.getStepOffset() : 0.0f;
        PxSweepHit hit;
        PxReal moved;

        // Up.
        const PxReal upLength = stepOffset + std::max(vertical, 0.0f);
        PxReal climbed = 0;
        if (upLength > 0)
        {
            // A ceiling that merely shortens the step lift is neither flagged nor reported; only
            // real upward motion counts as a collision above.
            if (Cast(position, m_Up, upLength, hit, moved) && vertical > 0 && moved < upLength)
            {
                flags |= PxControllerCollisionFlag::eCOLLISION_UP;
                Report(hit, m_Up, upLength);
            }
            position = position + m_Up * moved;
            // Only the step part is taken back by the down pass. A lift of 0.5 stopped at 0.3
            // gives 0.3 to undo, while a jump has a step offset of zero here and so keeps its
            // height.
            climbed = std::min(moved, stepOffset);
        }

        // Sideways, sliding along what stops the capsule.
        PxVec3 remaining = side;
        // The direction first asked for, kept so that later slides can be checked against it.
        const PxVec3 sideDirection = Normalized(side);
        for (PxU32 i = 0; i < kMaxSlideIterations; ++i)
        {
            const PxReal length = remaining.magnitude();
            // The floor of 1e-6 protects the division below when minDistance is zero.
            if (length <= std::max(minDistance, 1e-6f))
                break;
            const PxVec3 direction = remaining * (1.0f / length);
            if (!Cast(position, direction, length, hit, moved))
            {
                position = position + remaining;
                break;
            }
            position = position + direction * moved;
            // The whole length was covered and the touch lies only within the extra reach, so
            // nothing stopped the capsule.
            if (moved >= length && hit.distance > length)
                break;
            flags |= PxControllerCollisionFlag::eCOLLISION_SIDES;
            Report(hit, direction, length);
            // The normal is flattened so that sliding stays level; a slope met sideways does not
            // lift the capsule in this pass. A normal along the up axis leaves no wall to slide
            // on, and the pass ends.
            PxVec3 wall = hit.normal - m_Up * hit.normal.dot(m_Up);
            if (wall.magnitude() < 1e-4f)
                break;
            wall = Normalized(wall);
            const PxVec3 left = direction * (length - moved);
            // Removes the part that runs into the wall. With 0.6 left along X and a wall normal of
            // (-0.707, 0, 0.707), the dot product is -0.424 and the rest becomes (0.3, 0, 0.3),
            // which runs along the wall.
            remaining = left - wall * left.dot(wall);
            // In a corner the second wall can turn the motion back on itself; stopping here keeps
            // the capsule from being pushed against the way it was asked to go.
            if (remaining.dot(sideDirection) <= 0)
                break;
        }

        // Down. A capsule that stood on the ground keeps to a walkable slope falling away
        // under its sideways motion rather than leaving it.
        const PxReal downLength = climbed + std::max(-vertical, 0.0f);
        PxReal follow = 0;
        if (wasGrounded && vertical <= 0)
        {
            const PxReal limit = m_Controller.getSlopeLimit();
            // The tangent of the steepest walkable angle, from its cosine. A limit of 0.707 gives
            // 1, so a sideways move of 0.1 may follow the ground down by 0.1 plus the margin. For
            // a limit of zero the huge value leaves only the bound by step offset or sideways
            // length.
            const PxReal tangent = limit > 0 ? std::sqrt(std::max(0.0f, 1 - limit * limit)) / limit : 1e30f;
            follow = std::min(side.magnitude() * tangent, std::max(m_Controller.getStepOffset(), side.magnitude())) + m_Margin;
        }
        bool landedOnGround = Cast(position, -m_Up, downLength + follow, hit, moved);
        // Ground found only through the extra follow reach must be walkable. Otherwise the capsule
        // is treated as having left the ground and drops no further than the motion asked for.
        if (landedOnGround && hit.distance - m_Margin > downLength && !Walkable(hit, position - m_Up * moved))
        {
            landedOnGround = false;
            moved = downLength;
        }
        if (landedOnGround)
        {
            const PxVec3 landed = position - m_Up * moved;
            // Without a climb this block is skipped, so a run with allowStep false cannot fail.
            if (climbed > 0 && (landed - start).dot(m_Up) > 1e-4f)
            {
                // Higher than the step offset over the ground it started on is no step,
                // and a slope beyond the limit is not climbed.
                const PxReal ground = start.dot(m_Up) - (m_Controller.getHeight() * 0.5f + m_Controller.getRadius() + m_Controller.getContactOffset());
                if (hit.position.dot(m_Up) - ground > m_Controller.getStepOffset() + 1e-4f)
                    return false;
                if (m_Controller.getNonWalkableMode() == PxControllerNonWalkableMode::ePREVENT_CLIMBING && !Walkable(hit, landed))
                    return false;
            }
            position = landed;
            flags |= PxControllerCollisionFlag::eCOLLISION_DOWN;
            Report(hit, -m_Up, downLength);
        }
        else
        {
            // When nothing was found, moved includes the follow reach, so it is cut back to the
            // drop that was really asked for.
            position = position - m_Up * std::min(moved, downLength);
        }
        return true;
    }

    // Set by the owner after construction; while it is null, Report does nothing.
    PxUserControllerHitReport* m_Report = nullptr;

private:
    template<class Touch>
    void Fill(Touch& touch, const PxSweepHit& hit, const PxVec3& direction, PxReal length)
    {
        touch.controller = &m_Controller;
        touch.worldPos = PxExtendedVec3(hit.position.x, hit.position.y, hit.position.z);
        touch.worldNormal = hit.normal;
        touch.dir = direction;
        touch.length = length;
    }

    PxController& m_Controller;
    PxScene& m_Scene;
    const PxControllerFilters& m_Filters;
    MoveFilter m_Filter;
    PxCapsuleGeometry m_Geometry;
    PxQuat m_Rotation;
    PxVec3 m_Up;
    PxReal m_Margin = 0;
    PxShape* m_Reported[kMaxReportedShapes] = {};
    PxU32 m_ReportedCount = 0;
};
}

void PxCapsuleControllerDesc::setToDefault()
{
    // Radius, height and material stay unset at the end, so a default description does not pass
    // isValid until the caller fills them in.
    position = PxExtendedVec3();
    upDirection = PxVec3(0, 1, 0);
    slopeLimit = 0.707f;
    invisibleWallHeight = 0;
    maxJumpHeight = 0;
    contactOffset = 0.1f;
    stepOffset = 0.5f;
    density = 10.0f;
    scaleCoeff = 0.8f;
    volumeGrowth = 1.5f;
    reportCallback = nullptr;
    behaviorCallback = nullptr;
    nonWalkableMode = PxControllerNonWalkableMode::ePREVENT_CLIMBING;
    material = nullptr;
    userData = nullptr;
    radius = 0;
    height = 0;
    climbingMode = PxCapsuleClimbingMode::eEASY;
}

bool PxCapsuleControllerDesc::isValid() const
{
    // The step may not exceed the capsule's full length: radius 0.1 and height 0.2 give 0.4, so
    // the default step of 0.5 is refused. The up direction must be a unit vector because the
    // rotation and the split into vertical and sideways motion rely on it. NaN values fail the
    // comparisons.
    return scaleCoeff >= 0 && volumeGrowth >= 1 && density >= 0 && slopeLimit >= 0 && stepOffset >= 0 && contactOffset > 0 && material != nullptr &&
           radius > 0 && height > 0 && stepOffset <= height + 2 * radius && std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z) &&
           upDirection.isFinite() && std::fabs(upDirection.magnitude() - 1) < 1e-3f;
}

// Takes over the actor, which the destructor releases. The report callback is kept as a plain
// pointer and has to stay valid while moves are made.
PxController::PxController(PxControllerManager& manager, const PxCapsuleControllerDesc& desc, PxRigidDynamic& actor)
    : m_Manager(&manager), m_Actor(&actor), m_Position(desc.position), m_UpDirection(desc.upDirection), m_SlopeLimit(desc.slopeLimit),
      m_ContactOffset(desc.contactOffset), m_StepOffset(desc.stepOffset), m_Radius(desc.radius), m_Height(desc.height), m_ClimbingMode(desc.climbingMode),
      m_NonWalkableMode(desc.nonWalkableMode), m_Report(desc.reportCallback), m_UserData(desc.userData)
{
}

PxController::~PxController()
{
    if (m_Actor != nullptr)
        m_Actor->release();
}

void PxController::release()
{
    // Leaves the manager's list before the memory goes, so findController cannot meet a deleted
    // controller. The caller's pointer is invalid afterwards.
    m_Manager->Remove(*this);
    KitDelete(this);
}

void PxController::PlaceActor()
{
    // The capsule shape lies along X, so the actor is turned to make that axis match the up
    // direction.
    const PxTransform pose(PxVec3(float(m_Position.x), float(m_Position.y), float(m_Position.z)), RotationFromXTo(m_UpDirection));
    m_Actor->setGlobalPose(pose, true);
}

// Jumps without any sweep, so overlaps at the new place are not checked. A position that is not
// finite is refused and changes nothing.
bool PxController::setPosition(const PxExtendedVec3& position)
{
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
        return false;
    m_Position = position;
    PlaceActor();
    return true;
}

bool PxController::setRadius(PxReal radius)
{
    // Written as a negated comparison so that NaN is refused too.
    if (!(radius > 0) || !std::isfinite(radius))
        return false;
    // The centre stays where it is, so a radius going from 0.3 to 0.5 lowers the foot by 0.2.
    // Callers that want the foot to stay put must move the controller themselves.
    m_Radius = radius;
    PxShape* shape = nullptr;
    if (m_Actor->getShapes(&shape, 1) == 1)
        shape->setGeometry(PxCapsuleGeometry(m_Radius, m_Height * 0.5f));
    return true;
}

bool PxController::setHeight(PxReal height)
{
    if (!(height > 0) || !std::isfinite(height))
        return false;
    // Grows from the centre both ways: a height going from 1 to 2 lowers the foot by 0.5. The
    // shape takes half the height.
    m_Height = height;
    PxShape* shape = nullptr;
    if (m_Actor->getShapes(&shape, 1) == 1)
        shape->setGeometry(PxCapsuleGeometry(m_Radius, m_Height * 0.5f));
    return true;
}

PxControllerCollisionFlags PxController::move(const PxVec3& displacement, PxReal minDistance, PxReal elapsedTime, const PxControllerFilters& filters, const PxObstacleContext*)
{
    m_LastElapsedTime = elapsedTime;
    // A refused displacement leaves the position and the grounded state of the last move as they
    // were.
    if (!displacement.isFinite())
    {
        GetKitFoundation()->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxController::move: displacement is not valid.");
        return 0;
    }
    // Built anew for each move, so changes to radius, height or offsets take effect with the next
    // one.
    Mover mover(*this, filters);
    mover.m_Report = m_Report;
    const PxVec3 start(float(m_Position.x), float(m_Position.y), float(m_Position.z));
    PxVec3 position = start;
    PxControllerCollisionFlags flags = 0;
    if (!mover.Run(displacement, minDistance, true, m_Grounded, position, flags))
    {
        // A failed run has already changed position and flags, so both go back to the start. The
        // second result needs no check, since a run without the step always succeeds.
        position = start;
        flags = 0;
        mover.Run(displacement, minDistance, false, m_Grounded, position, flags);
    }
    // Passed to the next move, where it decides whether the capsule follows ground that falls
    // away.
    m_Grounded = (flags & PxControllerCollisionFlag::eCOLLISION_DOWN) != 0;
    m_Position = PxExtendedVec3(position.x, position.y, position.z);
    PlaceActor();
    return flags;
}

PxControllerManager* PxCreateControllerManager(PxScene& scene)
{
    return KitNew<PxControllerManager>(scene);
}

PxControllerManager::~PxControllerManager()
{
    // Must come before the array is freed, because each release searches it through Remove.
    purgeControllers();
    KitFree(m_Controllers);
}

void PxControllerManager::release()
{
    KitDelete(this);
}

void PxControllerManager::purgeControllers()
{
    // Ends because each release takes its controller out of the list and lowers m_Count. Going
    // from the back means no entries have to be shifted.
    while (m_Count > 0)
        m_Controllers[m_Count - 1]->release();
}

PxController* PxControllerManager::createController(const PxCapsuleControllerDesc& desc)
{
    PxPhysics* sdk = PxGetPhysics();
    if (!desc.isValid() || sdk == nullptr)
        return nullptr;
    const PxTransform pose(PxVec3(float(desc.position.x), float(desc.position.y), float(desc.position.z)), RotationFromXTo(desc.upDirection));
    PxRigidDynamic* actor = sdk->createRigidDynamic(pose);
    if (actor == nullptr)
        return nullptr;
    // Made kinematic before it enters the scene, so the simulation never drives it as a free body.
    actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    if (actor->createShape(PxCapsuleGeometry(desc.radius, desc.height * 0.5f), *desc.material) == nullptr)
    {
        // The actor has no controller yet to release it, so it is released here.
        actor->release();
        return nullptr;
    }
    PxRigidBodyExt::updateMassAndInertia(*actor, desc.density);
    m_Scene->addActor(*actor);
    if (m_Count == m_Capacity)
    {
        // Capacity goes 4, 8, 16 and so on. Only the pointers are copied, so controllers keep
        // their addresses when the array grows.
        const PxU32 capacity = m_Capacity == 0 ? 4 : m_Capacity * 2;
        PxController** grown = static_cast<PxController**>(KitAllocate(sizeof(PxController*) * capacity));
        std::copy(m_Controllers, m_Controllers + m_Count, grown);
        KitFree(m_Controllers);
        m_Controllers = grown;
        m_Capacity = capacity;
    }
    PxController* controller = KitNew<PxController>(*this, desc, *actor);
    m_Controllers[m_Count++] = controller;
    return controller;
}

PxController* PxControllerManager::findController(const PxRigidActor* actor) const
{
    // Each controller's actor is a rigid dynamic, so other types are turned away without
    // searching. This matters because MoveFilter asks for each candidate shape it has not already
    // refused.
    if (actor == nullptr || actor->getType() != PxActorType::eRIGID_DYNAMIC)
        return nullptr;
    for (PxU32 i = 0; i < m_Count; ++i)
    {
        if (m_Controllers[i]->getActor() == actor)
            return m_Controllers[i];
    }
    return nullptr;
}

void PxControllerManager::Remove(PxController& controller)
{
    PxController** end = m_Controllers + m_Count;
    PxController** found = std::find(m_Controllers, end, &controller);
    if (found == end)
        return;
    // Closes the gap and keeps the order, so controllers after the removed one move down one index
    // in getController.
    std::copy(found + 1, end, found);
    --m_Count;
}
}
