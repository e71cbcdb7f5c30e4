// The kit's linker: packages in, linked data out (SubstanceKitLinked.h).
#include <algorithm>
#include <set>
#include "PlatformLayer/Substance/SubstanceKit.h"
#include "PlatformLayer/Substance/SubstanceKitBytes.h"
#include "PlatformLayer/Substance/SubstanceKitLinked.h"
#include "PlatformLayer/Substance/SubstancePackageFormat.h"

// Holds the collision callback for the handles created from it. A handle stores a plain pointer to
// its context and reads the callback through it on each rename, so setting the callback later also
// affects handles that already exist.
struct SubstanceLinkerContext
{
    SubstanceLinkerUIDCollisionFn collision = nullptr;
};

// One link job. Pushed packages add inputs and bases, created outputs refer to those bases by
// index, and linking serialises the result.
struct SubstanceLinkerHandle
{
    // Not owned: releasing the handle leaves the context alone, and the context has to outlive any
    // pushing of packages into this handle.
    SubstanceLinkerContext* context = nullptr;
    // The vectors here are only appended to while the handle lives, so the indices stored in bases
    // and output channels stay valid as more packages are pushed.
    SubstanceKitLinked::Data data;
    // One set serves inputs, bases and created outputs, so a UID taken by an input is also refused
    // to an output. It is ordered because NextFreeUID reads the highest entry from its end.
    std::set<uint32_t> usedUIDs;
    std::vector<uint32_t> selected;
    // Owns the bytes that substanceLinkerHandleLink hands out, which is why the caller gets a
    // pointer and does not free it.
    std::vector<unsigned char> linked;
};

namespace
{
    // Return codes of the functions below, with 0 for success. The unknown UID code also covers a
    // shuffle that asks for a source channel above 3.
    enum LinkerError
    {
        kLinkerOK = 0,
        kLinkerBadArgument = 1,
        kLinkerBadPackage = 2,
        kLinkerUnknownUID = 3,
    };

    // Counts up from the highest UID in use and does not fill gaps: with 5 and 9 taken the result
    // is 10, and with none taken it is 1.
    uint32_t NextFreeUID(const SubstanceLinkerHandle& handle)
    {
        const uint32_t highest = handle.usedUIDs.empty() ? 0u : *handle.usedUIDs.rbegin();
        return highest == 0xFFFFFFFFu ? 0u : highest + 1u;
    }

    // A UID for a newly added input or output; a taken one is renamed and reported.
    uint32_t TakeUID(SubstanceLinkerHandle& handle, uint32_t wanted, int collisionType)
    {
        // With 10 and 20 in use, wanting 10 for an input yields 21 and calls the callback with
        // type 1, 10 and 21. Type 0 stands for outputs.
        uint32_t uid = wanted;
        if (uid == 0 || handle.usedUIDs.count(uid) != 0)
        {
            uid = NextFreeUID(handle);
            // A wanted UID of 0 means the caller has no preference, so it gets a number without a
            // report.
            if (wanted != 0 && handle.context->collision != nullptr)
                handle.context->collision(&handle, collisionType, wanted, uid);
        }
        handle.usedUIDs.insert(uid);
        return uid;
    }

    // Turns a UID as written in the package into an index into the handle's inputs. It compares
    // the package's own UIDs, not the linked ones, so a reference still finds its input after
    // TakeUID has renamed it. linkedIndex runs parallel to graph.inputs; if the handle already
    // held 3 inputs, the graph's second input maps to 4. The first match wins.
    int FindGraphInput(const SubstanceKitFormat::Graph& graph, uint32_t uid, const std::vector<int32_t>& linkedIndex)
    {
        // In the package 0 marks a colour or image without an input, so it must not match an input
        // whose UID happens to be 0.
        if (uid == 0)
            return -1;
        for (size_t i = 0; i < graph.inputs.size(); ++i)
            if (graph.inputs[i].uid == uid)
                return linkedIndex[i];
        return -1;
    }

    // Finds an input by its exact identifier, for inputs that outputs use implicitly and the
    // package does not reference by UID. Gives -1 if the graph has none.
    int FindGraphRole(const SubstanceKitFormat::Graph& graph, const char* identifier, const std::vector<int32_t>& linkedIndex)
    {
        for (size_t i = 0; i < graph.inputs.size(); ++i)
            if (graph.inputs[i].identifier == identifier)
                return linkedIndex[i];
        return -1;
    }

    uint8_t RoleOf(const std::string& identifier)
    {
        if (identifier == "$outputsize")
            return SubstanceKitLinked::kRoleOutputSize;
        if (identifier == "$randomseed")
            return SubstanceKitLinked::kRoleRandomSeed;
        return SubstanceKitLinked::kRolePlain;
    }

