// The kit's cloth solver on a grid made here: a hanging sheet, spheres and capsules,
// motion and separation constraints, refused fabrics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include "PlatformLayer/PhysicsKit/PhysicsClothKit.h"

using namespace physx;

namespace
{
// An n × n sheet in the xy plane, spacing 0.1, its top row at y = 0; inverse weight 0
// for the rows the caller fixes.
struct Sheet
{
    std::vector<PxClothParticle> particles;
    std::vector<PxU16> triangles;
    Sheet(int n, bool fixTopRow)
    {
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                particles.push_back(PxClothParticle(PxVec3(x * 0.1f, -y * 0.1f, 0.0f), (fixTopRow && y == 0) ? 0.0f : 1.0f));
        for (int y = 0; y + 1 < n; ++y)
            for (int x = 0; x + 1 < n; ++x)
            {
                const PxU16 a = PxU16(y * n + x), b = PxU16(a + 1), c = PxU16(a + n), d = PxU16(c + 1);
                triangles.insert(triangles.end(), { a, c, b, b, c, d });
            }
    }
    PxClothMeshDesc Desc() const
    {
        PxClothMeshDesc desc;
        desc.points.data = &particles[0].pos;
        desc.points.stride = sizeof(PxClothParticle);
        desc.points.count = PxU32(particles.size());
        desc.invMasses.data = &particles[0].invWeight;
        desc.invMasses.stride = sizeof(PxClothParticle);
        desc.invMasses.count = PxU32(particles.size());
        desc.triangles.data = triangles.data();
        desc.triangles.stride = 6;
        desc.triangles.count = PxU32(triangles.size() / 3);
        desc.flags = PxMeshFlag::e16_BIT_INDICES;
        return desc;
    }
};

PxPhysics& ClothPhysics() { return *PxGetPhysics(); }

std::vector<PxClothParticle> Positions(PxCloth& cloth)
{
    PxClothParticleData data;
    EXPECT_TRUE(cloth.lockParticleData(data));
    std::vector<PxClothParticle> copy(data.particles, data.particles + cloth.getNbParticles());
    data.unlock();
    return copy;
}
}

TEST(KitCloth, AFabricHasStretchBendAndTetherPairsAndRefusesBadMeshes)
{
    Sheet sheet(3, true);
    PxClothFabric* fabric = PxClothFabricCreate(ClothPhysics(), sheet.Desc(), PxVec3(0, -1, 0), true);
    ASSERT_NE(fabric, nullptr);
    // 3 × 3 grid: 6 vertical and 6 horizontal edges plus 4 diagonals (across gravity
    // by 45°, so horizontal), 4 interior diagonals and 4 grid edges shared by two triangles.
    EXPECT_EQ(fabric->getNbPairs(PxClothFabricPhaseType::eVERTICAL), 6u);
    EXPECT_EQ(fabric->getNbPairs(PxClothFabricPhaseType::eHORIZONTAL), 10u);
    EXPECT_EQ(fabric->getNbPairs(PxClothFabricPhaseType::eBENDING), 8u);
    EXPECT_EQ(fabric->getNbTethers(), 6u);
    fabric->release();

    Sheet bad(2, false);
    bad.triangles[0] = 9;
    EXPECT_EQ(PxClothFabricCreate(ClothPhysics(), bad.Desc(), PxVec3(0, -1, 0)), nullptr);
    PxClothMeshDesc wide = sheet.Desc();
    wide.flags = 0;
    EXPECT_EQ(PxClothFabricCreate(ClothPhysics(), wide, PxVec3(0, -1, 0)), nullptr);
    PxClothMeshDesc empty = sheet.Desc();
    empty.points.count = 0;
    EXPECT_EQ(PxClothFabricCreate(ClothPhysics(), empty, PxVec3(0, -1, 0)), nullptr);
}

TEST(KitCloth, AHangingSheetDrapesOverASphereWithNoParticleInside)
{
    Sheet sheet(16, true);
    PxClothFabric* fabric = PxClothFabricCreate(ClothPhysics(), sheet.Desc(), PxVec3(0, -1, 0), true);
    ASSERT_NE(fabric, nullptr);
    PxCloth* cloth = PxCreateCloth(ClothPhysics(), PxTransform(), *fabric, sheet.particles.data(), 0);
    ASSERT_NE(cloth, nullptr);
    cloth->setSolverFrequency(120);
    cloth->setDampingCoefficient(PxVec3(0.02f));
    cloth->setTetherConfig(PxClothTetherConfig(1.0f, 1.0f));
    std::vector<PxU32> virtuals;
    for (size_t t = 0; t < sheet.triangles.size(); t += 3)
        virtuals.insert(virtuals.end(), { sheet.triangles[t], sheet.triangles[t + 1], sheet.triangles[t + 2], 0u });
    const PxVec3 third(1.0f / 3.0f);
    cloth->setVirtualParticles(PxU32(virtuals.size() / 4), virtuals.data(), 1, &third);
    EXPECT_EQ(cloth->getNbVirtualParticles(), sheet.triangles.size() / 3);
    // The sphere cuts the sheet's lower middle; the wind's +z presses the sheet onto
    // its back.
    const PxClothCollisionSphere sphere = { PxVec3(0.75f, -1.0f, 0.25f), 0.35f };
    cloth->setCollisionSpheres(&sphere, 1);
    for (int frame = 0; frame < 240; ++frame)
        cloth->simulate(1.0f / 60.0f, PxVec3(0, -9.81f, 0.6f));

    const std::vector<PxClothParticle> after = Positions(*cloth);
    float lowest = 0.0f;
    for (size_t i = 0; i < after.size(); ++i)
    {
        ASSERT_TRUE(after[i].pos.isFinite()) << i;
        if (i < 16)
        {
            EXPECT_EQ(after[i].pos, sheet.particles[i].pos) << "fixed particle " << i;
        }
        EXPECT_GE((after[i].pos - sphere.pos).magnitude(), sphere.radius - 1e-4f) << i;
        lowest = std::min(lowest, after[i].pos.y);
        // The tethers hold each particle within its rest distance of the top row.
        EXPECT_LE(-after[i].pos.y, 1.5f + 1e-3f) << i;
    }
    // Draped over its back: the middle of row 10, level with the centre, is behind it.
    EXPECT_LT(after[10 * 16 + 8].pos.z, -0.09f);
    EXPECT_LT(after[10 * 16 + 7].pos.z, -0.09f);
    // Away from the sphere the wind carries the sheet forwards.
    EXPECT_GT(after[15 * 16].pos.z, 0.0f);
    EXPECT_LT(lowest, -1.3f);
    EXPECT_GT(cloth->getWorldBounds(1.0f).maximum.y, -1e-4f);
    cloth->release();
    fabric->release();
}

