#pragma once

// Free functions on byte strings. Text is UTF-8 in 8-bit strings; case folding is ASCII
// only ('A'-'Z'), no locale is ever consulted, and hex output is lower case.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern const char kHexToLiteral[17];

inline char ToLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }
inline char ToUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - ('a' - 'A')) : c; }
std::string ToLower(const std::string& text);
std::string ToUpper(const std::string& text);

bool BeginsWith(const char* text, const char* prefix);
bool BeginsWithCaseInsensitive(const char* text, const char* prefix);
bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength);
bool EndsWithCaseInsensitive(const char* text, size_t textLength, const char* suffix, size_t suffixLength);

int StrCmp(const char* a, const char* b);
int StrICmp(const char* a, const char* b);
int StrNICmp(const char* a, const char* b, size_t count);

bool IsStringNumber(const char* text);
bool IsStringNumber(const std::string& text);
int StringToInt(const char* text);
uint64_t StringToUInt64(const char* text);
std::string IntToString(int value);
std::string UnsignedIntToString(unsigned int value);
std::string Int64ToString(long long value);
std::string UnsignedInt64ToString(unsigned long long value);
std::string DoubleToString(double value);
std::string FloatToString(float value, const char* format);
float SimpleStringToFloat(const char* text, int* outCharactersUsed = nullptr);
uint32_t GetNumericVersion(const char* version);

void HexStringToBytes(const char* hex, size_t byteCount, void* output);
void BytesToHexString(const void* data, size_t byteCount, char* output);
std::string BytesToHexString(const void* data, size_t byteCount);
std::string MD5ToString(const unsigned char digest[16]);
std::string SHA1ToString(const unsigned char digest[20]);
std::string FormatBytes(int64_t byteCount);

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string VFormat(const char* format, va_list args);
int VFormatBuffer(char* buffer, int size, const char* format, va_list args);
int VFormatLength(const char* format, va_list args);
// Replaces {0} to {9} by the texts that follow the format, ended by a null pointer.
std::string FormatOrdered(const char* format, ...);

std::string Append(const char* a, const std::string& b);
std::string Append(const char* a, const char* b);
std::string Append(const std::string& a, const char* b);
std::string ConcatWithSeparator(const std::string& a, const std::string& separator, const std::string& b);
std::string Trim(const std::string& text, const std::string& characters);

// Appends the non-empty pieces; maxParts of 0 or below means no limit, and the last
// allowed piece takes the rest of the text.
void Split(const std::string& text, char separator, std::vector<std::string>& parts, int maxParts = 0);
void Split(const std::string& text, const char* separators, std::vector<std::string>& parts, int maxParts = 0);

void EncodeStringWithNewlines(std::string& text);
void DecodeStringWithNewlines(std::string& text);

// Bridge to the platform's strings. The caller releases the created string.
struct OrlimCFString;
typedef const OrlimCFString* CFStringRef;
CFStringRef StringToCFString(const std::string& text);
// Empty for a null string or when the conversion fails.
std::string CFStringToString(CFStringRef string);

void XORCrypt(const unsigned char* key, size_t keyLength, const unsigned char* input, size_t length, unsigned char* output);
void XOREncryptToHexString(const std::string& key, const std::string& text, std::string& output);
void XORDecryptFromHexString(const std::string& key, const std::string& hex, std::string& output);
