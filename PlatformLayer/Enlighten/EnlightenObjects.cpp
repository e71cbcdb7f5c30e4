// The kit's precomputed objects: one header, the kind's sizes and up to eight data
// blocks, read and written in the format the header file describes.
#include "PlatformLayer/Enlighten/Enlighten.h"

#include <cstring>
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"

namespace Enlighten
{
    // The characters sit low byte first: 0x31535749 is stored as 49 57 53 31, which spells IWS1 at
    // the start of a file.
    const uint32_t kTagInputWorkspace = 0x31535749;  // "IWS1"
    const uint32_t kTagRadSystemCore = 0x31435352;   // "RSC1"
    const uint32_t kTagAlbedoWorkspace = 0x31574154; // "TAW1"
    const uint32_t kTagProbeSetCore = 0x31435052;    // "RPC1"
    const uint32_t kTagCubeMapCore = 0x31434352;     // "RCC1"

    // Every kind shares this layout; the public classes are names for it.
    struct KitObject
    {
        // Common in-memory form of every kind. A null entry in blocks means the block was absent
        // or skipped, while blockCount keeps the number the file declared, so it can exceed the
        // number of loaded blocks.
        uint32_t tag;
        Geo::GeoGuid guid;
        int32_t solverType;
        uint32_t info[4];
        uint32_t blockCount;
        void* blocks[kMaxBlocks];
        uint32_t blockSizes[kMaxBlocks];
    };

    // These classes must stay empty. ReadObject allocates exactly sizeof(KitObject) and runs no
    // constructor, so an added member would lie outside the allocation, and a virtual function
    // would upset the casts from void pointers in AsObject.
    class InputWorkspace : public KitObject {};
    class RadSystemCore : public KitObject {};
    class TextureAlbedoWorkspaceMaterialData : public KitObject {};
    class RadProbeSetCore : public KitObject {};
    class RadCubeMapCore : public KitObject {};
}

namespace
{
    using namespace Enlighten;

    const size_t kReadChunk = 64 * 1024;

    // The bytes land directly in a host integer, so the little-endian format is read correctly
    // only on a little-endian host.
    bool ReadU32(Geo::IGeoStream& stream, uint32_t& value)
    {
        return stream.Read(&value, sizeof(value), 1) == 1;
    }

    // Walks all eight slots rather than blockCount, so it also works on an object whose loading
    // stopped halfway; unfilled slots are null because ReadObject zeroes the object first.
    void FreeBlocks(KitObject& object)
    {
        for (uint32_t i = 0; i < kMaxBlocks; ++i)
        {
            Geo::AlignedFree(object.blocks[i]);
            object.blocks[i] = nullptr;
            object.blockSizes[i] = 0;
        }
    }

    // Reads size bytes into a block that doubles as the bytes arrive, so a damaged
    // size costs no more memory than twice what the stream really holds.
    void* ReadBlock(Geo::IGeoStream& stream, uint32_t size)
    {
        // A size of 0 still gets 16 bytes, because a null result means failure to ReadObject. A
        // size of 1000 is allocated at once, and 200000 starts with 65536.
        size_t capacity = size < kReadChunk ? (size > 0 ? size : 16) : kReadChunk;
        void* block = Geo::AlignedMalloc(capacity, 16);
        size_t have = 0;
        while (block != nullptr && have < size)
        {
            if (have == capacity)
            {
                // Growth is capped at the declared size: for 200000 the capacity goes 65536,
                // 131072, 200000. That cap also keeps the read below from running into the bytes
                // of the next block.
                const size_t grownCapacity = capacity * 2 < size ? capacity * 2 : size;
                void* grown = Geo::AlignedMalloc(grownCapacity, 16);
                // When the larger block cannot be had, the old one is still freed and block
                // becomes null, which ends the loop and returns null.
                if (grown != nullptr)
                    memcpy(grown, block, have);
                Geo::AlignedFree(block);
                block = grown;
                capacity = grownCapacity;
                continue;
            }
            const size_t want = capacity - have;
            if (stream.Read(static_cast<char*>(block) + have, 1, want) != want)
            {
                Geo::AlignedFree(block);
                return nullptr;
            }
            have += want;
        }
        return block;
    }

