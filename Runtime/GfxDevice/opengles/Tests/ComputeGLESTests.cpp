// Compute on the GL core device: kernels dispatched on the headless context and read
// back through their buffers, what a draw shows of a buffer a kernel wrote, and the
// memory barriers issued between them.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/ComputeShaderTypes.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestDisplay.h"
#include "Runtime/GfxDevice/opengles/Tests/TexturedStageGLES.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // Set during static initialisation, so the display is chosen before a test starts a device.
    // Start checks the result.
    const bool s_NoWindowSystemForComputeTests = ChooseGLESTestDisplay();

    // Every glMemoryBarrier call's bits, in order.
    std::vector<GLbitfield> s_Barriers;
    // The driver's own entry point: Start saves it, the recorder below forwards to it and TearDown
    // puts it back.
    decltype(GLESFunctions::glMemoryBarrier) s_RealMemoryBarrier = nullptr;
    void GL_APIENTRY RecordingMemoryBarrier(GLbitfield bits)
    {
        // The call is noted and then passed on, because the tests also check the data, which needs
        // the real barrier.
        s_Barriers.push_back(bits);
        s_RealMemoryBarrier(bits);
    }

    // 2 x i into every element, the factor from a constant buffer.
    const char* const kDoublingKernel =
        "#version 430\n"
        "layout(local_size_x = 64) in;\n"
        "layout(std430, binding = 0) buffer Result { uint values[]; };\n"
        "layout(std140) uniform Params { uint factor; };\n"
        "void main() { uint i = gl_GlobalInvocationID.x; values[i] = factor * i; }\n";

    // Counts messages equal to the whole text; one that merely contains it does not count.
    int CountMessages(const TestLogCapture& log, const std::string& message)
    {
        int n = 0;
        for (const std::string& m : log.Messages())
            n += m == message ? 1 : 0;
        return n;
    }

    std::string Joined(const TestLogCapture& log)
    {
        std::string all;
        for (const std::string& m : log.Messages())
            all += m + "\n";
        return all;
    }

    // Four bytes without padding, in the order of the captured pixels, since Screenshot lets the
    // device write straight into an array of these.
    struct RGBA
    {
        uint8_t r, g, b, a;
        bool operator==(const RGBA& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    };

    // Runs a real headless device and owns everything a test creates through the helpers, which
    // note it for TearDown. Start is called by the test and is not SetUp, so that a test can
    // announce expected log errors before the device exists.
    class ComputeGLESTest : public ::testing::Test
    {
    protected:
        // The side of the window and of a screenshot, so a draw that fills the screen gives 32 x
        // 32 = 1024 equal pixels.
        enum { kSize = 32 };

        void Start()
        {
            ASSERT_TRUE(s_NoWindowSystemForComputeTests);
            // Saved before the device starts, as the tests read the capabilities that belong to
            // the running device from this global.
            m_SavedCaps = gGraphicsCaps;
            TestLogCapture quiet;
            m_Device = StartGLESTestDevice(15, kSize, kSize, m_Window);
            // A fatal assertion ends just this function and not the test that called it, so the
            // tests check m_Device again after Start.
            ASSERT_NE(m_Device, nullptr) << "no headless OpenGL context";
            ASSERT_TRUE(gGraphicsCaps.hasComputeShaders) << "Mesa's core profile has compute";
            SetFlatDrawingGLES(*m_Device);
            GLESFunctions& fn = m_Device->GetApi().fn;
            ASSERT_NE(fn.glMemoryBarrier, nullptr);
            // The real function has to be saved before its slot is overwritten, or the recorder
            // would call itself without end.
            s_RealMemoryBarrier = fn.glMemoryBarrier;
            fn.glMemoryBarrier = &RecordingMemoryBarrier;
            // The list is shared by all tests in this file and still holds what the one before
            // recorded.
            s_Barriers.clear();
        }

        void TearDown() override
        {
            // Without a device nothing was created and no entry point was replaced.
            if (m_Device == nullptr)
                return;
            // The device is told to use no shaders first, so that the program and buffers
            // destroyed below are no longer set for drawing.
            GpuProgram* none[kShaderTypeCount] = {};
            const GpuProgramParameters* noParams[kShaderTypeCount] = {};
            m_Device->SetShadersThreadable(none, noParams, nullptr);
            for (ComputeBufferID id : m_Buffers)
                m_Device->DestroyComputeBuffer(id);
            for (ComputeProgramHandle& program : m_Kernels)
                m_Device->DestroyComputeProgram(program);
            if (!m_CBs.empty())
                m_Device->DestroyComputeConstantBuffers(static_cast<unsigned>(m_CBs.size()), m_CBs.data());
            if (m_Program != nullptr)
                ORLIM_DELETE(m_Program, kMemShader);
            for (RenderSurfaceHandle& surface : m_Surfaces)
            {
                // The texture's identifier is read through the surface object, so it has to be
                // taken before the surface is destroyed.
                const TextureID texture = surface.object->textureID;
                m_Device->DestroyRenderSurface(surface);
                m_Device->DeleteTexture(texture);
            }
            for (TextureID texture : m_Textures)
                m_Device->DeleteTexture(texture);
            // The function table belongs to the device, so the real entry is put back while the
            // device is still there.
            m_Device->GetApi().fn.glMemoryBarrier = s_RealMemoryBarrier;
            StopGLESTestDevice(m_Device, m_Window);
            gGraphicsCaps = m_SavedCaps;
        }

        // The source is passed as bytes with a length, without its terminating null. The handle is
        // noted even when the build failed, so TearDown also passes invalid handles to
        // DestroyComputeProgram.
        ComputeProgramHandle Kernel(const std::string& source)
        {
            m_Kernels.push_back(m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source.data()), source.size()));
            return m_Kernels.back();
        }

        // The size in bytes is count times stride: Buffer(1, 16) holds one vec4 and Buffer(1024,
        // 4) holds 1024 uints. The last argument, 0, asks for no special use; an indirect argument
        // buffer has to be created by hand.
        ComputeBufferID Buffer(size_t count, size_t stride)
        {
            const ComputeBufferID id = m_Device->CreateComputeBufferID();
            m_Device->CreateComputeBuffer(id, count, stride, 0);
            m_Buffers.push_back(id);
            return id;
        }

        // The kernel's resources bound as the compute shader asset binds them: one output buffer.
        void DispatchInto(ComputeProgramHandle kernel, ComputeBufferID output, unsigned groups)
        {
            // The output goes to binding 0, so a kernel used with this helper has to declare its
            // buffer there. The resources are set before the dispatch that uses them; -1 says that
            // the buffer has no counter.
            const uint32_t binding = 0;
            const int noCounter = -1;
            m_Device->UpdateComputeResources(0, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, 1, &output, nullptr,
                                             nullptr, &binding, &noCounter);
            m_Device->DispatchComputeProgram(kernel, groups, 1, 1);
        }

        std::vector<uint32_t> Read(ComputeBufferID id, size_t count)
        {
            // Filled with a pattern first, so elements the device does not write show up instead
            // of passing for zeros.
            std::vector<uint32_t> values(count, 0xDEADBEEF);
            m_Device->GetComputeBufferData(id, values.data(), count * sizeof(uint32_t));
            return values;
        }

        // A draw program of the device; the text holds both stages.
        GpuProgram* DrawProgram(const std::string& text)
        {
            // The prefix goes in front of the text and tells the device what kind of program
            // follows. Creation also fills m_Output, from which the UseProgram helpers take the
            // parameters, so this has to run first. One program per test: TearDown deletes just
            // the one held in m_Program.
            m_Program = m_Device->CreateGpuProgram("!!GL4x" + text, m_Output);
            return m_Program;
        }

        // The program with its buffer parameters taking the identifiers given, binding by binding.
        void UseProgram(const std::vector<ComputeBufferID>& buffers)
        {
            // The parameters are the ones the last DrawProgram call filled in, and they are made
            // ready before the device gets them.
            GpuProgramParameters& params = *m_Output.GetParams();
            params.MakeReady();
            // Clears identifiers left by an earlier call, so a parameter without a buffer in the
            // list reads as 0.
            std::memset(m_Values, 0, sizeof(m_Values));
            // Buffer i has its 8-byte identifier at i times kBufferValueSize, and the whole list
            // has to fit into the 64 bytes of m_Values. An empty list is fine for a program that
            // takes no buffer this way.
            for (size_t i = 0; i < buffers.size(); ++i)
                std::memcpy(m_Values + i * GpuProgramParameters::kBufferValueSize, &buffers[i].m_ID, sizeof(int64_t));
            // One program stands for both stages, so a single slot is filled; the parameters and
            // values must use the same index as the program.
            GpuProgram* programs[kShaderTypeCount] = { nullptr, m_Program };
            const GpuProgramParameters* sets[kShaderTypeCount] = { nullptr, &params };
            const uint8_t* values[kShaderTypeCount] = { nullptr, m_Values };
            m_Device->SetShadersThreadable(programs, sets, values);
        }

        // The program with its one texture parameter taking the texture given.
        void UseProgramWithTexture(TextureID texture)
        {
            GpuProgramParameters& params = *m_Output.GetParams();
            params.MakeReady();
            std::memset(m_Values, 0, sizeof(m_Values));
            const uint32_t dimension = kTexDim2D;
            // A texture value has the identifier in bytes 0 to 7 and the dimension in bytes 12 to
            // 15; bytes 8 to 11 stay zero from the memset.
            std::memcpy(m_Values, &texture.m_ID, sizeof(int64_t));
            std::memcpy(m_Values + 12, &dimension, sizeof(dimension));
            GpuProgram* programs[kShaderTypeCount] = { nullptr, m_Program };
            const GpuProgramParameters* sets[kShaderTypeCount] = { nullptr, &params };
            const uint8_t* values[kShaderTypeCount] = { nullptr, m_Values };
            m_Device->SetShadersThreadable(programs, sets, values);
        }

        std::vector<RGBA> Screenshot()
        {
            // The starting colour is one that no test expects, so a capture that writes nothing
            // cannot pass.
            std::vector<RGBA> pixels(kSize * kSize, RGBA{ 1, 2, 3, 4 });
            EXPECT_TRUE(m_Device->CaptureScreenshot(0, 0, kSize, kSize, reinterpret_cast<uint8_t*>(pixels.data())));
            return pixels;
        }

        static int CountOf(const std::vector<RGBA>& pixels, const RGBA& wanted)
        {
            int n = 0;
            for (const RGBA& p : pixels)
                n += p == wanted ? 1 : 0;
            return n;
        }

        GraphicsCaps m_SavedCaps;
        GfxDeviceGLES* m_Device = nullptr;
        platform::PlatformWindow* m_Window = nullptr;
        std::vector<ComputeBufferID> m_Buffers;
        std::vector<ComputeProgramHandle> m_Kernels;
        // Destroyed together in one call by TearDown, so a test resizes this vector before it lets
        // the device write handles into it.
        std::vector<ConstantBufferHandle> m_CBs;
        std::vector<RenderSurfaceHandle> m_Surfaces;
        // Just for textures without a render surface. The texture of a surface is deleted along
        // with m_Surfaces and must not be listed here as well.
        std::vector<TextureID> m_Textures;
        GpuProgram* m_Program = nullptr;
        CreateGpuProgramOutput m_Output;
        uint8_t m_Values[64] = {};
    };
}

