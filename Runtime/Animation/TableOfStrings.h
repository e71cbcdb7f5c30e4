#pragma once

// A table of strings: the CRC-32 id of a path or name mapped to its text, kept by
// avatars and controllers so that ids can be named again.

#include <cstdint>
#include <map>
#include <string>

typedef std::map<uint32_t, std::string> TOSVector;

// The id of the text, entered with the text when the table lacks it.
uint32_t ProccessString(TOSVector& tos, const std::string& text);
