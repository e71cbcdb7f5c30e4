#pragma once

// The draw order of the passes the forward and vertex-lit loops emit.

#include "Runtime/Camera/RenderLoops/RenderLoop.h"

// Sorts passes: opaque ones by layer, queue, first pass, coarse distance front to back,
// lightmaps, static batch, shader, material and pass; transparent ones back to front.
void SortForwardPasses(RenderPassDataContainer& passes, const RenderObjectDataContainer& records, bool opaque);
// Sorts vertex-lit passes: as the forward order, but lightmaps by the static index
// alone, static batches ascending and no shader key.
void SortVertexLitPasses(RenderPassDataContainer& passes, const RenderObjectDataContainer& records, bool opaque);
