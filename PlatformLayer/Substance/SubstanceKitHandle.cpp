// The kit's context and handles: the inputs' values, the outputs asked for, and their
// computation from the linked data's generators.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "PlatformLayer/Substance/SubstanceKit.h"
#include "PlatformLayer/Substance/SubstanceKitImage.h"
#include "PlatformLayer/Substance/SubstanceKitLinked.h"

// Each handle made on a context keeps a plain pointer to it and reads the callbacks when it needs
// them, so a callback changed later also applies to existing handles.
struct SubstanceContext
{
    void* device = nullptr;
    SubstanceOutputCompletedFn outputCompleted = nullptr;
    SubstanceOutOfMemoryFn outOfMemory = nullptr;
    SubstanceMallocFn allocate = nullptr;
    SubstanceFreeFn release = nullptr;
    SubstanceInputImageLockFn imageLock = nullptr;
    SubstanceInputImageUnlockFn imageUnlock = nullptr;
};

// Two numberings of inputs meet here: values and images are indexed by linked input, constants
// included, while callers and callbacks use positions in shown. If linked input 0 is constant and
// 1 is not, the caller's index 0 means linked input 1.
struct SubstanceHandle
{
    SubstanceContext* context = nullptr;
    SubstanceKitLinked::Data data;
    // Linked input index of each input the handle shows; constants are not shown.
    std::vector<int32_t> shown;
    // Current value of every linked input, and the record pushed for image inputs.
    std::vector<SubstanceKitImage::Value> values;
    // Borrowed records, null until one is pushed; entries of inputs that are not images stay null.
    std::vector<SubstanceTextureInput_*> images;
    // Indices into data.outputs that wait for the next start, without duplicates.
    std::vector<uint32_t> pending;
    // One slot per output. A buffer in a slot belongs to the kit until substanceHandleGetOutputs
    // takes it.
    std::vector<SubstanceTexture_> results;
    // In bytes; 0 turns off the check in substanceHandleStart.
    uint64_t budget = 0;
    uint8_t cores[kSubstanceHardCoreCount] = {};
};

namespace
{
    enum HandleError
    {
        kHandleOK = 0,
        kHandleBadArgument = 1,
        kHandleBadData = 2,
        kHandleNoResult = 3,
        kHandleNoMemory = 4,
    };

    // Clearing each pointer lets this run again, at release for instance, without freeing a buffer
    // twice.
    void FreeResults(SubstanceHandle& handle)
    {
        for (SubstanceTexture_& result : handle.results)
        {
            if (result.buffer != nullptr && handle.context->release != nullptr)
                handle.context->release(result.buffer);
            result.buffer = nullptr;
        }
    }

    // Turns a linked index back into the caller's index, or gives -1 for a constant.
    int ShownIndexOf(const SubstanceHandle& handle, int32_t linkedIndex)
    {
        for (size_t i = 0; i < handle.shown.size(); ++i)
            if (handle.shown[i] == linkedIndex)
                return int(i);
        return -1;
    }

    // The kit asks the engine for the image it wants, then reads what the record holds.
    SubstanceKitImage::Source LockImage(SubstanceHandle& handle, int32_t linkedInput, int width, int height, uint8_t format)
    {
        SubstanceKitImage::Source source;
        const int shownIndex = ShownIndexOf(handle, linkedInput);
        // A constant image input has no index the callbacks would know, so neither lock nor unlock
        // is called for it.
        if (shownIndex < 0)
            return source;
        // A local copy: the callback may point it at another record, which is then sampled for
        // this computation while the pushed pointer stays as it was.
        SubstanceTextureInput_* current = handle.images[size_t(linkedInput)];
        if (handle.context->imageLock != nullptr)
        {
            SubstanceTextureInput_ request = {};
            request.level0Width = uint32_t(width);
            request.level0Height = uint32_t(height);
            request.pixelFormat = format;
            request.mipmapCount = 1;
            handle.context->imageLock(&handle, 0, unsigned(shownIndex), &current, &request);
        }
        // Still null when no record was pushed and no callback supplied one; the source then keeps
        // its defaults.
        if (current != nullptr)
        {
            source.pixels = static_cast<const uint8_t*>(current->mTexture.buffer);
            source.width = current->mTexture.level0Width;
            source.height = current->mTexture.level0Height;
            source.format = current->mTexture.pixelFormat;
        }
        return source;
    }

    void UnlockImage(SubstanceHandle& handle, int32_t linkedInput)
    {
        const int shownIndex = ShownIndexOf(handle, linkedInput);
        if (shownIndex >= 0 && handle.context->imageUnlock != nullptr)
            handle.context->imageUnlock(&handle, 0, unsigned(shownIndex), handle.images[size_t(linkedInput)]);
    }

