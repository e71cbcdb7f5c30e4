// The start-up methods of a build's table, run against real script classes.
#include <gtest/gtest.h>

#include <string>
#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Mono/Tests/MonoTestEnvironment.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/Scripting.h"

namespace
{
    // Reading also empties the journal, so each call returns only what was written since the one
    // before.
    std::string TakeStartupJournal()
    {
        ScriptingInvocation take(TestScriptClass("StartupMethods"), "Take");
        return MonoStringToCpp(reinterpret_cast<MonoString*>(take.Invoke()));
    }
}

TEST(RuntimeInitializeOnLoad, EngineMethodsRunFirstThenTheGamesInTheirStoredOrder)
{
    TestMonoManager();
    TakeStartupJournal();
    RuntimeInitializeOnLoadManager* manager = static_cast<RuntimeInitializeOnLoadManager*>(
        Object::Produce(RuntimeInitializeOnLoadManager::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    manager->m_AssemblyNames = { "Assembly-CSharp.dll", "Missing.dll" };
    manager->m_NamespaceNames = { "" };
    manager->m_ClassInfos.resize(3);
    manager->m_ClassInfos[0].m_ClassName = "StartupMethods";
    manager->m_ClassInfos[1].m_ClassName = "StartupMethods";
    // Index 1 is Missing.dll, so this entry names a real class in an assembly that cannot be
    // found. The next entry has a real assembly but an unknown class.
    manager->m_ClassInfos[1].m_AssemblyNameIndex = 1;
    manager->m_ClassInfos[2].m_ClassName = "NoSuchClass";
    struct Method { int classIndex; const char* name; };
    const Method kMethods[] = { { 0, "Engine" }, { 0, "First" }, { 0, "Second" }, { 0, "Throws" }, { 0, "FromBase" },
                                { 1, "First" }, { 2, "First" }, { 0, "NoSuchMethod" } };
    for (const Method& m : kMethods)
    {
        RuntimeInitializeOnLoadManager::ClassMethodInfo method;
        method.m_ClassIndex = m.classIndex;
        method.m_MethodName = m.name;
        manager->m_ClassMethodInfos.push_back(method);
    }
    // The order lists hold positions in m_ClassMethodInfos, so 0 is the method Engine.
    manager->m_OrlimMethodExecutionOrders = { 0 };
    // A throwing method is logged and the list goes on; unknown assemblies, classes,
    // methods and indices are skipped without a word.
    manager->m_MethodExecutionOrders = { 2, 5, 3, 6, 1, 7, 4, 99, 2 };

    MonoLogCapture log;
    ExpectLogged provoked1(LogType_Exception, "InvalidOperationException: start-up failed", 1);
    manager->ExecuteInitializeOnLoad();
    EXPECT_EQ(TakeStartupJournal(), "engine;second;throws;first;base;second;");
    EXPECT_EQ(log.Count("start-up failed"), 1);

    // Nothing is remembered: a second run calls every method again.
    manager->ExecuteInitializeOnLoad(manager->m_OrlimMethodExecutionOrders);
    // Given one list, the call runs that list alone, so none of the game's methods appear.
    EXPECT_EQ(TakeStartupJournal(), "engine;");
    DestroySingleObject(manager);
}
