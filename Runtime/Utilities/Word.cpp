#include "Runtime/Utilities/Word.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "PlatformLayer/CoreFoundation/CFString.h"
#include "Runtime/Allocator/MemoryMacros.h"

const char kHexToLiteral[17] = "0123456789abcdef";

namespace
{
inline unsigned char Fold(char c) { return static_cast<unsigned char>(ToLower(c)); }

// Both cases accepted; anything else reads as 0 so that unchecked input stays in range.
inline int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// The number-to-text functions print through a 255-byte buffer.
template<typename Value>
std::string PrintNumber(const char* format, Value value)
{
    char buffer[255];
    snprintf(buffer, sizeof(buffer), format, value);
    return buffer;
}

bool IsStringNumber(const char* text, size_t length)
{
    bool sawDigit = false;
    bool sawDecimalMark = false;
    for (size_t i = 0; i < length; ++i)
    {
        char c = text[i];
        if (c >= '0' && c <= '9')
            sawDigit = true;
        else if ((c == '+' || c == '-') && i == 0)
            continue;
        else if ((c == '.' || c == ',') && !sawDecimalMark)
            sawDecimalMark = true;
        else
            return false;
    }
    return sawDigit;
}

template<typename IsSeparator>
void SplitAt(const std::string& text, IsSeparator isSeparator, std::vector<std::string>& parts, int maxParts)
{
    size_t position = 0;
    int remaining = maxParts;
    while (remaining != 1)
    {
        size_t separator = position;
        while (separator < text.size() && !isSeparator(text[separator]))
            ++separator;
        if (separator >= text.size())
            break;
        if (separator > position)
        {
            parts.push_back(text.substr(position, separator - position));
            --remaining;
        }
        position = separator + 1;
    }
    if (position < text.size())
        parts.push_back(text.substr(position));
}
}

std::string ToLower(const std::string& text)
{
    std::string result(text);
    for (char& c : result)
        c = ToLower(c);
    return result;
}

std::string ToUpper(const std::string& text)
{
    std::string result(text);
    for (char& c : result)
        c = ToUpper(c);
    return result;
}

bool BeginsWith(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix)
        if (*text != *prefix)
            return false;
    return true;
}

bool BeginsWithCaseInsensitive(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix)
        if (Fold(*text) != Fold(*prefix))
            return false;
    return true;
}

bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    if (textLength < suffixLength)
        return false;
    return memcmp(text + textLength - suffixLength, suffix, suffixLength) == 0;
}

bool EndsWithCaseInsensitive(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    if (textLength < suffixLength)
        return false;
    const char* tail = text + textLength - suffixLength;
    for (size_t i = 0; i < suffixLength; ++i)
        if (Fold(tail[i]) != Fold(suffix[i]))
            return false;
    return true;
}

int StrCmp(const char* a, const char* b)
{
    for (; *a && *a == *b; ++a, ++b)
    {
    }
    return int(static_cast<unsigned char>(*a)) - int(static_cast<unsigned char>(*b));
}

int StrICmp(const char* a, const char* b)
{
    for (; *a && Fold(*a) == Fold(*b); ++a, ++b)
    {
    }
    return int(Fold(*a)) - int(Fold(*b));
}

int StrNICmp(const char* a, const char* b, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        int difference = int(Fold(a[i])) - int(Fold(b[i]));
        if (difference != 0 || a[i] == 0)
            return difference;
    }
    return 0;
}

bool IsStringNumber(const char* text) { return IsStringNumber(text, strlen(text)); }
bool IsStringNumber(const std::string& text) { return IsStringNumber(text.data(), text.size()); }

// The system library's conversion, as atoi is; the cast wraps out-of-range values as atoi does here.
int StringToInt(const char* text) { return static_cast<int>(strtol(text, nullptr, 10)); }
uint64_t StringToUInt64(const char* text) { return strtoull(text, nullptr, 10); }

std::string IntToString(int value) { return PrintNumber("%i", value); }
std::string UnsignedIntToString(unsigned int value) { return PrintNumber("%u", value); }
std::string Int64ToString(long long value) { return PrintNumber("%lli", value); }
std::string UnsignedInt64ToString(unsigned long long value) { return PrintNumber("%llu", value); }
std::string DoubleToString(double value) { return PrintNumber("%f", value); }

std::string FloatToString(float value, const char* format)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Infinity" : "Infinity";
    char buffer[255];
    snprintf(buffer, sizeof(buffer), format, value);
    return buffer;
}

float SimpleStringToFloat(const char* text, int* outCharactersUsed)
{
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    double value = 0.0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10.0 + (*p - '0');
    if (*p == '.')
    {
        ++p;
        double weight = 0.1;
        for (; *p >= '0' && *p <= '9'; ++p)
        {
            value += (*p - '0') * weight;
            weight *= 0.1;
        }
    }
    if (outCharactersUsed)
        *outCharactersUsed = int(p - text);
    return float(negative ? -value : value);
}

