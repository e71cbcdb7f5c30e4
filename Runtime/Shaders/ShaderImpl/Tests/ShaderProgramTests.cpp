// Keyword variants of a program: which variant a keyword set draws with, the
// remembered choice, lazy compilation, and variants the device cannot run.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderImpl/ShaderProgram.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/ShaderState.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderParser/ShaderParserContext.h"

using Techne::Program;
using Techne::ShaderKeywordSetArray;
using Techne::SubProgram;

namespace
{
    // The least that counts as a program: applying it does nothing, and the tests look at its
    // address and at whether it is marked as supported.
    class FakeProgram : public GpuProgram
    {
    public:
        void ApplyGpuProgram(const GpuProgramParameters&, const unsigned char*) override {}
    };

    // Programs whose text holds "broken" are made but do not run; "fails" makes none.
    class CompilingDevice : public GfxDeviceRecording
    {
    public:
        CompilingDevice() { m_Renderer = kGfxRendererOpenGL; }
        // Words in the source steer the result. "fails" returns null before parameters or channels
        // are made, "color" adds one four-component _Color parameter at index 0, and "broken"
        // gives a complete program marked unsupported. These are substring searches, so the text
        // of a new test variant must not hold one of the words by accident.
        GpuProgram* CreateGpuProgram(const std::string& source, CreateGpuProgramOutput& output) override
        {
            // Counted ahead of the early return, so a failed creation counts as a compile too.
            ++compiles;
            lastName = output.GetShaderName() != nullptr ? *output.GetShaderName() : std::string();
            if (source.find("fails") != std::string::npos)
                return nullptr;
            if (source.find("color") != std::string::npos)
                output.CreateParams().AddVectorParam(0, kShaderParamFloat, 4, "_Color", -1, output.GetOutNames());
            else
                output.CreateParams();
            // One bound channel is enough to make the variant's channel assignments non-empty.
            output.CreateChannelAssigns().Bind(kShaderChannelVertex, kVertexCompVertex);
            FakeProgram* program = ORLIM_NEW(FakeProgram, kMemShader)();
            program->SetNotSupported(source.find("broken") != std::string::npos);
            return program;
        }
        // Keeps the vertex program and the first vector of its value buffer. With _Color as the
        // single parameter, that vector is the material's colour. A null buffer leaves firstValue
        // as it was.
        void SetShadersThreadable(GpuProgram** programs, const GpuProgramParameters**, const uint8_t* const* buffers) override
        {
            ++threadableSets;
            boundVertex = programs[kShaderVertex];
            if (buffers[kShaderVertex] != nullptr)
                std::memcpy(&firstValue, buffers[kShaderVertex], sizeof(firstValue));
        }
        int compiles = 0;
        int threadableSets = 0;
        GpuProgram* boundVertex = nullptr;
        // Starts at values that no test puts in a sheet, so a buffer that was not delivered cannot
        // pass for the right one.
        Vector4f firstValue = Vector4f(-1, -1, -1, -1);
        std::string lastName;
    };

    // Turns a space-separated list into a keyword set, registering each name on the way. An empty
    // string gives the empty set, which stands for the plain variant in these tests.
    ShaderKeywordSet Keywords(const char* names)
    {
        ShaderKeywordSet set;
        std::string all(names);
        size_t start = 0;
        while (start < all.size())
        {
            size_t end = all.find(' ', start);
            if (end == std::string::npos)
                end = all.size();
            // Skips the empty pieces that doubled or leading spaces would give, so no keyword with
            // an empty name is created.
            if (end > start)
                set.Enable(keywords::Create(all.substr(start, end - start).c_str()));
            start = end + 1;
        }
        return set;
    }

    class ProgramTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
        }
        void TearDown() override
        {
            if (m_Program != nullptr)
                m_Program->Release();
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }

        // One variant per entry: "keywords=source".
        Program& MakeProgram(std::initializer_list<std::pair<const char*, const char*> > variants)
        {
            // Overwrites m_Program without releasing what it held, so a test may call this once. A
            // test that needs a second program makes and releases it itself.
            m_Program = ORLIM_NEW(Program, kMemShader)(int(variants.size()), kShaderVertex);
            for (const std::pair<const char*, const char*>& variant : variants)
            {
                SubProgram* sub = ORLIM_NEW(SubProgram, kMemShader)(variant.second, nullptr);
                // The keywords are set before the variant is added, an order these tests keep
                // throughout, as the program works with the keyword sets of its variants.
                sub->SetKeywords(Keywords(variant.first));
                m_Program->AddSubProgram(sub);
            }
            return *m_Program;
        }

        CompilingDevice m_Device;
        Program* m_Program = nullptr;
    };
}

