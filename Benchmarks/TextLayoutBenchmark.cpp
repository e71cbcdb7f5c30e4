// Cost of laying out a 10^4-character rich-text paragraph (bold, italic, colour and size
// tags, wrapped at 400 pixels) in an installed face whose glyphs are already in the atlas,
// as characters and vertex bytes per second, against the floor of copying as many vertex
// bytes with memcpy in the same run; and the cost of a text mesh cache hit for 100
// characters, the path the GUI takes for every string every frame.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/NativeTextGenerator.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "Runtime/TextRendering/UTF16String.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

namespace
{
    const int kCharacters = 10000;
    const int kRuns = 15;
    const int kCacheHits = 200000;

    std::string RichParagraph(int characters)
    {
        const char* const kPieces[] = {"The quick brown fox ", "<b>jumps</b> over ", "the <color=#ff8000ff>lazy</color> dog, ",
                                       "<i>again and again</i> ", "<size=20>until</size> the ", "line wraps.\n"};
        std::string text;
        for (int i = 0; int(text.size()) < characters; ++i)
            text += kPieces[i % 6];
        text.resize(size_t(characters));
        // A cut tag would show as text: end on a plain letter.
        const size_t lastOpen = text.rfind('<');
        if (lastOpen != std::string::npos && text.find('>', lastOpen) == std::string::npos)
            std::fill(text.begin() + lastOpen, text.end(), 'x');
        return text;
    }

    // Vertices written per second of layout; the characters laid out and the quads that
    // show something come back too.
    double TimeLayout(const UTF16String& text, TextRendering::Font& font, int* outVertices, int* outShown = nullptr)
    {
        dynamic_array<UI::UIVertex> vertices((size_t(text.length) + 1) * 4, UI::DefaultUIVertex(), kMemTempAlloc);
        BenchmarkClock::time_point start = BenchmarkClock::now();
        TextRenderingPrivate::NativeTextGenerator layout(text, font, ColorRGBA32(255, 255, 255, 255), 0, 1.0f, Vector2f(400, 1e30f), true,
                                                        0, 1.0f, 0, 4, true, 1.0f, true, false, vertices);
        layout.Setup();
        // As the text mesh cache does: the first material's indices get their room at once.
        layout.GetIndexList(0).reserve(size_t(layout.GetMaxCharacters()) * 6);
        layout.ProcessString();
        const double seconds = NanosecondsPer(start, BenchmarkClock::now(), 1.0) / 1e9;
        *outVertices = layout.GetVertexCountWritten();
        if (outShown != nullptr)
        {
            *outShown = 0;
            for (int quad = 0; quad + 3 < *outVertices; quad += 4)
                *outShown += vertices[size_t(quad)].position != vertices[size_t(quad) + 2].position ? 1 : 0;
        }
        return double(*outVertices) / seconds;
    }

    double TimeMemcpy(size_t bytes)
    {
        std::vector<uint8_t> source(bytes, 0x5A), target(bytes, 0);
        BenchmarkClock::time_point start = BenchmarkClock::now();
        std::memcpy(target.data(), source.data(), bytes);
        const double seconds = NanosecondsPer(start, BenchmarkClock::now(), 1.0) / 1e9;
        RequireWork(target[bytes / 2] == 0x5A, "memcpy lost its bytes");
        return double(bytes) / seconds;
    }
}

int main()
{
    RuntimeInitialize();
    StartObjectModel();
    FileSystem::Start();
    static GfxDeviceNull* s_Device = new GfxDeviceNull();
    SetGfxDevice(s_Device);
    gGraphicsCaps.maxTextureSize = 4096;
    gGraphicsCaps.useImageForFontTexture = true;

    using TextRendering::Font;
    Font* font = Font::CreateDynamicFont({"DejaVu Sans"}, 16);
    if (font == nullptr || !font->GetDynamicFontData().HasFaces())
    {
        printf("DejaVu Sans is missing: run scripts/install-deps\n");
        return 1;
    }
    const UTF16String paragraph(RichParagraph(kCharacters).c_str());
    int vertices = 0;
    // The first layout puts every glyph into the atlas; the figures are of layout alone.
    TimeLayout(paragraph, *font, &vertices);

    double layout = 0, copy = 0;
    int shown = 0;
    const size_t vertexBytes = size_t(vertices) * sizeof(UI::UIVertex);
    for (int run = 0; run < kRuns; ++run)
    {
        layout = std::max(layout, TimeLayout(paragraph, *font, &vertices, &shown));
        copy = std::max(copy, TimeMemcpy(vertexBytes));
    }
    // Every letter outside the tags shows a quad; no character shows more than one.
    const std::string source = RichParagraph(kCharacters);
    int letters = 0;
    bool inTag = false;
    for (char c : source)
    {
        inTag = c == '<' ? true : inTag;
        letters += !inTag && c != ' ' && c != '\n' ? 1 : 0;
        inTag = c == '>' ? false : inTag;
    }
    RequireWork(shown >= letters && shown <= kCharacters, "the layout shows %d quads for the paragraph's %d letters in %d characters", shown, letters,
                kCharacters);
    const double charactersPerSecond = layout / 4.0;
    const double layoutBytesPerSecond = layout * sizeof(UI::UIVertex);

    // A cache hit: the same 100 characters and settings, asked for again and again.
    const UTF16String hundred(std::string(RichParagraph(100)).c_str());
    TextRendering::TextMeshGenerator::Get(hundred, font, 0, 0, 0, 4, 1, true, false, ColorRGBA32(255, 255, 255, 255), 0, 0);
    double bestHit = 1e30;
    for (int run = 0; run < 5; ++run)
    {
        BenchmarkClock::time_point start = BenchmarkClock::now();
        const TextRendering::TextMeshGenerator* last = nullptr;
        for (int i = 0; i < kCacheHits; ++i)
            last = &TextRendering::TextMeshGenerator::Get(hundred, font, 0, 0, 0, 4, 1, true, false, ColorRGBA32(255, 255, 255, 255), 0, 0);
        bestHit = std::min(bestHit, NanosecondsPer(start, BenchmarkClock::now(), kCacheHits));
        RequireWork(last != nullptr && TextRendering::TextMeshGenerator::GetGeneratorCount() == 1, "the text mesh cache missed");
    }

    printf("paragraph: %d characters of rich text in DejaVu Sans 16, wrapped at 400 pixels; %d vertices, %zu vertex bytes\n", paragraph.length,
           vertices, vertexBytes);
    printf("best of %d runs each\n", kRuns);
    printf("layout: %.0f characters/s, %.0f MB/s of vertices\n", charactersPerSecond, layoutBytesPerSecond / 1e6);
    printf("anchor, memcpy of %zu bytes: %.0f MB/s\n", vertexBytes, copy / 1e6);
    printf("ratio layout / memcpy: %.3f (target at least 0.25)\n", layoutBytesPerSecond / copy);
    printf("text mesh cache hit, 100 characters: %.1f ns per Get (best of 5 x %d)\n", bestHit, kCacheHits);

    TextRendering::TextMeshGenerator::Flush();
    Object* texture = static_cast<Texture*>(font->GetTexture());
    Object* material = static_cast<Orlim::Material*>(font->GetMaterial());
    DestroySingleObject(font);
    DestroySingleObject(texture);
    DestroySingleObject(material);
    return BenchmarkExitStatus();
}
