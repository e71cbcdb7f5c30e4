#pragma once

// The built-in default font "Arial.ttf": a dynamic font embedding an installed,
// metric-compatible face, with its atlas texture and its material on "Font.shader"; and
// the pieces any written dynamic font that embeds a face is made of.

#include <string>
#include <vector>
#include "Tools/DataFolderWriter/TextureWriter.h"

class BuiltinResourcesWriter;
class Object;
class Shader;
class Texture2D;
namespace Orlim { class Material; }
namespace TextRenderingPrivate { class Font; }

// The bytes of the face file; empty when it cannot be read.
std::vector<char> ReadFontFace(const char* path);
// The stand-in atlas a dynamic font is stored with: the font makes its atlas anew when it
// wakes up.
TextureDescription DynamicFontAtlasStandIn(const std::string& name);
// Makes the font a dynamic one of the name and size over the embedded face, drawn with the
// material (whose saved "_MainTex" becomes the texture) into the texture.
void SetUpEmbeddedFont(TextRenderingPrivate::Font& font, const char* name, int size, const std::vector<char>& face, Texture2D& texture,
                       Orlim::Material& material);

// Where the embedded face is read from (Debian's fonts-liberation2).
extern const char* const kBuiltinFontFile;

// Adds the font, texture and material rows of "Arial.ttf"; the objects go into outMade
// for the caller to destroy once written. False when the face file cannot be read.
bool AddBuiltinFont(BuiltinResourcesWriter& writer, Shader* fontShader, std::vector<Object*>& outMade);
