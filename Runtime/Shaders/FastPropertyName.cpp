/*
 * Turns shader property names into integers and back. Init looks the text up in an ordered map
 * and, for a new name, stores a private copy there with its index; GetName goes the other way
 * through an array of those same copies or the device's built-in name tables. Properties
 * initialized before StaticInitialize has run wait in a fixed queue, which that call replays once
 * the map exists. StaticCleanup releases the copies and resets the counters, so indices mean
 * something only between the two calls.
 */
#include "Runtime/Shaders/FastPropertyName.h"

#include <cstring>
#include <map>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    // Compares characters, not addresses, so a caller's text finds the interned copy. It also
    // fixes the order in which InitBy28BitHash walks the names.
    struct NameLess
    {
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
    };

    typedef std::map<const char*, int, NameLess, LabelledAllocator<std::pair<const char* const, int>, kMemShaderId> > FastPropertyMap;

    // Keeps bare pointers, so the property object must also stay at its address until the queue is
    // replayed.
    struct StaticInitializedFastProperty
    {
        Techne::FastPropertyName* property;
        const char* name;
    };

    enum { kMaxStaticInitializedFastProperties = 500 };

    // The registry is process-wide and unlocked: names are interned on the main thread.
    FastPropertyMap* gFastPropertyMap = nullptr;
    const char** gFastPropertyIndexArray = nullptr;
    int gFastPropertyIndexArraySize = 0;
    int gFastPropertyIndexArrayCapacity = 0;
    // Moves in step with gFastPropertyIndexArraySize: each new ordinary name takes one index and
    // one array slot, and that is what lets GetName index the array directly.
    int gFastPropertyFreeIndex = 0;
    StaticInitializedFastProperty gStaticInitializedFastProperties[kMaxStaticInitializedFastProperties];
    int gStaticFastPropertyCount = 0;

    // Stores the pointer without copying the text. Capacity doubles when full, so a fifth name
    // grows the array from 4 to 8 slots; the array may move then, but the names do not.
    void AppendName(const char* copy)
    {
        if (gFastPropertyIndexArraySize == gFastPropertyIndexArrayCapacity)
        {
            gFastPropertyIndexArrayCapacity = gFastPropertyIndexArrayCapacity == 0 ? 1 : gFastPropertyIndexArrayCapacity * 2;
            gFastPropertyIndexArray = static_cast<const char**>(
                ORLIM_REALLOC(kMemShader, gFastPropertyIndexArray, sizeof(const char*) * gFastPropertyIndexArrayCapacity));
        }
        gFastPropertyIndexArray[gFastPropertyIndexArraySize++] = copy;
    }

    // Reflected CRC-32 (the one zlib computes), bit by bit: only animation bindings use it.
    uint32_t Crc32(const char* text)
    {
        uint32_t crc = 0xFFFFFFFFu;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        {
            crc ^= *p;
            // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
            // polynomial is applied exactly when the bit shifted out was 1.
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    }

    RegisterRuntimeInitializeAndCleanup s_CommonPropertyNamesCallbacks(
        Techne::CommonPropertyNames::StaticInitialize, Techne::CommonPropertyNames::StaticCleanup, 0);
}

