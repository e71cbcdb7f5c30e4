/*
 * Checks the path from shader text to a GPU program and from shader parameters to the bytes a draw
 * uploads. The prefix of the text, the renderer and the global caps decide whether a program is
 * usable and which factory makes it. GpuProgramParameters then collects values, textures and
 * buffers, sorts and indexes them by name, and writes them from a property sheet into a flat
 * buffer. The size announced by GetValuesSize must match what PrepareValues writes, since callers
 * allocate by it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/PropertyNamesSet.h"
#include "Runtime/Shaders/ShaderImpl/PropertySheet.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // Stands for the OpenGL devices' programs: remembers which class and which text.
    class TestProgram : public GpuProgram
    {
    public:
        // Keeps the text as the factory received it, so a test can see whether the prefix was
        // already cut off.
        TestProgram(const char* kind, const std::string& text) : m_Kind(kind), m_Text(text) {}
        void ApplyGpuProgram(const GpuProgramParameters&, const unsigned char*) override {}
        std::string m_Kind;
        std::string m_Text;
    };

    // The two factories differ only in the tag they store. The program is allocated with new, and
    // the test that asked for it deletes it.
    GpuProgram* MakeLegacy(const std::string& text, CreateGpuProgramOutput&) { return new TestProgram("legacy", text); }
    GpuProgram* MakeGLES(const std::string& text, CreateGpuProgramOutput&) { return new TestProgram("gles", text); }

    class GpuProgramTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The caps are a global that the tests overwrite, so a full copy is taken before
            // anything changes and is put back in TearDown.
            m_Saved = gGraphicsCaps;
            SetGfxDevice(&m_Device);
            SetGpuProgramFactories(&MakeLegacy, &MakeGLES);
        }
        void TearDown() override
        {
            // The factories and the device pointer are global and outlive the fixture. Both are
            // unhooked here, before m_Device is destroyed, or the global would point at a dead
            // object.
            SetGpuProgramFactories(nullptr, nullptr);
            SetGfxDevice(nullptr);
            gGraphicsCaps = m_Saved;
        }
        // Sets the renderer together with the level and the three compatibility flags. Flags that
        // are not passed go back to false, so a table row never inherits them from the row before.
        void Use(GfxDeviceRenderer renderer, int level, bool es2 = false, bool es3 = false, bool es31 = false)
        {
            m_Device.SetRenderer(renderer);
            gGraphicsCaps.gles.featureLevel = level;
            gGraphicsCaps.gles.hasES2Compatibility = es2;
            gGraphicsCaps.gles.hasES3Compatibility = es3;
            gGraphicsCaps.gles.hasES31Compatibility = es31;
        }

        GfxDeviceRecording m_Device;
        GraphicsCaps m_Saved;
    };
}

TEST_F(GpuProgramTest, UsabilityByPrefix)
{
    struct Case { GfxDeviceRenderer renderer; int level; bool es31; const char* text; bool usable; };
    // The prefixes overlap: "!!GLES31AEP" also starts with "!!GLES31", "!!GLES3" and "!!GLES", so
    // the longest match has to win. On OpenGLES3x, AEP needs level 4, where level 3 is enough for
    // plain GLES31. The core renderer takes AEP text when the ES 3.1 flag is set. GL3x text is
    // refused at level 6 and taken at 7, and GL4x text is refused at 11 and taken at 12. The null
    // renderer accepts a text that names another API.
    const Case kCases[] = {
        {kGfxRendererNull, 0, false, "vs_5_0 anything", true},
        {kGfxRendererOpenGL, 0, false, "!!GLSL\nvoid main", true},
        {kGfxRendererOpenGLCore, 12, false, "!!GLSL\nvoid main", false},
        {kGfxRendererOpenGLES3x, 4, false, "!!GLES31AEP x", true},
        {kGfxRendererOpenGLES3x, 3, false, "!!GLES31AEP x", false},
        {kGfxRendererOpenGLCore, 12, true, "!!GLES31AEP x", true},
        {kGfxRendererOpenGLES3x, 3, false, "!!GLES31 x", true},
        {kGfxRendererOpenGLES3x, 2, false, "!!GLES31 x", false},
        {kGfxRendererOpenGLES3x, 2, false, "!!GLES3 x", true},
        {kGfxRendererOpenGLES20, 1, false, "!!GLES3 x", false},
        {kGfxRendererOpenGLES20, 1, false, "!!GLES x", true},
        {kGfxRendererOpenGLES3x, 2, false, "!!GLES x", false},
        {kGfxRendererOpenGL, 0, false, "!!GLES x", false},
        {kGfxRendererOpenGLCore, 7, false, "!!GL3x x", true},
        {kGfxRendererOpenGLCore, 6, false, "!!GL3x x", false},
        {kGfxRendererOpenGLCore, 11, false, "!!GL4x x", false},
        {kGfxRendererOpenGLCore, 12, false, "!!GL4x x", true},
        {kGfxRendererOpenGLCore, 12, false, "!!GL2x x", true},
        {kGfxRendererOpenGL, 0, false, "!!GL2x x", true},
        {kGfxRendererOpenGL, 0, false, "ps_3_0 x", false},
        {kGfxRendererOpenGL, 0, false, "3.0-!!ARBfp1.0 x", false},
        {kGfxRendererOpenGL, 0, false, "metal_fs x", false},
        {kGfxRendererOpenGL, 0, false, "agal_vs x", true},
        {kGfxRendererOpenGL, 0, false, "", true},
    };
    for (const Case& c : kCases)
    {
        Use(c.renderer, c.level, false, false, c.es31);
        // Only usable or not is compared, so a change in the reason given for a refusal does not
        // fail here. The renderer, level and text are printed because many rows share a prefix.
        EXPECT_EQ(CheckGpuProgramUsable(c.text) == kGpuProgramUsable, c.usable) << c.renderer << " L" << c.level << " " << c.text;
    }
}

TEST_F(GpuProgramTest, CreationPicksTheProgramClassAndStripsThePrefix)
{
    struct Case { GfxDeviceRenderer renderer; int level; bool es2; const char* text; const char* kind; const char* body; const char* message; };
    // A null kind means no program is expected, and a null message means nothing may be logged.
    // Known prefixes that do not fit the device fail silently, as does the exact text "!!error".
    // "!!errors in shader" is unknown text and is reported, so the error marker must match as a
    // whole. The report quotes at most ten characters: "!!errors i" is cut, "!!ARBvp1.0" just fits
    // and "abc" is quoted in full.
    const Case kCases[] = {
        {kGfxRendererOpenGL, 0, false, "!!GLSLbody", "legacy", "body", nullptr},
        {kGfxRendererOpenGLES3x, 2, false, "!!GLSLbody", nullptr, nullptr, nullptr},
        {kGfxRendererOpenGLES3x, 4, false, "!!GLES31AEPbody", "gles", "body", nullptr},
        {kGfxRendererOpenGLES3x, 3, false, "!!GLES31body", "gles", "body", nullptr},
        {kGfxRendererOpenGLES3x, 2, false, "!!GLES3body", "gles", "body", nullptr},
        {kGfxRendererOpenGLES20, 1, false, "!!GLESbody", "gles", "body", nullptr},
        {kGfxRendererOpenGLCore, 12, true, "!!GLESbody", "gles", "body", nullptr},
        {kGfxRendererOpenGLCore, 12, false, "!!GLESbody", nullptr, nullptr, nullptr},
        {kGfxRendererOpenGLCore, 7, false, "!!GL2xbody", "gles", "body", nullptr},
        {kGfxRendererOpenGLCore, 6, false, "!!GL2xbody", nullptr, nullptr, nullptr},
        {kGfxRendererOpenGLCore, 12, false, "!!GL4xbody", "gles", "body", nullptr},
        {kGfxRendererOpenGL, 0, false, "vs_2_0 x", nullptr, nullptr, nullptr},
        {kGfxRendererOpenGL, 0, false, "agal_ps x", nullptr, nullptr, nullptr},
        {kGfxRendererOpenGL, 0, false, "!!error", nullptr, nullptr, nullptr},
        {kGfxRendererOpenGL, 0, false, "", nullptr, nullptr, "GpuProgram creation error: empty shader string"},
        {kGfxRendererOpenGL, 0, false, "!!errors in shader",  nullptr, nullptr,
         "Failed to create a shader variant (starts with '!!errors i'). You probably have precompiled shader asset from an old Orlim version."},
        {kGfxRendererOpenGL, 0, false, "!!ARBvp1.0", nullptr, nullptr,
         "Failed to create a shader variant (starts with '!!ARBvp1.0'). You probably have precompiled shader asset from an old Orlim version."},
        {kGfxRendererOpenGL, 0, false, "abc", nullptr, nullptr,
         "Failed to create a shader variant (starts with 'abc'). You probably have precompiled shader asset from an old Orlim version."},
    };
    for (const Case& c : kCases)
    {
        Use(c.renderer, c.level, c.es2);
        // The capture is created per row, so messages from one row cannot satisfy or spoil the
        // next.
        TestLogCapture log;
        CreateGpuProgramOutput output;
        GpuProgram* program = m_Device.CreateGpuProgram(c.text, output);
        // The downcast holds because both installed factories return a TestProgram. A null pointer
        // stays null through the cast, and made is read only in the branch that has checked it.
        TestProgram* made = static_cast<TestProgram*>(program);
        if (c.kind == nullptr)
        {
            EXPECT_EQ(program, nullptr) << c.text;
        }
        else
        {
            // An assertion and not an expectation, since the next lines dereference the program.
            ASSERT_NE(program, nullptr) << c.text;
            EXPECT_EQ(made->m_Kind, c.kind) << c.text;
            EXPECT_EQ(made->m_Text, c.body) << c.text;
        }
        std::vector<std::string> expected;
        if (c.message != nullptr)
            expected.push_back(c.message);
        // The whole list is compared, so an unexpected extra message fails the row just as a
        // missing one does.
        EXPECT_EQ(log.Messages(), expected) << c.text;
        // Deleting null does nothing, so rows without a program need no branch of their own.
        delete program;
    }
}

TEST_F(GpuProgramTest, ProgramsStartSupportedWithNoStage)
{
    // Created directly and not through a factory, which shows the state the base class sets up:
    // supported, with -1 as the program type.
    TestProgram program("gles", "");
    EXPECT_TRUE(program.IsSupported());
    EXPECT_EQ(program.GetProgramType(), -1);
    program.SetNotSupported(true);
    EXPECT_FALSE(program.IsSupported());

    CreateGpuProgramOutput output;
    // The output starts without parameters. They exist only after CreateParams, so code that reads
    // an output has to allow for null here.
    EXPECT_EQ(output.GetParams(), nullptr);
    GpuProgramParameters& params = output.CreateParams();
    EXPECT_EQ(params.GetStatus(), GpuProgramParameters::kStatusNew);
    EXPECT_EQ(params.GetValuesSize(), 0);
    // An index of -1 marks a built-in matrix that the program does not use; 0 could not serve,
    // because it is a valid parameter index.
    EXPECT_EQ(params.GetBuiltinParams().mat[0].gpuIndex, -1);
    EXPECT_TRUE(output.CreateChannelAssigns().IsEmpty());
}

// Two sizes are kept side by side. The parameters count each added entry, so _Color takes 32 bytes
// for its two uses: 64 for vectors, 68 for a matrix, 16 for a texture and 32 for buffers make 180.
// The names set counts a name once: 16 + 16 + 68 + 16 + 8 = 124.
TEST(GpuProgramParameters, ValueSizesAndNames)
{
    GpuProgramParameters params;
    PropertyNamesSet names;
    params.AddVectorParam(0, kShaderParamFloat, 1, "_Cutoff", -1, &names);
    params.AddVectorParam(1, kShaderParamFloat, 4, "_Color", -1, &names);
    params.AddVectorParam(2, kShaderParamFloat, 4, "_Color", -1, &names);
    // This name is recognised as a per-object matrix. It goes to the built-in table with index 3
    // and adds nothing to the value buffer, unlike _TextureMatrix below.
    params.AddMatrixParam(3, kShaderParamFloat, "_Object2World", 4, 4, -1, &names);
    params.AddMatrixParam(4, kShaderParamFloat, "_TextureMatrix", 4, 4, -1, &names);
    params.AddVectorParam(5, kShaderParamFloat, 4, "_Time", -1, &names);
    params.AddTextureParam(0, 0, "_MainTex", static_cast<TextureDimension>(2), &names);
    // Buffers are stored by slot, so adding slot 3 first makes an array of four. The empty slots 0
    // to 2 hold -1 and still take 8 bytes each in the buffer, whereas the names set counts only
    // the one named buffer.
    params.AddBufferParam(3, "_Particles", &names, 9);

    // 16 per vector, 68 per matrix, 16 per texture, 8 per buffer slot; the per-object matrix takes none.
    EXPECT_EQ(params.GetValuesSize(), 16 * 4 + 68 + 16 + 8 * 4);
    EXPECT_EQ(params.GetBuiltinParams().mat[kShaderInstanceMatM].gpuIndex, 3);
    EXPECT_EQ(params.GetBufferParams().size(), 4u);
    EXPECT_EQ(params.GetBufferParams()[0].m_Value, -1);
    EXPECT_EQ(params.GetBufferParams()[3].m_Value, 9);
    // _Time is built in: the shader's names leave it out; _Color counts once.
    EXPECT_EQ(names.names.size(), 5u);
    EXPECT_EQ(names.valueSize, 16u + 16u + 68u + 16u + 8u);
    EXPECT_EQ(names.names.count(Techne::FastPropertyName("_Time").index), 0u);
}

// Parameters can be added in any order, but lookup works on a sorted index that is rebuilt only
// when asked for. Adding sets the status to changed, and MakeReady sorts, builds the index and
// sets it to ready.
TEST(GpuProgramParameters, MakeReadySortsByNameAndBuildsTheIndex)
{
    GpuProgramParameters params;
    params.AddVectorParam(0, kShaderParamFloat, 4, "_Zeta", -1, nullptr);
    params.AddVectorParam(1, kShaderParamFloat, 4, "_Alpha", -1, nullptr);
    // The returned number is what ties _Inner to this buffer. FindParam hands the same number
    // back, while -1 stands for a parameter outside any constant buffer.
    const int cb = params.AddConstantBuffer("PerMaterial", 64, 1);
    params.AddVectorParam(2, kShaderParamFloat, 4, "_Inner", cb, nullptr);
    EXPECT_EQ(params.GetStatus(), GpuProgramParameters::kStatusChanged);

    // Before MakeReady the index is stale: nothing is found yet.
    const Techne::FastPropertyName alpha("_Alpha");
    EXPECT_EQ(params.FindParam(alpha, nullptr), nullptr);

    params.MakeReady();
    EXPECT_EQ(params.GetStatus(), GpuProgramParameters::kStatusReady);
    // Starts at a value that neither lookup should return, so the -1 below proves that FindParam
    // wrote to it.
    int cbIndex = 7;
    const GpuProgramParameters::ValueParameter* found = params.FindParam(alpha, &cbIndex);
    ASSERT_NE(found, nullptr);
    // The index is still the one given to AddVectorParam; sorting moves the record but does not
    // renumber it.
    EXPECT_EQ(found->m_Index, 1);
    EXPECT_EQ(cbIndex, -1);
    found = params.FindParam(Techne::FastPropertyName("_Inner"), &cbIndex);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_Index, 2);
    EXPECT_EQ(cbIndex, cb);
    EXPECT_EQ(params.FindParam(Techne::FastPropertyName("_Missing"), nullptr), nullptr);

    const GpuProgramParameters::ValueParameterArray& values = params.GetValueParams();
    // Only _Zeta and _Alpha are listed here. _Inner lives in its constant buffer and is reached
    // through the name index.
    ASSERT_EQ(values.size(), 2u);
    // The order follows the numeric index of the name and not the alphabet, so the test compares
    // indices and does not expect _Alpha first.
    EXPECT_LT(values[0].m_Name.index, values[1].m_Name.index);
    const auto& index = params.GetNameIndex();
    for (size_t i = 1; i < index.size(); ++i)
        EXPECT_LE(index[i - 1].m_Name, index[i].m_Name);

    // A change after MakeReady needs another one before the index sees it.
    params.AddVectorParam(3, kShaderParamFloat, 4, "_Late", -1, nullptr);
    EXPECT_EQ(params.FindParam(Techne::FastPropertyName("_Late"), nullptr), nullptr);
    // Called for its side effect: asking for the value parameters brings a changed object up to
    // date, so _Late is found without an explicit MakeReady.
    params.GetValueParams();
    EXPECT_NE(params.FindParam(Techne::FastPropertyName("_Late"), nullptr), nullptr);
}

// Name and dimension must both match. The right name with the wrong dimension gives null, so a
// cube texture is not handed to a 2D sampler of the same name.
TEST(GpuProgramParameters, TexturesAreFoundByNameAndDimension)
{
    GpuProgramParameters params;
    params.AddTextureParam(0, 0, "_MainTex", static_cast<TextureDimension>(2), nullptr);
    params.AddTextureParam(1, 1, "_Cube", static_cast<TextureDimension>(4), nullptr);
    EXPECT_NE(params.FindTextureParam(Techne::FastPropertyName("_MainTex"), static_cast<TextureDimension>(2)), nullptr);
    EXPECT_EQ(params.FindTextureParam(Techne::FastPropertyName("_MainTex"), static_cast<TextureDimension>(4)), nullptr);
    EXPECT_EQ(params.FindTextureParam(Techne::FastPropertyName("_Cube"), static_cast<TextureDimension>(4))->m_SamplerIndex, 1);
}

namespace
{
    // What one parameter alone puts into the value buffer, gathered from a material.
    std::vector<uint8_t> PreparedAlone(GpuProgramParameters& params, const Techne::PropertySheet& sheet)
    {
        // The context comes from the engine's allocator with the label kMemShader and must be
        // returned with ORLIM_DELETE under the same label.
        Techne::ShaderPassContext* context = ORLIM_NEW(Techne::ShaderPassContext, kMemShader)();
        // The buffer is 64 bytes longer than announced and filled with 0xCD. The extra bytes catch
        // writes past the end without damaging the heap, and the pattern shows which bytes were
        // left untouched.
        std::vector<uint8_t> values(static_cast<size_t>(params.GetValuesSize()) + 64, 0xCD);
        const uint8_t* end = params.PrepareValues(&sheet, *context, values.data(), values.data(), nullptr, nullptr);
        EXPECT_EQ(end - values.data(), params.GetValuesSize()) << "the buffer is exactly as long as announced";
        size_t overwritten = 0;
        // Counts changed bytes from the announced size onward. For a size of 16 these are offsets
        // 16 to 79.
        for (size_t i = static_cast<size_t>(params.GetValuesSize()); i < values.size(); ++i)
            overwritten += values[i] != 0xCD;
        EXPECT_EQ(overwritten, 0u) << "bytes written past the announced size";
        // Cuts the guard bytes off, so callers can check the size of the result as the number of
        // bytes written.
        values.resize(static_cast<size_t>(end - values.data()));
        // The property storage of the context is cleaned up first, while the context still exists.
        context->properties.MainThreadCleanup();
        ORLIM_DELETE(context, kMemShader);
        return values;
    }

    float FloatAt(const std::vector<uint8_t>& values, size_t offset)
    {
        // Copied byte by byte because the buffer is an array of bytes; reading it through a float
        // pointer would break the aliasing rules.
        float value;
        std::memcpy(&value, values.data() + offset, sizeof(value));
        return value;
    }

    int32_t IntAt(const std::vector<uint8_t>& values, size_t offset)
    {
        int32_t value;
        std::memcpy(&value, values.data() + offset, sizeof(value));
        return value;
    }
}

// The flat value buffer every draw uploads: a float padded to 16 bytes, a matrix and a
// vector array each as the count 16 and 64 matrix bytes, a buffer slot as its 8-byte id.
TEST(GpuProgramParameters, PreparedValuesFillExactlyTheAnnouncedBuffer)
{
    // One sheet serves all blocks below. It is given back with Release and not deleted, and only
    // after the last block has read from it.
    Techne::PropertySheet* sheet = ORLIM_NEW(Techne::PropertySheet, kMemShader)();
    Matrix4x4f matrix;
    // Element i holds i + 1, so a value tells its own position: the last element is 16 and sits at
    // byte 4 + 15 * 4 = 64, behind the count.
    for (int i = 0; i < 16; ++i)
        matrix.GetPtr()[i] = static_cast<float>(i + 1);
    sheet->SetFloat(Techne::FastPropertyName("_PreparedCutoff"), 0.25f);
    sheet->SetVector(Techne::FastPropertyName("_PreparedColor"), Vector4f(1, 2, 3, 4));
    sheet->SetMatrix(Techne::FastPropertyName("_PreparedMatrix"), matrix);
    sheet->SetMatrix(Techne::FastPropertyName("_PreparedLights"), matrix);
    sheet->SetComputeBuffer(Techne::FastPropertyName("_PreparedBuffer"), ComputeBufferID(77));

    {
        GpuProgramParameters params;
        params.AddVectorParam(0, kShaderParamFloat, 1, "_PreparedCutoff", -1, nullptr);
        const std::vector<uint8_t> values = PreparedAlone(params, *sheet);
        ASSERT_EQ(values.size(), 16u);
        EXPECT_EQ(FloatAt(values, 0), 0.25f);
        // The buffer was filled with 0xCD beforehand, so a zero here means the padding was really
        // written.
        EXPECT_EQ(FloatAt(values, 4), 0.0f);
        EXPECT_EQ(FloatAt(values, 8), 0.0f);
        EXPECT_EQ(FloatAt(values, 12), 0.0f);
    }
    {
        GpuProgramParameters params;
        params.AddVectorParam(0, kShaderParamFloat, 4, "_PreparedColor", -1, nullptr);
        const std::vector<uint8_t> values = PreparedAlone(params, *sheet);
        ASSERT_EQ(values.size(), 16u);
        // Byte 8 is the third component, which shows that the vector is stored in x, y, z, w order
        // without a leading count.
        EXPECT_EQ(FloatAt(values, 8), 3.0f);
    }
    {
        GpuProgramParameters params;
        params.AddMatrixParam(0, kShaderParamFloat, "_PreparedMatrix", 4, 4, -1, nullptr);
        const std::vector<uint8_t> values = PreparedAlone(params, *sheet);
        ASSERT_EQ(values.size(), 68u);
        // The leading integer counts floats and not bytes: 16 floats take 64 bytes, and with the 4
        // of the count the entry is 68 long.
        EXPECT_EQ(IntAt(values, 0), 16);
        EXPECT_EQ(FloatAt(values, 4), 1.0f);
        EXPECT_EQ(FloatAt(values, 64), 16.0f);
    }
    // Prepared records, as a device's reflection hands them over.
    struct Case { const char* name; int arraySize; uint8_t rows; uint8_t columns; bool isMatrix; };
    // Both rows read a matrix from the sheet. The first declares an array of two four-component
    // vectors, yet all 16 floats are written and 68 bytes announced, so the size does not shrink
    // with the array size.
    const Case kRecords[] = { { "_PreparedLights", 2, 1, 4, false }, { "_PreparedMatrix", 1, 4, 4, true } };
    for (const Case& c : kRecords)
    {
        GpuProgramParameters params;
        GpuProgramParameters::ValueParameter record;
        record.m_Name = Techne::FastPropertyName(c.name);
        record.m_ArraySize = c.arraySize;
        record.m_RowCount = c.rows;
        record.m_ColCount = c.columns;
        record.m_IsMatrix = c.isMatrix;
        // A finished record takes a different way in than AddVectorParam and AddMatrixParam, so
        // size, rows, columns and the matrix flag must be filled in by the caller.
        params.AddValueParam(record);
        const std::vector<uint8_t> values = PreparedAlone(params, *sheet);
        ASSERT_EQ(values.size(), 68u) << c.name;
        EXPECT_EQ(IntAt(values, 0), 16) << c.name;
        EXPECT_EQ(FloatAt(values, 64), 16.0f) << c.name;
    }
    {
        GpuProgramParameters params;
        params.AddBufferParam(0, "_PreparedBuffer", nullptr, 0);
        const std::vector<uint8_t> values = PreparedAlone(params, *sheet);
        ASSERT_EQ(values.size(), 8u);
        // The identifier is written as a 64-bit number, so it is read back at that width; 77 is
        // the one set on the sheet above.
        int64_t id;
        std::memcpy(&id, values.data(), sizeof(id));
        EXPECT_EQ(id, 77);
    }
    sheet->Release();
}
