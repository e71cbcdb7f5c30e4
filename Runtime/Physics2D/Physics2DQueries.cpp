// Ray casts, line casts, shape casts and overlap tests against the 2D colliders.
// Every query filters by layer mask and by the world Z of the collider's transform,
// honours the two query switches of the settings, and reports each collider once.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <box2d/box2d.h>
#include <box2d/b2_distance.h>
#include <box2d/b2_time_of_impact.h>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/RaycastHit2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

namespace
{
// Stands in for an infinite distance, since Box2D needs finite end points.
const float kInfiniteDistance = 100000.0f;
// Compared with squared lengths, which saves the root. A segment this short counts as a point and
// is not cast.
const float kMinimumSegmentLengthSquared = 1.4210855e-14f;
// Both sides of a box, or the radius of a circle, must be larger than this for a shape cast to
// run.
const float kMinimumCastSize = 0.0001f;
// An overlap circle smaller than this is tested as a point.
const float kMinimumCircleRadius = 0.00001f;
// b2Distance returns 0 for overlapping shapes; the small allowance lets shapes that just touch
// count as well.
const float kOverlapDistance = 10.0f * FLT_EPSILON;
const float kDegreesToRadians = 0.017453292f;

// The conditions a collider must meet, fixed when the query starts. The query classes keep a
// reference to it, so it must live as long as they do.
struct QueryFilter
{
    int layerMask;
    float minDepth;
    float maxDepth;
    bool hitTriggers;

    QueryFilter(int mask, float lowest, float highest) : layerMask(mask), minDepth(lowest), maxDepth(highest)
    {
        // Infinite bounds become the largest finite floats, so the range stays finite while still
        // taking in every finite Z.
        if (minDepth <= -std::numeric_limits<float>::infinity())
            minDepth = -FLT_MAX;
        if (maxDepth >= std::numeric_limits<float>::infinity())
            maxDepth = FLT_MAX;
        // The bounds may come in either order. GetRayIntersectionAll relies on this: a ray from Z
        // 5 to Z -5 passes (5, -5) and gets the range -5 to 5.
        if (!(maxDepth > minDepth))
            std::swap(minDepth, maxDepth);
        Physics2DSettings* settings = GetPhysics2DSettingsPtr();
        hitTriggers = settings == nullptr || settings->GetRaycastsHitTriggers();
    }

