#pragma once

// One camera's shadow maps of the frame, per light, so that a second rendering of the same
// frame (the other eye) reuses a light's map with its matrices instead of drawing the
// casters again. The cache holds the maps out of the temporary pool until it is cleared.

#include <map>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class RenderTexture;

struct ShadowCachingData
{
    RenderTexture* shadowMap = nullptr;
    Matrix4x4f shadowMatrices[4];
    float splitDistances[5] = {};
    // Centre and squared radius per cascade.
    Vector4f splitSpheres[4];
};

struct ShadowMapCache
{
    typedef std::pair<const int, ShadowCachingData> Entry;
    std::map<int, ShadowCachingData, std::less<int>, LabelledAllocator<Entry, kMemShadowId>> entries;
};

ShadowMapCache* CreateShadowMapCache();
// The cached maps are not given back here.
void DestroyShadowMapCache(ShadowMapCache* cache);
// Gives every cached map back to the temporary pool and forgets every light.
void ClearShadowMapCache(ShadowMapCache* cache);
// Lights are keyed by instance ID (0: no light). Null when the light has no entry.
ShadowCachingData* FindShadowMapInCache(ShadowMapCache* cache, int lightInstanceID);
// The first store of a light wins: a later one leaves its entry as it is.
void StoreShadowMapInCache(ShadowMapCache* cache, const ShadowCachingData& data, int lightInstanceID);
