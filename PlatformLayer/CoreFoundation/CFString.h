#pragma once

// The CoreFoundation string calls the engine makes, kept in UTF-16 units as the
// platform keeps them. Objects are reference counted: a create or a retain is
// balanced by one release.

#include <cstdint>

typedef long CFIndex;
typedef unsigned char Boolean;
typedef uint32_t CFStringEncoding;
typedef const void* CFTypeRef;
struct OrlimCFAllocator;
typedef const OrlimCFAllocator* CFAllocatorRef;
struct OrlimCFString;
typedef const OrlimCFString* CFStringRef;

const CFAllocatorRef kCFAllocatorDefault = nullptr;
const CFIndex kCFNotFound = -1;

enum : CFStringEncoding
{
    kCFStringEncodingASCII = 0x0600,
    kCFStringEncodingUTF8 = 0x08000100,
};

// Null when the bytes are not valid in the encoding.
CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char* text, CFStringEncoding encoding);
// The length in UTF-16 units.
CFIndex CFStringGetLength(CFStringRef string);
// Bytes that length units can take in the encoding, without the terminator; kCFNotFound for an unknown encoding.
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);
// False when the text with its terminator does not fit or cannot be written in the encoding.
Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);

CFTypeRef CFRetain(CFTypeRef object);
void CFRelease(CFTypeRef object);
