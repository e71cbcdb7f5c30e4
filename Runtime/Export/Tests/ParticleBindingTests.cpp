// The particle system calls as scripts make them, on a system in a game object.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Scripting/Scripting.h"

namespace
{
// Gives a test one live system in its own game object, plus the script wrapper of a system that is
// already destroyed. Tests hand either one to a script case and compare the text that comes back.
class ParticleBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_System = &MakeSystem("Live");
        ParticleSystem& dead = MakeSystem("Dead");
        // The wrapper has to be fetched before the destroy below, because `dead` refers to nothing
        // afterwards.
        m_DeadWrapper = Scripting::ScriptingWrapperFor(&dead);
        DestroyObjectHighLevel(&dead.GetGameObject(), true);
    }

    void TearDown() override
    {
        // If a tested call left the frame's jobs running, they are finished here, before the
        // system they work on is destroyed.
        if (gParticleSystemManager->needSync)
            ParticleSystem::EndUpdateAll();
        DestroyObjectHighLevel(&m_System->GetGameObject(), true);
    }

    static ParticleSystem& MakeSystem(const char* name)
    {
        Orlim::GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
        ParticleSystem& system = *static_cast<ParticleSystem*>(AddComponent(gameObject, "ParticleSystem"));
        // Playback then starts only when a test or its script case asks for it, which keeps the
        // expected particle counts predictable.
        system.SetPlayOnAwake(false);
        return system;
    }

    static std::string Text(MonoObject* result) { return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : "<null>"; }
    // -1000 marks an argument as left out, since -1 is a real test value. Call("SetParticles", 5,
    // -1) passes three arguments, Call("GetParticles", 5) two and Call("Calls") one. When `a` is
    // left out, `b` is ignored.
    std::string Call(const char* method, int a = -1000, int b = -1000)
    {
        MonoObject* receiver = Scripting::ScriptingWrapperFor(m_System);
        // Objects go in as the pointer itself, numbers by address.
        void* arguments[] = {receiver, &a, &b};
        return Text(InvokeScriptCase("ParticleBindingCases", method, arguments, a == -1000 ? 1 : b == -1000 ? 2 : 3));
    }
    std::string CallFloat(const char* method, float value)
    {
        void* arguments[] = {Scripting::ScriptingWrapperFor(m_System), &value};
        return Text(InvokeScriptCase("ParticleBindingCases", method, arguments, 2));
    }

    ParticleSystem* m_System = nullptr;
    MonoObject* m_DeadWrapper = nullptr;
};
}

