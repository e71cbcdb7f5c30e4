/*
 * Covers the intersection tests between boxes, spheres, planes, rays, segments and triangles,
 * mostly with one case just inside a limit and one just outside. Contact without overlap is tested
 * apart, since some functions count it as a hit and others do not. Output arguments are preset to
 * marker values to show when a call leaves them alone. The packed plane test is compared with the
 * plain one on random boxes.
 */
#include <gtest/gtest.h>

#include <vector>
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Random.h"

namespace
{
    // Given as centre and extent, so it runs from -1 to 1 and is 2 wide.
    const AABB kUnitBox(Vector3f::zero, Vector3f::one);

    // Inward planes of the box from -1 to 1 on each axis.
    std::vector<Plane> BoxPlanes()
    {
        // The order is +x, -x, +y, -y, +z, -z. The mask and packing tests rely on it: index 1 is
        // the plane that keeps x <= 1.
        return {Plane(1, 0, 0, 1), Plane(-1, 0, 0, 1), Plane(0, 1, 0, 1), Plane(0, -1, 0, 1), Plane(0, 0, 1, 1), Plane(0, 0, -1, 1)};
    }
}

TEST(Intersection, BoxesAndSpheres)
{
    // Spans x from 1 to 3 and so shares just the face at x = 1 with the unit box.
    const AABB touching(Vector3f(2, 0, 0), Vector3f::one);
    EXPECT_FALSE(IntersectAABBAABB(kUnitBox, touching));
    EXPECT_TRUE(IntersectAABBAABBInclusive(kUnitBox, touching));
    // The min/max overload counts contact as a hit, while the centre and extent overload above
    // does not. Switching between the two types changes the result for touching boxes.
    EXPECT_TRUE(IntersectAABBAABB(MinMaxAABB(kUnitBox), MinMaxAABB(touching)));
    EXPECT_FALSE(IntersectAABBAABB(MinMaxAABB(kUnitBox), MinMaxAABB(AABB(Vector3f(2.01f, 0, 0), Vector3f::one))));

    MinMaxAABB overlap(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
    // On each axis the result is the larger minimum and the smaller maximum. For y that is max(-1,
    // -3) = -1 and min(1, 0) = 0.
    EXPECT_TRUE(IntersectionAABBAABB(MinMaxAABB(kUnitBox), MinMaxAABB(Vector3f(0.5f, -3, 0), Vector3f(4, 0, 0.5f)), &overlap));
    EXPECT_EQ(overlap.m_Min, Vector3f(0.5f, -1, 0));
    EXPECT_EQ(overlap.m_Max, Vector3f(1, 0, 0.5f));
    const MinMaxAABB before = overlap;
    EXPECT_FALSE(IntersectionAABBAABB(MinMaxAABB(kUnitBox), MinMaxAABB(Vector3f(3, 3, 3), Vector3f(4, 4, 4)), &overlap));
    EXPECT_EQ(overlap.m_Min, before.m_Min) << "nothing written on a miss";

    // The centres are 3 apart and the radii add up to 3, so the spheres touch in one point.
    EXPECT_FALSE(IntersectSphereSphere(Sphere(Vector3f::zero, 1), Sphere(Vector3f(3, 0, 0), 2)));
    EXPECT_TRUE(IntersectSphereSphereInclusive(Sphere(Vector3f::zero, 1), Sphere(Vector3f(3, 0, 0), 2)));
    // The sphere reaches from x = 3 down to exactly x = 1, the face of the box.
    EXPECT_FALSE(IntersectAABBSphere(kUnitBox, Sphere(Vector3f(3, 0, 0), 2)));
    EXPECT_TRUE(IntersectAABBSphereInclusive(kUnitBox, Sphere(Vector3f(3, 0, 0), 2)));
    // The nearest point of the box is (1, 1, 0), sqrt(2) or about 1.414 away, just within the
    // radius of 1.5.
    EXPECT_TRUE(IntersectAABBSphere(kUnitBox, Sphere(Vector3f(2, 2, 0), 1.5f)));
}

TEST(Intersection, PlaneMasksAndCounts)
{
    const std::vector<Plane> planes = BoxPlanes();
    const AABB inside(Vector3f(0.5f, 0, 0), Vector3f(0.2f, 0.2f, 0.2f));
    // Spans x from 2.5 to 3.5, so of the six planes index 1 alone rejects it.
    const AABB outsideX(Vector3f(3, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(IntersectAABBFrustumFull(inside, planes.data()));
    EXPECT_FALSE(IntersectAABBFrustumFull(outsideX, planes.data()));
    EXPECT_FALSE(IntersectAABBFrustum(outsideX, planes.data(), 1u << 1));
    // Bits 0 and 2 select x >= -1 and y >= -1, which the box meets. Planes left out of the mask
    // cannot reject it.
    EXPECT_TRUE(IntersectAABBFrustum(outsideX, planes.data(), 1u << 0 | 1u << 2));
    EXPECT_TRUE(IntersectAABBFrustum(outsideX, nullptr, 0)) << "mask 0 reads no plane";
    EXPECT_TRUE(IntersectAABBPlaneBounds(outsideX, planes.data(), 0));
    EXPECT_TRUE(TestPlanesAABB(planes.data(), 0, outsideX));
    EXPECT_FALSE(TestPlanesAABB(planes.data(), 6, outsideX));
    // A count of 1 covers x >= -1 and stops before the plane that would reject the box.
    EXPECT_TRUE(TestPlanesAABB(planes.data(), 1, outsideX));

    // Large plane counts: the plane that rejects the box sits past bit 31.
    std::vector<Plane> many(40, Plane(0, 1, 0, 100));
    many[35] = Plane(-1, 0, 0, 1);
    EXPECT_FALSE(TestPlanesAABB(many.data(), 40, outsideX));
    EXPECT_TRUE(TestPlanesAABB(many.data(), 40, inside));
    // With a count of 32 the plane at index 35 is not looked at, so the box passes.
    EXPECT_TRUE(TestPlanesAABB(many.data(), 32, outsideX));
    // Index 31 is the last plane of a group of 32, the edge where a 32-bit mask is easily built
    // wrong.
    many[31] = Plane(-1, 0, 0, 1);
    EXPECT_FALSE(TestPlanesAABB(many.data(), 32, outsideX));
}

TEST(Intersection, OptimizedPlanesMatchPlainTest)
{
    const std::vector<Plane> planes = BoxPlanes();
    alignas(16) __m128 optimized[8];
    // Six planes are padded to two groups of four. A group takes four registers, one per plane
    // component, which makes 8.
    ASSERT_EQ(PrepareOptimizedPlanes(planes.data(), 6, optimized), 8);
    float lanes[4];
    _mm_storeu_ps(lanes, optimized[4]);
    // Lanes 2 and 3 of the second group repeat the last plane. A repeated plane cannot change the
    // outcome, whereas arbitrary padding could reject boxes.
    EXPECT_EQ(lanes[2], planes[5].normal.x);
    EXPECT_EQ(lanes[3], planes[5].normal.x);
    _mm_storeu_ps(lanes, optimized[6]);
    // Register 6 holds the z components of the second group. Here the value is -1, so this check
    // cannot pass on zeros.
    EXPECT_EQ(lanes[3], planes[5].normal.z);

    // The fixed seed gives the same boxes on each run.
    Rand r(3);
    for (int i = 0; i < 2000; ++i)
    {
        // Centres up to 3 away with extents up to 1 give a mix of boxes inside, across and outside
        // the planes.
        const AABB box(Vector3f(r.GetRange(-3.0f, 3.0f), r.GetRange(-3.0f, 3.0f), r.GetRange(-3.0f, 3.0f)),
                       Vector3f(r.GetFloat(), r.GetFloat(), r.GetFloat()));
        ASSERT_EQ(IntersectAABBPlaneBoundsOptimized(box, optimized, 8), IntersectAABBPlaneBounds(box, planes.data(), 6));
    }
}

TEST(Intersection, PointDistanceToFrustum)
{
    const std::vector<Plane> planes = BoxPlanes();
    EXPECT_EQ(PointDistanceToFrustum(Vector4f(0, 0, 0, 1), planes.data(), 6), 0.0f);
    // The result is 1, the smaller of the two overshoots, and not the straight-line distance to
    // the box, which would be sqrt(10).
    EXPECT_EQ(PointDistanceToFrustum(Vector4f(4, 2, 0, 1), planes.data(), 6), 1.0f) << "outside by 3 and by 1";
    EXPECT_EQ(PointDistanceToFrustum(Vector4f(4, 2, 0, 1), planes.data(), 0), 0.0f);
}

TEST(Intersection, RaysAndSegments)
{
    const Plane ground(0, 1, 0, 0);
    // A marker value: it shows whether a call has written the distance.
    float t = 123.0f;
    EXPECT_TRUE(IntersectRayPlane(Ray(Vector3f(0, 5, 0), Vector3f(0, -1, 0)), ground, &t));
    EXPECT_EQ(t, 5.0f);
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 5, 0), Vector3f(0, 1, 0)), ground, &t));
    EXPECT_EQ(t, -5.0f) << "pointing away still writes the distance";
    t = 123.0f;
    // The ray runs parallel to the plane, so there is no distance to report and t keeps its
    // marker.
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 5, 0), Vector3f(1, 0, 0)), ground, &t));
    EXPECT_EQ(t, 123.0f);

    Vector3f hit;
    // Touching the plane with an end point is a hit, at the start here and at the end in the next
    // call.
    EXPECT_TRUE(IntersectSegmentPlane(Vector3f(0, 0, 0), Vector3f(0, 2, 0), ground, &hit));
    EXPECT_EQ(hit, Vector3f(0, 0, 0));
    EXPECT_TRUE(IntersectSegmentPlane(Vector3f(0, 2, 0), Vector3f(0, 0, 0), ground, &hit));
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 2, 0), Vector3f(0, 1, 0), ground, &hit));
    // From y = -1 to 3 the plane is a quarter of the way along, which gives (1, 0, 0).
    EXPECT_TRUE(IntersectSegmentPlane(Vector3f(1, -1, 0), Vector3f(1, 3, 0), ground, &hit));
    EXPECT_EQ(hit, Vector3f(1, 0, 0));

    float enter, exit;
    EXPECT_TRUE(IntersectRayAABB(Ray(Vector3f::zero, Vector3f::xAxis), kUnitBox, &enter, &exit));
    // The origin is inside the box, so the entry distance is negative. Code using it as a hit
    // distance has to allow for that.
    EXPECT_EQ(enter, -1.0f);
    EXPECT_EQ(exit, 1.0f);
    EXPECT_FALSE(IntersectRayAABB(Ray(Vector3f(5, 0, 0), Vector3f::xAxis), kUnitBox));
    EXPECT_TRUE(IntersectRayAABB(Ray(Vector3f(-5, 0.5f, 0.5f), Vector3f::xAxis), kUnitBox, &enter));
    EXPECT_EQ(enter, 4.0f);
    // The ray has no y component and starts at y = 2, outside the box's range on that axis, so it
    // can never enter.
    EXPECT_FALSE(IntersectRayAABB(Ray(Vector3f(-5, 2, 0), Vector3f::xAxis), kUnitBox));

    const Sphere sphere(Vector3f(0, 0, 5), 1);
    EXPECT_TRUE(IntersectRaySphere(Ray(Vector3f::zero, Vector3f::zAxis), sphere, &enter, &exit));
    EXPECT_NEAR(enter, 4.0f, 1e-6f);
    EXPECT_NEAR(exit, 6.0f, 1e-6f);
    EXPECT_FALSE(IntersectRaySphere(Ray(Vector3f::zero, -Vector3f::zAxis), sphere));
    // Starting inside at z = 5.5, the sphere is entered at -1.5 and left at 0.5.
    EXPECT_TRUE(IntersectRaySphere(Ray(Vector3f(0, 0, 5.5f), Vector3f::zAxis), sphere, &enter, &exit));
    EXPECT_LT(enter, 0.0f);
    EXPECT_GT(exit, 0.0f);

    // The point lies behind the origin, yet the result is 4, its squared distance to the x axis.
    // The ray is treated as an endless line; from the origin it would be 13.
    EXPECT_NEAR(Ray(Vector3f::zero, Vector3f::xAxis).SqrDistToPoint(Vector3f(-3, 2, 0)), 4.0f, 1e-6f);
    Sphere around;
    const Vector3f points[2] = {Vector3f(1, 0, 0), Vector3f(0, 2, 0)};
    // The sphere stays centred at the origin and its radius is the longest vector, 2. It is not
    // the smallest sphere round the two points.
    around.Set(points, 2);
    EXPECT_EQ(around.center, Vector3f::zero);
    EXPECT_EQ(around.radius, 2.0f);
}

