// Linking a batch of procedural materials into one kit handle: their packages pushed into
// one linker, one shuffled output per texture, size and seed made constant on request.
#include <algorithm>
#include <cstring>
#include "PlatformLayer/Substance/SubstanceKit.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "Runtime/Graphics/Substance/ProceduralTexture.h"
#include "Runtime/Graphics/Substance/SubstanceArchive.h"
#include "Runtime/Graphics/Substance/SubstanceSystem.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    const unsigned kLinkerVersion = 0x10001;
    const int kLinkerTarget = 19;

    // The material whose package is being pushed; the collision callback renames its UIDs.
    ProceduralMaterial* m_PackedSubstance = nullptr;

    bool IsSizeOrSeed(const SubstanceInput& input)
    {
        return input.name == "$outputsize" || input.name == "$randomseed";
    }

    void MarkBroken(const std::vector<ProceduralMaterial*>& materials)
    {
        for (ProceduralMaterial* material : materials)
            material->EnableFlag(kProceduralFlagBroken);
    }

    void ProceduralHandleUIDConflict(SubstanceLinkerHandle*, int type, unsigned previous, unsigned renamed)
    {
        ProceduralMaterial* material = m_PackedSubstance;
        if (material == nullptr)
            return;
        if (type == 0)
        {
            for (ProceduralTexture* texture : material->GetPingedTextures())
            {
                if (texture == nullptr)
                    continue;
                if (texture->GetSubstanceBaseTextureUID() == previous)
                    texture->SetSubstanceShuffledUID(renamed);
                if (uint32_t(texture->GetAlphaSourceUID() >> 32) == previous)
                    texture->SetAlphaSourceUID((texture->GetAlphaSourceUID() & 0xFFFFFFFF00000000ull) | renamed);
            }
            return;
        }
        for (SubstanceInput& input : material->GetSubstanceInputs())
            if (input.internalIdentifier == previous)
            {
                input.shuffledIdentifier = renamed;
                return;
            }
    }

    // Reads the inputs' package UIDs from a handle of the package alone.
    bool ResolveInputIdentifiers(ProceduralMaterial& material, SubstanceArchive& package)
    {
        SubstanceLinkerContext* context = nullptr;
        SubstanceLinkerHandle* linker = nullptr;
        const unsigned char* linked = nullptr;
        size_t linkedSize = 0;
        bool resolved = substanceLinkerContextInit(&context, kLinkerVersion, kLinkerTarget) == 0 &&
                        substanceLinkerHandleInit(&linker, context) == 0 &&
                        substanceLinkerHandlePushAssemblyMemory(linker, package.GetBufferData(), size_t(package.GetBufferSize())) == 0 &&
                        substanceLinkerHandleLink(linker, &linked, &linkedSize) == 0;
        SubstanceHandle* handle = nullptr;
        if (resolved && substanceHandleInit(&handle, GetSubstanceSystem().GetContext(), linked, linkedSize, nullptr) == 0)
        {
            for (SubstanceInput& input : material.GetSubstanceInputs())
            {
                SubstanceInputDesc_ description;
                if (substanceHandleGetInputDesc(handle, input.internalIndex, &description) == 0)
                    input.internalIdentifier = description.inputId;
            }
            substanceHandleRelease(handle);
        }
        if (linker != nullptr)
            substanceLinkerHandleRelease(linker);
        if (context != nullptr)
            substanceLinkerContextRelease(context);
        return resolved;
    }

    int ProceduralShuffleOutputs(SubstanceLinkerHandle* linker, const std::vector<ProceduralTexture*>& textures, std::vector<SubstanceInput>& inputs)
    {
        for (ProceduralTexture* texture : textures)
        {
            if (texture == nullptr)
                continue;
            const uint32_t u = texture->GetSubstanceShuffledUID();
            texture->SetPreviousUID(u);
            SubstanceShuffle_ shuffle;
            memset(&shuffle, 0, sizeof(shuffle));
            const bool argb = texture->GetUploadFormat() == kTexFormatARGB32;
            const int colourSlots[3] = {argb ? 1 : 0, argb ? 2 : 1, argb ? 3 : 2};
            const int alphaSlot = argb ? 0 : 3;
            auto set = [&shuffle](int slot, uint32_t uid, uint32_t channel, float low, float high) {
                shuffle.channels[slot].sourceUID = uid;
                shuffle.channels[slot].sourceChannel = channel;
                shuffle.channels[slot].levelMin = low;
                shuffle.channels[slot].levelMax = high;
            };
            const int usage = int(texture->GetUsageMode());
            if (usage == 3)
            {
                shuffle.useLevels = 1;
                for (int slot : colourSlots)
                    set(slot, u, 1, 1.0f, 0.0f);
                set(alphaSlot, u, 0, 0.0f, 1.0f);
            }
            else if (usage == 4)
            {
                shuffle.useLevels = 1;
                set(colourSlots[0], u, 0, 0.0f, 1.0f);
                set(colourSlots[1], u, 1, 1.0f, 0.0f);
                set(colourSlots[2], u, 2, 0.0f, 1.0f);
                set(alphaSlot, u, 3, 0.0f, 1.0f);
            }
            else
            {
                const bool inverted = texture->GetAlphaSourceIsInverted();
                shuffle.useLevels = inverted ? 1 : 0;
                for (int c = 0; c < 3; ++c)
                    set(colourSlots[c], u, uint32_t(c), 0.0f, 1.0f);
                const uint32_t alphaUID = uint32_t(texture->GetAlphaSourceUID());
                const uint32_t alphaSource = texture->GetAlphaSource() != 0 && alphaUID != 0 ? alphaUID : u;
                set(alphaSlot, alphaSource, texture->GetAlphaSourceIsGrayscale() ? 0 : 3, inverted ? 1.0f : 0.0f, inverted ? 0.0f : 1.0f);
            }
            int format = kSubstanceOutputRaw;
            switch (texture->GetUploadFormat())
            {
                case kTexFormatDXT1: format = kSubstanceOutputDXT1; break;
                case kTexFormatDXT5: format = kSubstanceOutputDXT5; break;
                case kTexFormatPVRTC_RGB4: case kTexFormatPVRTC_RGBA4: format = kSubstanceOutputPVRTC4; break;
                case kTexFormatETC_RGB4: format = kSubstanceOutputETC; break;
                default: break;
            }
            unsigned created = 0;
            const int status = substanceLinkerHandleCreateOutput(linker, &created, format, texture->GetMipmapCount(), 2, &shuffle);
            if (status != 0)
                return status;
            texture->SetSubstanceShuffledUID(created);
            if (texture->GetAlphaSource() != 0)
            {
                const unsigned alphaPackageUID = unsigned(texture->GetAlphaSourceUID() >> 32);
                for (SubstanceInput& input : inputs)
                    if (input.alteredTexturesUID.count(alphaPackageUID) != 0)
                        input.alteredTexturesUID.insert(texture->GetSubstanceBaseTextureUID());
            }
        }
        return 0;
    }

    void ReleaseLinker(SubstanceLinkerHandle* handle, SubstanceLinkerContext* context)
    {
        if (handle != nullptr)
            substanceLinkerHandleRelease(handle);
        if (context != nullptr)
            substanceLinkerContextRelease(context);
    }

    bool OpenLinker(SubstanceLinkerContext*& context, SubstanceLinkerHandle*& linker)
    {
        return substanceLinkerContextInit(&context, kLinkerVersion, kLinkerTarget) == 0 &&
               substanceLinkerContextSetCallback(context, kSubstanceLinkerCallbackUIDCollision, reinterpret_cast<void*>(&ProceduralHandleUIDConflict)) == 0 &&
               substanceLinkerHandleInit(&linker, context) == 0;
    }

    bool IsPackable(const ProceduralMaterial& material)
    {
        return !material.IsFlagSet(kProceduralFlagBroken) && material.GetLoadingBehavior() != kProceduralLoadingBakeAndDiscard &&
               material.GetSubstancePackage() != nullptr;
    }

    // The textures' UIDs start as the package's own; the collision callback renames the
    // ones the linker finds taken.
    void ResetShuffledTextureUIDs(ProceduralMaterial& material)
    {
        for (ProceduralTexture* texture : material.GetPingedTextures())
            if (texture != nullptr)
                texture->SetSubstanceShuffledUID(texture->GetSubstanceBaseTextureUID());
    }

    // The same for the inputs, once their package UIDs are known, and the alpha sources.
    void ResetShuffledInputsAndAlphaSources(ProceduralMaterial& material)
    {
        for (SubstanceInput& input : material.GetSubstanceInputs())
            input.shuffledIdentifier = input.internalIdentifier;
        for (ProceduralTexture* texture : material.GetPingedTextures())
            if (texture != nullptr)
            {
                const uint64_t alpha = texture->GetAlphaSourceUID();
                texture->SetAlphaSourceUID((alpha & 0xFFFFFFFF00000000ull) | (alpha >> 32));
            }
    }

    // A package pushed in this pass serves its other prototypes; the same prototype again
    // (a clone) pushes it once more.
    bool PushPackage(SubstanceLinkerHandle* linker, ProceduralMaterial& material)
    {
        SubstanceArchive& package = *material.GetSubstancePackage();
        const bool pushedAlready = package.m_IsPushed && package.m_PushedPrototypes.count(material.GetPrototypeName()) == 0;
        if (!pushedAlready)
        {
            if (substanceLinkerHandlePushAssemblyMemory(linker, package.GetBufferData(), size_t(package.GetBufferSize())) != 0)
            {
                ErrorStringWithInstanceID("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)", material.GetInstanceID());
                return false;
            }
            package.m_IsPushed = true;
        }
        package.m_PushedPrototypes.insert(material.GetPrototypeName());
        return true;
    }

    void ConstifySizeAndSeed(SubstanceLinkerHandle* linker, ProceduralMaterial& material)
    {
        for (SubstanceInput& input : material.GetSubstanceInputs())
        {
            if (!IsSizeOrSeed(input))
                continue;
            int32_t values[4];
            for (int c = 0; c < 4; ++c)
                values[c] = int32_t(input.value.scalar[c]);
            if (substanceLinkerConstifyInput(linker, input.shuffledIdentifier, values, 0, 0.0f) != 0)
                break;
        }
    }

    // Pushes one material's package and shuffled outputs; false (the material marked broken) on failure.
    bool PushMaterial(SubstanceLinkerHandle* linker, ProceduralMaterial& material)
    {
        m_PackedSubstance = &material;
        ResetShuffledTextureUIDs(material);
        std::vector<SubstanceInput>& inputs = material.GetSubstanceInputs();
        if (!inputs.empty() && inputs[0].internalIdentifier == 0 && !ResolveInputIdentifiers(material, *material.GetSubstancePackage()))
        {
            ErrorStringWithInstanceID("Failed to initialize substance linker", material.GetInstanceID());
            material.EnableFlag(kProceduralFlagBroken);
            return false;
        }
        ResetShuffledInputsAndAlphaSources(material);
        if (!PushPackage(linker, material))
        {
            material.EnableFlag(kProceduralFlagBroken);
            return false;
        }
        const int shuffled = ProceduralShuffleOutputs(linker, material.GetPingedTextures(), inputs);
        if (shuffled != 0)
        {
            ErrorStringWithInstanceID(Format("Failed to pack substance (ShuffleOutputs, %d)", shuffled), material.GetInstanceID());
            material.EnableFlag(kProceduralFlagBroken);
            return false;
        }
        if (material.IsFlagSet(kProceduralFlagConstSizeAndSeed))
            ConstifySizeAndSeed(linker, material);
        return true;
    }

    // Selects the outputs of every packed material; the first material (from the last) whose
    // output cannot be selected is marked broken and dropped, and selection stops there.
    void SelectPackedOutputs(SubstanceLinkerHandle* linker, std::vector<ProceduralMaterial*>& packed)
    {
        if (substanceLinkerHandleSelectOutputs(linker, kSubstanceSelectNone, 0) != 0)
        {
            ErrorString("Failed to pack substances (substanceLinkerHandleSelectOutputs)");
            MarkBroken(packed);
            return;
        }
        for (size_t i = packed.size(); i-- > 0;)
            for (ProceduralTexture* texture : packed[i]->GetPingedTextures())
            {
                if (texture == nullptr)
                    continue;
                const int status = substanceLinkerHandleSelectOutputs(linker, kSubstanceSelectOutput, texture->GetPreviousUID());
                if (status != 0)
                {
                    ErrorStringWithInstanceID(Format("Failed to pack substance (Substance_Linker_Select_Select, %d)", status),
                                              packed[i]->GetInstanceID());
                    packed[i]->EnableFlag(kProceduralFlagBroken);
                    packed.erase(packed.begin() + long(i));
                    return;
                }
            }
    }

    void EndPushPass(const std::vector<ProceduralMaterial*>& batch)
    {
        for (ProceduralMaterial* material : batch)
            if (SubstanceArchive* package = material->GetSubstancePackage())
            {
                package->m_IsPushed = false;
                package->m_PushedPrototypes.clear();
            }
    }

    // The linked binary of the packed materials in a new record with no handle yet; a single
    // clone reuses (or stores) its package's linked data. Null, with the materials marked
    // broken, on failure. `handSize` is the size handed to the handle.
    SubstanceLinkedData* LinkPackedData(SubstanceLinkerHandle* linker, const std::vector<ProceduralMaterial*>& packed, size_t& handSize)
    {
        SubstanceLinkedData* record = static_cast<SubstanceLinkedData*>(SubstanceAllocate(sizeof(SubstanceLinkedData), 32));
        if (record == nullptr)
        {
            ErrorString("Could not allocate memory for Substance data (PackSubstances)");
            MarkBroken(packed);
            return nullptr;
        }
        record->data = nullptr;
        record->handle = nullptr;
        record->referenceCount = 0;
        record->ownsData = true;
        handSize = 0;
        ProceduralMaterial* single = packed.size() == 1 ? packed[0] : nullptr;
        const bool singleClone = single != nullptr && single->IsFlagSet(kProceduralFlagClone);
        if (singleClone && single->GetSubstancePackage()->IsCloneDataAvailable(single->GetPrototypeName()))
        {
            record->data = single->GetSubstancePackage()->GetLinkedBinaryData(single->GetPrototypeName());
            record->ownsData = false;
            return record;
        }
        const unsigned char* linked = nullptr;
        size_t linkedSize = 0;
        if (substanceLinkerHandleLink(linker, &linked, &linkedSize) != 0)
        {
            ErrorString("Failed to pack substances (substanceLinkerHandleLink)");
            MarkBroken(packed);
            ORLIM_FREE(kMemSubstance, record);
            return nullptr;
        }
        handSize = linkedSize;
        if (singleClone && single->GetSubstancePackage()->SaveLinkedBinaryData(single->GetPrototypeName(), linked, linkedSize))
        {
            record->data = single->GetSubstancePackage()->GetLinkedBinaryData(single->GetPrototypeName());
            record->ownsData = false;
            return record;
        }
        if (singleClone)
            WarningString(Format("Failed to save SBSBIN data for material %s", single->GetName()));
        record->data = static_cast<unsigned char*>(SubstanceAllocate(linkedSize, 32));
        if (record->data == nullptr)
        {
            ErrorString("Could not allocate memory for Substance linked data");
            MarkBroken(packed);
            ORLIM_FREE(kMemSubstance, record);
            return nullptr;
        }
        memcpy(record->data, linked, linkedSize);
        return record;
    }

    // Finds each input's index in the linked handle by its shuffled identifier; false when an
    // input is missing (a constified size or seed may be).
    bool ResolveShuffledInputIndices(SubstanceHandle* handle, ProceduralMaterial& material)
    {
        bool resolved = true;
        for (SubstanceInput& input : material.GetSubstanceInputs())
        {
            int index = -1;
            SubstanceInputDesc_ description;
            for (unsigned i = 0; substanceHandleGetInputDesc(handle, i, &description) == 0; ++i)
                if (description.inputId == input.shuffledIdentifier)
                {
                    index = int(i);
                    break;
                }
            input.internalIndex = unsigned(index);
            if (index < 0 && !(material.IsFlagSet(kProceduralFlagConstSizeAndSeed) && IsSizeOrSeed(input)))
                resolved = false;
        }
        return resolved;
    }

    void FreeUnreferencedLinkedData(SubstanceLinkedData* record)
    {
        if (record->referenceCount != 0)
            return;
        if (record->handle != nullptr)
            substanceHandleRelease(record->handle);
        if (record->ownsData)
            ORLIM_FREE(kMemSubstance, record->data);
        ORLIM_FREE(kMemSubstance, record);
    }
}

