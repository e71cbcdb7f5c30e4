/*
 * Hashes a text's bytes into its id and keeps the first text entered under that id.
 */
#include "Runtime/Animation/TableOfStrings.h"

#include "Runtime/kinetra/generic/crc32.h"

uint32_t ProccessString(TOSVector& tos, const std::string& text)
{
    const uint32_t id = kinetra::ComputeCRC32(text.data(), text.size());
    tos.emplace(id, text);
    return id;
}
