#pragma once

// Where a culling pass hands over to light culling. The light side fills the hooks at
// initialisation; while they are unset a pass culls no lights, shadows or per-object
// lights, and the light results of the pass stay empty.

struct CullResults;
struct JobFence;
struct SceneCullingParameters;

struct LightCullingHooks
{
    // On the main thread while the scene culling jobs run: active lights, local light
    // jobs (which may depend on the portal query fence) and shadow-caster culling.
    // Makes the results' light data.
    void (*cullLights)(const SceneCullingParameters& parameters, CullResults& results);
    // After the visible nodes hold their transforms: starts per-object light culling
    // of them on the fence, which SyncFenceCullResults waits for.
    void (*cullAllPerObjectLights)(JobFence& fence, int renderPath, CullResults& results);
    // Waits for what cullLights left running (shadow lists, each shadowed light).
    void (*syncLights)(CullResults& results);
    // Frees the results' light data; called once the light work is done.
    void (*destroyLights)(CullResults& results);
};

void SetLightCullingHooks(const LightCullingHooks* hooks);
const LightCullingHooks* GetLightCullingHooks();
