#pragma once

// The realtime global-illumination kit as the engine's GI code calls it: GUID-headed
// precomputed objects read from and written to a stream, the light record with its
// falloff table, the kit's aligned allocator and its small vector types. The engine
// owns streams and files; the kit owns the objects it reads and frees them itself.
//
// Every precomputed object file is little-endian:
//
//   uint32    tag            four characters of its kind: 'IWS1', 'RSC1', 'TAW1', 'RPC1', 'RCC1'
//   uint32    version        kObjectVersion
//   uint8[16] guid           the system, probe set or cube map it belongs to
//   int32     solver type    eSolverType the data was made for
//   uint32    info count     the kind's fixed count (kInfoCount... below)
//   uint32[]  info           the kind's sizes, listed with its accessors below
//   uint32    block count    at most kMaxBlocks
//   per block uint32 size, then size bytes (at most kMaxBlockSize)
//
// A reader's block mask names the optional blocks it wants (bit 1 the first, 2 the
// second, ...); an unwanted block is stepped over with SetPosition, so the stream must
// allow forward jumps. The first block of a system, probe-set or cube-map core is its
// required data (the environment resolution it was made for): it is read whatever the
// mask, as the host loads system cores with no optional block. A reader answers null for another kind or version, for sizes
// out of range and for data that ends early; a block's memory grows only with the
// bytes that actually arrive, so a size field alone allocates nothing large.
//
// The visibility data is one opaque block that the engine frames itself.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Geo
{
    struct GeoGuid
    {
        uint64_t A;
        uint64_t B;
    };

    // The kit's four-float vector.
    struct v128
    {
        float x, y, z, w;
    };

    // Four rows of four floats.
    struct Matrix
    {
        v128 v[4];
    };

    // The host's byte stream. Counts are in elements of the given size; a short count
    // means the stream failed, and IsOk stays false from then on.
    class IGeoStream
    {
    public:
        virtual ~IGeoStream() {}
        virtual size_t Write(const void* source, size_t size, size_t count) = 0;
        virtual size_t Read(void* destination, size_t size, size_t count) = 0;
        virtual uint64_t GetPosition() const = 0;
        virtual bool SetPosition(uint64_t position) = 0;
        virtual bool IsEof() const = 0;
        virtual bool IsOk() const = 0;
    };

    // Null when the block cannot be had; alignment is a power of two.
    void* AlignedMalloc(size_t size, size_t alignment);
    void AlignedFree(void* block);

    template<class Char> class GeoString;

    template<>
    class GeoString<wchar_t>
    {
    public:
        static GeoString FromUtf8(const char* text);
        const wchar_t* GetCString() const { return m_Text.c_str(); }
        size_t GetLength() const { return m_Text.size(); }

    private:
        std::wstring m_Text;
    };
}

namespace Enlighten
{
    enum eSolverType
    {
        SOLVER_REFERENCE = 0,
        SOLVER_SSE = 1,
        SOLVER_NIL = 2,
        SOLVER_PS3 = 3,
        SOLVER_WIU = 4,
        SOLVER_NEO = 5,
    };

    enum eLightType
    {
        LIGHT_TYPE_INVALID = -1,
        LIGHT_TYPE_SPOT = 0,
        LIGHT_TYPE_POINT = 1,
        LIGHT_TYPE_DIRECTIONAL = 2,
    };

    enum
    {
        kObjectVersion = 1,
        kMaxBlocks = 8,
        kMaxBlockSize = 16 << 20,
        kMaxTextureSize = 4096,
        kMaxProbeCount = 1 << 20,
        kMaxCubeMapFaceSize = 256,
    };

    // The light's falloff, sampled at 16 fixed normalised distances.
    struct InputLightFalloffTable
    {
        enum { kTableSize = 16 };
        static const float g_TableSampleIndices[kTableSize];
        float m_Table[kTableSize];

        // The kit's default curve: 1 / (1 + 25 d²) at every sample, 1 at distance 0.
        InputLightFalloffTable();
    };

