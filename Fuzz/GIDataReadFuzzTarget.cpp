/*
 * Loads one precomputed lighting file of a chosen kind from memory and reads through what the
 * loader returns. The input's first byte picks the kind and the rest is served as a file through
 * the engine's own accessor and stream. Kinds made of Enlighten blocks are mostly summed byte by
 * byte and then put through queries that interpret them, while textures and masks have their
 * texels summed. The seed side writes one file per kind and numbers them the same way.
 */
#include "Fuzz/GIDataReadFuzzTarget.h"

#include <cstring>
#include <string>
#include "PlatformLayer/Enlighten/Enlighten.h"
#include "PlatformLayer/Enlighten/EnlightenRuntime.h"
#include "Runtime/GI/ChartMask.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/GI/OrlimGeoStream.h"
#include "Runtime/GI/RadiosityNormalTexture.h"
#include "Runtime/VirtualFileSystem/FileAccessor.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileSystem.h"
#include "Tools/GIDataWriter/GIDataWriter.h"

namespace
{
    // The index is the kind number that Load switches on and that the seeds carry as their first
    // byte, so a reordering here has to be matched there.
    const char* const kKinds[8] = {"iws", "vis", "rsc", "taw", "rnt", "ecm", "rpc", "rcc"};

    // Volatile, so the compiler has to carry out the stores and cannot drop the reads that feed
    // them.
    volatile uint32_t gSink;

    // Reads every byte of the block, so a stated size larger than the memory behind it leads to a
    // read past its end. With size 0 the pointer is not used.
    void Touch(const void* block, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(block);
        uint32_t sum = 0;
        for (size_t i = 0; i < size; ++i)
            sum += bytes[i];
        gSink = sum;
    }

    // Visits every block slot up to kMaxBlocks with the size the object itself states. The object
    // must not be null; LoadAndWalk checks that first.
    void WalkObject(const void* object)
    {
        for (int block = 0; block < Enlighten::kMaxBlocks; ++block)
            Touch(Enlighten::GetObjectBlock(object, block), Enlighten::GetObjectBlockSize(object, block));
        gSink = uint32_t(Enlighten::GetObjectGuid(object).A) + uint32_t(Enlighten::GetObjectSolverType(object));
    }

    // Stored floats may be any bits, NaN included: the sink takes their bits, never a conversion.
    uint32_t FloatBits(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    }

    // What the kit's solver and the runtime read from inside the blocks.
    void Interpret(const Enlighten::InputWorkspace* workspace)
    {
        const int count = Enlighten::GetNumberOfPointsInInputWorkspace(workspace);
        Enlighten::InputLightingBuffer* lighting = Enlighten::InputLightingBuffer::Create(count);
        // Runs one index past each end: with 3 points it asks for -1 to 3. The point is used only
        // when both queries accept the index.
        for (int i = -1; i <= count; ++i)
        {
            Enlighten::InputWorkspaceDebugPoint point;
            if (Enlighten::GetInputWorkspaceDebugPoint(workspace, &point, i) && Enlighten::GetInputWorkspaceLitDebugPoint(workspace, &point, i, lighting))
                gSink = FloatBits(point.m_Position.x + point.m_Normal.y + point.m_Colour.z) + point.m_ClusterIndex;
        }
        Enlighten::FreeInputLightingBuffer(lighting);
    }

    void Interpret(const Enlighten::RadSystemCore* core) { gSink = uint32_t(Enlighten::GetEnvironmentResolution(core)); }
    void Interpret(const Enlighten::RadCubeMapCore* core) { gSink = uint32_t(Enlighten::GetEnvironmentResolution(core)); }

    // Probes are also asked for one index past each end. The 4096 cap bounds the work when a file
    // states a huge count: at most -1 to 4095, which is 4097 queries.
    void Interpret(const Enlighten::RadProbeSetCore* core)
    {
        gSink = uint32_t(Enlighten::GetEnvironmentResolution(core));
        for (int i = -1; i <= Enlighten::GetNumProbes(core) && i < 4096; ++i)
            gSink = FloatBits(Enlighten::GetProbePosition(core, i).x);
    }

    // Runs a material update over the loaded data, with output and scratch buffers sized from what
    // the data says about itself.
    void Interpret(const Enlighten::TextureAlbedoWorkspaceMaterialData* data)
    {
        int width = 0, height = 0;
        Enlighten::GetObjectInfo(data, 0, width);
        Enlighten::GetObjectInfo(data, 1, height);
        // Widened before multiplying, so two large int sides do not overflow int.
        const size_t texels = size_t(width) * size_t(height);
        // Four bytes per texel plus four spare, so a 0x0 texture still asks for 4 bytes and a 4x2
        // one for 36.
        uint8_t* emission = static_cast<uint8_t*>(Geo::AlignedMalloc(texels * 4 + 4, 16));
        void* workspace = Geo::AlignedMalloc(size_t(Enlighten::CalcMaterialGuidsLookupWorkspaceSize(data)), 16);
        // The same number the seeds store in the first half of every texel's instance hash, so
        // that the update has an instance to look for in them.
        const Geo::GeoGuid instance = {0x0123456789abcdefull, 0};
        gSink = Enlighten::UpdateMaterialInAlbedoTextures(data, nullptr, emission, Geo::v128{97, 97, 97, 97}, width, height, instance,
                                                          Geo::kInvalidGuid, Geo::kInvalidGuid, Geo::v128{}, Geo::v128{1, 0.5f, 0, 1},
                                                          Geo::v128{}, Geo::v128{97, 97, 97, 97}, workspace);
        Geo::AlignedFree(workspace);
        Geo::AlignedFree(emission);
    }

