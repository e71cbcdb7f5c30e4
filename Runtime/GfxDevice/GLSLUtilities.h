#pragma once

#include <string>

namespace glsl
{
// The bodies of every "#ifdef <define>" block of the source, concatenated; rest (when
// given) receives the source without those blocks.
std::string ExtractDefineBlock(const std::string& defineName, const std::string& source, std::string* outRemainderShader);
}