TEST(Intersection, RayTriangleBothSidesAndEdges)
{
    const Vector3f a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    struct Case { Ray ray; bool hit; float t; };
    // The cases cover both faces, a point on each of the three edges, a point just past the long
    // edge (0.6 + 0.6 > 1), a ray pointing away and one parallel to the plane.
    const Case kCases[] = {
        {Ray(Vector3f(0.25f, 0.25f, 1), -Vector3f::zAxis), true, 1.0f},
        {Ray(Vector3f(0.25f, 0.25f, -2), Vector3f::zAxis), true, 2.0f},
        {Ray(Vector3f(0, 0.5f, 1), -Vector3f::zAxis), true, 1.0f},
        {Ray(Vector3f(0.5f, 0, 1), -Vector3f::zAxis), true, 1.0f},
        {Ray(Vector3f(0.5f, 0.5f, 1), -Vector3f::zAxis), true, 1.0f},
        {Ray(Vector3f(0.6f, 0.6f, 1), -Vector3f::zAxis), false, 0.0f},
        {Ray(Vector3f(0.25f, 0.25f, 1), Vector3f::zAxis), false, 0.0f},
        {Ray(Vector3f(0.25f, 0.25f, 1), Vector3f::xAxis), false, 0.0f},
    };
    for (const Case& k : kCases)
    {
        float t = -1.0f;
        EXPECT_EQ(IntersectRayTriangle(k.ray, a, b, c, &t), k.hit) << k.ray.origin.x << " " << k.ray.origin.y;
        // The distance is compared for hits alone, so nothing is fixed about t after a miss.
        if (k.hit)
        {
            EXPECT_NEAR(t, k.t, 1e-6f);
        }
        // Swapping two vertices reverses the winding and must not change the answer. The call also
        // leaves out the distance argument.
        EXPECT_EQ(IntersectRayTriangle(k.ray, a, c, b), k.hit);
    }
}

