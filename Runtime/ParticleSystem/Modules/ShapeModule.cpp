#include "Runtime/ParticleSystem/Modules/ShapeModule.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/ParticleSystem/ParticleSystemParticle.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/ParticleSystem/ParticleSystemUtils.h"

namespace
{
const float kTwoPi = 6.28318530717958647692f;
const float kMinLength = 0.00001f;

inline float Blend(float a, float b, float u) { return (1.0f - u) * a + u * b; }
inline float AngleOf(float u) { return kTwoPi * (1.0f - u); }

Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > kMinLength ? v / length : Vector3f::zero;
}

void NormalizedCircle(float theta, float& c, float& s)
{
    c = std::cos(theta);
    s = std::sin(theta);
    const float length = std::sqrt(c * c + s * s);
    if (length > kMinLength)
    {
        c /= length;
        s /= length;
    }
    else
        c = s = 0.0f;
}

Vector3f RandomEmitDirection(Rand& random)
{
    const float z = 1.0f - 2.0f * random.GetFloat();
    const float theta = AngleOf(random.GetFloat());
    const float r = std::sqrt(1.0f - z * z);
    return Vector3f(std::cos(theta) * r, std::sin(theta) * r, z);
}

// The step every kind ends with: optional random direction, then position and
// velocity through the emit matrix, keeping the speed, and the axis of rotation.
void StoreEmitted(Rand& random, bool randomDirection, const Vector3f& offset, Vector3f direction, const Matrix4x4f& matrix,
                  const Vector3f& scale, ParticleSystemParticles& ps, size_t i)
{
    if (randomDirection)
        direction = RandomEmitDirection(random);
    direction = NormalizeOrZero(direction);
    const Vector3f carried = matrix.MultiplyVector3(Scale(offset, scale));
    ps.position[i] += carried;
    const float speed = Magnitude(ps.velocity[i]);
    ps.velocity[i] = matrix.MultiplyVector3(direction) * speed;
    if (!ps.usesAxisOfRotation)
        return;
    Vector3f axis(-direction.y, direction.x, 0.0f);
    if (double(SqrMagnitude(axis)) <= 0.01)
        axis = Vector3f(-carried.y, carried.x, 0.0f);
    if (double(SqrMagnitude(axis)) <= 0.01)
        axis = Vector3f::yAxis;
    ps.axisOfRotation[i] = Normalize(axis);
}
}

void ShapeModule::ResetSeed(const ParticleSystemReadOnlyState& roState)
{
    m_Random.SetSeed(roState.randomSeed != 0 ? roState.randomSeed : GetGlobalRandomSeed());
}

void ShapeModule::CheckConsistency()
{
    m_Type = std::clamp(m_Type, int(kShapeSphereVolume), int(kShapeLine));
    m_Radius = std::max(m_Radius, 0.01f);
    m_Angle = std::clamp(m_Angle, 0.0f, 90.0f);
    m_Length = std::max(m_Length, 0.0f);
    m_BoxX = std::max(m_BoxX, 0.0f);
    m_BoxY = std::max(m_BoxY, 0.0f);
    m_BoxZ = std::max(m_BoxZ, 0.0f);
    m_Arc = std::clamp(m_Arc, 0.0f, 360.0f);
    m_PlacementMode = std::clamp(m_PlacementMode, 0, 2);
}