    // Sizes are held as exponents: 9 and 8 give 512 by 256. Exponents below 0 count as 0, so an
    // output has at least one texel.
    void OutputSize(const SubstanceHandle& handle, const SubstanceKitLinked::Base& base, int& width, int& height)
    {
        int log2W = base.log2Width, log2H = base.log2Height;
        if (base.sizeInput >= 0)
        {
            const SubstanceKitImage::Value& size = handle.values[size_t(base.sizeInput)];
            // Clamped as floats: a float input may hold any value.
            const float most = float(SubstanceKitFormat::kMaxLog2Size);
            // The conversion drops the fraction, so a float input of 8.9 counts as 8.
            log2W = int(std::clamp(size.Component(0, handle.data.inputs[size_t(base.sizeInput)].type), 0.0f, most));
            log2H = int(std::clamp(size.Component(1, handle.data.inputs[size_t(base.sizeInput)].type), 0.0f, most));
        }
        const int most = SubstanceKitFormat::kMaxLog2Size;
        width = 1 << std::clamp(log2W, 0, most);
        height = 1 << std::clamp(log2H, 0, most);
    }

    // Renders the bases the four channels need, shuffles them into one RGBA level and encodes the
    // chain into a buffer from the allocation callback. When that allocation fails, result is left
    // as it came in.
    int ComputeOutput(SubstanceHandle& handle, uint32_t outputIndex, SubstanceTexture_& result)
    {
        const SubstanceKitLinked::Output& output = handle.data.outputs[outputIndex];
        int width = 0, height = 0;
        // The base of the first channel decides the size, and all bases of the output are rendered
        // at it, because Shuffle reads the same texel index from each.
        OutputSize(handle, handle.data.bases[size_t(output.channels[0].base)], width, height);
        std::vector<std::vector<uint8_t> > bases(handle.data.bases.size());
        for (const SubstanceKitLinked::Channel& channel : output.channels)
        {
            std::vector<uint8_t>& pixels = bases[size_t(channel.base)];
            // A rendered base holds at least one texel, so an empty vector means it is not
            // rendered yet. Four channels taken from one base render it, and lock its image, once.
            if (!pixels.empty())
                continue;
            const SubstanceKitLinked::Base& base = handle.data.bases[size_t(channel.base)];
            SubstanceKitImage::Source image;
            if (base.generator == SubstanceKitFormat::kGeneratorImage && base.imageInput >= 0)
                image = LockImage(handle, base.imageInput, width, height, base.imageFormat);
            // The image's pixels are read here, between lock and unlock; afterwards the output
            // depends on the generated copy alone.
            SubstanceKitImage::Generate(handle.data, handle.values, base, image, width, height, pixels);
            if (base.generator == SubstanceKitFormat::kGeneratorImage && base.imageInput >= 0)
                UnlockImage(handle, base.imageInput);
        }
        std::vector<uint8_t> level0(size_t(width) * size_t(height) * 4);
        SubstanceKitImage::Shuffle(output, bases, level0);
        const int levels = SubstanceKitImage::LevelCount(width, height, output.mipmaps);
        // Has to equal the number of bytes EncodeChain writes, since the encoder is given no size
        // to stop at.
        const size_t bytes = SubstanceKitImage::ChainSize(width, height, levels, output.format);
        void* buffer = handle.context->allocate(bytes, 16);
        if (buffer == nullptr)
            return kHandleNoMemory;
        SubstanceKitImage::EncodeChain(level0, width, height, levels, output.format, static_cast<uint8_t*>(buffer));
        result.buffer = buffer;
        result.level0Width = uint16_t(width);
        result.level0Height = uint16_t(height);
        // Formats other than the two compressed ones were encoded as RGBA, so the record names
        // what the buffer holds, not what was asked for.
        result.pixelFormat = SubstanceKitImage::IsCompressed(output.format) ? output.format : uint8_t(kSubstancePixelRGBA);
        result.channelsOrder = 0;
        // The levels made: a count asked beyond the full chain was cut to it.
        result.mipmapCount = uint8_t(levels);
        result.pad = 0;
        return kHandleOK;
    }

    // Takes the largest single pending output, not the sum, and counts it as an uncompressed level
    // 0: 512 by 256 gives 524288 bytes, even for DXT1 or with mipmaps.
    size_t LargestOutputBytes(const SubstanceHandle& handle)
    {
        size_t largest = 0;
        for (uint32_t index : handle.pending)
        {
            const SubstanceKitLinked::Output& output = handle.data.outputs[index];
            int width = 0, height = 0;
            OutputSize(handle, handle.data.bases[size_t(output.channels[0].base)], width, height);
            largest = std::max(largest, size_t(width) * size_t(height) * 4);
        }
        return largest;
    }
}

