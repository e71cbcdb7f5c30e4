// The legacy emitter, animator and renderer on real game objects, driven by the
// module's frame hook.

#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/ParticlesLegacy/EllipsoidParticleEmitter.h"
#include "Runtime/ParticlesLegacy/MeshParticleEmitter.h"
#include "Runtime/ParticlesLegacy/ParticleAnimator.h"
#include "Runtime/ParticlesLegacy/ParticleRenderer.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Testing/KeepingDynamicVBO.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ObjectModelStartup.h"

namespace
{
    // Exercises the legacy emitters, animator and renderer on live game objects instead of mocks.
    // A global environment starts the object model and the module once for the whole run, and the
    // base fixture then resets the random seeds, builds objects and steps time. Frames go through
    // the player loop callback that the module installs, so a test fails if that hook is not
    // connected. Two derived fixtures add what their tests need: a graphics device that keeps the
    // drawn vertices, and meshes with their own clean-up. Game objects are remembered by instance
    // ID and destroyed after each test, so emitters of one test do not tick in the next.
    class LegacyParticlesEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            // Batch deletion is started before the object model and stopped after it, because the
            // objects destroyed in between may need it.
            InitializeBatchDelete();
            StartObjectModel(InitializeModule_ParticlesLegacy);
            // The time manager is placed in its slot by hand; Time() dereferences that slot
            // unchecked, so this must happen before the first Frame.
            SetManagerPtrInContext(kTimeManagerSlot, Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        }
        void TearDown() override
        {
            // Objects go first, while the module's callbacks are still registered; the order
            // mirrors SetUp.
            Object::CleanupAllClasses();
            CleanupModule_ParticlesLegacy();
            CleanupBatchDelete();
        }
    };
    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new LegacyParticlesEnvironment);

    TimeManager& Time() { return *static_cast<TimeManager*>(GetManagerFromContext(kTimeManagerSlot)); }

    class LegacyParticleTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Emission draws random numbers. Resetting the generators here keeps a test's values
            // independent of which tests ran before it.
            ParticleEmitter::ResetRandSeedForEmitter();
            EllipsoidParticleEmitter::ResetEllipsoidEmitterRand();
            ParticleAnimator::ResetRandSeed();
        }
        void TearDown() override
        {
            // Newest first, and looked up by ID instead of by a stored pointer: an object that a
            // test or an autodestruct has already removed yields null and is skipped.
            for (size_t i = m_Made.size(); i-- > 0;)
                if (Object* object = Object::IDToPointer(m_Made[i]))
                    DestroyObjectHighLevel(object);
        }

        // Builds an active game object with a Transform. The Transform has to be added before
        // SetPosition, which uses the queried component without a check. The ID is recorded last,
        // and that record is what gets the object destroyed in TearDown.
        Orlim::GameObject& NewObject(const Vector3f& position = Vector3f::zero)
        {
            Orlim::GameObject& gameObject =
                *static_cast<Orlim::GameObject*>(Object::Produce(Orlim::GameObject::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            gameObject.Reset();
            std::string error;
            EXPECT_NE(AddComponent(gameObject, Transform::GetClassIDStatic(), nullptr, &error), nullptr) << error;
            gameObject.Activate();
            gameObject.QueryComponent<Transform>()->SetPosition(position);
            m_Made.push_back(gameObject.GetInstanceID());
            return gameObject;
        }

        // Uses EXPECT because googletest's ASSERT macros only work in functions returning void;
        // the error text from AddComponent becomes the failure message.
        template<class T> T& Add(Orlim::GameObject& gameObject)
        {
            std::string error;
            Orlim::Component* component = AddComponent(gameObject, T::GetClassIDStatic(), nullptr, &error);
            EXPECT_NE(component, nullptr) << error;
            return *static_cast<T*>(component);
        }

        // Sets minimum and maximum to the same value, so the random draw between them has one
        // outcome and tests can predict exact counts and lifetimes. Each call makes its own game
        // object, which stays alive and keeps updating until the test ends.
        EllipsoidParticleEmitter& NewEmitter(float emission, float energy = 3.0f)
        {
            EllipsoidParticleEmitter& emitter = Add<EllipsoidParticleEmitter>(NewObject());
            emitter.SetMinEmission(emission);
            emitter.SetMaxEmission(emission);
            emitter.SetMinEnergy(energy);
            emitter.SetMaxEnergy(energy);
            return emitter;
        }

        // Advances every active emitter by dt, including those made earlier in the same test. The
        // delta time must be set before the callback runs, since the update takes it from the time
        // manager.
        void Frame(float dt)
        {
            Time().SetDeltaTimeHack(dt);
            gPlayerLoopCallbacks.ParticlesLegacyUpdateAllParticleSystems();
        }

        std::vector<int> m_Made;
    };
}