void ShapeModule::Start(const ParticleSystemReadOnlyState&, const ParticleSystemState& state, ParticleSystemParticles& ps,
                        const Matrix4x4f& matrix, size_t fromIndex, float)
{
    // Mesh emission needs the mesh's caches; without them the particles stay as born.
    if (m_Type == kShapeMesh)
        return;
    Rand& random = m_Random;
    const float r = m_Radius;
    const float alpha = m_Angle / 360.0f * kTwoPi;
    const float sinAlpha = std::sin(alpha);
    const float cosAlpha = std::cos(alpha);
    const float arc = m_Arc / 360.0f * kTwoPi;
    const Vector3f scale = state.emitterScale;
    const size_t count = ps.array_size();
    for (size_t i = fromIndex; i < count; ++i)
    {
        Vector3f position = Vector3f::zero;
        Vector3f direction = Vector3f::zero;
        bool randomDirection = m_RandomDirection;
        switch (m_Type)
        {
            case kShapeSphereVolume:
            case kShapeSphereSurface:
            case kShapeHemisphereVolume:
            case kShapeHemisphereSurface:
            {
                const float z = 1.0f - 2.0f * random.GetFloat();
                const float rho = std::sqrt(1.0f - z * z);
                const float theta = AngleOf(random.GetFloat());
                const bool volume = m_Type == kShapeSphereVolume || m_Type == kShapeHemisphereVolume;
                const float s = volume ? std::pow(random.GetFloat(), 0.33333334f) * r : r;
                position = Vector3f(std::cos(theta) * rho * s, std::sin(theta) * rho * s, z * s);
                if (m_Type == kShapeHemisphereVolume || m_Type == kShapeHemisphereSurface)
                    position.z = std::fabs(position.z);
                direction = position;
                break;
            }
            case kShapeConeBase:
            {
                const float theta = AngleOf(random.GetFloat());
                const float d = std::sqrt(1.0f - random.GetFloat());
                position = Vector3f(std::cos(theta) * d * r, std::sin(theta) * d * r, 0.0f);
                if (randomDirection)
                {
                    const float theta2 = AngleOf(random.GetFloat());
                    const float d2 = std::sqrt(1.0f - random.GetFloat());
                    direction = Vector3f(std::cos(theta2) * d2 * sinAlpha, std::sin(theta2) * d2 * sinAlpha, cosAlpha);
                }
                else
                    direction = Vector3f(std::cos(theta) * d * sinAlpha, std::sin(theta) * d * sinAlpha, cosAlpha);
                randomDirection = false;
                break;
            }
            case kShapeBoxVolume:
            {
                const float x = Blend(m_BoxX * 0.5f, -m_BoxX * 0.5f, random.GetFloat());
                const float y = Blend(m_BoxY * 0.5f, -m_BoxY * 0.5f, random.GetFloat());
                const float z = Blend(m_BoxZ * 0.5f, -m_BoxZ * 0.5f, random.GetFloat());
                position = Vector3f(x, y, z);
                direction = Vector3f::zAxis;
                break;
            }
            case kShapeConeBaseRim:
            {
                float c, s;
                NormalizedCircle(AngleOf(random.GetFloat()), c, s);
                position = Vector3f(c * r, s * r, 0.0f);
                if (randomDirection)
                {
                    const float theta2 = AngleOf(random.GetFloat());
                    const float d2 = std::sqrt(1.0f - random.GetFloat());
                    direction = Vector3f(std::cos(theta2) * d2 * sinAlpha, std::sin(theta2) * d2 * sinAlpha, cosAlpha);
                }
                else
                    direction = Vector3f(c * sinAlpha, s * sinAlpha, cosAlpha);
                randomDirection = false;
                break;
            }
            case kShapeConeVolume:
            {
                const float theta = AngleOf(random.GetFloat());
                const float d = std::sqrt(1.0f - random.GetFloat());
                const float k = random.GetFloat() * m_Length;
                direction = Vector3f(std::cos(theta) * d * sinAlpha, std::sin(theta) * d * sinAlpha, cosAlpha);
                position = Vector3f(std::cos(theta) * d * r, std::sin(theta) * d * r, 0.0f) + NormalizeOrZero(direction) * k;
                break;
            }
            case kShapeConeSurface:
            {
                float c, s;
                NormalizedCircle(AngleOf(random.GetFloat()), c, s);
                const float k = random.GetFloat() * m_Length;
                direction = Vector3f(c * sinAlpha, s * sinAlpha, cosAlpha);
                position = Vector3f(c * r, s * r, 0.0f) + NormalizeOrZero(direction) * k;
                break;
            }
            case kShapeCircle:
            {
                const float theta = arc * (1.0f - random.GetFloat());
                const float radius = (1.0f - random.GetFloat()) * r;
                position = Vector3f(std::cos(theta) * radius, std::sin(theta) * radius, 0.0f);
                direction = position;
                break;
            }
            case kShapeCircleEdge:
            {
                const float theta = arc * (1.0f - random.GetFloat());
                position = Vector3f(std::cos(theta) * r, std::sin(theta) * r, 0.0f);
                direction = position;
                break;
            }
            case kShapeLine:
            default:
                position = Vector3f(Blend(r, -r, random.GetFloat()), 0.0f, 0.0f);
                direction = Vector3f::yAxis;
                break;
        }
        StoreEmitted(random, randomDirection, position, direction, matrix, scale, ps, i);
    }
}

