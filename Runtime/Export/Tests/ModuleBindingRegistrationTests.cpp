#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "Runtime/Export/MonoICallRegistration.h"
#include "Runtime/Modules/ModuleBindings.h"
#include "Runtime/Modules/ModuleRegistration.h"

// Every registration of this program passes through here (the linker wraps the
// runtime's entry), so the tests see names in the order the engine binds them.
namespace
{
    bool gRecording = false;
    std::vector<std::string> gRecorded;
    std::map<std::string, const void*> gFunctions;

    std::vector<std::string> Record(void (*registration)())
    {
        gRecorded.clear();
        gRecording = true;
        registration();
        gRecording = false;
        return gRecorded;
    }

    struct ModuleBindingCase
    {
        const char* module;
        void (*exportFunction)();
        int callsWhenLanded;
    };

    // The module order and every binding object's number of calls.
    const ModuleBindingCase kModuleBindings[] = {
        {"UI", &ExportCanvasGroupBindings, 8}, {"UI", &ExportCanvasRendererBindings, 13},
        {"UI", &ExportUICanvasBindings, 28}, {"UI", &ExportRectTransformUtilBindings, 3},
        {"QNET", &ExportQNETworkingBindings, 80},
        {"Animation", &ExportRuntimeAnimatorControllerBindings, 1}, {"Animation", &ExportAnimatorBindings, 132},
        {"Animation", &ExportAnimatorUtilityBindings, 2}, {"Animation", &ExportAnimatorControllerParameterBindings, 0},
        {"Animation", &ExportAnimationsBindings, 95}, {"Animation", &ExportAvatarBuilderBindings, 2},
        {"Animation", &ExportAvatarBindings, 21}, {"Animation", &ExportAnimatorOverrideControllerBindings, 9},
        {"ParticleSystem", &ExportParticleSystemBindings, 63},
        {"ParticlesLegacy", &ExportParticlesLegacyBindings, 75},
        {"Terrain", &ExportTerrainsBindings, 57}, {"Terrain", &ExportTerrainDataBindings, 68},
        {"AI", &ExportNavMeshBindings, 18}, {"AI", &ExportNavMeshPathBindings, 6}, {"AI", &ExportNavMeshAgentBindings, 68},
        {"AI", &ExportNavMeshObstacleBindings, 21}, {"AI", &ExportOffMeshLinkBindings, 19},
        {"TerrainPhysics", &ExportTerrainPhysicsBindings, 2},
        {"Physics", &ExportNewDynamicsBindings, 369},
        {"Physics2D", &ExportPhysics2DBindings, 284},
        {"Audio", &ExportAudioBindings, 205}, {"Audio", &ExportAudioMixerBindings, 8},
        {"Audio", &ExportAudioMixerSnapshotBindings, 2}, {"Audio", &ExportAudioMixerGroupBindings, 1},
        {"Audio", &ExportOrlimEngineWebCamTextureBindings, 20}, {"Audio", &ExportMovieTextureBindings, 9},
        {"TextRendering", &ExportTextRenderingBindings, 78},
        {"VR", &ExportVRBindings, 15},
    };
}

extern "C" void __real_mono_add_internal_call(const char* name, const void* method);
extern "C" void __wrap_mono_add_internal_call(const char* name, const void* method)
{
    if (gRecording)
    {
        gRecorded.push_back(name);
        auto inserted = gFunctions.emplace(name, method);
        EXPECT_EQ(inserted.first->second, method) << name << " is bound to two functions";
    }
    __real_mono_add_internal_call(name, method);
}

TEST(ModuleBindingRegistration, CoreFirstThenModulesInOrderEachNameOnce)
{
    int total = 0;
    for (const ModuleBindingCase& c : kModuleBindings)
        total += c.callsWhenLanded;
    EXPECT_EQ(total, 1782) << "the binding objects' calls once all have landed";

    std::vector<std::string> expected;
    for (int i = 0; i < kMonoBindingsRegistrationCount; ++i)
    {
        const std::vector<std::string> group = Record(sMonoBindingsRegistration[i]);
        expected.insert(expected.end(), group.begin(), group.end());
    }
    const size_t coreCount = expected.size();
    for (const ModuleBindingCase& c : kModuleBindings)
    {
        const std::vector<std::string> calls = Record(c.exportFunction);
        // A binding object not landed yet registers nothing; a landed one all its calls.
        // The 3D physics object lands one class group at a time (bodies and constant forces first).
        if (!calls.empty() && c.exportFunction == &ExportNewDynamicsBindings)
        {
            EXPECT_LE(static_cast<int>(calls.size()), c.callsWhenLanded) << c.module;
        }
        else if (!calls.empty())
        {
            EXPECT_EQ(static_cast<int>(calls.size()), c.callsWhenLanded) << c.module;
        }
        expected.insert(expected.end(), calls.begin(), calls.end());
    }
    EXPECT_EQ(Record(&ExportVRBindings).size(), 15u);
    EXPECT_EQ(Record(&ExportAnimatorControllerParameterBindings).size(), 0u);
    EXPECT_TRUE(Record(&RegisterModuleICalls_NScreen).empty());
    EXPECT_TRUE(Record(&RegisterModuleICalls_Umbra).empty());

    const std::vector<std::string> all = Record(&RegisterAllInternalCalls);
    EXPECT_EQ(all, expected);
    EXPECT_GT(all.size(), coreCount);
    // The core registers its crash reporter group twice, with the same functions;
    // a module call is bound once and never shadows a core one.
    const std::set<std::string> core(all.begin(), all.begin() + coreCount);
    std::set<std::string> seen;
    for (size_t i = coreCount; i < all.size(); ++i)
    {
        EXPECT_TRUE(seen.insert(all[i]).second) << all[i] << " is bound twice";
        EXPECT_EQ(core.count(all[i]), 0u) << all[i] << " is a core call";
        EXPECT_EQ(all[i].rfind("OrlimEngine.", 0), 0u) << all[i];
    }
}
