#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/Utilities/PlayerPrefs.h"
#include "Runtime/VR/VRDeviceNull.h"
#include "generated/tests/ConventionProbeBindings.h"

namespace
{
    MonoObject* Invoke(const char* name, void** arguments, int count)
    {
        return InvokeScriptCase("ModuleBindingCases", name, arguments, count);
    }

    class ModuleBindingConventions : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            ExportConventionProbeBindings();
            s_Device = CreateNullVRDevice();
            SetIVRDevice(s_Device);
            Invoke("Setup", nullptr, 0);
        }

        static void TearDownTestSuite()
        {
            Invoke("Teardown", nullptr, 0);
            SetIVRDevice(nullptr);
            ORLIM_DELETE(s_Device, kMemVR);
        }

        static std::string Run(const char* name)
        {
            void* arguments[] = {TestString(name)};
            MonoObject* result = Invoke("Run", arguments, 1);
            return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : std::string("<null>");
        }

        static float SetRenderScale(float scale)
        {
            void* arguments[] = {&scale};
            MonoObject* result = Invoke("SetRenderScale", arguments, 1);
            return result != nullptr ? *static_cast<float*>(mono_object_unbox(result)) : -1.0f;
        }

        static VRDevice* s_Device;
    };

    VRDevice* ModuleBindingConventions::s_Device = nullptr;

    struct Case
    {
        const char* name;
        const char* expected;
    };

    void RunCases(const Case* cases, size_t count, std::string (*run)(const char*))
    {
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(run(cases[i].name), std::string(cases[i].expected) + "|live=Live") << cases[i].name;
    }
}

TEST_F(ModuleBindingConventions, DestroyedOrMissingObjectsRaiseTheEmptyNullReferenceBeforeAnyChange)
{
    const Case kCases[] = {
        {"destroyed.label.get", "NullReferenceException:"},
        {"destroyed.label.set", "NullReferenceException:"},
        {"destroyed.number", "NullReferenceException:"},
        {"destroyed.offset.get", "NullReferenceException:"},
        {"destroyed.Position", "NullReferenceException:"},
        {"destroyed.CopyLabelFrom", "NullReferenceException:"},
        // The receiver is live but the required argument is not: its label stays.
        {"argument.null.CopyLabelFrom", "NullReferenceException:"},
        {"argument.destroyed.CopyLabelFrom", "NullReferenceException:"},
        {"argument.live.CopyLabelFrom", "Other"},
        {"partner.live", "Other"},
        {"partner.null", "null"},
        {"partner.destroyed", "null"},
        {"holder.count", "7"},
        {"holder.disposed.get", "NullReferenceException:GetRef"},
        {"holder.disposed.set", "NullReferenceException:GetRef"},
        {"holder.disposed.twice", "none"},
    };
    RunCases(kCases, sizeof(kCases) / sizeof(kCases[0]), &Run);
}

TEST_F(ModuleBindingConventions, StringsArraysAndQueriesCrossAsConverted)
{
    const Case kCases[] = {
        {"string.null.length", "0"},
        {"string.null.echo", "[]"},
        {"string.empty.echo", "[]"},
        {"string.utf8.length", "10"}, // bytes of UTF-8
        {"string.utf8.echo", "same"},
        {"string.long.echo", "same"},
        {"label.null", "[]"},
        {"array.mixed", "[live,0,0,other]"},
        {"array.empty", "[]"},
        {"array.null", "[]"},
        {"query.none", "GameObject[]:0"},
        {"query.two", "GameObject[]:2:True"},
    };
    RunCases(kCases, sizeof(kCases) / sizeof(kCases[0]), &Run);
}

