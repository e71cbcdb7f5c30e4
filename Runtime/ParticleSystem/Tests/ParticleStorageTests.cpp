/*
 * Checks how particles are stored as separate arrays and exchanged as whole records, then the
 * collision event buffers, the state's clock and the small utilities. Most storage tests fill
 * arrays with particles whose fields derive from an index, so a value read later tells which
 * particle it came from. Optional arrays matter throughout: a field is kept only if its array was
 * switched on before the particle was added.
 */
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/ParticleSystem/Modules/SubModule.h"
#include "Runtime/ParticleSystem/ParticleCollisionEvents.h"
#include "Runtime/ParticleSystem/ParticleSystemParticle.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/ParticleSystem/ParticleSystemUtils.h"

namespace
{
// Nearly every field follows from the id, so mixed-up fields or particles show: id 2 gives size 4,
// rotational speed -2 and start lifetime 3. The id must not be negative, as it is also cast to an
// unsigned seed.
ParticleSystemParticle MakeParticle(float id)
{
    ParticleSystemParticle p = {};
    p.position = Vector3f(id, 0, 0);
    p.velocity = Vector3f(0, id, 0);
    p.animatedVelocity = Vector3f(1, 1, 1);
    p.axisOfRotation = Vector3f(0, 0, id);
    p.rotation = id;
    p.rotationalSpeed = -id;
    p.size = id * 2;
    p.color = ColorRGBA32(1, 2, 3, 4);
    p.randomSeed = uint32_t(id);
    p.lifetime = id;
    p.startLifetime = id + 1;
    p.emitAccumulator[0] = 0.5f;
    p.emitAccumulator[1] = 0.25f;
    return p;
}

void Fill(ParticleSystemParticles& ps, int count)
{
    for (int i = 0; i < count; ++i)
        ps.AddParticle(MakeParticle(float(i)));
}
}

TEST(ParticleStorage, RecordLayoutIsTheScriptsEightyFourBytes)
{
    // The offsets fix the layout that scripts share: the two accumulator floats start at 76 and
    // end the record at 84.
    EXPECT_EQ(ParticleSystemParticles::GetParticleSize(), 84u);
    EXPECT_EQ(offsetof(ParticleSystemParticle, rotation), 48u);
    EXPECT_EQ(offsetof(ParticleSystemParticle, color), 60u);
    EXPECT_EQ(offsetof(ParticleSystemParticle, emitAccumulator), 76u);
}

TEST(ParticleStorage, OptionalArraysStartWithTheirNeutralValues)
{
    ParticleSystemParticles ps;
    Fill(ps, 3);
    // The axis array was off while the particles were added, so the (0, 0, id) axes of the records
    // were dropped and the default must appear instead.
    ps.SetUsesAxisOfRotation();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ps.axisOfRotation[i], Vector3f(0, 1, 0));

    ps.SetUsesEmitAccumulator(2);
    // The 7 is a marker: it must not survive the drop to one accumulator and the return to two.
    ps.emitAccumulator[1][0] = 7.0f;
    ps.SetUsesEmitAccumulator(1);
    EXPECT_EQ(ps.numEmitAccumulators, 1);
    ps.SetUsesEmitAccumulator(2);
    EXPECT_EQ(ps.emitAccumulator[1][0], 0.0f) << "switching back zeroes the second array again";
}

TEST(ParticleStorage, ResizeKeepsCapacityAndKillMovesTheLast)
{
    ParticleSystemParticles ps;
    Fill(ps, 4);
    const size_t capacity = ps.position.capacity();
    ps.array_resize(0);
    EXPECT_EQ(ps.position.capacity(), capacity);
    Fill(ps, 4);
    EXPECT_EQ(ps.position.capacity(), capacity);

    ParticleSystemReadOnlyState roState;
    ParticleSystemState state;
    size_t count = ps.array_size();
    // The count is passed in and lowered by the call. Killing index 1 of 4 moves the last
    // particle, x = 3, into the gap; index 2 is then the last of 3 and nothing needs to move.
    KillParticle(roState, state, ps, 1, count);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(ps.position[1].x, 3.0f);
    KillParticle(roState, state, ps, 2, count);
    EXPECT_EQ(count, 2u) << "killing the last only shortens the count";
}