TEST(ShaderVariantScore, TheBestMatchCostsSixteenPerUnwantedKeyword)
{
    // A null candidate leaves its slot out, while "" is a real candidate without keywords. Row
    // five shows the weighting: "VA VB VC" shares both wanted keywords but adds VC, "VB" shares
    // one and adds none, and "VB" wins. In row two both candidates carry one unwanted keyword, and
    // the tie goes to the first.
    struct Case { const char* candidates[3]; const char* wanted; int chosen; };
    const Case cases[] = {
        {{"VA", "VA VB", ""}, "VA", 0},
        {{"VA", "VB", nullptr}, "", 0},
        {{"VA VB", "VA", nullptr}, "VA VB", 0},
        {{"", "VA", nullptr}, "VA", 1},
        {{"VA VB VC", "VB", nullptr}, "VA VB", 1},
        {{"VA VB", "VD", ""}, "VC", 2},
        {{nullptr, nullptr, nullptr}, "VA", -1},
    };
    for (const Case& c : cases)
    {
        ShaderKeywordSetArray candidates;
        // The nulls stand at the end of each row, so leaving them out keeps a candidate's index
        // equal to its place in the table.
        for (const char* names : c.candidates)
            if (names != nullptr)
                candidates.push_back(Keywords(names));
        EXPECT_EQ(Techne::FindBestMatchingShaderKeywordSet(Keywords(c.wanted), candidates, nullptr), c.chosen) << "wanted '" << c.wanted << "'";
    }

    // An excluded best falls to the next; all excluded gives none.
    ShaderKeywordSetArray candidates;
    candidates.push_back(Keywords("VA"));
    candidates.push_back(Keywords(""));
    ShaderKeywordSetArray excluded;
    excluded.push_back(Keywords("VA"));
    // The result is an index into the full candidate list, not into what is left after the
    // exclusion: the plain set is still number 1.
    EXPECT_EQ(Techne::FindBestMatchingShaderKeywordSet(Keywords("VA"), candidates, &excluded), 1);
    excluded.push_back(Keywords(""));
    EXPECT_EQ(Techne::FindBestMatchingShaderKeywordSet(Keywords("VA"), candidates, &excluded), -1);
}

TEST_F(ProgramTest, AChosenVariantIsCompiledOnceAndRemembered)
{
    // The name is set while the variants are made and cleared before the first compile. The device
    // still receives it later, so each variant must remember it from its construction.
    Techne::g_LastParsedShaderName = "Test/Variants";
    Program& program = MakeProgram({{"", "plain"}, {"VA", "with a"}});
    Techne::g_LastParsedShaderName.clear();
    EXPECT_EQ(m_Device.compiles, 0) << "nothing compiles before a draw asks";

    ShaderKeywordSet matched;
    Techne::ShaderSnippetResult result;
    // No variant has both keywords. "VA" shares one with the request and the plain one shares
    // none, so variant 1 is chosen, and matched reports the variant's own keywords rather than the
    // requested ones.
    SubProgram* sub = program.GetMatchingSubProgram(Keywords("VA VB"), matched, result);
    ASSERT_EQ(sub, program.GetSubProgram(1));
    EXPECT_EQ(result, Techne::kSnippetOK);
    EXPECT_EQ(matched, Keywords("VA"));
    EXPECT_NE(sub->GetGpuProgram(), nullptr);
    EXPECT_NE(sub->GetParams(), nullptr);
    EXPECT_FALSE(sub->GetChannels().IsEmpty());
    EXPECT_EQ(m_Device.lastName, "Test/Variants");
    // The text is dropped once the program exists.
    EXPECT_TRUE(sub->GetSource().empty());
    EXPECT_EQ(m_Device.compiles, 1);

    // The same request again takes the remembered choice: same variant, no new compile, and
    // matched is filled in on this path too.
    EXPECT_EQ(program.GetMatchingSubProgram(Keywords("VA VB"), matched, result), sub);
    EXPECT_EQ(matched, Keywords("VA"));
    EXPECT_EQ(m_Device.compiles, 1);
}

