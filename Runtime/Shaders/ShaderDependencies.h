#pragma once

// The shaders a shader's source names (fallbacks, used passes, dependency
// statements), in the order they were first resolved.

#include <vector>
#include "Runtime/BaseClasses/PPtr.h"

class Shader;
typedef std::vector<PPtr<Shader> > ShaderDependencies;
