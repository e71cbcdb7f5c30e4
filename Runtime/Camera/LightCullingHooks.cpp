/*
 * Holds the single current hook table by pointer, null until one is set.
 */
#include "Runtime/Camera/LightCullingHooks.h"

static const LightCullingHooks* s_LightCullingHooks = nullptr;

void SetLightCullingHooks(const LightCullingHooks* hooks)
{
    s_LightCullingHooks = hooks;
}

const LightCullingHooks* GetLightCullingHooks()
{
    return s_LightCullingHooks;
}