TEST(KitCloth, MotionAndSeparationConstraintsBoundEachParticle)
{
    Sheet sheet(4, false);
    PxClothFabric* fabric = PxClothFabricCreate(ClothPhysics(), sheet.Desc(), PxVec3(0, -1, 0));
    PxCloth* cloth = PxCreateCloth(ClothPhysics(), PxTransform(), *fabric, sheet.particles.data(), 0);
    // Only the constraints act: the fabric's phases are off.
    for (PxClothFabricPhaseType::Enum phase : { PxClothFabricPhaseType::eVERTICAL, PxClothFabricPhaseType::eHORIZONTAL, PxClothFabricPhaseType::eBENDING })
    {
        PxClothStretchConfig config = cloth->getStretchConfig(phase);
        config.stiffness = 0.0f;
        cloth->setStretchConfig(phase, config);
    }
    std::vector<PxClothParticleMotionConstraint> motion(16), separation(16);
    for (int i = 0; i < 16; ++i)
    {
        motion[i] = { sheet.particles[i].pos, i == 0 ? 0.0f : 0.05f };
        // A sphere of radius 0.2 whose surface is 0.02 below the rest position.
        separation[i] = { sheet.particles[i].pos - PxVec3(0, 0.22f, 0), 0.2f };
    }
    cloth->setMotionConstraints(motion.data());
    cloth->setSeparationConstraints(separation.data());
    EXPECT_EQ(cloth->getNbMotionConstraints(), 16u);
    EXPECT_EQ(cloth->getNbSeparationConstraints(), 16u);
    for (int frame = 0; frame < 60; ++frame)
        cloth->simulate(1.0f / 60.0f, PxVec3(0, -9.81f, 0));
    const std::vector<PxClothParticle> after = Positions(*cloth);
    EXPECT_EQ(after[0].pos, sheet.particles[0].pos); // radius 0 pins it
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_LE((after[i].pos - motion[i].pos).magnitude(), 0.05f + 1e-5f) << i;
        EXPECT_GE((after[i].pos - separation[i].pos).magnitude(), 0.2f - 1e-5f) << i;
    }
    // Gravity pulls each free particle down to its separation sphere: 0.02 below rest.
    EXPECT_NEAR(after[5].pos.y, sheet.particles[5].pos.y - 0.02f, 1e-3f);

    cloth->setMotionConstraints(nullptr);
    EXPECT_EQ(cloth->getNbMotionConstraints(), 0u);
    PxClothParticleData locked;
    ASSERT_TRUE(cloth->lockParticleData(locked));
    PxClothParticleData twice;
    EXPECT_FALSE(cloth->lockParticleData(twice));
    locked.unlock();
    cloth->release();
    fabric->release();
}

TEST(KitCloth, CapsulesPushOutAndNameOnlySpheresThatExist)
{
    Sheet sheet(2, false);
    PxClothFabric* fabric = PxClothFabricCreate(ClothPhysics(), sheet.Desc(), PxVec3(0, -1, 0));
    PxCloth* cloth = PxCreateCloth(ClothPhysics(), PxTransform(), *fabric, sheet.particles.data(), 0);
    const PxClothCollisionSphere spheres[2] = { { PxVec3(-1, -0.05f, 0), 0.2f }, { PxVec3(1, -0.05f, 0), 0.2f } };
    EXPECT_FALSE(cloth->addCollisionCapsule(0, 1));
    cloth->setCollisionSpheres(spheres, 2);
    EXPECT_TRUE(cloth->addCollisionCapsule(0, 1));
    EXPECT_FALSE(cloth->addCollisionCapsule(0, 2));
    EXPECT_EQ(cloth->getNbCollisionCapsules(), 1u);
    cloth->simulate(1.0f / 60.0f, PxVec3());
    for (const PxClothParticle& particle : Positions(*cloth))
        EXPECT_GE(std::fabs(particle.pos.y + 0.05f) + 1e-5f, 0.2f) << particle.pos.x;
    cloth->removeCollisionCapsule(0);
    EXPECT_EQ(cloth->getNbCollisionCapsules(), 0u);
    cloth->putToSleep();
    const std::vector<PxClothParticle> before = Positions(*cloth);
    cloth->simulate(1.0f / 60.0f, PxVec3(0, -9.81f, 0));
    EXPECT_EQ(Positions(*cloth)[3].pos, before[3].pos); // asleep: nothing moves
    cloth->release();
    fabric->release();
}