TEST_F(ProgramTest, AVariantThatDoesNotRunIsAvoidedNextTime)
{
    Program& program = MakeProgram({{"", "plain"}, {"VA", "broken a"}, {"VB", "fails b"}});
    ShaderKeywordSet matched;
    Techne::ShaderSnippetResult result;
    // The first request still returns the variant that does not run, with the result telling so.
    // The failure is noted on the way, and the same request then falls back to the plain variant.
    SubProgram* first = program.GetMatchingSubProgram(Keywords("VA"), matched, result);
    EXPECT_EQ(first, program.GetSubProgram(1));
    EXPECT_EQ(result, Techne::kSnippetUnsupported);
    EXPECT_EQ(program.GetMatchingSubProgram(Keywords("VA"), matched, result), program.GetSubProgram(0));
    EXPECT_EQ(result, Techne::kSnippetOK);

    // A failed creation keeps its text to try again, and is avoided meanwhile.
    program.GetMatchingSubProgram(Keywords("VB"), matched, result);
    EXPECT_EQ(result, Techne::kSnippetUnsupported);
    EXPECT_FALSE(program.GetSubProgram(2)->GetSource().empty());

    // Removing the failures leaves the one that runs; a shared keyword set goes twice.
    program.RemoveVariants(program.GetUnsupportedVariants());
    // Of three variants, "VA" and "VB" go, one for each kind of failure.
    ASSERT_EQ(program.GetSubProgramCount(), 1);
    EXPECT_EQ(program.GetKeywordSets()[0], Keywords(""));
}

TEST_F(ProgramTest, RemovingAKeywordSetRemovesEveryVariantOfIt)
{
    Program& program = MakeProgram({{"VA", "one"}, {"", "plain"}, {"VA", "two"}});
    ShaderKeywordSetArray remove;
    remove.push_back(Keywords("VA"));
    // Variants 0 and 2 share the set and both go, so the plain one moves from index 1 to 0.
    // Indices taken before a removal do not hold after it.
    program.RemoveVariants(remove);
    ASSERT_EQ(program.GetSubProgramCount(), 1);
    EXPECT_EQ(program.GetSubProgram(0)->GetSource(), "plain");
    remove[0] = Keywords("");
    program.RemoveVariants(remove);
    // With its last variant gone, a program counts as unsupported.
    EXPECT_FALSE(program.IsSupported());
}

TEST_F(ProgramTest, AddingAKnownUnsupportedVariantDropsItAndShadowsAreNoticed)
{
    Program& program = MakeProgram({{"", "plain"}});
    SubProgram* precompiled = ORLIM_NEW(SubProgram, kMemShader)("broken", nullptr);
    // Compiled before it is added, so the program can see at once that it does not run. It keeps
    // the keyword set as unsupported but not the variant, so the pointer must not be used after
    // the add.
    precompiled->EnsureCompiled();
    precompiled->SetKeywords(Keywords("VA"));
    program.AddSubProgram(precompiled);
    EXPECT_EQ(program.GetSubProgramCount(), 1);
    ASSERT_EQ(program.GetUnsupportedVariants().size(), 1u);
    EXPECT_EQ(program.GetUnsupportedVariants()[0], Keywords("VA"));

    program.ComputeSupportsShadows();
    EXPECT_FALSE(program.GetSupportsShadows());
    SubProgram* shadows = ORLIM_NEW(SubProgram, kMemShader)("shadows", nullptr);
    shadows->SetKeywords(Keywords("SHADOWS_SCREEN"));
    program.AddSubProgram(shadows);
    // The answer is worked out by this call and read back by GetSupportsShadows, so it is computed
    // again after the variants change.
    program.ComputeSupportsShadows();
    EXPECT_TRUE(program.GetSupportsShadows());
}

