/*
 * Fills, copies and frees 16-bit strings, with the owns flag deciding whether the buffer is freed.
 * The Init functions set the fields without looking at old ones, so they suit constructors;
 * CopyString, BorrowString and TakeOverPreAllocatedUTF16Bytes free the old buffer first. Owned
 * buffers are released under kMemUTF16String, so one handed in must come from AllocateUTF16Memory.
 */
#include "Runtime/TextRendering/UTF16String.h"

#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/UTF8.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"

namespace
{
// A UTF-8 sequence never yields more units than it has bytes, so 2 bytes per input byte
// always suffice; the buffer is not shrunk afterwards.
bool ConvertToNewBuffer(const char* utf8, uint16_t*& outText, int32_t& outLength)
{
    const int byteCount = utf8 ? int(strlen(utf8)) : 0;
    outText = nullptr;
    outLength = 0;
    if (byteCount == 0)
        return false;
    // A 3-byte character gets 6 bytes and fills one unit; a 4-byte one gets 8 bytes and fills two.
    outText = AllocateUTF16Memory(byteCount * 2);
    int units = 0;
    // A failed conversion gives length 0 but still returns true, so the allocated buffer has an
    // owner to free it.
    if (!ConvertUTF8toUTF16(utf8, byteCount, reinterpret_cast<UTF16*>(outText), units))
        units = 0;
    outLength = units;
    return true;
}
}

extern "C" uint16_t* AllocateUTF16Memory(int byteCount)
{
    return static_cast<uint16_t*>(ORLIM_MALLOC_ALIGNED(kMemUTF16String, size_t(byteCount), 16));
}

extern "C" void UTF16String_TakeOverPreAllocatedUTF16Bytes(UTF16String* string, uint16_t* buffer, int count)
{
    string->TakeOverPreAllocatedUTF16Bytes(buffer, count);
}

UTF16String::UTF16String(MonoString* string)
{
    InitBorrowed(string);
}

UTF16String::UTF16String(const char* utf8)
{
    InitFromCharPointer(utf8);
}

UTF16String::UTF16String(const UTF16String& other)
{
    InitCopy(other);
}

UTF16String::~UTF16String()
{
    FreeOwnBuffer();
}

void UTF16String::FreeOwnBuffer()
{
    // Both tests matter: UTF8ToUTF16String with null or empty input leaves owns set and text null.
    if (owns && text)
        ORLIM_FREE(kMemUTF16String, text);
    text = nullptr;
    length = 0;
    owns = false;
}

void UTF16String::InitBorrowed(MonoString* string)
{
    text = nullptr;
    length = 0;
    owns = false;
    if (string == nullptr || mono_string_length(string) <= 0)
        return;
    // Points into the script string itself, so it is valid only while that string lives; owns
    // stays false.
    text = reinterpret_cast<uint16_t*>(mono_string_chars(string));
    length = mono_string_length(string);
}

void UTF16String::InitCopy(const UTF16String& other)
{
    text = nullptr;
    length = 0;
    owns = false;
    if (other.length == 0)
        return;
    // The copy owns its buffer even when the source only borrowed its characters.
    text = AllocateUTF16Memory(other.length * 2);
    memcpy(text, other.text, size_t(other.length) * 2);
    length = other.length;
    owns = true;
}

void UTF16String::InitFromCharPointer(const char* utf8)
{
    owns = ConvertToNewBuffer(utf8, text, length);
}

void UTF16String::CopyString(const UTF16String& other)
{
    FreeOwnBuffer();
    InitCopy(other);
}

void UTF16String::BorrowString(MonoString* string)
{
    FreeOwnBuffer();
    InitBorrowed(string);
}

// Here count is in 16-bit units, while AllocateUTF16Memory takes bytes.
void UTF16String::TakeOverPreAllocatedUTF16Bytes(uint16_t* buffer, int count)
{
    FreeOwnBuffer();
    text = buffer;
    length = count;
    owns = true;
}

MonoString* UTF16String::GetScriptingString() const
{
    // An empty string comes back as null, not as an empty script string.
    if (length == 0 || text == nullptr)
        return nullptr;
    // The units carry no terminator, so a temporary copy adds one: length 3 takes 8 bytes.
    uint16_t* terminated = static_cast<uint16_t*>(ORLIM_MALLOC(kMemUTF16String, (size_t(length) + 1) * 2));
    memcpy(terminated, text, size_t(length) * 2);
    terminated[length] = 0;
    MonoString* result = MonoStringNewUTF16(reinterpret_cast<const char16_t*>(terminated));
    ORLIM_FREE(kMemUTF16String, terminated);
    return result;
}

void UTF8ToUTF16String(const char* utf8, UTF16String& target)
{
    uint16_t* buffer = nullptr;
    int32_t length = 0;
    ConvertToNewBuffer(utf8, buffer, length);
    target.TakeOverPreAllocatedUTF16Bytes(buffer, length);
}
