/*
 * Turns a description of a procedural material into engine objects and hands them to a data folder
 * writer. MakeColourFillMaterial fills in a description whose inputs and output UIDs mirror the
 * package it embeds. CreateProceduralAssets then produces the archive, the material and one
 * texture per output, linking them by pointer. AddProceduralAssets comes last and registers
 * whatever was made with a scene.
 */
#include "Tools/SubstanceWriter/SubstanceWriter.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "Runtime/Graphics/Substance/ProceduralTexture.h"
#include "Runtime/Graphics/Substance/SubstanceArchive.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

namespace
{
    template<class T>
    T* Produce()
    {
        // The cast is unchecked and relies on T's class ID producing a T. Callers test the result
        // for null.
        return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    }
}

SubstanceInput MakeSubstanceInput(const std::string& name, int internalType, unsigned uid, unsigned index, const float value[4])
{
    SubstanceInput input;
    input.name = name;
    input.label = name;
    input.internalType = internalType;
    input.internalIdentifier = uid;
    input.internalIndex = index;
    // The property type scripts see: float, vectors by component count, texture.
    static const int kPropertyTypes[11] = {1, 2, 3, 4, 1, kSubstanceInputTexture, 1, 1, 2, 3, 4};
    // The range check guards the table lookup: type 3 gives 4, type 8 gives 2, and a value outside
    // 0 to 10 falls back to 1.
    input.type = internalType >= 0 && internalType <= 10 ? kPropertyTypes[internalType] : 1;
    for (int c = 0; c < 4; ++c)
        input.value.scalar[c] = value[c];
    return input;
}

ProceduralMaterialDescription MakeColourFillMaterial(const std::string& name, int log2Size, int outputCount)
{
    ProceduralMaterialDescription description;
    description.name = name;
    description.prototypeName = name;
    description.package = SubstanceKitFormat::WritePackage(MakeColourFillPackage(name, log2Size, outputCount));
    // These are exponents like the package's own size input: 8 stands for 256 pixels.
    description.width = description.height = log2Size;
    const float size[4] = {float(log2Size), float(log2Size), 0, 0};
    const float zero[4] = {0, 0, 0, 0};
    const float white[4] = {1, 1, 1, 1};
    // Names, UIDs, internal types and order repeat the package's inputs, and the indices 0 to 2
    // follow that order. A change to the package's inputs has to be made here as well.
    description.inputs.push_back(MakeSubstanceInput("$outputsize", 8, kSubstanceWriterOutputSizeUID, 0, size));
    description.inputs.push_back(MakeSubstanceInput("$randomseed", 4, kSubstanceWriterRandomSeedUID, 1, zero));
    description.inputs.push_back(MakeSubstanceInput("colour", 3, kSubstanceWriterColourUID, 2, white));
    // Replaces the 4 that the table gives for internal type 3. It works on the last element, so it
    // must directly follow the colour input.
    description.inputs.back().type = 6;
    for (int i = 0; i < outputCount; ++i)
    {
        ProceduralOutputDescription output;
        output.name = name + "_" + std::to_string(i);
        // Numbered as in the package, so output i of the description is output i of the graph.
        output.packageUID = uint32_t(kSubstanceWriterFirstOutputUID + i);
        // Each output is also entered in the altered set of every input, the size and the seed
        // included, so the inputs must be in place before this loop.
        description.outputs.push_back(output);
        for (SubstanceInput& input : description.inputs)
            input.alteredTexturesUID.insert(output.packageUID);
    }
    return description;
}

ProceduralAssets CreateProceduralAssets(const ProceduralMaterialDescription& description)
{
    ProceduralAssets assets;
    assets.package = Produce<SubstanceArchive>();
    assets.material = Produce<ProceduralMaterial>();
    // The members may be partly filled at this point, with no textures, so callers check both
    // pointers before use.
    if (assets.package == nullptr || assets.material == nullptr)
        return assets;
    assets.package->Reset();
    assets.package->SetName(description.name.c_str());
    assets.package->SetPackageData(description.package.data(), description.package.size());
    ProceduralMaterial& material = *assets.material;
    material.Reset();
    material.SetName(description.name.c_str());
    // An empty prototype name falls back to the material's own name.
    material.SetPrototypeName(description.prototypeName.empty() ? description.name : description.prototypeName);
    material.SetSubstancePackage(assets.package);
    material.SetLoadingBehavior(description.loadingBehavior);
    material.SetFlags(description.flags);
    material.SetHash(description.hash);
    material.GetSubstanceInputs() = description.inputs;
    material.SetSize(description.width, description.height);
    for (const ProceduralOutputDescription& output : description.outputs)
    {
        ProceduralTexture* texture = Produce<ProceduralTexture>();
        // A texture that cannot be made is skipped, so the texture list can be shorter than the
        // outputs and its indices need not match theirs.
        if (texture == nullptr)
            continue;
        texture->Reset();
        texture->SetName(output.name.c_str());
        texture->SetSubstanceMaterial(&material);
        // The package UID fills both halves: 100 becomes 0x0000006400000064. Widening comes first
        // because shifting a 32-bit value by 32 is undefined.
        texture->SetSubstanceTextureUID((uint64_t(output.packageUID) << 32) | output.packageUID);
        texture->SetFormat(output.format);
        texture->SetUsageModeNoDirtyNoApply(TextureUsageMode(output.usageMode));
        texture->SetMipmapCount(output.mipmaps);
        texture->SetType(output.type);
        texture->SetAlphaSourceIsGrayscale(output.alphaIsGrayscale);
        // What loading computes before the material links: the format of uploads.
        texture->FixNormalUsageAndFormatAtRuntime();
        // The texture already points to the material; this adds the link in the other direction.
        material.AddTexture(texture);
        assets.textures.push_back(texture);
    }
    return assets;
}

void AddProceduralAssets(DataFolderWriter& writer, int sceneIndex, const ProceduralAssets& assets)
{
    // Null members are skipped, so a partly made set can be passed.
    if (assets.package != nullptr)
        writer.AddSharedAsset(sceneIndex, *assets.package);
    if (assets.material != nullptr)
        writer.AddSharedAsset(sceneIndex, *assets.material);
    for (ProceduralTexture* texture : assets.textures)
        writer.AddSharedAsset(sceneIndex, *texture);
}
