/*
 * Builds the built-in dynamic font from a face file installed on the machine and hands it to the
 * resources writer. AddBuiltinFont reads the face first, then makes the texture, the material and
 * the font in that order, because SetUpEmbeddedFont ties the font to the other two. The objects go
 * into the caller's list as they are made, and the writer receives them at the end.
 */
#include "Tools/DataFolderWriter/BuiltinFontWriter.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/TextRendering/Font.h"
#include "Tools/DataFolderWriter/BuiltinResourcesWriter.h"
#include "Tools/DataFolderWriter/TextureWriter.h"

const char* const kBuiltinFontFile = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

namespace
{
    const int kBuiltinFontSize = 16;
}

std::vector<char> ReadFontFace(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    // Copies the raw bytes. A file that does not open puts the stream iterator at its end at once,
    // which gives the empty vector that AddBuiltinFont takes as failure.
    return std::vector<char>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TextureDescription DynamicFontAtlasStandIn(const std::string& name)
{
    TextureDescription atlas;
    atlas.name = name;
    atlas.width = atlas.height = 1;
    atlas.format = kTexFormatAlpha8;
    // One texel of one byte, to match the 1 by 1 size and the single alpha channel.
    atlas.pixels = {0};
    atlas.readable = false;
    return atlas;
}

void SetUpEmbeddedFont(TextRendering::Font& font, const char* name, int size, const std::vector<char>& face, Texture2D& texture,
                       Orlim::Material& material)
{
    // Saved directly: the tool never parses the shader, so there is no saved "_MainTex"
    // for SetTexture to update, and a script asking the material for it would find none.
    material.GetWritableSavedProperties().m_TexEnvs[Techne::FastPropertyName("_MainTex")].m_Texture = PPtr<Texture>(&texture);
    font.SetName(name);
    font.SetConvertCase(TextRenderingPrivate::kDynamicFont);
    font.SetFontSize(size);
    // Named before it has a texture, so that no atlas is made here.
    font.SetFontNames({name});
    font.GetFontData() = face;
    font.SetTexture(&texture);
    font.SetMaterial(&material);
}

bool AddBuiltinFont(BuiltinResourcesWriter& writer, Shader* fontShader, std::vector<Object*>& outMade)
{
    const std::vector<char> face = ReadFontFace(kBuiltinFontFile);
    // Checked before any object is made, so a missing face leaves outMade as it was.
    if (face.empty())
    {
        std::fprintf(stderr, "The built-in font needs %s (package fonts-liberation2)\n", kBuiltinFontFile);
        return false;
    }

    Texture2D* texture = CreateTextureFromDescription(DynamicFontAtlasStandIn("Font Texture"));
    if (texture == nullptr)
        return false;
    outMade.push_back(texture);

    Orlim::Material* material =
        static_cast<Orlim::Material*>(Object::Produce(Orlim::Material::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    outMade.push_back(material);
    // Reset with its shader: without one, Reset asks for the default shader.
    if (fontShader != nullptr)
        material->SetShader(fontShader);
    material->Reset();
    material->SetName("Font Material");

    TextRendering::Font* font = static_cast<TextRendering::Font*>(
        Object::Produce(TextRendering::Font::GetClassIDStatic(), 0, kMemFont, kObjectCreateRegisterLocked));
    outMade.push_back(font);
    font->Reset();
    SetUpEmbeddedFont(*font, "Arial", kBuiltinFontSize, face, *texture, *material);

    // The three rows share one name and differ by the object's class; the chain stops at the first
    // object that finds no row.
    return writer.AddResource(*font, "Arial.ttf") && writer.AddResource(*texture, "Arial.ttf") &&
           writer.AddResource(*material, "Arial.ttf");
}
