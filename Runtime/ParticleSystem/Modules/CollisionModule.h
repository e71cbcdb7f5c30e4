#pragma once

// Particles that bounce off, slow down on, lose life on or die at either up to six
// planes taken from scene transforms or the colliders of the 3D physics world. World
// collisions cast one batch of rays per step; at medium and low quality a frame-wide
// ray budget is spent in turn on the particles and the planes found are cached per cell
// and main direction, answering for the particles that cast no ray.

#include <cstddef>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/CullingMaskBits.h"
#include "Runtime/Containers/PlaneColliderCache.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

class Transform;
struct ParticleSystemParticles;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

enum ParticleSystemCollisionType
{
    kCollisionTypePlanes = 0,
    kCollisionTypeWorld = 1,
};

enum ParticleSystemCollisionQuality
{
    kCollisionQualityHigh = 0,
    kCollisionQualityMedium = 1,
    kCollisionQualityLow = 2,
};

class CollisionModule : public ParticleSystemModule
{
public:
    enum { kMaxNumPrimitives = 6 };

    CollisionModule();
    ~CollisionModule() override;

    static const char* GetTypeString() { return "CollisionModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void CheckConsistency();

    // The frame's plane list, on the main thread before the steps and after them.
    void AllocateAndCache(const ParticleSystemReadOnlyState& roState, ParticleSystemState& state);
    static void FreeCache(ParticleSystemState& state);
    // The collision step of the particles from fromIndex to the end.
    void Update(const ParticleSystemReadOnlyState& roState, ParticleSystemState& state, ParticleSystemParticles& ps, size_t fromIndex, float dt);

    int GetType() const { return m_Type; }
    void SetType(int type) { m_Type = type; }
    int GetQuality() const { return m_Quality; }
    void SetQuality(int quality) { m_Quality = quality; }
    bool GetUsesCollisionMessages() const { return m_CollisionMessages; }
    void SetUsesCollisionMessages(bool uses) { m_CollisionMessages = uses; }
    float GetDampen() const { return m_Dampen; }
    void SetDampen(float value) { m_Dampen = value; }
    float GetBounce() const { return m_Bounce; }
    void SetBounce(float value) { m_Bounce = value; }
    float GetEnergyLossOnCollision() const { return m_EnergyLossOnCollision; }
    void SetEnergyLossOnCollision(float value) { m_EnergyLossOnCollision = value; }
    float GetMinKillSpeed() const { return m_MinKillSpeed; }
    void SetMinKillSpeed(float value) { m_MinKillSpeed = value; }
    float GetParticleRadius() const { return m_ParticleRadius; }
    void SetParticleRadius(float value) { m_ParticleRadius = value; }
    uint32_t GetCollidesWith() const { return m_CollidesWith; }
    void SetCollidesWith(uint32_t mask) { m_CollidesWith = mask; }
    float GetVoxelSize() const { return m_VoxelSize; }
    void SetVoxelSize(float value) { m_VoxelSize = value; }
    PPtr<Transform> GetPlane(int slot) const { return m_Primitives[slot]; }
    void SetPlane(int slot, PPtr<Transform> plane) { m_Primitives[slot] = plane; }
    // The cell size the cache keys with: a stored size of 0 or less would divide by zero.
    float GetUsableVoxelSize() const;

private:
    CollisionModule(const CollisionModule&) = delete;
    CollisionModule& operator=(const CollisionModule&) = delete;

    int m_Type;
    PPtr<Transform> m_Primitives[kMaxNumPrimitives];
    float m_Dampen;
    float m_Bounce;
    float m_EnergyLossOnCollision;
    float m_MinKillSpeed;
    float m_ParticleRadius;
    uint32_t m_CollidesWith;
    int m_Quality;
    float m_VoxelSize;
    bool m_CollisionMessages;
    // Made on the first cached step and kept with the module; never aged.
    PlaneColliderCache_dense_hashmap* m_ColliderCache;
};

template<class TransferFunction>
void CollisionModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(m_Type, "type");
    static const char* const kNames[kMaxNumPrimitives] = {"plane0", "plane1", "plane2", "plane3", "plane4", "plane5"};
    for (int i = 0; i < kMaxNumPrimitives; ++i)
        transfer.Transfer(m_Primitives[i], kNames[i]);
    transfer.Transfer(m_Dampen, "dampen");
    transfer.Transfer(m_Bounce, "bounce");
    transfer.Transfer(m_EnergyLossOnCollision, "energyLossOnCollision");
    transfer.Transfer(m_MinKillSpeed, "minKillSpeed");
    transfer.Transfer(m_ParticleRadius, "particleRadius");
    transfer.Align();
    CullingMaskBits collidesWith{m_CollidesWith};
    transfer.Transfer(collidesWith, "collidesWith");
    transfer.Transfer(m_Quality, "quality");
    transfer.Align();
    transfer.Transfer(m_VoxelSize, "voxelSize");
    transfer.Transfer(m_CollisionMessages, "collisionMessages");
}
