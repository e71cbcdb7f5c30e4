// Writes a scene file of game objects with transforms, in a three-way tree, into a
// folder: WriteDataFolder <folder> [--objects N] [--version V] [--big-endian] [--no-type-trees] [--name NAME]
// [--rendering-assets]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Tools/DataFolderWriter/RenderingAssetsWriter.h"
#include "Tools/DataFolderWriter/SerializedFileWriter.h"
#include "Runtime/Testing/ObjectModelStartup.h"

namespace
{
    // The caller picks the stream: standard output when help was asked for, standard error when
    // the arguments were wrong.
    void PrintUsage(FILE* to, const char* program)
    {
        fprintf(to,
                "usage: %s <folder> [--objects N] [--version V] [--big-endian] [--no-type-trees] [--name NAME] [--rendering-assets]\n"
                "Writes a scene of N game objects (default 100) with transforms in a three-way tree\n"
                "into <folder>/NAME (default level0), creating the folder.\n"
                "  --version V       serialized file format version (default 15)\n"
                "  --big-endian      write the objects in big-endian byte order\n"
                "  --no-type-trees   leave the type trees out\n"
                "  --rendering-assets  add a cube map, volume and sparse textures, a compute shader,\n"
                "                    a variant collection and graphics settings preloading it\n",
                program);
    }
}

// Returns 0 on success or help, 1 when the folder or file could not be written, and 2 for bad
// arguments. Arguments are checked in full before the disk is touched.
int main(int argc, char** argv)
{
    // Help is searched for in a pass of its own, so it wins wherever it stands, even after an
    // unknown option.
    for (int i = 1; i < argc; ++i)
    {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0)
        {
            PrintUsage(stdout, argv[0]);
            return 0;
        }
    }
    // The folder must come first: "--objects 5 out" ends here. The argc test has to precede the
    // look at argv[1].
    if (argc < 2 || argv[1][0] == '-')
    {
        PrintUsage(stderr, argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    int count = 100;
    std::string name = "level0";
    SerializedFileWriterOptions options;
    bool renderingAssets = false;
    for (int i = 2; i < argc; ++i)
    {
        // An option that needs a value matches only if another argument follows. With "out
        // --objects" it falls through to the last branch and is reported as unknown.
        if (strcmp(argv[i], "--objects") == 0 && i + 1 < argc)
            count = atoi(argv[++i]);
        else if (strcmp(argv[i], "--version") == 0 && i + 1 < argc)
            options.version = atoi(argv[++i]);
        else if (strcmp(argv[i], "--name") == 0 && i + 1 < argc)
            name = argv[++i];
        else if (strcmp(argv[i], "--big-endian") == 0)
            options.bigEndian = true;
        else if (strcmp(argv[i], "--no-type-trees") == 0)
            options.typeTrees = false;
        else if (strcmp(argv[i], "--rendering-assets") == 0)
            renderingAssets = true;
        else
        {
            fprintf(stderr, "unknown option %s\n", argv[i]);
            PrintUsage(stderr, argv[0]);
            return 2;
        }
    }

    std::error_code error;
    // With the error_code overload a failure is reported below instead of thrown, and a folder
    // that already exists is no error.
    std::filesystem::create_directories(folder, error);
    if (error)
    {
        fprintf(stderr, "could not create %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }

    // Start-up comes after the argument and folder checks, so those failures return without it,
    // and before the first object is produced.
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    StartObjectModel();
    InitPathNamePersistentManager();

    const std::string path = folder + "/" + name;
    SerializedFileWriter writer(path, options);
    // Indexed by node number, so that a later node can find its parent.
    std::vector<Transform*> transforms;
    // With a count of zero or less the loop is skipped and no nodes are added.
    for (int i = 0; i < count; ++i)
    {
        Orlim::GameObject* gameObject = static_cast<Orlim::GameObject*>(Object::Produce(Orlim::GameObject::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        gameObject->Reset();
        gameObject->SetName(("Node" + std::to_string(i)).c_str());
        Transform* transform = static_cast<Transform*>(Object::Produce(Transform::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // Produced objects are raw; stored ones start from their reset state.
        transform->Reset();
        gameObject->AddComponentInternal(transform);
        // Set after Reset, which would otherwise undo it. The node number as x makes each
        // transform recognisable in the file.
        transform->SetLocalPosition(Vector3f(float(i), 0.0f, 0.0f));
        // Nodes 1 to 3 hang under 0, 4 to 6 under 1, and 13 under 4. The parent's index is always
        // lower than i, so it is already in the vector. Node 0 is the root and must be skipped,
        // since the vector is still empty then.
        if (i > 0)
            transform->SetParent(transforms[size_t((i - 1) / 3)]);
        transforms.push_back(transform);
        writer.AddObject(*gameObject);
        writer.AddObject(*transform);
    }
    // Stays empty without --rendering-assets, and both loops over it then do nothing.
    std::vector<Object*> assets;
    if (renderingAssets)
        assets = CreateRenderingAssetSamples();
    for (Object* asset : assets)
        writer.AddObject(*asset);
    // The result is kept rather than tested at once, so the samples are destroyed, last one first,
    // on failure as well. They must live until this call returns.
    const bool written = writer.WriteToFile(path);
    // The sample assets are nobody's once written.
    for (auto asset = assets.rbegin(); asset != assets.rend(); ++asset)
        DestroySingleObject(*asset);
    if (!written)
    {
        fprintf(stderr, "could not write %s\n", path.c_str());
        return 1;
    }
    // Counts the nodes only; rendering assets are not included.
    printf("%s: %d game objects\n", path.c_str(), count);
    return 0;
}
