#pragma once

// The process-wide keyword registry: every distinct keyword text gets a dense index
// below 128 for the run. Files store the texts, never the indices.

#include <string>
#include <vector>
#include "Runtime/Shaders/ShaderKeywordSet.h"

namespace keywords
{
    enum { kBuiltinKeywordCount = 31 };

    void Initialize();
    void Cleanup();

    // Registers the text when new. Past the limit the text is refused with an error
    // and -1 is returned: no keyword is turned on for it.
    int Create(const char* keyword);
    const char* GetKeywordName(int index);
    int GetKeywordCount();
    // 64-bit words of a keyword set that hold registered keywords (1 or 2).
    int GetKeywordWordCount();

    void StringToKeywordSet(const std::string& text, ShaderKeywordSet& set);
    void KeywordSetToKeywordNames(const ShaderKeywordSet& set, std::vector<std::string>& names);
    void KeywordSetToString(const ShaderKeywordSet& set, std::string& text);
    void KeywordNamesToString(const std::vector<std::string>& names, std::string& text);
}
