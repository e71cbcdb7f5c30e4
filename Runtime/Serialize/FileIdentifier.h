#pragma once

// How a serialized file names a file it refers to: its path, its kind and its GUID.

#include <string>
#include "Runtime/Utilities/OrlimGUID.h"

struct FileIdentifier
{
    std::string pathName;
    int type = 0;
    OrlimGUID guid;
};
