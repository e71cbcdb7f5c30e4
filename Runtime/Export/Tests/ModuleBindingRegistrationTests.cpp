#include <algorithm>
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

    // Binding objects whose rows land class by class, in their final order (a class not
    // landed yet leaves a gap between its neighbours), and how many of them have landed.
    struct PartlyLandedCase
    {
        void (*exportFunction)();
        int callsLanded;
    };
    const PartlyLandedCase kPartlyLanded[] = {
        {nullptr, 0},
    };

    int CallsExpectedNow(const ModuleBindingCase& c)
    {
        for (const PartlyLandedCase& partly : kPartlyLanded)
            if (partly.exportFunction == c.exportFunction)
                return partly.callsLanded;
        return c.callsWhenLanded;
    }
}

extern "C" void __real_mono_dangerous_add_raw_internal_call(const char* name, const void* method);
extern "C" void __wrap_mono_dangerous_add_raw_internal_call(const char* name, const void* method)
{
    if (gRecording)
    {
        gRecorded.push_back(name);
        auto inserted = gFunctions.emplace(name, method);
        EXPECT_EQ(inserted.first->second, method) << name << " is bound to two functions";
    }
    __real_mono_dangerous_add_raw_internal_call(name, method);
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
        // A binding object not landed yet registers nothing; a landed one all its calls,
        // or the calls landed so far of an object that lands in parts.
        if (!calls.empty())
        {
            EXPECT_EQ(static_cast<int>(calls.size()), CallsExpectedNow(c)) << c.module;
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

TEST(ModuleBindingRegistration, AudioRowsComeClassByClassInTheirFinalOrder)
{
    struct ClassRows { const char* className; std::vector<const char*> calls; };
    const ClassRows kRows[] = {
        {"AudioSettings", {"get_driverCapabilities", "get_speakerMode", "set_speakerMode", "get_dspTime", "get_outputSampleRate", "set_outputSampleRate",
                           "GetDSPBufferSize", "SetDSPBufferSize", "GetConfiguration", "INTERNAL_CALL_Reset"}},
        {"AudioClip", {"get_length", "get_samples", "get_channels", "get_frequency", "get_isReadyToPlay", "get_loadType", "LoadAudioData",
                       "UnloadAudioData", "get_preloadAudioData", "get_loadState", "get_loadInBackground", "GetData", "SetData",
                       "Construct_Internal", "Init_Internal"}},
        {"AudioListener", {"get_volume", "set_volume", "get_pause", "set_pause", "get_velocityUpdateMode", "set_velocityUpdateMode", "GetOutputDataHelper",
                           "GetSpectrumDataHelper"}},
        {"AudioSource", {"get_volume", "set_volume", "get_pitch", "set_pitch", "get_time", "set_time", "get_timeSamples", "set_timeSamples", "get_clip",
                         "set_clip", "get_outputAudioMixerGroup", "set_outputAudioMixerGroup", "Play", "PlayDelayed", "PlayScheduled",
                         "SetScheduledStartTime", "SetScheduledEndTime", "Stop", "INTERNAL_CALL_Pause", "INTERNAL_CALL_UnPause", "get_isPlaying",
                         "PlayOneShot", "get_loop", "set_loop", "get_ignoreListenerVolume", "set_ignoreListenerVolume", "get_playOnAwake",
                         "set_playOnAwake", "get_ignoreListenerPause", "set_ignoreListenerPause", "get_velocityUpdateMode", "set_velocityUpdateMode",
                         "get_panStereo", "set_panStereo", "get_spatialBlend", "set_spatialBlend", "get_reverbZoneMix", "set_reverbZoneMix",
                         "get_bypassEffects", "set_bypassEffects", "get_bypassListenerEffects", "set_bypassListenerEffects", "get_bypassReverbZones",
                         "set_bypassReverbZones", "get_dopplerLevel", "set_dopplerLevel", "get_spread", "set_spread", "get_priority", "set_priority",
                         "get_mute", "set_mute", "get_minDistance", "set_minDistance", "get_maxDistance", "set_maxDistance", "get_rolloffMode",
                         "set_rolloffMode", "GetOutputDataHelper", "GetSpectrumDataHelper", "get_minVolume", "set_minVolume", "get_maxVolume",
                         "set_maxVolume", "get_rolloffFactor", "set_rolloffFactor"}},
        {"AudioReverbZone", {"get_minDistance", "set_minDistance", "get_maxDistance", "set_maxDistance", "get_reverbPreset", "set_reverbPreset",
                             "get_room", "set_room", "get_roomHF", "set_roomHF", "get_roomLF", "set_roomLF", "get_decayTime", "set_decayTime",
                             "get_decayHFRatio", "set_decayHFRatio", "get_reflections", "set_reflections", "get_reflectionsDelay",
                             "set_reflectionsDelay", "get_reverb", "set_reverb", "get_reverbDelay", "set_reverbDelay", "get_HFReference",
                             "set_HFReference", "get_LFReference", "set_LFReference", "get_roomRolloffFactor", "set_roomRolloffFactor",
                             "get_diffusion", "set_diffusion", "get_density", "set_density"}},
        {"AudioLowPassFilter", {"get_cutoffFrequency", "set_cutoffFrequency", "get_lowpassResonanceQ", "set_lowpassResonanceQ"}},
        {"AudioHighPassFilter", {"get_cutoffFrequency", "set_cutoffFrequency", "get_highpassResonanceQ", "set_highpassResonanceQ"}},
        {"AudioDistortionFilter", {"get_distortionLevel", "set_distortionLevel"}},
        {"AudioEchoFilter", {"get_delay", "set_delay", "get_decayRatio", "set_decayRatio", "get_dryMix", "set_dryMix", "get_wetMix", "set_wetMix"}},
        {"AudioChorusFilter", {"get_dryMix", "set_dryMix", "get_wetMix1", "set_wetMix1", "get_wetMix2", "set_wetMix2", "get_wetMix3", "set_wetMix3",
                               "get_delay", "set_delay", "get_rate", "set_rate", "get_depth", "set_depth", "get_feedback", "set_feedback"}},
        {"AudioReverbFilter", {"get_reverbPreset", "set_reverbPreset", "get_dryLevel", "set_dryLevel", "get_room", "set_room", "get_roomHF",
                               "set_roomHF", "get_roomRolloff", "set_roomRolloff", "get_decayTime", "set_decayTime", "get_decayHFRatio",
                               "set_decayHFRatio", "get_reflectionsLevel", "set_reflectionsLevel", "get_reflectionsDelay", "set_reflectionsDelay",
                               "get_reverbLevel", "set_reverbLevel", "get_reverbDelay", "set_reverbDelay", "get_diffusion", "set_diffusion",
                               "get_density", "set_density", "get_hfReference", "set_hfReference", "get_roomLF", "set_roomLF", "get_lfReference",
                               "set_lfReference"}},
        {"Microphone", {"Start", "End", "get_devices", "IsRecording", "GetPosition", "GetDeviceCaps"}},
    };
    std::vector<std::string> expected;
    for (const ClassRows& rows : kRows)
        for (const char* call : rows.calls)
            expected.push_back(std::string("OrlimEngine.") + rows.className + "::" + call);
    ASSERT_EQ(expected.size(), 205u) << "10 settings, 15 clip, 8 listener, 66 source, 34 reverb zone, 66 filter and 6 microphone rows";
    EXPECT_EQ(Record(&ExportAudioBindings), expected);
}

TEST(ModuleBindingRegistration, CanvasRowsComeObjectByObjectInTheirTableOrder)
{
    struct Case { void (*exportFunction)(); const char* className; std::vector<const char*> calls; };
    const Case kCases[] = {
        {&ExportCanvasGroupBindings, "CanvasGroup", {"get_alpha", "set_alpha", "get_interactable", "set_interactable", "get_blocksRaycasts",
                                                     "set_blocksRaycasts", "get_ignoreParentGroups", "set_ignoreParentGroups"}},
        {&ExportCanvasRendererBindings, "CanvasRenderer", {"INTERNAL_CALL_SetColor", "GetColor", "GetAlpha", "SetAlpha", "get_isMask", "set_isMask",
                                                           "SetMaterial", "GetMaterial", "SetVerticesInternal", "SetVerticesInternalArray", "Clear",
                                                           "get_relativeDepth", "get_absoluteDepth"}},
        {&ExportUICanvasBindings, "Canvas", {"get_renderMode", "set_renderMode", "get_isRootCanvas", "get_worldCamera", "set_worldCamera",
                                             "INTERNAL_get_pixelRect", "get_scaleFactor", "set_scaleFactor", "get_referencePixelsPerUnit",
                                             "set_referencePixelsPerUnit", "get_overridePixelPerfect", "set_overridePixelPerfect", "get_pixelPerfect",
                                             "set_pixelPerfect", "get_planeDistance", "set_planeDistance", "get_renderOrder", "get_overrideSorting",
                                             "set_overrideSorting", "get_sortingOrder", "set_sortingOrder", "get_sortingLayerID", "set_sortingLayerID",
                                             "get_cachedSortingLayerValue", "get_sortingLayerName", "set_sortingLayerName", "GetDefaultCanvasMaterial",
                                             "GetDefaultCanvasTextMaterial"}},
        {&ExportRectTransformUtilBindings, "RectTransformUtility", {"INTERNAL_CALL_RectangleContainsScreenPoint", "INTERNAL_CALL_PixelAdjustPoint",
                                                                    "PixelAdjustRect"}},
    };
    for (const Case& c : kCases)
    {
        std::vector<std::string> expected;
        for (const char* call : c.calls)
            expected.push_back(std::string("OrlimEngine.") + c.className + "::" + call);
        EXPECT_EQ(Record(c.exportFunction), expected) << c.className;
    }
}

TEST(ModuleBindingRegistration, MixerRowsComeInTheirTableOrder)
{
    struct Case { void (*exportFunction)(); const char* className; std::vector<const char*> calls; };
    const Case kCases[] = {
        {&ExportAudioMixerBindings, "AudioMixer", {"get_outputAudioMixerGroup", "set_outputAudioMixerGroup", "FindMatchingGroups", "FindSnapshot",
                                                   "TransitionToSnapshots", "SetFloat", "ClearFloat", "GetFloat"}},
        {&ExportAudioMixerSnapshotBindings, "AudioMixerSnapshot", {"get_audioMixer", "TransitionTo"}},
        {&ExportAudioMixerGroupBindings, "AudioMixerGroup", {"get_audioMixer"}},
    };
    for (const Case& c : kCases)
    {
        std::vector<std::string> expected;
        for (const char* call : c.calls)
            expected.push_back(std::string("OrlimEngine.Audio.") + c.className + "::" + call);
        EXPECT_EQ(Record(c.exportFunction), expected) << c.className;
    }
}

TEST(ModuleBindingRegistration, ParticleSystemRowsComeInTheirTableOrder)
{
    const std::vector<const char*> calls = {
        "get_startDelay", "set_startDelay", "get_isPlaying", "get_isStopped", "get_isPaused", "get_loop", "set_loop",
        "get_playOnAwake", "set_playOnAwake", "get_time", "set_time", "get_duration", "get_playbackSpeed", "set_playbackSpeed",
        "get_particleCount", "get_safeCollisionEventSize", "get_enableEmission", "set_enableEmission", "get_emissionRate",
        "set_emissionRate", "get_startSpeed", "set_startSpeed", "get_startSize", "set_startSize", "INTERNAL_get_startColor",
        "INTERNAL_set_startColor", "get_startRotation", "set_startRotation", "get_startLifetime", "set_startLifetime",
        "get_gravityModifier", "set_gravityModifier", "get_maxParticles", "set_maxParticles", "get_simulationSpace",
        "set_simulationSpace", "get_randomSeed", "set_randomSeed", "SetParticles", "GetParticles", "Internal_Simulate",
        "Internal_Play", "Internal_Stop", "Internal_Pause", "Internal_Clear", "Internal_IsAlive", "INTERNAL_CALL_Emit", "Internal_Emit"};
    const std::vector<const char*> rendererCalls = {
        "get_renderMode", "set_renderMode", "get_lengthScale", "set_lengthScale", "get_velocityScale", "set_velocityScale",
        "get_cameraVelocityScale", "set_cameraVelocityScale", "get_maxParticleSize", "set_maxParticleSize", "get_mesh", "set_mesh"};
    std::vector<std::string> expected;
    for (const char* call : calls)
        expected.push_back(std::string("OrlimEngine.ParticleSystem::") + call);
    for (const char* call : rendererCalls)
        expected.push_back(std::string("OrlimEngine.ParticleSystemRenderer::") + call);
    for (const char* row : {"ParticleCollisionEvent::InstanceIDToCollider", "ParticleSystemExtensionsImpl::GetSafeCollisionEventSize",
                            "ParticleSystemExtensionsImpl::GetCollisionEvents"})
        expected.push_back(std::string("OrlimEngine.") + row);
    EXPECT_EQ(Record(&ExportParticleSystemBindings), expected);
}

TEST(ModuleBindingRegistration, WheelControllerAndTerrainColliderRowsComeInTheirTableOrder)
{
    const std::vector<const char*> wheel = {
        "INTERNAL_get_center", "INTERNAL_set_center", "get_radius", "set_radius", "get_suspensionDistance", "set_suspensionDistance",
        "INTERNAL_get_suspensionSpring", "INTERNAL_set_suspensionSpring", "get_forceAppPointDistance", "set_forceAppPointDistance",
        "get_mass", "set_mass", "get_wheelDampingRate", "set_wheelDampingRate", "INTERNAL_get_forwardFriction",
        "INTERNAL_set_forwardFriction", "INTERNAL_get_sidewaysFriction", "INTERNAL_set_sidewaysFriction", "get_motorTorque",
        "set_motorTorque", "get_brakeTorque", "set_brakeTorque", "get_steerAngle", "set_steerAngle", "get_isGrounded",
        "ConfigureVehicleSubsteps", "get_sprungMass", "GetGroundHit", "GetWorldPose", "get_rpm"};
    ASSERT_EQ(wheel.size(), 30u);
    const std::vector<const char*> controller = {
        "INTERNAL_CALL_SimpleMove", "INTERNAL_CALL_Move", "get_isGrounded", "INTERNAL_get_velocity", "get_collisionFlags", "get_radius",
        "set_radius", "get_height", "set_height", "INTERNAL_get_center", "INTERNAL_set_center", "get_slopeLimit", "set_slopeLimit",
        "get_stepOffset", "set_stepOffset", "get_detectCollisions", "set_detectCollisions"};
    const std::vector<std::string> dynamics = Record(&ExportNewDynamicsBindings);
    ASSERT_GE(dynamics.size(), wheel.size() + controller.size() + 2);
    // The wheel's rows, the controller's, then the hit records' two close the physics table.
    const size_t first = dynamics.size() - controller.size() - 2;
    const size_t firstWheel = first - wheel.size();
    for (size_t i = 0; i < wheel.size(); ++i)
        EXPECT_EQ(dynamics[firstWheel + i], std::string("OrlimEngine.WheelCollider::") + wheel[i]);
    for (size_t i = 0; i < controller.size(); ++i)
        EXPECT_EQ(dynamics[first + i], std::string("OrlimEngine.CharacterController::") + controller[i]);
    EXPECT_EQ(dynamics[dynamics.size() - 2], "OrlimEngine.RaycastHit::INTERNAL_CALL_CalculateRaycastTexCoord");
    EXPECT_EQ(dynamics[dynamics.size() - 1], "OrlimEngine.ContactPoint::ColliderFromInstanceId");
    const std::vector<std::string> terrain = {"OrlimEngine.TerrainCollider::get_terrainData", "OrlimEngine.TerrainCollider::set_terrainData"};
    EXPECT_EQ(Record(&ExportTerrainPhysicsBindings), terrain);
}

TEST(ModuleBindingRegistration, TerrainAndTreeRowsComeInTheirTableOrder)
{
    const std::vector<const char*> terrain = {
        "get_editorRenderFlags", "set_editorRenderFlags", "get_terrainData", "set_terrainData", "get_treeDistance", "set_treeDistance",
        "get_treeBillboardDistance", "set_treeBillboardDistance", "get_treeCrossFadeLength", "set_treeCrossFadeLength",
        "get_treeMaximumFullLODCount", "set_treeMaximumFullLODCount", "get_detailObjectDistance", "set_detailObjectDistance",
        "get_detailObjectDensity", "set_detailObjectDensity", "get_collectDetailPatches", "set_collectDetailPatches",
        "get_heightmapPixelError", "set_heightmapPixelError", "get_heightmapMaximumLOD", "set_heightmapMaximumLOD", "get_basemapDistance",
        "set_basemapDistance", "get_lightmapIndex", "set_lightmapIndex", "ShiftLightmapIndex", "get_castShadows", "set_castShadows",
        "get_reflectionProbeUsage", "set_reflectionProbeUsage", "GetClosestReflectionProbesInternal", "get_materialType", "set_materialType",
        "get_materialTemplate", "set_materialTemplate", "INTERNAL_get_legacySpecular", "INTERNAL_set_legacySpecular", "get_legacyShininess",
        "set_legacyShininess", "get_drawHeightmap", "set_drawHeightmap", "get_drawTreesAndFoliage", "set_drawTreesAndFoliage",
        "INTERNAL_CALL_SampleHeight", "ApplyDelayedHeightmapModification", "INTERNAL_CALL_AddTreeInstance", "SetNeighbors", "GetPosition", "Flush",
        "INTERNAL_CALL_RemoveTrees", "get_activeTerrain", "get_activeTerrains", "CreateTerrainGameObject"};
    ASSERT_EQ(terrain.size(), 54u);
    std::vector<std::string> expected;
    for (const char* call : terrain)
        expected.push_back(std::string("OrlimEngine.Terrain::") + call);
    for (const char* call : {"get_data", "set_data", "get_hasSpeedTreeWind"})
        expected.push_back(std::string("OrlimEngine.Tree::") + call);
    EXPECT_EQ(Record(&ExportTerrainsBindings), expected);
}

TEST(ModuleBindingRegistration, ClothRowsComeBetweenTheLastJointAndTheFirstWheelRow)
{
    const std::vector<const char*> cloth = {
        "get_sleepThreshold", "set_sleepThreshold", "get_bendingStiffness", "set_bendingStiffness", "get_stretchingStiffness",
        "set_stretchingStiffness", "get_damping", "set_damping", "INTERNAL_get_externalAcceleration", "INTERNAL_set_externalAcceleration",
        "INTERNAL_get_randomAcceleration", "INTERNAL_set_randomAcceleration", "get_useGravity", "set_useGravity", "get_selfCollision",
        "set_selfCollision", "get_enabled", "set_enabled", "get_vertices", "get_normals", "get_friction", "set_friction",
        "get_collisionMassScale", "set_collisionMassScale", "get_useContinuousCollision", "set_useContinuousCollision",
        "get_useVirtualParticles", "set_useVirtualParticles", "INTERNAL_CALL_ClearTransformMotion", "get_coefficients", "set_coefficients",
        "get_worldVelocityScale", "set_worldVelocityScale", "get_worldAccelerationScale", "set_worldAccelerationScale", "SetEnabledFading",
        "get_solverFrequency", "set_solverFrequency", "get_capsuleColliders", "set_capsuleColliders", "get_sphereColliders",
        "set_sphereColliders"};
    ASSERT_EQ(cloth.size(), 42u);
    const std::vector<std::string> dynamics = Record(&ExportNewDynamicsBindings);
    const auto wheel = std::find(dynamics.begin(), dynamics.end(), "OrlimEngine.WheelCollider::INTERNAL_get_center");
    ASSERT_NE(wheel, dynamics.end());
    ASSERT_GE(wheel - dynamics.begin(), 43);
    const size_t first = size_t(wheel - dynamics.begin()) - cloth.size();
    EXPECT_EQ(dynamics[first - 1], "OrlimEngine.ConfigurableJoint::set_swapBodies");
    for (size_t i = 0; i < cloth.size(); ++i)
        EXPECT_EQ(dynamics[first + i], std::string("OrlimEngine.Cloth::") + cloth[i]);
}

TEST(ModuleBindingRegistration, TransportRowsComeClassByClassInTheirTableOrder)
{
    struct ClassRows { const char* className; std::vector<const char*> calls; };
    const ClassRows kRows[] = {
        {"ConnectionSimulatorConfig", {".ctor", "Dispose"}},
        {"ConnectionConfigInternal", {"InitWrapper", "AddChannel", "GetChannel", "get_ChannelSize", "InitPacketSize", "InitFragmentSize",
                                      "InitResendTimeout", "InitDisconnectTimeout", "InitConnectTimeout", "InitMinUpdateTimeout", "InitPingTimeout",
                                      "InitReducedPingTimeout", "InitAllCostTimeout", "InitNetworkDropThreshold", "InitOverflowDropThreshold",
                                      "InitMaxConnectionAttempt", "InitAckDelay", "InitMaxCombinedReliableMessageSize",
                                      "InitMaxCombinedReliableMessageCount", "InitMaxSentMessageQueueSize", "InitIsAcksLong", "Dispose"}},
        {"HostTopologyInternal", {"InitWrapper", "AddSpecialConnectionConfigWrapper", "InitReceivedPoolSize", "InitSentMessagePoolSize",
                                  "InitMessagePoolSizeGrowthFactor", "Dispose"}},
        {"GlobalConfigInternal", {"InitWrapper", "InitThreadAwakeTimeout", "InitReactorModel", "InitReactorMaximumReceivedMessages",
                                  "InitReactorMaximumSentMessages", "InitMaxPacketSize", "Dispose"}},
        {"NetworkTransport", {"InitWithNoParameters", "InitWithParameters", "Shutdown", "GetAssetId", "AddSceneId", "GetNextSceneId",
                              "ConnectAsNetworkHost", "DisconnectNetworkHost", "ReceiveRelayEventFromHost", "ConnectToNetworkPeer",
                              "GetCurrentIncomingMessageAmount", "GetCurrentOutgoingMessageAmount", "GetCurrentRtt", "GetPacketSentRate",
                              "GetPacketReceivedRate", "GetRemotePacketReceivedRate", "GetNetIOTimeuS", "GetConnectionInfo",
                              "GetNetworkTimestamp", "GetRemoteDelayTimeMS", "StartSendMulticast", "SendMulticast", "FinishSendMulticast",
                              "AddWsHostWrapper", "AddWsHostWrapperWithoutIp", "AddHostWrapper", "AddHostWrapperWithoutIp", "RemoveHost",
                              "get_IsStarted", "Connect", "Internal_ConnectEndPoint", "ConnectWithSimulator", "Disconnect", "Send", "Receive",
                              "ReceiveFromHost", "SetPacketStat", "StartBroadcastDiscovery", "StopBroadcastDiscovery",
                              "IsBroadcastDiscoveryRunning", "SetBroadcastCredentials", "GetBroadcastConnectionInfo",
                              "GetBroadcastConnectionMessage"}},
    };
    std::vector<std::string> expected;
    for (const ClassRows& rows : kRows)
        for (const char* call : rows.calls)
            expected.push_back(std::string("OrlimEngine.Networking.") + rows.className + "::" + call);
    ASSERT_EQ(expected.size(), 80u);
    EXPECT_EQ(Record(&ExportQNETworkingBindings), expected);
}

TEST(ModuleBindingRegistration, AvatarHumanTraitControllerAndUtilityRowsComeInTheirTableOrder)
{
    struct ExportRows { void (*exportFunction)(); std::vector<std::pair<const char*, std::vector<const char*> > > classes; };
    const ExportRows kExports[] = {
        {&ExportAvatarBindings,
         {{"Avatar", {"get_isValid", "get_isHuman", "SetMuscleMinMax", "SetParameter", "GetAxisLength", "GetPreRotation", "GetPostRotation",
                      "INTERNAL_CALL_GetZYPostQ", "INTERNAL_CALL_GetZYRoll", "GetLimitSign"}},
          {"HumanTrait", {"get_MuscleCount", "get_MuscleName", "get_BoneCount", "get_BoneName", "MuscleFromBone", "BoneFromMuscle", "RequiredBone",
                          "get_RequiredBoneCount", "HasCollider", "GetMuscleDefaultMin", "GetMuscleDefaultMax"}}}},
        {&ExportAvatarBuilderBindings, {{"AvatarBuilder", {"INTERNAL_CALL_BuildHumanAvatar", "BuildGenericAvatar"}}}},
        {&ExportAnimatorOverrideControllerBindings,
         {{"AnimatorOverrideController", {"Internal_CreateAnimationSet", "get_runtimeAnimatorController", "set_runtimeAnimatorController",
                                          "Internal_GetClipByName", "Internal_SetClipByName", "Internal_GetClip", "Internal_SetClip", "GetOriginalClips",
                                          "GetOverrideClips"}}}},
        {&ExportRuntimeAnimatorControllerBindings, {{"RuntimeAnimatorController", {"get_animationClips"}}}},
        {&ExportAnimatorUtilityBindings, {{"AnimatorUtility", {"OptimizeTransformHierarchy", "DeoptimizeTransformHierarchy"}}}},
    };
    size_t total = 0;
    for (const ExportRows& rows : kExports)
    {
        std::vector<std::string> expected;
        for (const auto& klass : rows.classes)
            for (const char* call : klass.second)
                expected.push_back(std::string("OrlimEngine.") + klass.first + "::" + call);
        total += expected.size();
        EXPECT_EQ(Record(rows.exportFunction), expected);
    }
    EXPECT_EQ(total, 35u);
}

TEST(GraphicsBindingRegistration, MeshFilterCombineInstanceAndMeshCallsInTheirOrder)
{
    const std::vector<std::string> names = Record(&ExportGraphicsBindings);
    std::vector<std::string> expected = {"OrlimEngine.MeshFilter::get_mesh", "OrlimEngine.MeshFilter::set_mesh",
                                         "OrlimEngine.MeshFilter::get_sharedMesh", "OrlimEngine.MeshFilter::set_sharedMesh",
                                         "OrlimEngine.CombineInstance::InternalGetMesh"};
    const char* const kMeshCalls[] = {
        "Internal_Create", "Clear", "get_isReadable", "get_canAccess", "get_vertices", "set_vertices", "get_normals", "set_normals",
        "get_tangents", "set_tangents", "get_uv", "set_uv", "get_uv2", "set_uv2", "get_uv3", "set_uv3", "get_uv4", "set_uv4",
        "INTERNAL_get_bounds", "INTERNAL_set_bounds", "get_colors", "set_colors", "get_colors32", "set_colors32", "RecalculateBounds",
        "RecalculateNormals", "Optimize", "get_triangles", "set_triangles", "GetTriangles", "SetTriangles", "GetIndices", "SetIndices",
        "GetTopology", "get_vertexCount", "get_subMeshCount", "set_subMeshCount", "CombineMeshes", "get_boneWeights", "set_boneWeights",
        "get_bindposes", "set_bindposes", "MarkDynamic", "UploadMeshData", "get_blendShapeCount", "GetBlendShapeName", "GetBlendShapeIndex"};
    for (const char* call : kMeshCalls)
        expected.push_back(std::string("OrlimEngine.Mesh::") + call);
    EXPECT_EQ(expected.size(), 52u);
    // The lighting settings classes follow.
    ASSERT_GE(names.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + expected.size()), expected);
}

namespace
{
    void AppendCalls(std::vector<std::string>& names, const char* owner, const std::vector<const char*>& calls)
    {
        for (const char* call : calls)
            names.push_back(std::string(owner) + "::" + call);
    }
}

TEST(GraphicsBindingRegistration, TheLightingSettingsClassesFollowTheMeshInTheirOrder)
{
    const std::vector<std::string> names = Record(&ExportGraphicsBindings);
    std::vector<std::string> expected;
    AppendCalls(expected, "OrlimEngine.RenderSettings",
                {"get_fog", "set_fog", "get_fogMode", "set_fogMode", "INTERNAL_get_fogColor", "INTERNAL_set_fogColor", "get_fogDensity",
                 "set_fogDensity", "get_fogStartDistance", "set_fogStartDistance", "get_fogEndDistance", "set_fogEndDistance",
                 "get_ambientMode", "set_ambientMode", "INTERNAL_get_ambientSkyColor", "INTERNAL_set_ambientSkyColor",
                 "INTERNAL_get_ambientEquatorColor", "INTERNAL_set_ambientEquatorColor", "INTERNAL_get_ambientGroundColor",
                 "INTERNAL_set_ambientGroundColor", "INTERNAL_get_ambientLight", "INTERNAL_set_ambientLight", "get_ambientSkyboxAmount",
                 "set_ambientSkyboxAmount", "get_ambientIntensity", "set_ambientIntensity", "INTERNAL_get_ambientProbe",
                 "INTERNAL_set_ambientProbe", "get_reflectionIntensity", "set_reflectionIntensity", "get_reflectionBounces",
                 "set_reflectionBounces", "get_haloStrength", "set_haloStrength", "get_flareStrength", "set_flareStrength",
                 "get_flareFadeSpeed", "set_flareFadeSpeed", "get_skybox", "set_skybox", "get_defaultReflectionMode",
                 "set_defaultReflectionMode", "get_defaultReflectionResolution", "set_defaultReflectionResolution", "get_customReflection",
                 "set_customReflection", "Reset", "GetRenderSettings"});
    EXPECT_EQ(expected.size(), 48u);
    AppendCalls(expected, "OrlimEngine.QualitySettings",
                {"get_names", "GetQualityLevel", "SetQualityLevel", "get_currentLevel", "set_currentLevel", "IncreaseLevel", "DecreaseLevel",
                 "get_pixelLightCount", "set_pixelLightCount", "get_shadowProjection", "set_shadowProjection", "get_shadowCascades",
                 "set_shadowCascades", "get_shadowDistance", "set_shadowDistance", "get_shadowCascade2Split", "set_shadowCascade2Split",
                 "INTERNAL_get_shadowCascade4Split", "INTERNAL_set_shadowCascade4Split", "get_masterTextureLimit", "set_masterTextureLimit",
                 "get_anisotropicFiltering", "set_anisotropicFiltering", "get_lodBias", "set_lodBias", "get_maximumLODLevel",
                 "set_maximumLODLevel", "get_particleRaycastBudget", "set_particleRaycastBudget", "get_softVegetation", "set_softVegetation",
                 "get_realtimeReflectionProbes", "set_realtimeReflectionProbes", "get_billboardsFaceCameraPosition",
                 "set_billboardsFaceCameraPosition", "get_maxQueuedFrames", "set_maxQueuedFrames", "get_vSyncCount", "set_vSyncCount",
                 "get_antiAliasing", "set_antiAliasing", "get_desiredColorSpace", "get_activeColorSpace", "get_blendWeights",
                 "set_blendWeights"});
    EXPECT_EQ(expected.size(), 48u + 45u);
    AppendCalls(expected, "OrlimEngine.LightmapSettings",
                {"get_lightmaps", "set_lightmaps", "get_lightmapsModeLegacy", "set_lightmapsModeLegacy", "get_lightmapsMode", "set_lightmapsMode",
                 "get_lightProbes", "set_lightProbes", "Reset"});
    AppendCalls(expected, "OrlimEngine.LightProbes",
                {"INTERNAL_CALL_GetInterpolatedProbe", "get_positions", "get_bakedProbes", "set_bakedProbes", "get_count", "get_cellCount"});
    AppendCalls(expected, "OrlimEngine.Skybox", {"get_material", "set_material"});
    EXPECT_EQ(expected.size(), 48u + 45u + 9u + 6u + 2u);
    // The renderer classes follow.
    ASSERT_GE(names.size(), 52u + expected.size());
    EXPECT_EQ(std::vector<std::string>(names.begin() + 52, names.begin() + 52 + expected.size()), expected);
}

TEST(GraphicsBindingRegistration, TheRendererClassesCloseTheObjectInTheirOrder)
{
    const std::vector<std::string> names = Record(&ExportGraphicsBindings);
    std::vector<std::string> expected;
    AppendCalls(expected, "OrlimEngine.SkinnedMeshRenderer",
                {"get_bones", "set_bones", "get_rootBone", "set_rootBone", "get_quality", "set_quality", "get_sharedMesh", "set_sharedMesh",
                 "get_updateWhenOffscreen", "set_updateWhenOffscreen", "INTERNAL_get_localBounds", "INTERNAL_set_localBounds", "BakeMesh",
                 "GetBlendShapeWeight", "SetBlendShapeWeight"});
    EXPECT_EQ(expected.size(), 15u);
    AppendCalls(expected, "OrlimEngine.Renderer",
                {"get_staticBatchRootTransform", "set_staticBatchRootTransform", "get_staticBatchIndex", "SetSubsetIndex",
                 "get_isPartOfStaticBatch", "INTERNAL_get_worldToLocalMatrix", "INTERNAL_get_localToWorldMatrix", "get_enabled", "set_enabled",
                 "get_shadowCastingMode", "set_shadowCastingMode", "get_castShadows", "set_castShadows", "get_receiveShadows",
                 "set_receiveShadows", "get_material", "set_material", "get_sharedMaterial", "set_sharedMaterial", "get_materials",
                 "set_materials", "get_sharedMaterials", "set_sharedMaterials", "get_bounds", "get_lightmapIndex", "set_lightmapIndex",
                 "get_realtimeLightmapIndex", "INTERNAL_get_lightmapScaleOffset", "INTERNAL_set_lightmapScaleOffset",
                 "INTERNAL_get_realtimeLightmapScaleOffset", "INTERNAL_set_realtimeLightmapScaleOffset", "get_isVisible",
                 "get_useLightProbes", "set_useLightProbes", "get_probeAnchor", "set_probeAnchor", "get_reflectionProbeUsage",
                 "set_reflectionProbeUsage", "SetPropertyBlock", "GetPropertyBlock", "get_sortingLayerName", "set_sortingLayerName", "get_sortingLayerID", "set_sortingLayerID",
                 "get_sortingOrder", "set_sortingOrder", "GetClosestReflectionProbesInternal"});
    EXPECT_EQ(expected.size(), 15u + 47u);
    AppendCalls(expected, "OrlimEngine.MeshRenderer", {"get_additionalVertexStreams", "set_additionalVertexStreams"});
    AppendCalls(expected, "OrlimEngine.TrailRenderer",
                {"get_time", "set_time", "get_startWidth", "set_startWidth", "get_endWidth", "set_endWidth", "get_autodestruct",
                 "set_autodestruct"});
    AppendCalls(expected, "OrlimEngine.LineRenderer",
                {"INTERNAL_CALL_SetWidth", "INTERNAL_CALL_SetColors", "INTERNAL_CALL_SetVertexCount", "INTERNAL_CALL_SetPosition",
                 "get_useWorldSpace", "set_useWorldSpace"});
    AppendCalls(expected, "OrlimEngine.StaticBatchingUtility", {"InternalCombineVertices", "InternalCombineIndices"});
    EXPECT_EQ(expected.size(), 15u + 47u + 2u + 8u + 6u + 2u);
    // After the mesh classes' 52 calls and the lighting settings classes' 110; the occlusion,
    // lens flare and projector classes follow.
    ASSERT_GE(names.size(), 162u + expected.size());
    EXPECT_EQ(std::vector<std::string>(names.begin() + 162, names.begin() + 162 + expected.size()), expected);
}

TEST(GraphicsBindingRegistration, OcclusionLensFlareAndProjectorCallsFollowTheRenderersInTheirOrder)
{
    const std::vector<std::string> names = Record(&ExportGraphicsBindings);
    std::vector<std::string> expected;
    AppendCalls(expected, "OrlimEngine.OcclusionArea", {"INTERNAL_get_center", "INTERNAL_set_center", "INTERNAL_get_size", "INTERNAL_set_size"});
    AppendCalls(expected, "OrlimEngine.OcclusionPortal", {"get_open", "set_open"});
    AppendCalls(expected, "OrlimEngine.LensFlare",
                {"get_flare", "set_flare", "get_brightness", "set_brightness", "get_fadeSpeed", "set_fadeSpeed", "INTERNAL_get_color",
                 "INTERNAL_set_color"});
    AppendCalls(expected, "OrlimEngine.Projector",
                {"get_nearClipPlane", "set_nearClipPlane", "get_farClipPlane", "set_farClipPlane", "get_fieldOfView", "set_fieldOfView",
                 "get_aspectRatio", "set_aspectRatio", "get_orthographic", "set_orthographic", "get_orthographicSize", "set_orthographicSize",
                 "get_ignoreLayers", "set_ignoreLayers", "get_material", "set_material"});
    EXPECT_EQ(expected.size(), 4u + 2u + 8u + 16u);
    // After the mesh, lighting settings and renderer classes; the drawing, GL and screen classes follow.
    ASSERT_EQ(names.size(), 162u + 80u + expected.size() + 45u + 35u + 20u);
    EXPECT_EQ(std::vector<std::string>(names.begin() + 242, names.begin() + 242 + std::ptrdiff_t(expected.size())), expected);
}

TEST(LODBindingRegistration, TheSeventeenLODGroupCallsInTheirOrder)
{
    std::vector<std::string> expected;
    AppendCalls(expected, "OrlimEngine.LODGroup",
                {"INTERNAL_get_localReferencePoint", "INTERNAL_set_localReferencePoint", "get_size", "set_size", "get_lodCount", "get_fadeMode",
                 "set_fadeMode", "get_animateCrossFading", "set_animateCrossFading", "get_enabled", "set_enabled", "RecalculateBounds", "GetLODs",
                 "SetLODs", "ForceLOD", "get_crossFadeAnimationDuration", "set_crossFadeAnimationDuration"});
    EXPECT_EQ(Record(&ExportLODBindings), expected);
}

TEST(CameraBindingRegistration, TheHundredCameraCallsInTheirOrder)
{
    std::vector<std::string> expected;
    AppendCalls(expected, "OrlimEngine.Camera",
                {"get_fieldOfView", "set_fieldOfView", "get_nearClipPlane", "set_nearClipPlane", "get_farClipPlane", "set_farClipPlane",
                 "get_renderingPath", "set_renderingPath", "get_actualRenderingPath", "get_hdr", "set_hdr", "get_orthographicSize",
                 "set_orthographicSize", "get_orthographic", "set_orthographic", "get_transparencySortMode", "set_transparencySortMode",
                 "get_depth", "set_depth", "get_aspect", "set_aspect", "get_cullingMask", "set_cullingMask", "get_PreviewCullingLayer",
                 "get_eventMask", "set_eventMask", "INTERNAL_get_backgroundColor", "INTERNAL_set_backgroundColor", "INTERNAL_get_rect",
                 "INTERNAL_set_rect", "INTERNAL_get_pixelRect", "INTERNAL_set_pixelRect", "get_targetTexture", "set_targetTexture",
                 "SetTargetBuffersImpl", "SetTargetBuffersMRTImpl", "get_pixelWidth", "get_pixelHeight", "INTERNAL_get_cameraToWorldMatrix",
                 "INTERNAL_get_worldToCameraMatrix", "INTERNAL_set_worldToCameraMatrix", "INTERNAL_CALL_ResetWorldToCameraMatrix",
                 "INTERNAL_get_projectionMatrix", "INTERNAL_set_projectionMatrix", "INTERNAL_CALL_ResetProjectionMatrix",
                 "INTERNAL_CALL_ResetAspect", "INTERNAL_get_velocity", "get_clearFlags", "set_clearFlags", "get_stereoEnabled",
                 "get_stereoSeparation", "set_stereoSeparation", "get_stereoConvergence", "set_stereoConvergence", "get_stereoMirrorMode",
                 "set_stereoMirrorMode", "get_targetDisplay", "set_targetDisplay", "INTERNAL_CALL_WorldToScreenPoint",
                 "INTERNAL_CALL_WorldToViewportPoint", "INTERNAL_CALL_ViewportToWorldPoint", "INTERNAL_CALL_ScreenToWorldPoint",
                 "INTERNAL_CALL_ScreenToViewportPoint", "INTERNAL_CALL_ViewportToScreenPoint", "INTERNAL_CALL_ViewportPointToRay",
                 "INTERNAL_CALL_ScreenPointToRay", "get_main", "get_current", "get_allCameras", "get_allCamerasCount", "GetAllCameras", "Render",
                 "RenderWithShader", "SetReplacementShader", "INTERNAL_CALL_ResetReplacementShader", "get_useOcclusionCulling",
                 "set_useOcclusionCulling", "RenderDontRestore", "SetupCurrent", "Internal_RenderToCubemapRT", "Internal_RenderToCubemapTexture",
                 "get_layerCullDistances", "set_layerCullDistances", "get_layerCullSpherical", "set_layerCullSpherical", "CopyFrom",
                 "get_depthTextureMode", "set_depthTextureMode", "get_clearStencilAfterLightingPass", "set_clearStencilAfterLightingPass",
                 "IsFiltered", "AddCommandBuffer", "RemoveCommandBuffer", "RemoveCommandBuffers", "RemoveAllCommandBuffers", "GetCommandBuffers",
                 "get_commandBufferCount", "INTERNAL_CALL_RaycastTry", "INTERNAL_CALL_RaycastTry2D", "INTERNAL_CALL_CalculateObliqueMatrix"});
    EXPECT_EQ(expected.size(), 100u);
    EXPECT_EQ(Record(&ExportOrlimEngineCameraBindings), expected);
}

TEST(TextureBindingRegistration, TheSixTextureClassesInTheirOrder)
{
    std::vector<std::string> expected;
    AppendCalls(expected, "OrlimEngine.Texture",
                {"get_masterTextureLimit", "set_masterTextureLimit", "get_anisotropicFiltering", "set_anisotropicFiltering",
                 "SetGlobalAnisotropicFilteringLimits", "Internal_GetWidth", "Internal_GetHeight", "get_filterMode", "set_filterMode",
                 "get_anisoLevel", "set_anisoLevel", "get_wrapMode", "set_wrapMode", "get_mipMapBias", "set_mipMapBias", "get_texelSize",
                 "GetNativeTexturePtr", "GetNativeTextureID"});
    AppendCalls(expected, "OrlimEngine.Texture2D",
                {"get_mipmapCount", "Internal_Create", "UpdateExternalTexture", "get_format", "get_whiteTexture", "get_blackTexture",
                 "INTERNAL_CALL_SetPixel", "GetPixel", "GetPixelBilinear", "SetPixels", "SetAllPixels32", "SetBlockOfPixels32", "LoadImage",
                 "LoadRawTextureData", "GetRawTextureData", "GetPixels", "GetPixels32", "Apply", "Resize", "Internal_ResizeWH",
                 "INTERNAL_CALL_Compress", "PackTextures", "INTERNAL_CALL_ReadPixels", "EncodeToPNG", "EncodeToJPG"});
    AppendCalls(expected, "OrlimEngine.Cubemap",
                {"INTERNAL_CALL_SetPixel", "GetPixel", "GetPixels", "SetPixels", "Apply", "get_format", "Internal_Create", "SmoothEdges"});
    AppendCalls(expected, "OrlimEngine.Texture3D",
                {"get_depth", "GetPixels", "GetPixels32", "SetPixels", "SetPixels32", "Apply", "get_format", "Internal_Create"});
    AppendCalls(expected, "OrlimEngine.SparseTexture",
                {"get_tileWidth", "get_tileHeight", "get_isCreated", "Internal_Create", "UpdateTile", "UpdateTileRaw", "UnloadTile"});
    AppendCalls(expected, "OrlimEngine.RenderTexture",
                {"Internal_CreateRenderTexture", "GetTemporary", "ReleaseTemporary", "Internal_GetWidth", "Internal_SetWidth",
                 "Internal_GetHeight", "Internal_SetHeight", "Internal_SetSRGBReadWrite", "get_depth", "set_depth", "get_isPowerOfTwo",
                 "set_isPowerOfTwo", "get_sRGB", "get_format", "set_format", "get_useMipMap", "set_useMipMap", "get_generateMips",
                 "set_generateMips", "get_isCubemap", "set_isCubemap", "get_isVolume", "set_isVolume", "get_volumeDepth", "set_volumeDepth",
                 "get_antiAliasing", "set_antiAliasing", "get_enableRandomWrite", "set_enableRandomWrite", "INTERNAL_CALL_Create",
                 "INTERNAL_CALL_Release", "INTERNAL_CALL_IsCreated", "INTERNAL_CALL_DiscardContents", "DiscardContents",
                 "INTERNAL_CALL_MarkRestoreExpected", "GetColorBuffer", "GetDepthBuffer", "SetGlobalShaderProperty", "get_active", "set_active",
                 "get_enabled", "set_enabled", "Internal_GetTexelOffset", "SupportsStencil"});
    EXPECT_EQ(expected.size(), 18u + 25u + 8u + 8u + 7u + 44u);
    EXPECT_EQ(Record(&ExportTextureBindings), expected);
}

TEST(CommandBufferBindingRegistration, TheTwentyThreeCommandBufferCallsInTheirOrder)
{
    std::vector<std::string> expected;
    AppendCalls(expected, "OrlimEngine.Rendering.CommandBuffer",
                {"InitBuffer", "ReleaseBuffer", "get_name", "set_name", "get_sizeInBytes", "Clear", "INTERNAL_CALL_DrawMesh", "DrawRenderer",
                 "INTERNAL_CALL_DrawProcedural", "INTERNAL_CALL_DrawProceduralIndirect", "SetRenderTarget_Single", "SetRenderTarget_ColDepth",
                 "SetRenderTarget_Multiple", "Blit_Texture", "Blit_Identifier", "GetTemporaryRT", "ReleaseTemporaryRT",
                 "INTERNAL_CALL_ClearRenderTarget", "SetGlobalFloat", "INTERNAL_CALL_SetGlobalVector", "INTERNAL_CALL_SetGlobalColor",
                 "INTERNAL_CALL_SetGlobalMatrix", "SetGlobalTexture_Impl"});
    EXPECT_EQ(expected.size(), 23u);
    EXPECT_EQ(Record(&ExportRenderingCommandBufferBindings), expected);
}

TEST(GraphicsBindingRegistration, TheDrawingImmediateModeAndScreenClassesCloseTheObject)
{
    const std::vector<std::string> names = Record(&ExportGraphicsBindings);
    std::vector<std::string> expected;
    AppendCalls(expected, "OrlimEngine.MaterialPropertyBlock",
                {"InitBlock", "DestroyBlock", "SetFloat", "INTERNAL_CALL_SetVector", "INTERNAL_CALL_SetColor", "INTERNAL_CALL_SetMatrix",
                 "SetTexture", "AddFloat", "INTERNAL_CALL_AddVector", "INTERNAL_CALL_AddColor", "INTERNAL_CALL_AddMatrix", "AddTexture",
                 "GetFloat", "GetVector", "GetMatrix", "GetTexture", "Clear"});
    AppendCalls(expected, "OrlimEngine.RenderBufferHelper", {"GetLoadAction", "SetLoadAction", "GetStoreAction", "SetStoreAction"});
    AppendCalls(expected, "OrlimEngine.Graphics",
                {"Internal_DrawMeshTR", "Internal_DrawMeshMatrix", "INTERNAL_CALL_Internal_DrawMeshNow1", "INTERNAL_CALL_Internal_DrawMeshNow2",
                 "DrawProcedural", "DrawProceduralIndirect", "DrawTexture", "ExecuteCommandBuffer", "Blit", "Internal_BlitMaterial",
                 "Internal_BlitMultiTap", "Internal_SetNullRT", "Internal_SetRTFullSetup", "Internal_SetRTSimple", "Internal_SetMRTFullSetup",
                 "Internal_SetMRTSimple", "GetActiveColorBuffer", "GetActiveDepthBuffer", "ClearRandomWriteTargets",
                 "Internal_SetRandomWriteTargetRT", "Internal_SetRandomWriteTargetBuffer", "SetupVertexLights"});
    AppendCalls(expected, "OrlimEngine.GeometryUtility", {"INTERNAL_CALL_Internal_ExtractPlanes", "INTERNAL_CALL_TestPlanesAABB"});
    EXPECT_EQ(expected.size(), 17u + 4u + 22u + 2u);
    AppendCalls(expected, "OrlimEngine.GL",
                {"Vertex3", "INTERNAL_CALL_Vertex", "INTERNAL_CALL_Color", "INTERNAL_CALL_TexCoord", "TexCoord2", "TexCoord3", "MultiTexCoord2",
                 "MultiTexCoord3", "INTERNAL_CALL_MultiTexCoord", "Begin", "End", "LoadOrtho", "LoadPixelMatrix", "LoadPixelMatrixArgs",
                 "INTERNAL_CALL_Viewport", "INTERNAL_CALL_LoadProjectionMatrix", "LoadIdentity", "INTERNAL_get_modelview",
                 "INTERNAL_set_modelview", "INTERNAL_CALL_MultMatrix", "PushMatrix", "PopMatrix", "INTERNAL_CALL_GetGPUProjectionMatrix",
                 "get_wireframe", "set_wireframe", "get_sRGBWrite", "set_sRGBWrite", "get_invertCulling", "set_invertCulling",
                 "SetRevertBackfacing", "INTERNAL_CALL_Internal_Clear", "ClearWithSkybox", "InvalidateState", "IssuePluginEvent",
                 "RenderTargetBarrier"});
    AppendCalls(expected, "OrlimEngine.Screen",
                {"get_resolutions", "get_currentResolution", "SetResolution", "get_width", "get_height", "get_dpi", "get_fullScreen",
                 "set_fullScreen", "get_autorotateToPortrait", "set_autorotateToPortrait", "get_autorotateToPortraitUpsideDown",
                 "set_autorotateToPortraitUpsideDown", "get_autorotateToLandscapeLeft", "set_autorotateToLandscapeLeft",
                 "get_autorotateToLandscapeRight", "set_autorotateToLandscapeRight", "get_orientation", "set_orientation",
                 "get_sleepTimeout", "set_sleepTimeout"});
    EXPECT_EQ(expected.size(), 45u + 35u + 20u);
    ASSERT_GE(names.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(names.end() - std::ptrdiff_t(expected.size()), names.end()), expected);
}

TEST(ShaderBindingRegistration, ShadersMaterialsAndVariantCollectionsInTheirOrder)
{
    const std::vector<std::string> names = Record(&ExportShaderBindings);
    std::vector<std::string> expected;
    AppendCalls(expected, "OrlimEngine.Shader",
                {"Find", "FindBuiltin", "get_isSupported", "EnableKeyword", "DisableKeyword", "IsKeywordEnabled", "get_maximumLOD",
                 "set_maximumLOD", "get_globalMaximumLOD", "set_globalMaximumLOD", "get_renderQueue", "get_disableBatching",
                 "INTERNAL_CALL_SetGlobalColor", "SetGlobalFloat", "SetGlobalTexture", "INTERNAL_CALL_SetGlobalMatrix", "SetGlobalTexGenMode",
                 "SetGlobalTextureMatrixName", "SetGlobalBuffer", "PropertyToID", "WarmupAllShaders"});
    AppendCalls(expected, "OrlimEngine.Material",
                {"get_shader", "set_shader", "INTERNAL_CALL_SetColor", "GetColor", "SetTexture", "GetTexture", "Internal_GetTextureOffset",
                 "Internal_GetTextureScale", "INTERNAL_CALL_SetTextureOffset", "INTERNAL_CALL_SetTextureScale", "INTERNAL_CALL_SetMatrix",
                 "GetMatrix", "SetFloat", "GetFloat", "SetBuffer", "HasProperty", "GetTag", "SetOverrideTag", "Lerp", "get_passCount",
                 "SetPass", "get_renderQueue", "set_renderQueue", "Internal_CreateWithString", "Internal_CreateWithShader",
                 "Internal_CreateWithMaterial", "CopyPropertiesFromMaterial", "EnableKeyword", "DisableKeyword", "IsKeywordEnabled",
                 "get_shaderKeywords", "set_shaderKeywords", "get_globalIlluminationFlags", "set_globalIlluminationFlags"});
    AppendCalls(expected, "OrlimEngine.ShaderVariantCollection/ShaderVariant", {"Internal_CheckVariant"});
    AppendCalls(expected, "OrlimEngine.ShaderVariantCollection",
                {"Internal_Create", "get_shaderCount", "get_variantCount", "AddInternal", "RemoveInternal", "ContainsInternal", "Clear",
                 "get_isWarmedUp", "WarmUp"});
    EXPECT_EQ(expected.size(), 65u);
    EXPECT_EQ(names, expected);

    std::vector<std::string> compute;
    AppendCalls(compute, "OrlimEngine.ComputeShader",
                {"FindKernel", "SetFloat", "SetInt", "INTERNAL_CALL_SetVector", "Internal_SetFloats", "Internal_SetInts", "SetTexture",
                 "SetBuffer", "Dispatch"});
    AppendCalls(compute, "OrlimEngine.ComputeBuffer",
                {"InitBuffer", "DestroyBuffer", "get_count", "get_stride", "InternalSetData", "InternalGetData", "CopyCount"});
    EXPECT_EQ(compute.size(), 16u);
    EXPECT_EQ(Record(&ExportOrlimEngineComputeShaderBindings), compute);
}

TEST(LightBindingRegistration, LightCallsThenTheTwoProbeGroupCallsInTheirOrder)
{
    std::vector<std::string> expected;
    AppendCalls(expected, "OrlimEngine.Light",
                {"get_type", "set_type", "INTERNAL_get_color", "INTERNAL_set_color", "get_intensity", "set_intensity", "get_bounceIntensity",
                 "set_bounceIntensity", "get_shadows", "set_shadows", "get_shadowStrength", "set_shadowStrength", "get_shadowBias",
                 "set_shadowBias", "get_shadowNormalBias", "set_shadowNormalBias", "get_shadowSoftness", "set_shadowSoftness",
                 "get_shadowSoftnessFade", "set_shadowSoftnessFade", "get_range", "set_range", "get_spotAngle", "set_spotAngle",
                 "get_cookieSize", "set_cookieSize", "get_cookie", "set_cookie", "get_flare", "set_flare", "get_renderMode", "set_renderMode",
                 "get_alreadyLightmapped", "set_alreadyLightmapped", "get_cullingMask", "set_cullingMask", "AddCommandBuffer",
                 "RemoveCommandBuffer", "RemoveCommandBuffers", "RemoveAllCommandBuffers", "GetCommandBuffers", "get_commandBufferCount",
                 "get_pixelLightCount", "set_pixelLightCount", "GetLights"});
    EXPECT_EQ(expected.size(), 45u);
    EXPECT_EQ(Record(&ExportOrlimEngineLightBindings), expected);
    EXPECT_EQ(Record(&ExportLightProbeBindings),
              (std::vector<std::string>{"OrlimEngine.LightProbeGroup::get_probePositions", "OrlimEngine.LightProbeGroup::set_probePositions"}));
}

TEST(ReflectionProbeBindingRegistration, ProbeCallsInTableOrderThenTheThreeHarmonicsCalls)
{
    std::vector<std::string> expected;
    AppendCalls(expected, "OrlimEngine.ReflectionProbe",
                {"get_type", "set_type", "get_hdr", "set_hdr", "INTERNAL_get_size", "INTERNAL_set_size", "INTERNAL_get_center",
                 "INTERNAL_set_center", "get_nearClipPlane", "set_nearClipPlane", "get_farClipPlane", "set_farClipPlane",
                 "get_shadowDistance", "set_shadowDistance", "get_resolution", "set_resolution", "get_cullingMask", "set_cullingMask",
                 "get_clearFlags", "set_clearFlags", "INTERNAL_get_backgroundColor", "INTERNAL_set_backgroundColor", "get_intensity",
                 "set_intensity", "get_boxProjection", "set_boxProjection", "INTERNAL_get_bounds", "get_mode", "set_mode",
                 "get_importance", "set_importance", "get_refreshMode", "set_refreshMode", "get_timeSlicingMode", "set_timeSlicingMode",
                 "get_bakedTexture", "set_bakedTexture", "get_customBakedTexture", "set_customBakedTexture", "get_texture",
                 "RenderProbe", "IsFinishedRendering", "BlendCubemap"});
    EXPECT_EQ(expected.size(), 43u);
    EXPECT_EQ(Record(&ExportReflectionProbeBindings), expected);
    EXPECT_EQ(Record(&ExportSphericalHarmonicsL2Bindings),
              (std::vector<std::string>{"OrlimEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_ClearInternal",
                                        "OrlimEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_AddAmbientLightInternal",
                                        "OrlimEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_AddDirectionalLightInternal"}));
}

TEST(ModuleBindingRegistration, TextRenderingRowsComeClassByClassInTheirTableOrder)
{
    struct Case { const char* className; std::vector<const char*> calls; };
    const Case kCases[] = {
        {"GUIText", {"get_text", "set_text", "get_material", "set_material", "Internal_GetPixelOffset", "INTERNAL_CALL_Internal_SetPixelOffset",
                     "get_font", "set_font", "get_alignment", "set_alignment", "get_anchor", "set_anchor", "get_lineSpacing", "set_lineSpacing",
                     "get_tabSize", "set_tabSize", "get_fontSize", "set_fontSize", "get_fontStyle", "set_fontStyle", "get_richText",
                     "set_richText", "INTERNAL_get_color", "INTERNAL_set_color"}},
        {"TextMesh", {"get_text", "set_text", "get_font", "set_font", "get_fontSize", "set_fontSize", "get_fontStyle", "set_fontStyle",
                      "get_offsetZ", "set_offsetZ", "get_alignment", "set_alignment", "get_anchor", "set_anchor", "get_characterSize",
                      "set_characterSize", "get_lineSpacing", "set_lineSpacing", "get_tabSize", "set_tabSize", "get_richText", "set_richText",
                      "INTERNAL_get_color", "INTERNAL_set_color"}},
        {"Font", {"GetOSInstalledFontNames", "Internal_CreateFont", "Internal_CreateDynamicFont", "get_material", "set_material", "HasCharacter",
                  "get_fontNames", "set_fontNames", "get_characterInfo", "set_characterInfo", "RequestCharactersInTexture", "GetCharacterInfo",
                  "get_dynamic", "get_ascent", "get_lineHeight", "get_fontSize"}},
        {"TextGenerator", {"Init", "Dispose_cpp", "INTERNAL_CALL_Populate_Internal_cpp", "get_rectExtents", "get_vertexCount",
                           "GetVerticesInternal", "GetVerticesArray", "get_characterCount", "GetCharactersInternal", "GetCharactersArray",
                           "get_lineCount", "GetLinesInternal", "GetLinesArray", "get_fontSizeUsedForBestFit"}},
    };
    std::vector<std::string> expected;
    for (const Case& c : kCases)
        for (const char* call : c.calls)
            expected.push_back(std::string("OrlimEngine.") + c.className + "::" + call);
    ASSERT_EQ(expected.size(), 78u);
    EXPECT_EQ(Record(&ExportTextRenderingBindings), expected);
}

TEST(ModuleBindingRegistration, MovieTextureCallsComeOneByOneInTheirOrder)
{
    std::vector<std::string> expected;
    for (const char* call : {"INTERNAL_CALL_Play", "INTERNAL_CALL_Stop", "INTERNAL_CALL_Pause", "get_audioClip", "get_loop", "set_loop", "get_isPlaying",
                             "get_isReadyToPlay", "get_duration"})
        expected.push_back(std::string("OrlimEngine.MovieTexture::") + call);
    EXPECT_EQ(Record(&ExportMovieTextureBindings), expected);
}

TEST(ModuleBindingRegistration, WebCamTextureCallsComeFromOneTableInTheirOrder)
{
    std::vector<std::string> expected;
    for (const char* call : {"Internal_CreateWebCamTexture", "INTERNAL_CALL_Play", "INTERNAL_CALL_Pause", "INTERNAL_CALL_Stop", "get_isPlaying",
                             "get_deviceName", "set_deviceName", "get_requestedFPS", "set_requestedFPS", "get_requestedWidth", "set_requestedWidth",
                             "get_requestedHeight", "set_requestedHeight", "get_devices", "GetPixel", "GetPixels", "GetPixels32",
                             "get_videoRotationAngle", "get_videoVerticallyMirrored", "get_didUpdateThisFrame"})
        expected.push_back(std::string("OrlimEngine.WebCamTexture::") + call);
    EXPECT_EQ(Record(&ExportOrlimEngineWebCamTextureBindings), expected);
}

TEST(ModuleBindingRegistration, GUIGroupsRegisterTheirCallsClassByClass)
{
    struct Case
    {
        void (*exportFunction)();
        std::vector<std::pair<const char*, int>> classCounts;
        const char* first;
        const char* last;
    };
    const Case kCases[] = {
        {&ExportGUIBindings, {{"GUI", 35}}, "INTERNAL_get_color", "Internal_EndWindows"},
        {&ExportGUILayoutUtilityBindings, {{"GUILayoutUtility", 3}}, "Internal_GetWindowRect", "GetWindowsBounds"},
        {&ExportGUIUtilityBindings, {{"GUIUtility", 20}, {"GUIClip", 14}}, "GetControlID", "Internal_GetAbsoluteMousePosition"},
        {&ExportGUISkinBindings, {{"GUISettings", 1}}, "Internal_GetCursorFlashSpeed", "Internal_GetCursorFlashSpeed"},
        {&ExportGUIStyleBindings, {{"GUIStyleState", 6}, {"RectOffset", 14}, {"GUIStyle", 51}}, "Init", "Internal_CalcMinMaxWidth"},
        {&ExportEventBindings, {{"Event", 30}}, "Init", "GetEventCount"},
        {&ExportGUIElementBindings, {{"GUIElement", 2}, {"GUITexture", 8}, {"GUILayer", 1}}, "INTERNAL_CALL_HitTest", "INTERNAL_CALL_HitTest"},
        {&ExportGizmoBindings, {{"Gizmos", 14}}, "INTERNAL_CALL_DrawLine", "INTERNAL_CALL_DrawFrustum"},
    };
    for (const Case& c : kCases)
    {
        const std::vector<std::string> calls = Record(c.exportFunction);
        size_t at = 0;
        for (const auto& classCount : c.classCounts)
            for (int i = 0; i < classCount.second; ++i, ++at)
            {
                ASSERT_LT(at, calls.size()) << classCount.first;
                EXPECT_EQ(calls[at].rfind(std::string("OrlimEngine.") + classCount.first + "::", 0), 0u) << calls[at];
            }
        EXPECT_EQ(calls.size(), at) << c.first;
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front().substr(calls.front().find("::") + 2), c.first);
        EXPECT_EQ(calls.back().substr(calls.back().find("::") + 2), c.last);
    }
}

TEST(ModuleBindingRegistration, CoroutineReleaseAndScriptableObjectCallsEndTheBaseClassGroup)
{
    const std::vector<std::string> calls = Record(&ExportBaseClassBindings);
    const std::vector<std::string> kTail = {"OrlimEngine.Coroutine::ReleaseCoroutine", "OrlimEngine.ScriptableObject::Internal_CreateScriptableObject",
                                            "OrlimEngine.ScriptableObject::INTERNAL_CALL_SetDirty", "OrlimEngine.ScriptableObject::CreateInstance",
                                            "OrlimEngine.ScriptableObject::CreateInstanceFromType"};
    const auto first = std::find(calls.begin(), calls.end(), kTail[0]);
    ASSERT_NE(first, calls.end()) << "the coroutine release is not in the group";
    EXPECT_EQ(std::vector<std::string>(first, calls.end()), kTail);
    const std::vector<std::string> scriptCalls = Record(&ExportOrlimEngineVezeVezozazuvBindings);
    EXPECT_EQ(std::count(scriptCalls.begin(), scriptCalls.end(), kTail[0]), 0) << "bound once, in the group it belongs to";
}