    // One light as the solver takes it.
    struct InputLight
    {
        int32_t m_Type;                 // eLightType
        Geo::v128 m_Position;           // w = 1
        Geo::v128 m_Direction;          // w = 0
        Geo::v128 m_Colour;             // linear r, g, b and a
        float m_Reserved;               // unused, kept 0
        float m_Range;
        float m_ConeAngle;              // full cone, radians
        float m_InnerConeAngle;
        const InputLightFalloffTable* m_FalloffTable;
        float m_Radius;                 // left to the caller
        uint32_t m_Flags;               // left to the caller
    };

    class InputWorkspace;
    class RadSystemCore;
    class TextureAlbedoWorkspaceMaterialData;
    class RadProbeSetCore;
    class RadCubeMapCore;
    class PrecomputedVisibilityData;

    // Info counts and meanings, per kind.
    enum
    {
        kInfoCountInputWorkspace = 2,   // output width, output height
        kInfoCountRadSystemCore = 4,    // output width, output height, albedo width, albedo height
        kInfoCountAlbedoWorkspace = 2,  // albedo width, albedo height
        kInfoCountProbeSetCore = 1,     // probe count
        kInfoCountCubeMapCore = 1,      // face size
    };

    // Readers; null on any failure (see the file comment).
    InputWorkspace* ReadInputWorkspace(Geo::IGeoStream& stream, uint32_t blockMask);
    RadSystemCore* ReadRadSystemCore(Geo::IGeoStream& stream, uint32_t blockMask);
    TextureAlbedoWorkspaceMaterialData* ReadTextureAlbedoWorkspaceMaterialData(Geo::IGeoStream& stream, uint32_t blockMask);
    RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoStream& stream, uint32_t blockMask);
    RadCubeMapCore* ReadRadCubeMapCore(Geo::IGeoStream& stream, uint32_t blockMask);

    // The description a writer turns into an object file.
    struct ObjectDescription
    {
        uint32_t tag;
        Geo::GeoGuid guid;
        int32_t solverType;
        uint32_t infoCount;
        uint32_t info[4];
        uint32_t blockCount;
        const void* blocks[kMaxBlocks];
        uint32_t blockSizes[kMaxBlocks];
    };
    extern const uint32_t kTagInputWorkspace, kTagRadSystemCore, kTagAlbedoWorkspace, kTagProbeSetCore, kTagCubeMapCore;
    // True when every byte was written.
    bool WriteObject(Geo::IGeoStream& stream, const ObjectDescription& description);

    // Freeing; null is allowed.
    void DeleteInputWorkspace(InputWorkspace* workspace);
    void DeleteRadSystemCore(RadSystemCore* core);
    void DeleteTextureAlbedoWorkspaceMaterialData(TextureAlbedoWorkspaceMaterialData* data);
    void DeleteRadProbeSetCore(RadProbeSetCore* core);
    void DeleteRadCubeMapCore(RadCubeMapCore* core);

    // The object's header, for any kind above.
    Geo::GeoGuid GetObjectGuid(const void* object);
    int32_t GetObjectSolverType(const void* object);
    // Bytes of a block that was loaded; 0 for an absent or skipped block.
    uint32_t GetObjectBlockSize(const void* object, int block);
    const void* GetObjectBlock(const void* object, int block);
    // The index-th of the kind's sizes; false past the kind's count or without an object.
    bool GetObjectInfo(const void* object, int index, int& value);

    // The size of the system's albedo and emission images; false without a core.
    bool GetTextureAlbedoSize(const RadSystemCore* core, int& width, int& height);
    bool GetOutputSize(const RadSystemCore* core, int& width, int& height);
    int GetNumProbes(const RadProbeSetCore* core);
    int GetCubeMapFaceSize(const RadCubeMapCore* core);

    // Brings a visibility block from the data's byte order to the host's; mode 0 reads
    // little-endian data, this host's own, and leaves it as it is.
    void ConvertEndian(int mode, PrecomputedVisibilityData* data);
}