TEST(ParticleStorage, CopyToRecordsLeavesAbsentRotationalSpeedAlone)
{
    ParticleSystemParticles ps;
    // Both arrays are enabled before filling so that the records' axes and accumulators are kept.
    // Rotational speed stays off, so the 42 written below must still be there after the copy.
    ps.SetUsesAxisOfRotation();
    ps.SetUsesEmitAccumulator(2);
    Fill(ps, 2);
    ParticleSystemParticle out[2];
    out[0].rotationalSpeed = out[1].rotationalSpeed = 42.0f;
    ps.CopyToArrayAOS(out, 2);
    EXPECT_EQ(out[1].rotationalSpeed, 42.0f);
    EXPECT_EQ(out[1].startLifetime, 2.0f);
    EXPECT_EQ(out[1].animatedVelocity, Vector3f::zero) << "added particles start without animated velocity";

    ParticleSystemParticles copy;
    copy.SetUsesAxisOfRotation();
    copy.SetUsesEmitAccumulator(2);
    copy.array_resize(2);
    // Changed from the 0.25 that MakeParticle gives, so the value read back can only have come
    // through this record.
    out[1].emitAccumulator[1] = 0.75f;
    copy.CopyFromArrayAOS(out, 2);
    EXPECT_EQ(copy.axisOfRotation[1], Vector3f(0, 0, 1));
    EXPECT_EQ(copy.emitAccumulator[1][1], 0.75f);
}

TEST(ParticleStorage, BorrowedArraysAreCopiedOnGrowthAndNeverFreed)
{
    ParticleSystemParticles source;
    Fill(source, 3);
    // One block holds all the arrays of three particles. It is declared before the borrower and so
    // outlives it.
    std::vector<unsigned char> buffer(ParticleSystemParticles::GetParticleSize() * 3);
    ParticleSystemParticles borrowed;
    borrowed.array_assign_external(buffer.data(), 3);
    borrowed.array_merge_preallocated(source, 0, false, false);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(borrowed.position.data()), buffer.data());
    EXPECT_FALSE(borrowed.position.owns_data());
    // Five particles do not fit the borrowed room for three, so the arrays move to memory of their
    // own and must bring their contents along.
    borrowed.array_resize(5);
    EXPECT_TRUE(borrowed.position.owns_data());
    EXPECT_EQ(borrowed.position[2].x, 2.0f);
    EXPECT_EQ(borrowed.lifetime[2], 2.0f);
}

TEST(ParticleStorage, LerpBlendsTheMovingAttributes)
{
    ParticleSystemParticles a, b, out;
    Fill(a, 2);
    Fill(b, 2);
    // Particle 1 has x = 1 in a and now 3 in b, so halfway is 2.
    b.position[1] = Vector3f(3, 0, 0);
    ParticleSystemParticles::array_lerp(out, a, b, 0.5f);
    EXPECT_EQ(out.array_size(), 2u);
    EXPECT_EQ(out.position[1].x, 2.0f);
}

TEST(ParticleCollisionEvents, SwapHandsTheEventsToScriptsAndEmptiesTheThreadArray)
{
    CollisionEvents events;
    const int bodies[] = {30, 10, 20, 10};
    for (int body : bodies)
        events.AddEvent(ParticleCollisionEvent{Vector3f::zero, Vector3f::yAxis, Vector3f::one, body + 1, body});
    // Sorting groups the hits by body as 10, 10, 20, 30, and repeated bodies keep their separate
    // events. The count refers to the script side, so it stays 0 until the swap.
    events.SortCollisionEventThreadArray();
    EXPECT_EQ(events.GetCollisionEventCount(), 0u);
    events.SwapCollisionEventArrays();
    ASSERT_EQ(events.GetCollisionEventCount(), 4u);
    EXPECT_EQ(events.GetCollisionEventScriptArray()[0].rigidBodyOrColliderInstanceID, 10);
    EXPECT_EQ(events.GetCollisionEventScriptArray()[3].rigidBodyOrColliderInstanceID, 30);
    EXPECT_TRUE(events.GetCollisionEventThreadArray().empty());
    // No events were added since the last swap, so the scripts must lose the old four instead of
    // seeing them twice.
    events.SwapCollisionEventArrays();
    EXPECT_EQ(events.GetCollisionEventCount(), 0u) << "a frame without hits leaves scripts none";
    events.Clear();
    EXPECT_TRUE(events.GetCollisionEventThreadArray().empty());
}

