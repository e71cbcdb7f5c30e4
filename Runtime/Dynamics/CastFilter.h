#pragma once

// The one filter of the scene queries: the actor to leave out, the layer mask, the
// trigger setting and the colliders' ignore lists.

#include "PlatformLayer/PhysicsKit/PhysicsKit.h"

class CastFilter : public physx::PxQueryFilterCallback
{
public:
    CastFilter(physx::PxQueryHitType::Enum postResult, physx::PxRigidActor* ignored, int mask, bool block)
        : m_PostResult(postResult), m_IgnoredActor(ignored), m_LayerMask(uint32_t(mask)), m_Block(block) {}
    physx::PxQueryHitType::Enum preFilter(const physx::PxFilterData& queryData, const physx::PxShape* shape, const physx::PxRigidActor* actor,
                                          physx::PxHitFlags& flags) override;
    // Hits at distance 0 (overlapping the start) are dropped.
    physx::PxQueryHitType::Enum postFilter(const physx::PxFilterData& data, const physx::PxQueryHit& hit) override;

private:
    physx::PxQueryHitType::Enum m_PostResult;
    physx::PxRigidActor* m_IgnoredActor;
    uint32_t m_LayerMask;
    bool m_Block;
};
