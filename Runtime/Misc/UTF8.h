#pragma once

// Conversion between UTF-8 and UTF-16 (host byte order), after the reference conversion
// code published with the Unicode standard: the same tables and result codes.

#include <cstdint>
#include <string>
#include "Runtime/Utilities/dynamic_array.h"

typedef uint32_t UTF32;
typedef uint16_t UTF16;
typedef uint8_t UTF8;

enum ConversionResult
{
    conversionOK = 0,    // all input converted
    sourceExhausted = 1, // the input ends inside a multi-byte sequence
    targetExhausted = 2, // the output has no room
    sourceIllegal = 3,   // the input is illegal
};

enum ConversionFlags
{
    strictConversion = 0,
    lenientConversion = 1,
};

// Both cursors are advanced to where the conversion stopped.
ConversionResult ConvertUTF8toUTF16(const UTF8** sourceStart, const UTF8* sourceEnd, UTF16** targetStart, UTF16* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF16toUTF8(const UTF16** sourceStart, const UTF16* sourceEnd, UTF8** targetStart, UTF8* targetEnd, ConversionFlags flags);

// Lenient wrappers. Input that ends inside a sequence converts what comes before it and
// succeeds; only illegal input fails, with an empty result.
bool ConvertUTF8toUTF16(const char* source, int byteLength, UTF16* output, int& outUnitCount); // output: byteLength units
bool ConvertUTF8toUTF16(const std::string& source, dynamic_array<UTF16, 2>& output);
bool ConvertUTF16toUTF8(const UTF16* source, int unitCount, char* output, int& outByteCount);  // output: 4 * unitCount bytes
bool ConvertUTF16toUTF8(const dynamic_array<UTF16, 2>& source, std::string& output);
bool ConvertUTF16toUTF8(const UTF16* source, int unitCount, std::string& output);
bool ConvertUTF16toUTF8(UTF16 unit, std::string& output);

bool IsStringValidUTF8(const char* text, int byteLength);