// The callbacks start out null, and substanceHandleStart refuses to run until the allocation one
// is set.
int substanceContextInitImpl(SubstanceContext** context, void* device, unsigned, int)
{
    if (context == nullptr)
        return kHandleBadArgument;
    *context = new SubstanceContext();
    (*context)->device = device;
    return kHandleOK;
}

// The kind alone decides which type the pointer is cast to, so the function must have the matching
// signature. Passing null takes a callback away.
int substanceContextSetCallback(SubstanceContext* context, int kind, void* function)
{
    if (context == nullptr)
        return kHandleBadArgument;
    switch (kind)
    {
        case kSubstanceCallbackOutputCompleted: context->outputCompleted = reinterpret_cast<SubstanceOutputCompletedFn>(function); break;
        case kSubstanceCallbackOutOfMemory: context->outOfMemory = reinterpret_cast<SubstanceOutOfMemoryFn>(function); break;
        case kSubstanceCallbackMalloc: context->allocate = reinterpret_cast<SubstanceMallocFn>(function); break;
        case kSubstanceCallbackFree: context->release = reinterpret_cast<SubstanceFreeFn>(function); break;
        case kSubstanceCallbackInputImageLock: context->imageLock = reinterpret_cast<SubstanceInputImageLockFn>(function); break;
        case kSubstanceCallbackInputImageUnlock: context->imageUnlock = reinterpret_cast<SubstanceInputImageUnlockFn>(function); break;
        default: return kHandleBadArgument;
    }
    return kHandleOK;
}

// Handles made on the context must be released first, since releasing a handle still reads the
// free callback.
int substanceContextRelease(SubstanceContext* context)
{
    delete context;
    return kHandleOK;
}

int substanceHandleInit(SubstanceHandle** handle, SubstanceContext* context, const unsigned char* data, size_t dataSize, void*)
{
    if (handle == nullptr || context == nullptr)
        return kHandleBadArgument;
    *handle = nullptr;
    // The caller's pointer was cleared just above, so it stays null when the linked data is bad.
    SubstanceHandle* made = new SubstanceHandle();
    if (!SubstanceKitLinked::Read(data, dataSize, made->data))
    {
        delete made;
        return kHandleBadData;
    }
    made->context = context;
    for (size_t i = 0; i < made->data.inputs.size(); ++i)
    {
        const SubstanceKitLinked::Input& input = made->data.inputs[i];
        // Constants get a value too, which keeps values parallel to data.inputs and lets the
        // generators index it directly.
        made->values.push_back(SubstanceKitImage::Value::FromFloats(input.value, input.type));
        if (!input.constant)
            made->shown.push_back(int32_t(i));
    }
    made->images.assign(made->data.inputs.size(), nullptr);
    made->results.assign(made->data.outputs.size(), SubstanceTexture_());
    *handle = made;
    return kHandleOK;
}

// Counts shown inputs, so calling it with rising indices until it fails lists the inputs that can
// be set.
int substanceHandleGetInputDesc(SubstanceHandle* handle, unsigned index, SubstanceInputDesc_* description)
{
    if (handle == nullptr || description == nullptr || index >= handle->shown.size())
        return kHandleBadArgument;
    const SubstanceKitLinked::Input& input = handle->data.inputs[size_t(handle->shown[index])];
    description->inputId = input.uid;
    description->type = input.type;
    return kHandleOK;
}

int substanceHandleGetOutputDesc(SubstanceHandle* handle, unsigned index, SubstanceOutputDesc_* description)
{
    if (handle == nullptr || description == nullptr || index >= handle->data.outputs.size())
        return kHandleBadArgument;
    description->outputId = handle->data.outputs[index].uid;
    description->format = handle->data.outputs[index].format;
    description->mipmapCount = handle->data.outputs[index].mipmaps;
    return kHandleOK;
}

int substanceHandlePushSetInput(SubstanceHandle* handle, unsigned flags, unsigned inputIndex, int inputType, const void* value, size_t)
{
    if (handle == nullptr || inputIndex >= handle->shown.size())
        return kHandleBadArgument;
    const size_t linked = size_t(handle->shown[inputIndex]);
    // Values are not converted between types; the caller has to pass the type the input
    // description reports.
    if (handle->data.inputs[linked].type != inputType)
        return kHandleBadArgument;
    // A hint goes through the index and type checks but changes nothing.
    if ((flags & kSubstancePushHint) != 0)
        return kHandleOK;
    // For an image the record's address is kept, not its contents, so the record must live as long
    // as later starts may read it. Null is accepted and takes the image away.
    if (inputType == 5)
    {
        handle->images[linked] = static_cast<SubstanceTextureInput_*>(const_cast<void*>(value));
        return kHandleOK;
    }
    if (value == nullptr)
        return kHandleBadArgument;
    // Copied, so the caller's memory is free again on return. Four bytes are read per component: a
    // type with three components needs 12.
    handle->values[linked] = SubstanceKitImage::Value::FromBytes(value, inputType);
    return kHandleOK;
}

