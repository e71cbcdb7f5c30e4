#pragma once

// The process-wide cache of laid-out text meshes, keyed by the text and every layout
// setting. The immediate-mode GUI and the text components ask for the same strings every
// frame; a generator nobody asked for in the last five rendered frames is collected.

#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/TextRendering/UTF16String.h"
#include "Runtime/TextRendering/UIVertex.h"
#include "Runtime/Utilities/dynamic_array.h"

class Mesh;

namespace TextRenderingPrivate
{
class Font;
class NativeTextGenerator;

enum
{
    // Asks for any anchor and alignment when looking a generator up.
    kAnyTextAnchor = 9,
    // Asks for the alignment the anchor implies.
    kAlignmentFromAnchor = 3,
    // Rendered frames a generator outlives its last use by.
    kTextMeshGeneratorFramesToLive = 6,
};

class TextMeshGenerator
{
public:
    static TextMeshGenerator& Get(const UTF16String& text, Font* font, int anchor, int alignment, float wrapWidth, float tabSize,
                                  float lineSpacing, bool richText, bool pixelCorrect, ColorRGBA32 color, int fontSize, int fontStyle);
    static void GarbageCollect();
    static void Flush();
    // Takes every generator out of the cache, as a flush does, but destroys them only at the
    // next garbage collection: a font atlas rebuild runs inside a text request, while callers
    // of the same frame may still hold generators that the rebuild made stale.
    static void RetireAll();
    // Runtime-initialize and clean-up of the cache's own list.
    static void StaticInitialize();
    static void StaticDestroy();
    static size_t GetGeneratorCount();

    Vector2f GetCursorPosition(const Rectf& rect, int index) const;
    int GetCursorIndexAtPosition(const Rectf& rect, const Vector2f& point) const;
    Vector2f GetTextOffset(const Rectf& rect) const;

    // Never null once generated; the text laid out, or an empty mesh without a font.
    Mesh* GetMesh() const { return m_Mesh; }
    const Rectf& GetBounds() const { return m_Bounds; }
    int GetFontInstanceID() const { return m_FontInstanceID; }
    int GetAnchor() const { return m_Anchor; }
    int GetAlignment() const { return m_Alignment; }
    int GetLastUsedFrame() const { return m_LastUsedFrame; }
    const dynamic_array<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }

    ~TextMeshGenerator();

private:
    TextMeshGenerator(const UTF16String& text, int fontInstanceID, int anchor, int alignment, float wrapWidth, float tabSize,
                      float lineSpacing, bool richText, bool pixelCorrect, ColorRGBA32 color, int fontSize, int fontStyle);
    bool Matches(const UTF16String& text, int fontInstanceID, int anchor, int alignment, float wrapWidth, float tabSize,
                 float lineSpacing, bool richText, bool pixelCorrect, ColorRGBA32 color, int fontSize, int fontStyle) const;
    void Generate();
    void SetMeshData(const NativeTextGenerator& layout, const dynamic_array<UI::UIVertex>& vertices);
    Font* ResolveFont() const;

    Mesh* m_Mesh;
    int m_FontInstanceID;
    Rectf m_Bounds;
    int m_Anchor;
    bool m_PixelCorrect;
    float m_WrapWidth;
    int m_Alignment;
    float m_LineSpacing;
    float m_TabSize;
    bool m_RichText;
    int m_FontSize;
    int m_FontStyle;
    ColorRGBA32 m_Color;
    UTF16String m_Text;
    dynamic_array<Vector2f> m_CursorPositions;
    int m_LastUsedFrame;
};
}

namespace TextRendering
{
using TextRenderingPrivate::TextMeshGenerator;
}
