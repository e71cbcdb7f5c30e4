// Loads a scene file of 10^5 small objects (game object + transform) through the
// persistent manager and prints objects per second and MB/s next to a memcpy of
// the same file in the same run.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Tools/DataFolderWriter/SerializedFileWriter.h"
#include "Runtime/Testing/ObjectModelStartup.h"

namespace
{
    const int kGameObjects = 50000;

    double Seconds(std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    FileSystem::Start();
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
    // half in its two steps (register the instance IDs, awake), timed apart.
    start = std::chrono::steady_clock::now();
    LoadProgress progress;
    GetPersistentManager().LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, progress);
    const double readSeconds = Seconds(start);
    std::chrono::steady_clock::time_point stepStart = std::chrono::steady_clock::now();
    AwakeFromLoadQueue queue(kMemTempAlloc);
    GetPersistentManager().ExtractAwakeFromLoadQueue(queue);
    queue.RegisterObjectInstanceIDs();
    const double integrateSeconds = Seconds(stepStart);
    stepStart = std::chrono::steady_clock::now();
    queue.PersistentManagerAwakeFromLoad();
    const double awakeSeconds = Seconds(stepStart);
    const double loadSeconds = Seconds(start);

    std::set<int> loaded;
    GetPersistentManager().GetLoadedInstanceIDsAtPath(path, loaded);
    const double megabytes = double(size) / (1024.0 * 1024.0);
    const double objectsPerSecond = double(loaded.size()) / loadSeconds;
    printf("file: %zu objects, %.2f MB\n", loaded.size(), megabytes);
    printf("load through the persistent manager: %.3f s, %.2f M objects/s (target 1.5), %.1f MB/s\n", loadSeconds, objectsPerSecond / 1e6,
           megabytes / loadSeconds);
    printf("  read %.3f s, integrate %.3f s, awake %.3f s\n", readSeconds, integrateSeconds, awakeSeconds);
    printf("memcpy of the file:                  %.6f s, %.1f MB/s\n", copySeconds, megabytes / copySeconds);
    printf("load / memcpy speed: %.4f\n", copySeconds / loadSeconds);

    unlink(path.c_str());
    rmdir(folder);
    return loaded.size() == scene.size() ? 0 : 1;
}
