/*
 * Turns rich-text markup into a flat list of format changes and replays such a list on a stack of
 * formats. GetFormatString scans the text, using GetTag to recognise a tag and GetParameter or
 * ParseImageParameters to read its values, and ValidateFormat then accepts or rejects the list as
 * a whole. The parsing functions share one position that is passed by reference: each leaves it
 * where the next has to continue. FormatStack starts from a base format and pushes or pops one
 * entry per change.
 */
#include "Runtime/TextRendering/TextFormatting.h"

#include <cstdio>
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/TextRendering/UTF16String.h"
#include "Runtime/Utilities/Word.h"

using namespace TextRenderingPrivate;

namespace
{
// The index into this table is the tag number, so its order must match the enum and kTagFlags
// below.
const char* const kFormattingTagStrings[] = { "b", "i", "color", "size", "material", "quad", "x", "y", "width", "height" };
const int kFormattingTagCount = 10;
enum { kTagBold, kTagItalic, kTagColor, kTagSize, kTagMaterial, kTagQuad, kTagX, kTagY, kTagWidth, kTagHeight };
// The last four names are attributes of a quad and have no flag of their own. Written as tags by
// themselves they become a pop that matches nothing, which makes ValidateFormat reject the markup.
const int kTagFlags[kFormattingTagCount] = { kFormatBold, kFormatItalic, kFormatColor, kFormatSize, kFormatMaterial, kFormatImage, 0, 0, 0, 0 };

const char* const kFormattingHTMLColorStrings[] = {
    "red", "cyan", "blue", "darkblue", "lightblue", "purple", "yellow", "lime", "fuchsia", "white", "silver",
    "grey", "black", "orange", "brown", "maroon", "green", "olive", "navy", "teal", "aqua", "magenta",
};
// Parallel to the names above, packed with red in the highest byte and alpha in the lowest. A new
// colour needs an entry at the same index in both tables.
const uint32_t kFormattingHTMLColorValues[] = {
    0xff0000ff, 0x00ffffff, 0x0000ffff, 0x0000a0ff, 0xadd8e6ff, 0x800080ff, 0xffff00ff, 0x00ff00ff, 0xff00ffff, 0xffffffff, 0xc0c0c0ff,
    0x808080ff, 0x000000ff, 0xffa500ff, 0xa52a2aff, 0x800000ff, 0x008000ff, 0x808000ff, 0x000080ff, 0x008080ff, 0x00ffffff, 0xff00ffff,
};
const int kFormattingHTMLColorCount = sizeof(kFormattingHTMLColorStrings) / sizeof(kFormattingHTMLColorStrings[0]);

// Markup is matched on the low byte of each unit, with ASCII letters folded.
char LowByteLower(uint16_t unit)
{
    char c = char(unit & 0xff);
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Does no bounds check; callers compare the position with text.length first.
uint16_t At(const UTF16String& text, int position)
{
    return text.text[position];
}

// Whether `name` stands at `position`; on success `end` is the index after it.
bool MatchName(const UTF16String& text, int position, const char* name, int& end)
{
    int p = position;
    for (const char* c = name; *c; ++c, ++p)
    {
        if (p >= text.length || LowByteLower(At(text, p)) != *c)
            return false;
    }
    end = p;
    return true;
}

ColorRGBA32 ColorFromValue(uint32_t rgba)
{
    // The casts keep the low byte after each shift: 0xffa500ff gives 255, 165, 0, 255.
    return ColorRGBA32(uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba));
}

bool EqualsIgnoringASCIICase(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
    {
        if (LowByteLower(uint8_t(a[i])) != LowByteLower(uint8_t(b[i])))
            return false;
    }
    // Both strings must end together, so "red" does not match "reddish" and an empty value matches
    // no name.
    return i == a.size() && b[i] == 0;
}

// A value that does not parse leaves the field as it was, for a new change the default rect of 0,
// 0, 1, 1.
void ReadImageRectField(const std::string& value, float& field)
{
    float parsed;
    if (sscanf(value.c_str(), "%f", &parsed) == 1)
        field = parsed;
}
}