TEST_F(LegacyParticleTest, ARateCarriesItsFractionAndTheReservedCapacityBoundsTheLiveCount)
{
    EllipsoidParticleEmitter& slow = NewEmitter(2.0f);
    // 2 per second for 0.25 s is 0.5 of a particle, so nothing appears. The second frame brings
    // the sum to 1.0 and one particle is emitted.
    Frame(0.25f);
    EXPECT_EQ(slow.GetParticleCount(), 0) << "half a particle is carried";
    Frame(0.25f);
    EXPECT_EQ(slow.GetParticleCount(), 1);

    // 10 per second with a life of 1 s means at most about 10 particles alive at once, which is
    // the capacity expected after the first frame.
    EllipsoidParticleEmitter& bounded = NewEmitter(10.0f, 1.0f);
    Add<ParticleAnimator>(bounded.GetGameObject());
    Frame(0.05f);
    EXPECT_EQ(bounded.GetParticles().capacity(), 10u) << "rate times life";
    // The new rate asks for 1000 * 0.05 = 50 particles a frame, five times the capacity reserved
    // above. The energies are also set the wrong way round, maximum 0.01 and minimum 100, so the
    // emitter has to cope with a reversed range.
    bounded.SetMinEmission(1000.0f);
    bounded.SetMaxEmission(1000.0f);
    bounded.SetMaxEnergy(0.01f);
    bounded.SetMinEnergy(100.0f);
    for (int i = 0; i < 5; ++i)
    {
        Frame(0.05f);
        EXPECT_LE(bounded.GetParticleCount(), int(bounded.GetParticles().capacity()));
    }
}

TEST_F(LegacyParticleTest, ADeltaBelowATenThousandthUpdatesNothing)
{
    // At this rate even the shorter frame is worth 20000 * 0.00009 = 1.8 particles, so a count of
    // zero can only come from the time threshold and not from a carried fraction.
    EllipsoidParticleEmitter& emitter = NewEmitter(20000.0f);
    Frame(0.00009f);
    EXPECT_EQ(emitter.GetParticleCount(), 0);
    Frame(0.0001f);
    // The exact product is 2, but float rounding may leave it just below, so one particle is
    // enough to show that the frame was not skipped.
    EXPECT_GE(emitter.GetParticleCount(), 1) << "20000 per second for a ten-thousandth";
}

TEST_F(LegacyParticleTest, AOneShotBurstsOnlyIntoAnEmptyArrayRoundingItsCount)
{
    struct Case { float emission; int burst; };
    // The two values sit on either side of the rounding point: 2.4 goes down to 2 and 2.5 goes up
    // to 3. Read as a rate, 2.5 over 0.02 s would be only 0.05 of a particle, so the burst does
    // not depend on the frame length.
    const Case cases[] = {{2.4f, 2}, {2.5f, 3}};
    for (const Case& c : cases)
    {
        EllipsoidParticleEmitter& emitter = NewEmitter(c.emission);
        emitter.SetOneShot(true);
        Frame(0.02f);
        EXPECT_EQ(emitter.GetParticleCount(), c.burst) << c.emission;
        // The particles live 3 s, the default of NewEmitter, so they are still there after 0.04 s
        // and block another burst.
        Frame(0.02f);
        EXPECT_EQ(emitter.GetParticleCount(), c.burst) << "no second burst while particles live";
    }
}