    // The sizes are unsigned, so a negative number in the file shows up as a huge one and fails
    // the upper limit. Passing here is what lets the getters convert to int without loss. A probe
    // set may be empty, but the other kinds need at least 1.
    bool InfoInRange(uint32_t tag, const uint32_t* info)
    {
        if (tag == kTagInputWorkspace || tag == kTagAlbedoWorkspace)
            return info[0] >= 1 && info[0] <= kMaxTextureSize && info[1] >= 1 && info[1] <= kMaxTextureSize;
        if (tag == kTagRadSystemCore)
        {
            for (int i = 0; i < 4; ++i)
                if (info[i] < 1 || info[i] > kMaxTextureSize)
                    return false;
            return true;
        }
        if (tag == kTagProbeSetCore)
            return info[0] <= kMaxProbeCount;
        return info[0] >= 1 && info[0] <= kMaxCubeMapFaceSize;
    }

    // Any tag not matched above falls through to the cube map count, so callers pass a tag already
    // known to be one of the five. No count exceeds the four slots of the info arrays.
    uint32_t InfoCountOf(uint32_t tag)
    {
        if (tag == kTagInputWorkspace)
            return kInfoCountInputWorkspace;
        if (tag == kTagRadSystemCore)
            return kInfoCountRadSystemCore;
        if (tag == kTagAlbedoWorkspace)
            return kInfoCountAlbedoWorkspace;
        if (tag == kTagProbeSetCore)
            return kInfoCountProbeSetCore;
        return kInfoCountCubeMapCore;
    }

    bool HasRequiredBlock(uint32_t tag)
    {
        return tag == kTagRadSystemCore || tag == kTagProbeSetCore || tag == kTagCubeMapCore;
    }

    // Checks the whole header in file order before allocating anything, so the early returns have
    // nothing to free. After that, a failure on any block discards the entire object; callers
    // never receive a partly loaded one.
    KitObject* ReadObject(Geo::IGeoStream& stream, uint32_t expectedTag, uint32_t blockMask)
    {
        uint32_t tag = 0, version = 0, infoCount = 0, blockCount = 0;
        Geo::GeoGuid guid;
        int32_t solverType = 0;
        if (!ReadU32(stream, tag) || tag != expectedTag || !ReadU32(stream, version) || version != kObjectVersion)
            return nullptr;
        if (stream.Read(&guid, sizeof(guid), 1) != 1 || stream.Read(&solverType, sizeof(solverType), 1) != 1)
            return nullptr;
        // This must come before the sizes are read: equality with the kind's count is what bounds
        // the read into info[4].
        if (!ReadU32(stream, infoCount) || infoCount != InfoCountOf(tag))
            return nullptr;
        uint32_t info[4] = {};
        if (stream.Read(info, sizeof(uint32_t), infoCount) != infoCount || !InfoInRange(tag, info))
            return nullptr;
        if (!ReadU32(stream, blockCount) || blockCount > kMaxBlocks)
            return nullptr;

        KitObject* object = static_cast<KitObject*>(Geo::AlignedMalloc(sizeof(KitObject), 16));
        if (object == nullptr)
            return nullptr;
        // Zeroing gives every block slot a null pointer, which FreeBlocks and the block getters
        // rely on.
        memset(object, 0, sizeof(KitObject));
        object->tag = tag;
        object->guid = guid;
        object->solverType = solverType;
        memcpy(object->info, info, sizeof(info));
        object->blockCount = blockCount;
        for (uint32_t i = 0; i < blockCount; ++i)
        {
            uint32_t size = 0;
            bool ok = ReadU32(stream, size) && size <= uint32_t(kMaxBlockSize);
            // The shift binds tighter than the mask. With blockMask 2, a system core loads blocks
            // 0 and 1, while an input workspace loads block 1 alone.
            if (ok && ((blockMask >> i & 1u) != 0 || (i == 0 && HasRequiredBlock(tag))))
            {
                object->blocks[i] = ReadBlock(stream, size);
                object->blockSizes[i] = size;
                ok = object->blocks[i] != nullptr;
            }
            else if (ok)
                ok = stream.SetPosition(stream.GetPosition() + size);
            // The stream state is tested after skipped blocks too, so a failed jump is caught
            // before the next size is read from the wrong place.
            if (!ok || !stream.IsOk())
            {
                FreeBlocks(*object);
                Geo::AlignedFree(object);
                return nullptr;
            }
        }
        return object;
    }

    // The blocks go first, since their pointers live inside the object.
    void DeleteObject(KitObject* object)
    {
        if (object == nullptr)
            return;
        FreeBlocks(*object);
        Geo::AlignedFree(object);
    }

