/*
 * Implements the string calls on a reference-counted array of UTF-16 units. Text is checked and
 * converted once, at creation, and converted back on each read. Creation hands out the first
 * reference, and the release that drops the last one deletes the object. The units do not change
 * after creation, so only the count needs to be atomic.
 */
#include "PlatformLayer/CoreFoundation/CFString.h"
#include <atomic>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/UTF8.h"

struct OrlimCFString
{
    OrlimCFString() : m_RetainCount(1), m_Units(kMemString) {}

    // Mutable because callers hold const references, yet retain and release must change the count.
    mutable std::atomic<int32_t> m_RetainCount;
    dynamic_array<UTF16, 2> m_Units;
};

namespace
{
OrlimCFString* MutableString(CFTypeRef object)
{
    return const_cast<OrlimCFString*>(static_cast<const OrlimCFString*>(object));
}
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* text, CFStringEncoding encoding)
{
    if (text == nullptr)
        return nullptr;
    size_t length = strlen(text);
    if (encoding == kCFStringEncodingASCII)
    {
        // ASCII is held to seven bits here, as the UTF-8 conversion below would accept valid
        // longer sequences.
        for (size_t i = 0; i < length; ++i)
            if (static_cast<unsigned char>(text[i]) > 0x7F)
                return nullptr;
    }
    else if (encoding != kCFStringEncodingUTF8)
        return nullptr;

    OrlimCFString* string = ORLIM_NEW(OrlimCFString, kMemString)();
    // UTF-8 gives at most one unit per byte, so the byte count is room enough: "caf\xC3\xA9"
    // reserves five units and is cut to four below.
    string->m_Units.resize_uninitialized(length);
    const UTF8* source = reinterpret_cast<const UTF8*>(text);
    UTF16* target = string->m_Units.data();
    ConversionResult result = ConvertUTF8toUTF16(&source, source + length, &target, target + length, strictConversion);
    if (result != conversionOK)
    {
        // Nobody else has seen the object yet, so it is deleted directly, whatever its count.
        ORLIM_DELETE(string, kMemString);
        return nullptr;
    }
    string->m_Units.resize_uninitialized(size_t(target - string->m_Units.data()));
    return string;
}

CFIndex CFStringGetLength(CFStringRef string)
{
    return string ? CFIndex(string->m_Units.size()) : 0;
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding)
{
    switch (encoding)
    {
        case kCFStringEncodingASCII: return length;
        case kCFStringEncodingUTF8: return length * 3; // a pair of units takes four bytes, a single one at most three
        default: return kCFNotFound;
    }
}

Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding)
{
    if (string == nullptr || buffer == nullptr || bufferSize < 1)
        return false;
    const UTF16* source = string->m_Units.data();
    const UTF16* end = source + string->m_Units.size();
    if (encoding == kCFStringEncodingASCII)
    {
        // Equality fails too, because the terminator needs a byte: three units need a buffer of
        // four.
        if (CFIndex(string->m_Units.size()) >= bufferSize)
            return false;
        for (const UTF16* unit = source; unit != end; ++unit)
        {
            if (*unit > 0x7F)
                return false;
            *buffer++ = char(*unit);
        }
        *buffer = '\0';
        return true;
    }
    if (encoding != kCFStringEncodingUTF8)
        return false;
    UTF8* target = reinterpret_cast<UTF8*>(buffer);
    // One byte stays free for the terminator.
    if (ConvertUTF16toUTF8(&source, end, &target, target + bufferSize - 1, strictConversion) != conversionOK)
        return false;
    *target = '\0';
    return true;
}

CFTypeRef CFRetain(CFTypeRef object)
{
    if (object != nullptr)
        MutableString(object)->m_RetainCount.fetch_add(1, std::memory_order_relaxed);
    return object;
}

void CFRelease(CFTypeRef object)
{
    if (object == nullptr)
        return;
    OrlimCFString* string = MutableString(object);
    // fetch_sub returns the count before the subtraction, so 1 marks the last reference. The
    // acquire-release order makes the other threads' earlier use of the object visible before it
    // is deleted.
    if (string->m_RetainCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ORLIM_DELETE(string, kMemString);
}