    // Appends one graph to the handle. Inputs go first because the outputs' references are
    // resolved through linkedIndex, which has to be complete by then. Each package output becomes
    // a base, which supplies channels to the outputs made by substanceLinkerHandleCreateOutput.
    void AddGraph(SubstanceLinkerHandle& handle, const SubstanceKitFormat::Graph& graph)
    {
        std::vector<int32_t> linkedIndex;
        for (const SubstanceKitFormat::Input& input : graph.inputs)
        {
            SubstanceKitLinked::Input linkedInput;
            linkedInput.uid = TakeUID(handle, input.uid, 1);
            linkedInput.type = input.type;
            linkedInput.role = RoleOf(input.identifier);
            std::copy(input.defaults, input.defaults + 4, linkedInput.value);
            // Taken before the push, when the size equals the index the new input is about to get.
            linkedIndex.push_back(int32_t(handle.data.inputs.size()));
            handle.data.inputs.push_back(linkedInput);
        }
        for (const SubstanceKitFormat::Output& output : graph.outputs)
        {
            SubstanceKitLinked::Base base;
            base.uid = TakeUID(handle, output.uid, 0);
            base.generator = output.generator;
            base.log2Width = graph.log2Width;
            base.log2Height = graph.log2Height;
            base.imageFormat = output.imageFormat;
            base.inputA = FindGraphInput(graph, output.a.inputUID, linkedIndex);
            // The constant is copied even when an input was found, so the base carries both.
            std::copy(output.a.constant, output.a.constant + 4, base.a);
            base.inputB = FindGraphInput(graph, output.b.inputUID, linkedIndex);
            std::copy(output.b.constant, output.b.constant + 4, base.b);
            base.parameter = output.parameter;
            base.imageInput = FindGraphInput(graph, output.imageInputUID, linkedIndex);
            // Only an input of type 5 may supply an image. A reference to another type is dropped
            // to -1, the same as having no image input.
            if (base.imageInput >= 0 && handle.data.inputs[size_t(base.imageInput)].type != 5)
                base.imageInput = -1;
            // Size and seed are looked up per graph, so all bases of one graph share the same two
            // inputs and never use those of another graph.
            base.sizeInput = FindGraphRole(graph, "$outputsize", linkedIndex);
            base.seedInput = FindGraphRole(graph, "$randomseed", linkedIndex);
            handle.data.bases.push_back(base);
        }
    }

    // Searches by linked UID. If a package output was renamed from 20 to 31, callers have to pass
    // 31, the number reported to the collision callback.
    int FindBase(const SubstanceLinkerHandle& handle, uint32_t uid)
    {
        for (size_t i = 0; i < handle.data.bases.size(); ++i)
            if (handle.data.bases[i].uid == uid)
                return int(i);
        return -1;
    }
}

int substanceLinkerContextInit(SubstanceLinkerContext** context, unsigned, int)
{
    if (context == nullptr)
        return kLinkerBadArgument;
    *context = new SubstanceLinkerContext();
    return kLinkerOK;
}

int substanceLinkerContextSetCallback(SubstanceLinkerContext* context, int kind, void* function)
{
    if (context == nullptr || kind != kSubstanceLinkerCallbackUIDCollision)
        return kLinkerBadArgument;
    // The pointer must really be a SubstanceLinkerUIDCollisionFn, since the cast cannot check it.
    // Null turns reporting off, as TakeUID tests for it before calling.
    context->collision = reinterpret_cast<SubstanceLinkerUIDCollisionFn>(function);
    return kLinkerOK;
}

int substanceLinkerHandleInit(SubstanceLinkerHandle** handle, SubstanceLinkerContext* context)
{
    if (handle == nullptr || context == nullptr)
        return kLinkerBadArgument;
    *handle = new SubstanceLinkerHandle();
    (*handle)->context = context;
    return kLinkerOK;
}

int substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const unsigned char* data, size_t size)
{
    if (handle == nullptr)
        return kLinkerBadArgument;
    // The whole package is parsed into a local first, so a malformed one is refused before the
    // handle has changed.
    SubstanceKitFormat::Package package;
    if (!SubstanceKitFormat::ReadPackage(data, size, package))
        return kLinkerBadPackage;
    for (const SubstanceKitFormat::Graph& graph : package.graphs)
        AddGraph(*handle, graph);
    return kLinkerOK;
}