uint32_t GetNumericVersion(const char* version)
{
    const char* p = version;
    if (*p == 0)
        return 0;

    // Digits are not validated; each field is masked so that a stray byte stays in its nibble.
    uint32_t majorTens = 0;
    uint32_t majorUnits = uint32_t(*p++ - '0') & 0xF;
    if (*p >= '0' && *p <= '8')
    {
        majorTens = majorUnits;
        majorUnits = uint32_t(*p++ - '0') & 0xF;
    }

    uint32_t minor = 0, build = 0, stage = 8, stageNumber = 0;
    bool ended = false;
    if (*p == '.')
    {
        if (*++p == 0)
            ended = true;
        else
        {
            minor = uint32_t(*p++ - '0') & 0xF;
            if (*p == '.')
            {
                if (*++p == 0)
                    ended = true;
                else
                    build = uint32_t(*p++ - '0') & 0xF;
            }
        }
    }

    if (!ended && *p != 0)
    {
        switch (*p++)
        {
            case 'a': case 'A': stage = 4; break;
            case 'b': case 'B': stage = 6; break;
            case 'd': case 'D': stage = 2; break;
            case 'f': case 'F': stage = 8; break;
            case 'r': case 'R': stage = 8; break;
            case 'p': case 'P': stage = 10; break;
            default: stage = 0; break;
        }
        int number = 0;
        for (int i = 0; i < 3 && *p; ++i, ++p)
            number = number * 10 + (*p - '0');
        stageNumber = ((uint32_t(number / 100) & 0xF) << 8) | ((uint32_t(number / 10 % 10) & 0xF) << 4) | (uint32_t(number % 10) & 0xF);
    }

    return (majorTens << 28) | (majorUnits << 24) | (minor << 20) | (build << 16) | (stage << 12) | stageNumber;
}

void HexStringToBytes(const char* hex, size_t byteCount, void* output)
{
    unsigned char* out = static_cast<unsigned char*>(output);
    for (size_t i = 0; i < byteCount; ++i)
        out[i] = static_cast<unsigned char>((HexDigitValue(hex[2 * i]) << 4) | HexDigitValue(hex[2 * i + 1]));
}

void BytesToHexString(const void* data, size_t byteCount, char* output)
{
    const unsigned char* in = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < byteCount; ++i)
    {
        output[2 * i] = kHexToLiteral[in[i] >> 4];
        output[2 * i + 1] = kHexToLiteral[in[i] & 0xF];
    }
}

std::string BytesToHexString(const void* data, size_t byteCount)
{
    std::string result(byteCount * 2, '\0');
    BytesToHexString(data, byteCount, result.data());
    return result;
}

std::string MD5ToString(const unsigned char digest[16]) { return BytesToHexString(digest, 16); }
std::string SHA1ToString(const unsigned char digest[20]) { return BytesToHexString(digest, 20); }

std::string FormatBytes(int64_t byteCount)
{
    if (byteCount < 0)
        return "Unknown";
    if (byteCount < 512)
        return Format("%lld B", (long long)byteCount);
    if (byteCount < 0x80000)
        return Format("%01.1f KB", byteCount / 1024.0);
    if (byteCount < 0x20000000)
        return Format("%01.1f MB", (byteCount / 1024) / 1024.0);
    return Format("%01.2f GB", (byteCount / 1048576) / 1024.0);
}

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = VFormat(format, args);
    va_end(args);
    return result;
}

// Results longer than the buffer are cut without notice.
std::string VFormat(const char* format, va_list args)
{
    char buffer[10240];
    vsnprintf(buffer, sizeof(buffer), format, args);
    return buffer;
}

int VFormatBuffer(char* buffer, int size, const char* format, va_list args)
{
    return vsnprintf(buffer, size_t(size), format, args);
}

int VFormatLength(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    return length < 0 ? -1 : length;
}

std::string FormatOrdered(const char* format, ...)
{
    const char* texts[10];
    size_t textLengths[10];
    int count = 0;
    size_t totalLength = strlen(format);
    va_list args;
    va_start(args, format);
    while (count < 10)
    {
        const char* text = va_arg(args, const char*);
        if (text == nullptr)
            break;
        texts[count] = text;
        textLengths[count] = strlen(text);
        totalLength += textLengths[count];
        ++count;
    }
    va_end(args);

    if (count == 0)
        return format;

    // Built straight into the result: a placeholder may repeat, so the output can outgrow
    // the length of the format and the texts together.
    std::string result;
    result.reserve(totalLength);
    for (const char* p = format; *p;)
    {
        if (p[0] == '{' && p[1] == '{')
        {
            result += '{';
            p += 2;
        }
        else if (p[0] == '}' && p[1] == '}')
        {
            result += '}';
            p += 2;
        }
        else if (p[0] == '{')
        {
            if (p[1] >= '0' && p[1] <= '9' && p[1] - '0' < count)
                result.append(texts[p[1] - '0'], textLengths[p[1] - '0']);
            const char* close = strchr(p + 1, '}');
            if (close == nullptr)
                break;
            p = close + 1;
        }
        else
            result += *p++;
    }
    return result;
}

