#pragma once

// The built-in default font "Arial.ttf": a dynamic font embedding an installed,
// metric-compatible face, with its atlas texture and its material on "Font.shader".

#include <string>
#include <vector>

class BuiltinResourcesWriter;
class Object;
class Shader;

// Where the embedded face is read from (Debian's fonts-liberation2).
extern const char* const kBuiltinFontFile;

// Adds the font, texture and material rows of "Arial.ttf"; the objects go into outMade
// for the caller to destroy once written. False when the face file cannot be read.
bool AddBuiltinFont(BuiltinResourcesWriter& writer, Shader* fontShader, std::vector<Object*>& outMade);