TEST_F(LegacyParticleTest, NewParticlesGetTheirDrawnLifePlusTheFrameAndAreWhiteInsideTheEllipsoid)
{
    // 100 per second for 0.1 s gives the 10 particles asserted below. No animator is attached, so
    // the energy can be compared as it was at birth: 2 + 0.1 + 0.001 = 2.101, while startEnergy
    // stays at the drawn 2.
    EllipsoidParticleEmitter& emitter = NewEmitter(100.0f, 2.0f);
    emitter.SetEllipsoid(Vector3f(1, 2, 3));
    emitter.SetMinEmitterRange(1.0f);
    Frame(0.1f);
    ASSERT_EQ(emitter.GetParticleCount(), 10);
    for (const Particle& p : emitter.GetParticles())
    {
        EXPECT_FLOAT_EQ(p.startEnergy, 2.0f);
        EXPECT_FLOAT_EQ(p.energy, 2.0f + 0.1f + 0.001f);
        EXPECT_EQ(p.color, ColorRGBA32(255, 255, 255, 255));
        // The ellipsoid equation with the radii 1, 2 and 3 squared: the sum is 1 on the surface
        // and smaller inside.
        const float shell = (p.position.x * p.position.x) / 1.0f + (p.position.y * p.position.y) / 4.0f + (p.position.z * p.position.z) / 9.0f;
        EXPECT_NEAR(shell, 1.0f, 1e-4f) << "a minimum range of 1 spawns on the surface";
        EXPECT_FLOAT_EQ(p.size, 0.1f);
    }
}

TEST_F(LegacyParticleTest, ScriptReadsAndWritesAreBoundedAndNamed)
{
    ExpectLogged provoked1(LogType_Error, "Reading out of bounds particles");
    ExpectLogged provoked2(LogType_Error, "You are assigning more than");
    EllipsoidParticleEmitter& emitter = NewEmitter(0.0f);
    // More than the cap of 16250, so the write has to cut the input short.
    std::vector<SimpleParticle> many(20000);
    for (size_t i = 0; i < many.size(); ++i)
    {
        // Each element probes several rules at once. Position x holds the index, energy alternates
        // between 1 at even and 0 at odd indices, startEnergy 0.5 is below the live energy,
        // rotation is 90 degrees, and the colour has channels outside 0 to 1 that must be clamped.
        many[i] = SimpleParticle{Vector3f(float(i), 0, 0), Vector3f::zero, 1.0f, 90.0f, 0.0f, i % 2 == 0 ? 1.0f : 0.0f, 0.5f, ColorRGBAf(2, -1, 0.5f, 1)};
    }
    {
        TestLogCapture log;
        emitter.WriteParticles(many.data(), int(many.size()));
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, "You are assigning more than 16250 particles");
    }
    EXPECT_EQ(emitter.GetParticleCount(), 8125) << "of the first 16250 the ones with energy";
    // The last element accepted is number 16249. Its index is odd, so it has no energy and is not
    // stored, yet its position sets the maximum.
    EXPECT_EQ(emitter.GetPrivateInfo().aabb.m_Max.x, 16249.0f) << "dropped particles still widen the bounds";
    const Particle& first = emitter.GetParticles()[0];
    EXPECT_EQ(first.color, ColorRGBA32(255, 0, 128, 255));
    EXPECT_FLOAT_EQ(first.startEnergy, 1.0f) << "the larger of the energies";
    // Scripts speak in degrees while the stored particle holds radians, so 90 becomes pi / 2 here
    // and is read back as 90 further down.
    EXPECT_NEAR(first.rotation, 3.14159265f / 2.0f, 1e-6f);

    SimpleParticle out[2] = {};
    // A marker value that no particle here has, to show that a refused read writes nothing.
    out[0].size = -7.0f;
    struct Case { int first, count; bool ok; };
    // 8125 particles are alive. Starting at 8124 and taking 2 would need 8126, one too many, while
    // 8123 plus 2 ends exactly at the last one. The successful case must stay last, because it
    // overwrites the marker in out[0].
    const Case cases[] = {{-1, 1, false}, {8124, 2, false}, {8123, 2, true}};
    for (const Case& c : cases)
    {
        TestLogCapture log;
        emitter.ReadParticles(out, c.first, c.count);
        EXPECT_EQ(log.Entries().size(), c.ok ? 0u : 1u) << c.first;
        if (!c.ok)
        {
            EXPECT_EQ(log.Entries()[0].message, "Reading out of bounds particles");
            EXPECT_EQ(out[0].size, -7.0f) << "the output is left alone";
        }
    }
    EXPECT_NEAR(out[0].rotation, 90.0f, 1e-4f);

    // Copies of an element with energy, so none is dropped and the array is exactly full. Both
    // ways of emitting, one particle with given values and a number of drawn ones, must then add
    // nothing.
    std::vector<SimpleParticle> full(16250, many[0]);
    emitter.WriteParticles(full.data(), int(full.size()));
    emitter.Emit(Vector3f::zero, Vector3f::zero, 1.0f, 1.0f, ColorRGBA32(0, 0, 0, 255), 0.0f, 0.0f);
    emitter.Emit(5, 0.0f);
    EXPECT_EQ(emitter.GetParticleCount(), 16250) << "no emission past the cap";
}

