#pragma once

// Names for transitions, clips and name tables.

#include <string>
#include "Runtime/Animation/TableOfStrings.h"

// "Source -> Destination"; an empty source is the entry, an empty destination the exit.
std::string BuildTransitionName(const std::string& source, const std::string& destination);
// The last component of a path written with either kind of separator; NoExt drops its extension.
std::string FileName(const std::string& path);
std::string FileNameNoExt(const std::string& path);
// The text stored for the id, or the empty string.
std::string FindString(const TOSVector& tos, uint32_t id);
