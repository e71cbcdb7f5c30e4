// The per-frame operations of the animation core on a 55-node humanoid: muscles to
// skeleton and back, local to global, a 3-source blend of 100 values, and a whole
// value array copy beside memcpy of the same bytes (target: ratio at most 2). Every
// timed loop must make no heap allocation: the libc allocator calls and the engine's
// live blocks are counted around them (target 0 for both). Clip playback: 200
// streamed and 100 dense curves played forward at 60 fps for 10 s, in ns per curve
// and sample beside a plain loop evaluating as many cubics from a flat array
// (target: ratio at most 1.5); retargeting and the full-body IK per humanoid.
// Controllers: 10^3 generic characters with two layers, layer 0 a 1D tree over two
// 50-curve clips, in µs per character for the state machines, the layers and the
// root motion on one thread, beside sampling the same clips bare (target: ratio at
// most 2, no allocation).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Benchmarks/BenchmarkSupport.h"
#include "Benchmarks/LibcAllocationCounter.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Testing/KinetraCharacter.h"
#include "Runtime/Testing/KinetraClip.h"
#include "Runtime/Testing/KinetraHumanoid.h"
#include "Runtime/kinetra/animation/clip.h"
#include "Runtime/kinetra/animation/motionoutput.h"
#include "Runtime/kinetra/animation/muscleclip.h"
#include "Runtime/kinetra/generic/valuearray.h"
#include "Runtime/kinetra/human/human.h"
#include "Runtime/kinetra/skeleton/skeleton.h"

namespace
{
using namespace kinetra;

// Result of one Time call. The three numbers have different scopes: ns is for a single call in the
// fastest run, while the two heap counts cover the five runs together and are not divided by the
// number of calls.
struct Measure
{
    double ns;
    long libc;
    // Net change in live blocks, so a block taken and given back inside the loop leaves 0 here; a
    // positive value means blocks were still held when the runs ended.
    long engine;
};

// ns per call of body over the best of five runs of calls calls each.
template<class Body>
Measure Time(int calls, Body body)
{
    // A tenth of the calls run first, untimed and uncounted, so one-time set-up inside body and
    // cold caches stay out of the figures. Below 10 calls the integer division gives no warm-up.
    // In total body runs calls / 10 + 5 * calls times, a sum the controller check in main depends
    // on.
    for (int i = 0; i < calls / 10; ++i)
        body(i);
    // 1e30 is larger than a real timing, so the first run replaces it.
    Measure result = {1e30, 0, 0};
    // Read after the warm-up, so blocks that body creates once and keeps are not charged to the
    // timed runs.
    const long engineBefore = LiveAllocations();
    g_LibcAllocations = 0;
    for (int run = 0; run < 5; ++run)
    {
        // Counting is switched on before the first clock read and off after the second, so neither
        // switch is part of the measured time.
        g_Counting = true;
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        // The index starts again at 0 in each run, so a body that derives its input from i repeats
        // the same sequence five times.
        for (int i = 0; i < calls; ++i)
            body(i);
        const BenchmarkClock::time_point end = BenchmarkClock::now();
        g_Counting = false;
        const double ns = NanosecondsPer(start, end, calls);
        // The minimum is kept rather than the mean, because interruptions by other work on the
        // machine can only add time to a run.
        if (ns < result.ns)
            result.ns = ns;
    }
    result.libc = g_LibcAllocations.load();
    result.engine = LiveAllocations() - engineBefore;
    return result;
}

void Print(const char* what, const Measure& m)
{
    // The %+ld prints the sign of the engine count, which tells blocks left behind from blocks
    // released.
    std::printf("  %-44s %9.1f ns   heap allocations: libc %ld, engine blocks %+ld\n", what, m.ns, m.libc, m.engine);
}

// Timed bodies store part of their result here. A volatile write must be carried out, so the
// compiler cannot drop the work that the stored value depends on.
volatile float g_Sink;

// Compares the four components, w included, with the bound itself counting as equal. A tolerance
// of 0 asks for equal values, and a NaN on either side makes the result false.
bool SameFloat4(const ::math::float4& a, const ::math::float4& b, float tolerance)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance && std::fabs(a.w - b.w) <= tolerance;
}

