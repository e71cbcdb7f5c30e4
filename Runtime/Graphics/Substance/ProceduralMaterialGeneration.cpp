// One computation of a procedural material on the worker: which inputs and outputs
// changed, what to push to the kit, and the image inputs the kit asks for.
#include <cstring>
#include "PlatformLayer/Substance/SubstanceKit.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "Runtime/Graphics/Substance/ProceduralTexture.h"
#include "Runtime/Graphics/Substance/SubstanceSystem.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    bool IsConstantInput(const ProceduralMaterial& material, const SubstanceInput& input)
    {
        return material.IsFlagSet(kProceduralFlagConstSizeAndSeed) && (input.name == "$outputsize" || input.name == "$randomseed");
    }
}

bool ProceduralMaterial::ProcessTexturesThreaded(SubstanceResults& results)
{
    if (IsFlagSet(kProceduralFlagBroken))
        return true;
    SubstanceUIDSet cached;
    if (PreProcess(cached))
        return true;
    SubstanceSystem& system = GetSubstanceSystem();
    system.UpdateMemoryBudget();
    SubstanceUIDSet altered;
    bool changed = false;
    ApplyInputs(changed, false, altered);
    if (IsFlagSet(kProceduralFlagReadable))
        for (ProceduralTexture* texture : m_PingedTextures)
            if (texture != nullptr)
                altered.insert(texture->GetSubstanceBaseTextureUID());
    ApplyOutputs(changed, false, altered, cached);
    ApplyInputs(changed, true, altered);
    ApplyOutputs(changed, true, altered, cached);
    SubstanceHandle* handle = GetSubstanceHandle();
    if (IsFlagSet(kProceduralFlagReadable) || changed)
    {
        if (substanceHandleStart(handle, 0) != 0)
            ErrorStringWithInstanceID("Failed to start substance computation", GetInstanceID());
        substanceHandleFlush(handle);
        PostProcess(results, cached);
        return true;
    }
    substanceHandleFlush(handle);
    return false;
}

void ProceduralMaterial::ApplyInputs(bool& changed, bool hintPass, SubstanceUIDSet& altered)
{
    SubstanceHandle* handle = GetSubstanceHandle();
    size_t imageInput = 0;
    for (SubstanceInput& input : m_Inputs)
    {
        const bool isImage = input.internalType == 5;
        const size_t record = imageInput;
        if (isImage)
            ++imageInput;
        if (IsConstantInput(*this, input))
            continue;
        if (hintPass)
        {
            if ((input.flags & (kSubstanceInputChanged | kSubstanceInputCached)) != 0)
            {
                if ((input.flags & kSubstanceInputNeverHint) == 0 &&
                    substanceHandlePushSetInput(handle, kSubstancePushHint, input.internalIndex, input.internalType, nullptr, 0) != 0)
                    ErrorStringWithInstanceID("Failed to apply substance input as hint", GetInstanceID());
                changed = true;
                input.flags &= ~unsigned(kSubstanceInputChanged);
            }
            if ((input.flags & kSubstanceInputRepush) != 0)
            {
                changed = true;
                input.flags &= ~unsigned(kSubstanceInputRepush);
            }
            continue;
        }
        if ((input.flags & (kSubstanceInputChanged | kSubstanceInputRepush)) == 0)
            continue;
        const void* value = nullptr;
        int32_t integers[4];
        if (input.internalType >= 0 && input.internalType <= 3)
            value = input.value.scalar;
        else if (IsSubstanceIntegerType(input.internalType))
        {
            for (int c = 0; c < 4; ++c)
                integers[c] = int32_t(input.value.scalar[c]);
            value = integers;
        }
        else if (isImage)
        {
            if (record < m_TextureInputs.size())
                value = m_TextureInputs[record].descriptor;
            else
                ErrorStringWithInstanceID("failed to apply substance input image", GetInstanceID());
        }
        else
            ErrorStringWithInstanceID("unsupported substance input type", GetInstanceID());
        if (value != nullptr && substanceHandlePushSetInput(handle, 0, input.internalIndex, input.internalType, value, 0) != 0)
            ErrorStringWithInstanceID("Failed to apply substance input", GetInstanceID());
        altered.insert(input.alteredTexturesUID.begin(), input.alteredTexturesUID.end());
    }
}