TEST_F(LegacyParticleTest, TheAnimatorAgesColoursAndDampsTheParticles)
{
    EllipsoidParticleEmitter& emitter = NewEmitter(0.0f);
    // With emission off the array holds only what WriteParticles puts there, so the final count
    // speaks for the animator alone.
    emitter.SetEmit(false);
    ParticleAnimator& animator = Add<ParticleAnimator>(emitter.GetGameObject());
    animator.SetDamping(0.5f);
    // The last two numbers before the colour are energy and startEnergy. After ten frames of 0.1 s
    // the first particle is long dead, the second is at 9 of 10 and the third at 20 of 40. The
    // differing startEnergy values tell the survivors apart in the loop below.
    const SimpleParticle particles[3] = {
        {Vector3f::zero, Vector3f(4, 0, 0), 1.0f, 0.0f, 0.0f, 0.1f, 0.1f, ColorRGBAf(1, 1, 1, 1)},
        {Vector3f::zero, Vector3f(4, 0, 0), 1.0f, 0.0f, 0.0f, 10.0f, 10.0f, ColorRGBAf(1, 1, 1, 1)},
        {Vector3f::zero, Vector3f(4, 0, 0), 1.0f, 0.0f, 0.0f, 21.0f, 40.0f, ColorRGBAf(1, 1, 1, 1)},
    };
    emitter.WriteParticles(particles, 3);
    for (int i = 0; i < 10; ++i)
        Frame(0.1f);
    ASSERT_EQ(emitter.GetParticleCount(), 2) << "the particle of 0.1 s died in the first frame";
    for (const Particle& p : emitter.GetParticles())
    {
        // Damping is a factor per second, not per frame: ten steps of 0.5 to the power 0.1
        // multiply to 0.5, taking the speed from 4 to 2.
        EXPECT_NEAR(p.velocity.x, 2.0f, 1e-4f) << "damping 0.5 halves the speed in a second";
        // Five colour keys make four spans. A tenth of the life is 0.1 * 4 = 0.4 of the way
        // through the first span, so alpha goes from 10 towards 180 and reaches 78. Half the life
        // lands exactly on the middle key, with alpha 255.
        if (p.startEnergy == 10.0f)
            EXPECT_NEAR(p.color.a, 10 + (180 - 10) * 0.4f, 2.0f) << "a tenth into its life";
        else
            EXPECT_NEAR(p.color.a, 255, 1) << "half its life";
    }

    const ColorRGBAf keys[5] = {ColorRGBAf(2, -1, 0.5f, 1), ColorRGBAf(0, 0, 0, 0), ColorRGBAf(0, 0, 0, 0), ColorRGBAf(0, 0, 0, 0), ColorRGBAf(0, 0, 0, 0)};
    animator.SetColorAnimation(keys);
    ColorRGBAf back[5];
    animator.GetColorAnimation(back);
    // The keys are clamped to bytes when set, so the 2 and -1 of the first key come back as 255
    // and 0.
    EXPECT_EQ(ColorRGBA32(back[0]), ColorRGBA32(255, 0, 128, 255));

    animator.SetDamping(1.0f);
    const Bytes data = WriteStream<false>(animator, kIgnoreGameObjectComponentLinks);
    ParticleAnimator& copy = Add<ParticleAnimator>(NewObject());
    ASSERT_TRUE(ReadStream<false>(copy, data, kIgnoreGameObjectComponentLinks));
    EXPECT_EQ(copy.GetDamping(), 1.0f);
}

TEST_F(LegacyParticleTest, StoppedSimulationFreezesTheParticlesButStillArmsAutodestruction)
{
    EllipsoidParticleEmitter& emitter = NewEmitter(10.0f);
    ParticleAnimator& animator = Add<ParticleAnimator>(emitter.GetGameObject());
    animator.SetStopSimulation(true);
    animator.SetAutodestruct(true);
    Frame(0.5f);
    ASSERT_GT(emitter.GetParticleCount(), 0);
    // A copy, not a reference: the next frame emits again and may move the array.
    const Particle before = emitter.GetParticles()[0];
    Frame(0.5f);
    // A simulated particle would have lost 0.5 of its energy in that frame. Autodestruction is
    // armed all the same, since particles have been alive.
    EXPECT_EQ(emitter.GetParticles()[0].energy, before.energy);
    EXPECT_EQ(animator.GetAutodestructState(), ParticleAnimator::kAutoDestructArmed);
}