TEST_F(ModuleBindingConventions, RaisersThrowTheirClassesWithMessagesCut)
{
    const Case kCases[] = {
        {"raise.nullObject", "System.NullReferenceException:0:"},
        {"raise.null", "System.NullReferenceException:6:GetRef"},
        {"raise.ifNull", "System.NullReferenceException:6:(null)"},
        {"raise.argument", "System.ArgumentException:9:bad value"},
        {"raise.outOfRange", "System.IndexOutOfRangeException:7:index 9"},
        {"raise.engine", "OrlimEngine.OrlimException:14:engine says no"},
        // 5120 bytes with the terminating zero.
        {"raise.long", "System.ArgumentException:5119:xxxxxxxxxxxxxxxxxxxx"},
        {"raise.long.engine", "OrlimEngine.OrlimException:5119:yyyyyyyyyyyyyyyyyyyy"},
    };
    RunCases(kCases, sizeof(kCases) / sizeof(kCases[0]), &Run);
}

// Two-component results come back through the out-pointer; three- and
// four-component ones as the native function's value, as the runtime returns
// structs on this platform.
TEST_F(ModuleBindingConventions, ValueTypesArriveIntact)
{
    const Case kCases[] = {
        {"vector2.method", "1.5,-2.5"},
        {"vector2.property", "0.25,7.5"},
        {"vector3.static", "2,-4,7"},
        {"vector3.nan", "NaN,2,2"},
        {"vector3.receiver", "5,-5,0.5"},
        {"quaternion.static", "0.125,-0.25,0.5,0.75"},
        {"bool.true", "True"},
        {"bool.nan", "False"},
    };
    RunCases(kCases, sizeof(kCases) / sizeof(kCases[0]), &Run);
}

TEST_F(ModuleBindingConventions, VRWithoutAHeadsetAnswersAsTheNullDevice)
{
    const Case kCases[] = {
        {"vr.isPresent", "False"},
        {"vr.family", "none"},
        {"vr.model", "[]"},
        {"vr.nativePtr", "True"},
        {"vr.position.head", "0,0,0"},
        {"vr.rotation.head", "0,0,0,1"},
        {"vr.rotation.unknownNode", "0,0,0,1"},
        {"vr.recenter", "0,0,0"},
        // The null device is never enabled, whatever scripts set.
        {"vr.enabled", "False"},
        {"vr.showDeviceView", "False,True"},
        {"vr.loadedDevice", "None"},
    };
    RunCases(kCases, sizeof(kCases) / sizeof(kCases[0]), &Run);
}

TEST_F(ModuleBindingConventions, VRRenderScaleIgnoresChangesWithinAMillionth)
{
    struct ScaleCase { float set; float read; };
    const ScaleCase kCases[] = {
        {1.0000005f, 1.0f}, {1.5f, 1.5f}, {1.5000009f, 1.5f}, {std::nanf(""), 1.5f},
        {1.500002f, 1.500002f}, {0.5f, 0.5f}, {-2.0f, -2.0f}, {1.0f, 1.0f},
    };
    for (const ScaleCase& c : kCases)
        EXPECT_EQ(SetRenderScale(c.set), c.read) << c.set;
}

TEST_F(ModuleBindingConventions, VRLoadedDeviceStoresTheModeForKnownOtherTypesOnly)
{
    struct DeviceCase { int type; const char* stored; };
    const DeviceCase kCases[] = {
        {1, "stereo"}, {2, "split"}, {3, "oculus"},
        {0, nullptr}, // the null device is already type 0
        {4, nullptr}, {-1, nullptr}, {1000, nullptr},
    };
    for (const DeviceCase& c : kCases)
    {
        PlayerPrefs::DeleteKey("vrmode");
        int type = c.type;
        void* arguments[] = {&type};
        Invoke("SetLoadedDevice", arguments, 1);
        EXPECT_EQ(PlayerPrefs::HasKey("vrmode"), c.stored != nullptr) << c.type;
        if (c.stored != nullptr)
        {
            EXPECT_EQ(PlayerPrefs::GetString("vrmode"), c.stored) << c.type;
        }
    }
    EXPECT_TRUE(s_Device->IsRecreateRequested());
    EXPECT_TRUE(VRDevice::IgnoresCommandLine());
    EXPECT_EQ(s_Device->GetDeviceType(), kVRDeviceNone) << "takes effect only when the device is rebuilt";
    PlayerPrefs::DeleteKey("vrmode");
}
