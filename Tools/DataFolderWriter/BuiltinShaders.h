#pragma once

// The engine's own shaders, written in the shader language with GLSL programs for
// the legacy OpenGL device, and their place in the built-in resources file.

#include <string>
#include <vector>

class BuiltinResourcesWriter;
class Object;

struct BuiltinShaderSource
{
    const char* resourceName;   // the built-in table's name, "Internal-ErrorShader.shader"
    std::string source;
};

// One entry per shader row of the built-in table.
const std::vector<BuiltinShaderSource>& GetBuiltinShaderSources();

// Adds a shader asset of every source to the writer, made into outMade (the caller
// destroys them once written); false when the table lacks one.
bool AddBuiltinShaders(BuiltinResourcesWriter& writer, std::vector<Object*>& outMade, bool legacyProgramsOnly = false);

// The built-in resources file of an application holding the built-in shaders.
// With legacyProgramsOnly the shaders carry the legacy device's programs alone, as the
// resources of a build for that device alone do. With withSkin the file must hold the
// default GUI skin, which needs the managed runtime with the engine assembly loaded:
// without them nothing is written and the call fails.
bool WriteBuiltinResources(const std::string& contentsFolder, bool legacyProgramsOnly = false, bool withSkin = false);
