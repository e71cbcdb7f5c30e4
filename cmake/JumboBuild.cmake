# Jumbo build (ORLIM_JUMBO_BUILD). Files compiled on their own instead of in a batch:
# weak default definitions that the strong ones beside them would redefine, and files
# whose file-local names (helpers, constants, fixtures) or using-directives clash with a
# neighbour's, and humanpose.cpp, where the muscle tables inlined from a neighbour give
# the optimiser a false out-of-bounds warning on paths no bone takes. Giving a clashing
# name a distinct spelling puts its file back in a batch.
set(ORLIM_JUMBO_SOLO_SOURCES
  # The player's hook tables and their fillers: on their own, the batches beside them
  # keep the neighbours they were written against.
  PlatformDependent/CommonWebPlugin/WebStreamRegistration.cpp
  Runtime/Camera/PlayerGraphicsRegistration.cpp
  Runtime/Camera/ScreenshotCapture.cpp
  Runtime/Misc/PlayerGraphics.cpp
  Runtime/Misc/PlayerScripting.cpp
  Runtime/Misc/WebStreams.cpp
  Runtime/Mono/PlayerScriptingRegistration.cpp
  External/MurmurHash/MurmurHash1.cpp
  External/MurmurHash/MurmurHash2.cpp
  External/RakNet/RakPeer.cpp
  Fuzz/InputManagerReadFuzzTarget.cpp
  Fuzz/MeshReadFuzzTarget.cpp
  Fuzz/SceneLoadFuzzTarget.cpp
  Fuzz/TextureReadFuzzTarget.cpp
  Fuzz/TypeTreeReadFuzzTarget.cpp
  PlatformLayer/AudioKit/AudioKitUnits.cpp
  PlatformLayer/Input/InputEventsSDL.cpp
  PlatformLayer/Window/WindowSDL.cpp
  Runtime/AI/Internal/Crowd/DetourCrowdRequests.cpp
  Runtime/AI/Internal/Crowd/DetourCrowdUpdate.cpp
  Runtime/AI/Internal/NavMesh/DetourNavMeshOffMesh.cpp
  Runtime/AI/Internal/NavMesh/DetourNavMeshQuerySurface.cpp
  Runtime/AI/Internal/Obstacles/HullAvoidance.cpp
  Runtime/AI/Internal/Obstacles/Tests/CarveHullTests.cpp
  Runtime/AI/Internal/Obstacles/Tests/HullAvoidanceTests.cpp
  Runtime/Allocator/StackAllocator.cpp
  Runtime/Allocator/tlsf.cpp
  Runtime/Animation/AnimationCurveUtility.cpp
  Runtime/Animation/AnimationModuleRegistration.cpp
  Runtime/Animation/GenericAnimationBindingCache.cpp
  Runtime/Animation/StreamedClipBuilder.cpp
  Runtime/Animation/Tests/GenericBindingTests.cpp
  Runtime/BaseClasses/Tests/ActivationTests.cpp
  Runtime/Camera/RenderLoops/Tests/BatchRendererTests.cpp
  Runtime/Camera/RenderLoops/Tests/CameraRenderGLTests.cpp
  Runtime/Camera/RenderLoops/Tests/ScreenshotGLTests.cpp
  Runtime/Camera/Tests/CameraUtilTests.cpp
  Runtime/Camera/Tests/QualitySettingsTests.cpp
  Runtime/Dynamics/Collider.cpp
  Runtime/Dynamics/ConvertContactToMono.cpp
  Runtime/Dynamics/MeshCollider.cpp
  Runtime/Dynamics/PhysicsManager.cpp
  Runtime/Dynamics/PrimitiveColliders.cpp
  Runtime/Dynamics/Rigidbody.cpp
  Runtime/Dynamics/WheelCollider.cpp
  Runtime/Export/MonoICallRegistration.cpp
  Runtime/Export/Tests/AudioFilterBindingTests.cpp
  Runtime/Export/Tests/BindingTestEnvironment.cpp
  Runtime/Export/Tests/PhysicsBindingTests.cpp
  Runtime/GfxDevice/DynamicBatching.cpp
  Runtime/GfxDevice/opengl/TexturesGL.cpp
  Runtime/Graphics/RenderTexture.cpp
  Runtime/Graphics/Tests/ImageConversionTests.cpp
  Runtime/Graphics/Tests/MatrixStackTests.cpp
  Runtime/Misc/LoadSceneOperation.cpp
  Runtime/Misc/Tests/GameObjectUtilityTests.cpp
  Runtime/Modules/ModuleICallRegistration.cpp
  Runtime/Modules/ModuleRegistration.cpp
  Runtime/Network/MasterServer/MasterServerHostList.cpp
  Runtime/Network/MasterServer/MasterServerInterface.cpp
  Runtime/Network/RPCArguments.cpp
  Runtime/Networking/QNETVirtualWsUserHost.cpp
  Runtime/ParticleSystem/ParticleSystemUpdate.cpp
  Runtime/Physics2D/DistanceJoint2D.cpp
  Runtime/Physics2D/ForceEffectors2D.cpp
  Runtime/Physics2D/HingeJoint2D.cpp
  Runtime/Physics2D/Physics2DBindings.cpp
  Runtime/Physics2D/Physics2DSettings.cpp
  Runtime/Physics2D/Rigidbody2DMotion.cpp
  Runtime/Physics2D/SliderJoint2D.cpp
  Runtime/Physics2D/SpringJoint2D.cpp
  Runtime/Physics2D/SurfaceEffectors2D.cpp
  Runtime/Physics2D/WheelJoint2D.cpp
  Runtime/Shaders/ShaderKeywords.cpp
  Runtime/Streaming/ApproximateUVDistribution.cpp
  Runtime/Terrain/PerlinNoise.cpp
  Runtime/Terrain/TerrainRenderer.cpp
  Runtime/TerrainPhysics/TerrainCollider.cpp
  Runtime/TerrainPhysics/TerrainColliderBindings.cpp
  Runtime/TextRendering/FontLookup.cpp
  Runtime/kinetra/Tests/AvatarEvaluationTests.cpp
  Runtime/kinetra/Tests/BlendTreeTests.cpp
  Runtime/kinetra/Tests/HumanIKTests.cpp
  Runtime/kinetra/Tests/HumanPoseTests.cpp
  Runtime/kinetra/Tests/HumanTests.cpp
  Runtime/kinetra/Tests/MuscleClipEvaluationTests.cpp
  Runtime/kinetra/Tests/SkeletonIKTests.cpp
  Runtime/kinetra/Tests/SkeletonTests.cpp
  Runtime/kinetra/animation/muscleclipevaluation.cpp
  Runtime/kinetra/generic/crc32.cpp
  Runtime/kinetra/generic/crc32table.cpp
  Runtime/kinetra/human/humanfix.cpp
  Runtime/kinetra/human/humanik.cpp
  Runtime/kinetra/human/humanpose.cpp
  Runtime/kinetra/skeleton/skeletonik.cpp
  Runtime/kinetra/statemachine/statemachineevaluation.cpp
)
# The GL ES / GL core device reads the GL ES headers, which do not share a batch with GLEW's.
file(GLOB_RECURSE orlim_gles_sources RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Runtime/GfxDevice/opengles/*.cpp)
list(APPEND ORLIM_JUMBO_SOLO_SOURCES ${orlim_gles_sources})
list(APPEND ORLIM_JUMBO_SOLO_SOURCES PlatformDependent/OSXPlayer/Tests/ScreenManagerCoreDeviceTests.cpp)
if(ORLIM_JUMBO_BUILD)
  list(TRANSFORM ORLIM_JUMBO_SOLO_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
  set_source_files_properties(${ORLIM_JUMBO_SOLO_SOURCES} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  # Fixtures in a file's anonymous namespace are a header's problem only: in a batch
  # every file looks like a header to this warning.
  add_compile_options($<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>>:-Wno-subobject-linkage>)
endif()
