/*
 * Builds GI data files in memory and writes them to a hashed folder layout. Kit objects go through
 * one helper that fills a description with info values and byte blocks, where a ramp stands in for
 * each block without content. The visibility, normal texture and chart mask files are written
 * straight to the same kind of memory stream. The folder function runs over the systems and probe
 * sets, asks for each file's bytes and saves them under the hash and extension.
 */
#include "Tools/GIDataWriter/GIDataWriter.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include "Runtime/GI/ChartMask.h"
#include "Runtime/GI/EnlightenHelpers.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/GI/RadiosityNormalTexture.h"

// Overwrites in place at the current position and grows the vector only when the end is passed. If
// the position was set beyond the end, the resize fills the gap with zeros.
size_t GIByteStream::Write(const void* source, size_t size, size_t count)
{
    const size_t length = size * count;
    if (m_Position + length > m_Bytes.size())
        m_Bytes.resize(size_t(m_Position + length));
    if (length > 0)
        memcpy(m_Bytes.data() + m_Position, source, length);
    m_Position += length;
    return count;
}

// Hands out whole items only, as fread does. With 10 bytes left, a request for three 4-byte items
// copies two, moves on by 8, returns 2 and marks the stream as not ok.
size_t GIByteStream::Read(void* destination, size_t size, size_t count)
{
    // Leaves before the division by size below, and a request for nothing does not count as a
    // failed read.
    if (size == 0 || count == 0)
        return 0;
    // SetPosition accepts positions past the end, so the subtraction is guarded: unsigned, it
    // would wrap to a huge count.
    const uint64_t available = m_Position < m_Bytes.size() ? m_Bytes.size() - m_Position : 0;
    const size_t whole = size_t(std::min<uint64_t>(available / size, count));
    if (whole != 0)
        memcpy(destination, m_Bytes.data() + m_Position, whole * size);
    m_Position += whole * size;
    if (whole < count)
        m_Ok = false;
    return whole;
}

namespace
{
    // Block contents: a recognisable ramp, so a reader that mixes blocks up shows it.
    std::vector<uint8_t> Ramp(size_t size, uint8_t start)
    {
        std::vector<uint8_t> bytes(size);
        // The values wrap at 256, so a ramp longer than 256 bytes repeats.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = uint8_t(start + i);
        return bytes;
    }

    // Blocks given replace the ramps, in order from block 0.
    std::vector<uint8_t> WriteKitObject(uint32_t tag, const Hash128& hash, int32_t solverType, std::vector<uint32_t> info, int blockCount,
                                        const std::vector<std::vector<uint8_t> >& given = {})
    {
        Enlighten::ObjectDescription d = {};
        d.tag = tag;
        d.guid = Hash128ToGuid(hash);
        d.solverType = solverType;
        d.infoCount = uint32_t(info.size());
        // Copies without a bound, so info has to fit the array in the description. The callers
        // here pass at most four values.
        std::copy(info.begin(), info.end(), d.info);
        std::vector<std::vector<uint8_t> > blocks;
        // An empty entry in given counts as not given, which lets a caller fill a later block
        // alone. Ramps differ in size and start: block 0 has 24 bytes from 0, block 1 has 32 from
        // 40, block 2 has 40 from 80.
        for (int i = 0; i < blockCount; ++i)
            blocks.push_back(size_t(i) < given.size() && !given[i].empty() ? given[i] : Ramp(size_t(24 + 8 * i), uint8_t(i * 40)));
        d.blockCount = uint32_t(blockCount);
        for (int i = 0; i < blockCount; ++i)
        {
            // The description only points at the bytes, so blocks has to live until WriteObject is
            // done.
            d.blocks[i] = blocks[i].data();
            d.blockSizes[i] = uint32_t(blocks[i].size());
        }
        GIByteStream stream;
        Enlighten::WriteObject(stream, d);
        return stream.Bytes();
    }
}

namespace
{
    // The ramp of block 0 led by the environment resolution the kit reads from it.
    std::vector<uint8_t> ResolutionBlock(int resolution)
    {
        std::vector<uint8_t> block = Ramp(24, 0);
        const int32_t value = resolution;
        // Replaces the first four bytes of the ramp; bytes 4 to 23 keep their ramp values.
        memcpy(block.data(), &value, sizeof(value));
        return block;
    }

    // Copies the memory of the values as it is, so T must be trivially copyable, without pointers
    // or padding that would end up in the file.
    template<class T>
    std::vector<uint8_t> BytesOf(const std::vector<T>& values)
    {
        std::vector<uint8_t> bytes(values.size() * sizeof(T));
        if (!bytes.empty())
            memcpy(bytes.data(), values.data(), bytes.size());
        return bytes;
    }

    std::vector<uint8_t> PointsBlock(const GISystemDescription& s)
    {
        if (!s.points.empty())
            return BytesOf(s.points);
        // Six floats per texel: an 8x8 output gives 64 * 24 = 1536 bytes, and texel (3, 2) lands
        // at (3, 0, 2) with the normal (0, 1, 0).
        std::vector<float> points;
        for (int y = 0; y < s.outputHeight; ++y)
            for (int x = 0; x < s.outputWidth; ++x)
                points.insert(points.end(), {float(x), 0.0f, float(y), 0.0f, 1.0f, 0.0f});
        return BytesOf(points);
    }

