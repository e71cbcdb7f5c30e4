/*
 * Builds a dynamic font around the input's bytes, asks it for glyphs at a size and style taken
 * from the first byte, and reports whether a face opened. The seed side puts two request bytes in
 * front of real font files, in the order the run reads them.
 */
#include "Fuzz/FontRasterFuzzTarget.h"

#include <fstream>
#include <iterator>

#include "Fuzz/SerializedFileFuzzTarget.h"
#include "Fuzz/FontFuzzDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/TextRendering/Font.h"

namespace
{
    // Characters of several scripts and planes, and ones no face has.
    const uint16_t kText[] = {'A', 'g', 'W', ' ', '0', '@', 0xE9, 0x416, 0x5D0, 0x2014, 0x4E2D, 0xFFFD, 0x85, 0xD800};
}

bool FuzzFontRasterOnce(const uint8_t* bytes, size_t size)
{
    // Comes before the size check, so even an empty input starts the engine.
    StartSerializedFileFuzzEngine();
    if (size < 2)
        return false;
    // Declared before the font and texture are made, so the null device is still set when both are
    // destroyed below.
    FontFuzzDevice device;
    using TextRendering::Font;
    Font* font = static_cast<Font*>(Object::Produce(Font::GetClassIDStatic(), 0, kMemFont, kObjectCreateRegisterLocked));
    Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    font->Reset();
    texture->Reset();
    font->SetConvertCase(TextRenderingPrivate::kDynamicFont);
    font->SetFontSize(16);
    font->SetFontRenderingMode(bytes[1]);
    font->SetFontNames({"Fuzzed"});
    // The bytes live in their own allocation so that a read past them is caught.
    font->GetFontData().assign(bytes + 2, bytes + size);
    font->SetTexture(texture);
    // The mode, names, font bytes and texture are all in place before the font awakes.
    font->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    const bool opened = font->GetDynamicFontData().HasFaces();

    // A first byte of 80 gives size 4 + 20 = 24 and style 1; 255 gives size 19 and style 0, as 255
    // / 60 is 4.
    const int requestSize = 4 + bytes[0] % 60;
    const unsigned style = (bytes[0] / 60) % 4;
    const TextRenderingPrivate::TextFormatChanges none(kMemTempAlloc);
    font->CacheFontForText(kText, int(sizeof(kText) / sizeof(kText[0])), requestSize, style, none);
    // Asks again for the first four characters at size 0, which the first request cannot have
    // since it starts at 4.
    font->CacheFontForText(kText, 4, 0, 0, none);
    for (uint16_t c : kText)
        font->GetCharacterWidth(c, requestSize, style);

    // The font goes first because it was given the texture.
    DestroySingleObject(font);
    DestroySingleObject(texture);
    return opened;
}

std::vector<std::vector<uint8_t> > MakeFontRasterSeeds()
{
    std::vector<std::vector<uint8_t> > seeds;
    const char* const kFiles[] = {"DejaVuSans.ttf", "DejaVuSerif-BoldItalic.ttf"};
    // Size 16 plain unhinted; size 24 bold in the default mode.
    const uint8_t kRequests[][2] = {{12, 0}, {60 + 20, 3}};
    for (size_t i = 0; i < 2; ++i)
    {
        // A missing file reads as empty, and one missing face drops both seeds; WriteSeedFiles
        // then reports failure for the empty list.
        std::ifstream in(std::string("/usr/share/fonts/truetype/dejavu/") + kFiles[i], std::ios::binary);
        std::vector<uint8_t> face((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (face.empty())
            return {};
        std::vector<uint8_t> seed = {kRequests[i][0], kRequests[i][1]};
        seed.insert(seed.end(), face.begin(), face.end());
        seeds.push_back(seed);
    }
    return seeds;
}
