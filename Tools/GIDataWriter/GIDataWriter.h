#pragma once

// Writes a scene's GI data folder with the GI kit's and the engine's own writers: per
// system its input workspace, visibility block, system core, albedo workspace, normal
// texture and chart mask; per probe set its core. Also gives each file's bytes alone,
// for tests that damage them.

#include <cstdint>
#include <string>
#include <vector>
#include "PlatformLayer/Enlighten/Enlighten.h"
#include "Runtime/Utilities/Hash128.h"

// A kit stream over a growing byte vector, for writing (and reading back) in memory.
class GIByteStream : public Geo::IGeoStream
{
public:
    GIByteStream() : m_Position(0), m_Ok(true) {}
    explicit GIByteStream(const std::vector<uint8_t>& bytes) : m_Bytes(bytes), m_Position(0), m_Ok(true) {}

    size_t Write(const void* source, size_t size, size_t count) override;
    size_t Read(void* destination, size_t size, size_t count) override;
    uint64_t GetPosition() const override { return m_Position; }
    bool SetPosition(uint64_t position) override
    {
        m_Position = position;
        return true;
    }
    bool IsEof() const override { return m_Position >= m_Bytes.size(); }
    bool IsOk() const override { return m_Ok; }

    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
    uint64_t m_Position;
    bool m_Ok;
};

struct GISystemDescription
{
    Hash128 hash;
    int albedoWidth = 8;
    int albedoHeight = 8;
    int outputWidth = 8;
    int outputHeight = 8;
    // The chart mask's IDs, row after row; texels past the list are chart 0.
    std::vector<int32_t> chartIds;
    // The chart mask's size; 0 takes twice the albedo size, the size of the image the
    // runtime renders and dilates before it downsamples to the albedo.
    int chartMaskWidth = 0;
    int chartMaskHeight = 0;
    int visibilityBytes = 64;
    // The environment face size the data was made for; the runtime takes 8 only.
    int environmentResolution = 8;
    // Per output texel, row after row, position x, y, z and normal x, y, z; empty puts
    // texel (x, y) at (x, 0, y) facing +Y.
    std::vector<float> points;
    // Per albedo texel, the instance hash whose material covers it; empty leaves the
    // albedo workspace without a material table.
    std::vector<Hash128> texelInstances;
};

struct GIProbeSetDescription
{
    Hash128 hash;
    int probeCount = 4;
    int environmentResolution = 8;
    // x, y, z per probe; empty leaves every probe at the origin.
    std::vector<float> positions;
};

// The kinds, by the file extension without postfix ("iws", "vis", "rsc", "taw", "rnt",
// "ecm", "rpc", "rcc").
std::vector<uint8_t> WriteGISystemFile(const GISystemDescription& system, const std::string& kind);
std::vector<uint8_t> WriteGIProbeSetFile(const GIProbeSetDescription& probeSet);
std::vector<uint8_t> WriteGICubeMapFile(const Hash128& hash, int faceSize, int environmentResolution = 8);

// Writes every file under folder (made as needed), solver-specific kinds with ".sse".
// Kinds named in skip are left out, for scenes with damaged data. False when a file
// could not be written.
bool WriteGIDataFolder(const std::string& folder, const std::vector<GISystemDescription>& systems,
                       const std::vector<GIProbeSetDescription>& probeSets, const std::vector<std::string>& skip = {});