void ShapeModule::CalculateProceduralBounds(MinMaxAABB& bounds, const Vector3f& emitterScale, Vector2f minMaxBounds) const
{
    const float r = m_Radius;
    const float alpha = m_Angle / 360.0f * kTwoPi;
    const float sinAlpha = std::sin(alpha);
    Vector3f boxMin, boxMax;
    switch (m_Type)
    {
        case kShapeSphereVolume:
        case kShapeSphereSurface: boxMin = Vector3f(-r, -r, -r); boxMax = Vector3f(r, r, r); break;
        case kShapeHemisphereVolume:
        case kShapeHemisphereSurface: boxMin = Vector3f(-r, -r, 0.0f); boxMax = Vector3f(r, r, r); break;
        case kShapeConeBase:
        case kShapeConeBaseRim: boxMin = Vector3f(-r, -r, 0.0f); boxMax = Vector3f(r, r, 0.0f); break;
        case kShapeBoxVolume:
            boxMax = Vector3f(m_BoxX, m_BoxY, m_BoxZ) * 0.5f;
            boxMin = -boxMax;
            break;
        case kShapeConeVolume:
        case kShapeConeSurface:
        {
            const float reach = r + sinAlpha * m_Length;
            boxMin = Vector3f(-reach, -reach, 0.0f);
            boxMax = Vector3f(reach, reach, std::cos(alpha) * m_Length);
            break;
        }
        case kShapeCircle:
        case kShapeCircleEdge: boxMin = Vector3f(-r, -r, -0.1f); boxMax = Vector3f(r, r, 0.1f); break;
        case kShapeLine: boxMin = Vector3f(-r, -0.1f, -0.1f); boxMax = Vector3f(r, 0.1f, 0.1f); break;
        case kShapeMesh:
        default:
            // The mesh's own box comes with mesh emission; until then its origin.
            boxMin = boxMax = Vector3f::zero;
            break;
    }
    boxMin = Scale(boxMin, emitterScale);
    boxMax = Scale(boxMax, emitterScale);

    Vector3f dirMin(-1, -1, -1), dirMax(1, 1, 1);
    const bool cone = m_Type == kShapeConeBase || m_Type == kShapeConeBaseRim || m_Type == kShapeConeVolume || m_Type == kShapeConeSurface;
    if (m_RandomDirection)
    {
        if (m_Type == kShapeConeBase || m_Type == kShapeConeBaseRim)
        {
            dirMin = Vector3f(-sinAlpha, -sinAlpha, 0.0f);
            dirMax = Vector3f(sinAlpha, sinAlpha, 1.0f);
        }
        else
            minMaxBounds = Vector2f(std::fabs(minMaxBounds.x), std::fabs(minMaxBounds.y));
    }
    else if (m_Type == kShapeHemisphereVolume || m_Type == kShapeHemisphereSurface)
        dirMin.z = 0.0f;
    else if (cone)
    {
        dirMin = Vector3f(-sinAlpha, -sinAlpha, 0.0f);
        dirMax = Vector3f(sinAlpha, sinAlpha, 1.0f);
    }
    else if (m_Type == kShapeBoxVolume)
    {
        dirMin = Vector3f::zero;
        dirMax = Vector3f::zAxis;
    }
    else if (m_Type == kShapeLine)
    {
        dirMin = Vector3f::zero;
        dirMax = Vector3f::yAxis;
    }

    const float t0 = minMaxBounds.x;
    const float t1 = minMaxBounds.y;
    Vector3f outMin, outMax;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float m = boxMin[axis], M = boxMax[axis], dm = dirMin[axis], dM = dirMax[axis];
        outMin[axis] = std::min({dM * t0, dm * t0, m + dm * t1, m});
        outMax[axis] = std::max({dM * t0, dm * t0, M + dM * t1, M});
    }
    bounds = MinMaxAABB(outMin, outMax);
}
