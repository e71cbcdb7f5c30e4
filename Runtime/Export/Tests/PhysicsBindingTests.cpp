// The rigid body and constant force calls as scripts make them: dead receivers raise
// the empty NullReferenceException and change nothing, casts with no direction answer
// before the receiver is looked at, and values come back as the engine keeps them.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"

namespace
{
    MonoObject* Invoke(const char* name, void** arguments, int count)
    {
        return InvokeScriptCase("PhysicsBindingCases", name, arguments, count);
    }

    class PhysicsBindings : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Invoke("Setup", nullptr, 0); }
        static void TearDownTestSuite() { Invoke("Teardown", nullptr, 0); }
        static std::string Run(const char* name)
        {
            void* arguments[] = {TestString(name)};
            MonoObject* result = Invoke("Run", arguments, 1);
            return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : std::string("<null>");
        }
    };

    struct Case
    {
        const char* name;
        const char* expected;
    };
}

TEST_F(PhysicsBindings, DestroyedBodiesRaiseTheEmptyNullReferenceAndChangeNothing)
{
    // After each case the live body is still at rest with mass 1.
    const Case kCases[] = {
        {"destroyed.velocity.get", "NullReferenceException:"},
        {"destroyed.velocity.set", "NullReferenceException:"},
        {"destroyed.mass.set", "NullReferenceException:"},
        {"destroyed.AddForce", "NullReferenceException:"},
        {"destroyed.Sleep", "NullReferenceException:"},
        {"destroyed.SweepTest.zero", "False"},
        {"destroyed.SweepTest.forward", "NullReferenceException:"},
        {"destroyed.SweepTestAll.zero", "0"},
        {"destroyed.SweepTestAll.forward", "NullReferenceException:"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(Run(c.name), std::string(c.expected) + "|live=0,0,0/1") << c.name;
}

TEST_F(PhysicsBindings, LiveBodiesAnswerAsTheEngineKeepsThem)
{
    const Case kCases[] = {
        {"live.useConeFriction", "False"},
        {"live.interpolation", "Extrapolate"},
        {"live.mass.clamped", "1E-07"},
        {"live.velocity.frozen", "1,0,3"},
        {"live.rotation.refused", "0,0,0,1"},
        {"live.sleep", "True,False"},
        {"constantForce.relativeTorque", "same"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(Run(c.name), std::string(c.expected) + "|live=0,0,0/1") << c.name;
}
