// Motion outputs: copy, blend and override by part and mask, and the delta
// transform as velocities.
#include "Runtime/kinetra/animation/motionoutput.h"

#include "Runtime/kinetra/generic/blobtransfer.h"

#include <cmath>
#include <initializer_list>

namespace kinetra
{
namespace animation
{
using math::float4;
using math::xform;

namespace
{
    // Which fields an operation touches.
    struct Selection
    {
        bool velocities;   // m_Velocity, m_AngularVelocity, m_GravityWeight
        bool motion;       // m_MotionX, m_MotionStartX, m_MotionStopX
        bool root;         // m_PrevRootX, m_TargetX
        bool leftFoot, rightFoot;
        bool pivot;
    };

    // The root needs both human and its mask bit, and each foot needs human and its goal in the
    // mask. Velocities follow either motion or the root, while the pivot follows human whatever
    // the mask says. With motion false, human true and a mask holding just the left foot goal,
    // only leftFoot and pivot are set.
    inline Selection Select(bool motion, bool human, const human::HumanPoseMask& mask)
    {
        const bool root = human && mask.test(human::kMaskRootIndex);
        return Selection{motion || root, motion, root, human && human::MaskHasLeftFootGoal(mask), human && human::MaskHasRightFootGoal(mask), human};
    }

    // The seven transforms with their selection flags.
    template<class Function>
    void ForEachX(MotionOutput* out, const MotionOutput* in, const Selection& s, Function function)
    {
        // A null in hands the function null pointers, which suits a pass that works on out alone.
        // m_PrevMotionX is not visited, so copy, blend and override leave it in out as it was; the
        // same goes for m_DeltaTime.
        if (s.motion)
        {
            function(out->m_MotionX, in != nullptr ? &in->m_MotionX : nullptr);
            function(out->m_MotionStartX, in != nullptr ? &in->m_MotionStartX : nullptr);
            function(out->m_MotionStopX, in != nullptr ? &in->m_MotionStopX : nullptr);
        }
        if (s.root)
        {
            function(out->m_PrevRootX, in != nullptr ? &in->m_PrevRootX : nullptr);
            function(out->m_TargetX, in != nullptr ? &in->m_TargetX : nullptr);
        }
        if (s.leftFoot)
            function(out->m_PrevLeftFootX, in != nullptr ? &in->m_PrevLeftFootX : nullptr);
        if (s.rightFoot)
            function(out->m_PrevRightFootX, in != nullptr ? &in->m_PrevRightFootX : nullptr);
    }

    // q and -q are the same rotation, but summing them with opposite signs would cancel. A q of
    // (0, 0, 0, -1) against a reference of (0, 0, 0, 1) has dot -1 and is negated, so the two
    // reinforce each other.
    inline float4 Aligned(const float4& q, const float4& reference) { return math::signBitSet(math::dot(q, reference)) ? -q : q; }

    // Compares addresses. The general loop clears out before it reads the inputs, whereas the
    // register loop writes out last, so with out among the inputs the two would give different
    // results.
    bool ReadsOwnOutput(const MotionOutput* out, const MotionOutput* const* inputs, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            if (inputs[i] == out)
                return true;
        return false;
    }

