/*
 * Maps shader tag names to small integer ids and back through one map guarded by one mutex. The
 * predefined names are entered first, and further names get the next number when first asked for.
 * The map is built at runtime start-up, or by the first GetShaderTagID call that finds none.
 */
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"

#include <string>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    // Ignores case, so "Queue" and "QUEUE" share one id and the spelling entered first is kept.
    struct TagLess
    {
        bool operator()(const std::string& a, const std::string& b) const { return StrICmp(a.c_str(), b.c_str()) < 0; }
    };
    typedef std::map<std::string, int, TagLess> TagMap;

    // The position is the id: "LIGHTMODE" is 0, "true" is 6. Reordering, or an entry repeating
    // another in different case, would shift ids.
    const char* const kPredefinedTags[shadertag::kPredefinedTagCount] = {
        "LIGHTMODE", "SHADOWCASTER", "SHADOWCOLLECTOR", "Vertex", "VertexLM", "VertexLMRGBM",
        "true", "QUEUE", "REQUIREOPTIONS", "FORCENOSHADOWCASTING", "IGNOREPROJECTOR", "SHADOWSUPPORT",
    };

    TagMap* s_ShaderTagIDs = nullptr;
    // Materials are read on the loading thread while the main thread parses shaders: both
    // name tags. Entries are never removed before clean-up, so a returned name stays valid.
    Mutex s_ShaderTagLock;

    // The caller holds the lock and the map exists. The size works as the next id because single
    // entries are not removed.
    int FindOrAddLocked(const char* text)
    {
        TagMap::const_iterator found = s_ShaderTagIDs->find(text);
        if (found != s_ShaderTagIDs->end())
            return found->second;
        const int id = static_cast<int>(s_ShaderTagIDs->size());
        s_ShaderTagIDs->emplace(text, id);
        return id;
    }

    void InitializeLocked()
    {
        ORLIM_DELETE(s_ShaderTagIDs, kMemShader);
        s_ShaderTagIDs = ORLIM_NEW(TagMap, kMemShader)();
        for (const char* text : kPredefinedTags)
            FindOrAddLocked(text);
    }

    void InitializeCallback(void*) { shadertag::Initialize(); }
    void CleanupCallback(void*) { shadertag::Cleanup(); }
    RegisterRuntimeInitializeAndCleanup s_ShaderTagCallbacks(InitializeCallback, CleanupCallback, 0);
}

namespace shadertag
{
void Initialize()
{
    Mutex::AutoLock lock(s_ShaderTagLock);
    InitializeLocked();
}

void Cleanup()
{
    Mutex::AutoLock lock(s_ShaderTagLock);
    ORLIM_DELETE(s_ShaderTagIDs, kMemShader);
}

int GetShaderTagID(const char* text)
{
    Mutex::AutoLock lock(s_ShaderTagLock);
    if (s_ShaderTagIDs == nullptr)
        InitializeLocked();
    return FindOrAddLocked(text);
}

// Walks the whole map, since it is ordered by name and not by id.
const char* GetShaderTagName(int id)
{
    Mutex::AutoLock lock(s_ShaderTagLock);
    if (s_ShaderTagIDs != nullptr)
    {
        for (TagMap::const_iterator it = s_ShaderTagIDs->begin(); it != s_ShaderTagIDs->end(); ++it)
        {
            if (it->second == id)
                return it->first.c_str();
        }
    }
    return "<unknown tag>";
}
}