TEST(Intersection, SphereTriangleRegions)
{
    const Vector3f a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
    struct Case { Vector3f center; float radius; bool hit; };
    // Most regions have radii on both sides of the true distance. In the vertex a case the sphere
    // is 1.5 from the lines of both edges but 2.12 from the corner, so with radius 2 a test by
    // edge lines alone would report a false hit.
    const Case kCases[] = {
        {Vector3f(0.5f, 0.5f, 0.9f), 1.0f, true},    // above the interior
        {Vector3f(0.5f, 0.5f, 1.1f), 1.0f, false},
        {Vector3f(-1.5f, -1.5f, 0), 2.0f, false},    // beyond vertex a
        {Vector3f(-1.0f, -1.0f, 0), 1.5f, true},
        {Vector3f(1.0f, -0.9f, 0), 1.0f, true},      // beside edge ab
        {Vector3f(1.0f, -1.1f, 0), 1.0f, false},
        {Vector3f(2.0f, 2.0f, 0), 1.5f, true},       // beside the hypotenuse: distance sqrt(2)
        {Vector3f(2.0f, 2.0f, 0), 1.4f, false},
        {Vector3f(3.0f, -1.0f, 0), 1.5f, true},      // beyond vertex b
        {Vector3f(-0.5f, 1.0f, 0.0f), 0.6f, true},   // beside edge ac
        {Vector3f(-0.7f, 1.0f, 0.0f), 0.6f, false},
    };
    for (const Case& k : kCases)
        EXPECT_EQ(IntersectSphereTriangle(Sphere(k.center, k.radius), a, b, c), k.hit)
            << k.center.x << " " << k.center.y << " " << k.center.z;
}

