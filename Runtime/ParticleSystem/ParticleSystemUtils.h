#pragma once

// Small helpers that the particle system and its modules share.

#include <cstddef>
#include <cstdint>

class Matrix4x4f;
class MinMaxAABB;
class Vector2f;
class Vector3f;
struct ParticleSystemParticles;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

// The process-wide seed of systems without one of their own; main thread only.
uint32_t GetGlobalRandomSeed();
void ResetGlobalRandomSeed();

// scale = 1 / (y - x) and offset = -x * scale: value * scale + offset maps x..y to 0..1.
void CalculateInverseLerpOffsetScale(const Vector2f& range, float& scale, float& offset);

// World-space position and total velocity of one particle.
void CalculatePositionAndVelocity(Vector3f& position, Vector3f& velocity, const ParticleSystemReadOnlyState& roState,
                                  const ParticleSystemState& state, const ParticleSystemParticles& particles, size_t index);

// The matrix that carries a module's vectors into the system's space; false (and the
// identity) when both live in the same space.
bool GetTransformationMatrix(Matrix4x4f& output, bool isSystemInWorld, bool isCurveInWorld, const Matrix4x4f& localToWorld);
bool GetTransformationMatrices(Matrix4x4f& output, Matrix4x4f& outputInverse, bool isSystemInWorld, bool isCurveInWorld,
                               const Matrix4x4f& localToWorld);

// The box of three axis ranges; a world-space box is turned into the system's local
// frame without translation.
void AxisRangesToBounds(MinMaxAABB& bounds, const Vector2f& x, const Vector2f& y, const Vector2f& z, bool inWorldSpace,
                        const Matrix4x4f& localToWorld);