// A full-screen triangle from the vertex number alone.
#define ORLIM_NULL_GEOMETRY_VERTEX_STAGE \
    "#version 430\n" \
    "#ifdef VERTEX\n" \
    "void main() { gl_Position = vec4(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0, 0.0, 1.0); }\n" \
    "#endif\n"

TEST_F(ComputeGLESTest, AKernelWritingTwiceItsIndexIntoAThousandElementsReadsBackThroughTheBuffer)
{
    Start();
    ASSERT_NE(m_Device, nullptr);
    ComputeProgramHandle kernel = Kernel(kDoublingKernel);
    ASSERT_TRUE(kernel.IsValid());

    ComputeShaderKernel resources;
    std::vector<ComputeShaderCB> constants;
    std::vector<ComputeShaderParam> uniforms;
    // Finds the names, bindings and offsets from the built kernel; the rest of the test uses these
    // instead of assuming a layout.
    m_Device->ResolveComputeProgramResources(kernel, resources, constants, uniforms, false);
    ASSERT_EQ(resources.inBuffers.size(), 1u);
    EXPECT_STREQ(resources.inBuffers[0].name.GetName(), "Result");
    EXPECT_EQ(resources.inBuffers[0].bindPoint, 0);
    ASSERT_EQ(constants.size(), 1u);
    EXPECT_STREQ(constants[0].name.GetName(), "Params");
    ASSERT_EQ(constants[0].params.size(), 1u);
    EXPECT_STREQ(constants[0].params[0].name.GetName(), "factor");
    ASSERT_EQ(resources.cbs.size(), 1u);

    const uint32_t size = static_cast<uint32_t>(constants[0].byteSize);
    // The block has to hold at least the one uint that is copied into it below.
    ASSERT_GE(size, 4u);
    // Sized first, because the device writes the new handle into the vector's memory.
    m_CBs.resize(1);
    m_Device->CreateComputeConstantBuffers(1, &size, m_CBs.data());
    std::vector<uint8_t> data(size, 0);
    const uint32_t factor = 2;
    // The factor goes to the offset that reflection gave for it, and the rest of the block stays
    // zero.
    std::memcpy(data.data() + constants[0].params[0].offset, &factor, sizeof(factor));
    const uint32_t offset = 0;
    const int bindPoint = resources.cbs[0].bindPoint;
    m_Device->UpdateComputeConstantBuffers(1, m_CBs.data(), 1, data.size(), data.data(), &size, &offset, &bindPoint);

    const ComputeBufferID output = Buffer(1024, sizeof(uint32_t));
    EXPECT_EQ(Read(output, 1024), std::vector<uint32_t>(1024, 0)) << "a new buffer starts zeroed";
    // 1024 / 64 = 16 groups of 64 invocations, so the index runs from 0 to 1023 and covers each
    // element once.
    DispatchInto(kernel, output, 1024 / 64);
    // Drops what was issued up to the dispatch, so the list then shows just what the read causes.
    s_Barriers.clear();
    const std::vector<uint32_t> values = Read(output, 1024);
    // Mismatches are added up and checked once, which gives one failure line instead of up to
    // 1024.
    int wrong = 0;
    for (uint32_t i = 0; i < 1024; ++i)
        wrong += values[i] == 2 * i ? 0 : 1;
    EXPECT_EQ(wrong, 0) << "element 1 holds " << values[1] << ", element 1023 " << values[1023];
    EXPECT_EQ(s_Barriers, std::vector<GLbitfield>{ GL_BUFFER_UPDATE_BARRIER_BIT }) << "the read waits for the kernel's writes once";
    s_Barriers.clear();
    Read(output, 1024);
    EXPECT_TRUE(s_Barriers.empty()) << "nothing written since";

    // Bound as the compute shader asset binds what reflection found: as an input buffer.
    const uint32_t zeros[1024] = {};
    // The old results are wiped, so the value found below can come only from the second dispatch.
    m_Device->SetComputeBufferData(output, zeros, sizeof(zeros));
    const int binding = resources.inBuffers[0].bindPoint, counter = resources.inBuffers[0].secondaryBindPoint;
    // DispatchInto is not used here, since it binds the buffer as an output. This call passes it
    // as the one input buffer, with the binding and counter that reflection reported.
    m_Device->UpdateComputeResources(0, nullptr, nullptr, nullptr, 0, nullptr, 1, &output, &binding, &counter, 0, nullptr, nullptr, nullptr,
                                     nullptr, nullptr);
    m_Device->DispatchComputeProgram(kernel, 1024 / 64, 1, 1);
    s_Barriers.clear();
    // The last element is 2 x 1023 = 2046. The factor is still 2, as the constant buffer was not
    // changed.
    EXPECT_EQ(Read(output, 1024)[1023], 2046u);
    EXPECT_EQ(s_Barriers, std::vector<GLbitfield>{ GL_BUFFER_UPDATE_BARRIER_BIT }) << "a block the kernel may write counts as written";
    // GL keeps an error until it is asked for, so one check at the end covers the calls before it.
    EXPECT_EQ(m_Device->GetApi().fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ComputeGLESTest, ABufferWrittenByADispatchThenDrawnFromIssuesOneStorageBarrierAndASecondDrawNone)
{
    Start();
    ASSERT_NE(m_Device, nullptr);
    ComputeProgramHandle kernel = Kernel("#version 430\n"
                                         "layout(local_size_x = 1) in;\n"
                                         "layout(std430, binding = 0) buffer Colors { vec4 colors[]; };\n"
                                         "void main() { colors[0] = vec4(0.0, 1.0, 0.0, 1.0); }\n");
    ASSERT_TRUE(kernel.IsValid());
    // One element of 16 bytes, the size of the single vec4 in the kernel's block.
    const ComputeBufferID colors = Buffer(1, 16);
    DispatchInto(kernel, colors, 1);
    EXPECT_TRUE(s_Barriers.empty()) << "nothing was written before the dispatch";

    GpuProgram* program = DrawProgram(ORLIM_NULL_GEOMETRY_VERTEX_STAGE
                                      "#ifdef FRAGMENT\n"
                                      "layout(std430, binding = 0) readonly buffer Colors { vec4 colors[]; };\n"
                                      "out vec4 fragColor;\n"
                                      "void main() { fragColor = colors[0]; }\n"
                                      "#endif\n");
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->IsSupported());
    // Cleared to black, so green pixels can come only from the draw.
    m_Device->Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    UseProgram({ colors });
    // Three vertices and no vertex data: the shader places them at (-1, -1), (3, -1) and (-1, 3),
    // a triangle that covers the whole screen.
    m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(CountOf(Screenshot(), RGBA{ 0, 255, 0, 255 }), kSize * kSize) << "the draw sees what the kernel wrote";
    // The list has not been cleared since Start, so this one barrier is all that the dispatch, the
    // draw and the screenshot issued together.
    EXPECT_EQ(s_Barriers, std::vector<GLbitfield>{ GL_SHADER_STORAGE_BARRIER_BIT });

    s_Barriers.clear();
    // The program and buffer are set again exactly as before, so setting them must not count as a
    // write.
    UseProgram({ colors });
    m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_TRUE(s_Barriers.empty()) << "the second draw needs no barrier";

    DispatchInto(kernel, colors, 1);
    // Cleared after the dispatch, so what remains is what the draw itself issues for the new
    // write.
    s_Barriers.clear();
    UseProgram({ colors });
    m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(s_Barriers, std::vector<GLbitfield>{ GL_SHADER_STORAGE_BARRIER_BIT }) << "a new write needs a new barrier";
    EXPECT_EQ(m_Device->GetApi().fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ComputeGLESTest, AKernelThatDoesNotBuildGivesNoProgram)
{
    // Both objects live until the test ends and are made before Start, so the errors that the
    // first case provokes on purpose are expected.
    ExpectLogged provoked1(LogType_Error, "-------- GLSL link error: ");
    ExpectLogged provoked2(LogType_Error, "ERROR: Unable to link compute shader!");
    Start();
    ASSERT_NE(m_Device, nullptr);
    struct Case { const char* source; bool linkError; };
    // The first source compiles but has no main, so it fails at the link and logs the link message
    // once. The second already fails to compile because of the undeclared name, so the link
    // message must not appear.
    const Case kCases[] = {
        { "#version 430\nlayout(local_size_x = 1) in;\nvoid notMain() {}\n", true },
        { "#version 430\nlayout(local_size_x = 1) in;\nvoid main() { undeclared = 1; }\n", false },
    };
    for (const Case& c : kCases)
    {
        // A new capture for each case keeps the link message of the first out of the count for the
        // second.
        TestLogCapture log;
        EXPECT_FALSE(Kernel(c.source).IsValid()) << c.source;
        EXPECT_EQ(CountMessages(log, "ERROR: Unable to link compute shader!"), c.linkError ? 1 : 0) << c.source;
    }
}

TEST_F(ComputeGLESTest, AUniformTakesItsElementCountTheExcessIsDroppedAndTooFewAreRefused)
{
    ExpectLogged provoked1(LogType_Error, "ComputeShader: Trying to set uniform with 3 elements whereas 4 were expected. Could not set uniform.");
    Start();
    ASSERT_NE(m_Device, nullptr);
    ComputeProgramHandle kernel = Kernel("#version 430\n"
                                         "layout(local_size_x = 1) in;\n"
                                         "layout(std430, binding = 0) buffer Result { vec4 values[]; };\n"
                                         "uniform vec4 _Value;\n"
                                         "void main() { values[0] = _Value; }\n");
    ASSERT_TRUE(kernel.IsValid());
    ComputeShaderKernel resources;
    std::vector<ComputeShaderCB> constants;
    std::vector<ComputeShaderParam> uniforms;
    m_Device->ResolveComputeProgramResources(kernel, resources, constants, uniforms, false);
    // Fatal on a mismatch, because uniforms[0] is passed to SetComputeUniform in the loop.
    ASSERT_EQ(uniforms.size(), 1u);
    EXPECT_STREQ(uniforms[0].name.GetName(), "_Value");
    const ComputeBufferID output = Buffer(1, 16);

    struct Case { size_t bytes; float first; const char* message; bool set; };
    // Elements are 4 bytes each, so 16, 20 and 12 bytes are 4, 5 and 3 elements for a vec4.
    // Exactly 4 are set without a message, 5 are set with the last one dropped, and 3 change
    // nothing.
    const Case kCases[] = {
        { 16, 1.0f, nullptr, true },
        { 20, 2.0f, "ComputeShader: Trying to set uniform with 5 elements whereas only 4 were expected. The excess data is being discarded.", true },
        { 12, 3.0f, "ComputeShader: Trying to set uniform with 3 elements whereas 4 were expected. Could not set uniform.", false },
    };
    // Kept across the cases, because a refused uniform leaves the earlier value in the program:
    // after the third case the kernel still writes what the second one set.
    float expected = 0.0f;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.bytes);
        // Four consecutive values and then 99, which would stand out if the fifth element were
        // ever used. The array is always full length; c.bytes decides how much of it the device is
        // told about.
        const float data[5] = { c.first, c.first + 1, c.first + 2, c.first + 3, 99.0f };
        TestLogCapture log;
        m_Device->SetComputeUniform(kernel, uniforms[0], c.bytes, data);
        if (c.message != nullptr)
            EXPECT_EQ(CountMessages(log, c.message), 1) << Joined(log);
        else
            EXPECT_TRUE(log.Messages().empty()) << Joined(log);
        if (c.set)
            expected = c.first;
        // The kernel copies the uniform into the buffer, which makes the value that GL really
        // holds readable.
        DispatchInto(kernel, output, 1);
        float back[4] = {};
        m_Device->GetComputeBufferData(output, back, sizeof(back));
        EXPECT_EQ(back[0], expected);
        // In the second case the values are 2, 3, 4 and 5, so the last one read back is 5 and not
        // 99; the refused third case gives 2 and 5 again.
        EXPECT_EQ(back[3], expected + 3) << "four elements, never the fifth";
    }
}

