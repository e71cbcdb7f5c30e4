#pragma once

// Rich-text markup: the tags of a string as an ordered list of format changes. The tags
// stay in the text, so character indices keep matching vertex slots; malformed markup
// empties the list and the string shows literally.

#include <cstdint>
#include <string>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/dynamic_array.h"

struct UTF16String;

namespace TextRenderingPrivate
{
enum FormatFlags
{
    kFormatBold = 0x1,
    kFormatItalic = 0x2,
    kFormatColor = 0x4,
    kFormatSize = 0x8,
    kFormatMaterial = 0x10,
    kFormatImage = 0x20,
    kFormatPop = 0x8000,
};

struct TextFormat
{
    int32_t style = 0;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int32_t size = 0;
    int32_t material = 0;
    Rectf imageRect = Rectf(0, 0, 1, 1);
};

struct TextFormatChange
{
    int32_t startPosition = 0;
    int32_t skipCharacters = 0;
    TextFormat format;
    int32_t flags = 0;
};

typedef dynamic_array<TextFormatChange> TextFormatChanges;

// The colour, size and material a change sets, over the format in force.
void ApplyFormatValues(TextFormat& format, const TextFormatChange& change);

class FormatStack
{
public:
    FormatStack(int style, ColorRGBA32 color, int size);
    void PushFormat(const TextFormatChange& change);
    const TextFormat& Current() const { return m_Formats.back(); }
    size_t Depth() const { return m_Formats.size(); }

private:
    dynamic_array<TextFormat> m_Formats;
};

void GetFormatString(const UTF16String& text, TextFormatChanges& changes);
}

int GetTag(const UTF16String& text, int& position, bool& closing);
int GetImageTag(const UTF16String& text, int& position);
std::string GetParameter(const UTF16String& text, int& position, bool stopAtSpace);
void ParseImageParameters(const UTF16String& text, int& position, TextRenderingPrivate::TextFormatChange& change);
ColorRGBA32 ParseHTMLColor(const std::string& value);
bool ValidateFormat(const TextRenderingPrivate::TextFormatChanges& changes);