TEST_F(ProgramTest, AStateWhoseOnlyVariantFailsEndsUnsupported)
{
    Program& program = MakeProgram({{"VA", "broken a"}});
    Techne::ShaderState state;
    state.SetProgram(kShaderVertex, &program);
    ASSERT_EQ(state.m_Programs[kShaderVertex], &program);
    // The state takes a reference of its own beside the fixture's.
    EXPECT_EQ(program.GetRefCount(), 2);

    Techne::ShaderPassContext* context = ORLIM_NEW(Techne::ShaderPassContext, kMemShader)();
    context->keywords = Keywords("VA");
    // Left uninitialised on purpose of the check below: a failed search must still write null to
    // each stage, including those without a program.
    SubProgram* chosen[kShaderTypeCount];
    EXPECT_FALSE(state.FindSubProgramsToUse(chosen, *context));
    for (SubProgram* sub : chosen)
        EXPECT_EQ(sub, nullptr);
    // The single variant compiles, does not run and is removed. That leaves the program empty, and
    // a state with an empty program cannot draw.
    EXPECT_TRUE(state.m_ProgramsUnsupported);
    EXPECT_FALSE(program.IsSupported());
    EXPECT_EQ(m_Device.compiles, 1) << "the failure is removed, not compiled again";
    ORLIM_DELETE(context, kMemShader);

    // An empty program is not stored and marks the state at once.
    Techne::ShaderState other;
    Program* empty = ORLIM_NEW(Program, kMemShader)(0, kShaderFragment);
    other.SetProgram(kShaderFragment, empty);
    EXPECT_EQ(other.m_Programs[kShaderFragment], nullptr);
    EXPECT_TRUE(other.m_ProgramsUnsupported);
    // The state kept no reference, so this gives back the one from creation.
    empty->Release();
}

TEST_F(ProgramTest, VariantsAgreeAcrossStagesAfterAFailure)
{
    // The fragment stage's "VA" variant fails: both stages fall back to the plain pair.
    Program& vertex = MakeProgram({{"", "v plain"}, {"VA", "v a"}});
    Program* fragment = ORLIM_NEW(Program, kMemShader)(2, kShaderFragment);
    const char* fragments[][2] = {{"", "f plain"}, {"VA", "f broken"}};
    for (const auto& f : fragments)
    {
        SubProgram* sub = ORLIM_NEW(SubProgram, kMemShader)(f[1], nullptr);
        sub->SetKeywords(Keywords(f[0]));
        fragment->AddSubProgram(sub);
    }
    Techne::ShaderState state;
    state.SetProgram(kShaderVertex, &vertex);
    state.SetProgram(kShaderFragment, fragment);
    // The state holds its own reference by now, so the fragment program stays alive after this
    // release.
    fragment->Release();

    Techne::ShaderPassContext* context = ORLIM_NEW(Techne::ShaderPassContext, kMemShader)();
    context->keywords = Keywords("VA");
    SubProgram* chosen[kShaderTypeCount];
    // First both stages pick "VA". The vertex variant runs but the fragment one does not, so "VA"
    // is taken out of both programs and the search runs again, ending at the plain pair. Without
    // that, a vertex variant could be drawn with a fragment variant of other keywords.
    EXPECT_TRUE(state.FindSubProgramsToUse(chosen, *context));
    ASSERT_NE(chosen[kShaderVertex], nullptr);
    ASSERT_NE(chosen[kShaderFragment], nullptr);
    EXPECT_EQ(chosen[kShaderVertex]->GetKeywords(), Keywords(""));
    EXPECT_EQ(chosen[kShaderFragment]->GetKeywords(), Keywords(""));
    EXPECT_EQ(vertex.GetSubProgramCount(), 1) << "the failed keyword set leaves every stage";
    ORLIM_DELETE(context, kMemShader);
}