std::string Append(const char* a, const std::string& b)
{
    size_t length = strlen(a);
    std::string result;
    result.reserve(length + b.size());
    result.append(a, length);
    result.append(b);
    return result;
}

std::string Append(const char* a, const char* b)
{
    size_t lengthA = strlen(a), lengthB = strlen(b);
    std::string result;
    result.reserve(lengthA + lengthB);
    result.append(a, lengthA);
    result.append(b, lengthB);
    return result;
}

std::string Append(const std::string& a, const char* b)
{
    size_t length = strlen(b);
    std::string result;
    result.reserve(a.size() + length);
    result.append(a);
    result.append(b, length);
    return result;
}

std::string ConcatWithSeparator(const std::string& a, const std::string& separator, const std::string& b)
{
    std::string result;
    result.reserve(a.size() + separator.size() + b.size());
    result += a;
    if (!a.empty() && !b.empty())
        result += separator;
    result += b;
    return result;
}

std::string Trim(const std::string& text, const std::string& characters)
{
    size_t first = text.find_first_not_of(characters);
    if (first == std::string::npos)
        return std::string();
    size_t last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

void Split(const std::string& text, char separator, std::vector<std::string>& parts, int maxParts)
{
    SplitAt(text, [separator](char c) { return c == separator; }, parts, maxParts);
}

void Split(const std::string& text, const char* separators, std::vector<std::string>& parts, int maxParts)
{
    SplitAt(text, [separators](char c) { return c != 0 && strchr(separators, c) != nullptr; }, parts, maxParts);
}

void EncodeStringWithNewlines(std::string& text)
{
    if (text.find_first_of("\\\r\n") == std::string::npos)
        return;
    std::string encoded;
    encoded.reserve(text.size() + text.size() / 16);
    for (char c : text)
    {
        switch (c)
        {
            case '\\': encoded += "\\\\"; break;
            case '\r': encoded += "\\r"; break;
            case '\n': encoded += "\\n"; break;
            default: encoded += c; break;
        }
    }
    text.swap(encoded);
}

void DecodeStringWithNewlines(std::string& text)
{
    std::string decoded;
    decoded.reserve(text.size());
    size_t i = 0;
    while (i < text.size())
    {
        size_t backslash = text.find('\\', i);
        if (backslash == std::string::npos || backslash + 1 >= text.size())
        {
            decoded.append(text, i, std::string::npos);
            break;
        }
        decoded.append(text, i, backslash - i);
        char next = text[backslash + 1];
        switch (next)
        {
            case '\\': decoded += '\\'; break;
            case 'n': decoded += '\n'; break;
            case 'r': decoded += '\r'; break;
            case '\0': decoded += '\\'; decoded += '\0'; break;
            default: decoded += next; break;
        }
        i = backslash + 2;
    }
    if (decoded.size() != text.size())
        text.swap(decoded);
}

CFStringRef StringToCFString(const std::string& text)
{
    return CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8);
}

std::string CFStringToString(CFStringRef string)
{
    if (string == nullptr)
        return std::string();
    CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
    // Temporary buffers come from the stack while they fit with their alignment slack.
    const CFIndex kStackLimit = 1999 - 15;
    char stackBuffer[kStackLimit];
    char* buffer = size <= kStackLimit ? stackBuffer : static_cast<char*>(ORLIM_MALLOC(kMemTempAlloc, size_t(size)));
    std::string result;
    if (CFStringGetCString(string, buffer, size, kCFStringEncodingUTF8))
        result = buffer;
    if (buffer != stackBuffer)
        ORLIM_FREE(kMemTempAlloc, buffer);
    return result;
}

// An empty key is read as a key of one zero byte rather than dividing by its length.
void XORCrypt(const unsigned char* key, size_t keyLength, const unsigned char* input, size_t length, unsigned char* output)
{
    for (size_t i = 0; i < length; ++i)
    {
        unsigned char keyByte = keyLength ? key[i % keyLength] : 0;
        output[i] = static_cast<unsigned char>((keyByte + i) & 0xFF) ^ input[i];
    }
}

void XOREncryptToHexString(const std::string& key, const std::string& text, std::string& output)
{
    std::string bytes(text.size(), '\0');
    XORCrypt(reinterpret_cast<const unsigned char*>(key.data()), key.size(),
             reinterpret_cast<const unsigned char*>(text.data()), text.size(),
             reinterpret_cast<unsigned char*>(bytes.data()));
    output = BytesToHexString(bytes.data(), bytes.size());
}

void XORDecryptFromHexString(const std::string& key, const std::string& hex, std::string& output)
{
    std::string bytes(hex.size() / 2, '\0');
    HexStringToBytes(hex.data(), bytes.size(), bytes.data());
    output.resize(bytes.size());
    XORCrypt(reinterpret_cast<const unsigned char*>(key.data()), key.size(),
             reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
             reinterpret_cast<unsigned char*>(output.data()));
}
