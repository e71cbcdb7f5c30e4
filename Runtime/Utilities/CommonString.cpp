/*
 * Defines the common string buffer and the pointers into it, all generated from the one list in
 * the header. Text, lengths and offsets therefore stay in step, and the static assertions stop the
 * build if the count or total size changes.
 */
#include "Runtime/Utilities/CommonString.h"

#include <cstddef>

namespace Orlim
{
namespace CommonString
{
    // The literal's own terminator is the NUL of the final, empty string.
#define ORLIM_COMMON_STRING_TEXT(identifier, text) text "\0"
    // Adjacent literals join into one, with a NUL after each name.
    const char gStringBuffer[kBufferSize] = ORLIM_COMMON_STRINGS(ORLIM_COMMON_STRING_TEXT);
#undef ORLIM_COMMON_STRING_TEXT

    const char* const BufferBegin = gStringBuffer;
    const char* const BufferEnd = gStringBuffer + kBufferSize;

namespace
{
    // Offsets follow from the list itself: each string starts after the NULs of all before it.
    enum CommonStringIndex
    {
#define ORLIM_COMMON_STRING_INDEX(identifier, text) kIndex_##identifier,
        ORLIM_COMMON_STRINGS(ORLIM_COMMON_STRING_INDEX)
#undef ORLIM_COMMON_STRING_INDEX
        kIndexEmpty
    };

    // The closing 0 is the length of the empty string.
    constexpr size_t kLengths[] = {
#define ORLIM_COMMON_STRING_LENGTH(identifier, text) sizeof(text) - 1,
        ORLIM_COMMON_STRINGS(ORLIM_COMMON_STRING_LENGTH)
#undef ORLIM_COMMON_STRING_LENGTH
        0
    };

    // Adds up each earlier length plus its NUL: "AABB" is at 0, "AnimationClip" at 5 and
    // "AnimationCurve" at 19.
    constexpr size_t OffsetOf(int index)
    {
        size_t offset = 0;
        for (int i = 0; i < index; ++i)
            offset += kLengths[i] + 1;
        return offset;
    }

    static_assert(kIndexEmpty == 99, "the buffer holds 99 names and the empty string");
    // Puts the empty string at offset 1042, its single NUL being the last byte.
    static_assert(OffsetOf(kIndexEmpty) + 1 == kBufferSize, "the buffer size follows from its strings");
}

#define ORLIM_DEFINE_COMMON_STRING(identifier, text) \
    const char* const gLiteral_##identifier = gStringBuffer + OffsetOf(kIndex_##identifier);
    ORLIM_COMMON_STRINGS(ORLIM_DEFINE_COMMON_STRING)
#undef ORLIM_DEFINE_COMMON_STRING
    const char* const gLiteralEmpty = gStringBuffer + OffsetOf(kIndexEmpty);
}
}
