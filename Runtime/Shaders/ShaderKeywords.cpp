/*
 * Gives each distinct keyword text a small index and converts between texts and bit sets. Create
 * is the one place that adds entries: it looks the text up, copies it and numbers it by the
 * current map size. StringToKeywordSet goes through it, so parsing a string can register new
 * keywords, while the way back looks names up by index and sorts them. The map and the word count
 * are shared static state without locking, and Initialize has to register the built-in texts
 * before others for their indices to hold.
 */
#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    struct KeywordLess
    {
        // Compares the characters, not the pointers, so a caller's temporary buffer finds the
        // stored copy.
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
    };
    typedef std::map<const char*, int, KeywordLess, LabelledAllocator<std::pair<const char* const, int>, kMemShaderId> > KeywordMap;

    // Their positions are fixed: other code tests bits 6 to 8 for shadow variants.
    const char* const kBuiltinKeywords[keywords::kBuiltinKeywordCount] = {
        "SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE",
        "SHADOWS_OFF", "SHADOWS_DEPTH", "SHADOWS_SCREEN", "SHADOWS_CUBE", "SHADOWS_SOFT",
        "SHADOWS_SPLIT_SPHERES", "SHADOWS_NATIVE", "SHADOWS_SINGLE_CASCADE", "LIGHTMAP_OFF", "LIGHTMAP_ON",
        "DIRLIGHTMAP_OFF", "DIRLIGHTMAP_COMBINED", "DIRLIGHTMAP_SEPARATE", "DYNAMICLIGHTMAP_OFF", "DYNAMICLIGHTMAP_ON",
        "FOG_LINEAR", "FOG_EXP", "FOG_EXP2", "_EMISSION", "VERTEXLIGHT_ON",
        "SOFTPARTICLES_ON", "HDR_LIGHT_PREPASS_ON", "ENABLE_LOD_FADE", "ORLIM_HDR_ON", "LOD_FADE_PERCENTAGE",
        "LOD_FADE_CROSSFADE",
    };

    KeywordMap* s_KeywordMap = nullptr;
    int s_KeywordWordCount = 1;

    void EnsureKeywordMap()
    {
        if (s_KeywordMap == nullptr)
            s_KeywordMap = ORLIM_NEW(KeywordMap, kMemShader)();
    }

    void ReportKeywordLimit(const char* keyword)
    {
        char head[512];
        // The precision of 256 caps a long keyword so that the fixed text around it still fits in
        // the buffer. The list of names has no such bound and is appended to a string instead.
        std::snprintf(head, sizeof(head),
                      "Maximum number (%i) of shader keywords exceeded, keyword %.256s will be ignored.\n"
                      "You will have to delete some shaders or make them use less keywords.\n"
                      "Keywords used in project now:",
                      static_cast<int>(kMaxShaderKeywords), keyword);
        std::string message = head;
        for (KeywordMap::const_iterator it = s_KeywordMap->begin(); it != s_KeywordMap->end(); ++it)
        {
            message += ' ';
            message += it->first;
        }
        LogRepeatingStringWithFlags(message, kLogScriptError);
    }

    void InitializeCallback(void*) { keywords::Initialize(); }
    void CleanupCallback(void*) { keywords::Cleanup(); }
    RegisterRuntimeInitializeAndCleanup s_KeywordCallbacks(InitializeCallback, CleanupCallback, 0);
}