TEST(ParticleSystemState, ConsistencyClampsAndTickWrapsOncePerCall)
{
    struct Case { float length, speed; float expectedLength, expectedSpeed; };
    const Case kCases[] = {{0.0f, 1.0f, 0.1f, 1.0f}, {1e6f, -1.0f, 100000.0f, 0.0f}, {3.0f, 2.0f, 3.0f, 2.0f}};
    for (const Case& c : kCases)
    {
        ParticleSystemReadOnlyState roState;
        roState.lengthInSec = c.length;
        roState.speed = c.speed;
        roState.startDelay = -1.0f;
        roState.CheckConsistency();
        EXPECT_EQ(roState.lengthInSec, c.expectedLength);
        EXPECT_EQ(roState.speed, c.expectedSpeed);
        EXPECT_EQ(roState.startDelay, 0.0f);
    }

    ParticleSystemReadOnlyState roState;
    roState.lengthInSec = 1.0f;
    ParticleSystemState state;
    state.t = 0.9f;
    // 0.9 + 0.2 passes the period of 1, so one period is taken off and one loop is counted.
    state.Tick(roState, 0.2f);
    EXPECT_NEAR(state.t, 0.1f, 1e-6f);
    EXPECT_EQ(state.numLoops, 1);
    state.t = 0.5f;
    // 0.5 + 2.5 = 3, less a single period, leaves 2, which is still beyond the length.
    state.Tick(roState, 2.5f);
    EXPECT_FLOAT_EQ(state.t, 2.0f) << "a step longer than the period wraps once";
    roState.looping = false;
    state.t = 0.9f;
    // Without looping the time stops at the length instead of wrapping.
    state.Tick(roState, 0.2f);
    EXPECT_EQ(state.t, 1.0f);
}

TEST(ParticleSystemUtils, GlobalSeedsAndSpaceMatrices)
{
    // The seed counter is shared by the whole process, so it is reset first; each read then
    // returns the next number.
    ResetGlobalRandomSeed();
    EXPECT_EQ(GetGlobalRandomSeed(), 4920u);
    EXPECT_EQ(GetGlobalRandomSeed(), 4921u);

    Vector2f range(2.0f, 6.0f);
    float scale, offset;
    // For the range 2 to 6 the scale is 1 / 4 = 0.25 and the offset -2 * 0.25 = -0.5, which maps
    // the ends to 0 and 1.
    CalculateInverseLerpOffsetScale(range, scale, offset);
    EXPECT_FLOAT_EQ(2.0f * scale + offset, 0.0f);
    EXPECT_FLOAT_EQ(6.0f * scale + offset, 1.0f);

    Matrix4x4f localToWorld = Matrix4x4f::identity;
    localToWorld.Get(0, 3) = 5.0f;
    Matrix4x4f m, inverse;
    // The result tells whether a transformation is needed: when both spaces agree it is false and
    // the matrix is the identity.
    EXPECT_FALSE(GetTransformationMatrix(m, true, true, localToWorld));
    EXPECT_EQ(m.Get(0, 3), 0.0f);
    EXPECT_TRUE(GetTransformationMatrix(m, false, true, localToWorld));
    EXPECT_EQ(m.Get(0, 3), -5.0f) << "world-space module values go into the local system";
    EXPECT_TRUE(GetTransformationMatrices(m, inverse, true, false, localToWorld));
    EXPECT_EQ(m.Get(0, 3), 5.0f);
    EXPECT_EQ(inverse.Get(0, 3), -5.0f);
}
