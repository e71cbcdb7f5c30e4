/*
 * Declares a manager whose flat tables refer to one another by index: execution lists to methods,
 * methods to classes, classes to assembly and namespace names. Transfer fills the tables, and
 * ExecuteInitializeOnLoad resolves the indices when it runs.
 */
#pragma once

// The static script methods a build runs once the first scene is loaded: the
// engine's own classes first, then the game's, each list in stored order.

#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializeUtility.h"

class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
    ORLIM_DECLARE_OBJECT_CLASS(RuntimeInitializeOnLoadManager, GlobalGameManager, 300)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    // The indices start at 0, which is a real position in a filled table, so a default entry
    // points at the first names and not at none.
    struct ClassInfo
    {
        int m_AssemblyNameIndex = 0;
        int m_NamespaceIndex = 0;
        std::string m_ClassName;
        int m_NumOfMethods = 0;
        int m_MethodIndex = 0;
        bool m_IsOrlimClass = false;

        static const char* GetTypeString() { return "ClassInfo"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    struct ClassMethodInfo
    {
        int m_ClassIndex = 0;
        std::string m_MethodName;
        // Stored with the method but not consulted when methods run; the position in the execution
        // lists decides.
        int m_OrderNumber = 0;

        static const char* GetTypeString() { return "ClassMethodInfo"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    RuntimeInitializeOnLoadManager(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    ~RuntimeInitializeOnLoadManager() override { ThreadedCleanup(); }
    void ThreadedCleanup() {}

    void Update() override {}
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void ExecuteInitializeOnLoad();
    // Runs one list; the overload without arguments calls it once for each of the two.
    void ExecuteInitializeOnLoad(std::vector<int> methodIndices);

    std::vector<std::string> m_AssemblyNames;
    std::vector<std::string> m_NamespaceNames;
    std::vector<ClassInfo> m_ClassInfos;
    std::vector<ClassMethodInfo> m_ClassMethodInfos;
    // Both lists hold indices into m_ClassMethodInfos.
    std::vector<int> m_OrlimMethodExecutionOrders;
    std::vector<int> m_MethodExecutionOrders;
};

RuntimeInitializeOnLoadManager& GetRuntimeInitializeOnLoadManager();
RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManagerPtr();
