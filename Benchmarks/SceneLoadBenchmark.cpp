// Loads a scene of 10^4 game objects (a transform and two components each) from a
// data folder written by the data-folder writer, once synchronously and once
// asynchronously with frames paced at 60 Hz, and prints milliseconds and objects
// per second for both, and the main thread's time per frame during the
// asynchronous load. Anchors in the same run: reading the scene file's bytes whole
// (floor: what the disk cache hands over), and the same objects made in code, produced
// and joined without reading (same engine: what the load adds to making them). With a
// count, that many game objects; without, 10^4.
#include <fstream>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ftw.h>
#include <string>
#include <thread>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ManagerContextLoading.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/SceneLoading.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

namespace
{
    int kGameObjects = 10000;
    const double kFrameMs = 1000.0 / 60.0;

    // Two small components of the kind a scene holds many of: a value and a reference.
    class Spinner : public Orlim::Component
    {
        ORLIM_DECLARE_OBJECT_CLASS(Spinner, Orlim::Component, 10)
        ORLIM_DECLARE_SERIALIZE_OVERRIDES
    public:
        Spinner(MemLabelId label, ObjectCreationMode mode) : Orlim::Component(label, mode) {}
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            Super::Transfer(transfer);
            transfer.Transfer(m_Speed, "m_Speed");
            transfer.Transfer(m_Axis, "m_Axis");
        }
        float m_Speed = 1.0f;
        Vector3f m_Axis = Vector3f(0.0f, 1.0f, 0.0f);
    };

    class Follower : public Orlim::Component
    {
        ORLIM_DECLARE_OBJECT_CLASS(Follower, Orlim::Component, 14)
        ORLIM_DECLARE_SERIALIZE_OVERRIDES
    public:
        Follower(MemLabelId label, ObjectCreationMode mode) : Orlim::Component(label, mode) {}
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            Super::Transfer(transfer);
            transfer.Transfer(m_Target, "m_Target");
            transfer.Transfer(m_Distance, "m_Distance");
        }
        PPtr<Orlim::GameObject> m_Target;
        float m_Distance = 2.0f;
    };

    // Placeholder managers cannot be made from code; their errors would drown the figures.
    bool DropPlaceholderErrors(LogType, const char* format, va_list)
    {
        return strstr(format, "Could not produce") == nullptr && strstr(format, "Unloading") == nullptr && strstr(format, "Total: ") == nullptr &&
               strstr(format, "UnloadTime") == nullptr;
    }

    double MillisecondsSince(BenchmarkClock::time_point start)
    {
        return std::chrono::duration<double, std::milli>(BenchmarkClock::now() - start).count();
    }

    void WriteFolder(const std::string& folder)
    {
        DataFolderWriter writer(folder);
        writer.AddScene("Assets/Boot.scene");
        writer.AddScene("Assets/Crowd.scene");
        writer.CreateGameObject(0, "Boot");
        std::vector<Orlim::GameObject*> nodes;
        nodes.reserve(kGameObjects);
        for (int i = 0; i < kGameObjects; ++i)
        {
            Transform* parent = i == 0 ? nullptr : nodes[size_t((i - 1) / 4)]->QueryComponent<Transform>();
            Orlim::GameObject& node = writer.CreateGameObject(1, "Node" + std::to_string(i), parent);
            static_cast<Spinner*>(writer.AddComponent(1, node, 10))->m_Speed = float(i);
            static_cast<Follower*>(writer.AddComponent(1, node, 14))->m_Target = PPtr<Orlim::GameObject>(nodes.empty() ? &node : nodes[0]);
            nodes.push_back(&node);
        }
        if (!writer.Write())
            fprintf(stderr, "could not write the data folder\n");
    }

    double MillisecondsToReadFile(const std::string& path, size_t& bytes)
    {
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        std::vector<char> data(size_t(std::max<std::streamoff>(0, in.tellg())));
        in.seekg(0);
        in.read(data.data(), std::streamsize(data.size()));
        bytes = size_t(in.gcount());
        return MillisecondsSince(start);
    }

    template<class T> T* ProduceComponent(Orlim::GameObject& gameObject, int classID)
    {
        T* component = static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kObjectCreateRegisterLocked));
        component->Reset();
        gameObject.AddComponentInternal(component);
        return component;
    }

    // The scene's objects made in code: produced, reset, joined and parented like the stored ones.
    double MillisecondsToMakeInCode(std::vector<Orlim::GameObject*>& made)
    {
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int i = 0; i < kGameObjects; ++i)
        {
            Orlim::GameObject* node = static_cast<Orlim::GameObject*>(Object::Produce(Orlim::GameObject::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            node->Reset();
            node->SetName(("Node" + std::to_string(i)).c_str());
            Transform* transform = ProduceComponent<Transform>(*node, Transform::GetClassIDStatic());
            if (i > 0)
                transform->SetParent(made[size_t((i - 1) / 4)]->QueryComponent<Transform>());
            ProduceComponent<Spinner>(*node, 10)->m_Speed = float(i);
            ProduceComponent<Follower>(*node, 14)->m_Target = PPtr<Orlim::GameObject>(made.empty() ? node : made[0]);
            node->Activate();
            made.push_back(node);
        }
        return MillisecondsSince(start);
    }

    int CountGameObjects()
    {
        return Object::FindAllDerivedObjects(Orlim::GameObject::GetClassIDStatic(), nullptr);
    }

    void LoadSync(int sceneIndex)
    {
        LoadSceneOperation* operation = LoadLevelAsync("", sceneIndex, false, true);
        GetPreloadManager().UpdatePreloading();
        operation->Release();
        // The unloading of unused assets queued behind it.
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    }

    int RemoveOne(const char* path, const struct stat*, int, struct FTW*)
    {
        return remove(path);
    }
}

