#include "Tools/DataFolderWriter/RenderingAssetsWriter.h"

#include <sstream>
#include <string>
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/GfxDevice/ComputeShaderTypes.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImagePixelAccess.h"
#include "Runtime/Graphics/SparseTexture.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"

namespace
{
    template<class T> T* ProduceAsset()
    {
        T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        object->Reset();
        return object;
    }

    ComputeShaderResource SampleResource(const char* name, int bindPoint)
    {
        ComputeShaderResource resource;
        resource.name = Techne::FastPropertyName(name);
        resource.generatedName = Techne::FastPropertyName(name);
        resource.bindPoint = bindPoint;
        return resource;
    }

    ComputeShader* CreateSampleComputeShader()
    {
        ComputeShader* shader = ProduceAsset<ComputeShader>();
        shader->SetName("SampleCompute");
        ComputeShaderVariant variant;
        variant.targetRenderer = 17;
        variant.targetLevel = 9;
        variant.resourcesResolved = true;
        ComputeShaderCB globals;
        globals.name = Techne::FastPropertyName("Globals");
        globals.byteSize = 16;
        ComputeShaderParam scale;
        scale.name = Techne::FastPropertyName("_Scale");
        scale.offset = 4;
        scale.arraySize = 1;
        globals.params.push_back(scale);
        variant.constantBuffers.push_back(globals);
        ComputeShaderKernel kernel;
        kernel.name = Techne::FastPropertyName("CSMain");
        kernel.cbs.push_back(SampleResource("Globals", 0));
        kernel.textures.push_back(SampleResource("_Input", 0));
        kernel.builtinSamplers.push_back(ComputeShaderBuiltinSampler{2, 0});
        kernel.inBuffers.push_back(SampleResource("_Data", 1));
        kernel.outBuffers.push_back(SampleResource("_Result", 2));
        kernel.code = {0x03, 0x02, 0x23, 0x07, 0x00};
        variant.kernels.push_back(kernel);
        shader->GetVariants().push_back(variant);
        variant.targetRenderer = 0;
        variant.targetLevel = 0;
        shader->GetVariants().push_back(variant);
        return shader;
    }
}

Cubemap* CreateSolidCubemap(int size, const ColorRGBA32 (&faceColors)[6], bool mipMap)
{
    Cubemap* cube = ProduceAsset<Cubemap>();
    if (!cube->InitTexture(size, size, kTexFormatRGBA32, mipMap ? kTextureInitMipMap : 0))
    {
        DestroySingleObject(cube);
        return nullptr;
    }
    for (int face = 0; face < 6; ++face)
        for (int level = 0; level < cube->CountMipmaps(); ++level)
        {
            ImageReference image;
            if (!cube->GetWriteImageReference(&image, face, level))
                continue;
            image.ClearImage(faceColors[face]);
        }
    return cube;
}

ShaderVariantCollection* CreateVariantCollection(Shader& shader, int passType, const std::vector<const char*>& keywordSets)
{
    ShaderVariantCollection* collection = ProduceAsset<ShaderVariantCollection>();
    for (const char* names : keywordSets)
    {
        ShaderKeywordSet keywords;
        std::istringstream words(names);
        std::string word;
        while (words >> word)
            keywords.Enable(keywords::Create(word.c_str()));
        collection->AddVariant(&shader, passType, keywords);
    }
    return collection;
}

std::vector<Object*> CreateRenderingAssetSamples()
{
    std::vector<Object*> objects;
    const ColorRGBA32 colors[6] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255), ColorRGBA32(0, 0, 255, 255),
                                   ColorRGBA32(255, 255, 0, 255), ColorRGBA32(0, 255, 255, 255), ColorRGBA32(255, 0, 255, 255)};
    if (Cubemap* cube = CreateSolidCubemap(4, colors, true))
        objects.push_back(cube);

    Texture3D* volume = ProduceAsset<Texture3D>();
    volume->SetName("SampleVolume");
    if (volume->InitTexture(4, 4, 4, kTexFormatARGB32, true))
        for (uint32_t i = 0; i < volume->GetDataSize(); ++i)
            volume->GetImageData()[i] = uint8_t(i * 7);
    objects.push_back(volume);

    // Stored values only: a sparse texture is made on the device by code.
    SparseTexture* sparse = ProduceAsset<SparseTexture>();
    sparse->SetName("SampleSparse");
    objects.push_back(sparse);

    objects.push_back(CreateSampleComputeShader());

    Shader* shader = ProduceAsset<Shader>();
    shader->SetName("SampleShader");
    objects.push_back(shader);
    ShaderVariantCollection* collection = CreateVariantCollection(*shader, 4, {"", "SAMPLE_A", "SAMPLE_A SAMPLE_B"});
    collection->SetName("SampleVariants");
    objects.push_back(collection);

    GraphicsSettings* settings = ProduceAsset<GraphicsSettings>();
    settings->SetPreloadedShaders({PPtr<ShaderVariantCollection>(collection)});
    settings->SetAlwaysIncludedShaders({PPtr<Shader>(shader)});
    objects.push_back(settings);
    return objects;
}
