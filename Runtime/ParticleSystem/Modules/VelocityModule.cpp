/*
 * Gives particles an extra velocity from three axis curves, by one of two paths. Update is the
 * stepwise path: it adds the velocity at the present age to animatedVelocity and leaves the
 * positions alone. UpdateProcedural is the closed form: it adds the whole distance covered since
 * birth to the position, and the present velocity as well. Both draw their random numbers from the
 * particle's own seed with the same offset constant, so a particle keeps its place between the
 * minimum and maximum curves from step to step.
 */
#include "Runtime/ParticleSystem/Modules/VelocityModule.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/ParticleSystem/Modules/ModuleCurveLoops.h"
#include "Runtime/ParticleSystem/ParticleSystemParticle.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/ParticleSystem/ParticleSystemUtils.h"

namespace
{
// Curve mode and transform are template arguments, so the loop does not test either of them per
// particle.
template<ParticleSystemCurveEvalMode kMode, bool kTransform>
void AddVelocities(MinMaxCurve& x, MinMaxCurve& y, MinMaxCurve& z, const Matrix4x4f& matrix, ParticleSystemParticles& ps,
                   size_t fromIndex, size_t toIndex)
{
    for (size_t i = fromIndex; i < toIndex; ++i)
    {
        const float t = NormalizedAge(ps.startLifetime[i], ps.lifetime[i]);
        float r[3];
        FamilyRandom3<kMode>(r, ps.randomSeed[i], kParticleSystemVelocityCurveRandomOffset);
        Vector3f v(EvaluateFamily<kMode>(x, t, r[0]), EvaluateFamily<kMode>(y, t, r[1]), EvaluateFamily<kMode>(z, t, r[2]));
        if constexpr (kTransform)
            v = matrix.MultiplyVector3(v);
        ps.animatedVelocity[i] += v;
    }
}

// Turns the run-time flag into the template argument once per call, ahead of the loop.
template<ParticleSystemCurveEvalMode kMode>
void AddVelocities(bool transform, MinMaxCurve& x, MinMaxCurve& y, MinMaxCurve& z, const Matrix4x4f& matrix, ParticleSystemParticles& ps,
                   size_t fromIndex, size_t toIndex)
{
    if (transform)
        AddVelocities<kMode, true>(x, y, z, matrix, ps, fromIndex, toIndex);
    else
        AddVelocities<kMode, false>(x, y, z, matrix, ps, fromIndex, toIndex);
}
}

void VelocityModule::Update(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps,
                            size_t fromIndex, size_t toIndex)
{
    Matrix4x4f matrix;
    const bool transform = GetTransformationMatrix(matrix, !roState.moveWithTransform, m_InWorldSpace, state.localToWorld);
    switch (GetCurveEvalMode(m_X, m_Y, m_Z))
    {
        case kEMScalar:
        {
            // With three constant axes the velocity is the same for every particle, so it is built
            // and transformed once, outside the loop.
            Vector3f v(m_X.GetScalar(), m_Y.GetScalar(), m_Z.GetScalar());
            if (transform)
                v = matrix.MultiplyVector3(v);
            for (size_t i = fromIndex; i < toIndex; ++i)
                ps.animatedVelocity[i] += v;
            break;
        }
        case kEMOptimized: AddVelocities<kEMOptimized>(transform, m_X, m_Y, m_Z, matrix, ps, fromIndex, toIndex); break;
        case kEMOptimizedMinMax: AddVelocities<kEMOptimizedMinMax>(transform, m_X, m_Y, m_Z, matrix, ps, fromIndex, toIndex); break;
        default: AddVelocities<kEMSlow>(transform, m_X, m_Y, m_Z, matrix, ps, fromIndex, toIndex); break;
    }
}

void VelocityModule::CalculateProceduralBounds(MinMaxAABB& bounds, const Matrix4x4f& localToWorld, float maxLifetime) const
{
    // The integrals run over an age of 0 to 1, so the lifetime turns them into distances: a range
    // of -1 to 2 becomes -3 to 6 for a longest life of 3.
    const float scale = maxLifetime;
    AxisRangesToBounds(bounds, m_X.FindMinMaxIntegrated() * scale, m_Y.FindMinMaxIntegrated() * scale, m_Z.FindMinMaxIntegrated() * scale, m_InWorldSpace, localToWorld);
}

void VelocityModule::UpdateProcedural(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps)
{
    Matrix4x4f matrix;
    const bool transform = GetTransformationMatrix(matrix, !roState.moveWithTransform, m_InWorldSpace, state.localToWorld);
    MinMaxCurve* curves[3] = {&m_X, &m_Y, &m_Z};
    const ProceduralAxes axes(curves, false);
    const size_t count = ps.array_size();
    for (size_t i = 0; i < count; ++i)
    {
        const float lifetime = ps.startLifetime[i];
        const float t = NormalizedAge(lifetime, ps.lifetime[i]);
        float r[3];
        // The same three numbers serve the integral and the velocity below, so that both follow
        // the same curve between minimum and maximum.
        GenerateRandom3(r, ps.randomSeed[i], kParticleSystemVelocityCurveRandomOffset);
        Vector3f displacement(axes.Integral(0, t, r[0]), axes.Integral(1, t, r[1]), axes.Integral(2, t, r[2]));
        // From normalized age to seconds: a constant speed of 2 integrates to 1 at half age, and a
        // life of 4 makes that 4 units, which is 2 seconds at speed 2.
        displacement *= lifetime;
        Vector3f velocity(Evaluate(m_X, t, r[0]), Evaluate(m_Y, t, r[1]), Evaluate(m_Z, t, r[2]));
        if (transform)
        {
            displacement = matrix.MultiplyVector3(displacement);
            velocity = matrix.MultiplyVector3(velocity);
        }
        // Added to what the position already holds, so a second call on the same particles would
        // move them twice.
        ps.position[i] += displacement;
        ps.animatedVelocity[i] += velocity;
    }
}
