#include "Runtime/Export/BindingsRegistration.h"
#include "Runtime/Export/MonoICallRegistration.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    typedef ScriptingObjectWithIntPtrField<AsyncOperation> OperationArg;

    void AsyncOperation_CUSTOM_InternalDestroy(OperationArg self)
    {
        if (AsyncOperation* operation = self.GetPtr())
        {
            self.SetPtr(nullptr);
            operation->Release();
        }
    }

    bool AsyncOperation_Get_Custom_PropIsDone(OperationArg self)
    {
        ORLIM_HOLDER_OR_RETURN(operation, self, false)
        return operation->IsDone();
    }

    float AsyncOperation_Get_Custom_PropProgress(OperationArg self)
    {
        ORLIM_HOLDER_OR_RETURN(operation, self, 0.0f)
        return operation->GetProgress();
    }

    int AsyncOperation_Get_Custom_PropPriority(OperationArg self)
    {
        ORLIM_HOLDER_OR_RETURN(operation, self, 0)
        return operation->GetPriority();
    }

    void AsyncOperation_Set_Custom_PropPriority(OperationArg self, int priority)
    {
        if (priority < 0)
        {
            ErrorString("Priority can't be set to negative value");
            priority = 0;
        }
        ORLIM_HOLDER_OR_RETURN(operation, self)
        operation->SetPriority(priority);
    }

    bool AsyncOperation_Get_Custom_PropAllowSceneActivation(OperationArg self)
    {
        ORLIM_HOLDER_OR_RETURN(operation, self, false)
        return operation->GetAllowSceneActivation();
    }

    void AsyncOperation_Set_Custom_PropAllowSceneActivation(OperationArg self, ScriptingBool allow)
    {
        ORLIM_HOLDER_OR_RETURN(operation, self)
        operation->SetAllowSceneActivation(allow != 0);
    }
}

#define ORLIM_ASYNCOPERATION_ICALLS(ICALL)                                                                       \
    ICALL("OrlimEngine.AsyncOperation::InternalDestroy", AsyncOperation_CUSTOM_InternalDestroy)                   \
    ICALL("OrlimEngine.AsyncOperation::get_isDone", AsyncOperation_Get_Custom_PropIsDone)                         \
    ICALL("OrlimEngine.AsyncOperation::get_progress", AsyncOperation_Get_Custom_PropProgress)                     \
    ICALL("OrlimEngine.AsyncOperation::get_priority", AsyncOperation_Get_Custom_PropPriority)                     \
    ICALL("OrlimEngine.AsyncOperation::set_priority", AsyncOperation_Set_Custom_PropPriority)                     \
    ICALL("OrlimEngine.AsyncOperation::get_allowSceneActivation", AsyncOperation_Get_Custom_PropAllowSceneActivation) \
    ICALL("OrlimEngine.AsyncOperation::set_allowSceneActivation", AsyncOperation_Set_Custom_PropAllowSceneActivation)

ORLIM_DEFINE_BINDINGS_GROUP(OrlimEngineAsyncOperation, ORLIM_ASYNCOPERATION_ICALLS)