    // T decides which Interpret overload runs. The overloads have to be declared above this
    // template: their arguments live in the Enlighten namespace, so a later one in this namespace
    // would not be found.
    template<class T>
    void LoadAndWalk(Geo::IGeoStream& stream)
    {
        T* data = LoadStream<T>(stream);
        if (data != nullptr)
        {
            WalkObject(data);
            Interpret(data);
        }
        // Also reached with null when the load failed, so ReleaseGIData has to accept null.
        ReleaseGIData(data);
    }

    // Expects kind to be 0 to 7; 7 falls to the default case. Each case releases what it loaded,
    // and kind 1 is only loaded and released, with no reads of its contents here.
    void Load(int kind, Geo::IGeoStream& stream)
    {
        switch (kind)
        {
            case 0: LoadAndWalk<Enlighten::InputWorkspace>(stream); break;
            case 1: ReleaseGIData(LoadStream<Enlighten::PrecomputedVisibilityData>(stream)); break;
            case 2:
            {
                Enlighten::RadSystemCore* core = LoadStream<Enlighten::RadSystemCore>(stream);
                int width = 0, height = 0;
                // A reported side outside 1 to 4096 stops the process, which the fuzzer records as
                // a crash: 4096 passes, 4097 traps. The check is skipped when no size is reported.
                if (Enlighten::GetTextureAlbedoSize(core, width, height) && (width < 1 || height < 1 || width > 4096 || height > 4096))
                    __builtin_trap();
                Interpret(core);
                ReleaseGIData(core);
                break;
            }
            case 3: LoadAndWalk<Enlighten::TextureAlbedoWorkspaceMaterialData>(stream); break;
            case 4:
            {
                RadiosityNormalTexture* texture = LoadStream<RadiosityNormalTexture>(stream);
                // Four bytes per texel, with the sides widened before they are multiplied.
                if (texture != nullptr)
                    Touch(texture->m_Texels, size_t(texture->m_Width) * size_t(texture->m_Height) * 4);
                ReleaseGIData(texture);
                break;
            }
            case 5:
            {
                ChartMask* mask = LoadStream<ChartMask>(stream);
                // A mask can load without chart ids, so the pointer is tested as well as the mask.
                if (mask != nullptr && mask->GetChartIds() != nullptr)
                    Touch(mask->GetChartIds(), size_t(mask->GetWidth()) * size_t(mask->GetHeight()) * 4);
                ReleaseGIData(mask);
                break;
            }
            case 6: LoadAndWalk<Enlighten::RadProbeSetCore>(stream); break;
            default: LoadAndWalk<Enlighten::RadCubeMapCore>(stream); break;
        }
    }
}

void FuzzGIDataReadOnce(const uint8_t* bytes, size_t size)
{
    // One byte is enough to go on: it names the kind and leaves an empty file to load.
    if (size < 1)
        return;
    // The file system, accessor and stream are declared in the order they depend on each other, so
    // they are destroyed in reverse and none outlives what it reads from.
    MemoryFileSystem files("fuzzgi:");
    const char* path = "fuzzgi:/data";
    files.CreateFileFromData(path, const_cast<uint8_t*>(bytes + 1), size - 1, false);
    FileAccessor accessor;
    if (!accessor.Open(FileSystemEntry(path, &files), kReadPermission, 3))
        return;
    OrlimGeoStream stream(accessor);
    // Every byte value maps to a kind: 10 % 8 loads kind 2.
    Load(bytes[0] % 8, stream);
}

std::vector<std::vector<uint8_t> > MakeGIDataReadSeeds()
{
    GISystemDescription system;
    system.hash.hashData.u64[0] = 0x0123456789abcdefull;
    system.albedoWidth = 4;
    system.albedoHeight = 2;
    // One id per albedo texel, row by row: 4 x 2 makes 8, the same count as the texel instances
    // below. A change to the albedo size has to change both.
    system.chartIds = {0, 0, 1, 1, 0, 0, 1, 1};
    system.outputWidth = 3;
    system.outputHeight = 2;
    system.texelInstances.assign(8, system.hash);
    GIProbeSetDescription probeSet;
    probeSet.hash.hashData.u64[1] = 7;
    // Three floats for each probe.
    probeSet.positions.assign(size_t(probeSet.probeCount) * 3, 1.5f);
    std::vector<std::vector<uint8_t> > seeds;
    for (uint8_t kind = 0; kind < 8; ++kind)
    {
        // Kinds 6 and 7 have writers of their own; the other six are told apart by their name in
        // kKinds.
        std::vector<uint8_t> file = kind == 6 ? WriteGIProbeSetFile(probeSet)
                                  : kind == 7 ? WriteGICubeMapFile(system.hash, 8)
                                              : WriteGISystemFile(system, kKinds[kind]);
        // Put in front once the file is written, so that Load picks the reader matching the
        // writer: the "rnt" file gets 4 and goes to case 4.
        file.insert(file.begin(), kind);
        seeds.push_back(file);
    }
    return seeds;
}
