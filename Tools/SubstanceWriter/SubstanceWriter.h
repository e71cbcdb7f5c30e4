#pragma once

// Makes procedural-texture kit packages and the procedural assets over them: the
// package (class 184), a material (185) with its inputs and its output textures (186),
// registered and ready for a data folder or a test.
//
//     ProceduralMaterialDescription description = MakeColourFillMaterial("Bricks", 8, 1);
//     ProceduralAssets assets = CreateProceduralAssets(description);
//     assets.material->AwakeFromLoad(kDefaultAwakeFromLoad);

#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Graphics/Substance/SubstanceInput.h"
#include "Runtime/Utilities/Hash128.h"
#include "Tools/SubstanceWriter/SubstancePackageWriter.h"

class DataFolderWriter;
class ProceduralMaterial;
class ProceduralTexture;
class SubstanceArchive;

struct ProceduralOutputDescription
{
    std::string name;
    uint32_t packageUID = 0;
    int format = 1;
    int usageMode = 0;
    int mipmaps = 1;
    int type = 0;
    // An output with its own alpha takes it from its fourth channel.
    bool alphaIsGrayscale = false;
};

struct ProceduralMaterialDescription
{
    std::string name = "ProceduralMaterial";
    std::string prototypeName;
    std::vector<unsigned char> package;
    std::vector<SubstanceInput> inputs;
    std::vector<ProceduralOutputDescription> outputs;
    int loadingBehavior = 1;
    unsigned flags = 0;
    int width = 8;
    int height = 8;
    Hash128 hash;
};

struct ProceduralAssets
{
    SubstanceArchive* package = nullptr;
    ProceduralMaterial* material = nullptr;
    std::vector<ProceduralTexture*> textures;
};

SubstanceInput MakeSubstanceInput(const std::string& name, int internalType, unsigned uid, unsigned index, const float value[4]);

// The material over MakeColourFillPackage: its three inputs and raw outputs named
// "<name>_0", "<name>_1", ...
ProceduralMaterialDescription MakeColourFillMaterial(const std::string& name, int log2Size, int outputCount);

// Registered objects, not yet awoken; null members when an object could not be made.
ProceduralAssets CreateProceduralAssets(const ProceduralMaterialDescription& description);
// Into the scene's shared assets; the writer owns them.
void AddProceduralAssets(DataFolderWriter& writer, int sceneIndex, const ProceduralAssets& assets);
