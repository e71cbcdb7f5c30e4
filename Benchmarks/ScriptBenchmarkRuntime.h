#pragma once

// The managed runtime of the script benchmarks: a scratch folder whose "Managed"
// holds the engine assembly and the test scripts, the tag manager and the
// scripting manager in their slots. Stop undoes it all and removes the folder.

#include <cstdio>
#include <fstream>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Mono/MonoInitialization.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

class ScriptBenchmarkRuntime
{
public:
    // Modules whose classes the benchmark needs pass their initialise function.
    bool Start(const char* scratchPattern, void (*initializeModules)() = nullptr)
    {
        RuntimeInitialize();
        StartObjectModel(initializeModules);
        FileSystem::Start();
        InitializeBatchDelete();

        std::string pattern = scratchPattern;
        if (mkdtemp(pattern.data()) == nullptr)
            return false;
        m_Folder = pattern;
        const std::string managed = m_Folder + "/Managed";
        mkdir(managed.c_str(), 0755);
        CopyFile(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", managed + "/OrlimEngine.dll");
        CopyFile(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", managed + "/Assembly-CSharp.dll");
        File::SetCurrentDirectory(m_Folder);

        m_Tags = Object::Produce(TagManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked);
        m_Tags->Reset();
        SetManagerPtrInContext(kTagManagerSlot, m_Tags);
        if (!InitializeMonoFromMain({managed}, m_Folder + "/etc", 0, nullptr))
            return false;
        manager = static_cast<MonoManager*>(Object::Produce(MonoManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
        manager->SetAssemblyNames({"OrlimEngine.dll", "", "Assembly-CSharp.dll"});
        SetManagerPtrInContext(kScriptingManagerSlot, manager);
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        return true;
    }

    MonoClass* ScriptClass(const char* name) const { return manager->GetMonoClassWithAssemblyName(name, "", "Assembly-CSharp.dll"); }

    // A script's static field (the counters the benchmark scripts keep), read after the timed
    // work to see that it ran; missing when the class or the field is not there.
    template<class T>
    T StaticField(const char* className, const char* field, T missing) const
    {
        MonoClass* klass = ScriptClass(className);
        MonoClassField* found = klass != nullptr ? mono_class_get_field_from_name(klass, field) : nullptr;
        if (found == nullptr)
            return missing;
        T value = missing;
        mono_field_static_get_value(mono_class_vtable(mono_domain_get(), klass), found, &value);
        return value;
    }

    // The benchmark's last step; returns the status to exit with. The runtime's root domain
    // goes last, as the player's does at its exit: should its clean-up outlast the grace
    // time, the process ends there with that status.
    int Stop(int exitStatus = 0)
    {
        manager->MainThreadCleanup();
        DestroySingleObject(manager);
        m_Tags->MainThreadCleanup();
        DestroySingleObject(m_Tags);
        BeginMonoCleanup();
        CleanupBatchDelete();
        FileSystem::Shutdown();
        nftw(m_Folder.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
        FinishMonoCleanup(exitStatus);
        return exitStatus;
    }

    MonoManager* manager = nullptr;

private:
    static void CopyFile(const std::string& from, const std::string& to)
    {
        std::ifstream in(from, std::ios::binary);
        std::ofstream out(to, std::ios::binary);
        out << in.rdbuf();
    }

    static int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

    std::string m_Folder;
    Object* m_Tags = nullptr;
};
