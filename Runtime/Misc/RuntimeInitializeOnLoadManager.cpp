/*
 * Runs static script methods named by index tables that are read with the manager. An entry of an
 * execution list picks a method, the method picks its class, and the class picks its assembly and
 * namespace. Each index is checked before use, and a complete chain ends in a call through the
 * scripting layer. The transfer functions fix the order in which the tables are stored.
 */
#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/PlayerScripting.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(RuntimeInitializeOnLoadManager, false)

void RegisterClass_RuntimeInitializeOnLoadManager()
{
    RegisterInitializeClassCallback(RuntimeInitializeOnLoadManager::kClassID, &RuntimeInitializeOnLoadManager::RegisterClass, nullptr, nullptr, nullptr);
}

RuntimeInitializeOnLoadManager& GetRuntimeInitializeOnLoadManager()
{
    return *static_cast<RuntimeInitializeOnLoadManager*>(GetManagerFromContext(kRuntimeInitializeOnLoadManagerSlot));
}

// For callers that may run while the slot is empty; the reference form dereferences the slot and
// needs it filled.
RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManagerPtr()
{
    return static_cast<RuntimeInitializeOnLoadManager*>(GetManagerFromContext(kRuntimeInitializeOnLoadManagerSlot));
}

void RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad()
{
    ExecuteInitializeOnLoad(m_OrlimMethodExecutionOrders);
    ExecuteInitializeOnLoad(m_MethodExecutionOrders);
}

namespace
{
    // In a list of three, indices 0 to 2 give an element, while -1 and 3 give null. The pointer
    // holds only as long as the list is not resized.
    template<class T>
    const T* At(const std::vector<T>& list, int index)
    {
        return index >= 0 && index < static_cast<int>(list.size()) ? &list[index] : nullptr;
    }
}

// The index list is a copy, so the loop does not depend on the stored list staying unchanged while
// script methods run. Index 2, for example, reads method 2; if that holds class index 1, class 1
// supplies the class name and the two name indices.
void RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(std::vector<int> methodIndices)
{
    for (int methodIndex : methodIndices)
    {
        // A table with an index out of range names no method: the entry is skipped.
        const ClassMethodInfo* method = At(m_ClassMethodInfos, methodIndex);
        const ClassInfo* classInfo = method != nullptr ? At(m_ClassInfos, method->m_ClassIndex) : nullptr;
        const std::string* assembly = classInfo != nullptr ? At(m_AssemblyNames, classInfo->m_AssemblyNameIndex) : nullptr;
        const std::string* nameSpace = classInfo != nullptr ? At(m_NamespaceNames, classInfo->m_NamespaceIndex) : nullptr;
        // A null is passed down the chain, so these two tests also cover a missing method or
        // class.
        if (assembly == nullptr || nameSpace == nullptr)
            continue;
        // A missing class, or a class without a method of that name, is skipped.
        GetPlayerScripting().InvokeStaticMethod(assembly->c_str(), nameSpace->c_str(), classInfo->m_ClassName.c_str(), method->m_MethodName.c_str());
    }
}

// The align calls belong to the stored layout as much as the fields do: moving or dropping one
// could shift what follows it.
template<class TransferFunction>
void RuntimeInitializeOnLoadManager::ClassInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_AssemblyNameIndex, "m_AssemblyNameIndex");
    transfer.Transfer(m_NamespaceIndex, "m_NamespaceIndex");
    transfer.Align();
    transfer.Transfer(m_ClassName, "m_ClassName");
    transfer.Align();
    transfer.Transfer(m_NumOfMethods, "m_NumOfMethods");
    transfer.Transfer(m_MethodIndex, "m_MethodIndex");
    transfer.Align();
    transfer.Transfer(m_IsOrlimClass, "m_IsOrlimClass");
    transfer.Align();
}

template<class TransferFunction>
void RuntimeInitializeOnLoadManager::ClassMethodInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ClassIndex, "m_ClassIndex");
    transfer.Transfer(m_MethodName, "m_MethodName");
    transfer.Align();
    transfer.Transfer(m_OrderNumber, "m_OrderNumber");
    transfer.Align();
}

template<class TransferFunction>
void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    transfer.Transfer(m_NamespaceNames, "m_NamespaceNames");
    transfer.Align();
    transfer.Transfer(m_ClassInfos, "m_ClassInfos");
    transfer.Align();
    transfer.Transfer(m_ClassMethodInfos, "m_ClassMethodInfos");
    transfer.Align();
    transfer.Transfer(m_OrlimMethodExecutionOrders, "m_OrlimMethodExecutionOrders");
    transfer.Transfer(m_MethodExecutionOrders, "m_MethodExecutionOrders");
    transfer.Align();
    transfer.Align();
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(RuntimeInitializeOnLoadManager)
