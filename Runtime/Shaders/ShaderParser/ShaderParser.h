#pragma once

// The entry of the shader language front end: source text to parse tree.

#include <cstddef>
#include "Runtime/Shaders/ShaderDependencies.h"

class ShaderErrors;

namespace Techne
{
struct ParserShader;
class IntShader;

// A new parse tree owned by the caller, or null when the text did not parse; the
// reasons are in the error collection. Only one parse runs at a time.
ParserShader* PreParseShader(const char* text, size_t length, int rendererType, ShaderErrors& errors);

// Source text to a runtime shader owned by the caller, or null. The parse tree comes
// back through outTree whenever one was made (also with a null result) and is the
// caller's to destroy. Names the source refers to resolve through the dependencies
// (baked) or the shader name registry.
IntShader* ParseShader(const char* text, size_t length, ShaderDependencies& dependencies, bool baked, ParserShader** outTree,
                       ShaderErrors& errors, int rendererType, Shader* owner);
}