namespace
{
    // Adds a device that keeps every vertex chunk handed to it, so tests can read back the
    // geometry that a Render call produced.
    class LegacyRendererTest : public LegacyParticleTest
    {
    protected:
        void SetUp() override
        {
            LegacyParticleTest::SetUp();
            m_Device = KeepingChunksDevice::Install();
        }
        void TearDown() override
        {
            // The game objects, and their renderers with them, are destroyed before the device
            // they drew with is removed.
            LegacyParticleTest::TearDown();
            KeepingChunksDevice::Remove(m_Device);
        }

        // One particle at world (1, 2, -5) drawn under an identity view.
        std::vector<LegacyParticleVertex> DrawOne(int mode, const Vector3f& velocity, float lengthScale = 2.0f, float velocityScale = 0.0f)
        {
            // A new emitter for each call. Render is called directly on its own renderer, so the
            // chunk read back holds this particle and none of the earlier ones.
            EllipsoidParticleEmitter& emitter = NewEmitter(0.0f);
            ParticleRenderer& renderer = Add<ParticleRenderer>(emitter.GetGameObject());
            renderer.SetRenderMode(mode);
            renderer.SetLengthScale(lengthScale);
            renderer.SetVelocityScale(velocityScale);
            const SimpleParticle particle = {Vector3f(1, 2, -5), velocity, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, ColorRGBAf(1, 0, 0, 1)};
            emitter.WriteParticles(&particle, 1);
            m_Device->SetViewMatrix(Matrix4x4f::identity);
            ChannelAssigns channels;
            channels.Bind(kShaderChannelVertex, kVertexCompVertex);
            renderer.Render(0, channels);
            return LastQuad();
        }

        // The vertices of the last chunk drawn.
        std::vector<LegacyParticleVertex> LastQuad() const
        {
            const KeepingDynamicVBO& vbo = m_Device->VBO();
            std::vector<LegacyParticleVertex> out;
            // With nothing drawn the result is empty, which the size checks in the callers turn
            // into a failure instead of a read past the end.
            if (vbo.released.empty())
                return out;
            // The chunk is kept as raw bytes, so the vertex count is its size divided by the size
            // of one vertex; a single quad gives 4.
            for (size_t i = 0; i < vbo.released.back().size() / sizeof(LegacyParticleVertex); ++i)
                out.push_back(vbo.Get<LegacyParticleVertex>(vbo.released.size() - 1, i));
            return out;
        }

        KeepingChunksDevice* m_Device = nullptr;
    };

    void ExpectCorners(const std::vector<LegacyParticleVertex>& vertices, const Vector3f (&expected)[4], const char* what)
    {
        // A failed ASSERT leaves only this helper, not the test that called it. Callers that index
        // the vertices afterwards need their own size check.
        ASSERT_EQ(vertices.size(), 4u) << what;
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(vertices[k].position.x, expected[k].x, 1e-5f) << what << " corner " << k;
            EXPECT_NEAR(vertices[k].position.y, expected[k].y, 1e-5f) << what << " corner " << k;
            EXPECT_NEAR(vertices[k].position.z, expected[k].z, 1e-5f) << what << " corner " << k;
        }
    }
}