void ProceduralMaterial::ApplyOutputs(bool& changed, bool hintPass, SubstanceUIDSet& altered, const SubstanceUIDSet& cached)
{
    if (!hintPass)
        for (ProceduralTexture* texture : m_PingedTextures)
            if (texture != nullptr && texture->GetRuntimeParameters().width == 0)
            {
                altered.insert(texture->GetSubstanceBaseTextureUID());
                changed = true;
            }
    std::map<uint32_t, ProceduralTexture*>& outputs = GetSubstanceSystem().GetOutputTextures();
    outputs.clear();
    std::vector<uint32_t> uids;
    for (ProceduralTexture* texture : m_PingedTextures)
    {
        if (texture == nullptr)
            continue;
        const uint32_t base = texture->GetSubstanceBaseTextureUID();
        if (altered.count(base) == 0 || cached.count(base) != 0)
            continue;
        outputs[texture->GetSubstanceShuffledUID()] = texture;
        uids.push_back(texture->GetSubstanceShuffledUID());
    }
    if (uids.empty())
    {
        altered.clear();
        changed = false;
        return;
    }
    const unsigned flags = hintPass ? unsigned(kSubstanceOutputsByUID | kSubstancePushHint) : unsigned(kSubstanceOutputsByUID);
    if (substanceHandlePushOutputs(GetSubstanceHandle(), flags, uids.data(), unsigned(uids.size()), 0) != 0)
        ErrorStringWithInstanceID("Failed to apply substance texture outputs", GetInstanceID());
}

std::atomic<void (*)()> ProceduralMaterial::s_BeforeTextureInputReadForTests{nullptr};

void ProceduralMaterial::HoldTextureInputs()
{
    Mutex::AutoLock lock(GetInputMutex());
    for (size_t position = 0; position < m_TextureInputs.size(); ++position)
        HoldTextureInput(position);
}

void ProceduralMaterial::HoldTextureInput(size_t position)
{
    Mutex::AutoLock lock(GetInputMutex());
    ProceduralTextureInput& record = m_TextureInputs[position];
    // By instance ID: the texture may have been destroyed since it was set.
    Object* object = record.heldTextureID != 0 ? Object::IDToPointer(record.heldTextureID) : nullptr;
    Texture2D* texture = object != nullptr && object->Is<Texture2D>() ? static_cast<Texture2D*>(object) : nullptr;
    SharedTextureData* pixels = texture != nullptr ? const_cast<SharedTextureData*>(texture->GetSharedTextureData()) : nullptr;
    if (pixels != nullptr)
        pixels->AddRef();
    if (record.heldPixels != nullptr)
        record.heldPixels->Release();
    record.heldPixels = pixels;
    record.heldGLWidth = texture != nullptr ? texture->GetGLWidth() : 0;
    record.heldGLHeight = texture != nullptr ? texture->GetGLHeight() : 0;
    record.heldMipCount = texture != nullptr ? texture->CountMipmaps() : 0;
}