TEST_F(ProgramTest, ADeviceTakingPreparedValuesGetsTheMaterialsValues)
{
    Program& program = MakeProgram({{"", "color"}});
    Techne::ShaderState state;
    state.SetProgram(kShaderVertex, &program);
    Techne::PropertySheet* sheet = ORLIM_NEW(Techne::PropertySheet, kMemShader)();
    sheet->SetVector(Techne::FastPropertyName("_Color"), Vector4f(0.25f, 0.5f, 0.75f, 1.0f));
    Techne::ShaderPassContext* context = ORLIM_NEW(Techne::ShaderPassContext, kMemShader)();

    // The same call to ApplyShaderState takes one of two routes, depending on this switch. When it
    // is on, the values are packed into a buffer per stage and handed over with the programs.
    m_Device.SetThreadable(true);
    state.ApplyShaderState(0, sheet, *context);
    EXPECT_EQ(m_Device.threadableSets, 1);
    EXPECT_EQ(m_Device.boundVertex, program.GetSubProgram(0)->GetGpuProgram());
    EXPECT_FLOAT_EQ(m_Device.firstValue.y, 0.5f);
    EXPECT_FLOAT_EQ(m_Device.firstValue.z, 0.75f);
    m_Device.SetThreadable(false);
    state.ApplyShaderState(0, sheet, *context);
    // Still 1 from the first call: the second one did not go through SetShadersThreadable.
    EXPECT_EQ(m_Device.threadableSets, 1) << "the main-thread form otherwise";

    sheet->Release();
    ORLIM_DELETE(context, kMemShader);
}

TEST_F(ProgramTest, PassValueHashesFollowTheValuesTheProgramsRead)
{
    Program& program = MakeProgram({{"", "color"}, {"VA", "color a"}});
    Techne::Pass* pass = ORLIM_NEW(Techne::Pass, kMemShader)(Techne::Pass::kPassNormal);
    pass->m_State.SetProgram(kShaderVertex, &program);
    Techne::PropertySheet* sheet = ORLIM_NEW(Techne::PropertySheet, kMemShader)();
    Techne::ShaderPassContext* context = ORLIM_NEW(Techne::ShaderPassContext, kMemShader)();
    sheet->SetVector(Techne::FastPropertyName("_Color"), Vector4f(1, 0, 0, 1));
    sheet->SetVector(Techne::FastPropertyName("_Unread"), Vector4f(1, 0, 0, 1));

    const uint32_t first = pass->ComputePassValuesHash(ShaderKeywordSet(), sheet, *context);
    // Hashing the same input twice must agree, whether or not the first call had to compile the
    // variant.
    EXPECT_EQ(pass->ComputePassValuesHash(ShaderKeywordSet(), sheet, *context), first);
    sheet->SetVector(Techne::FastPropertyName("_Unread"), Vector4f(0, 1, 0, 1));
    EXPECT_EQ(pass->ComputePassValuesHash(ShaderKeywordSet(), sheet, *context), first) << "a value no program reads";
    // Both variants read the same _Color, so the difference has to come from the keywords.
    EXPECT_NE(pass->ComputePassValuesHash(Keywords("VA"), sheet, *context), first);
    sheet->SetVector(Techne::FastPropertyName("_Color"), Vector4f(0, 1, 0, 1));
    // _Unread has already changed without effect, so _Color alone accounts for the new hash.
    EXPECT_NE(pass->ComputePassValuesHash(ShaderKeywordSet(), sheet, *context), first);

    pass->Release();
    sheet->Release();
    ORLIM_DELETE(context, kMemShader);
}

TEST(ShaderVariantScore, KeywordsPastTheFirstWordCountOnceRegistered)
{
    // Enough keywords that the last ones live in the second word.
    int last = -1;
    // Indices 0 to 63 fill the first word. Keywords registered by earlier tests count too, so the
    // loop stops at the first index of 64 or more instead of adding a fixed number. Starting from
    // an empty registry, 65 names are enough.
    for (int i = 0; i < 70 && last < 64; ++i)
        last = keywords::Create(("SCORE_SECOND_WORD_" + std::to_string(i)).c_str());
    ASSERT_GE(last, 64);
    ASSERT_NE(Techne::g_SharedPassContext, nullptr);
    EXPECT_EQ(Techne::g_SharedPassContext->keywordWordCount, 2);

    ShaderKeywordSet plain, high;
    high.Enable(last);
    ShaderKeywordSetArray candidates;
    candidates.push_back(plain);
    candidates.push_back(high);
    // If just the first word were compared, the two candidates would look alike and the tie would
    // go to index 0. An answer of 1 shows that the second word is read.
    EXPECT_EQ(Techne::FindBestMatchingShaderKeywordSet(high, candidates, nullptr), 1);
    EXPECT_EQ(Techne::FindBestMatchingShaderKeywordSet(plain, candidates, nullptr), 0);
}
