/*
 * Keeps a list of command buffers for each render event and replays them in order. An entry owns a
 * reference: adding takes it and removing gives it back, so an attached buffer stays alive while
 * it is listed. Calls that name an event pass through IsValidEvent, which logs a bad index and
 * makes them do nothing or return an empty list. The lists live in raw memory that the constructor
 * and destructor manage by hand.
 */
#include "Runtime/Graphics/CommandBuffer/RenderEventsContext.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    const RenderEventsContext::CommandBufferList& EmptyList()
    {
        static const RenderEventsContext::CommandBufferList s_Empty(kMemRenderer);
        return s_Empty;
    }
}

RenderEventsContext::RenderEventsContext(int eventCount)
    : m_Events(nullptr)
    , m_EventCount(eventCount > 0 ? eventCount : 0)
{
    if (m_EventCount == 0)
        return;
    // This is raw memory, so each list is constructed in place here and destroyed by hand in the
    // destructor.
    m_Events = static_cast<CommandBufferList*>(ORLIM_MALLOC(kMemRenderer, sizeof(CommandBufferList) * m_EventCount));
    for (int i = 0; i < m_EventCount; ++i)
        new (&m_Events[i]) CommandBufferList(kMemRenderer);
}

RenderEventsContext::~RenderEventsContext()
{
    for (int i = 0; i < m_EventCount; ++i)
        m_Events[i].~CommandBufferList();
    if (m_Events != nullptr)
        ORLIM_FREE(kMemRenderer, m_Events);
}

bool RenderEventsContext::IsValidEvent(int event) const
{
    if (event >= 0 && event < m_EventCount)
        return true;
    ErrorString(Format("Invalid render event %d (%d events)", event, m_EventCount));
    return false;
}

void RenderEventsContext::AddCommandBuffer(int event, RenderingCommandBuffer* buffer)
{
    // The null test comes first, so a null buffer is ignored without the log line a bad event
    // causes.
    if (buffer == nullptr || !IsValidEvent(event))
        return;
    buffer->AddRef();
    m_Events[event].push_back(buffer);
}

void RenderEventsContext::RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer)
{
    if (buffer == nullptr || !IsValidEvent(event))
        return;
    // Compacts in place: removing A from [A, B, A, C] gives [B, C] with kept 2 and removed 2.
    CommandBufferList& list = m_Events[event];
    size_t kept = 0;
    int removed = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] == buffer)
            ++removed;
        else
            list[kept++] = list[i];
    }
    list.resize_uninitialized(kept);
    // Last: the final release frees the buffer.
    for (int i = 0; i < removed; ++i)
        buffer->Release();
}

void RenderEventsContext::RemoveCommandBuffers(int event)
{
    if (!IsValidEvent(event))
        return;
    CommandBufferList& list = m_Events[event];
    for (RenderingCommandBuffer* buffer : list)
        buffer->Release();
    list.clear();
}

void RenderEventsContext::RemoveAllCommandBuffers()
{
    for (int i = 0; i < m_EventCount; ++i)
        RemoveCommandBuffers(i);
}

const RenderEventsContext::CommandBufferList& RenderEventsContext::GetCommandBuffers(int event) const
{
    if (!IsValidEvent(event))
        return EmptyList();
    return m_Events[event];
}

int RenderEventsContext::GetCommandBufferCount() const
{
    // Counts entries, not distinct buffers: one attached three times adds 3.
    size_t count = 0;
    for (int i = 0; i < m_EventCount; ++i)
        count += m_Events[i].size();
    return int(count);
}

void RenderEventsContext::ExecuteCommandBuffers(int event, Techne::ShaderPassContext& context, const char*, int)
{
    if (!IsValidEvent(event))
        return;
    for (RenderingCommandBuffer* buffer : m_Events[event])
        buffer->ExecuteCommandBuffer(context);
}

void RenderEventsContext::ReleaseTempRTs()
{
    for (int i = 0; i < m_EventCount; ++i)
    {
        // A buffer met again in a later entry has already emptied its list of temporaries, so the
        // repeated call does nothing.
        for (RenderingCommandBuffer* buffer : m_Events[i])
            buffer->ReleaseTempRTs();
    }
}