    // The blend of generic root motion (velocities and the three motion transforms, nothing of a body), in
    // registers: the general loop reads back through out what it has just stored, since out might be an
    // input. Same operations in the same order, so the same bits.
    void BlendGenericMotion(MotionOutput* out, const MotionOutput* const* inputs, const float* weights, uint32_t count)
    {
        const __m128 zero = _mm_setzero_ps();
        __m128 velocity = zero, angular = zero;
        __m128 t0 = zero, t1 = zero, t2 = zero, q0 = zero, q1 = zero, q2 = zero;
        float gravity = 0.0f, sum = 0.0f;
        // The register form of Aligned: xor with -0.0f flips the sign bit of all four lanes.
        auto aligned = [](__m128 q, __m128 reference) {
            return math::signBitSet(_mm_cvtss_f32(math::dot4(q, reference))) ? _mm_xor_ps(q, _mm_set1_ps(-0.0f)) : q;
        };
        for (uint32_t i = 0; i < count; ++i)
        {
            const MotionOutput* in = inputs[i];
            const float w = weights[i];
            const __m128 wv = _mm_set1_ps(w);
            sum += w;
            velocity = _mm_add_ps(velocity, _mm_mul_ps(math::load(in->m_Velocity), wv));
            angular = _mm_add_ps(angular, _mm_mul_ps(math::load(in->m_AngularVelocity), wv));
            gravity += in->m_GravityWeight * w;
            t0 = _mm_add_ps(t0, _mm_mul_ps(math::load(in->m_MotionX.t), wv));
            // The sign is chosen against the sum so far, before this input joins it, so the order
            // of the inputs can matter.
            q0 = _mm_add_ps(q0, _mm_mul_ps(aligned(math::load(in->m_MotionX.q), q0), wv));
            t1 = _mm_add_ps(t1, _mm_mul_ps(math::load(in->m_MotionStartX.t), wv));
            q1 = _mm_add_ps(q1, _mm_mul_ps(aligned(math::load(in->m_MotionStartX.q), q1), wv));
            t2 = _mm_add_ps(t2, _mm_mul_ps(math::load(in->m_MotionStopX.t), wv));
            q2 = _mm_add_ps(q2, _mm_mul_ps(aligned(math::load(in->m_MotionStopX.q), q2), wv));
        }
        // Gravity is a weighted average, while velocities and translations stay plain weighted
        // sums. Two inputs at weight 0.25, both with gravity 1 and speed 2, give gravity 0.5 / 0.5
        // = 1 but speed 1. The test avoids dividing by zero when there are no inputs or no weight.
        if (sum > 0.0f)
            gravity /= sum;
        // One input at weight 0.5 turned 180 degrees about Y sums to (0, 0.5, 0, 0); rest 0.5
        // makes it (0, 0.5, 0, 0.5), which normalises to 90 degrees. With no weight at all the sum
        // becomes (0, 0, 0, 1), so normalising never starts from a zero quaternion there. Weights
        // above 1 in total add nothing.
        const float rest = math::clampScalar(1.0f - sum, 0.0f, 1.0f);
        const __m128 pull = _mm_setr_ps(0.0f, 0.0f, 0.0f, rest);
        const xform blank(float4(0, 0, 0, 0), float4(0, 0, 0, 0), float4(1, 1, 1, 1));
        out->m_Velocity = math::store(velocity);
        out->m_AngularVelocity = math::store(angular);
        out->m_GravityWeight = gravity;
        out->m_PivotXZWeight = 0.0f;
        out->m_MotionX = xform(math::store(t0), math::store(math::normalizeFast(_mm_add_ps(q0, pull))), blank.s);
        out->m_MotionStartX = xform(math::store(t1), math::store(math::normalizeFast(_mm_add_ps(q1, pull))), blank.s);
        out->m_MotionStopX = xform(math::store(t2), math::store(math::normalizeFast(_mm_add_ps(q2, pull))), blank.s);
        // These are the fields the general path clears but does not select for generic motion.
        // They end with the same blank value, whose quaternion is zero and not the identity.
        out->m_PrevRootX = out->m_PrevLeftFootX = out->m_PrevRightFootX = out->m_TargetX = blank;
    }
}

// m_PrevMotionX keeps its value. The time step becomes 0, so the delta setters store zero
// velocities until a new step is set.
void MotionOutputClear(MotionOutput* output)
{
    output->m_DeltaTime = 0.0f;
    output->m_Velocity = output->m_AngularVelocity = float4(0, 0, 0, 0);
    output->m_GravityWeight = output->m_PivotXZWeight = 0.0f;
    output->m_MotionX = output->m_MotionStartX = output->m_MotionStopX = output->m_PrevRootX = xform();
    output->m_PrevLeftFootX = output->m_PrevRightFootX = output->m_TargetX = xform();
}

// Fields outside the selection keep what out already held, which lets a masked layer replace only
// its own parts.
void MotionOutputCopy(MotionOutput* out, const MotionOutput* in, bool motion, bool human, const human::HumanPoseMask& mask)
{
    const Selection s = Select(motion, human, mask);
    if (s.velocities)
    {
        out->m_Velocity = in->m_Velocity;
        out->m_AngularVelocity = in->m_AngularVelocity;
        out->m_GravityWeight = in->m_GravityWeight;
    }
    ForEachX(out, in, s, [](xform& o, const xform* i) { o = *i; });
    if (s.pivot)
        out->m_PivotXZWeight = in->m_PivotXZWeight;
}

// inputs and weights run in parallel, count entries each. Unlike copy and override, the blend does
// not preserve unselected fields: they are blanked first.
void MotionOutputBlend(MotionOutput* out, const MotionOutput* const* inputs, const float* weights, uint32_t count, bool motion, bool human,
                       const human::HumanPoseMask& mask)
{
    // The mask can be ignored on this path, because Select needs human before it looks at any mask
    // bit.
    if (motion && !human && !ReadsOwnOutput(out, inputs, count))
    {
        BlendGenericMotion(out, inputs, weights, count);
        return;
    }
    const Selection s = Select(motion, human, mask);
    out->m_Velocity = out->m_AngularVelocity = float4(0, 0, 0, 0);
    out->m_GravityWeight = out->m_PivotXZWeight = 0.0f;
    // The quaternions start at zero, not at the identity, because they accumulate weighted sums.
    // Transforms that are not selected keep this zero rotation, as the final normalising pass
    // skips them too.
    for (xform* x : {&out->m_MotionX, &out->m_MotionStartX, &out->m_MotionStopX, &out->m_PrevRootX, &out->m_PrevLeftFootX, &out->m_PrevRightFootX,
                     &out->m_TargetX})
        *x = xform(float4(0, 0, 0, 0), float4(0, 0, 0, 0), float4(1, 1, 1, 1));

    float sum = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
    {
        const MotionOutput* in = inputs[i];
        const float w = weights[i];
        sum += w;
        if (s.velocities)
        {
            out->m_Velocity += in->m_Velocity * w;
            out->m_AngularVelocity += in->m_AngularVelocity * w;
            out->m_GravityWeight += in->m_GravityWeight * w;
        }
        // Scale is left out of the sum, so it stays at the 1 set above whatever the inputs hold.
        ForEachX(out, in, s, [w](xform& o, const xform* x) {
            o.t += x->t * w;
            o.q += Aligned(x->q, o.q) * w;
        });
        if (s.pivot)
            out->m_PivotXZWeight += in->m_PivotXZWeight * w;
    }
    if (sum > 0.0f)
    {
        if (s.velocities)
            out->m_GravityWeight /= sum;
        if (s.pivot)
            out->m_PivotXZWeight /= sum;
    }
    // Missing weight pulls the rotations towards the identity.
    const float rest = math::clampScalar(1.0f - sum, 0.0f, 1.0f);
    // Runs after the loop because the sums must be complete before normalising; it needs no input,
    // hence the null.
    ForEachX(out, nullptr, s, [rest](xform& o, const xform*) { o.q = math::normalizeFast(o.q + float4(0, 0, 0, rest)); });
}

void MotionAddOverrideLayer(MotionOutput* out, const MotionOutput* in, float weight, bool motion, bool human, const human::HumanPoseMask& mask)
{
    // Written as a negation so that a NaN weight also takes the copy. At full weight the copy
    // gives the exact input, free of interpolation rounding.
    if (!(weight < 1.0f))
    {
        MotionOutputCopy(out, in, motion, human, mask);
        return;
    }
    const Selection s = Select(motion, human, mask);
    // Each value moves from out towards in by weight: a velocity of 2 with an input of 4 at weight
    // 0.25 becomes 2.5. The lower end is not clamped, so callers should keep weight at 0 or above.
    if (s.velocities)
    {
        out->m_Velocity += (in->m_Velocity - out->m_Velocity) * weight;
        out->m_AngularVelocity += (in->m_AngularVelocity - out->m_AngularVelocity) * weight;
        out->m_GravityWeight += (in->m_GravityWeight - out->m_GravityWeight) * weight;
    }
    ForEachX(out, in, s, [weight](xform& o, const xform* x) {
        o.t += (x->t - o.t) * weight;
        // Here scale is interpolated, whereas MotionOutputBlend always leaves it at 1.
        o.s += (x->s - o.s) * weight;
        o.q = math::quatNLerp(o.q, x->q, weight);
    });
    if (s.pivot)
        out->m_PivotXZWeight += (in->m_PivotXZWeight - out->m_PivotXZWeight) * weight;
}

// Inverse of MotionOutputGetDeltaPosition for a non-zero step: a move of 0.1 over 0.02 seconds is
// stored as 5 per second. With a zero step the delta cannot be expressed as a speed and zero is
// stored.
void MotionOutputSetDeltaPosition(MotionOutput* output, const float4& delta)
{
    output->m_Velocity = output->m_DeltaTime != 0.0f ? delta * (1.0f / output->m_DeltaTime) : float4(0, 0, 0, 0);
}

void MotionOutputSetDeltaRotation(MotionOutput* output, const float4& rotation)
{
    // Normalised first because RotationVector expects a unit quaternion. A 90 degree turn over 0.5
    // seconds gives 1.571 radians times 2, about 3.142 per second.
    output->m_AngularVelocity =
        output->m_DeltaTime != 0.0f ? RotationVector(math::normalizeFast(rotation)) * (1.0f / output->m_DeltaTime) : float4(0, 0, 0, 0);
}

// Both setters divide by m_DeltaTime, so it must be set before this call. The scale of delta is
// ignored.
void MotionOutputSetDeltaTransform(MotionOutput* output, const xform& delta)
{
    MotionOutputSetDeltaPosition(output, delta.t);
    MotionOutputSetDeltaRotation(output, delta.q);
}

template<class TransferFunction>
void MotionOutput::Transfer(TransferFunction& transfer)
{
    // The whole state is stored, including m_DeltaTime and m_PrevMotionX, which the combining
    // functions leave alone.
    transfer.Transfer(m_DeltaTime, "m_DeltaTime");
    transfer.Transfer(m_Velocity, "m_Velocity");
    transfer.Transfer(m_AngularVelocity, "m_AngularVelocity");
    transfer.Transfer(m_PrevMotionX, "m_PrevMotionX");
    transfer.Transfer(m_MotionX, "m_MotionX");
    transfer.Transfer(m_MotionStartX, "m_MotionStartX");
    transfer.Transfer(m_MotionStopX, "m_MotionStopX");
    transfer.Transfer(m_PrevRootX, "m_PrevRootX");
    transfer.Transfer(m_PrevLeftFootX, "m_PrevLeftFootX");
    transfer.Transfer(m_PrevRightFootX, "m_PrevRightFootX");
    transfer.Transfer(m_TargetX, "m_TargetX");
    transfer.Transfer(m_GravityWeight, "m_GravityWeight");
    transfer.Transfer(m_PivotXZWeight, "m_PivotXZWeight");
}
KINETRA_INSTANTIATE_TRANSFER(MotionOutput)
}
}