namespace keywords
{
void Initialize()
{
    Cleanup();
    EnsureKeywordMap();
    s_KeywordWordCount = 1;
    // Create numbers by map size, so on an empty map array position equals index: SHADOWS_DEPTH
    // gets 6, and the first keyword after the 31 built-ins gets 31.
    for (const char* keyword : kBuiltinKeywords)
        Create(keyword);
}

void Cleanup()
{
    if (s_KeywordMap == nullptr)
        return;
    // The keys are copies allocated by Create, and the map does not free them itself. They go
    // first, while the map still holds the pointers to them.
    for (KeywordMap::iterator it = s_KeywordMap->begin(); it != s_KeywordMap->end(); ++it)
        ORLIM_FREE(kMemShader, const_cast<char*>(it->first));
    ORLIM_DELETE(s_KeywordMap, kMemShader);
}

int Create(const char* keyword)
{
    EnsureKeywordMap();
    KeywordMap::const_iterator found = s_KeywordMap->find(keyword);
    if (found != s_KeywordMap->end())
        return found->second;
    const int index = static_cast<int>(s_KeywordMap->size());
    // Index 127 is the last one given out. The refusal comes before the copy is allocated, so
    // nothing has to be released.
    if (index >= kMaxShaderKeywords)
    {
        ReportKeywordLimit(keyword);
        return -1;
    }
    const size_t length = std::strlen(keyword) + 1;
    // The map needs its own copy because the caller's text may be short-lived, like the piece that
    // StringToKeywordSet reuses.
    char* copy = static_cast<char*>(ORLIM_MALLOC(kMemShader, length));
    std::memcpy(copy, keyword, length);
    s_KeywordMap->emplace(copy, index);
    // Index 63 still gives one word, index 64 gives two.
    s_KeywordWordCount = index / 64 + 1;
    // Variant scoring reads the count from the shared context.
    if (Techne::g_SharedPassContext != nullptr)
        Techne::g_SharedPassContext->keywordWordCount = s_KeywordWordCount;
    return index;
}

// Walks the whole map, as it is ordered by text. The returned text belongs to the registry and
// lasts until Cleanup.
const char* GetKeywordName(int index)
{
    EnsureKeywordMap();
    for (KeywordMap::const_iterator it = s_KeywordMap->begin(); it != s_KeywordMap->end(); ++it)
    {
        if (it->second == index)
            return it->first;
    }
    return "";
}

int GetKeywordCount()
{
    return s_KeywordMap == nullptr ? 0 : static_cast<int>(s_KeywordMap->size());
}

int GetKeywordWordCount()
{
    return s_KeywordWordCount;
}

void StringToKeywordSet(const std::string& text, ShaderKeywordSet& set)
{
    set.Reset();
    std::string piece;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        // Skips the empty pieces between adjacent spaces. In "A  B" start goes 0, 2, 3, 5: the
        // piece at 2 is empty, and 5 is past the size of 4, which ends the loop.
        if (end > start)
        {
            piece.assign(text, start, end - start);
            const int index = Create(piece.c_str());
            if (index >= 0)
                set.Enable(index);
        }
        start = end + 1;
    }
}

void KeywordSetToKeywordNames(const ShaderKeywordSet& set, std::vector<std::string>& names)
{
    names.clear();
    EnsureKeywordMap();
    // The count only sizes the reservation; the loop below tests every bit of the set.
    int count = 0;
    for (int word = 0; word < s_KeywordWordCount; ++word)
        count += __builtin_popcountll(set.m_Bits[word]);
    names.reserve(count);
    for (int i = 0; i < kMaxShaderKeywords; ++i)
    {
        if (set.IsEnabled(i))
            names.push_back(GetKeywordName(i));
    }
    // Sorting by text makes the result independent of the order in which keywords were registered.
    std::sort(names.begin(), names.end());
}

void KeywordSetToString(const ShaderKeywordSet& set, std::string& text)
{
    std::vector<std::string> names;
    KeywordSetToKeywordNames(set, names);
    KeywordNamesToString(names, text);
}

void KeywordNamesToString(const std::vector<std::string>& names, std::string& text)
{
    std::vector<std::string> sorted(names);
    std::sort(sorted.begin(), sorted.end());
    text.clear();
    for (size_t i = 0; i < sorted.size(); ++i)
    {
        if (i != 0)
            text += ' ';
        text += sorted[i];
    }
}
}
