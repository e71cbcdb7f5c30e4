#pragma once

// Counters of what one camera's render loop drew and how.
struct RenderLoopStats
{
    int batches = 0;          // multi-draw calls of two or more objects
    int batchedObjects = 0;   // objects drawn inside those
    int singleDraws = 0;      // objects drawn on their own
};