// Returns the tag number, or -1 with the position unchanged. On success the position is the
// character right after the name: for "<size=20>" it moves from 0 to 5, the equals sign.
int GetTag(const UTF16String& text, int& position, bool& closing)
{
    const int p = position;
    if (p < 0 || p >= text.length || At(text, p) != '<' || p + 1 >= text.length)
        return -1;
    closing = At(text, p + 1) == '/';
    const int nameStart = closing ? p + 2 : p + 1;
    for (int tag = 0; tag < kFormattingTagCount; ++tag)
    {
        int end;
        // A match sets `end`, so the order of the two tests keeps it from being read unset. Text
        // that stops right after the name is no tag.
        if (!MatchName(text, nameStart, kFormattingTagStrings[tag], end) || end >= text.length)
            continue;
        const uint16_t next = At(text, end);
        // MatchName accepts prefixes; this check on the next character keeps "<black>" from
        // counting as "b". A closing tag takes no value, and only a quad may be followed by a
        // space.
        if ((!closing && next == '=') || (next == ' ' && tag == kTagQuad) || next == '>')
        {
            position = end;
            return tag;
        }
    }
    return -1;
}

int GetImageTag(const UTF16String& text, int& position)
{
    for (int tag = 0; tag < kFormattingTagCount; ++tag)
    {
        int end;
        if (MatchName(text, position, kFormattingTagStrings[tag], end) && end < text.length && At(text, end) == '=')
        {
            position = end;
            return tag;
        }
    }
    return -1;
}

// Expects the position on the equals sign and returns an empty string otherwise. It stops on the
// closing bracket, on a space if asked to, or at the end of the text, and does not consume the
// character it stops on.
std::string GetParameter(const UTF16String& text, int& position, bool stopAtSpace)
{
    std::string value;
    if (position >= text.length || At(text, position) != '=')
        return value;
    ++position;
    if (position < text.length && At(text, position) == '>')
        return value;
    for (;;)
    {
        if (position >= text.length)
            break;
        const uint16_t unit = At(text, position);
        if (stopAtSpace && unit == ' ')
            break;
        value += char(unit & 0xff);
        ++position;
        if (position < text.length && At(text, position) == '>')
            break;
    }
    // Strips one pair of equal quotes, so 'red' in quotes becomes red. Two quotes with nothing
    // between them are too short for this and stay.
    if (value.size() >= 3 && value.front() == value.back() && (value.front() == '\'' || value.front() == '"'))
        value = value.substr(1, value.size() - 2);
    return value;
}

// Walks to the closing bracket and leaves the position there for the caller. Characters that start
// no known attribute are stepped over one at a time. Colour, size and material add their flags to
// the image flag; the rect fields set none.
void ParseImageParameters(const UTF16String& text, int& position, TextFormatChange& change)
{
    while (position < text.length && At(text, position) != '>')
    {
        const int tag = GetImageTag(text, position);
        if (tag < 0)
        {
            ++position;
            continue;
        }
        switch (tag)
        {
            case kTagColor:
                change.flags |= kFormatColor;
                change.format.color = ParseHTMLColor(GetParameter(text, position, true));
                break;
            case kTagSize:
                change.flags |= kFormatSize;
                change.format.size = StringToInt(GetParameter(text, position, true).c_str());
                break;
            case kTagMaterial:
                change.flags |= kFormatMaterial;
                change.format.material = StringToInt(GetParameter(text, position, true).c_str());
                break;
            case kTagX: ReadImageRectField(GetParameter(text, position, true), change.format.imageRect.x); break;
            case kTagY: ReadImageRectField(GetParameter(text, position, true), change.format.imageRect.y); break;
            case kTagWidth: ReadImageRectField(GetParameter(text, position, true), change.format.imageRect.width); break;
            case kTagHeight: ReadImageRectField(GetParameter(text, position, true), change.format.imageRect.height); break;
            // The position already moved to the equals sign, so an attribute that is not handled
            // here cannot stall the loop.
            default: break;
        }
    }
}

// White is the answer for an unknown name or a hex value of unsupported length.
ColorRGBA32 ParseHTMLColor(const std::string& value)
{
    ColorRGBA32 color(255, 255, 255, 255);
    if (value.empty() || value[0] != '#')
    {
        for (int i = 0; i < kFormattingHTMLColorCount; ++i)
        {
            if (EqualsIgnoringASCIICase(value, kFormattingHTMLColorStrings[i]))
                return ColorFromValue(kFormattingHTMLColorValues[i]);
        }
        return color;
    }
    // The short forms "#rgb" and "#rgba" stand for each digit written twice.
    std::string expanded;
    const std::string* digits = &value;
    if (value.size() == 4 || value.size() == 5)
    {
        expanded.push_back('#');
        for (size_t i = 1; i < value.size(); ++i)
            expanded.append(2, value[i]);
        digits = &expanded;
    }
    // Half the length, rounded down, is the byte count: "#f80" expands to "#ff8800", 7 characters
    // and 3 bytes, which leaves alpha at 255. Nine characters fill all four bytes, written
    // straight over the colour.
    if (digits->size() == 7 || digits->size() == 9)
        HexStringToBytes(digits->c_str() + 1, digits->size() / 2, &color);
    return color;
}