    // Checks nothing about the pointer; it must be one that the readers returned.
    const KitObject* AsObject(const void* object) { return static_cast<const KitObject*>(object); }
}

namespace Geo
{
    // Raises smaller alignments to 16 and asks for null instead of an abort on failure, which the
    // callers here test for. The kMemGI label must match the one used in AlignedFree.
    void* AlignedMalloc(size_t size, size_t alignment)
    {
        return malloc_internal(size, alignment < 16 ? 16 : alignment, kMemGI, kAllocReturnNullOnFailure, "", __LINE__);
    }

    void AlignedFree(void* block)
    {
        if (block != nullptr)
            free_alloc_internal(block, kMemGI);
    }

    // Null text is treated as empty.
    GeoString<wchar_t> GeoString<wchar_t>::FromUtf8(const char* text)
    {
        // Decodes one to four byte sequences; a broken sequence becomes U+FFFD.
        GeoString result;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
        while (*p != 0)
        {
            uint32_t c = *p++;
            // The lead byte tells how many continuation bytes follow. For E2 82 AC, extra is 2,
            // the mask leaves 2, and the loop builds 0x82 and then 0x20AC.
            int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
            // A byte from 0x80 to 0xBF cannot start a sequence, so each stray one yields its own
            // replacement character.
            if (c >= 0x80 && extra == 0)
            {
                result.m_Text.push_back(wchar_t(0xFFFD));
                continue;
            }
            c &= extra == 3 ? 0x07u : extra == 2 ? 0x0Fu : extra == 1 ? 0x1Fu : 0x7Fu;
            bool broken = false;
            for (int i = 0; i < extra; ++i)
            {
                // The offending byte is not consumed, so decoding resumes with it. The terminating
                // zero fails this test as well, which stops a truncated sequence from running past
                // the end of the text.
                if ((*p & 0xC0) != 0x80)
                {
                    broken = true;
                    break;
                }
                c = c << 6 | (*p++ & 0x3Fu);
            }
            result.m_Text.push_back(broken ? wchar_t(0xFFFD) : wchar_t(c));
        }
        return result;
    }
}

namespace Enlighten
{
    // The five readers differ only in the tag they demand; that tag check is what justifies the
    // downcast.
    InputWorkspace* ReadInputWorkspace(Geo::IGeoStream& stream, uint32_t blockMask)
    {
        return static_cast<InputWorkspace*>(ReadObject(stream, kTagInputWorkspace, blockMask));
    }

    RadSystemCore* ReadRadSystemCore(Geo::IGeoStream& stream, uint32_t blockMask)
    {
        return static_cast<RadSystemCore*>(ReadObject(stream, kTagRadSystemCore, blockMask));
    }

    TextureAlbedoWorkspaceMaterialData* ReadTextureAlbedoWorkspaceMaterialData(Geo::IGeoStream& stream, uint32_t blockMask)
    {
        return static_cast<TextureAlbedoWorkspaceMaterialData*>(ReadObject(stream, kTagAlbedoWorkspace, blockMask));
    }

    RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoStream& stream, uint32_t blockMask)
    {
        return static_cast<RadProbeSetCore*>(ReadObject(stream, kTagProbeSetCore, blockMask));
    }

    RadCubeMapCore* ReadRadCubeMapCore(Geo::IGeoStream& stream, uint32_t blockMask)
    {
        return static_cast<RadCubeMapCore*>(ReadObject(stream, kTagCubeMapCore, blockMask));
    }

    // Only the two counts that bound the description's arrays are checked here. Size ranges, the
    // kind's info count and kMaxBlockSize are enforced by ReadObject, so the caller has to fill
    // the description by those rules for the file to load again.
    bool WriteObject(Geo::IGeoStream& stream, const ObjectDescription& d)
    {
        if (d.blockCount > kMaxBlocks || d.infoCount > 4)
            return false;
        const uint32_t version = kObjectVersion;
        // The field order must mirror ReadObject. The chain stops at the first short write,
        // leaving the stream with a partial object.
        bool ok = stream.Write(&d.tag, 4, 1) == 1 && stream.Write(&version, 4, 1) == 1 && stream.Write(&d.guid, sizeof(d.guid), 1) == 1 &&
                  stream.Write(&d.solverType, 4, 1) == 1 && stream.Write(&d.infoCount, 4, 1) == 1 &&
                  stream.Write(d.info, 4, d.infoCount) == d.infoCount && stream.Write(&d.blockCount, 4, 1) == 1;
        // An empty block is written as its size alone, so its pointer may be null.
        for (uint32_t i = 0; ok && i < d.blockCount; ++i)
            ok = stream.Write(&d.blockSizes[i], 4, 1) == 1 && (d.blockSizes[i] == 0 || stream.Write(d.blocks[i], 1, d.blockSizes[i]) == d.blockSizes[i]);
        return ok && stream.IsOk();
    }

    void DeleteInputWorkspace(InputWorkspace* workspace) { DeleteObject(workspace); }
    void DeleteRadSystemCore(RadSystemCore* core) { DeleteObject(core); }
    void DeleteTextureAlbedoWorkspaceMaterialData(TextureAlbedoWorkspaceMaterialData* data) { DeleteObject(data); }
    void DeleteRadProbeSetCore(RadProbeSetCore* core) { DeleteObject(core); }
    void DeleteRadCubeMapCore(RadCubeMapCore* core) { DeleteObject(core); }

    Geo::GeoGuid GetObjectGuid(const void* object)
    {
        return object != nullptr ? AsObject(object)->guid : Geo::GeoGuid{0, 0};
    }

    // Without an object the answer is -1, which is no eSolverType value.
    int32_t GetObjectSolverType(const void* object)
    {
        return object != nullptr ? AsObject(object)->solverType : -1;
    }

    // A block loaded with size 0 also answers 0; GetObjectBlock tells the two apart, as it is
    // non-null for a loaded empty block.
    uint32_t GetObjectBlockSize(const void* object, int block)
    {
        if (object == nullptr || block < 0 || block >= kMaxBlocks || AsObject(object)->blocks[block] == nullptr)
            return 0;
        return AsObject(object)->blockSizes[block];
    }

    // Slots past blockCount are in range and simply hold null. The memory belongs to the object
    // and goes away with it.
    const void* GetObjectBlock(const void* object, int block)
    {
        if (object == nullptr || block < 0 || block >= kMaxBlocks)
            return nullptr;
        return AsObject(object)->blocks[block];
    }

    // The limit is the kind's count, not the four slots: index 1 on a probe set returns false with
    // value 0.
    bool GetObjectInfo(const void* object, int index, int& value)
    {
        value = 0;
        if (object == nullptr || index < 0 || uint32_t(index) >= InfoCountOf(AsObject(object)->tag))
            return false;
        value = int(AsObject(object)->info[index]);
        return true;
    }

    // Albedo sizes follow the output sizes in info, hence slots 2 and 3. Without a core, width and
    // height are left untouched.
    bool GetTextureAlbedoSize(const RadSystemCore* core, int& width, int& height)
    {
        if (core == nullptr)
            return false;
        width = int(core->info[2]);
        height = int(core->info[3]);
        return true;
    }

    bool GetOutputSize(const RadSystemCore* core, int& width, int& height)
    {
        if (core == nullptr)
            return false;
        width = int(core->info[0]);
        height = int(core->info[1]);
        return true;
    }

    // An answer of 0 can mean either no core or an empty probe set.
    int GetNumProbes(const RadProbeSetCore* core)
    {
        return core != nullptr ? int(core->info[0]) : 0;
    }

    int GetCubeMapFaceSize(const RadCubeMapCore* core)
    {
        return core != nullptr ? int(core->info[0]) : 0;
    }

    void ConvertEndian(int, PrecomputedVisibilityData*)
    {
    }

    // Distances run from the far end of the range down to the light itself, so entry 0 of m_Table
    // is the dimmest and the last one the brightest.
    const float InputLightFalloffTable::g_TableSampleIndices[kTableSize] = {
        1.0f, 0.95f, 0.9f, 0.85f, 0.8f, 0.75f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.25f, 0.2f, 0.1f, 0.05f, 0.0f,
    };

    // At distance 0.2 the sum is 1 + 25 * 0.04 = 2, giving 0.5; at distance 1 it is 26, giving
    // about 0.038. The curve does not reach zero at the end of the range.
    InputLightFalloffTable::InputLightFalloffTable()
    {
        for (int i = 0; i < kTableSize; ++i)
        {
            const float p = g_TableSampleIndices[i];
            m_Table[i] = 1.0f / (1.0f + 25.0f * p * p);
        }
        // The last sample distance is 0, where the formula already gives 1; this line holds the
        // value there even if the curve changes.
        m_Table[kTableSize - 1] = 1.0f;
    }
}