void ProceduralMaterial::PackSubstances(std::vector<ProceduralMaterial*>& batch)
{
    if (batch.empty())
        return;
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    if (!OpenLinker(context, linker))
    {
        ErrorString("Failed to initialize substance linker");
        MarkBroken(batch);
        ReleaseLinker(linker, context);
        return;
    }
    std::vector<ProceduralMaterial*> packed;
    for (ProceduralMaterial* material : batch)
        if (IsPackable(*material) && PushMaterial(linker, *material))
            packed.push_back(material);
    m_PackedSubstance = nullptr;
    if (!packed.empty())
        SelectPackedOutputs(linker, packed);
    SubstanceLinkedData* record = nullptr;
    size_t handSize = 0;
    if (!packed.empty())
        record = LinkPackedData(linker, packed, handSize);
    EndPushPass(batch);
    ReleaseLinker(linker, context);
    if (record == nullptr)
        return;
    if (substanceHandleInit(&record->handle, GetSubstanceSystem().GetContext(), record->data, handSize, nullptr) != 0)
    {
        ErrorStringWithInstanceID("Failed to pack substances (substanceHandleInit)", packed[0]->GetInstanceID());
        MarkBroken(packed);
        record->handle = nullptr;
    }
    if (record->handle != nullptr)
        for (ProceduralMaterial* material : packed)
        {
            if (!ResolveShuffledInputIndices(record->handle, *material))
            {
                ErrorStringWithInstanceID("Failed to pack substances (SubstanceInputDesc)", material->GetInstanceID());
                material->EnableFlag(kProceduralFlagBroken);
                continue;
            }
            material->ReleaseLinkedData();
            material->m_LinkedData = record;
            ++record->referenceCount;
        }
    FreeUnreferencedLinkedData(record);
}
