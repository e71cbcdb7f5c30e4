#pragma once

// The command buffers a camera or a light runs at its render events: one list per event,
// in the order of attaching, each entry holding one reference to its buffer. A buffer may
// appear several times in one list and in several lists.

#include "Runtime/Utilities/dynamic_array.h"

class RenderingCommandBuffer;
namespace Techne { struct ShaderPassContext; }

class RenderEventsContext
{
public:
    typedef dynamic_array<RenderingCommandBuffer*> CommandBufferList;

    explicit RenderEventsContext(int eventCount);
    // The owners remove every buffer first.
    ~RenderEventsContext();

    void AddCommandBuffer(int event, RenderingCommandBuffer* buffer);
    // Every occurrence goes, one reference each; the others keep their order.
    void RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer);
    void RemoveCommandBuffers(int event);
    void RemoveAllCommandBuffers();

    const CommandBufferList& GetCommandBuffers(int event) const;
    int GetCommandBufferCount() const;
    int GetEventCount() const { return m_EventCount; }

    void ExecuteCommandBuffers(int event, Techne::ShaderPassContext& context, const char* profilerInfo, int instanceID);
    void ReleaseTempRTs();

private:
    RenderEventsContext(const RenderEventsContext&) = delete;
    RenderEventsContext& operator=(const RenderEventsContext&) = delete;

    bool IsValidEvent(int event) const;

    CommandBufferList* m_Events;
    int m_EventCount;
};
