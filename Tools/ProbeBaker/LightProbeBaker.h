#pragma once

// Builds light-probe data from probe positions and a given set of tetrahedra:
// the inner cells' weight matrices, the neighbour links, the hull rays and the
// open hull cells that close the set towards the outside.

#include <array>
#include <vector>
#include "Runtime/Camera/LightProbes.h"

// False when a tetrahedron names a missing probe or is flat.
bool BakeLightProbeData(const std::vector<Vector3f>& positions, const std::vector<std::array<int, 4> >& tetrahedra,
                        LightProbes::LightProbeData& data);

// Eight probes at the corners of an axis-aligned box split into six tetrahedra.
void MakeLightProbeBoxLayout(const Vector3f& minimum, const Vector3f& maximum, std::vector<Vector3f>& positions,
                             std::vector<std::array<int, 4> >& tetrahedra);
