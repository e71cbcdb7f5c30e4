// Ray, line, shape and 3D-ray casts and the overlap tests of the 2D manager.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/RaycastHit2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Tests/Physics2DTestWorld.h"

namespace
{
    // Used for depth ranges without a bound and for rays without an end.
    const float kInfinity = __builtin_inff();
    // Slack for positions along a cast. Box2D keeps a thin skin around polygons, so a cast shape
    // can stop slightly off the exact edge.
    const float kTolerance = 0.03f;

    class Physics2DQueriesTest : public ::testing::Test
    {
    protected:
        // Tests flip these two switches, so they are set before each test and put back afterwards;
        // neither an earlier test nor a later one depends on what was left behind.
        void SetUp() override
        {
            m_World.Settings().SetRaycastsHitTriggers(true);
            m_World.Settings().SetRaycastsStartInColliders(true);
        }
        void TearDown() override
        {
            m_World.Settings().SetRaycastsHitTriggers(true);
            m_World.Settings().SetRaycastsStartInColliders(true);
        }

        // A static unit box (or of the size) at the position.
        BoxCollider2D& Box(const Vector3f& position, const Vector2f& size = Vector2f(1.0f, 1.0f))
        {
            BoxCollider2D& box = m_World.Add<BoxCollider2D>(m_World.MakeObject(position));
            box.SetSize(size);
            return box;
        }
        Physics2DManager& Manager() { return m_World.Manager(); }

        Physics2DTestWorld m_World;
    };

    TEST_F(Physics2DQueriesTest, ARayReportsCollidersInOrderAlongIt)
    {
        // The far box is made first, so a result in order of creation would fail. The third box
        // lies at y = 5, off the ray, and must not appear.
        BoxCollider2D& far = Box(Vector3f(6.0f, 0.0f, 0.0f));
        BoxCollider2D& near = Box(Vector3f(3.0f, 0.0f, 0.0f));
        Box(Vector3f(3.0f, 5.0f, 0.0f));
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
        // The direction has length 2 but the ray still measures 10 units: the box edge at x = 2.5
        // is reported at distance 2.5 and fraction 0.25.
        ASSERT_EQ(Manager().RaycastAll(Vector2f(0, 0), Vector2f(2, 0), 10.0f, ~0, -kInfinity, kInfinity, hits), 2);
        EXPECT_EQ(hits[0].collider, &near);
        EXPECT_EQ(hits[1].collider, &far);
        EXPECT_NEAR(hits[0].point.x, 2.5f, kTolerance);
        // A ray has no extent, so the centre of what was cast and the point of contact are the
        // same.
        EXPECT_EQ(hits[0].centroid, hits[0].point);
        EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-4f);
        EXPECT_NEAR(hits[0].distance, 2.5f, kTolerance);
        EXPECT_NEAR(hits[0].fraction, 0.25f, kTolerance / 10.0f);