    // Returns the fixture's collider when it passes, or null. The checks go from the cheap sensor
    // flag to the transform lookup, as this runs for each fixture that the broad phase reports.
    Collider2D* Accept(const b2Fixture* fixture) const
    {
        if (fixture->IsSensor() && !hitTriggers)
            return nullptr;
        Collider2D* collider = Collider2D::FromFixture(fixture);
        const Orlim::GameObject* gameObject = collider != nullptr ? collider->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            return nullptr;
        const unsigned layer = gameObject->GetLayer();
        // Bit n of the mask stands for layer n, so layer 8 needs bit 0x100. Layers above 31 are
        // refused first, because shifting a 32-bit value that far is undefined.
        if (layer > 31 || (static_cast<uint32_t>(layerMask) & (1u << layer)) == 0)
            return nullptr;
        const float z = collider->QueryComponent<Transform>()->GetPosition().z;
        // Both ends of the range are included, so equal bounds select exactly one depth.
        return z >= minDepth && z <= maxDepth ? collider : nullptr;
    }
};

bool StartsInColliders()
{
    Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return settings == nullptr || settings->GetRaycastsStartInColliders();
}

float DepthOf(const Collider2D* collider)
{
    return collider->QueryComponent<Transform>()->GetPosition().z;
}

// A hit of a collider already in the output replaces it only when it is nearer.
void AddHit(dynamic_array<RaycastHit2D>& output, size_t first, const RaycastHit2D& hit)
{
    // The search starts at this query's first hit, so entries that the caller already had in the
    // array are neither compared nor replaced. Several fixtures can belong to one collider; at
    // equal fractions the earlier hit stays.
    for (size_t i = first; i < output.size(); ++i)
    {
        if (output[i].collider != hit.collider)
            continue;
        if (hit.fraction < output[i].fraction)
            output[i] = hit;
        return;
    }
    output.push_back(hit);
}

void SortByFraction(dynamic_array<RaycastHit2D>& output, size_t first)
{
    // A ray meets few colliders: sorting them in place saves the merge sort's buffer.
    if (output.size() - first > 16)
    {
        // The stable sort keeps hits of equal fraction in the order they were found, as the
        // insertion sort below does too.
        std::stable_sort(output.begin() + first, output.end(), [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
        return;
    }
    // Insertion sort: everything before i is already in order, and larger fractions move up one
    // place to make room. With 0.2, 0.6, 0.4 the last hit passes 0.6 and stops behind 0.2. The
    // strict comparison leaves ties in place.
    for (size_t i = first + 1; i < output.size(); ++i)
    {
        const RaycastHit2D hit = output[i];
        size_t j = i;
        for (; j > first && hit.fraction < output[j - 1].fraction; --j)
            output[j] = output[j - 1];
        output[j] = hit;
    }
}

void SortByDepth(dynamic_array<Collider2D*>& output)
{
    // Lowest world Z first, with ties in the order found. The single-result overlap methods depend
    // on this, since they return the first entry.
    std::stable_sort(output.begin(), output.end(), [](const Collider2D* a, const Collider2D* b) { return DepthOf(a) < DepthOf(b); });
}

void AddCollider(dynamic_array<Collider2D*>& output, Collider2D* collider)
{
    // One collider can own several fixtures, each reported separately, so it is looked for before
    // it is added.
    if (std::find(output.begin(), output.end(), collider) == output.end())
        output.push_back(collider);
}

Vector2f Normalized(const Vector2f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    // A zero vector stays zero and is not divided by its length; a cast in that direction ends
    // where it starts.
    return length > 0.0f ? Vector2f(v.x / length, v.y / length) : Vector2f::zero;
}

int CopyHits(const dynamic_array<RaycastHit2D>& hits, RaycastHit2D* results, int maxCount)
{
    // The callers have already refused a null buffer and a count below 1. The hits arrive sorted,
    // so a short buffer receives the first ones.
    const int count = std::min(static_cast<int>(hits.size()), maxCount);
    std::copy(hits.begin(), hits.begin() + count, results);
    return count;
}

void ScaleFractions(dynamic_array<RaycastHit2D>& hits, size_t first, bool infinite)
{
    if (infinite)
        for (size_t i = first; i < hits.size(); ++i)
            hits[i].fraction *= kInfiniteDistance;
}

// The distance of a finite query, and whether it stood for an infinite one.
float QueryDistance(float distance, bool& infinite)
{
    // Only positive infinity is replaced; other values pass through unchanged, and the callers
    // check the end point they compute from it.
    infinite = distance == std::numeric_limits<float>::infinity();
    return infinite ? kInfiniteDistance : distance;
}

b2Vec2 ToB2(const Vector2f& v)
{
    return b2Vec2(v.x, v.y);
}
}

// ---------------------------------------------------------------------------
// Overlaps

class OverlapPointQuery2D : public b2QueryCallback
{
public:
    // The filter and the output are kept by reference, so both must outlive the query object.
    OverlapPointQuery2D(const Vector2f& point, const QueryFilter& filter, dynamic_array<Collider2D*>& output)
        : m_Point(point.x, point.y), m_Filter(filter), m_Output(output) {}

    // The broad phase only compares boxes, so TestPoint decides. Edge and chain shapes have no
    // inside in Box2D, so a point query does not find them. Returning true keeps the search going
    // to the next fixture.
    bool ReportFixture(b2Fixture* fixture) override
    {
        Collider2D* collider = m_Filter.Accept(fixture);
        if (collider != nullptr && fixture->TestPoint(m_Point))
            AddCollider(m_Output, collider);
        return true;
    }

    void Run(b2World& world)
    {
        b2AABB box;
        // A box with no size is enough, as the tree returns all boxes that contain the point.
        box.lowerBound = box.upperBound = m_Point;
        world.QueryAABB(this, box);
    }

private:
    b2Vec2 m_Point;
    const QueryFilter& m_Filter;
    dynamic_array<Collider2D*>& m_Output;
};

// Whether a shape overlaps any child of the fixture's shape, radii included.
class ShapeOverlapQuery2D : public b2QueryCallback
{
public:
    ShapeOverlapQuery2D(const b2Shape& shape, const b2Transform& transform, const QueryFilter& filter, dynamic_array<Collider2D*>& output)
        : m_Shape(shape), m_Transform(transform), m_Filter(filter), m_Output(output) {}

    // Measures the distance to each child of the fixture's shape and stops at the first that
    // overlaps, since one is enough to report the collider. A chain has one child for each of its
    // edges.
    bool ReportFixture(b2Fixture* fixture) override
    {
        Collider2D* collider = m_Filter.Accept(fixture);
        if (collider == nullptr)
            return true;
        const b2Shape* other = fixture->GetShape();
        for (int32 child = 0; child < other->GetChildCount(); ++child)
        {
            b2DistanceInput input;
            input.proxyA.Set(&m_Shape, 0);
            input.proxyB.Set(other, child);
            input.transformA = m_Transform;
            input.transformB = fixture->GetBody()->GetTransform();
            // Box2D describes a circle as a single point plus a radius. Without the radii only its
            // centre would be tested.
            input.useRadii = true;
            b2SimplexCache cache;
            // An empty cache makes b2Distance start afresh; the count must be set because the
            // structure does not initialise itself.
            cache.count = 0;
            b2DistanceOutput output;
            b2Distance(&output, &cache, &input);
            if (output.distance < kOverlapDistance)
            {
                AddCollider(m_Output, collider);
                break;
            }
        }
        return true;
    }

    void Run(b2World& world)
    {
        b2AABB box;
        // Child 0 is the whole shape here, as the circles and boxes passed in have a single child.
        m_Shape.ComputeAABB(&box, m_Transform, 0);
        world.QueryAABB(this, box);
    }

private:
    // The shape is held by reference and must outlive the query, while the transform is copied.
    const b2Shape& m_Shape;
    b2Transform m_Transform;
    const QueryFilter& m_Filter;
    dynamic_array<Collider2D*>& m_Output;
};

// ---------------------------------------------------------------------------
// Ray and line casts

class Raycast2DQuery : public b2RayCastCallback
{
public:
    // The size of the output at construction marks where this query's hits begin. Merging, sorting
    // and counting all start there.
    Raycast2DQuery(const QueryFilter& filter, dynamic_array<RaycastHit2D>& output) : m_Filter(filter), m_Output(output), m_First(output.size()) {}

    // Called by Box2D for each fixture on the segment, in no fixed order, so RunQuery sorts
    // afterwards. The returned fraction sets how much of the ray is still searched; 1 leaves it
    // whole, for a rejected fixture too.
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
    {
        Collider2D* collider = m_Filter.Accept(fixture);
        if (collider == nullptr)
            return 1.0f;
        RaycastHit2D hit;
        // A ray has no width, so its centre at the hit is the hit point itself.
        hit.centroid = hit.point = Vector2f(point.x, point.y);
        hit.normal = Vector2f(normal.x, normal.y);
        hit.fraction = fraction;
        const float dx = point.x - m_Start.x, dy = point.y - m_Start.y;
        hit.distance = fraction > 0.0f ? std::sqrt(dx * dx + dy * dy) : 0.0f;
        hit.collider = collider;
        AddHit(m_Output, m_First, hit);
        // Never clip the ray: every collider along it is wanted.
        return 1.0f;
    }

    // Works in two passes. Box2D's ray cast does not report a circle or polygon that contains the
    // start point, so those colliders are found with a point query and entered at fraction 0; then
    // the segment is cast.
    int RunQuery(b2World& world, const Vector2f& start, const Vector2f& end)
    {
        m_Start = start;
        const Vector2f segment(end.x - start.x, end.y - start.y);
        const float lengthSquared = segment.x * segment.x + segment.y * segment.y;
        if (StartsInColliders())
        {
            dynamic_array<Collider2D*> inside(kMemTempAlloc);
            OverlapPointQuery2D(start, m_Filter, inside).Run(world);
            // There is no surface to take a normal from, so it points back along the ray: a ray
            // from (0, 0) to (4, 0) gets (-1, 0). A segment without length gets a zero normal.
            const Vector2f back = lengthSquared > kMinimumSegmentLengthSquared ? Normalized(Vector2f(-segment.x, -segment.y)) : Vector2f::zero;
            for (Collider2D* collider : inside)
            {
                RaycastHit2D hit = { start, start, back, 0.0f, 0.0f, collider };
                // At fraction 0 this entry cannot be replaced when the ray later meets another
                // fixture of the same collider.
                AddHit(m_Output, m_First, hit);
            }
        }
        // Box2D needs a ray with length. For a point only the hits from the start test remain, and
        // they need no sort because their fractions are all 0.
        if (lengthSquared > kMinimumSegmentLengthSquared)
        {
            world.RayCast(this, ToB2(start), ToB2(end));
            SortByFraction(m_Output, m_First);
        }
        return static_cast<int>(m_Output.size() - m_First);
    }

private:
    const QueryFilter& m_Filter;
    dynamic_array<RaycastHit2D>& m_Output;
    size_t m_First;
    Vector2f m_Start;
};

// ---------------------------------------------------------------------------
// Shape casts

class Cast2DQueryBase : public b2QueryCallback
{
public:
    // One fixture in the path of the cast. ReportFixture fills in the fixture alone; FindImpact
    // adds the rest when it finds an impact. A childIndex of -1 means there is none so far.
    struct FixtureContact
    {
        b2Fixture* fixture;
        int32 childIndex;
        float timeOfImpact;
        float distance;
        Vector2f position;
        float sine;
        float cosine;
        b2Transform bodyTransform;
    };

    Cast2DQueryBase(const QueryFilter& filter, const Vector2f& start, const Vector2f& end, float angle, dynamic_array<RaycastHit2D>& output)
        : m_Filter(filter), m_Start(start), m_End(end), m_Angle(angle), m_Candidates(kMemTempAlloc), m_Output(output) {}
    virtual ~Cast2DQueryBase() {}

    // Only collects candidates, so that the costly time of impact is worked out once per fixture.
    // A chain has a broad-phase entry for each child and can be reported several times, hence the
    // search for duplicates.
    bool ReportFixture(b2Fixture* fixture) override
    {
        if (m_Filter.Accept(fixture) == nullptr)
            return true;
        for (const FixtureContact& candidate : m_Candidates)
            if (candidate.fixture == fixture)
                return true;
        FixtureContact candidate = {};
        candidate.fixture = fixture;
        candidate.childIndex = -1;
        m_Candidates.push_back(candidate);
        return true;
    }

    // Runs the cast in stages: collect fixtures in the swept box, find when each is hit, drop the
    // misses, sort by time, and build a contact for each. Returns the number of hits this query
    // added.
    int RunQuery(b2World& world)
    {
        // Done here and not in the constructor, because a virtual call from a base constructor
        // would not reach the derived class that owns the shape.
        const b2Shape& shape = InitializeCastShape();
        const b2Transform startTransform(ToB2(m_Start), b2Rot(m_Angle));
        const b2Transform endTransform(ToB2(m_End), b2Rot(m_Angle));
        b2AABB startBox, endBox, swept;
        shape.ComputeAABB(&startBox, startTransform, 0);
        shape.ComputeAABB(&endBox, endTransform, 0);
        // The shape does not turn on its way, so the box around its first and last poses covers
        // the whole path.
        swept.Combine(startBox, endBox);
        world.QueryAABB(this, swept);

        const bool startsInColliders = StartsInColliders();
        size_t kept = 0;
        // Keeps the hits by moving them to the front of the same array. The write index never
        // passes the one being read, so no unread candidate is overwritten.
        for (FixtureContact& candidate : m_Candidates)
            if (FindImpact(shape, candidate, startsInColliders))
                m_Candidates[kept++] = candidate;
        m_Candidates.resize_uninitialized(kept);
        // With the earliest impact first, AddHit keeps the nearest fixture of a collider and the
        // output comes out sorted.
        std::stable_sort(m_Candidates.begin(), m_Candidates.end(), [](const FixtureContact& a, const FixtureContact& b) { return a.timeOfImpact < b.timeOfImpact; });

        const size_t first = m_Output.size();
        for (const FixtureContact& candidate : m_Candidates)
        {
            RaycastHit2D hit;
            if (MakeHit(shape, candidate, hit))
                AddHit(m_Output, first, hit);
        }
        return static_cast<int>(m_Output.size() - first);
    }

protected:
    virtual const b2Shape& InitializeCastShape() = 0;

private:
    // Finds the earliest impact among the children of the candidate's shape and stores the pose of
    // the cast shape at that moment. Returns false when no child is hit.
    bool FindImpact(const b2Shape& shape, FixtureContact& candidate, bool startsInColliders) const
    {
        const b2Body& body = *candidate.fixture->GetBody();
        b2TOIInput input;
        input.proxyA.Set(&shape, 0);
        // With a zero local centre the sweep follows the shape's origin and not a centre of mass,
        // which matches the positions passed in here and for the body below.
        input.sweepA.localCenter.SetZero();
        input.sweepA.c0 = ToB2(m_Start);
        input.sweepA.c = ToB2(m_End);
        // Equal start and end angles keep the cast shape from turning; the body below gets equal
        // positions too, so it stands still during the cast.
        input.sweepA.a0 = input.sweepA.a = m_Angle;
        input.sweepA.alpha0 = 0.0f;
        input.sweepB.localCenter.SetZero();
        input.sweepB.c0 = input.sweepB.c = body.GetPosition();
        input.sweepB.a0 = input.sweepB.a = body.GetAngle();
        input.sweepB.alpha0 = 0.0f;
        input.tMax = 1.0f;
        const b2Shape* other = candidate.fixture->GetShape();
        for (int32 child = 0; child < other->GetChildCount(); ++child)
        {
            input.proxyB.Set(other, child);
            b2TOIOutput output;
            b2TimeOfImpact(&output, &input);
            // Touching is a hit on the way. Overlapped means the shapes already intersect, which
            // counts only if queries may start inside colliders. Every other state is a miss.
            const bool accepted = output.state == b2TOIOutput::e_touching || (output.state == b2TOIOutput::e_overlapped && startsInColliders);
            if (!accepted)
                continue;
            // Later children must hit earlier to replace this one.
            const float t = output.state == b2TOIOutput::e_overlapped ? 0.0f : output.t;
            candidate.childIndex = child;
            candidate.timeOfImpact = t;
            // The position follows from the time: a cast from (0, 0) to (10, 0) that hits at 0.3
            // stops at (3, 0), a distance of 3.
            candidate.position = Vector2f(m_Start.x + (m_End.x - m_Start.x) * t, m_Start.y + (m_End.y - m_Start.y) * t);
            candidate.sine = std::sin(m_Angle);
            candidate.cosine = std::cos(m_Angle);
            const float dx = candidate.position.x - m_Start.x, dy = candidate.position.y - m_Start.y;
            candidate.distance = std::sqrt(dx * dx + dy * dy);
            candidate.bodyTransform = body.GetTransform();
            // Shortens the time for the remaining children. After a hit at 0.6, a child first
            // reached at 0.8 comes back as separated, while one at 0.3 replaces the stored hit.
            input.tMax = t;
        }
        return candidate.childIndex >= 0;
    }

    // The contact of the cast shape at its pose of impact with the candidate.
    bool MakeHit(const b2Shape& shape, const FixtureContact& candidate, RaycastHit2D& hit) const
    {
        // Rebuilds the pose at the impact from the stored sine and cosine, with no angle to
        // convert again.
        b2Transform castTransform;
        castTransform.p = ToB2(candidate.position);
        castTransform.q.s = candidate.sine;
        castTransform.q.c = candidate.cosine;
        const b2Transform& otherTransform = candidate.bodyTransform;
        const b2Shape* other = candidate.fixture->GetShape();
        // Declared outside the branch because other may point to it until the end of the method.
        b2EdgeShape edge;
        if (other->GetType() == b2Shape::e_chain)
        {
            // Box2D has no collision function for whole chains, so the child that was hit is taken
            // out as an edge.
            static_cast<const b2ChainShape*>(other)->GetChildEdge(&edge, candidate.childIndex);
            other = &edge;
        }

        b2Manifold manifold;
        // The count starts at zero, so a pair of shapes that no branch handles ends as no hit.
        manifold.pointCount = 0;
        // The candidate is shape A where the solver allows, so the normal points towards the cast shape.
        bool flip = false;
        const b2Shape::Type castType = shape.GetType();
        const b2Shape::Type otherType = other->GetType();
        const b2CircleShape* castCircle = castType == b2Shape::e_circle ? static_cast<const b2CircleShape*>(&shape) : nullptr;
        const b2PolygonShape* castPolygon = castType == b2Shape::e_polygon ? static_cast<const b2PolygonShape*>(&shape) : nullptr;
        if (otherType == b2Shape::e_circle)
        {
            const b2CircleShape* circle = static_cast<const b2CircleShape*>(other);
            if (castType == b2Shape::e_circle)
                b2CollideCircles(&manifold, circle, otherTransform, castCircle, castTransform);
            else
            {
                // Box2D offers this pair only with the polygon first. The cast box therefore
                // becomes shape A, and the normal has to be turned round afterwards.
                b2CollidePolygonAndCircle(&manifold, castPolygon, castTransform, circle, otherTransform);
                flip = true;
            }
        }
        else if (otherType == b2Shape::e_polygon)
        {
            const b2PolygonShape* polygon = static_cast<const b2PolygonShape*>(other);
            if (castType == b2Shape::e_circle)
                b2CollidePolygonAndCircle(&manifold, polygon, otherTransform, castCircle, castTransform);
            else
                b2CollidePolygons(&manifold, polygon, otherTransform, castPolygon, castTransform);
        }
        else if (otherType == b2Shape::e_edge)
        {
            const b2EdgeShape* line = static_cast<const b2EdgeShape*>(other);
            if (castType == b2Shape::e_circle)
                b2CollideEdgeAndCircle(&manifold, line, otherTransform, castCircle, castTransform);
            else
                b2CollideEdgeAndPolygon(&manifold, line, otherTransform, castPolygon, castTransform);
        }
        // An impact found by FindImpact still gives no hit when the collision function finds no
        // contact point at that pose.
        if (manifold.pointCount < 1)
            return false;

        b2WorldManifold world;
        // Shapes, transforms and radii must be passed in the order used for the manifold, since
        // its data is relative to shape A. The world normal runs from A to B.
        if (flip)
            world.Initialize(&manifold, castTransform, shape.m_radius, otherTransform, other->m_radius);
        else
            world.Initialize(&manifold, otherTransform, other->m_radius, castTransform, shape.m_radius);
        const b2Vec2 normal = flip ? -world.normal : world.normal;
        hit.centroid = candidate.position;
        // Two boxes meeting face to face have two contact points; only the first is reported.
        hit.point = Vector2f(world.points[0].x, world.points[0].y);
        hit.normal = Vector2f(normal.x, normal.y);
        hit.distance = candidate.distance;
        // The time of impact runs from 0 to 1 along the cast, so it serves as the fraction;
        // ScaleFractions adjusts it for infinite casts.
        hit.fraction = candidate.timeOfImpact;
        hit.collider = Collider2D::FromFixture(candidate.fixture);
        return true;
    }

    const QueryFilter& m_Filter;
    Vector2f m_Start;
    Vector2f m_End;
    // In radians; RunShapeCast converts from degrees.
    float m_Angle;
    dynamic_array<FixtureContact> m_Candidates;
    dynamic_array<RaycastHit2D>& m_Output;
};

// A circle around its own origin, so the position of the sweep is the circle's centre. Its angle
// has no effect and is passed as 0.
class CircleCast2DQuery : public Cast2DQueryBase
{
public:
    CircleCast2DQuery(const QueryFilter& filter, const Vector2f& start, const Vector2f& end, float radius, dynamic_array<RaycastHit2D>& output)
        : Cast2DQueryBase(filter, start, end, 0.0f, output)
    {
        m_Circle.m_radius = radius;
        m_Circle.m_p.SetZero();
    }

protected:
    const b2Shape& InitializeCastShape() override { return m_Circle; }

private:
    b2CircleShape m_Circle;
};

// A box around its own origin, held at a fixed angle for the whole cast. The shape is set up only
// when the query runs.
class BoxCast2DQuery : public Cast2DQueryBase
{
public:
    BoxCast2DQuery(const QueryFilter& filter, const Vector2f& start, const Vector2f& end, const Vector2f& size, float angle, dynamic_array<RaycastHit2D>& output)
        : Cast2DQueryBase(filter, start, end, angle, output), m_Size(size) {}

protected:
    const b2Shape& InitializeCastShape() override
    {
        // SetAsBox takes half sizes: a size of (2, 1) gives 1 and 0.5.
        m_Box.SetAsBox(m_Size.x * 0.5f, m_Size.y * 0.5f);
        m_Box.m_radius = b2_polygonRadius;
        return m_Box;
    }

private:
    Vector2f m_Size;
    b2PolygonShape m_Box;
};

// ---------------------------------------------------------------------------
// The manager's operations

namespace
{
// Turns origin, direction and distance into a segment, casts it and adds the hits to the output.
// Returns the number added, which is 0 without a world.
int RunRaycast(const Vector2f& origin, const Vector2f& direction, float distance, const QueryFilter& filter, dynamic_array<RaycastHit2D>& out)
{
    b2World* world = GetPhysicsWorld2D();
    if (world == nullptr)
        return 0;
    bool infinite;
    const float length = QueryDistance(distance, infinite);
    const Vector2f unit = Normalized(direction);
    // The direction's length does not matter: direction (3, 4) with distance 10 from the origin
    // becomes (0.6, 0.8) and ends at (6, 8).
    Vector2f end(origin.x + unit.x * length, origin.y + unit.y * length);
    if (!IsFinite(end.x) || !IsFinite(end.y))
        end = Vector2f(origin.x + unit.x * kInfiniteDistance, origin.y + unit.y * kInfiniteDistance);
    // Taken before the query, so that ScaleFractions touches only the hits it adds.
    const size_t first = out.size();
    Raycast2DQuery query(filter, out);
    const int count = query.RunQuery(*world, origin, end);
    ScaleFractions(out, first, infinite);
    return count;
}

// Shared by the circle and box casts: a null size means a circle of the given radius, otherwise
// the box is used and the radius ignored. The angle is in degrees.
int RunShapeCast(const Vector2f& origin, const Vector2f* size, float radius, float angle, const Vector2f& direction, float distance,
                 const QueryFilter& filter, dynamic_array<RaycastHit2D>& out)
{
    b2World* world = GetPhysicsWorld2D();
    if (world == nullptr)
        return 0;
    // The comparisons are negated so that a size that is not a number is refused as well.
    if (size != nullptr ? (!(size->x > kMinimumCastSize) || !(size->y > kMinimumCastSize)) : !(radius > kMinimumCastSize))
        return 0;
    bool infinite;
    const float length = QueryDistance(distance, infinite);
    const Vector2f unit = Normalized(direction);
    const Vector2f end(origin.x + unit.x * length, origin.y + unit.y * length);
    // The sweep needs finite poses at both ends, so any other input gives no hits.
    if (!IsFinite(end.x) || !IsFinite(end.y) || !IsFinite(origin.x) || !IsFinite(origin.y))
        return 0;
    const size_t first = out.size();
    int count;
    // The query object is a temporary that lives until the end of the statement, which is long
    // enough because the hits go straight to the caller's array.
    if (size != nullptr)
        count = BoxCast2DQuery(filter, origin, end, *size, angle * kDegreesToRadians, out).RunQuery(*world);
    else
        count = CircleCast2DQuery(filter, origin, end, radius, out).RunQuery(*world);
    ScaleFractions(out, first, infinite);
    return count;
}
}

int Physics2DManager::Raycast(const Vector2f& origin, const Vector2f& direction, float distance, int layerMask, float minDepth, float maxDepth, RaycastHit2D* results, int maxCount)
{
    // Checked before the cast, so a call that could return nothing costs nothing.
    if (maxCount <= 0 || results == nullptr)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    RunRaycast(origin, direction, distance, QueryFilter(layerMask, minDepth, maxDepth), hits);
    return CopyHits(hits, results, maxCount);
}

int Physics2DManager::RaycastAll(const Vector2f& origin, const Vector2f& direction, float distance, int layerMask, float minDepth, float maxDepth, dynamic_array<RaycastHit2D>& out)
{
    // Hits are added after what the array already holds, and the returned number is the size of
    // the whole array.
    RunRaycast(origin, direction, distance, QueryFilter(layerMask, minDepth, maxDepth), out);
    return static_cast<int>(out.size());
}

int Physics2DManager::Linecast(const Vector2f& start, const Vector2f& end, int layerMask, float minDepth, float maxDepth, RaycastHit2D* results, int maxCount)
{
    if (maxCount <= 0 || results == nullptr)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    LinecastAll(start, end, layerMask, minDepth, maxDepth, hits);
    return CopyHits(hits, results, maxCount);
}

int Physics2DManager::LinecastAll(const Vector2f& start, const Vector2f& end, int layerMask, float minDepth, float maxDepth, dynamic_array<RaycastHit2D>& out)
{
    // Like RaycastAll this adds to the array, so even a refused query returns the number of
    // entries already in it. The fractions are shares of the given segment and need no scaling.
    b2World* world = GetPhysicsWorld2D();
    if (world == nullptr || !IsFinite(start.x) || !IsFinite(start.y) || !IsFinite(end.x) || !IsFinite(end.y))
        return static_cast<int>(out.size());
    const QueryFilter filter(layerMask, minDepth, maxDepth);
    Raycast2DQuery(filter, out).RunQuery(*world, start, end);
    return static_cast<int>(out.size());
}

int Physics2DManager::CircleCast(const Vector2f& origin, float radius, const Vector2f& direction, float distance, int layerMask, float minDepth, float maxDepth, RaycastHit2D* results, int maxCount)
{
    if (maxCount <= 0 || results == nullptr)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    RunShapeCast(origin, nullptr, radius, 0.0f, direction, distance, QueryFilter(layerMask, minDepth, maxDepth), hits);
    return CopyHits(hits, results, maxCount);
}

int Physics2DManager::CircleCastAll(const Vector2f& origin, float radius, const Vector2f& direction, float distance, int layerMask, float minDepth, float maxDepth, dynamic_array<RaycastHit2D>& out)
{
    // Cleared first, so a refused cast leaves the array empty and the count covers this query
    // alone.
    out.clear();
    return RunShapeCast(origin, nullptr, radius, 0.0f, direction, distance, QueryFilter(layerMask, minDepth, maxDepth), out);
}

int Physics2DManager::BoxCast(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction, float distance, int layerMask, float minDepth, float maxDepth, RaycastHit2D* results, int maxCount)
{
    if (maxCount <= 0 || results == nullptr)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    RunShapeCast(origin, &size, 0.0f, angle, direction, distance, QueryFilter(layerMask, minDepth, maxDepth), hits);
    return CopyHits(hits, results, maxCount);
}

int Physics2DManager::BoxCastAll(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction, float distance, int layerMask, float minDepth, float maxDepth, dynamic_array<RaycastHit2D>& out)
{
    out.clear();
    return RunShapeCast(origin, &size, 0.0f, angle, direction, distance, QueryFilter(layerMask, minDepth, maxDepth), out);
}

// Finds where a 3D ray passes through colliders lying flat at their own Z. The ray is first cast
// as its shadow on the XY plane to find candidates; each is then checked at the point where the
// ray crosses the collider's depth.
int Physics2DManager::GetRayIntersectionAll(const Vector3f& origin, const Vector3f& direction, float distance, int layerMask, dynamic_array<RaycastHit2D>& out)
{
    out.clear();
    b2World* world = GetPhysicsWorld2D();
    if (world == nullptr)
        return 0;
    const Vector3f unit = NormalizeSafe(direction);
    const bool infinite = distance == std::numeric_limits<float>::infinity();
    const float length = infinite ? kInfiniteDistance : distance;
    const float inverse = infinite ? 1.0f : 1.0f / length;
    const Vector3f end = origin + unit * length;
    // A ray parallel to the plane of the world meets no collider.
    if (std::fabs(origin.z - end.z) <= 1e-6f)
        return 0;

    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    // Only colliders with a Z between the two ends of the ray can be crossed; the filter sorts the
    // bounds when the ray runs towards lower Z.
    const QueryFilter filter(layerMask, origin.z, end.z);
    // A ray straight along Z has a shadow without length, so its candidates come from the
    // start-point test alone.
    Raycast2DQuery(filter, hits).RunQuery(*world, Vector2f(origin.x, origin.y), Vector2f(end.x, end.y));
    const bool towardsPositiveZ = unit.z > 0.0f;
    // Along the ray the first collider met is the one with the lowest Z when it runs upwards and
    // the highest when it runs downwards. The 2D order of the shadow says nothing about this.
    std::stable_sort(hits.begin(), hits.end(), [towardsPositiveZ](const RaycastHit2D& a, const RaycastHit2D& b) {
        return towardsPositiveZ ? DepthOf(a.collider) < DepthOf(b.collider) : DepthOf(a.collider) > DepthOf(b.collider);
    });

    const Ray ray(origin, unit);
    for (RaycastHit2D& hit : hits)
    {
        Plane plane;
        plane.SetNormalAndPosition(Vector3f(0.0f, 0.0f, 1.0f), Vector3f(0.0f, 0.0f, DepthOf(hit.collider)));
        float t;
        if (!IntersectRayPlane(ray, plane, &t))
            continue;
        const Vector3f point = ray.GetPoint(t);
        // The shadow may cross a collider at a place where the ray is still above or below it.
        // From (0, 0, -10) in direction (1, 0, 1), a collider at Z 0 is crossed at (10, 0), and
        // only one covering that point is hit.
        if (!hit.collider->OverlapPoint(Vector2f(point.x, point.y)))
            continue;
        hit.point = Vector2f(point.x, point.y);
        hit.distance = hit.fraction = t * inverse;
        out.push_back(hit);
    }
    return static_cast<int>(out.size());
}

int Physics2DManager::GetRayIntersection(const Vector3f& origin, const Vector3f& direction, float distance, int layerMask, RaycastHit2D* results, int maxCount)
{
    if (maxCount <= 0 || results == nullptr)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    GetRayIntersectionAll(origin, direction, distance, layerMask, hits);
    return CopyHits(hits, results, maxCount);
}

bool Physics2DManager::Raycast(const Ray& ray, float distance, int layerMask, RaycastHit2D& hit)
{
    // Asks for one hit, which is the first along the ray. When there is none, hit is left as the
    // caller passed it.
    return GetRayIntersection(ray.origin, ray.direction, distance, layerMask, &hit, 1) == 1;
}

Orlim::GameObject* Physics2DManager::GetGameObjectForRaycastHit(const RaycastHit2D& hit)
{
    if (hit.collider == nullptr)
        return nullptr;
    // A collider attached to a rigid body counts as part of it, so the body's object is returned
    // even if the collider sits on another one.
    Rigidbody2D* body = hit.collider->GetRigidbody();
    return body != nullptr ? body->GetGameObjectPtr() : hit.collider->GetGameObjectPtr();
}

int Physics2DManager::OverlapPointAll(const Vector2f& point, int layerMask, float minDepth, float maxDepth, dynamic_array<Collider2D*>& out)
{
    out.clear();
    b2World* world = GetPhysicsWorld2D();
    // The array is already empty at this point, so a refused query never leaves old colliders in
    // it.
    if (world == nullptr || !IsFinite(point.x) || !IsFinite(point.y))
        return 0;
    const QueryFilter filter(layerMask, minDepth, maxDepth);
    OverlapPointQuery2D(point, filter, out).Run(*world);
    SortByDepth(out);
    return static_cast<int>(out.size());
}

int Physics2DManager::OverlapCircleAll(const Vector2f& point, float radius, int layerMask, float minDepth, float maxDepth, dynamic_array<Collider2D*>& out)
{
    // The negated test also sends a radius that is not a number to the point query, which clears
    // the array itself.
    if (!(radius >= kMinimumCircleRadius))
        return OverlapPointAll(point, layerMask, minDepth, maxDepth, out);
    out.clear();
    b2World* world = GetPhysicsWorld2D();
    if (world == nullptr || !IsFinite(point.x) || !IsFinite(point.y) || !IsFinite(radius))
        return 0;
    const QueryFilter filter(layerMask, minDepth, maxDepth);
    b2CircleShape circle;
    circle.m_radius = radius;
    // The circle carries the query point as its own centre, so the transform can stay the
    // identity.
    circle.m_p = ToB2(point);
    b2Transform identity;
    identity.SetIdentity();
    ShapeOverlapQuery2D(circle, identity, filter, out).Run(*world);
    SortByDepth(out);
    return static_cast<int>(out.size());
}

int Physics2DManager::OverlapAreaAll(const Vector2f& pointA, const Vector2f& pointB, int layerMask, float minDepth, float maxDepth, dynamic_array<Collider2D*>& out)
{
    out.clear();
    b2World* world = GetPhysicsWorld2D();
    // Any two opposite corners will do: (3, 1) and (1, 4) give low (1, 1) and high (3, 4). The box
    // then has half sizes 1 and 1.5 around the centre (2, 2.5).
    const Vector2f low(std::min(pointA.x, pointB.x), std::min(pointA.y, pointB.y));
    const Vector2f high(std::max(pointA.x, pointB.x), std::max(pointA.y, pointB.y));
    const Vector2f extent(high.x - low.x, high.y - low.y);
    // The extent is checked separately because the difference of two large finite corners can
    // overflow to infinity.
    if (world == nullptr || !IsFinite(low.x) || !IsFinite(low.y) || !IsFinite(extent.x) || !IsFinite(extent.y) || extent.x < 0.0f || extent.y < 0.0f)
        return 0;
    const QueryFilter filter(layerMask, minDepth, maxDepth);
    b2PolygonShape area;
    area.SetAsBox(extent.x * 0.5f, extent.y * 0.5f, b2Vec2((low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f), 0.0f);
    area.m_radius = b2_polygonRadius;
    b2Transform identity;
    identity.SetIdentity();
    ShapeOverlapQuery2D(area, identity, filter, out).Run(*world);
    SortByDepth(out);
    return static_cast<int>(out.size());
}

Collider2D* Physics2DManager::OverlapPoint(const Vector2f& point, int layerMask, float minDepth, float maxDepth)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    // The array is sorted by depth, so the first entry is the collider with the lowest Z.
    return OverlapPointAll(point, layerMask, minDepth, maxDepth, found) > 0 ? found[0] : nullptr;
}

Collider2D* Physics2DManager::OverlapCircle(const Vector2f& point, float radius, int layerMask, float minDepth, float maxDepth)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    // Uses the full query and its order; a radius below the minimum therefore acts as a point here
    // too.
    return OverlapCircleAll(point, radius, layerMask, minDepth, maxDepth, found) > 0 ? found[0] : nullptr;
}

Collider2D* Physics2DManager::OverlapArea(const Vector2f& pointA, const Vector2f& pointB, int layerMask, float minDepth, float maxDepth)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    // All overlapping colliders are gathered and sorted before one is chosen, so the result does
    // not depend on the order in which the broad phase reports them, except at equal depths.
    return OverlapAreaAll(pointA, pointB, layerMask, minDepth, maxDepth, found) > 0 ? found[0] : nullptr;
}