    std::vector<uint8_t> InstancesBlock(const GISystemDescription& s)
    {
        // Without texel instances this comes out empty, and WriteKitObject then puts its ramp into
        // block 0.
        std::vector<Geo::GeoGuid> guids;
        for (const Hash128& hash : s.texelInstances)
            guids.push_back(Hash128ToGuid(hash));
        return BytesOf(guids);
    }
}

// The kit kinds return at once; the others fill the stream and share the return at the end. A kind
// that matches no branch gives an empty vector.
std::vector<uint8_t> WriteGISystemFile(const GISystemDescription& s, const std::string& kind)
{
    GIByteStream stream;
    const uint32_t aw = uint32_t(s.albedoWidth), ah = uint32_t(s.albedoHeight), ow = uint32_t(s.outputWidth), oh = uint32_t(s.outputHeight);
    // The two empty entries keep their places so that the points land in block 2; blocks 0 and 1
    // become ramps.
    if (kind == "iws")
        return WriteKitObject(Enlighten::kTagInputWorkspace, s.hash, Enlighten::SOLVER_SSE, {ow, oh}, 3, {{}, {}, PointsBlock(s)});
    if (kind == "rsc")
        return WriteKitObject(Enlighten::kTagRadSystemCore, s.hash, Enlighten::SOLVER_SSE, {ow, oh, aw, ah}, 2, {ResolutionBlock(s.environmentResolution)});
    if (kind == "taw")
        return WriteKitObject(Enlighten::kTagAlbedoWorkspace, s.hash, Enlighten::SOLVER_SSE, {aw, ah}, 1, {InstancesBlock(s)});
    if (kind == "vis")
    {
        // The length goes in front of the block as a 32-bit value, so 64 visibility bytes make a
        // file of 68.
        const int32_t length = s.visibilityBytes;
        stream.Write(&length, sizeof(length), 1);
        const std::vector<uint8_t> block = Ramp(size_t(length), 7);
        stream.Write(block.data(), 1, block.size());
    }
    else if (kind == "rnt")
    {
        std::vector<uint32_t> texels(size_t(ow) * oh, 0xFF8080FFu);
        // Borrows the texel array, which therefore has to outlive the write below.
        RadiosityNormalTexture texture = {int32_t(ow), int32_t(oh), texels.data()};
        WriteRadiosityNormalTexture(texture, stream);
    }
    else if (kind == "ecm")
    {
        // Each side falls back on its own: an 8x8 albedo without a given mask size gets a 16x16
        // mask, or 256 IDs.
        const int mw = s.chartMaskWidth > 0 ? s.chartMaskWidth : 2 * s.albedoWidth, mh = s.chartMaskHeight > 0 ? s.chartMaskHeight : 2 * s.albedoHeight;
        ChartMask* mask = ChartMask::Create(mw, mh);
        const size_t count = size_t(mw) * size_t(mh);
        // IDs beyond the mask's texel count are ignored.
        for (size_t i = 0; i < count; ++i)
            mask->GetChartIds()[i] = i < s.chartIds.size() ? s.chartIds[i] : 0;
        mask->Save(stream);
        mask->Release();
    }
    return stream.Bytes();
}

std::vector<uint8_t> WriteGIProbeSetFile(const GIProbeSetDescription& probeSet)
{
    return WriteKitObject(Enlighten::kTagProbeSetCore, probeSet.hash, Enlighten::SOLVER_SSE, {uint32_t(probeSet.probeCount)}, 2,
                          {ResolutionBlock(probeSet.environmentResolution), BytesOf(probeSet.positions)});
}

std::vector<uint8_t> WriteGICubeMapFile(const Hash128& hash, int faceSize, int environmentResolution)
{
    return WriteKitObject(Enlighten::kTagCubeMapCore, hash, Enlighten::SOLVER_SSE, {uint32_t(faceSize)}, 1, {ResolutionBlock(environmentResolution)});
}

namespace
{
    bool WriteFile(const std::string& folder, const Hash128& hash, const std::string& extension, const std::vector<uint8_t>& bytes)
    {
        const std::filesystem::path path = std::filesystem::path(folder) / GetRelativeHashFilePath(hash, extension);
        // The error is not looked at here: if the folder could not be made, the file does not open
        // and the stream test below gives false.
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return bool(out);
    }
}

bool WriteGIDataFolder(const std::string& folder, const std::vector<GISystemDescription>& systems,
                       const std::vector<GIProbeSetDescription>& probeSets, const std::vector<std::string>& skip)
{
    static const char* const kKinds[] = {"iws", "vis", "rsc", "taw", "rnt", "ecm"};
    const auto skipped = [&](const std::string& kind) { return std::find(skip.begin(), skip.end(), kind) != skip.end(); };
    bool ok = true;
    for (const GISystemDescription& system : systems)
        for (const char* kind : kKinds)
        {
            // The skip list holds bare kinds, so "iws" matches here and "iws.sse" would not.
            if (skipped(kind))
                continue;
            const bool solverSpecific = std::string(kind) == "iws" || std::string(kind) == "rsc";
            // The write stands on the right of &=, so it runs even after an earlier failure: one
            // bad file does not keep the others from being written.
            ok &= WriteFile(folder, system.hash, solverSpecific ? std::string(kind) + ".sse" : kind, WriteGISystemFile(system, kind));
        }
    for (const GIProbeSetDescription& probeSet : probeSets)
        if (!skipped("rpc"))
            ok &= WriteFile(folder, probeSet.hash, "rpc.sse", WriteGIProbeSetFile(probeSet));
    return ok;
}
