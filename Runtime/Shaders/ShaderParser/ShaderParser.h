#pragma once

// The entry of the shader language front end: source text to parse tree.

#include <cstddef>

class ShaderErrors;

namespace Techne
{
struct ParserShader;

// A new parse tree owned by the caller, or null when the text did not parse; the
// reasons are in the error collection. Only one parse runs at a time.
ParserShader* PreParseShader(const char* text, size_t length, int rendererType, ShaderErrors& errors);
}