// Tags must nest strictly, each pop carrying the flags of the latest open change. "<b><i></b></i>"
// fails at "</b>", because italic is on top. A tag left open fails at the end, and an empty list
// passes.
bool ValidateFormat(const TextFormatChanges& changes)
{
    dynamic_array<int32_t> open(kMemFont);
    for (const TextFormatChange& change : changes)
    {
        if (!(change.flags & kFormatPop))
        {
            open.push_back(change.flags);
            continue;
        }
        if (open.empty() || (change.flags & ~kFormatPop) != open.back())
            return false;
        open.pop_back();
    }
    return open.empty();
}

namespace TextRenderingPrivate
{
// Appends to `changes` and then validates the whole list, so it should arrive empty.
void GetFormatString(const UTF16String& text, TextFormatChanges& changes)
{
    for (int position = 0; position < text.length; ++position)
    {
        // GetTag and the parameter readers move the position on to the closing bracket, so the
        // tag's start has to be saved first; the loop's increment then steps past the bracket.
        const int start = position;
        bool closing = false;
        const int tag = GetTag(text, position, closing);
        if (tag < 0)
            continue;
        TextFormatChange change;
        change.startPosition = start;
        change.flags = kTagFlags[tag] ? kTagFlags[tag] : kFormatPop;
        if (closing)
            change.flags = kFormatPop | kTagFlags[tag];
        else if (tag == kTagColor)
            change.format.color = ParseHTMLColor(GetParameter(text, position, false));
        else if (tag == kTagSize)
            change.format.size = StringToInt(GetParameter(text, position, false).c_str());
        else if (tag == kTagMaterial)
            change.format.material = StringToInt(GetParameter(text, position, false).c_str());
        else if (tag == kTagQuad)
            ParseImageParameters(text, position, change);
        // Counts the whole tag including both brackets: 8 - 0 + 1 = 9 for "<size=20>" at the start
        // of the text.
        change.skipCharacters = position - start + 1;
        changes.push_back(change);
        if (!closing && tag == kTagQuad)
        {
            // A quad closes itself, so its pop follows at once and skips no further characters.
            // Copying the change keeps any colour, size or material flags, which ValidateFormat
            // needs to pair the two. A written "</quad>" therefore finds nothing open and
            // invalidates the markup.
            TextFormatChange pop = change;
            pop.flags |= kFormatPop;
            pop.skipCharacters = 0;
            changes.push_back(pop);
        }
    }
    // One nesting error drops every change, not just the faulty tag.
    if (!ValidateFormat(changes))
        changes.clear();
}

FormatStack::FormatStack(int style, ColorRGBA32 color, int size)
    : m_Formats(kMemFont)
{
    TextFormat base;
    base.style = style;
    base.color = color;
    base.size = size;
    // With this entry in place the stack is never empty, so Current can always read the top.
    m_Formats.push_back(base);
}

void ApplyFormatValues(TextFormat& format, const TextFormatChange& change)
{
    if (change.flags & kFormatColor)
        format.color = change.format.color;
    if (change.flags & kFormatSize)
        format.size = change.format.size;
    if (change.flags & kFormatMaterial)
        format.material = change.format.material;
}

// An opening change pushes exactly one modified copy of the top, so nested tags inherit the outer
// format and a pop restores it.
void FormatStack::PushFormat(const TextFormatChange& change)
{
    if (change.flags & kFormatPop)
    {
        // The base format stays: validated markup never pops it.
        if (m_Formats.size() > 1)
            m_Formats.pop_back();
        return;
    }
    TextFormat format = m_Formats.back();
    // The layout engine reads an image's rect and colour from its change.
    if (change.flags & kFormatImage)
    {
        // Pushed unchanged, so that the quad's own pop removes this copy and not the enclosing
        // format.
        m_Formats.push_back(format);
        return;
    }
    // Style bits add up: italic inside bold gives 3.
    if (change.flags & kFormatBold)
        format.style |= 1;
    if (change.flags & kFormatItalic)
        format.style |= 2;
    ApplyFormatValues(format, change);
    m_Formats.push_back(format);
}
}
