// Loads a scene file of 10^5 small objects (game object + transform) through the
// persistent manager and prints objects per second and MB/s next to a memcpy of
// the same file in the same run: the first load, and the median of five loads of
// the same file again.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Tools/DataFolderWriter/SerializedFileWriter.h"
#include "Runtime/Testing/ObjectModelStartup.h"

namespace
{
    const int kGameObjects = 50000;

    double Seconds(std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // The main thread's own processor time: on a shared machine it moves far less than
    // the wall clock with what else runs.
    double ThreadSeconds()
    {
        timespec now;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }

    // Page faults of the whole process (the reader thread's included): fresh memory
    // the first load meets shows here.
    long PageFaults()
    {
        rusage usage;
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_minflt + usage.ru_majflt;
    }

    std::vector<Object*> BuildScene()
    {
        std::vector<Object*> objects;
        objects.reserve(kGameObjects * 2);
        for (int i = 0; i < kGameObjects; ++i)
        {
            Orlim::GameObject* gameObject = static_cast<Orlim::GameObject*>(Object::Produce(1, 0, kMemBaseObject, kObjectCreateRegisterLocked));
            gameObject->SetName(("Object" + std::to_string(i)).c_str());
            Transform* transform = static_cast<Transform*>(Object::Produce(4, 0, kMemBaseObject, kObjectCreateRegisterLocked));
            gameObject->AddComponentInternal(transform);
            objects.push_back(gameObject);
            objects.push_back(transform);
        }
        return objects;
    }
}

int main()
{
    // The player's start-up: the memory manager's heaps serve the load, not the
    // fallback heap that runs before it starts.
    RuntimeInitialize();
    InitializeAsyncReadManager();
    StartObjectModel();
    InitPathNamePersistentManager();

    char folder[] = "/tmp/orlim-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    const std::string path = std::string(folder) + "/level0";
    std::vector<Object*> scene = BuildScene();
    {
        SerializedFileWriter writer(path);
        for (Object* object : scene)
            writer.AddObject(*object);
        if (!writer.WriteToFile(path))
            return 1;
    }
    for (size_t i = 0; i < scene.size(); i += 2)
        DestroySingleObject(scene[i + 1]), DestroySingleObject(scene[i]);

    FILE* file = fopen(path.c_str(), "rb");
    fseek(file, 0, SEEK_END);
    const size_t size = size_t(ftell(file));
    fseek(file, 0, SEEK_SET);
    std::vector<char> bytes(size), copy(size);
    if (fread(bytes.data(), 1, size, file) != size)
        return 1;
    fclose(file);

    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    const int kCopies = 20;
    for (int i = 0; i < kCopies; ++i)
    {
        memcpy(copy.data(), bytes.data(), size);
        bytes[size_t(i)] ^= copy[size - 1 - size_t(i)];
    }
    const double copySeconds = Seconds(start) / kCopies;

    // The loading-thread half (read into the activation queue), then the main-thread
    // half in its two steps (register the instance IDs, awake), timed apart. The first
    // load meets fresh memory; the later ones load the file again after its objects
    // were destroyed and its stream closed, as a game reloading a level does.
    const int kRounds = 6;
    struct Round
    {
        double read, integrate, awake, total, processor;
        long readFaults, faults;
        size_t objects;
    };
    std::vector<Round> rounds;
    for (int round = 0; round < kRounds; ++round)
    {
        const double processorStart = ThreadSeconds();
        const long faultsStart = PageFaults();
        start = std::chrono::steady_clock::now();
        LoadProgress progress;
        GetPersistentManager().LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, progress);
        Round r;
        r.read = Seconds(start);
        r.readFaults = PageFaults() - faultsStart;
        std::chrono::steady_clock::time_point stepStart = std::chrono::steady_clock::now();
        AwakeFromLoadQueue queue(kMemTempAlloc);
        GetPersistentManager().ExtractAwakeFromLoadQueue(queue);
        queue.RegisterObjectInstanceIDs();
        r.integrate = Seconds(stepStart);
        stepStart = std::chrono::steady_clock::now();
        queue.PersistentManagerAwakeFromLoad();
        r.awake = Seconds(stepStart);
        r.total = Seconds(start);
        r.processor = ThreadSeconds() - processorStart;
        r.faults = PageFaults() - faultsStart;

        std::set<int> loaded;
        GetPersistentManager().GetLoadedInstanceIDsAtPath(path, loaded);
        r.objects = loaded.size();
        rounds.push_back(r);
        if (round + 1 < kRounds)
        {
            // Components first, then their game objects, as the scene was torn down.
            for (int pass = 0; pass < 2; ++pass)
                for (int instanceID : loaded)
                    if (Object* object = Object::IDToPointer(instanceID))
                        if ((object->GetClassID() == 1) == (pass == 1))
                            DestroySingleObject(object);
            // Destroyed objects count as gone from their file until it is forgotten.
            GetPersistentManager().UnloadStream(path, true);
        }
    }

    const double megabytes = double(size) / (1024.0 * 1024.0);
    printf("file: %zu objects, %.2f MB\n", rounds[0].objects, megabytes);
    auto print = [&](const char* what, const Round& r) {
        printf("%s: %.3f s, %.2f M objects/s (target 1.5), %.1f MB/s\n", what, r.total, double(r.objects) / r.total / 1e6, megabytes / r.total);
        printf("  read %.3f s, integrate %.3f s, awake %.3f s; main-thread processor time %.3f s\n", r.read, r.integrate, r.awake, r.processor);
        printf("  page faults: %ld while reading, %ld in all\n", r.readFaults, r.faults);
    };
    print("load through the persistent manager (first)", rounds[0]);
    std::vector<Round> again(rounds.begin() + 1, rounds.end());
    std::sort(again.begin(), again.end(), [](const Round& a, const Round& b) { return a.total < b.total; });
    print("load through the persistent manager (again, median)", again[again.size() / 2]);
    printf("memcpy of the file:                  %.6f s, %.1f MB/s\n", copySeconds, megabytes / copySeconds);
    printf("load / memcpy speed (first): %.4f, (again): %.4f\n", copySeconds / rounds[0].total, copySeconds / again[again.size() / 2].total);

    // The last load stays: each of its game objects is back, named, with its transform.
    std::set<int> loaded;
    GetPersistentManager().GetLoadedInstanceIDsAtPath(path, loaded);
    int whole = 0;
    for (int instanceID : loaded)
        if (Orlim::GameObject* gameObject = dynamic_cast<Orlim::GameObject*>(Object::IDToPointer(instanceID)))
            whole += std::strncmp(gameObject->GetName(), "Object", 6) == 0 && gameObject->QueryComponent<Transform>() != nullptr ? 1 : 0;
    RequireWork(whole == kGameObjects, "the last load gave %d named game objects with a transform of %d", whole, kGameObjects);
    unlink(path.c_str());
    rmdir(folder);
    for (size_t round = 0; round < rounds.size(); ++round)
        RequireWork(rounds[round].objects == scene.size(), "load %zu gave %zu objects of %zu", round + 1, rounds[round].objects, scene.size());
    return BenchmarkExitStatus();
}