TEST_F(LegacyRendererTest, EachModePlacesTheQuadWhereItsGeometrySays)
{
    // Size 1 around the centre (1, 2) puts the corners half a unit away, listed from the top left
    // clockwise. The other expectations keep this corner order.
    const Vector3f billboard[4] = {Vector3f(0.5f, 2.5f, -5), Vector3f(1.5f, 2.5f, -5), Vector3f(1.5f, 1.5f, -5), Vector3f(0.5f, 1.5f, -5)};
    const std::vector<LegacyParticleVertex> quad = DrawOne(kLegacyBillboard, Vector3f::zero);
    ExpectCorners(quad, billboard, "billboard");
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int k = 0; k < 4 && quad.size() == 4; ++k)
    {
        EXPECT_EQ(quad[k].uv[0], uv[k][0]);
        EXPECT_EQ(quad[k].uv[1], uv[k][1]);
        EXPECT_EQ(quad[k].normal.z, 1.0f);
        EXPECT_EQ(quad[k].color, ColorRGBA32(255, 0, 0, 255));
    }
    // Three floats of position and three of normal, four bytes of colour and two floats of texture
    // coordinates: 12 + 12 + 4 + 8 = 36.
    EXPECT_EQ(m_Device->VBO().chunks.back().stride, 36u);

    // The quad lies flat at the particle's height, y = 2, and spreads over x and z instead.
    const Vector3f horizontal[4] = {Vector3f(0.5f, 2, -4.5f), Vector3f(1.5f, 2, -4.5f), Vector3f(1.5f, 2, -5.5f), Vector3f(0.5f, 2, -5.5f)};
    ExpectCorners(DrawOne(kLegacyHorizontalBillboard, Vector3f::zero), horizontal, "horizontal");

    // Size 1, length scale 2: two units back from the head whatever the speed, one unit wide.
    const std::vector<LegacyParticleVertex> stretched = DrawOne(kLegacyStretched, Vector3f(0, 3, 0));
    ASSERT_EQ(stretched.size(), 4u);
    // The extent is compared instead of single corners, so this part does not depend on which
    // corner comes first. The head is at y = 2 and the tail at 2 - 2 = 0.
    float minY = 1e9f, maxY = -1e9f, minX = 1e9f, maxX = -1e9f;
    for (const LegacyParticleVertex& v : stretched)
    {
        minY = std::min(minY, v.position.y), maxY = std::max(maxY, v.position.y);
        minX = std::min(minX, v.position.x), maxX = std::max(maxX, v.position.x);
    }
    EXPECT_NEAR(minY, 0.0f, 1e-5f);
    EXPECT_NEAR(maxY, 2.0f, 1e-5f);
    EXPECT_NEAR(maxX - minX, 1.0f, 1e-5f);
    // With the length scale at 0 only speed stretches the quad: 3 * 0.5 = 1.5 units. Corner 1 lies
    // on the tail edge.
    const std::vector<LegacyParticleVertex> speedOnly = DrawOne(kLegacyStretched, Vector3f(0, 3, 0), 0.0f, 0.5f);
    EXPECT_NEAR(speedOnly[1].position.y, 2.0f - 1.5f, 1e-5f) << "the tail 1.5 units behind";
}

TEST_F(LegacyRendererTest, FramesRunAlongRowsFromTheTopAndWrapOverTheLife)
{
    EllipsoidParticleEmitter& emitter = NewEmitter(0.0f);
    ParticleRenderer& renderer = Add<ParticleRenderer>(emitter.GetGameObject());
    renderer.SetUVAnimationXTile(2);
    renderer.SetUVAnimationYTile(2);
    ASSERT_EQ(renderer.GetUVFrameCount(), 4);
    EXPECT_EQ(renderer.GetUVFrame(0).x, 0.0f);
    EXPECT_EQ(renderer.GetUVFrame(0).y, 0.5f) << "frame 0 is the top-left quarter";
    EXPECT_EQ(renderer.GetUVFrame(2).y, 0.0f);
    struct Case { float energy; float frameX, frameY; };
    // The frame follows the share of life used up, out of a startEnergy of 10. Energy 10 gives 0
    // and frame 0; energy 4 gives 0.6 * 4 = 2.4 and frame 2, the start of the lower row; energy 0
    // gives 1.0 * 4 = 4, which wraps round to frame 0.
    const Case cases[] = {{10.0f, 0.0f, 0.5f}, {4.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.5f}};
    for (const Case& c : cases)
    {
        // Written with energy 1 because WriteParticles drops particles that have none. The energy
        // of the case is put in afterwards.
        const SimpleParticle particle = {Vector3f(0, 0, -5), Vector3f::zero, 1.0f, 0.0f, 0.0f, 1.0f, 10.0f, ColorRGBAf(1, 1, 1, 1)};
        emitter.WriteParticles(&particle, 1);
        // A dying particle is one the animator has not removed yet.
        emitter.GetParticles()[0].energy = c.energy;
        ChannelAssigns channels;
        renderer.Render(0, channels);
        const std::vector<LegacyParticleVertex> v = LastQuad();
        ASSERT_EQ(v.size(), 4u);
        // Vertex 3 is the bottom-left corner, whose texture coordinates equal the origin of the
        // frame.
        EXPECT_EQ(v[3].uv[0], c.frameX) << c.energy;
        EXPECT_EQ(v[3].uv[1], c.frameY) << c.energy;
    }
    renderer.SetUVAnimationXTile(1);
    renderer.SetUVAnimationYTile(1);
    EXPECT_EQ(renderer.GetUVFrameCount(), 0) << "one tile: the whole texture";
}

