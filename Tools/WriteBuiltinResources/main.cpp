// Writes the built-in resources (the error shader and the other built-in shaders, the
// default font and the default GUI skin) into <folder>/Resources, where a player beside
// <folder> reads them. The skin is an object of the engine assembly's GUISkin class, so
// the managed runtime is started over the folder holding that assembly:
// WriteBuiltinResources <folder> <folder named Managed holding OrlimEngine.dll>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Mono/MonoInitialization.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"

int main(int argc, char** argv)
{
    if (argc != 3 || argv[1][0] == '-')
    {
        const bool help = argc == 2 && strcmp(argv[1], "--help") == 0;
        fprintf(help ? stdout : stderr,
                "usage: %s <folder> <managed folder>\nWrites the built-in resources into <folder>/Resources; the managed folder, named Managed, holds OrlimEngine.dll.\n",
                argv[0]);
        return help ? 0 : 2;
    }
    namespace fs = std::filesystem;
    const std::string folder = fs::absolute(argv[1]).string();
    fs::path managed = fs::absolute(argv[2]).lexically_normal();
    if (managed.filename().empty())
        managed = managed.parent_path();
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
    {
        fprintf(stderr, "could not create %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    // The scripting manager loads "Managed/<name>" from the managed folder's parent, as the player does.
    if (managed.filename() != "Managed")
    {
        fprintf(stderr, "the managed folder %s is not named Managed\n", managed.c_str());
        return 1;
    }
    if (!fs::is_regular_file(managed / "OrlimEngine.dll"))
    {
        fprintf(stderr, "there is no OrlimEngine.dll in %s\n", managed.c_str());
        return 1;
    }
    RuntimeInitialize();
    InitPathNamePersistentManager();
    InitializeEngineNoGraphics();
    File::SetCurrentDirectory(managed.parent_path().string());
    bool written = false;
    const bool started = InitializeMonoFromMain({managed.string()}, (managed / "etc").string(), 0, nullptr);
    if (started)
    {
        MonoManager* scripting = static_cast<MonoManager*>(Object::Produce(MonoManager::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        if (scripting != nullptr)
        {
            scripting->Reset();
            scripting->SetAssemblyNames({"OrlimEngine.dll"});
            scripting->AwakeFromLoad(kDefaultAwakeFromLoad);
            written = WriteBuiltinResources(folder, false, true);
            DestroySingleObject(scripting);
        }
        CleanupEngine();
        BeginMonoCleanup();
    }
    else
    {
        fprintf(stderr, "the managed runtime could not be started over %s\n", managed.c_str());
        CleanupEngine();
    }
    CleanupPersistentManager();
    if (!written)
        fprintf(stderr, "could not write the built-in resources into %s\n", folder.c_str());
    const int status = written ? 0 : 1;
    if (started)
        FinishMonoCleanup(status);
    return status;
}
