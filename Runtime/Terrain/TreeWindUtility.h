#pragma once

// What the tree component and the terrain's tree renderers share about wind in
// materials and property blocks.

#include "Runtime/Shaders/FastPropertyName.h"

class MaterialPropertyBlock;

// The simple wind force of trees without a wind table.
Techne::FastPropertyName TreeWindName();
// A material asks for tree wind when it stores a nonzero "_WindQuality".
bool MaterialAsksForWind(int materialInstanceID);
// Whether the block's "_WindEnabled" is 1.
bool WindEnabledIn(const MaterialPropertyBlock& block);