        RaycastHit2D one[1];
        // With room for one hit, the nearest has to be the one kept, not the first one found.
        EXPECT_EQ(Manager().Raycast(Vector2f(0, 0), Vector2f(1, 0), 10.0f, ~0, -kInfinity, kInfinity, one, 1), 1);
        EXPECT_EQ(one[0].collider, &near);
        // A capacity of zero is allowed and yields no hits.
        EXPECT_EQ(Manager().Raycast(Vector2f(0, 0), Vector2f(1, 0), 10.0f, ~0, -kInfinity, kInfinity, one, 0), 0);
        EXPECT_EQ(Manager().Linecast(Vector2f(0, 0), Vector2f(4, 0), ~0, -kInfinity, kInfinity, one, 1), 1);
        // The array still holds the two hits from above, and the returned number is the new size
        // of the array, not the number of hits added.
        EXPECT_EQ(Manager().RaycastAll(Vector2f(0, 0), Vector2f(1, 0), 10.0f, ~0, -kInfinity, kInfinity, hits), 4) << "the All forms append";
    }

    // Boxes made out of order along the ray, few and many (the sort works two ways), after a
    // hit already in the output, which stays first.
    TEST_F(Physics2DQueriesTest, ARayThroughARowOfCollidersReportsThemNearestFirstAfterEarlierHits)
    {
        for (int count : { 5, 30 })
        {
            std::vector<BoxCollider2D*> boxes(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i)
            {
                // 7 shares no factor with 5 or 30, so each slot is filled exactly once but out of
                // order; for 5 boxes the slots come as 0, 2, 4, 1, 3.
                const int slot = (i * 7) % count;
                // Boxes of the first round are still there in the second, so each row gets its own
                // height, 500 and 3000, and a ray meets only its own row.
                boxes[static_cast<size_t>(slot)] = &Box(Vector3f(2.0f + 2.0f * slot, 100.0f * count, 0.0f));
            }
            dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
            RaycastHit2D earlier = {};
            // The farthest new hit has a fraction of about 0.3, so a sort that took in the whole
            // array would move this one to the end. It has no collider, which is how it is
            // recognised below.
            earlier.fraction = 1.0f;
            hits.push_back(earlier);
            ASSERT_EQ(Manager().RaycastAll(Vector2f(0, 100.0f * count), Vector2f(1, 0), 200.0f, ~0, -kInfinity, kInfinity, hits), count + 1);
            EXPECT_EQ(hits[0].collider, nullptr) << count;
            for (int i = 0; i < count; ++i)
            {
                EXPECT_EQ(hits[static_cast<size_t>(i) + 1].collider, boxes[static_cast<size_t>(i)]) << count << " boxes, place " << i;
                // Box i has its centre at 2 + 2i and a half width of 0.5, so its near edge is 1.5
                // + 2i from the ray's start.
                EXPECT_NEAR(hits[static_cast<size_t>(i) + 1].distance, 1.5f + 2.0f * i, kTolerance);
            }
        }
    }

    TEST_F(Physics2DQueriesTest, CastsStartingInsideAColliderFollowTheSwitch)
    {
        // The box spans -1 to 1 on both axes, so the line starting at x = 0.5 and the circle
        // around the origin both begin inside it.
        BoxCollider2D& box = Box(Vector3f::zero, Vector2f(2.0f, 2.0f));
        struct Case { bool startInColliders; int hits; };
        const Case kCases[] = { { true, 1 }, { false, 0 } };
        for (const Case& c : kCases)
        {
            m_World.Settings().SetRaycastsStartInColliders(c.startInColliders);
            dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
            ASSERT_EQ(Manager().LinecastAll(Vector2f(0.5f, 0.0f), Vector2f(5.0f, 0.0f), ~0, -kInfinity, kInfinity, hits), c.hits) << c.startInColliders;
            if (c.hits == 0)
            {
                // The line found nothing, so the array is still empty here and the circle cast has
                // to leave it so.
                EXPECT_EQ(Manager().CircleCastAll(Vector2f(0, 0), 0.5f, Vector2f(1, 0), 5.0f, ~0, -kInfinity, kInfinity, hits), 0);
                continue;
            }
            EXPECT_EQ(hits[0].collider, &box);
            // A cast that begins inside has travelled no distance, so fraction and distance are
            // exactly zero and the reported point is the start itself.
            EXPECT_EQ(hits[0].fraction, 0.0f);
            EXPECT_EQ(hits[0].distance, 0.0f);
            EXPECT_EQ(hits[0].point, Vector2f(0.5f, 0.0f));
            EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-6f) << "back along the ray";
            // A circle cast that starts overlapping follows the same switch.
            ASSERT_EQ(Manager().CircleCastAll(Vector2f(0, 0), 0.5f, Vector2f(1, 0), 5.0f, ~0, -kInfinity, kInfinity, hits), 1);
            EXPECT_EQ(hits[0].collider, &box);
            EXPECT_EQ(hits[0].fraction, 0.0f);
        }
    }

    TEST_F(Physics2DQueriesTest, DepthMaskAndTriggersFilterEveryQuery)
    {
        BoxCollider2D& deep = Box(Vector3f(3.0f, 0.0f, 5.0f));
        struct Case { float minDepth, maxDepth; int mask; bool found; };
        // The box lies at z = 5. A range given the wrong way round, 10 to -10, still contains it,
        // and the bounds are inclusive, so 5 to 5 finds it too. The last two cases show that the
        // mask is tested by layer bit, with the box on layer 0.
        const Case kCases[] = {
            { -1.0f, 1.0f, ~0, false }, { 10.0f, -10.0f, ~0, true }, { -10.0f, 10.0f, ~0, true },
            { 5.0f, 5.0f, ~0, true }, { -kInfinity, kInfinity, 1 << 3, false }, { -kInfinity, kInfinity, 1 << 0, true },
        };
        for (const Case& c : kCases)
        {
            RaycastHit2D hit[1];
            EXPECT_EQ(Manager().Raycast(Vector2f(0, 0), Vector2f(1, 0), 10.0f, c.mask, c.minDepth, c.maxDepth, hit, 1), c.found ? 1 : 0) << c.minDepth << " " << c.maxDepth;
            EXPECT_EQ(Manager().OverlapPoint(Vector2f(3.0f, 0.0f), c.mask, c.minDepth, c.maxDepth), c.found ? &deep : nullptr);
        }
        deep.SetIsTrigger(true);
        // The switch speaks of raycasts but applies to overlaps and shape casts as well, so all
        // three are tried on the trigger.
        m_World.Settings().SetRaycastsHitTriggers(false);
        RaycastHit2D hit[1];
        EXPECT_EQ(Manager().Raycast(Vector2f(0, 0), Vector2f(1, 0), 10.0f, ~0, -kInfinity, kInfinity, hit, 1), 0);
        EXPECT_EQ(Manager().OverlapCircle(Vector2f(3.0f, 0.0f), 1.0f, ~0, -kInfinity, kInfinity), nullptr);
        EXPECT_EQ(Manager().CircleCast(Vector2f(0, 0), 0.5f, Vector2f(1, 0), 10.0f, ~0, -kInfinity, kInfinity, hit, 1), 0);
    }

    TEST_F(Physics2DQueriesTest, ACollidersFixturesAreReportedOnceAtTheNearest)
    {
        PolygonCollider2D& two = m_World.Add<PolygonCollider2D>(m_World.MakeObject());
        // Two separate rectangles along the x axis, from 2 to 3 and from 5 to 6, which make two
        // fixtures of one collider.
        const Vector2f first[] = { {2, -1}, {3, -1}, {3, 1}, {2, 1} };
        const Vector2f second[] = { {5, -1}, {6, -1}, {6, 1}, {5, 1} };
        two.GetPoly().SetPathCount(2);
        two.GetPoly().SetPath(0, first, 4);
        two.GetPoly().SetPath(1, second, 4);
        // The paths were changed through GetPoly, so the collider is refreshed before its fixtures
        // are counted and cast against.
        two.RefreshPoly();
        // With only one fixture the rest of the test would prove nothing about merging hits.
        ASSERT_EQ(two.GetFixtureCount(), 2);
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
        ASSERT_EQ(Manager().RaycastAll(Vector2f(0, 0), Vector2f(1, 0), 10.0f, ~0, -kInfinity, kInfinity, hits), 1);
        EXPECT_NEAR(hits[0].point.x, 2.0f, kTolerance);
        hits.clear();
        // Coming from the other side, the ray meets the second rectangle first, at x = 6. The hit
        // that is kept therefore depends on the ray and not on the order of the paths.
        ASSERT_EQ(Manager().RaycastAll(Vector2f(10, 0), Vector2f(-1, 0), 10.0f, ~0, -kInfinity, kInfinity, hits), 1);
        EXPECT_NEAR(hits[0].point.x, 6.0f, kTolerance);
        dynamic_array<Collider2D*> found(kMemTempAlloc);
        // The area covers both rectangles, yet the collider may be listed only once.
        EXPECT_EQ(Manager().OverlapAreaAll(Vector2f(0, -2), Vector2f(10, 2), ~0, -kInfinity, kInfinity, found), 1);
    }

    TEST_F(Physics2DQueriesTest, AnInfiniteRayMeasuresFractionsAsDistances)
    {
        Box(Vector3f(50.0f, 0.0f, 0.0f));
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
        ASSERT_EQ(Manager().RaycastAll(Vector2f(0, 0), Vector2f(1, 0), kInfinity, ~0, -kInfinity, kInfinity, hits), 1);
        // Dividing by an infinite length would make every fraction zero, so the distance itself is
        // given: the box at 50 has its near edge at 49.5.
        EXPECT_NEAR(hits[0].fraction, 49.5f, kTolerance);
        EXPECT_NEAR(hits[0].fraction, hits[0].distance, 1e-3f);
        RaycastHit2D hit[1];
        ASSERT_EQ(Manager().CircleCast(Vector2f(0, 0), 0.5f, Vector2f(1, 0), kInfinity, ~0, -kInfinity, kInfinity, hit, 1), 1);
        // The circle's centre stops its radius short of that edge, at 49.5 - 0.5 = 49.
        EXPECT_NEAR(hit[0].fraction, 49.0f, kTolerance);
    }

    TEST_F(Physics2DQueriesTest, ShapeCastsStopWhereTheShapeTouches)
    {
        BoxCollider2D& wall = Box(Vector3f(5.0f, 0.0f, 0.0f));
        RaycastHit2D hit[2];
        ASSERT_EQ(Manager().BoxCast(Vector2f(0, 0), Vector2f(1, 1), 0.0f, Vector2f(1, 0), 10.0f, ~0, -kInfinity, kInfinity, hit, 2), 1);
        EXPECT_EQ(hit[0].collider, &wall);
        // The centroid is where the centre of the cast box stops. The wall's face is at x = 4.5
        // and the half width is 0.5, so the centre comes to 4.0, while the point of contact lies
        // on the face.
        EXPECT_NEAR(hit[0].centroid.x, 4.0f, kTolerance);
        EXPECT_NEAR(hit[0].point.x, 4.5f, kTolerance);
        EXPECT_NEAR(hit[0].normal.x, -1.0f, 1e-3f) << "out of the wall, towards the caster";
        // Fraction and distance measure the travel of the centre, 4 of 10 units, and not the way
        // to the contact point.
        EXPECT_NEAR(hit[0].fraction, 0.4f, kTolerance / 10.0f);
        EXPECT_NEAR(hit[0].distance, 4.0f, kTolerance);

        ASSERT_EQ(Manager().CircleCast(Vector2f(5, 5), 0.5f, Vector2f(0, -1), 10.0f, ~0, -kInfinity, kInfinity, hit, 2), 1);
        // The top of the wall is at y = 0.5, so a circle of radius 0.5 coming down stops with its
        // centre at 1.0.
        EXPECT_NEAR(hit[0].centroid.y, 1.0f, kTolerance);
        EXPECT_NEAR(hit[0].point.y, 0.5f, kTolerance);
        EXPECT_NEAR(hit[0].normal.y, 1.0f, 1e-3f);

        // A box turned by 45 degrees reaches the wall with its corner, sooner.
        ASSERT_EQ(Manager().BoxCast(Vector2f(0, 0), Vector2f(1, 1), 45.0f, Vector2f(1, 0), 10.0f, ~0, -kInfinity, kInfinity, hit, 2), 1);
        // Half the diagonal of a unit box is about 0.7071 instead of 0.5, so the centre stops near
        // 3.79 and not at 4.0.
        EXPECT_NEAR(hit[0].centroid.x, 4.5f - 0.7071f, kTolerance);
    }

    TEST_F(Physics2DQueriesTest, DegenerateShapeCastsFindNothing)
    {
        // The box stands in the path of the casts, so one of ordinary size would hit it and a
        // count of zero can only come from the rejected size.
        Box(Vector3f(2.0f, 0.0f, 0.0f));
        struct Case { Vector2f size; float radius; };
        // A side or radius of 0.0001 or less is refused, the limit itself included. The three
        // sizes fail by width, by height and by a negative height, so one bad side is enough.
        const Case kCases[] = { { Vector2f(0.00005f, 1.0f), 0.00005f }, { Vector2f(1.0f, 0.0001f), 0.0001f }, { Vector2f(1.0f, -1.0f), -1.0f } };
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
        for (const Case& c : kCases)
        {
            EXPECT_EQ(Manager().BoxCastAll(Vector2f(0, 0), c.size, 0.0f, Vector2f(1, 0), 10.0f, ~0, -kInfinity, kInfinity, hits), 0) << c.size.x;
            EXPECT_EQ(Manager().CircleCastAll(Vector2f(0, 0), c.radius, Vector2f(1, 0), 10.0f, ~0, -kInfinity, kInfinity, hits), 0) << c.radius;
        }
    }

    TEST_F(Physics2DQueriesTest, OverlapsFindEachColliderOnceInDepthOrder)
    {
        // The box with the greater z is made first, so a list in order of creation would put it
        // ahead of the front one.
        BoxCollider2D& back = Box(Vector3f(1.0f, 1.0f, 3.0f));
        BoxCollider2D& front = Box(Vector3f(1.2f, 1.0f, -2.0f));
        CircleCollider2D& round = m_World.Add<CircleCollider2D>(m_World.MakeObject(Vector3f(4.0f, 1.0f, 0.0f)));
        round.SetRadius(0.5f);
        dynamic_array<Collider2D*> found(kMemTempAlloc);
        // The corners are given with the larger one first; the area is the same whichever way
        // round they come, as the swapped call below confirms.
        ASSERT_EQ(Manager().OverlapAreaAll(Vector2f(2, 2), Vector2f(0, 0), ~0, -kInfinity, kInfinity, found), 2);
        EXPECT_EQ(found[0], &front);
        EXPECT_EQ(found[1], &back);
        dynamic_array<Collider2D*> swapped(kMemTempAlloc);
        Manager().OverlapAreaAll(Vector2f(0, 0), Vector2f(2, 2), ~0, -kInfinity, kInfinity, swapped);
        EXPECT_TRUE(found.size() == swapped.size() && std::equal(found.begin(), found.end(), swapped.begin()));

        // The point lies in both boxes, and the one with the smallest z is returned.
        EXPECT_EQ(Manager().OverlapPoint(Vector2f(1.1f, 1.0f), ~0, -kInfinity, kInfinity), &front);
        EXPECT_EQ(Manager().OverlapPoint(Vector2f(10, 10), ~0, -kInfinity, kInfinity), nullptr);
        // The round collider's edge is at x = 3.5, half a unit from the query's centre, so a
        // radius of 0.6 reaches it and 0.4 does not.
        EXPECT_EQ(Manager().OverlapCircle(Vector2f(3.0f, 1.0f), 0.6f, ~0, -kInfinity, kInfinity), &round);
        EXPECT_EQ(Manager().OverlapCircle(Vector2f(3.0f, 1.0f), 0.4f, ~0, -kInfinity, kInfinity), nullptr);
        EXPECT_EQ(Manager().OverlapCircle(Vector2f(4.0f, 1.0f), 0.0f, ~0, -kInfinity, kInfinity), &round) << "a circle of no size is a point";
        // An area with an infinite corner is turned down, although it would cover the boxes.
        EXPECT_EQ(Manager().OverlapAreaAll(Vector2f(0, 0), Vector2f(kInfinity, 2), ~0, -kInfinity, kInfinity, found), 0);
    }

    TEST_F(Physics2DQueriesTest, ACameraRayFindsCollidersNearToFar)
    {
        // Each collider is met in the plane of its own z, so the ray crosses this one at z = 6 and
        // the next at z = 8. The third lies at z = 2, behind the origin at z = 5, and must not be
        // found.
        BoxCollider2D& nearBox = Box(Vector3f(0.0f, 0.0f, 6.0f), Vector2f(4.0f, 4.0f));
        BoxCollider2D& farBox = Box(Vector3f(0.0f, 0.0f, 8.0f), Vector2f(4.0f, 4.0f));
        Box(Vector3f(0.0f, 0.0f, 2.0f), Vector2f(4.0f, 4.0f));
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
        const Vector3f origin(0.5f, 0.0f, 5.0f);
        // This is not a unit vector. Going from z = 5 to z = 6 takes it exactly once, which moves
        // x from 0.5 to 0.6 and covers a distance of sqrt(1.01), about 1.005, measured along the
        // ray and not along z.
        const Vector3f direction(0.1f, 0.0f, 1.0f);
        ASSERT_EQ(Manager().GetRayIntersectionAll(origin, direction, kInfinity, ~0, hits), 2);
        EXPECT_EQ(hits[0].collider, &nearBox);
        EXPECT_EQ(hits[1].collider, &farBox);
        EXPECT_NEAR(hits[0].point.x, 0.6f, 1e-4f);
        EXPECT_NEAR(hits[0].distance, std::sqrt(1.01f), 1e-4f);

        RaycastHit2D hit;
        ASSERT_TRUE(Manager().Raycast(Ray(Vector3f(0.5f, 0.0f, 9.0f), Vector3f(0.1f, 0.0f, -1.0f)), kInfinity, ~0, hit));
        EXPECT_EQ(hit.collider, &farBox) << "coming from +Z the far side is near";
        EXPECT_EQ(Manager().GetRayIntersectionAll(origin, Vector3f(1.0f, 0.0f, 0.0f), kInfinity, ~0, hits), 0) << "parallel to the plane";
        // The box has no rigidbody, so the hit leads to the collider's own game object.
        EXPECT_EQ(Manager().GetGameObjectForRaycastHit(hit), &farBox.GetGameObject());
    }

    TEST_F(Physics2DQueriesTest, AHitOnABodysColliderNamesTheBodysGameObject)
    {
        Orlim::GameObject& parent = m_World.MakeObject(Vector3f(3.0f, 0.0f, 0.0f));
        m_World.Add<Rigidbody2D>(parent).SetIsKinematic(true);
        Orlim::GameObject& child = m_World.MakeObject(Vector3f(3.0f, 0.0f, 0.0f), &Physics2DTestWorld::TransformOf(parent));
        m_World.Add<BoxCollider2D>(child);
        RaycastHit2D hit[1];
        ASSERT_EQ(Manager().Raycast(Vector2f(0, 0), Vector2f(1, 0), 10.0f, ~0, -kInfinity, kInfinity, hit, 1), 1);
        // The collider sits on the child but belongs to the body on the parent, and the body's
        // game object is the one named.
        EXPECT_EQ(Manager().GetGameObjectForRaycastHit(hit[0]), &parent);
        // A hit without a collider has to give null instead of being followed.
        hit[0].collider = nullptr;
        EXPECT_EQ(Manager().GetGameObjectForRaycastHit(hit[0]), nullptr);
    }
}
