#pragma once

// What one renderer gets of the scene's light probes: whether it is lit by them, and
// its SH lighting from them or from the ambient probe, and its reflection sample.

#include "Runtime/Geometry/AABB.h"

class BaseRenderer;
struct ReflectionSample;
class SphericalHarmonicsL2;
struct VisibleNode;

// Asks for probes (1 with cells to interpolate in, 2 with baked probes) and uses neither lightmap.
bool IsUsingLightProbesForRendering(const BaseRenderer& renderer, bool hasTetrahedra, bool probesBaked);
// The probe lighting of a renderer that uses probes; false, leaving the output as it
// was, when the scene's probes give none for it. An interpolating lookup keeps the
// cell it ends in as the renderer's hint for the next one.
bool GetLightProbeCoefficients(BaseRenderer& renderer, const AABB& worldBounds, SphericalHarmonicsL2& probe);
// The probe lighting when asked for and found, otherwise the ambient probe.
void GetAmbientAndLightProbeSHConstants(const VisibleNode& node, const SphericalHarmonicsL2& ambient, bool useProbes,
                                        SphericalHarmonicsL2& result);
// The default sample for a renderer that uses no reflection probes.
void GetReflectionSample(const BaseRenderer& renderer, const AABB& worldBounds, const ReflectionSample& defaultSample, ReflectionSample& sample);