int substanceHandlePushOutputs(SubstanceHandle* handle, unsigned flags, const uint32_t* uids, unsigned count, size_t)
{
    if (handle == nullptr || (uids == nullptr && count != 0))
        return kHandleBadArgument;
    if ((flags & kSubstancePushHint) != 0)
        return kHandleOK;
    for (unsigned i = 0; i < count; ++i)
    {
        uint32_t found = uint32_t(handle->data.outputs.size());
        for (uint32_t o = 0; o < handle->data.outputs.size(); ++o)
            if (handle->data.outputs[o].uid == uids[i])
                found = o;
        // The call fails at the first unknown UID, but the outputs found before it stay pending.
        if (found == handle->data.outputs.size())
            return kHandleBadArgument;
        // An output asked for twice before a start is computed once.
        if (std::find(handle->pending.begin(), handle->pending.end(), found) == handle->pending.end())
            handle->pending.push_back(found);
    }
    return kHandleOK;
}

// Computes the pending outputs in the order they were pushed, before returning. Their textures can
// be taken while this runs, from the completion callback; on return the slots are empty. A
// callback must not release the handle, because the loop goes on using it.
int substanceHandleStart(SubstanceHandle* handle, unsigned)
{
    if (handle == nullptr || handle->context->allocate == nullptr)
        return kHandleBadArgument;
    // A budget equal to the need passes. The callback comes before the first output is computed,
    // and the computation goes ahead whatever it does.
    if (handle->budget != 0 && handle->budget < LargestOutputBytes(*handle) && handle->context->outOfMemory != nullptr)
        handle->context->outOfMemory(handle, 0);
    int status = kHandleOK;
    // The list is moved out first, so outputs pushed from within a callback land in the emptied
    // one and wait for the next start.
    const std::vector<uint32_t> pending = std::move(handle->pending);
    handle->pending.clear();
    for (uint32_t index : pending)
    {
        SubstanceTexture_& result = handle->results[index];
        if (result.buffer != nullptr)
            handle->context->release(result.buffer);
        result = SubstanceTexture_();
        const int computed = ComputeOutput(*handle, index, result);
        if (computed != kHandleOK)
        {
            // One failed output does not stop the others; the last failure is the status returned.
            status = computed;
            continue;
        }
        if (handle->context->outputCompleted != nullptr)
            handle->context->outputCompleted(handle, index, 0);
    }
    // What nobody took is the kit's to free.
    FreeResults(*handle);
    return status;
}

// There is nothing to wait for, as a start has finished its work when it returns.
int substanceHandleFlush(SubstanceHandle* handle)
{
    return handle == nullptr ? kHandleBadArgument : kHandleOK;
}

// Takes the same output index the completion callback receives, one output per call.
int substanceHandleGetOutputs(SubstanceHandle* handle, unsigned, unsigned outputIndex, unsigned count, SubstanceTexture_* result)
{
    if (handle == nullptr || result == nullptr || count != 1 || outputIndex >= handle->results.size())
        return kHandleBadArgument;
    SubstanceTexture_& ready = handle->results[outputIndex];
    if (ready.buffer == nullptr)
        return kHandleNoResult;
    *result = ready;
    // Emptying the slot hands the buffer to the caller: FreeResults no longer sees it, and a
    // second call gives kHandleNoResult.
    ready = SubstanceTexture_();
    return kHandleOK;
}

// The timing argument is not looked at; a new budget counts from the next start.
int substanceHandleSwitchHard(SubstanceHandle* handle, int, const SubstanceHardResources_* resources, void*, size_t)
{
    if (handle == nullptr || resources == nullptr)
        return kHandleBadArgument;
    // Copied bytewise, because a byte array guarantees no alignment for a 64-bit read.
    memcpy(&handle->budget, resources->bytes + kSubstanceHardBudgetOffset, sizeof(handle->budget));
    memcpy(handle->cores, resources->bytes + kSubstanceHardCoresOffset, sizeof(handle->cores));
    return kHandleOK;
}

int substanceHandleRelease(SubstanceHandle* handle)
{
    if (handle == nullptr)
        return kHandleBadArgument;
    FreeResults(*handle);
    delete handle;
    return kHandleOK;
}

void* substanceHandleGetDevice(SubstanceHandle* handle)
{
    return handle != nullptr ? handle->context->device : nullptr;
}
