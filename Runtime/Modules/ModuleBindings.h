/*
 * Names each module's binding objects in a list macro that takes another macro and applies it to
 * every name. The same lists thus yield the declarations here, the calls in each module's
 * registration and the empty default definitions. The suffix of a list's name is pasted from the
 * module's name, so the two must match exactly.
 */
#pragma once

// The binding objects of the engine modules: each module's call registration runs
// their export functions in this order, after every core binding group.

#define ORLIM_MODULE_BINDINGS_UI(X) X(CanvasGroup) X(CanvasRenderer) X(UICanvas) X(RectTransformUtil)
#define ORLIM_MODULE_BINDINGS_QNET(X) X(QNETworking)
// An empty list is still needed: the module's registration function expands it by name and gets an
// empty body.
#define ORLIM_MODULE_BINDINGS_NScreen(X)
#define ORLIM_MODULE_BINDINGS_Animation(X) \
    X(RuntimeAnimatorController) X(Animator) X(AnimatorUtility) X(AnimatorControllerParameter) \
    X(Animations) X(AvatarBuilder) X(Avatar) X(AnimatorOverrideController)
#define ORLIM_MODULE_BINDINGS_ParticleSystem(X) X(ParticleSystem)
#define ORLIM_MODULE_BINDINGS_ParticlesLegacy(X) X(ParticlesLegacy)
// An object belongs in one list only, since its default export function is defined once per
// appearance and a second definition would not compile.
#define ORLIM_MODULE_BINDINGS_Terrain(X) X(Terrains) X(TerrainData)
#define ORLIM_MODULE_BINDINGS_AI(X) X(NavMesh) X(NavMeshPath) X(NavMeshAgent) X(NavMeshObstacle) X(OffMeshLink)
#define ORLIM_MODULE_BINDINGS_TerrainPhysics(X) X(TerrainPhysics)
#define ORLIM_MODULE_BINDINGS_Physics(X) X(NewDynamics)
#define ORLIM_MODULE_BINDINGS_Physics2D(X) X(Physics2D)
#define ORLIM_MODULE_BINDINGS_Audio(X) \
    X(Audio) X(AudioMixer) X(AudioMixerSnapshot) X(AudioMixerGroup) X(OrlimEngineWebCamTexture) X(MovieTexture)
#define ORLIM_MODULE_BINDINGS_TextRendering(X) X(TextRendering)
#define ORLIM_MODULE_BINDINGS_Umbra(X)
#define ORLIM_MODULE_BINDINGS_VR(X) X(VR)
#define ORLIM_MODULE_BINDINGS_GI(X)

// Every binding object of every module, module by module.
#define ORLIM_ALL_MODULE_BINDINGS(X) \
    ORLIM_MODULE_BINDINGS_UI(X) ORLIM_MODULE_BINDINGS_QNET(X) ORLIM_MODULE_BINDINGS_NScreen(X) \
    ORLIM_MODULE_BINDINGS_Animation(X) ORLIM_MODULE_BINDINGS_ParticleSystem(X) \
    ORLIM_MODULE_BINDINGS_ParticlesLegacy(X) ORLIM_MODULE_BINDINGS_Terrain(X) ORLIM_MODULE_BINDINGS_AI(X) \
    ORLIM_MODULE_BINDINGS_TerrainPhysics(X) ORLIM_MODULE_BINDINGS_Physics(X) ORLIM_MODULE_BINDINGS_Physics2D(X) \
    ORLIM_MODULE_BINDINGS_Audio(X) ORLIM_MODULE_BINDINGS_TextRendering(X) ORLIM_MODULE_BINDINGS_Umbra(X) \
    ORLIM_MODULE_BINDINGS_VR(X) ORLIM_MODULE_BINDINGS_GI(X)

// X(VR), for example, becomes void ExportVRBindings();. A new module's list must also join
// ORLIM_ALL_MODULE_BINDINGS, or its export functions are called without a declaration.
#define ORLIM_DECLARE_MODULE_BINDINGS(object) void Export##object##Bindings();
ORLIM_ALL_MODULE_BINDINGS(ORLIM_DECLARE_MODULE_BINDINGS)
#undef ORLIM_DECLARE_MODULE_BINDINGS