// Builds an output whose four channels each come from a channel of some base, with its own low and
// high level. The packages holding the sources must be pushed beforehand, because UIDs are
// resolved to base indices here.
int substanceLinkerHandleCreateOutput(SubstanceLinkerHandle* handle, unsigned* newUID, int format, int mipmapCount, int,
                                      const SubstanceShuffle_* shuffle)
{
    // The mipmap count is stored in one byte, hence the limit of 255.
    if (handle == nullptr || newUID == nullptr || shuffle == nullptr || mipmapCount < 0 || mipmapCount > 255)
        return kLinkerBadArgument;
    SubstanceKitLinked::Output output;
    output.format = uint8_t(format);
    output.mipmaps = uint8_t(mipmapCount);
    output.levels = shuffle->useLevels;
    for (int c = 0; c < 4; ++c)
    {
        const SubstanceShuffleChannel_& channel = shuffle->channels[c];
        output.channels[c].base = FindBase(*handle, channel.sourceUID);
        // All four channels need a valid source; there is no value for an unused one. Returning
        // here leaves the handle untouched, since the UID is taken and the output added only after
        // the loop.
        if (output.channels[c].base < 0 || channel.sourceChannel > 3)
            return kLinkerUnknownUID;
        output.channels[c].channel = channel.sourceChannel;
        output.channels[c].low = channel.levelMin;
        output.channels[c].high = channel.levelMax;
    }
    // Passing 0 asks for the next free UID, so no collision is reported and the caller learns the
    // number through newUID.
    output.uid = TakeUID(*handle, 0, 0);
    handle->data.outputs.push_back(output);
    *newUID = output.uid;
    return kLinkerOK;
}

// Fixes an input to the given values and marks it constant. The UID is the linked one, after any
// renaming.
int substanceLinkerConstifyInput(SubstanceLinkerHandle* handle, unsigned inputUID, const int32_t values[4], int, float)
{
    if (handle == nullptr || values == nullptr)
        return kLinkerBadArgument;
    for (SubstanceKitLinked::Input& input : handle->data.inputs)
        if (input.uid == inputUID)
        {
            input.constant = 1;
            // Linked inputs store floats whatever their type, so an integer 8 is kept as 8.0.
            for (int c = 0; c < 4; ++c)
                input.value[c] = float(values[c]);
            return kLinkerOK;
        }
    return kLinkerUnknownUID;
}

int substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, int mode, unsigned uid)
{
    if (handle == nullptr)
        return kLinkerBadArgument;
    if (mode == kSubstanceSelectNone)
    {
        handle->selected.clear();
        return kLinkerOK;
    }
    if (mode != kSubstanceSelectOutput)
        return kLinkerBadArgument;
    if (FindBase(*handle, uid) < 0)
        return kLinkerUnknownUID;
    handle->selected.push_back(uid);
    return kLinkerOK;
}

int substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const unsigned char** data, size_t* size)
{
    if (handle == nullptr || data == nullptr || size == nullptr)
        return kLinkerBadArgument;
    // Replaces the previous buffer, so a pointer from an earlier link of this handle must no
    // longer be used.
    handle->linked = SubstanceKitLinked::Write(handle->data);
    *data = handle->linked.data();
    *size = handle->linked.size();
    return kLinkerOK;
}

int substanceLinkerHandleRelease(SubstanceLinkerHandle* handle)
{
    // Also frees the linked bytes, so callers must finish with or copy them first. A null handle
    // is accepted, as deleting null does nothing.
    delete handle;
    return kLinkerOK;
}

int substanceLinkerContextRelease(SubstanceLinkerContext* context)
{
    delete context;
    return kLinkerOK;
}

namespace SubstanceKitLinked
{
    // The order and width of the fields must match Read below exactly, because the format has no
    // tags or record sizes. A change to one needs the same change in the other.
    std::vector<unsigned char> Write(const Data& data)
    {
        SubstanceKitBytes::Writer writer;
        writer.U32(SubstanceKitFormat::kLinkedMagic);
        // Placeholder for the total byte count, which is known only at the end.
        writer.U32(0);
        writer.U32(uint32_t(data.inputs.size()));
        for (const Input& input : data.inputs)
        {
            writer.U32(input.uid);
            writer.U8(input.type);
            writer.U8(input.constant);
            writer.U8(input.role);
            // Pads the four single bytes to a full word, making an input record 24 bytes.
            writer.U8(0);
            for (float v : input.value)
                writer.F32(v);
        }
        writer.U32(uint32_t(data.bases.size()));
        for (const Base& base : data.bases)
        {
            writer.U32(base.uid);
            writer.U8(base.generator);
            writer.U8(base.log2Width);
            writer.U8(base.log2Height);
            writer.U8(base.imageFormat);
            writer.I32(base.inputA);
            for (float v : base.a)
                writer.F32(v);
            writer.I32(base.inputB);
            for (float v : base.b)
                writer.F32(v);
            writer.U32(base.parameter);
            writer.I32(base.imageInput);
            writer.I32(base.sizeInput);
            writer.I32(base.seedInput);
        }
        writer.U32(uint32_t(data.outputs.size()));
        for (const Output& output : data.outputs)
        {
            writer.U32(output.uid);
            writer.U8(output.format);
            writer.U8(output.mipmaps);
            writer.U16(0);
            for (const Channel& channel : output.channels)
            {
                writer.I32(channel.base);
                writer.U32(channel.channel);
                writer.F32(channel.low);
                writer.F32(channel.high);
            }
            writer.U32(output.levels);
        }
        // Offset 4 is just behind the magic. The count includes the 8 header bytes: empty data
        // gives 8 plus three counts of 4, so 20.
        writer.PatchU32(4, uint32_t(writer.Size()));
        return std::move(writer.Bytes());
    }

