#include "Fuzz/TextLayoutFuzzTarget.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "Fuzz/SerializedFileFuzzTarget.h"
#include "Fuzz/FontFuzzDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/NativeTextGenerator.h"
#include "Runtime/TextRendering/ScriptingTextGenerator.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "Runtime/TextRendering/UTF16String.h"

namespace
{
    using TextRendering::Font;

    // A static font of measured glyphs for printable ASCII, with a kerning pair.
    Font& StaticFont()
    {
        static Font* s_Font = nullptr;
        if (s_Font != nullptr)
            return *s_Font;
        s_Font = static_cast<Font*>(Object::Produce(Font::GetClassIDStatic(), 0, kMemFont, kObjectCreateRegisterLocked));
        s_Font->Reset();
        s_Font->SetFontSize(10);
        s_Font->SetLineSpacing(12.0f);
        s_Font->SetAscent(8.0f);
        for (unsigned c = 32; c < 127; ++c)
        {
            Font::CharacterInfo info;
            info.index = c;
            info.width = c == '.' ? 5.0f : 10.0f;
            info.vert = Rectf(1, 0, info.width - 2, -10);
            info.uv = Rectf(float(c % 16) / 16, float(c / 16) / 16, 1.0f / 16, 1.0f / 16);
            s_Font->GetCharacterRects().push_back(info);
        }
        s_Font->GetKerningValues()[Font::KerningKey('A', 'V')] = -3.0f;
        s_Font->CacheRects();
        return *s_Font;
    }

    // A dynamic font over an installed face, kept for the whole run: its atlas fills and
    // rebuilds as inputs ask for glyphs.
    Font* DynamicFont()
    {
        static Font* s_Font = nullptr;
        static bool s_Tried = false;
        if (s_Tried)
            return s_Font;
        s_Tried = true;
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        std::vector<char> face((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (face.empty())
            return nullptr;
        s_Font = static_cast<Font*>(Object::Produce(Font::GetClassIDStatic(), 0, kMemFont, kObjectCreateRegisterLocked));
        Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        s_Font->Reset();
        texture->Reset();
        s_Font->SetConvertCase(TextRenderingPrivate::kDynamicFont);
        s_Font->SetFontSize(16);
        s_Font->SetFontNames({"Fuzzed"});
        s_Font->GetFontData().swap(face);
        s_Font->SetTexture(texture);
        s_Font->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return s_Font;
    }
}

int FuzzTextLayoutOnce(const uint8_t* bytes, size_t size)
{
    StartSerializedFileFuzzEngine();
    if (size < 5)
        return 0;
    FontFuzzDevice device;
    const uint8_t flags = bytes[0];
    const bool richText = (flags & 1) != 0, pixelCorrect = (flags & 2) != 0, verticalOverflow = (flags & 4) != 0;
    const bool bestFit = (flags & 16) != 0, horizontalOverflow = (flags & 32) != 0;
    const int alignment = (flags >> 6) & 3;
    const float wrapWidth = float(bytes[1]);
    const float height = float(bytes[2]) + 1.0f;
    const int tabSize = int8_t(bytes[3]);
    const int fontSize = bytes[4] % 64;
    Font* font = (flags & 8) != 0 ? DynamicFont() : &StaticFont();
    if (font == nullptr)
        font = &StaticFont();

    // The units in an allocation of their own, so that a read past them is caught.
    const size_t units = (size - 5) / 2;
    UTF16String text;
    if (units > 0)
    {
        uint16_t* buffer = AllocateUTF16Memory(int(units * 2));
        for (size_t i = 0; i < units; ++i)
            buffer[i] = uint16_t(bytes[5 + 2 * i] | bytes[6 + 2 * i] << 8);
        text.TakeOverPreAllocatedUTF16Bytes(buffer, int(units));
    }

    dynamic_array<UI::UIVertex> vertices((units + 1) * 4, UI::DefaultUIVertex(), kMemTempAlloc);
    TextRenderingPrivate::NativeTextGenerator layout(text, *font, ColorRGBA32(255, 255, 255, 255), fontSize, 1.0f,
                                                    Vector2f(wrapWidth, height), richText, 0, 1.0f, alignment, tabSize,
                                                    pixelCorrect, 1.0f, true, verticalOverflow, vertices);
    TextRenderingPrivate::InternalStringGenerator(layout, false);
    layout.GetBounds();
    const int written = layout.GetVertexCountWritten();

    // The same text through the cache, as the components and the GUI ask for it.
    TextRendering::TextMeshGenerator& generator = TextRendering::TextMeshGenerator::Get(
        text, font, flags % 10, alignment, wrapWidth, float(tabSize), 1.0f, richText, pixelCorrect, ColorRGBA32(1, 2, 3, 4), fontSize, 0);
    generator.GetCursorPosition(Rectf(0, 0, 100, 50), int(bytes[1]) - 8);
    generator.GetCursorIndexAtPosition(Rectf(0, 0, 100, 50), Vector2f(float(bytes[1]), float(bytes[2])));
    TextRendering::TextMeshGenerator::Flush();

    // The bytes as script text: UTF-8 of any content, best fit over a range of sizes.
    const std::string utf8(reinterpret_cast<const char*>(bytes + 5), size - 5);
    TextRenderingPrivate::ScriptingTextGenerator script;
    TextRenderingPrivate::ScriptingTextGenerator::GetStringRenderInfo(
        script, utf8, font, ColorRGBA32(255, 255, 255, 255), fontSize, 1.0f, 1.0f, 0, richText, bestFit, 1 + fontSize / 2,
        fontSize + 8, verticalOverflow ? 1 : 0, horizontalOverflow ? 1 : 0, (flags & 4) != 0, flags % 9, Vector2f(wrapWidth, height),
        Vector2f(0.5f, 0.5f), false, verticalOverflow);
    return written;
}

std::vector<std::vector<uint8_t> > MakeTextLayoutSeeds()
{
    struct Seed { uint8_t flags, wrap, height; int8_t tab; uint8_t size; const char16_t* text; };
    const Seed kSeeds[] = {
        {1, 0, 255, 4, 0, u"<color=red>a</color>b"},
        {1 | 8, 60, 40, 4, 16, u"A V\tW <b>bold</b> <i>it</i> <size=30>big</size>\nnext line"},
        {1 | 2 | 64, 40, 100, 2, 0, u"centred words wrap at forty pixels"},
        {1 | 4 | 128, 30, 20, 4, 0, u"<material=9>x</material><quad material=1 size=20 x=0.1 y=0.2 width=0.5 height=0.5>"},
        {1 | 8 | 16 | 32, 80, 30, 4, 20, u"best fit <color=#00ff00aa>in a box</color>"},
        {0, 0, 255, 0, 0, u"\t\t\xD800\xDFFF\x00" u"ab"},
    };
    std::vector<std::vector<uint8_t> > seeds;
    for (const Seed& s : kSeeds)
    {
        std::vector<uint8_t> seed = {s.flags, s.wrap, s.height, uint8_t(s.tab), s.size};
        for (const char16_t* c = s.text; *c != 0; ++c)
        {
            seed.push_back(uint8_t(*c & 0xff));
            seed.push_back(uint8_t(*c >> 8));
        }
        seeds.push_back(seed);
    }
    return seeds;
}