// Walks the node count of a, so b must have at least as many nodes. With the default tolerance the
// poses must match exactly, which suits results computed twice from identical input.
bool SamePose(const skeleton::SkeletonPose* a, const skeleton::SkeletonPose* b, float tolerance = 0.0f)
{
    for (uint32_t i = 0; i < a->m_Count; ++i)
        if (!SameFloat4(a->m_X[i].t, b->m_X[i].t, tolerance) || !SameFloat4(a->m_X[i].q, b->m_X[i].q, tolerance) ||
            !SameFloat4(a->m_X[i].s, b->m_X[i].s, tolerance))
            return false;
    return true;
}

// Compares the position, quaternion, scale and float parts exactly. The counts come from a, so
// both arrays should be built from the same layout.
bool SameValues(const ValueArray* a, const ValueArray* b)
{
    for (uint32_t i = 0; i < a->m_PositionCount; ++i)
        if (!SameFloat4(a->m_PositionValues[i], b->m_PositionValues[i], 0.0f))
            return false;
    for (uint32_t i = 0; i < a->m_QuaternionCount; ++i)
        if (!SameFloat4(a->m_QuaternionValues[i], b->m_QuaternionValues[i], 0.0f))
            return false;
    for (uint32_t i = 0; i < a->m_ScaleCount; ++i)
        if (!SameFloat4(a->m_ScaleValues[i], b->m_ScaleValues[i], 0.0f))
            return false;
    for (uint32_t i = 0; i < a->m_FloatCount; ++i)
        if (a->m_FloatValues[i] != b->m_FloatValues[i])
            return false;
    return true;
}

// Fills the four parts with -7, a marker the benchmark's inputs do not contain. An operation that
// writes nothing then leaves -7 behind and fails the check after its loop, instead of passing on
// values from an earlier step.
void ClearValues(ValueArray* values)
{
    for (uint32_t i = 0; i < values->m_PositionCount; ++i)
        values->m_PositionValues[i] = ::math::float4(-7, -7, -7, -7);
    for (uint32_t i = 0; i < values->m_QuaternionCount; ++i)
        values->m_QuaternionValues[i] = ::math::float4(-7, -7, -7, -7);
    for (uint32_t i = 0; i < values->m_ScaleCount; ++i)
        values->m_ScaleValues[i] = ::math::float4(-7, -7, -7, -7);
    for (uint32_t i = 0; i < values->m_FloatCount; ++i)
        values->m_FloatValues[i] = -7.0f;
}
}