void ProceduralMaterial::ApplyTextureInput(int inputIndex, const SubstanceTextureInput_& requested)
{
    size_t k = 0;
    const SubstanceInput* found = nullptr;
    for (const SubstanceInput& input : m_Inputs)
    {
        if (int(input.internalIndex) == inputIndex)
        {
            found = &input;
            break;
        }
        if (input.internalType == 5)
            ++k;
    }
    if (found == nullptr || k >= m_TextureInputs.size())
    {
        ErrorStringWithInstanceID("Failed to push Substance texture input", GetInstanceID());
        return;
    }
    const int pixelFormat = requested.pixelFormat;
    const int base = pixelFormat & ~kSubstancePixel16Bits;
    TextureFormat format;
    int channels;
    if (pixelFormat > 28 || (base != kSubstancePixelRGBA && base != kSubstancePixelRGB && base != kSubstancePixelLuminance))
    {
        ErrorString(Format("Failed to push Substance texture input : unsupported format %d for input %s of material %s", pixelFormat,
                           found->name.c_str(), GetName()));
        return;
    }
    if (base == kSubstancePixelRGBA)
    {
        format = kTexFormatRGBA32;
        channels = 4;
    }
    else
    {
        format = kTexFormatRGB24;
        channels = base == kSubstancePixelRGB ? 3 : 1;
    }
    const bool wide = (pixelFormat & kSubstancePixel16Bits) != 0;
    const bool luminance = base == kSubstancePixelLuminance;
    ProceduralTextureInput& record = m_TextureInputs[k];
    if (record.descriptor == nullptr)
        return;
    SubstanceTextureInput_& descriptor = *record.descriptor;
    const int width = int(requested.level0Width), height = int(requested.level0Height);
    if (width <= 0 || height <= 0)
        return;
    if (descriptor.level0Width != requested.level0Width || descriptor.level0Height != requested.level0Height ||
        descriptor.pixelFormat != requested.pixelFormat || record.image == nullptr || record.image->GetFormat() != format)
    {
        descriptor = requested;
        descriptor.mTexture.level0Width = uint16_t(width);
        descriptor.mTexture.level0Height = uint16_t(height);
        descriptor.mTexture.pixelFormat = requested.pixelFormat;
        descriptor.mTexture.mipmapCount = requested.mipmapCount;
        descriptor.mTexture.channelsOrder = 0;
        if (record.image == nullptr)
            record.image = ORLIM_NEW(Image, kMemNewDelete)();
        record.image->SetImage(width, height, format, true);
        ORLIM_FREE(kMemSubstance, record.wideBuffer);
        record.wideBuffer = nullptr;
        if (wide)
        {
            record.wideBuffer = SubstanceAllocate(size_t(width) * size_t(height) * size_t(channels) * 2, 16);
            if (record.wideBuffer == nullptr)
            {
                ErrorString("Could not allocate memory for textureInput.buffer (ApplyTextureInput)");
                return;
            }
            descriptor.mTexture.buffer = record.wideBuffer;
        }
        else
            descriptor.mTexture.buffer = record.image->GetImageData();
    }
    Image& image = *record.image;
    if (void (*hook)() = s_BeforeTextureInputReadForTests.load())
        hook();
    // A reference of our own for the read: the main thread may hold newer pixels meanwhile.
    SharedTextureData* held;
    int textureID, glWidth, glHeight, mipCount;
    {
        Mutex::AutoLock lock(GetInputMutex());
        held = record.heldPixels;
        if (held != nullptr)
            held->AddRef();
        textureID = record.heldTextureID;
        glWidth = record.heldGLWidth;
        glHeight = record.heldGLHeight;
        mipCount = record.heldMipCount;
    }
    if (textureID == 0)
    {
        // No texture: transparent black of the requested size.
        image.ClearImage(ColorRGBA32(0, 0, 0, 0), ImageReference::CLEAR_COLOR_ALPHA);
    }
    else if (held == nullptr || !Texture2D::ExtractImageFromData(*held, glWidth, glHeight, mipCount, &image, true, 0))
    {
        ErrorStringWithInstanceID("Incorrect ProceduralMaterial input", GetInstanceID());
        if (held != nullptr)
            ErrorStringWithInstanceID("ProceduralMaterial: Texture input is compressed in undecompressable format, you should switch it to RAW, then reimport the material",
                                      textureID);
        else
            ErrorStringWithInstanceID("ProceduralMaterial: Unexpected error (Texture input is not in RAM), try a reimport", textureID);
        image.ClearImage(ColorRGBA32(255, 0, 0, 255), ImageReference::CLEAR_COLOR_ALPHA);
    }
    else
        image.FlipImageY();
    if (held != nullptr)
        held->Release();
    const size_t texels = size_t(width) * size_t(height);
    const uint8_t* pixels = image.GetImageData();
    const size_t stride = size_t(format == kTexFormatRGBA32 ? 4 : 3);
    if (luminance && !wide)
    {
        Image* grey = ORLIM_NEW(Image, kMemNewDelete)(width, height, kTexFormatAlpha8);
        uint8_t* out = grey->GetImageData();
        for (size_t i = 0; i < texels; ++i)
            out[i] = uint8_t((int(pixels[i * stride]) + pixels[i * stride + 1] + pixels[i * stride + 2]) / 3);
        ORLIM_DELETE(record.image, kMemNewDelete);
        record.image = grey;
        descriptor.mTexture.buffer = grey->GetImageData();
    }
    else if (wide)
    {
        uint16_t* out = static_cast<uint16_t*>(record.wideBuffer);
        for (size_t i = 0; i < texels; ++i)
        {
            if (luminance)
                out[i] = uint16_t(((int(pixels[i * stride]) + pixels[i * stride + 1] + pixels[i * stride + 2]) * 256) / 3);
            else
                for (int c = 0; c < channels; ++c)
                    out[i * size_t(channels) + size_t(c)] = uint16_t(pixels[i * stride + size_t(c)] * 257);
        }
    }
    GetSubstanceSystem().AddMaterialWithImageInput(GetSubstanceHandle(), this);
}

void ProceduralMaterial::ReleaseTextureInputs()
{
    for (ProceduralTextureInput& input : m_TextureInputs)
        ORLIM_DELETE(input.image, kMemNewDelete);
}
