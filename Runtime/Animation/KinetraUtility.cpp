/*
 * Builds display names and looks up stored text; paths are brought to one separator before they
 * are split.
 */
#include "Runtime/Animation/KinetraUtility.h"

#include <algorithm>
#include "Runtime/Utilities/PathNameUtility.h"

std::string BuildTransitionName(const std::string& source, const std::string& destination)
{
    return (source.empty() ? std::string("Entry") : source) + " -> " + (destination.empty() ? std::string("Exit") : destination);
}

std::string FileName(const std::string& path)
{
    std::string copy = path;
    // Done first, so that "a\b/c.anim" splits at both separators and gives "c.anim".
    std::replace(copy.begin(), copy.end(), '\\', '/');
    return GetLastPathNameComponent(StandardizePathName(copy));
}

std::string FileNameNoExt(const std::string& path)
{
    return DeletePathNameExtension(FileName(path));
}

std::string FindString(const TOSVector& tos, uint32_t id)
{
    // An unknown id and an id stored with empty text look the same to the caller.
    TOSVector::const_iterator it = tos.find(id);
    return it != tos.end() ? it->second : std::string();
}
