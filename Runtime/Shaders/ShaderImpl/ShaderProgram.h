#pragma once

// All keyword variants of one stage of one pass. A draw picks the variant whose
// keywords best match the enabled ones, compiles it the first time it is used and
// remembers the choice per keyword set; variants the device cannot run are avoided.

#include <string>
#include <unordered_map>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Shaders/ShaderKeywordSet.h"
#include "Runtime/Threads/ThreadSharedObject.h"
#include "Runtime/Utilities/dynamic_array.h"

class GpuProgram;
class GpuProgramParameters;
class Shader;
struct PropertyNamesSet;

namespace Techne
{
struct ParserProgram;
struct ParserSubProgram;

enum ShaderSnippetResult
{
    kSnippetOK = 0,
    kSnippetUnsupported = 2,
};

class SubProgram
{
public:
    SubProgram(const std::string& source, PropertyNamesSet* names);
    ~SubProgram();
    // The variant with the parameters and channels its block declares.
    static SubProgram* CreateFromParsedSubProgram(const ParserSubProgram& parsed, PropertyNamesSet& names);

    // Creates the device program on first use; a failed creation is tried again next time.
    void EnsureCompiled();

    GpuProgram* GetGpuProgram() const { return m_GpuProgram; }
    GpuProgramParameters* GetParams() const { return m_Params; }
    const ChannelAssigns& GetChannels() const { return m_Channels; }
    const ShaderKeywordSet& GetKeywords() const { return m_Keywords; }
    void SetKeywords(const ShaderKeywordSet& keywords) { m_Keywords = keywords; }
    const std::string& GetSource() const { return m_Source; }
    const std::string& GetShaderName() const { return m_ShaderName; }

private:
    SubProgram(const SubProgram&) = delete;
    SubProgram& operator=(const SubProgram&) = delete;

    GpuProgramParameters* m_Params;
    ChannelAssigns m_Channels;
    ShaderKeywordSet m_Keywords;
    GpuProgram* m_GpuProgram;
    std::string m_Source;
    std::string m_ShaderName;
    PropertyNamesSet* m_PropertyNames;
};

typedef dynamic_array<ShaderKeywordSet> ShaderKeywordSetArray;

// Index of the best candidate for the wanted keywords, skipping excluded sets (may be
// null); -1 when there is none. An unwanted keyword costs 16 wanted ones.
int FindBestMatchingShaderKeywordSet(const ShaderKeywordSet& wanted, const ShaderKeywordSetArray& candidates,
                                     const ShaderKeywordSetArray* excluded);

class Program : public ThreadSharedObject
{
public:
    Program(int reserveCount, int stage);
    ~Program() override;
    // One reference for the caller; the first usable variant is compiled at once.
    static Program* CreateFromParsedProgram(const ParserProgram& parsed, int stage, int gpuProgramID, PropertyNamesSet& names,
                                            Shader* owner);

    // Takes ownership; a variant known not to run is deleted at once and remembered.
    void AddSubProgram(SubProgram* subProgram);
    bool IsSupported() const { return !m_SubPrograms.empty(); }
    void ComputeSupportsShadows();
    void MarkVariantAsUnsupported(const ShaderKeywordSet& keywords);
    void RemoveVariants(const ShaderKeywordSetArray& variants);
    SubProgram* FindBestMatchingSubProgram(const ShaderKeywordSet& wanted) const;
    // The variant to draw with, compiled; result kSnippetUnsupported when it turned
    // out not to run (it is then recorded as unsupported and not cached).
    SubProgram* GetMatchingSubProgram(const ShaderKeywordSet& wanted, ShaderKeywordSet& outMatched, ShaderSnippetResult& outResult);

    int GetSubProgramCount() const { return int(m_SubPrograms.size()); }
    SubProgram* GetSubProgram(int index) const { return m_SubPrograms[index]; }
    const ShaderKeywordSetArray& GetKeywordSets() const { return m_KeywordSets; }
    const ShaderKeywordSetArray& GetUnsupportedVariants() const { return m_UnsupportedVariants; }
    int GetGpuProgramID() const { return m_GpuProgramID; }
    void SetGpuProgramID(int id) { m_GpuProgramID = id; }
    int GetStage() const { return m_Stage; }
    bool HasSubPrograms() const { return m_HasSubPrograms; }
    bool GetSupportsShadows() const { return m_SupportsShadows; }

private:
    struct KeywordSetHash
    {
        size_t operator()(const ShaderKeywordSet& k) const
        {
            return size_t(k.m_Bits[0] * 0x9E3779B97F4A7C15ull ^ (k.m_Bits[1] + 0x632BE59BD9B4E019ull + (k.m_Bits[0] >> 7)));
        }
    };
    typedef std::unordered_map<ShaderKeywordSet, SubProgram*, KeywordSetHash, std::equal_to<ShaderKeywordSet>,
                               LabelledAllocator<std::pair<const ShaderKeywordSet, SubProgram*>, kMemShaderId> > MatchCache;

    static void AddUnique(ShaderKeywordSetArray& array, const ShaderKeywordSet& keywords);

    dynamic_array<SubProgram*> m_SubPrograms;
    ShaderKeywordSetArray m_KeywordSets;
    MatchCache m_MatchCache;
    int m_GpuProgramID;
    int m_Stage;
    ShaderKeywordSetArray m_UnsupportedVariants;
    bool m_HasSubPrograms;
    bool m_SupportsShadows;
};
}
