// Character lookup of fonts: a direct table for 8-bit characters at the font's own
// size and plain style (the common case of every text layout), and a sorted table for
// everything else.
#include "Runtime/TextRendering/Font.h"

#include <algorithm>

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/TextRendering/TextFormatting.h"
#include "Runtime/TextRendering/UTF16String.h"
#include "Runtime/Utilities/LogAssert.h"

namespace TextRenderingPrivate
{
namespace
{
// Marks an entry whose index was never set; CacheRects replaces it with the entry's position in
// the list.
const uint32_t kNoIndex = 0xFFFFFFFF;

int CurrentFrame()
{
    TimeManager* time = static_cast<TimeManager*>(GetManagerPtrFromContext(kTimeManagerSlot));
    return time != nullptr ? time->GetFrameCount() : 0;
}

Font::CharacterKey KeyOf(unsigned int index, int size, unsigned int style)
{
    return Font::CharacterKey{ index, size, style };
}
}

// Turns a character code into the index the tables are keyed by. The subtraction is unsigned, so a
// code below the start offset wraps: with offset 32, code 10 gives 0xFFFFFFEA, which is past 255
// and goes to the sorted table.
unsigned int Font::GetGlyphNo(unsigned int c) const
{
    // Folding fonts were stored for 8-bit codes: the letter test reads the low byte, and the
    // folded code keeps only that byte, read as signed, as the fonts' tables were built.
    if (m_ConvertCase == 1 || m_ConvertCase == 2)
    {
        const unsigned int low = c & 0xFF;
        if (m_ConvertCase == 2 && low >= 'A' && low <= 'Z')
            c += 32;
        else if (m_ConvertCase == 1 && low >= 'a' && low <= 'z')
            c -= 32;
        // Codes with the high bit set become negative: 0xE9 turns into 0xFFFFFFE9 before the
        // offset is taken off.
        c = unsigned(int(int8_t(uint8_t(c & 0xFF))));
    }
    return c - unsigned(m_AsciiStartOffset);
}

// Brings a request into the form the tables use, changing size and style in place. True means that
// a font that isn't dynamic was asked for an override, which has been dropped; the caller decides
// whether to report it.
bool Font::MakeKey(unsigned int c, int& size, unsigned int& style, unsigned int& index) const
{
    // Size 0 stands for the font's own size. This comes before the override test, so naming that
    // size explicitly is no override and finds the same entry as 0.
    if (size == m_FontSize)
        size = 0;
    bool overridden = false;
    if (!IsDynamic() && (size != 0 || style != 0))
    {
        overridden = true;
        size = 0;
        style = 0;
    }
    index = GetGlyphNo(c);
    return overridden;
}

// Null comes only from the sorted table. A direct slot is returned even if nothing was stored in
// it, and indexing it relies on the 256 entries that CacheRects sets up.
const Font::CharacterInfo* Font::FindCharacter(unsigned int c, int size, unsigned int style, bool reportOverrides) const
{
    unsigned int index;
    if (MakeKey(c, size, style, index) && reportOverrides)
        ErrorString("Font size and style overrides are only supported for dynamic fonts.");
    if (index <= 255 && size == 0 && style == 0)
        return &m_DirectCharacters[index];
    SortedCharacters::const_iterator found = m_SortedCharacters.find(KeyOf(index, size, style));
    return found != m_SortedCharacters.end() ? &found->second : nullptr;
}

// Rebuilds both tables from m_CharacterRects. Pointers from FindCharacter must not be kept across
// this call, since slots are overwritten and sorted entries destroyed.
void Font::CacheRects()
{
    m_DirectCharacters.assign(256, CharacterInfo());
    m_SortedCharacters.clear();
    for (size_t i = 0; i < m_CharacterRects.size(); ++i)
    {
        if (m_CharacterRects[i].index == kNoIndex)
            m_CharacterRects[i].index = uint32_t(i);
        AddRectToCache(m_CharacterRects[i]);
    }
}

// Splits entries by the same test that FindCharacter reads with. An entry at the font's own size
// must carry size 0, because MakeKey never looks that size up by its number.
void Font::AddRectToCache(const CharacterInfo& info)
{
    if (info.index > 255 || info.size != 0 || info.style != 0)
    {
        // An entry already there keeps its place: the first of equal keys wins.
        m_SortedCharacters.emplace(KeyOf(info.index, info.size, info.style), info);
        return;
    }
    // Here a later entry for the same index replaces the earlier one.
    m_DirectCharacters[info.index] = info;
}

void Font::GetCharacterRenderInfo(unsigned int c, int size, unsigned int style, Rectf& vert, Rectf& uv, bool& flipped) const
{
    const CharacterInfo* info = FindCharacter(c, size, style, true);
    if (info == nullptr)
    {
        vert = Rectf(0, 0, 0, 0);
        uv = Rectf(0, 0, 0, 0);
        flipped = false;
        return;
    }
    vert = info->vert;
    uv = info->uv;
    flipped = info->flipped;
}

void Font::GetCharacterRenderInfo(unsigned int c, Rectf& vert, Rectf& uv, bool& flipped) const
{
    GetCharacterRenderInfo(c, 0, 0, vert, uv, flipped);
}

bool Font::HasCharacterInTexture(unsigned int c, int size, unsigned int style)
{
    unsigned int index;
    if (MakeKey(c, size, style, index))
        ErrorString("Font size and style overrides are only supported for dynamic fonts.");
    if (index <= 255 && size == 0 && style == 0)
    {
        CharacterInfo& slot = m_DirectCharacters[index];
        // Zero width marks an empty direct slot. The search below then fails too, as
        // AddRectToCache puts no such key in the sorted table.
        if (slot.width != 0.0f)
        {
            slot.lastUsedInFrame = CurrentFrame();
            return true;
        }
    }
    SortedCharacters::iterator found = m_SortedCharacters.find(KeyOf(index, size, style));
    if (found == m_SortedCharacters.end())
        return false;
    found->second.lastUsedInFrame = CurrentFrame();
    return true;
}

bool Font::HasCharacter(unsigned int c, int size, unsigned int style)
{
    if (IsDynamic())
        return HasCharacterDynamic(c);
    return HasCharacterInTexture(c, size, style);
}

void Font::GetCharacterRenderInfoAndWidth(unsigned int c, int size, unsigned int style, Rectf& vert, Rectf& uv, bool& flipped,
                                          float& width) const
{
    const CharacterInfo* info = FindCharacter(c, size, style, true);
    if (info == nullptr)
    {
        vert = Rectf(0, 0, 0, 0);
        uv = Rectf(0, 0, 0, 0);
        flipped = false;
        width = 0.0f;
        return;
    }
    vert = info->vert;
    uv = info->uv;
    flipped = info->flipped;
    // The stored width is scaled as in GetCharacterWidth: 10 with a factor of 1.5 gives 15.
    width = info->width * m_Kerning;
}

float Font::GetCharacterWidth(unsigned int c, int size, unsigned int style) const
{
    const CharacterInfo* info = FindCharacter(c, size, style, true);
    return info != nullptr ? info->width * m_Kerning : 0.0f;
}

// Returns how many UTF-16 units fit, or -1 on reaching one of zero width. With widths 10, 10, 10
// and a limit of 25, the sums run 10, 20, 30, so the result is 2. A sum equal to the limit still
// fits, and empty text gives 0.
int Font::GetNumCharactersThatFitWithinWidth(const UTF16String& text, float maxWidth, int size, unsigned int style)
{
    // The widths are read after caching: the rebuilt callback waits until they are.
    const TextureRebuiltCallbackHold hold;
    const TextFormatChanges noChanges(kMemTempAlloc);
    CacheFontForText(text.text, text.length, size, style, noChanges);
    float sum = 0.0f;
    for (int i = 0; i < text.length; ++i)
    {
        const float w = GetCharacterWidth(text.text[i], size, style);
        if (w == 0.0f)
            return -1;
        sum += w;
        if (sum > maxWidth)
            return i;
    }
    return text.length;
}
}