TEST_F(ComputeGLESTest, ARandomWriteBufferTakesWhatFragmentsWriteAndSlotEightIsRefused)
{
    Start();
    ASSERT_NE(m_Device, nullptr);
    GpuProgram* program = DrawProgram(ORLIM_NULL_GEOMETRY_VERTEX_STAGE
                                      "#ifdef FRAGMENT\n"
                                      "layout(std430, binding = 1) buffer Marks { uint marks[]; };\n"
                                      "out vec4 fragColor;\n"
                                      "void main() { marks[0] = 7u; fragColor = vec4(1.0); }\n"
                                      "#endif\n");
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->IsSupported());
    const ComputeBufferID marks = Buffer(4, sizeof(uint32_t));
    const ComputeBufferID other = Buffer(4, sizeof(uint32_t));
    // The index is the binding that the fragment shader's block names, so slot 1 matches "binding
    // = 1".
    m_Device->SetRandomWriteTargetBuffer(1, marks);
    {
        TestLogCapture log;
        // The buffer and the texture call each log the message once, hence the count of 2. The
        // texture's identifier does not belong to a texture made here; the index is refused
        // whatever it is.
        m_Device->SetRandomWriteTargetBuffer(8, other);
        m_Device->SetRandomWriteTargetTexture(8, TextureID(5));
        EXPECT_EQ(CountMessages(log, "Random write target index out of bounds"), 2);
    }
    // No buffers are passed, as the fragment shader gets its buffer from the random write slot and
    // not from the program's parameters.
    UseProgram({});
    m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    s_Barriers.clear();
    // Each fragment writes the same 7 into element 0, so their order does not matter. The other
    // three keep the zeros of a new buffer.
    EXPECT_EQ(Read(marks, 4), (std::vector<uint32_t>{ 7, 0, 0, 0 }));
    EXPECT_EQ(s_Barriers, std::vector<GLbitfield>{ GL_BUFFER_UPDATE_BARRIER_BIT });
    EXPECT_EQ(Read(other, 4), std::vector<uint32_t>(4, 0)) << "slot 8 bound nothing";

    EXPECT_EQ(m_Device->GetApi().fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ComputeGLESTest, AKernelWritesARenderTextureThroughAnImageUnitAndADrawSamplesItAfterOneFetchBarrier)
{
    Start();
    ASSERT_NE(m_Device, nullptr);
    // A group is 4 x 4 invocations, so the single group dispatched below fills the whole 4 x 4
    // texture.
    ComputeProgramHandle kernel = Kernel("#version 430\n"
                                         "layout(local_size_x = 4, local_size_y = 4) in;\n"
                                         "layout(rgba8, binding = 0) writeonly uniform image2D _Result;\n"
                                         "void main() { imageStore(_Result, ivec2(gl_GlobalInvocationID.xy), vec4(1.0, 0.0, 1.0, 1.0)); }\n");
    ASSERT_TRUE(kernel.IsValid());
    ComputeShaderKernel resources;
    std::vector<ComputeShaderCB> constants;
    std::vector<ComputeShaderParam> uniforms;
    m_Device->ResolveComputeProgramResources(kernel, resources, constants, uniforms, false);
    ASSERT_EQ(resources.outBuffers.size(), 1u);
    EXPECT_STREQ(resources.outBuffers[0].name.GetName(), "_Result");
    EXPECT_EQ(resources.outBuffers[0].bindPoint, 0);

    const TextureID target = m_Device->CreateTextureID();
    // Images need a render texture, so the target gets a colour surface. It goes into m_Surfaces,
    // through which TearDown also deletes the texture.
    m_Surfaces.push_back(m_Device->CreateRenderColorSurface(target, 4, 4, 1, 1, kTexDim2D, static_cast<RenderTextureFormat>(0), 0));
    // The top bit marks the binding as an image, with the unit in the lower bits; unit 0 gives
    // 0x80000000. DispatchInto passes a plain 0 for a buffer.
    const uint32_t image = 0x80000000u | static_cast<uint32_t>(resources.outBuffers[0].bindPoint);
    const int noCounter = -1;
    // The buffer and texture arrays run side by side with one entry per output. For an image the
    // buffer entry is an empty identifier and the texture entry holds the target.
    const ComputeBufferID none;
    const TextureDimension dimension = kTexDim2D;
    {
        TestLogCapture log;
        m_Device->UpdateComputeResources(0, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, 1, &none, &target, &dimension,
                                         &image, &noCounter);
        EXPECT_TRUE(log.Messages().empty()) << Joined(log);
    }
    m_Device->DispatchComputeProgram(kernel, 1, 1, 1);

    GpuProgram* program = DrawProgram(ORLIM_NULL_GEOMETRY_VERTEX_STAGE
                                      "#ifdef FRAGMENT\n"
                                      "uniform sampler2D _MainTex;\n"
                                      "out vec4 fragColor;\n"
                                      "void main() { fragColor = texture(_MainTex, vec2(0.5)); }\n"
                                      "#endif\n");
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->IsSupported());
    // Cleared after the dispatch, so the list shows just what the draw that samples the texture
    // needs.
    s_Barriers.clear();
    m_Device->Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    UseProgramWithTexture(target);
    m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(CountOf(Screenshot(), RGBA{ 255, 0, 255, 255 }), kSize * kSize) << "the draw samples what the kernel stored";
    // The kernel wrote through an image and the draw reads through a sampler, so the barrier is
    // the one for texture fetches and not the one for storage buffers.
    EXPECT_EQ(s_Barriers, std::vector<GLbitfield>{ GL_TEXTURE_FETCH_BARRIER_BIT });
    s_Barriers.clear();
    UseProgramWithTexture(target);
    m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_TRUE(s_Barriers.empty());

    // A texture that is no render texture has no image format.
    const TextureID plain = m_Device->CreateTextureID();
    // There is no surface to delete this texture with, so it is listed for TearDown on its own.
    m_Textures.push_back(plain);
    const uint8_t texels[4 * 4 * 4] = {};
    m_Device->UploadTexture2D(plain, kTexDim2D, texels, sizeof(texels), 4, 4, kTexFormatRGBA32, 1, 0, static_cast<TextureUsageMode>(0),
                              static_cast<TextureColorSpace>(0));
    TestLogCapture log;
    // The same call as for the render texture with just the texture changed, so the message below
    // is due to the missing image format alone.
    m_Device->UpdateComputeResources(0, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, 1, &none, &plain, &dimension,
                                     &image, &noCounter);
    EXPECT_EQ(CountMessages(log, "Bad render texture format for random writes: Not supported as GL image unit format."), 1);
    EXPECT_EQ(m_Device->GetApi().fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The reflection keeps every image a kernel declares, with the unit its layout binds it to.
TEST_F(ComputeGLESTest, EachImageOfAKernelIsKeptWithTheUnitItsLayoutNames)
{
    Start();
    ASSERT_NE(m_Device, nullptr);
    // The units are 3 and 1, neither consecutive nor in rising order, so numbering the images as
    // they are found would not give them. Both images are used in main, since GL need not report
    // an unused one.
    ComputeProgramHandle kernel = Kernel("#version 430\n"
                                         "layout(local_size_x = 1) in;\n"
                                         "layout(rgba8, binding = 3) writeonly uniform image2D _Colors;\n"
                                         "layout(r32i, binding = 1) uniform iimage3D _Counts;\n"
                                         "void main() { imageStore(_Colors, ivec2(0), vec4(imageAtomicAdd(_Counts, ivec3(0), 1))); }\n");
    ASSERT_TRUE(kernel.IsValid());
    ComputeShaderKernel resources;
    std::vector<ComputeShaderCB> constants;
    std::vector<ComputeShaderParam> uniforms;
    m_Device->ResolveComputeProgramResources(kernel, resources, constants, uniforms, false);
    // Collected by name, because the order in which GL lists the images is not fixed.
    std::map<std::string, int> units;
    for (const ComputeShaderResource& resource : resources.outBuffers)
        units[resource.name.GetName()] = resource.bindPoint;
    EXPECT_EQ(units, (std::map<std::string, int>{{"_Colors", 3}, {"_Counts", 1}}));
}

TEST_F(ComputeGLESTest, AnIndirectDrawTakesItsCountsFromABufferAndAnUnknownBufferDrawsNothing)
{
    Start();
    ASSERT_NE(m_Device, nullptr);
    GpuProgram* program = DrawProgram(ORLIM_NULL_GEOMETRY_VERTEX_STAGE
                                      "#ifdef FRAGMENT\n"
                                      "out vec4 fragColor;\n"
                                      "void main() { fragColor = vec4(0.0, 0.0, 1.0, 1.0); }\n"
                                      "#endif\n");
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->IsSupported());
    const ComputeBufferID arguments = m_Device->CreateComputeBufferID();
    // Created without the Buffer helper, which passes 0 for the flags, while this one has to be
    // usable for indirect arguments. It is therefore noted for TearDown by hand.
    m_Device->CreateComputeBuffer(arguments, 4, sizeof(uint32_t), kComputeBufferIndirectArgsGLES);
    m_Buffers.push_back(arguments);
    // Vertex count, instance count, first vertex, first instance.
    const uint32_t counts[4] = { 3, 1, 0, 0 };
    m_Device->SetComputeBufferData(arguments, counts, sizeof(counts));
    UseProgram({});
    m_Device->Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    // No buffer was created with this identifier, so the draw has to be skipped and the screen
    // stays black.
    m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, ComputeBufferID(12345), 0);
    EXPECT_EQ(CountOf(Screenshot(), RGBA{ 0, 0, 0, 255 }), kSize * kSize);
    m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, arguments, 0);
    EXPECT_EQ(CountOf(Screenshot(), RGBA{ 0, 0, 255, 255 }), kSize * kSize);
    // An indirect draw also reads its arguments from a buffer and so waits for more than a plain
    // draw does. Afterwards the mask has to be back at the plain value, or later draws would wait
    // for it too.
    EXPECT_EQ(m_Device->GetBarriers().mask, static_cast<uint32_t>(MemoryBarriersGLES::kDrawMask)) << "the indirect mask lasts one draw";
    EXPECT_EQ(m_Device->GetApi().fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

#undef ORLIM_NULL_GEOMETRY_VERTEX_STAGE
