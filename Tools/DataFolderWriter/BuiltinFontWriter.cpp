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

bool AddBuiltinFont(BuiltinResourcesWriter& writer, Shader* fontShader, std::vector<Object*>& outMade)
{
    std::ifstream file(kBuiltinFontFile, std::ios::binary);
    std::vector<char> face((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (face.empty())
    {
        std::fprintf(stderr, "The built-in font needs %s (package fonts-liberation2)\n", kBuiltinFontFile);
        return false;
    }

    // The atlas is made anew when the font wakes up: the stored texture is a stand-in.
    TextureDescription atlas;
    atlas.name = "Font Texture";
    atlas.width = atlas.height = 1;
    atlas.format = kTexFormatAlpha8;
    atlas.pixels = {0};
    atlas.readable = false;
    Texture2D* texture = CreateTextureFromDescription(atlas);
    if (texture == nullptr)
        return false;
    outMade.push_back(texture);

    Orlim::Material* material =
        static_cast<Orlim::Material*>(Object::Produce(Orlim::Material::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    outMade.push_back(material);
    material->Reset();
    material->SetName("Font Material");
    if (fontShader != nullptr)
        material->SetShader(fontShader);
    // Saved directly: the tool never parses the shader, so there is no saved "_MainTex"
    // for SetTexture to update, and a script asking the material for it would find none.
    material->GetWritableSavedProperties().m_TexEnvs[Techne::FastPropertyName("_MainTex")].m_Texture = PPtr<Texture>(texture);

    TextRendering::Font* font = static_cast<TextRendering::Font*>(
        Object::Produce(TextRendering::Font::GetClassIDStatic(), 0, kMemFont, kObjectCreateRegisterLocked));
    outMade.push_back(font);
    font->Reset();
    font->SetName("Arial");
    font->SetConvertCase(TextRenderingPrivate::kDynamicFont);
    font->SetFontSize(kBuiltinFontSize);
    // Named before it has a texture, so that no atlas is made here.
    font->SetFontNames({"Arial"});
    font->GetFontData() = face;
    font->SetTexture(texture);
    font->SetMaterial(material);

    return writer.AddResource(*font, "Arial.ttf") && writer.AddResource(*texture, "Arial.ttf") &&
           writer.AddResource(*material, "Arial.ttf");
}
