// The load calls that do more than forward; their declarations and table come
// from OrlimEngineAsyncOperation.bindings.
#include "generated/common/modules/OrlimEngineAsyncOperationBindings.h"

#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Utilities/LogAssert.h"

// The managed object lets go of its reference once, when it is finalized.
void AsyncOperation_CUSTOM_InternalDestroy(ScriptingObjectWithIntPtrField<AsyncOperation> self)
{
    if (AsyncOperation* operation = self.GetPtr())
    {
        self.SetPtr(nullptr);
        operation->Release();
    }
}

void AsyncOperation_Set_Custom_PropPriority(ScriptingObjectWithIntPtrField<AsyncOperation> self, int value)
{
    if (value < 0)
    {
        ErrorString("Priority can't be set to negative value");
        value = 0;
    }
    ORLIM_HOLDER_OR_RETURN(operation, self)
    operation->SetPriority(value);
}