TEST_F(LegacyRendererTest, TheSortedModeLeavesTheArrayFarToNear)
{
    EllipsoidParticleEmitter& emitter = NewEmitter(0.0f);
    ParticleRenderer& renderer = Add<ParticleRenderer>(emitter.GetGameObject());
    renderer.SetRenderMode(kLegacySortedBillboard);
    std::vector<SimpleParticle> particles;
    // Under an identity view the camera looks along -z, so -9 is farthest away and has to be drawn
    // first. The two entries of -7, at indices 3 and 4, test the order of equals; position x
    // remembers each index.
    const float depths[6] = {-3, -9, -1, -7, -7, -2};
    for (int i = 0; i < 6; ++i)
        particles.push_back(SimpleParticle{Vector3f(float(i), 0, depths[i]), Vector3f::zero, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, ColorRGBAf(1, 1, 1, 1)});
    emitter.WriteParticles(particles.data(), int(particles.size()));
    m_Device->SetViewMatrix(Matrix4x4f::identity);
    ChannelAssigns channels;
    renderer.Render(0, channels);
    const float expected[6] = {-9, -7, -7, -3, -2, -1};
    // Sorting rearranges the emitter's own array, so the result is read from there and not from
    // the drawn vertices.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(emitter.GetParticles()[size_t(i)].position.z, expected[i]) << i;
    EXPECT_EQ(emitter.GetParticles()[1].position.x, 3.0f) << "equal depths keep their order";
    EXPECT_EQ(emitter.GetParticles()[2].position.x, 4.0f);

    // A full array in reverse order sorts in one draw (a gnome sort would take n² steps).
    std::vector<SimpleParticle> many(16250, particles[0]);
    for (size_t i = 0; i < many.size(); ++i)
        many[i].position = Vector3f(0, 0, -float(i));
    // 16250 is the emitter's cap, so nothing is cut off, and the particles run from near to far,
    // the exact opposite of the wanted order.
    emitter.WriteParticles(many.data(), int(many.size()));
    renderer.Render(0, channels);
    for (size_t i = 1; i < 16250; ++i)
        ASSERT_LE(emitter.GetParticles()[i - 1].position.z, emitter.GetParticles()[i].position.z) << i;
}

namespace
{
    // Adds meshes, which belong to no game object and so are not covered by the base fixture's
    // clean-up.
    class MeshEmitterTest : public LegacyParticleTest
    {
    protected:
        void TearDown() override
        {
            // The emitters refer to the meshes, so they are destroyed first.
            LegacyParticleTest::TearDown();
            for (Object* mesh : m_Meshes)
                DestroySingleObject(mesh);
        }

        Mesh& NewMesh(const std::vector<Vector3f>& positions, const std::vector<uint16_t>& indices, GfxPrimitiveType topology)
        {
            Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            mesh->Reset();
            mesh->SetVertices(positions.data(), positions.size());
            mesh->SetIndices(indices.data(), indices.size(), 0, topology);
            m_Meshes.push_back(mesh);
            return *mesh;
        }

        // Automatic emission is off, so particles come only from the explicit Emit calls. The
        // object sits at the origin and simulates in world space, so positions can be compared
        // with the mesh vertices directly.
        MeshParticleEmitter& NewMeshEmitter(Mesh& mesh)
        {
            MeshParticleEmitter& emitter = Add<MeshParticleEmitter>(NewObject());
            emitter.SetMesh(&mesh);
            emitter.SetEmit(false);
            emitter.SetUseWorldSpace(true);
            return emitter;
        }

        std::vector<Object*> m_Meshes;
    };

    // One vertex on each axis, at 1, 2 and 3, so the plane of the triangle is x / 1 + y / 2 + z /
    // 3 = 1. The surface tests rely on that equation.
    const std::vector<Vector3f> kTriangle = {Vector3f(1, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 0, 3)};
}

TEST_F(MeshEmitterTest, TheMeshFilterOfItsObjectGivesTheEmitterItsMesh)
{
    Mesh& first = NewMesh(kTriangle, {0, 1, 2}, kPrimitiveTriangles);
    Mesh& second = NewMesh(kTriangle, {2, 1, 0}, kPrimitiveTriangles);
    MeshParticleEmitter& emitter = NewMeshEmitter(first);
    // Adding the filter is enough to trigger the hand-over, and its empty mesh replaces the one
    // the emitter already had.
    MeshFilter& filter = Add<MeshFilter>(emitter.GetGameObject());
    EXPECT_EQ(emitter.GetMesh(), PPtr<Mesh>()) << "a filter added without a mesh hands over its empty one";
    filter.SetSharedMesh(&second);
    EXPECT_EQ(emitter.GetMesh(), PPtr<Mesh>(&second));
    // Sets the emitter's mesh behind the filter's back; only the explicit AssignMeshToRenderer
    // call brings the filter's mesh back.
    emitter.SetMesh(&first);
    filter.AssignMeshToRenderer();
    EXPECT_EQ(emitter.GetMesh(), PPtr<Mesh>(&second)) << "a different mesh is replaced by the filter's";
}

