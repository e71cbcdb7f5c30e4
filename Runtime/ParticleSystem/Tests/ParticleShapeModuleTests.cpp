/*
 * Runs shape modules over freshly born particles and checks where they are placed, which way they
 * head and how fast. The helpers form a short pipeline: one fixes the seed and the common
 * settings, one builds the particles, and one passes them through Start and hands them back. Later
 * tests leave that path to check the procedural bounds, the clamping of settings and the reading
 * of older stored records. Because the seed is fixed, two modules configured alike draw the same
 * random numbers, so their particles can be compared index by index.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/ParticleSystem/Modules/ShapeModule.h"
#include "Runtime/ParticleSystem/ParticleSystemParticle.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
const size_t kCount = 400;

// Particles as the initial module leaves them: at the emitter's origin, moving along
// the emit matrix's +z at speed 2.
ParticleSystemParticles Born(const Matrix4x4f& matrix, size_t count = kCount)
{
    ParticleSystemParticles ps;
    ps.array_resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        ps.position[i] = matrix.GetPosition();
        // MultiplyVector3 applies the rotation without the translation, so a moved emitter changes
        // the birth position but not the velocity.
        ps.velocity[i] = matrix.MultiplyVector3(Vector3f::zAxis) * 2.0f;
    }
    return ps;
}

// The limits in the tests are written for radius 2. Arc, length, box size and random direction
// keep the module's defaults, so a test that depends on them sets them after this call.
void Configure(ShapeModule& shape, int type, float angle = 25.0f)
{
    shape.GetRandom().SetSeed(5);
    shape.SetType(type);
    shape.SetAngle(angle);
    shape.SetRadius(2.0f);
}

// The same matrix goes to Born and to Start, because the particles must already sit at the origin
// and on the axis that Start works from. The scale travels separately, through the state.
ParticleSystemParticles Emit(ShapeModule& shape, const Matrix4x4f& matrix = Matrix4x4f::identity, const Vector3f& scale = Vector3f::one)
{
    ParticleSystemReadOnlyState roState;
    ParticleSystemState state;
    state.emitterScale = scale;
    ParticleSystemParticles ps = Born(matrix);
    shape.Start(roState, state, ps, matrix, 0, 0.0f);
    return ps;
}
}

TEST(ShapeModule, EveryKindPlacesOnItsShapeAndKeepsTheSpeed)
{
    struct Case { int type; float minRadius, maxRadius; bool zNonNegative, flat; };
    // Equal minimum and maximum radii pin a surface or rim kind to exactly that distance; volume
    // kinds may fall anywhere from the centre outwards.
    const Case kCases[] = {
        {kShapeSphereVolume, 0.0f, 2.0f, false, false},
        {kShapeSphereSurface, 2.0f, 2.0f, false, false},
        {kShapeHemisphereVolume, 0.0f, 2.0f, true, false},
        {kShapeHemisphereSurface, 2.0f, 2.0f, true, false},
        {kShapeConeBase, 0.0f, 2.0f, true, true},
        {kShapeConeBaseRim, 2.0f, 2.0f, true, true},
        {kShapeCircle, 0.0f, 2.0f, true, true},
        {kShapeCircleEdge, 2.0f, 2.0f, true, true},
    };
    for (const Case& c : kCases)
    {
        ShapeModule shape;
    Configure(shape, c.type);
        const ParticleSystemParticles ps = Emit(shape);
        for (size_t i = 0; i < kCount; ++i)
        {
            const float r = Magnitude(ps.position[i]);
            ASSERT_GE(r, c.minRadius - 1e-4f) << c.type;
            ASSERT_LE(r, c.maxRadius + 1e-4f) << c.type;
            if (c.flat)
            {
                ASSERT_EQ(ps.position[i].z, 0.0f) << c.type;
            }
            // This depends on the order of the shape constants: kShapeCircle and whatever is
            // numbered after it are left out of the velocity check, even where their row says
            // true.
            if (c.zNonNegative && c.type < kShapeCircle)
            {
                ASSERT_GE(ps.velocity[i].z, 0.0f) << c.type;
            }
            ASSERT_NEAR(Magnitude(ps.velocity[i]), 2.0f, 1e-4f) << c.type;
        }
    }

    // A line lies along x and sends its particles along +y, not along the +z they were born with,
    // so it needs checks of its own.
    ShapeModule line;
    Configure(line, kShapeLine);
    const ParticleSystemParticles onLine = Emit(line);
    for (size_t i = 0; i < kCount; ++i)
    {
        ASSERT_LE(std::fabs(onLine.position[i].x), 2.0f);
        ASSERT_EQ(onLine.position[i].y, 0.0f);
        ASSERT_EQ(onLine.velocity[i], Vector3f(0, 2, 0));
    }
}

TEST(ShapeModule, AngleZeroSendsEveryConeKindAlongTheAxis)
{
    for (int type : {kShapeConeBase, kShapeConeBaseRim, kShapeConeVolume, kShapeConeSurface})
    {
        ShapeModule shape;
    Configure(shape, type, 0.0f);
        // Only kinds that place particles along the cone's height can use the length; the base
        // kinds also satisfy the 0 to 3 range because they stay at z 0.
        shape.SetLength(3.0f);
        const ParticleSystemParticles ps = Emit(shape);
        for (size_t i = 0; i < kCount; ++i)
        {
            ASSERT_NEAR(ps.velocity[i].x, 0.0f, 1e-6f) << type;
            ASSERT_NEAR(ps.velocity[i].y, 0.0f, 1e-6f) << type;
            ASSERT_NEAR(ps.velocity[i].z, 2.0f, 1e-6f) << type;
            ASSERT_GE(ps.position[i].z, 0.0f);
            ASSERT_LE(ps.position[i].z, 3.0f + 1e-5f);
        }
    }
    // At 90 degrees the rim sends its particles sideways.
    ShapeModule rim;
    Configure(rim, kShapeConeBaseRim, 90.0f);
    const ParticleSystemParticles ps = Emit(rim);
    EXPECT_NEAR(ps.velocity[0].z, 0.0f, 1e-6f);
}

TEST(ShapeModule, ConeBaseSpreadsByTheDistanceFromTheAxis)
{
    ShapeModule shape;
    Configure(shape, kShapeConeBase, 30.0f);
    const ParticleSystemParticles ps = Emit(shape);
    const float tanAlpha = std::tan(30.0f / 180.0f * 3.14159265f);
    for (size_t i = 0; i < kCount; ++i)
    {
        // Sideways over forward grows with the distance from the axis, up to the cone's angle at the rim.
        const float d = Magnitude(Vector3f(ps.position[i].x, ps.position[i].y, 0.0f)) / 2.0f;
        const float sideways = Magnitude(Vector3f(ps.velocity[i].x, ps.velocity[i].y, 0.0f));
        // With radius 2 and angle 30, a particle at distance 1 has d = 0.5 and a ratio near 0.289;
        // one on the rim has d = 1 and the full tangent, near 0.577.
        ASSERT_NEAR(sideways / ps.velocity[i].z, d * tanAlpha, 1e-4f);
    }
}

TEST(ShapeModule, ArcOfNinetyKeepsCirclesInTheFirstQuarter)
{
    for (int type : {kShapeCircle, kShapeCircleEdge})
    {
        ShapeModule shape;
    Configure(shape, type);
        shape.SetArc(90.0f);
        const ParticleSystemParticles ps = Emit(shape);
        for (size_t i = 0; i < kCount; ++i)
        {
            // The small negative margin allows for rounding at the ends of the arc, where a sine
            // or cosine that should be 0 can come out just below it.
            ASSERT_GE(ps.position[i].x, -1e-6f) << type;
            ASSERT_GE(ps.position[i].y, -1e-6f) << type;
        }
    }
}

TEST(ShapeModule, EmptyBoxEmitsAtTheOriginAlongTheEmittersAxisAndScaleStretchesOnlyPositions)
{
    Matrix4x4f matrix;
    // A quarter turn about y carries +z onto +x, so the speed of 2 must show up in velocity.x.
    matrix.SetTR(Vector3f(1, 2, 3), AxisAngleToQuaternion(Vector3f::yAxis, 3.14159265f * 0.5f));
    ShapeModule box;
    Configure(box, kShapeBoxVolume);
    // A box without extent leaves no room for a random offset, so the positions can be compared
    // exactly with the matrix's translation.
    box.SetBoxSize(Vector3f::zero);
    const ParticleSystemParticles ps = Emit(box, matrix);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(ps.position[i], Vector3f(1, 2, 3));
        EXPECT_NEAR(ps.velocity[i].x, 2.0f, 1e-5f);
        EXPECT_NEAR(ps.velocity[i].z, 0.0f, 1e-5f);
    }

    ShapeModule plain;
    Configure(plain, kShapeSphereSurface);
    ShapeModule stretched;
    Configure(stretched, kShapeSphereSurface);
    const ParticleSystemParticles a = Emit(plain);
    const ParticleSystemParticles b = Emit(stretched, Matrix4x4f::identity, Vector3f(3, 1, 1));
    // Both modules start from the same seed, so particle i of one matches particle i of the other
    // and differs only by the stretch in x.
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(b.position[i].x, 3.0f * a.position[i].x, 1e-5f);
        EXPECT_EQ(b.position[i].y, a.position[i].y);
        EXPECT_EQ(b.velocity[i], a.velocity[i]) << "directions and speeds are not scaled";
    }
}

TEST(ShapeModule, RandomDirectionGoesEverywhereExceptForCones)
{
    ShapeModule line;
    Configure(line, kShapeLine);
    line.SetRandomDirection(true);
    const ParticleSystemParticles ps = Emit(line);
    bool down = false, back = false;
    for (size_t i = 0; i < kCount; ++i)
    {
        // Without random direction a line's velocity is (0, 2, 0), so neither flag could be set.
        // The threshold of -1 is half the speed, which directions spread over the whole sphere
        // pass about one time in four.
        down = down || ps.velocity[i].y < -1.0f;
        back = back || ps.velocity[i].z < -1.0f;
    }
    EXPECT_TRUE(down && back);

    ShapeModule cone;
    Configure(cone, kShapeConeBase, 20.0f);
    cone.SetRandomDirection(true);
    const ParticleSystemParticles inCone = Emit(cone);
    // Within 20 degrees of the axis the forward part of speed 2 is at least 2 * cos 20, about
    // 1.879, so random direction must not widen the cone.
    for (size_t i = 0; i < kCount; ++i)
        ASSERT_GE(inCone.velocity[i].z, 2.0f * std::cos(20.0f / 180.0f * 3.14159265f) - 1e-4f);
}

TEST(ShapeModule, AxesOfRotationAreSideways)
{
    ShapeModule shape;
    Configure(shape, kShapeSphereSurface);
    ParticleSystemReadOnlyState roState;
    ParticleSystemState state;
    ParticleSystemParticles ps = Born(Matrix4x4f::identity);
    // The axis array is optional and has to be switched on before Start can fill it, which is why
    // this test does not go through Emit.
    ps.SetUsesAxisOfRotation();
    shape.Start(roState, state, ps, Matrix4x4f::identity, 0, 0.0f);
    for (size_t i = 0; i < kCount; ++i)
    {
        ASSERT_NEAR(Magnitude(ps.axisOfRotation[i]), 1.0f, 1e-4f);
        ASSERT_EQ(ps.axisOfRotation[i].z, 0.0f);
    }
}

TEST(ShapeModule, ProceduralBoundsHoldTheShapeAndTheTravel)
{
    struct Case { int type; bool randomDirection; Vector3f min, max; };
    // Radius 2, angle 30, length 5, travel 1 .. 4, scale (1, 1, 2).
    const float s = 0.5f;
    // Scale stretches the shape but not the travel: the sphere reaches 2 + 4 = 6 in x and 2 * 2 +
    // 4 = 8 in z. A box moves only forward, so just its far z side grows, from 1 to 5. The cone
    // widens by 4 * sin 30 = 2, and the line has a margin of 0.1 that z scales to 0.2.
    const Case kCases[] = {
        {kShapeSphereSurface, false, Vector3f(-6, -6, -8), Vector3f(6, 6, 8)},
        {kShapeBoxVolume, false, Vector3f(-0.5f, -0.5f, -1), Vector3f(0.5f, 0.5f, 5)},
        {kShapeConeBase, false, Vector3f(-2 - 4 * s, -2 - 4 * s, 0), Vector3f(2 + 4 * s, 2 + 4 * s, 4)},
        {kShapeLine, false, Vector3f(-2, -0.1f, -0.2f), Vector3f(2, 4.1f, 0.2f)},
        {kShapeLine, true, Vector3f(-6, -4.1f, -4.2f), Vector3f(6, 4.1f, 4.2f)},
    };
    for (const Case& c : kCases)
    {
        ShapeModule shape;
    Configure(shape, c.type, 30.0f);
        shape.SetRandomDirection(c.randomDirection);
        // The box starts far away from every expected result, so bounds that were merely extended
        // instead of replaced would fail.
        MinMaxAABB box(Vector3f(100, 100, 100), Vector3f(100, 100, 100));
        shape.CalculateProceduralBounds(box, Vector3f(1, 1, 2), Vector2f(1.0f, 4.0f));
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(box.m_Min[axis], c.min[axis], 1e-4f) << c.type << " axis " << axis;
            EXPECT_NEAR(box.m_Max[axis], c.max[axis], 1e-4f) << c.type << " axis " << axis;
        }
    }
}

TEST(ShapeModule, StoredRecordIsCheckedAndVersionOneConeBasesReadWithRandomDirection)
{
    ShapeModule shape;
    shape.SetType(kShapeConeBase);
    shape.SetRadius(0.0f);
    shape.SetAngle(120.0f);
    shape.SetArc(-5.0f);
    shape.SetBoxSize(Vector3f(-1, 2, 3));
    // Each value set above lies outside its range except the box's y and z, which must come
    // through unchanged while the negative x becomes 0.
    shape.CheckConsistency();
    EXPECT_EQ(shape.GetRadius(), 0.01f);
    EXPECT_EQ(shape.GetAngle(), 90.0f);
    EXPECT_EQ(shape.GetArc(), 0.0f);
    EXPECT_EQ(shape.GetBoxSize(), Vector3f(0, 2, 3));

    struct Case { int version, type; bool expected; };
    // Only the pairing of version 1 with a cone base turns random direction on; the other two rows
    // show that neither the version nor the type is enough alone.
    const Case kCases[] = {{1, kShapeConeBase, true}, {2, kShapeConeBase, false}, {1, kShapeSphereVolume, false}};
    for (const Case& c : kCases)
    {
        ShapeModule stored;
        stored.SetType(c.type);
        TypeTree tree;
        GenerateTree(stored, tree);
        // The bytes are written in the current layout; changing the version on the root node alone
        // makes the reader treat them as an older record.
        tree.GetNode(0).m_Version = int16_t(c.version);
        const Bytes data = WriteStream<false>(stored);
        ShapeModule read;
        ASSERT_TRUE(SafeRead(read, tree, data));
        EXPECT_EQ(read.GetType(), c.type);
        EXPECT_EQ(read.GetRandomDirection(), c.expected) << c.version << " " << c.type;
    }
}
