#pragma once

// Refreshing a realtime GI system's albedo and emission while the game runs: a full
// re-render of the system's objects, or a colour-only emission change of one instance
// that the kit writes into the emission image in place. The caller hands the images to
// the kit afterwards. Main thread only.

#include "PlatformLayer/Enlighten/EnlightenRuntime.h"
#include "Runtime/GI/AlbedoRendering.h"
#include "Runtime/Math/Color.h"

struct SystemCoreData;

// True when both images were rendered and replaced; on any failure both keep what they
// had, so the images and what the kit was last given stay in step.
bool UpdateAlbedo(const Geo::GeoGuid& systemGuid, bool withEmission, bool withBakedEmission);
bool FastUpdateEmissive(const Geo::GeoGuid& instanceGuid, SystemCoreData* systemData, const ColorRGBAf& colour);

// The two renders UpdateAlbedo runs; tests put failing ones in their place.
typedef bool (*GIImageRenderFunction)(int width, int height, const dynamic_array<AlbedoRendererObject>& objects, ColorRGBA32* output,
                                      int downsampleSteps, int dilationPasses, int renderType, bool postprocess, const ChartMask* chartMask);
void SetGIImageRenderFunctions(GIImageRenderFunction albedo, GIImageRenderFunction emissive);
