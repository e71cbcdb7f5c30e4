/*
 * Applies a force given by three curves over particle age, by one of two routes. Update is the
 * stepped route and adds force times dt to the velocities. UpdateProcedural instead integrates the
 * curves in closed form up to the particle's present age and adds to both position and velocity,
 * while CalculateProceduralBounds bounds that displacement. Each updating route turns its result
 * through the matrix when GetTransformationMatrix says so.
 */
#include "Runtime/ParticleSystem/Modules/ForceModule.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/ParticleSystem/Modules/ModuleCurveLoops.h"
#include "Runtime/ParticleSystem/ParticleSystemParticle.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/ParticleSystem/ParticleSystemUtils.h"

namespace
{
// Curve mode and transform are template arguments, so neither is tested again for each particle.
template<ParticleSystemCurveEvalMode kMode, bool kTransform>
void AddForces(MinMaxCurve& x, MinMaxCurve& y, MinMaxCurve& z, const Matrix4x4f& matrix, ParticleSystemParticles& ps,
               size_t fromIndex, size_t toIndex, float dt)
{
    for (size_t i = fromIndex; i < toIndex; ++i)
    {
        const float t = NormalizedAge(ps.startLifetime[i], ps.lifetime[i]);
        float r[3];
        // Seed and offset stay fixed over the particle's life, so its place between the minimum
        // and maximum curves does not jump between steps.
        FamilyRandom3<kMode>(r, ps.randomSeed[i], kParticleSystemForceCurveRandomOffset);
        Vector3f f(EvaluateFamily<kMode>(x, t, r[0]), EvaluateFamily<kMode>(y, t, r[1]), EvaluateFamily<kMode>(z, t, r[2]));
        if constexpr (kTransform)
            f = matrix.MultiplyVector3(f);
        ps.velocity[i] += f * dt;
    }
}

template<ParticleSystemCurveEvalMode kMode>
void AddForces(bool transform, MinMaxCurve& x, MinMaxCurve& y, MinMaxCurve& z, const Matrix4x4f& matrix, ParticleSystemParticles& ps,
               size_t fromIndex, size_t toIndex, float dt)
{
    if (transform)
        AddForces<kMode, true>(x, y, z, matrix, ps, fromIndex, toIndex, dt);
    else
        AddForces<kMode, false>(x, y, z, matrix, ps, fromIndex, toIndex, dt);
}
}

void ForceModule::Update(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps,
                         size_t fromIndex, size_t toIndex, float dt)
{
    Matrix4x4f matrix;
    const bool transform = GetTransformationMatrix(matrix, !roState.moveWithTransform, m_InWorldSpace, state.localToWorld);
    if (m_RandomizePerFrame)
    {
        for (size_t i = fromIndex; i < toIndex; ++i)
        {
            const float t = NormalizedAge(ps.startLifetime[i], ps.lifetime[i]);
            // Named locals fix the draw order as x, y, z; as function arguments they could be
            // evaluated in any order. Each particle advances the module's generator three times,
            // so results depend on how many particles were processed before.
            const float rx = m_Random.GetFloat();
            const float ry = m_Random.GetFloat();
            const float rz = m_Random.GetFloat();
            Vector3f f(Evaluate(m_X, t, rx), Evaluate(m_Y, t, ry), Evaluate(m_Z, t, rz));
            if (transform)
                f = matrix.MultiplyVector3(f);
            ps.velocity[i] += f * dt;
        }
        return;
    }
    switch (GetCurveEvalMode(m_X, m_Y, m_Z))
    {
        case kEMScalar:
        {
            // Constant forces depend on neither age nor seed, so one velocity step serves the
            // whole range.
            Vector3f f(m_X.GetScalar(), m_Y.GetScalar(), m_Z.GetScalar());
            if (transform)
                f = matrix.MultiplyVector3(f);
            const Vector3f step = f * dt;
            for (size_t i = fromIndex; i < toIndex; ++i)
                ps.velocity[i] += step;
            break;
        }
        case kEMOptimized: AddForces<kEMOptimized>(transform, m_X, m_Y, m_Z, matrix, ps, fromIndex, toIndex, dt); break;
        case kEMOptimizedMinMax: AddForces<kEMOptimizedMinMax>(transform, m_X, m_Y, m_Z, matrix, ps, fromIndex, toIndex, dt); break;
        default: AddForces<kEMSlow>(transform, m_X, m_Y, m_Z, matrix, ps, fromIndex, toIndex, dt); break;
    }
}

void ForceModule::CalculateProceduralBounds(MinMaxAABB& bounds, const Matrix4x4f& localToWorld, float maxLifetime) const
{
    // The curves run over normalized age, so integrating twice calls for the lifetime squared. A
    // constant force of 2 over 3 seconds integrates to 1, and 1 * 9 = 9 matches half of 2 * 3 * 3.
    const float scale = maxLifetime * maxLifetime;
    AxisRangesToBounds(bounds, m_X.FindMinMaxDoubleIntegrated() * scale, m_Y.FindMinMaxDoubleIntegrated() * scale,
                       m_Z.FindMinMaxDoubleIntegrated() * scale, m_InWorldSpace, localToWorld);
}

// Takes no dt, because the whole effect since birth is added at once. Position and velocity must
// therefore hold values without this force on entry; a second call on the same data would count it
// twice.
void ForceModule::UpdateProcedural(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps)
{
    Matrix4x4f matrix;
    const bool transform = GetTransformationMatrix(matrix, !roState.moveWithTransform, m_InWorldSpace, state.localToWorld);
    MinMaxCurve* curves[3] = {&m_X, &m_Y, &m_Z};
    const ProceduralAxes once(curves, false);
    const ProceduralAxes twice(curves, true);
    const size_t count = ps.array_size();
    for (size_t i = 0; i < count; ++i)
    {
        const float lifetime = ps.startLifetime[i];
        const float t = NormalizedAge(lifetime, ps.lifetime[i]);
        float r[3];
        // Uses the same seed and offset as the stepped route, and one set of numbers for both
        // integrals, so displacement and velocity follow the same curve.
        GenerateRandom3(r, ps.randomSeed[i], kParticleSystemForceCurveRandomOffset);
        Vector3f displacement(twice.DoubleIntegral(0, t, r[0]), twice.DoubleIntegral(1, t, r[1]), twice.DoubleIntegral(2, t, r[2]));
        // With a constant force of 2, a lifetime of 4 and an age of 2 seconds, t is 0.5: the
        // double integral 0.25 times 16 gives a displacement of 4, and the single integral 1 times
        // 4 gives a velocity change of 4.
        displacement *= lifetime * lifetime;
        Vector3f change(once.Integral(0, t, r[0]), once.Integral(1, t, r[1]), once.Integral(2, t, r[2]));
        change *= lifetime;
        if (transform)
        {
            displacement = matrix.MultiplyVector3(displacement);
            change = matrix.MultiplyVector3(change);
        }
        ps.position[i] += displacement;
        ps.velocity[i] += change;
    }
}
