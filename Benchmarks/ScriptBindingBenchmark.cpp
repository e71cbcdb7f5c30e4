// Per-call cost of internal calls as scripts make them: Transform.position read
// and written, and GetComponent<Transform>(), each 10^6 times from a managed loop,
// next to the same loop calling an empty managed method.
#include <cstdio>
#include <fstream>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Mono/MonoInitialization.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

namespace
{
    const int kCalls = 1000000;

    void CopyFile(const std::string& from, const std::string& to)
    {
        std::ifstream in(from, std::ios::binary);
        std::ofstream out(to, std::ios::binary);
        out << in.rdbuf();
    }

    int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

    // Runs the named loop of the test scripts once and gives its cost per call.
    double TimeLoop(MonoClass* cases, const char* name, MonoObject* target)
    {
        MonoMethod* method = mono_class_get_method_from_name(cases, name, 2);
        if (method == nullptr)
        {
            printf("missing script loop %s\n", name);
            return 0.0;
        }
        int count = 1000;
        void* arguments[] = {target, &count};
        MonoObject* exception = nullptr;
        mono_runtime_invoke(method, nullptr, arguments, &exception);
        count = kCalls;
        BenchmarkClock::time_point start = BenchmarkClock::now();
        mono_runtime_invoke(method, nullptr, arguments, &exception);
        BenchmarkClock::time_point end = BenchmarkClock::now();
        if (exception != nullptr)
            printf("%s threw\n", name);
        return NanosecondsPer(start, end, kCalls);
    }
}

int main()
{
    RuntimeInitialize();
    StartObjectModel();
    FileSystem::Start();
    InitializeBatchDelete();

    char pattern[] = "/tmp/orlim-binding-benchmark-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    const std::string folder = pattern;
    const std::string managed = folder + "/Managed";
    mkdir(managed.c_str(), 0755);
    CopyFile(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", managed + "/OrlimEngine.dll");
    CopyFile(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", managed + "/Assembly-CSharp.dll");
    File::SetCurrentDirectory(folder);

    Object* tags = Object::Produce(TagManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked);
    tags->Reset();
    SetManagerPtrInContext(kTagManagerSlot, tags);
    if (!InitializeMonoFromMain({managed}, folder + "/etc", 0, nullptr))
        return 1;
    MonoManager* manager = static_cast<MonoManager*>(Object::Produce(MonoManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    manager->SetAssemblyNames({"OrlimEngine.dll", "", "Assembly-CSharp.dll"});
    SetManagerPtrInContext(kScriptingManagerSlot, manager);
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);

    Orlim::GameObject& gameObject = CreateGameObject("Benchmark", "Transform", nullptr);
    MonoObject* gameObjectWrapper = Scripting::ScriptingWrapperFor(&gameObject);
    MonoObject* transformWrapper = Scripting::ScriptingWrapperFor(gameObject.QueryComponent<Transform>());
    MonoClass* cases = manager->GetMonoClassWithAssemblyName("BindingCases", "", "Assembly-CSharp.dll");
    if (cases == nullptr)
        return 1;

    const double empty = TimeLoop(cases, "EmptyCalls", transformWrapper);
    const double get = TimeLoop(cases, "GetPositions", transformWrapper);
    const double set = TimeLoop(cases, "SetPositions", transformWrapper);
    const double component = TimeLoop(cases, "GetComponents", gameObjectWrapper);
    printf("script calls, %d per loop\n", kCalls);
    printf("empty managed method: %.1f ns per call\n", empty);
    printf("Transform.position get: %.1f ns per call\n", get);
    printf("Transform.position set: %.1f ns per call\n", set);
    printf("GetComponent<Transform>(): %.1f ns per call\n", component);

    DestroyObjectHighLevel(&gameObject);
    manager->MainThreadCleanup();
    DestroySingleObject(manager);
    tags->MainThreadCleanup();
    DestroySingleObject(tags);
    CleanupMono();
    CleanupBatchDelete();
    FileSystem::Shutdown();
    nftw(folder.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    return 0;
}
