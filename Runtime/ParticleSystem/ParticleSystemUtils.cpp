/*
 * Gives the particle system its shared arithmetic: seeds, range normalising, the move of particle
 * data into world space and the choice of matrix between two spaces. Apart from the seed counter
 * the functions keep no state and write their results through reference parameters. The matrix
 * functions fill their outputs even when they return false, so a caller may skip the multiply or
 * do it anyway.
 */
#include "Runtime/ParticleSystem/ParticleSystemUtils.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/ParticleSystem/ParticleSystemParticle.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"

namespace
{
const uint32_t kGlobalRandomSeedStart = 4919;
uint32_t s_GlobalRandomSeed = kGlobalRandomSeedStart;
}

uint32_t GetGlobalRandomSeed()
{
    // Incremented before it is returned, so the first seed after start or reset is 4920, and a
    // reset replays the same sequence.
    return ++s_GlobalRandomSeed;
}

void ResetGlobalRandomSeed()
{
    s_GlobalRandomSeed = kGlobalRandomSeedStart;
}

void CalculateInverseLerpOffsetScale(const Vector2f& range, float& scale, float& offset)
{
    // A range of 2..4 gives scale 0.5 and offset -1, so 3 maps to 0.5. The two ends must differ.
    scale = 1.0f / (range.y - range.x);
    offset = -range.x * scale;
}

void CalculatePositionAndVelocity(Vector3f& position, Vector3f& velocity, const ParticleSystemReadOnlyState& roState,
                                  const ParticleSystemState& state, const ParticleSystemParticles& particles, size_t index)
{
    position = particles.position[index];
    velocity = particles.velocity[index] + particles.animatedVelocity[index];
    if (roState.moveWithTransform)
    {
        // The stored values are local here. The position takes the matrix's translation, the
        // velocity must not.
        position = state.localToWorld.MultiplyPoint3(position);
        velocity = state.localToWorld.MultiplyVector3(velocity);
    }
}

bool GetTransformationMatrix(Matrix4x4f& output, bool isSystemInWorld, bool isCurveInWorld, const Matrix4x4f& localToWorld)
{
    if (isSystemInWorld == isCurveInWorld)
    {
        output = Matrix4x4f::identity;
        return false;
    }
    // A world-space system needs a local curve brought out to the world, a local system needs a
    // world curve brought in.
    if (isSystemInWorld)
        output = localToWorld;
    else
        InvertMatrix4x4_General3D(localToWorld.m_Data, output.m_Data);
    return true;
}

bool GetTransformationMatrices(Matrix4x4f& output, Matrix4x4f& outputInverse, bool isSystemInWorld, bool isCurveInWorld,
                               const Matrix4x4f& localToWorld)
{
    if (isSystemInWorld == isCurveInWorld)
    {
        output = Matrix4x4f::identity;
        outputInverse = Matrix4x4f::identity;
        return false;
    }
    Matrix4x4f inverse;
    InvertMatrix4x4_General3D(localToWorld.m_Data, inverse.m_Data);
    output = isSystemInWorld ? localToWorld : inverse;
    outputInverse = isSystemInWorld ? inverse : localToWorld;
    return true;
}

void AxisRangesToBounds(MinMaxAABB& bounds, const Vector2f& x, const Vector2f& y, const Vector2f& z, bool inWorldSpace,
                        const Matrix4x4f& localToWorld)
{
    bounds = MinMaxAABB(Vector3f(x.x, y.x, z.x), Vector3f(x.y, y.y, z.y));
    if (!inWorldSpace)
        return;
    Matrix4x4f toLocal;
    InvertMatrix4x4_General3D(localToWorld.m_Data, toLocal.m_Data);
    // Cleared after inverting, since the inverse has a translation of its own that would shift the
    // box.
    toLocal.SetPosition(Vector3f::zero);
    MinMaxAABB local;
    TransformAABBSlow(bounds, toLocal, local);
    bounds = local;
}