TEST(Intersection, TransformedBoxAgainstSphere)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    Matrix4x4f uniform;
    // Scaled by 2 and turned by 0.5 radians, the box has half size 2 round x = 10. The first
    // sphere is about 1.07 from it, within its radius of 1.5.
    uniform.SetTRS(Vector3f(10, 0, 0), AxisAngleToQuaternion(Vector3f::zAxis, 0.5f), Vector3f(2, 2, 2));
    EXPECT_EQ(ComputeTransformType(uniform), kScaleUniform);
    EXPECT_TRUE(IntersectTransformedAABBSphere(box, uniform, kScaleUniform, Sphere(Vector3f(13.5f, 0, 0), 1.5f)));
    EXPECT_FALSE(IntersectTransformedAABBSphere(box, uniform, kScaleUniform, Sphere(Vector3f(15.5f, 0, 0), 1.0f)));

    Matrix4x4f none;
    // Moved up by 5, the box ends at y = 6, so a sphere at y = 7 is 1 away, between the two radii.
    none.SetTR(Vector3f(0, 5, 0), Quaternionf::identity());
    EXPECT_TRUE(IntersectTransformedAABBSphere(box, none, kScaleNone, Sphere(Vector3f(0, 7, 0), 1.1f)));
    EXPECT_FALSE(IntersectTransformedAABBSphere(box, none, kScaleNone, Sphere(Vector3f(0, 7, 0), 0.9f)));

    Matrix4x4f stretched;
    stretched.SetTRS(Vector3f::zero, Quaternionf::identity(), Vector3f(4, 1, 1));
    EXPECT_TRUE(IntersectTransformedAABBSphere(box, stretched, kScaleNonUniform, Sphere(Vector3f(4.5f, 0, 0), 0.6f)));
    // The box is stretched along x alone and still ends at y = 1, 1.5 from the centre. Applying
    // the largest scale to all axes would wrongly report a hit.
    EXPECT_FALSE(IntersectTransformedAABBSphere(box, stretched, kScaleNonUniform, Sphere(Vector3f(0, 2.5f, 0), 1.0f)));
    // The whole box is inside the sphere, which has to count as a hit although no surfaces cross.
    EXPECT_TRUE(IntersectTransformedAABBSphere(box, stretched, kScaleNonUniform, Sphere(Vector3f(0.1f, 0, 0), 10.0f)));

    // Sheared: the test along face normals still separates a far sphere and keeps a close one.
    Matrix4x4f sheared = stretched;
    // Adds 2 * y to x, so the corner (1, 1) moves from x = 4 to x = 6. The last sphere is 0.5 from
    // it.
    sheared.Get(0, 1) = 2.0f;
    EXPECT_FALSE(IntersectTransformedAABBSphere(box, sheared, kScaleNonUniform, Sphere(Vector3f(0, 5, 0), 1.0f)));
    EXPECT_TRUE(IntersectTransformedAABBSphere(box, sheared, kScaleNonUniform, Sphere(Vector3f(6.5f, 1, 0), 0.6f)));
}
