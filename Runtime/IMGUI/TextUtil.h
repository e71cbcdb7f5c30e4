#pragma once

// Text measurement and placement for the immediate-mode GUI in one current font, and the
// front end through which GUI styles get laid-out text for a content. All layout goes
// through the text rendering module's interface and its cache of text meshes.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

struct GUIContent;
struct UTF16String;
namespace Orlim
{
class Material;
}
namespace TextRenderingPrivate
{
class Font;
class TextMeshGenerator;
}

void SetTextFont(TextRenderingPrivate::Font* font);
// Null only when even the built-in font cannot be loaded.
TextRenderingPrivate::Font* GetTextFont();
void SetDrawTextMaterial(Orlim::Material* material);
Orlim::Material* GetDrawTextMaterial();
Vector2f CalcTextSize(const UTF16String& text);
float CalcTextHeight(const UTF16String& text, float width);
Vector2f GetCursorPosition(const Rectf& rect, const UTF16String& text, int anchor, bool wordWrap, int index);

namespace IMGUI
{
// Null without the text rendering module, or for an image-only content that wraps.
TextRenderingPrivate::TextMeshGenerator* GetGenerator(const Rectf& rect, const GUIContent& content, TextRenderingPrivate::Font* font,
                                                      int anchor, bool wordWrap, bool richText, ColorRGBA32 color, int fontSize,
                                                      int fontStyle, int imagePosition);
}