// A size of -1 or one past the end means the whole array, so 9 on five particles sets 5. Zero is
// taken literally and sets none.
TEST_F(ParticleBindings, SetParticlesTakesTheSizeOnlyWithinTheArray)
{
    struct Case { int length; int size; const char* count; };
    const Case kCases[] = {
        {5, -1, "5"}, {5, 9, "5"}, {5, 2, "2"}, {5, 0, "0"}, {5, 5, "5"}, {0, -1, "0"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(Call("SetParticles", c.length, c.size), c.count) << c.length << " " << c.size;
}

TEST_F(ParticleBindings, GetParticlesReturnsTheSmallerCountAndLeavesTheRestOfTheArray)
{
    // Both reads below depend on exactly three particles being there, so a failure ends the test.
    ASSERT_EQ(Call("SetParticles", 3, -1), "3");
    // Positions 10, 11, 12 come back; the array's own marks from 100 on stay past them,
    // and a store without angular velocities leaves that field as the script had it.
    EXPECT_EQ(Call("GetParticles", 5), "3:10,11,12,103,104:-3");
    // With room for two of the three particles, the count returned is 2, not the number alive.
    EXPECT_EQ(Call("GetParticles", 2), "2:10,11:-3");
}

TEST_F(ParticleBindings, EmittingAParticleWithNoLifetimeLeftAddsNothing)
{
    EXPECT_EQ(CallFloat("EmitOne", 0.0f), "0");
    EXPECT_EQ(CallFloat("EmitOne", -1.0f), "0");
    EXPECT_EQ(CallFloat("EmitOne", 5.0f), "1") << "a lifetime past the start lifetime is lowered, not refused";
    // Index 0 is the single particle added, its lifetime of 5 brought down to 2.
    EXPECT_FLOAT_EQ(m_System->GetParticles().lifetime[0], 2.0f);
}

TEST_F(ParticleBindings, CallsCompleteTheFramesJobsFirst)
{
    // A playing system with particles gives the update work. Without jobs in flight, the later
    // check that needSync has dropped would prove nothing.
    m_System->Play();
    m_System->Emit(50);
    void* arguments[] = {Scripting::ScriptingWrapperFor(m_System)};
    ParticleSystem::BeginUpdateAll();
    ASSERT_TRUE(gParticleSystemManager->needSync) << "the frame's jobs are in flight";
    // A plain setting read: the engine side reads the field; the call waits for the jobs.
    EXPECT_EQ(Text(InvokeScriptCase("ParticleBindingCases", "StartDelay", arguments, 1)), "0");
    EXPECT_FALSE(gParticleSystemManager->needSync);
    // The first call already completed its jobs, so a second update has to be started before
    // another call can be tested.
    ParticleSystem::BeginUpdateAll();
    ASSERT_TRUE(gParticleSystemManager->needSync);
    // The start colour is kept in bytes: 0.5 comes back as 128 / 255.
    EXPECT_EQ(Text(InvokeScriptCase("ParticleBindingCases", "Settings", arguments, 1)), "0.5 False 0.5019608 3 7 World 4000000000");
    EXPECT_FALSE(gParticleSystemManager->needSync);
}

TEST_F(ParticleBindings, PlaybackCallsReachTheSystemAndADeadOneRaises)
{
    m_System->Pause();
    void* live[] = {Scripting::ScriptingWrapperFor(m_System)};
    EXPECT_EQ(Text(InvokeScriptCase("ParticleBindingCases", "State", live, 1)), "False True False 0 True");
    EXPECT_EQ(Call("Calls"), "ok,ok,ok,ok,ok,ok,ok,ok");
    // The last calls were Stop, Clear, then Emit(3), which wakes the system without emission of its own.
    EXPECT_EQ(Text(InvokeScriptCase("ParticleBindingCases", "State", live, 1)), "True False False 3 True");

    // The script object still exists here, only its engine object is gone, so this differs from
    // passing null.
    void* dead[] = {m_DeadWrapper};
    const std::string raised = "NullReferenceException";
    std::string expected;
    // Builds eight names joined by commas, matching the eight "ok" entries above: each call raises
    // by itself and the later ones are still tried.
    for (int i = 0; i < 8; ++i)
        expected += (i ? "," : "") + raised;
    EXPECT_EQ(Text(InvokeScriptCase("ParticleBindingCases", "Calls", dead, 1)), expected);
}

TEST_F(ParticleBindings, CollisionEventsOfOneGameObjectFillAtMostTheArray)
{
    Orlim::GameObject& wall = CreateGameObject("Wall", "Transform", nullptr);
    Orlim::GameObject& other = CreateGameObject("Other", "Transform", nullptr);
    // Events carry the transform's ID while scripts pass the game object, so the call has to match
    // one to the other.
    const int wallID = wall.QueryComponent<Transform>()->GetInstanceID();
    const int otherID = other.QueryComponent<Transform>()->GetInstanceID();
    CollisionEvents& events = m_System->GetParticles().collisionEvents;
    events.AddEvent(ParticleCollisionEvent{Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f::zero, wallID, wallID});
    events.AddEvent(ParticleCollisionEvent{Vector3f(2, 0, 0), Vector3f(0, 1, 0), Vector3f::zero, wallID, wallID});
    events.AddEvent(ParticleCollisionEvent{Vector3f(3, 0, 0), Vector3f(0, 1, 0), Vector3f::zero, otherID, otherID});
    // Swapped after the last event is added and before any script call reads them.
    events.SwapCollisionEventArrays();

    // The first number stays 3 whichever object is asked about. The second is how many entries
    // were filled: the wall has two events, so length 1 gives 1 and length 5 gives 2. Then come
    // the x of the first event and the collider's name.
    struct Case { Orlim::GameObject* go; int length; const char* result; };
    const Case kCases[] = {
        {&wall, 1, "3:1:1:Wall"},
        {&wall, 5, "3:2:1:Wall"},
        {&other, 5, "3:1:3:Other"},
        {&wall, 0, "3:0"},
        {&wall, -1, "3:0"},
        {nullptr, 5, "NullReferenceException"},
    };
    for (const Case& c : kCases)
    {
        // A copy is needed because `c` is const and the argument array takes plain void pointers.
        int length = c.length;
        void* arguments[] = {Scripting::ScriptingWrapperFor(m_System), c.go != nullptr ? Scripting::ScriptingWrapperFor(c.go) : nullptr, &length};
        EXPECT_EQ(Text(InvokeScriptCase("ParticleBindingCases", "CollisionEvents", arguments, 3)), c.result) << c.length;
    }
    int length = 5;
    void* dead[] = {m_DeadWrapper, Scripting::ScriptingWrapperFor(&wall), &length};
    EXPECT_EQ(Text(InvokeScriptCase("ParticleBindingCases", "CollisionEvents", dead, 3)), "NullReferenceException");
    EXPECT_EQ(Text(InvokeScriptCase("ParticleBindingCases", "ColliderOfAnEmptyEvent", nullptr, 0)), "null");

    // These two belong to the test, so TearDown doesn't destroy them.
    DestroyObjectHighLevel(&wall, true);
    DestroyObjectHighLevel(&other, true);
}

TEST_F(ParticleBindings, TheRendererSettingsAndTheJumpReachTheEngine)
{
    // Set before the script's jump, which simulates with these values.
    m_System->SetEmissionRate(10.0f);
    m_System->SetStartLifeTime(5.0f);
    // The renderer the system brought.
    ParticleSystemRenderer* brought = m_System->GetGameObject().QueryComponent<ParticleSystemRenderer>();
    ASSERT_NE(brought, nullptr);
    ParticleSystemRenderer& renderer = *brought;
    void* arguments[] = {Scripting::ScriptingWrapperFor(&renderer), Scripting::ScriptingWrapperFor(m_System)};
    EXPECT_EQ(Text(InvokeScriptCase("ParticleBindingCases", "RendererAndSimulate", arguments, 2)), "Mesh 3.5 0.25 2 0.75 True True 10 True");
    // Reads the engine's own values as well, so a script getter and setter that merely agree with
    // each other would not pass.
    EXPECT_EQ(renderer.GetRenderMode(), kSRMMesh);
    EXPECT_EQ(renderer.GetLengthScale(), 3.5f);
    EXPECT_EQ(renderer.GetMaxParticleSize(), 0.75f);
    EXPECT_TRUE(m_System->IsPaused()) << "a restarting jump leaves the system paused";
}

// Runs without the fixture: one game object carries all three legacy components, and each script
// case gets just its own component as receiver.
TEST(LegacyParticleBindings, TheComponentsCallsClampConvertAndCheckTheirArrays)
{
    Orlim::GameObject& gameObject = CreateGameObject("Legacy", "Transform", nullptr);
    Object* emitter = AddComponent(gameObject, "EllipsoidParticleEmitter");
    Object* animator = AddComponent(gameObject, "ParticleAnimator");
    Object* renderer = AddComponent(gameObject, "ParticleRenderer");
    // A missing component ends the test before its pointer is used.
    ASSERT_TRUE(emitter != nullptr && animator != nullptr && renderer != nullptr);
    auto call = [](const char* method, Object* receiver) {
        void* arguments[] = {Scripting::ScriptingWrapperFor(receiver)};
        MonoObject* result = InvokeScriptCase("LegacyParticleBindingCases", method, arguments, 1);
        return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : std::string("<null>");
    };
    // Written three, kept the one with energy; read back 90 degrees and a clamped colour; one more emitted.
    EXPECT_EQ(call("Emitter", emitter), "0 -3 2 90.000 1 0 2 45.000");
    // The colour comes back as 128 / 255, printed as 0.5020, and an array of any length but 5 is
    // refused.
    EXPECT_EQ(call("Animator", animator),
              "True 5 1 0 0.5020 OrlimException: Array needs to contain exactly 5 Colors for colorAnimation. NullReferenceException:(null)");
    EXPECT_EQ(call("Renderer", renderer), "0 4 SortedBillboard NullReferenceException:(null)");
    // Destroying the game object takes its three components with it.
    DestroyObjectHighLevel(&gameObject, true);
}
