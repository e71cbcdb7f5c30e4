#include "Runtime/Export/CommandBufferBindingHelpers.h"

#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingManager.h"

RenderingCommandBuffer* CommandBufferOrRaise(ScriptingObjectWithIntPtrField<RenderingCommandBuffer> buffer)
{
    RenderingCommandBuffer* native = buffer.GetPtr();
    if (native == nullptr)
        Scripting::RaiseArgumentException("The command buffer is null");
    return native;
}

MonoArray* NewCommandBufferHolders(const RenderEventsContext::CommandBufferList& buffers)
{
    MonoClass* klass = GetScriptingManager().GetCommonClasses().commandBuffer;
    if (klass == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(klass, sizeof(MonoObject*), buffers.size());
    for (size_t i = 0; i < buffers.size(); ++i)
    {
        MonoObject* holder = scripting_object_new(klass);
        ScriptingObjectWithIntPtrField<RenderingCommandBuffer>{holder}.SetPtr(buffers[i]);
        buffers[i]->AddRef();
        Scripting::SetScriptingArrayObjectElementImpl(array, int(i), holder);
    }
    return array;
}