namespace Techne
{
void FastPropertyName::Init(const char* name)
{
    if (name == nullptr)
    {
        index = -1;
        return;
    }
    if (gFastPropertyMap == nullptr)
    {
        // With the queue full the name is not recorded and the property keeps the index it had.
        if (gStaticFastPropertyCount < kMaxStaticInitializedFastProperties)
            gStaticInitializedFastProperties[gStaticFastPropertyCount++] = StaticInitializedFastProperty{this, name};
        return;
    }
    // A repeated name gets its first index back, which is why comparing indices is enough to
    // compare names.
    FastPropertyMap::iterator found = gFastPropertyMap->find(name);
    if (found != gFastPropertyMap->end())
    {
        index = found->second;
        return;
    }
    const size_t length = std::strlen(name) + 1;
    char* copy = static_cast<char*>(ORLIM_MALLOC(kMemShader, length));
    std::memcpy(copy, name, length);
    // A built-in name uses up no ordinary index and no array slot: vector parameter 5 becomes
    // 0x40000005, and the next ordinary name still continues the count.
    int builtin = 0;
    if (IsVectorBuiltinParam(copy, &builtin))
        index = static_cast<int>(kBuiltinVectorNameBit | static_cast<unsigned>(builtin));
    else if (IsMatrixBuiltinParam(copy, &builtin))
        index = static_cast<int>(kBuiltinMatrixNameBit | static_cast<unsigned>(builtin));
    else if (IsTexEnvBuiltinParam(copy, &builtin))
        index = static_cast<int>(kBuiltinTexEnvNameBits | static_cast<unsigned>(builtin));
    else
    {
        index = gFastPropertyFreeIndex++;
        AppendName(copy);
    }
    // The key has to be the copy, since the map holds only the pointer and the caller's text may
    // go away. Built-in names are stored too, so later lookups skip the three checks.
    gFastPropertyMap->emplace(copy, index);
}

void FastPropertyName::InitBy28BitHash(uint32_t hash)
{
    // Only names already interned can be found; otherwise the result stays -1. Every call hashes
    // the whole map.
    index = -1;
    if (gFastPropertyMap == nullptr)
        return;
    // No early exit: of names sharing a hash, the last in text order wins.
    for (FastPropertyMap::const_iterator it = gFastPropertyMap->begin(); it != gFastPropertyMap->end(); ++it)
    {
        if (GenerateFastPropertyName28BitHash(it->first) == hash)
            index = it->second;
    }
}

const char* FastPropertyName::GetName() const
{
    // The value -1 has both tag bits set, but the tests exclude it, so it falls through to the
    // placeholder at the end.
    if (IsBuiltinTexEnv())
        return GetBuiltinTexEnvParamName(BuiltinIndex());
    if (IsBuiltinMatrix())
        return GetBuiltinMatrixParamName(BuiltinIndex());
    if (IsBuiltinVector())
        return GetBuiltinVectorParamName(BuiltinIndex());
    if (index >= 0 && index < gFastPropertyIndexArraySize)
        return gFastPropertyIndexArray[index];
    return "<noninit>";
}

uint32_t GenerateFastPropertyName28BitHash(const char* name)
{
    // Drops the top four bits: 0x89ABCDEF becomes 0x09ABCDEF.
    return Crc32(name) & 0x0FFFFFFFu;
}

int GetFastPropertyIndexByName(const char* name)
{
    // Once the registry exists, an unknown name is interned here and gets a fresh index rather
    // than -1.
    FastPropertyName property;
    property.Init(name);
    return property.index;
}

namespace CommonPropertyNames
{
void StaticInitialize(void*)
{
    // Must come before the replay below, because Init asks the built-in tables about each name.
    InitializeBuiltinShaderParamNames();
    gFastPropertyMap = ORLIM_NEW(FastPropertyMap, kMemShader)();
    gFastPropertyIndexArray = nullptr;
    gFastPropertyIndexArraySize = 0;
    gFastPropertyIndexArrayCapacity = 0;
    gFastPropertyFreeIndex = 0;
    // The map must already exist here, or Init would put each name back in the queue.
    for (int i = 0; i < gStaticFastPropertyCount; ++i)
        gStaticInitializedFastProperties[i].property->Init(gStaticInitializedFastProperties[i].name);
    gStaticFastPropertyCount = 0;
}

void StaticCleanup(void*)
{
    if (gFastPropertyMap != nullptr)
    {
        // The index array points at the same copies the map owns.
        for (FastPropertyMap::iterator it = gFastPropertyMap->begin(); it != gFastPropertyMap->end(); ++it)
            ORLIM_FREE(kMemShader, const_cast<char*>(it->first));
        ORLIM_DELETE(gFastPropertyMap, kMemShader);
    }
    ORLIM_FREE(kMemShader, gFastPropertyIndexArray);
    gFastPropertyIndexArray = nullptr;
    gFastPropertyIndexArraySize = 0;
    gFastPropertyIndexArrayCapacity = 0;
    gFastPropertyFreeIndex = 0;
    CleanupBuiltinShaderParamNames();
}
}
}