int main()
{
    // The block that follows holds the allocator and whatever is built from it, so their
    // destructors have run by the time RuntimeCleanup is called.
    RuntimeInitialize();
    {
        memory::KinetraAllocator allocator(kMemAnimation);
        kinetratest::TPoseHumanoid humanoid(allocator);
        const human::Human* human = humanoid.human;
        skeleton::SkeletonPose* local = skeleton::CreateSkeletonPose(humanoid.skeleton, allocator);
        skeleton::SkeletonPose* global = skeleton::CreateSkeletonPose(humanoid.skeleton, allocator);
        skeleton::SkeletonPoseCopy(humanoid.restPose, local);
        human::HumanPose pose;
        // Muscles spread between -0.5 and 0.5, so the body is bent away from its rest pose and the
        // later comparisons against restPose can tell the two apart.
        for (int i = 0; i < human::kLastDoF; ++i)
            pose.m_DoFArray[i] = 0.5f * std::sin(float(i));
        for (int i = 0; i < hand::s_DoFCount; ++i)
            pose.m_LeftHandPose.m_DoFArray[i] = pose.m_RightHandPose.m_DoFArray[i] = 0.3f * std::cos(float(i));

        std::printf("Kinetra core on a %u-node humanoid (ns per call, lower is better)\n", humanoid.skeleton->m_Count);
        // The counter itself must see an allocation made inside a timed loop.
        const Measure probe = Time(10, [&](int) {
            void* block = std::malloc(64);
            g_Sink = float(reinterpret_cast<uintptr_t>(block) & 1);
            std::free(block);
        });
        std::printf("  (counter check: a loop that allocates shows libc %ld)\n", probe.libc);
        // Without this check a counter that was not hooked up would report 0 for each loop below,
        // which looks the same as meeting the target.
        RequireWork(probe.libc > 0, "the allocation counter did not see a loop's allocations");
        // Each timed operation's last output is what the same operation makes afresh from the
        // same input; and not what was there before it ran.
        skeleton::SkeletonPose* fresh = skeleton::CreateSkeletonPose(humanoid.skeleton, allocator);
        // Each call nudges one muscle by 1e-7, so the input is never the same twice in a row, yet
        // the 102000 calls add only about 0.01 spread over the muscles. The lambda changes pose
        // itself, so after the loop pose holds exactly the input of the last call.
        Print("Human2SkeletonPose (body and both hands)", Time(20000, [&](int i) {
            pose.m_DoFArray[i % human::kLastDoF] += 1e-7f;
            human::Human2SkeletonPose(human, &pose, local);
        }));
        skeleton::SkeletonPoseCopy(humanoid.restPose, fresh);
        // Recomputes from the muscles the last timed call used, which is why the comparison with
        // local can be exact. The second half of the check rejects a call that left the rest pose
        // standing.
        human::Human2SkeletonPose(human, &pose, fresh);
        RequireWork(SamePose(local, fresh) && !SamePose(local, humanoid.restPose), "Human2SkeletonPose did not leave the muscles' pose");
        human::HumanPose read;
        // Reads back the pose the previous benchmark left in local, so the two loops have to stay
        // in this order.
        Print("Skeleton2HumanPose (body and both hands)", Time(20000, [&](int) {
            human::Skeleton2HumanPose(human, local, &read);
            g_Sink = read.m_DoFArray[7];
        }));
        human::HumanPose readAgain;
        human::Skeleton2HumanPose(human, local, &readAgain);
        // The bytes of the body muscles must agree between the two reads. Muscle 7 was set to 0.5
        // * sin(7), about 0.33, so a zero there means that nothing was read.
        RequireWork(std::memcmp(read.m_DoFArray, readAgain.m_DoFArray, sizeof(read.m_DoFArray)) == 0 && read.m_DoFArray[7] != 0.0f,
                    "Skeleton2HumanPose did not leave the skeleton's muscles");
        // Node 54 is the last of the 55, so the stored value comes from the far end of the pose.
        Print("SkeletonPoseComputeGlobal (whole pose)", Time(100000, [&](int) {
            skeleton::SkeletonPoseComputeGlobal(humanoid.skeleton, local, global);
            g_Sink = global->m_X[54].t.x;
        }));
        skeleton::SkeletonPoseComputeGlobal(humanoid.skeleton, local, fresh);
        // Global must also differ from local; otherwise a plain copy of the input would pass.
        RequireWork(SamePose(global, fresh) && !SamePose(global, local), "SkeletonPoseComputeGlobal did not leave the global pose");

        // 100 values: 25 positions, 25 rotations, 25 scales, 25 floats.
        uint32_t types[100];
        // The value types come in four runs of 25: index 30 is a rotation and index 60 a scale,
        // for example.
        for (int i = 0; i < 100; ++i)
            types[i] = i < 25 ? kValueTypePosition : i < 50 ? kValueTypeRotation : i < 75 ? kValueTypeScale : kValueTypeFloat;
        // Sources, defaults, output and mask are made from this one layout, so an index means the
        // same value in each of them.
        ValueArrayConstant* layout = CreateValueArrayConstant(types, 100, allocator);
        ValueArray* sources[3] = {CreateValueArray(layout, allocator), CreateValueArray(layout, allocator), CreateValueArray(layout, allocator)};
        ValueArray* defaults = CreateValueArray(layout, allocator);
        ValueArray* output = CreateValueArray(layout, allocator);
        ValueArrayMask* mask = CreateValueArrayMask(layout, allocator);
        SetValueMask(mask, true);
        for (int j = 0; j < 3; ++j)
            for (uint32_t i = 0; i < 25; ++i)
            {
                // Position y and the floats depend on j, so the three sources differ and a blend
                // that used only one of them would give another result. Float 3, for instance, is
                // 3, 4 and 5 in the three sources.
                sources[j]->m_PositionValues[i] = ::math::float4(float(i), float(j), 1, 0);
                sources[j]->m_QuaternionValues[i] = ::math::normalizeFast(::math::float4(0.1f * float(j), 0.2f, 0.05f * float(i), 1));
                sources[j]->m_FloatValues[i] = float(i + j);
            }
        // The weights add up to 0.9 rather than 1, so the sources do not fill the whole blend.
        const float weights[3] = {0.2f, 0.3f, 0.4f};
        const ValueArray* const blendSources[3] = {sources[0], sources[1], sources[2]};
        ClearValues(output);
        Print("ValueArrayBlend (3 sources, 100 values)", Time(100000, [&](int) {
            ValueArrayBlend(defaults, output, blendSources, weights, 3, mask);
            g_Sink = output->m_FloatValues[3];
        }));
        ValueArray* blended = CreateValueArray(layout, allocator);
        ValueArrayBlend(defaults, blended, blendSources, weights, 3, mask);
        // The marker test on float 3 is needed as well as the comparison: its inputs are 3, 4 and
        // 5, so -7 can only be left over from ClearValues.
        RequireWork(SameValues(output, blended) && output->m_FloatValues[3] != -7.0f, "ValueArrayBlend did not leave the blend");
        DestroyValueArray(blended, allocator);

        // The anchor copies the same bytes, part by part, with memcpy of sizes known
        // only at run time, as the copy's are.
        ClearValues(output);
        // Source 1 was filled with its own values, so the check after the loop can tell it from
        // the marker and from the other sources. The result is kept in a variable because the
        // ratio below needs it.
        const Measure copy = Time(1000000, [&](int) {
            ValueArrayCopy(sources[1], output);
            g_Sink = output->m_FloatValues[5];
        });
        RequireWork(SameValues(output, sources[1]), "ValueArrayCopy did not copy the values");
        // Cleared again because output already equals source 1 after the copy; without this the
        // anchor's check would pass even if memcpy moved nothing.
        ClearValues(output);
        const ValueArray* from = sources[1];
        const Measure anchor = Time(1000000, [&](int) {
            // Get() yields the plain address behind each part. With 25 entries a part and 16 bytes
            // a float4, one call moves 3 * 400 + 100 = 1300 bytes in four pieces.
            std::memcpy(output->m_PositionValues.Get(), from->m_PositionValues.Get(), from->m_PositionCount * sizeof(::math::float4));
            std::memcpy(output->m_QuaternionValues.Get(), from->m_QuaternionValues.Get(), from->m_QuaternionCount * sizeof(::math::float4));
            std::memcpy(output->m_ScaleValues.Get(), from->m_ScaleValues.Get(), from->m_ScaleCount * sizeof(::math::float4));
            std::memcpy(output->m_FloatValues.Get(), from->m_FloatValues.Get(), from->m_FloatCount * sizeof(float));
            g_Sink = output->m_FloatValues[5];
        });
        RequireWork(SameValues(output, sources[1]), "the memcpy anchor did not copy the values");
        Print("ValueArrayCopy (100 values)", copy);
        Print("memcpy of the same bytes (anchor)", anchor);
        std::printf("  ValueArrayCopy / memcpy ratio %.2f (target at most 2)\n", copy.ns / anchor.ns);

        // Humanoid solve: muscles to the placed skeleton, then a hand goal and a look-at.
        skeleton::SkeletonPose* scratch = skeleton::CreateSkeletonPose(humanoid.skeleton, allocator);
        human::HumanPose played;
        // A root moved to (1, 0, 2) and turned by about 45 degrees around y, so that placing the
        // skeleton takes real work and is not an identity transform.
        const ::math::xform rootX(::math::float4(1, 0, 2, 0), ::math::float4(0, 0.38f, 0, 0.92f), ::math::float4(1, 1, 1, 1));
        Print("RetargetTo (body, both hands, root and goals)", Time(20000, [&](int i) {
            pose.m_DoFArray[i % human::kLastDoF] += 1e-7f;
            human::RetargetTo(human, &pose, nullptr, rootX, &played, local, global);
            g_Sink = local->m_X[3].q.x;
        }));
        {
            skeleton::SkeletonPose* freshGlobal = skeleton::CreateSkeletonPose(humanoid.skeleton, allocator);
            human::HumanPose playedAgain;
            skeleton::SkeletonPoseCopy(humanoid.restPose, fresh);
            human::RetargetTo(human, &pose, nullptr, rootX, &playedAgain, fresh, freshGlobal);
            // Unlike the checks above, this one allows a difference of 1e-5 per component, as
            // local came to the loop with an earlier pose in it while fresh starts from the rest
            // pose.
            RequireWork(SamePose(local, fresh, 1e-5f) && SamePose(global, freshGlobal, 1e-5f) && !SamePose(local, humanoid.restPose),
                        "RetargetTo did not leave the retargeted pose");
            skeleton::DestroySkeletonPose(freshGlobal, allocator);
        }
        // Only the left hand goal and the look-at are set here; the other goals stay as
        // HumanPose's constructor leaves them.
        human::HumanPose goals;
        goals.m_GoalArray[human::kLeftHandGoal].m_X.t = ::math::float4(-0.5f, 1.2f, 0.2f, 0);
        goals.m_GoalArray[human::kLeftHandGoal].m_WeightT = 1.0f;
        goals.m_GoalArray[human::kLeftHandGoal].m_WeightR = 0.5f;
        goals.m_LookAtPosition = ::math::float4(1, 1.6f, 2, 0);
        goals.m_LookAtWeight = ::math::float4(0.5f, 0.5f, 1, 1);
        Print("FullBodySolve (one hand goal and a look-at)", Time(20000, [&](int) {
            // The solve works in place on local and global, so both are restored before each call;
            // otherwise a call would start from an already solved pose. The printed time therefore
            // includes one pose copy and one local-to-global pass.
            skeleton::SkeletonPoseCopy(humanoid.restPose, local);
            skeleton::SkeletonPoseComputeGlobal(humanoid.skeleton, local, global);
            human::FullBodySolve(human, &goals, local, global, scratch);
            g_Sink = local->m_X[20].q.y;
        }));
        {
            skeleton::SkeletonPose* freshGlobal = skeleton::CreateSkeletonPose(humanoid.skeleton, allocator);
            skeleton::SkeletonPoseCopy(humanoid.restPose, fresh);
            skeleton::SkeletonPoseComputeGlobal(humanoid.skeleton, fresh, freshGlobal);
            human::FullBodySolve(human, &goals, fresh, freshGlobal, scratch);
            RequireWork(SamePose(local, fresh, 1e-5f) && !SamePose(local, humanoid.restPose), "FullBodySolve did not leave the solved pose");
            skeleton::DestroySkeletonPose(freshGlobal, allocator);
        }
        // Works on the pose the last full-body solve left in local. Nothing restores it between
        // calls, so each call takes up the result of the one before.
        Print("TwistSolve", Time(20000, [&](int) {
            human::TwistSolve(human, local, scratch);
            g_Sink = local->m_X[20].q.y;
        }));

        {
            // 200 streamed curves keyed at irregular times (0.1 to 0.3 s apart) and
            // 100 dense curves sampled at 30 fps, over 10 s.
            const int kStreamed = 200, kDense = 100, kFrames = 600;
            const float kLength = 10.0f;
            kinetratest::ClipContents contents;
            for (int c = 0; c < kStreamed; ++c)
            {
                std::vector<kinetratest::CubicKey> keys;
                float t = 0.0f;
                // The time is tested before a key is added, so the keys of a curve stay below
                // kLength and the first is at 0.
                for (int k = 0; t < kLength; ++k)
                {
                    keys.push_back({t, 0.01f * float(c % 7), -0.02f, 0.3f, std::sin(float(c + k))});
                    // The remainder runs from 0 to 9, giving steps of 0.1 to 0.28 s. Curve 0 has
                    // keys at 0, 0.1, 0.26 and 0.48; curve 1 starts with a step of 0.24. The
                    // curves thus change segment in different frames instead of all at once.
                    t += 0.1f + 0.2f * float((c * 7 + k * 13) % 10) / 10.0f;
                }
                contents.streamed.push_back(keys);
            }
            // 10 s at 30 fps is 300 intervals, and one more sample closes the last of them at
            // exactly 10 s.
            contents.frameCount = 301;
            contents.denseCurveCount = kDense;
            contents.sampleRate = 30.0f;
            // Samples are stored frame by frame: curve c of frame f is at f * 100 + c. Swapping
            // the two loops would mix up the curves.
            for (int f = 0; f < contents.frameCount; ++f)
                for (int c = 0; c < kDense; ++c)
                    contents.samples.push_back(std::cos(0.01f * float(f * (c + 1))));
            animation::Clip* clip = kinetratest::MakeClip(contents, allocator);
            animation::ClipMemory* clipMemory = animation::CreateClipMemory(clip, allocator);
            animation::ClipOutput* clipOutput = animation::CreateClipOutput(clip, allocator);
            const int curves = kStreamed + kDense;

            // The anchor: as many cubics per sample from a flat array of segments in force.
            std::vector<float> flat(size_t(curves) * 5);
            // Five floats a curve: the segment's start time, then the coefficients from the cubic
            // term down to the constant. Curve 1 gets 0.1, 0.2, 0.3, 0.4, 0.5. The segment is
            // fixed, so the anchor spends no time looking for the one in force.
            for (int c = 0; c < curves; ++c)
                for (int j = 0; j < 5; ++j)
                    flat[size_t(c) * 5 + size_t(j)] = 0.1f * float(j + c % 3);
            std::vector<float> flatOut(static_cast<size_t>(curves));
            // One call is a whole playback of 600 frames. The clip memory is carried from frame to
            // frame, and each new call jumps back from the end of the clip to time 0.
            const Measure play = Time(40, [&](int) {
                for (int f = 0; f < kFrames; ++f)
                {
                    animation::ClipInput input;
                    input.m_Time = float(f) / 60.0f;
                    animation::EvaluateClip(clip, &input, clipMemory, clipOutput);
                }
                g_Sink = clipOutput->m_Values[17];
            });
            // The last frame's values are those of the clip evaluated afresh at that time.
            {
                // A new clip memory has no playback behind it, so the comparison shows whether
                // playing forward frame by frame ends at the same values as going straight to that
                // time.
                animation::ClipMemory* freshMemory = animation::CreateClipMemory(clip, allocator);
                animation::ClipOutput* freshOutput = animation::CreateClipOutput(clip, allocator);
                animation::ClipInput input;
                input.m_Time = float(kFrames - 1) / 60.0f;
                animation::EvaluateClip(clip, &input, freshMemory, freshOutput);
                int differing = 0, zero = 0;
                for (int c = 0; c < curves; ++c)
                {
                    differing += std::fabs(clipOutput->m_Values[c] - freshOutput->m_Values[c]) > 1e-5f;
                    // Two outputs left at zero would agree with each other, so at least one value
                    // has to be nonzero.
                    zero += clipOutput->m_Values[c] == 0.0f;
                }
                RequireWork(differing == 0 && zero < curves, "EvaluateClip's last frame differs in %d of %d curves from the clip at that time", differing, curves);
                animation::DestroyClipOutput(freshOutput, allocator);
                animation::DestroyClipMemory(freshMemory, allocator);
            }
            const Measure plain = Time(40, [&](int) {
                const float* segments = flat.data();
                float* out = flatOut.data();
                for (int f = 0; f < kFrames; ++f)
                {
                    const float t = float(f) / 60.0f;
                    for (int c = 0; c < curves; ++c)
                    {
                        const float* s = segments + c * 5;
                        const float d = t - s[0];
                        // The cubic in nested form, with three multiplications and three additions
                        // for each curve.
                        out[c] = ((s[1] * d + s[2]) * d + s[3]) * d + s[4];
                    }
                    // The index moves on with the frame, so the stored value comes from a
                    // different curve each time, ending at curve 599 % 300 = 299.
                    g_Sink = out[f % curves];
                }
            });
            {
                const float t = float(kFrames - 1) / 60.0f;
                const float d = t - flat[size_t(curves - 1) * 5];
                const float* last = &flat[size_t(curves - 1) * 5];
                // Repeats the loop's expression term by term because the comparison is exact. For
                // the last curve, 299, the segment starts at 0.2 and the coefficients are 0.3,
                // 0.4, 0.5 and 0.6.
                RequireWork(flatOut[size_t(curves - 1)] == ((last[1] * d + last[2]) * d + last[3]) * d + last[4], "the plain cubics were not evaluated");
            }
            // 600 * 300 = 180000 evaluations in one call, the divisor that turns a whole playback
            // into the time for one curve and sample. Both loops do the same number, so the ratio
            // below needs no divisor.
            const double samples = double(kFrames) * curves;
            std::printf("  %-44s %9.2f ns per curve and sample   heap allocations: libc %ld, engine blocks %+ld\n",
                        "EvaluateClip, 200 streamed + 100 dense", play.ns / samples, play.libc, play.engine);
            std::printf("  %-44s %9.2f ns per curve and sample\n", "plain cubics from a flat array (anchor)", plain.ns / samples);
            std::printf("  EvaluateClip / anchor ratio %.2f (target at most 1.5)\n", play.ns / plain.ns);

            // The same clip as a humanoid clip: body and muscle channels on its curves.
            animation::ClipMuscleConstant* muscleClip = animation::CreateClipMuscleConstant(clip, allocator);
            // The index array maps a channel to a curve of the clip. Seven root channels take
            // curves 0 to 6 and the muscles follow from curve 7, so 7 + kLastDoF must not exceed
            // the clip's 300 curves.
            for (int channel = animation::kRootChannels; channel < animation::kRootChannels + 7; ++channel)
                muscleClip->m_IndexArray[channel] = channel - animation::kRootChannels;
            for (int i = 0; i < human::kLastDoF; ++i)
                muscleClip->m_IndexArray[animation::kMuscleChannels + i] = 7 + i;
            muscleClip->m_StopTime = kLength;
            muscleClip->m_LoopTime = muscleClip->m_LoopBlend = true;
            // Both calls are given the muscle clip itself, so the channel mapping, stop time and
            // loop flags are filled in before them.
            animation::InitClipMuscleDeltaValues(*muscleClip);
            animation::InitClipMuscleDeltaPose(*muscleClip);
            animation::ClipMuscleInput muscleInput;
            animation::MotionOutput motion;
            animation::MotionOutputClear(&motion);
            human::HumanPose sampled;
            Print("EvaluateClipMuscle with its sampling (a frame)", Time(20000, [&](int i) {
                // These times are fractions of the clip. Call 0 goes from 0 to 1/600, which is one
                // 60 fps frame of the 10 s clip, and call 599 ends at exactly 1; the next call
                // starts over at 0.
                muscleInput.m_PreviousTime = float(i % kFrames) / float(kFrames);
                muscleInput.m_Time = float(i % kFrames + 1) / float(kFrames);
                animation::EvaluateClipMusclePrevTime(muscleClip, &muscleInput, &motion, clipMemory);
                animation::ClipInput input;
                // The clip itself is sampled in seconds, so the fraction is scaled by the length:
                // 1/600 becomes 1/60 s.
                input.m_Time = muscleInput.m_Time * kLength;
                animation::EvaluateClip(clip, &input, clipMemory, clipOutput);
                // Comes last, as it reads the values just sampled into clipOutput and the motion
                // record already passed to the previous-time call.
                animation::EvaluateClipMuscle(muscleClip, &muscleInput, clipOutput->m_Values, &motion, &sampled, clipMemory);
                g_Sink = sampled.m_DoFArray[3] + motion.m_Velocity.x;
            }));
            // The muscle clip, the output and the memory were created from clip, so clip is
            // destroyed after them.
            animation::DestroyClipMuscleConstant(muscleClip, allocator);
            animation::DestroyClipOutput(clipOutput, allocator);
            animation::DestroyClipMemory(clipMemory, allocator);
            animation::DestroyClip(clip, allocator);
        }
        skeleton::DestroySkeletonPose(scratch, allocator);
        skeleton::DestroySkeletonPose(fresh, allocator);

        {
            // Layer 0 blends clips A and B at Speed 0.25; layer 1 overrides with clip D at half weight.
            kinetratest::CharacterSetup setup;
            setup.extraCurves = 45; // 50 curves per clip
            setup.secondLayer = true;
            setup.secondLayerWeight = 0.5f;
            kinetratest::CharacterAsset asset(setup, allocator);
            const int kCharacters = 1000, kFrames = 20;
            std::vector<kinetratest::CharacterInstance*> characters;
            for (int i = 0; i < kCharacters; ++i)
            {
                characters.push_back(new kinetratest::CharacterInstance(asset, allocator));
                characters.back()->SetSpeed(0.25f);
                characters.back()->input->m_DeltaTime = 1.0f / 60.0f;
            }
            // One call steps the 1000 characters once, so with warm-up each of them takes 2 + 5 *
            // 20 = 102 steps.
            const Measure controllers = Time(kFrames, [&](int) {
                for (kinetratest::CharacterInstance* character : characters)
                    character->Step();
                g_Sink = characters[7]->Lean();
            });
            // Every character stepped as often as a fresh one stepped alone: the same values.
            kinetratest::CharacterInstance reference(asset, allocator);
            reference.SetSpeed(0.25f);
            reference.input->m_DeltaTime = 1.0f / 60.0f;
            // This count mirrors the warm-up and the five runs inside Time. If either changes
            // there, this loop and the number in the message below must follow, or the exact
            // comparison fails.
            for (int step = 0; step < kFrames / 10 + 5 * kFrames; ++step)
                reference.Step();
            int unlike = 0;
            for (kinetratest::CharacterInstance* character : characters)
                unlike += !SameValues(character->output->m_DynamicValues, reference.output->m_DynamicValues);
            // A character that has not been stepped guards against a Step that does nothing, in
            // which case the characters and the reference would all agree.
            kinetratest::CharacterInstance unstepped(asset, allocator);
            RequireWork(unlike == 0 && !SameValues(reference.output->m_DynamicValues, unstepped.output->m_DynamicValues),
                        "%d of %d characters are not where %d frames put them", unlike, kCharacters, kFrames / 10 + 5 * kFrames);
            // The anchor: each character's clips sampled bare, with its own clip memories, at the same times.
            // It is a floor: the controller also runs the state machines, samples each clip's motion
            // curves again at the previous time and turns the delta into velocities, binds the curves
            // into each slot's values and flags, blends layer 0's two slots towards the defaults, adds
            // layer 1 at half weight, blends the slots' and layers' motion, and works in each
            // character's own records, which 10^3 characters do not keep in cache.
            float time = 0.0f;
            const uint32_t playedClips[] = {0, 1, 3};
            const Measure sampling = Time(kFrames, [&](int) {
                time += 1.0f / 60.0f;
                for (kinetratest::CharacterInstance* character : characters)
                    for (uint32_t clip : playedClips)
                    {
                        animation::ClipInput input;
                        input.m_Time = std::fmod(time, 2.0f);
                        // Each clip has its own memory, but a character's clips share one output.
                        // Clip 3 is sampled last, so its values are the ones that remain for the
                        // check below.
                        animation::EvaluateClip(asset.clips[clip], &input, character->setMemory->m_ClipMemory[clip], character->setMemory->m_ClipOutput);
                    }
                g_Sink = characters[7]->setMemory->m_ClipOutput->m_Values[3];
            });
            {
                // The last clip sampled, afresh at the last time, in the reference's own memory.
                animation::ClipInput input;
                input.m_Time = std::fmod(time, 2.0f);
                animation::EvaluateClip(asset.clips[3], &input, reference.setMemory->m_ClipMemory[3], reference.setMemory->m_ClipOutput);
                int unlikeSamples = 0;
                for (kinetratest::CharacterInstance* character : characters)
                    for (int v = 0; v < 50; ++v)
                        unlikeSamples += std::fabs(character->setMemory->m_ClipOutput->m_Values[v] - reference.setMemory->m_ClipOutput->m_Values[v]) > 1e-5f;
                RequireWork(unlikeSamples == 0, "the bare sampling left %d values unlike the clip at its last time", unlikeSamples);
            }
            // The measured time is for 1000 characters at once: dividing by kCharacters gives
            // nanoseconds for one, and by 1000 microseconds.
            std::printf("  %-44s %9.3f us per character   heap allocations: libc %ld, engine blocks %+ld\n",
                        "controller: SM, two layers, root motion", controllers.ns / kCharacters / 1000.0, controllers.libc, controllers.engine);
            std::printf("  %-44s %9.3f us per character\n", "bare sampling of the same clips (anchor)", sampling.ns / kCharacters / 1000.0);
            std::printf("  controller / sampling ratio %.2f (target at most 2)\n", controllers.ns / sampling.ns);
            // The characters were created with new and built on asset, so they are deleted here,
            // while asset is still in scope.
            for (kinetratest::CharacterInstance* character : characters)
                delete character;
        }

        DestroyValueArrayMask(mask, allocator);
        DestroyValueArray(output, allocator);
        DestroyValueArray(defaults, allocator);
        for (ValueArray* source : sources)
            DestroyValueArray(source, allocator);
        // Released after the mask and the value arrays that were created from it.
        DestroyValueArrayConstant(layout, allocator);
        skeleton::DestroySkeletonPose(local, allocator);
        skeleton::DestroySkeletonPose(global, allocator);
    }
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
