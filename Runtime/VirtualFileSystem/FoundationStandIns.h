#pragma once

// The path functions the file system needs, now that the real ones exist.

#include <cstdint>
#include <cstring>
#include <string>
#include "Runtime/Utilities/PathNameUtility.h"
