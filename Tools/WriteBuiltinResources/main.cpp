// Writes the built-in resources (the error shader and the other built-in shaders and
// the default font) into <folder>/Resources, where a player beside <folder> reads them:
// WriteBuiltinResources <folder>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"

int main(int argc, char** argv)
{
    if (argc != 2 || argv[1][0] == '-')
    {
        fprintf(argc == 2 && strcmp(argv[1], "--help") == 0 ? stdout : stderr,
                "usage: %s <folder>\nWrites the built-in resources into <folder>/Resources.\n", argv[0]);
        return argc == 2 && strcmp(argv[1], "--help") == 0 ? 0 : 2;
    }
    const std::string folder = std::filesystem::absolute(argv[1]).string();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
    {
        fprintf(stderr, "could not create %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    RuntimeInitialize();
    InitPathNamePersistentManager();
    InitializeEngineNoGraphics();
    const bool written = WriteBuiltinResources(folder);
    CleanupEngine();
    CleanupPersistentManager();
    if (!written)
    {
        fprintf(stderr, "could not write the built-in resources into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