TEST_F(MeshEmitterTest, ASystematicEmitterWalksTheVerticesInOrderAcrossFrames)
{
    MeshParticleEmitter& emitter = NewMeshEmitter(NewMesh(kTriangle, {0, 1, 2}, kPrimitiveTriangles));
    emitter.SetSystematic(true);
    emitter.Emit(5, 0.0f);
    ASSERT_EQ(emitter.GetParticleCount(), 5);
    // Five particles over three vertices wrap once. The position in the walk is kept in the
    // emitter, and 5 modulo 3 leaves it at 2.
    const int expected[5] = {0, 1, 2, 0, 1};
    for (int i = 0; i < 5; ++i)
    {
        const Vector3f& p = emitter.GetParticles()[size_t(i)].position;
        EXPECT_NEAR(p.x, kTriangle[size_t(expected[i])].x, 1e-5f) << i;
        EXPECT_NEAR(p.y, kTriangle[size_t(expected[i])].y, 1e-5f) << i;
        EXPECT_NEAR(p.z, kTriangle[size_t(expected[i])].z, 1e-5f) << i;
    }
    EXPECT_EQ(emitter.GetVertexIndex(), 2) << "the next emission starts at vertex 2";
}

TEST_F(MeshEmitterTest, SurfaceEmissionLandsOnTheTriangleAndUnusableMeshesEmitNothingWithoutHanging)
{
    MeshParticleEmitter& good = NewMeshEmitter(NewMesh(kTriangle, {0, 1, 2}, kPrimitiveTriangles));
    good.SetInterpolateTriangles(true);
    good.Emit(20, 0.0f);
    for (const Particle& p : good.GetParticles())
    {
        EXPECT_NEAR(p.position.x / 1.0f + p.position.y / 2.0f + p.position.z / 3.0f, 1.0f, 1e-4f) << "on the triangle's plane";
        EXPECT_GT(p.energy, 0.0f);
    }

    struct Case { const char* name; std::vector<uint16_t> indices; GfxPrimitiveType topology; };
    // None of these holds a usable triangle. The first strip yields 0 0 1, 0 1 1, 1 1 2 and 1 2 2,
    // each with a repeated index; two indices are too few for one triangle; a line list has no
    // triangles. Picking at random until a proper triangle turns up would not end here.
    const Case cases[] = {
        {"a strip of degenerate triangles only", {0, 0, 1, 1, 2, 2}, kPrimitiveTriangleStrip},
        {"a strip of two indices", {0, 1}, kPrimitiveTriangleStrip},
        {"a line list", {0, 1, 1, 2}, kPrimitiveLines},
    };
    for (const Case& c : cases)
    {
        MeshParticleEmitter& emitter = NewMeshEmitter(NewMesh(kTriangle, c.indices, c.topology));
        emitter.SetInterpolateTriangles(true);
        emitter.Emit(4, 0.0f);
        // The particles are still added to the array, but with zero energy.
        EXPECT_EQ(emitter.GetParticleCount(), 4) << c.name;
        for (const Particle& p : emitter.GetParticles())
            EXPECT_EQ(p.energy, 0.0f) << c.name << ": left zeroed";
    }

    // The strip's triples are 0 0 0, 0 0 1, 0 1 2 and 1 2 2, so only the third has an area. A
    // particle left zeroed at the origin would give 0 instead of 1 in the plane equation.
    MeshParticleEmitter& strip = NewMeshEmitter(NewMesh(kTriangle, {0, 0, 0, 1, 2, 2}, kPrimitiveTriangleStrip));
    strip.SetInterpolateTriangles(true);
    strip.Emit(30, 0.0f);
    for (const Particle& p : strip.GetParticles())
        EXPECT_NEAR(p.position.x / 1.0f + p.position.y / 2.0f + p.position.z / 3.0f, 1.0f, 1e-4f) << "only the strip's proper triangle";
}