ORLIM_IMPLEMENT_OBJECT_CLASS(Spinner, false)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Spinner)
ORLIM_IMPLEMENT_OBJECT_CLASS(Follower, false)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Follower)

int main(int argc, char** argv)
{
    if (argc > 1)
        kGameObjects = std::max(1, atoi(argv[1]));
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    FileSystem::Start();
    InitializeAsyncReadManager();
    InitializeBatchDelete();
    RegisterInitializeClassCallback(10, &Spinner::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(14, &Follower::RegisterClass, nullptr, nullptr, nullptr);
    SetLogEntryHandler(&DropPlaceholderErrors);
    StartObjectModel();
    InitPathNamePersistentManager();
    ManagerContextInitializeClasses();
    // No managed runtime here.
    GetManagerContext().m_ManagerClassIDs[kScriptingManagerSlot] = -1;

    char folder[] = "/tmp/orlim-scene-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    WriteFolder(folder);
    File::SetCurrentDirectory(folder);

    PlayerLoadGlobalManagers("mainData");
    AwakeFromLoadQueue empty(kMemTempAlloc);
    LoadManagers(empty);
    GetSceneLoading().ResetLoadScene(0);
    LoadSceneOperation* first = LoadSceneOperation::LoadScene("mainData", "sharedassets0.assets", 0, LoadSceneOperation::kLoadMainData, true);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    first->Release();

    const int objects = kGameObjects * 4;
    printf("scene: %d game objects, %d objects (transform and two components each)\n", kGameObjects, objects);

    // Once to warm the file cache and the allocators, then measured.
    LoadSync(1);
    LoadSync(0);

    // Synchronous: queued with must-complete, finished within the next frame's update.
    BenchmarkClock::time_point start = BenchmarkClock::now();
    LoadSync(1);
    const double syncMs = MillisecondsSince(start);
    const int loadedSync = CountGameObjects();
    printf("synchronous load:  %8.2f ms, %10.0f objects/s (%d game objects live; the unloading of unused assets and the\n"
           "                   main thread's 10 ms polls while it waits included)\n", syncMs, objects / (syncMs / 1000.0), loadedSync);

    LoadSync(0);

    // Asynchronous: one preload update per 60 Hz frame, the rest of the frame idle,
    // until the scene is active and then until the unloading behind it is done.
    std::vector<double> frameMs;
    size_t activationFrame = 0;
    double asyncMs = 0.0;
    start = BenchmarkClock::now();
    LoadSceneOperation* operation = LoadLevelAsync("", 1, false, false);
    BenchmarkClock::time_point frameStart = start;
    while (IsLoadingScene())
    {
        const BenchmarkClock::time_point updateStart = BenchmarkClock::now();
        GetPreloadManager().UpdatePreloading();
        frameMs.push_back(MillisecondsSince(updateStart));
        if (operation->IsDone() && asyncMs == 0.0)
        {
            asyncMs = MillisecondsSince(start);
            activationFrame = frameMs.size() - 1;
        }
        frameStart += std::chrono::microseconds(int64_t(kFrameMs * 1000.0));
        std::this_thread::sleep_until(frameStart);
    }
    operation->Release();
    const int loadedAsync = CountGameObjects();

    double sum = 0.0, maxMs = 0.0;
    for (size_t i = 0; i < activationFrame; ++i)
        sum += frameMs[i], maxMs = std::max(maxMs, frameMs[i]);
    printf("asynchronous load: %8.2f ms, %10.0f objects/s, active in frame %zu at 60 Hz (%d game objects live)\n", asyncMs, objects / (asyncMs / 1000.0),
           activationFrame + 1, loadedAsync);
    printf("  main thread per frame while loading: mean %.3f ms, max %.3f ms over %zu frames\n", activationFrame > 0 ? sum / double(activationFrame) : 0.0,
           maxMs, activationFrame);
    printf("  activation frame (old scene out, 4x10^4 objects registered and awoken): %.2f ms\n", frameMs[activationFrame]);
    for (size_t i = activationFrame + 1; i < frameMs.size(); ++i)
        if (frameMs[i] > 0.5)
            printf("  frame %zu after activation (unloading unused assets): %.2f ms\n", i - activationFrame, frameMs[i]);

    LoadSync(0);
    size_t bytes = 0;
    const double readMs = MillisecondsToReadFile(std::string(folder) + "/level0", bytes);
    printf("floor, reading the scene file (%zu bytes) whole: %8.2f ms; time ratio synchronous load / read %.1f\n", bytes, readMs, syncMs / readMs);
    std::vector<Orlim::GameObject*> made;
    made.reserve(size_t(kGameObjects));
    const double makeMs = MillisecondsToMakeInCode(made);
    printf("same engine, the same objects made in code: %8.2f ms, %10.0f objects/s; time ratio synchronous load / made %.2f\n", makeMs,
           objects / (makeMs / 1000.0), syncMs / makeMs);
    // Every node descends from the first.
    DestroyObjectHighLevel(made[0], true);

    ReleasePreloadManager();
    nftw(folder, RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    // The crowd scene replaces the boot scene's single object: its game objects alone are live.
    RequireWork(loadedSync == kGameObjects, "the synchronous load left %d game objects live of %d", loadedSync, kGameObjects);
    RequireWork(loadedAsync == kGameObjects, "the asynchronous load left %d game objects live of %d", loadedAsync, kGameObjects);
    RequireWork(bytes > 0, "the scene file read gave no bytes");
    return BenchmarkExitStatus();
}