    // Parses what Write produced and checks references while reading, so code that indexes with
    // them need not. The contents of data are meaningful only when the result is true.
    bool Read(const unsigned char* bytes, size_t size, Data& data)
    {
        // Given a size, the header is read within it; without one the data is our own.
        if (bytes == nullptr || (size != 0 && size < 8))
            return false;
        SubstanceKitBytes::Reader header(bytes, 8);
        if (header.U32() != SubstanceKitFormat::kLinkedMagic)
            return false;
        const uint32_t total = header.U32();
        // A given size must equal the stored total exactly. The lower bound of 8 keeps the
        // subtraction below from wrapping round to a huge length.
        if (header.Failed() || (size != 0 && total != size) || total < 8)
            return false;
        SubstanceKitBytes::Reader reader(bytes + 8, total - 8);
        data = Data();
        const uint32_t inputCount = reader.U32();
        // Testing for failure on each pass ends the loop soon after the bytes run out, however
        // large the stored count is.
        for (uint32_t i = 0; i < inputCount && !reader.Failed(); ++i)
        {
            Input input;
            input.uid = reader.U32();
            input.type = reader.U8();
            input.constant = reader.U8();
            input.role = reader.U8();
            reader.U8();
            for (float& v : input.value)
                v = reader.F32();
            data.inputs.push_back(input);
        }
        const int32_t inputs = int32_t(data.inputs.size());
        // With 3 inputs, -1 to 2 pass; -1 means no reference. The count is captured after the
        // input loop, so it covers all inputs read.
        auto inputOK = [inputs](int32_t index) { return index >= -1 && index < inputs; };
        const uint32_t baseCount = reader.U32();
        for (uint32_t i = 0; i < baseCount && !reader.Failed(); ++i)
        {
            Base base;
            base.uid = reader.U32();
            base.generator = reader.U8();
            base.log2Width = reader.U8();
            base.log2Height = reader.U8();
            base.imageFormat = reader.U8();
            base.inputA = reader.I32();
            for (float& v : base.a)
                v = reader.F32();
            base.inputB = reader.I32();
            for (float& v : base.b)
                v = reader.F32();
            base.parameter = reader.U32();
            base.imageInput = reader.I32();
            base.sizeInput = reader.I32();
            base.seedInput = reader.I32();
            if (base.generator >= SubstanceKitFormat::kGeneratorCount || base.log2Width > SubstanceKitFormat::kMaxLog2Size ||
                base.log2Height > SubstanceKitFormat::kMaxLog2Size || !inputOK(base.inputA) || !inputOK(base.inputB) ||
                !inputOK(base.imageInput) || !inputOK(base.sizeInput) || !inputOK(base.seedInput))
                return false;
            data.bases.push_back(base);
        }
        const uint32_t outputCount = reader.U32();
        for (uint32_t i = 0; i < outputCount && !reader.Failed(); ++i)
        {
            Output output;
            output.uid = reader.U32();
            output.format = reader.U8();
            output.mipmaps = reader.U8();
            reader.U16();
            for (Channel& channel : output.channels)
            {
                channel.base = reader.I32();
                channel.channel = reader.U32();
                channel.low = reader.F32();
                channel.high = reader.F32();
                // Unlike input references, -1 is refused here, because a channel must have a base.
                if (channel.base < 0 || size_t(channel.base) >= data.bases.size() || channel.channel > 3)
                    return false;
            }
            output.levels = reader.U32();
            data.outputs.push_back(output);
        }
        // Leftover bytes count as malformed too, so the three lists must fill the stated total
        // exactly.
        return !reader.Failed() && reader.AtEnd();
    }
}
