#pragma once

// What the camera and light calls share about the command buffers of their render events.

#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Graphics/CommandBuffer/RenderEventsContext.h"

class RenderingCommandBuffer;

// The buffer of a holder; a null holder or one without buffer raises ArgumentException
// (the render events context accepts no null buffer).
RenderingCommandBuffer* CommandBufferOrRaise(ScriptingObjectWithIntPtrField<RenderingCommandBuffer> buffer);

// A new array of one new holder per listed buffer, each holding its own reference.
MonoArray* NewCommandBufferHolders(const RenderEventsContext::CommandBufferList& buffers);
