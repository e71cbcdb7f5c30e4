// Skinning programs of the GL ES / GL core device: their storage of poses, their keys,
// and the generated programs compiled, linked and run through transform feedback.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/SkinningGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestDisplay.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // Initialised at namespace scope, so the display is chosen while the program starts and before
    // a test opens a device. Start checks the result.
    const bool s_NoWindowSystemForSkinningTests = ChooseGLESTestDisplay();

    // Returns the shader even when compiling failed. ADD_FAILURE does not leave the function, so
    // the log and the full source are reported and the caller goes on to a link that fails as
    // well.
    GLuint CompileSkinningStage(ApiGLES& api, GLenum type, const std::string& text)
    {
        GLuint shader = api.fn.glCreateShader(type);
        const char* source = text.c_str();
        api.fn.glShaderSource(shader, 1, &source, nullptr);
        api.fn.glCompileShader(shader);
        GLint ok = 0;
        api.fn.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok)
        {
            // Zeroed, so that streaming it stays terminated even if GL writes nothing into it.
            char log[1024] = {};
            api.fn.glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
            ADD_FAILURE() << log << "\n" << text;
        }
        return shader;
    }

    // Builds a program for 24 bones, with the caller choosing the bones per vertex, the channel
    // mask and the method. A failed link is reported with these three values but the program is
    // still returned, and the caller has to delete it.
    GLuint LinkSkinningProgram(ApiGLES& api, int bones, unsigned mask, int method)
    {
        const GLuint vertex = CompileSkinningStage(api, GL_VERTEX_SHADER, gles::BuildSkinningVertexShader(24, bones, mask, method));
        const GLuint fragment = CompileSkinningStage(api, GL_FRAGMENT_SHADER, gles::kSkinningFragmentShader);
        const GLuint program = api.fn.glCreateProgram();
        api.fn.glAttachShader(program, vertex);
        api.fn.glAttachShader(program, fragment);
        const std::vector<const char*> outputs = gles::SkinningCapturedOutputs(mask);
        // Must come before glLinkProgram, because the list of captured outputs takes effect at the
        // next link. Interleaved capture writes the outputs of a vertex one after another into a
        // single buffer, in the order of this list.
        api.fn.glTransformFeedbackVaryings(program, static_cast<GLsizei>(outputs.size()), outputs.data(), GL_INTERLEAVED_ATTRIBS);
        api.fn.glLinkProgram(program);
        GLint ok = 0;
        api.fn.glGetProgramiv(program, GL_LINK_STATUS, &ok);
        EXPECT_TRUE(ok) << "bones " << bones << " mask " << mask << " method " << method;
        // The shaders are still attached, so GL merely marks them here and frees them together
        // with the program.
        api.fn.glDeleteShader(vertex);
        api.fn.glDeleteShader(fragment);
        return program;
    }
}

namespace
{
    // Owns the device, its window and the vertex buffers for one test. Start is called by the test
    // and not by the framework, so expectations about the log can be set up first. A failed ASSERT
    // inside Start returns from Start alone, which is why the tests check device themselves
    // afterwards.
    class SkinningGLESDevice : public ::testing::Test
    {
    protected:
        void Start()
        {
            ASSERT_TRUE(s_NoWindowSystemForSkinningTests);
            // Saved before the device starts, so that whatever the start and the test write into
            // the global capabilities is undone in TearDown.
            saved = gGraphicsCaps;
            // Captures the log of the start-up and ends with this function, so messages of the
            // test itself are not swallowed.
            TestLogCapture quiet;
            device = StartGLESTestDevice(15, 16, 16, window);
        }
        // A vertex buffer of the device holding the bytes given (none: storage only), freed at the end.
        VertexBuffer* Buffer(const void* data, size_t size)
        {
            VertexBuffer* buffer = device->CreateVertexBuffer();
            device->UpdateVertexBuffer(buffer, data != nullptr ? kGfxBufferModeImmutable : static_cast<GfxBufferMode>(1), kGfxBufferLabelDefault,
                                       size, data, 0);
            // The fixture deletes what is in this list. A test that deletes such a buffer itself
            // must also take it out of the list, or TearDown deletes it a second time.
            buffers.push_back(buffer);
            return buffer;
        }
        // The order matters: buffers are deleted through the device, so they go before it is
        // stopped, and the capabilities come back last. The null checks cover a Start that failed
        // and a test that stopped the device itself.
        void TearDown() override
        {
            for (VertexBuffer* buffer : buffers)
                if (device != nullptr)
                    device->DeleteVertexBuffer(buffer);
            if (device != nullptr)
                StopGLESTestDevice(device, window);
            gGraphicsCaps = saved;
        }
        // The floats transform feedback wrote into a vertex buffer of the device.
        std::vector<float> ReadCaptured(VertexBuffer* buffer, size_t floatCount)
        {
            // Filled with a value no test expects. If the buffer is missing or cannot be mapped,
            // the comparisons fail visibly instead of matching zeros by chance.
            std::vector<float> floats(floatCount, -99.0f);
            ApiGLES& api = device->GetApi();
            DataBufferGLES* captured = GetVertexDataBufferGLES(buffer);
            if (captured == nullptr)
                return floats;
            // The copy-read target is used for nothing else here, so reading back does not disturb
            // the vertex or transform feedback bindings. Mapping without the unsynchronized flag
            // makes GL finish its pending writes to the buffer first.
            api.fn.glBindBuffer(GL_COPY_READ_BUFFER, captured->GetBuffer());
            if (const void* mapped = api.fn.glMapBufferRange(GL_COPY_READ_BUFFER, 0, floatCount * sizeof(float), GL_MAP_READ_BIT))
            {
                std::memcpy(floats.data(), mapped, floatCount * sizeof(float));
                api.fn.glUnmapBuffer(GL_COPY_READ_BUFFER);
            }
            api.fn.glBindBuffer(GL_COPY_READ_BUFFER, 0);
            return floats;
        }
        std::vector<VertexBuffer*> buffers;
        GraphicsCaps saved;
        platform::PlatformWindow* window = nullptr;
        GfxDeviceGLES* device = nullptr;
    };
}

TEST(SkinningGLES, PosesAreStoredInWholeEightsAndKeysKeepTheWholeBoneCount)
{
    TransformFeedbackSkinPoseBuffer pose;
    std::vector<Matrix4x4f> bones(20, Matrix4x4f::identity);
    bones[19].Get(0, 3) = 5.0f;
    bones[19].Get(2, 1) = 7.0f;
    pose.Update(bones.data(), 20);
    // The count is rounded up to a multiple of 8: 20 bones become 24, while the 8 further down
    // stay 8.
    EXPECT_EQ(pose.GetBoneCount(), 24);
    // A bone takes 12 floats, three rows of four; the fourth row of the matrix is not stored.
    ASSERT_EQ(pose.GetBones().size(), 24u * 12u);
    // Rows one after another: row 0 ends in the translation's x, row 2 holds column 1's element.
    EXPECT_EQ(pose.GetBones()[19 * 12 + 3], 5.0f);
    // Bone 19 starts at float 228. Its row 2 begins 8 floats later and column 1 is one more, which
    // gives 237.
    EXPECT_EQ(pose.GetBones()[19 * 12 + 8 + 1], 7.0f);
    // The bones that fill up the last eight are zero, not identity, so a vertex that refers to one
    // collapses instead of staying in place.
    EXPECT_EQ(pose.GetBones()[20 * 12 + 0], 0.0f);
    pose.Update(bones.data(), 8);
    EXPECT_EQ(pose.GetBoneCount(), 8);

    // The two counts differ by 128, and 128 shifted by 25 is 2^32. A key cut to 32 bits would make
    // them equal, and a mesh would get a program built for the wrong number of bones.
    EXPECT_NE(gles::SkinProgramKey(1, 4, 0, 8), gles::SkinProgramKey(1, 4, 0, 136));
    EXPECT_NE(gles::SkinProgramKey(1, 2, 0, 8), gles::SkinProgramKey(1, 4, 0, 8));
    // Spells out the layout: channel mask from bit 0, bones per vertex from bit 16, method from
    // bit 19, bone count from bit 25. The count is shifted as a 64-bit value so that its upper
    // bits survive.
    EXPECT_EQ(gles::SkinProgramKey(0x83, 2, 1, 24), 0x83u + (2u << 16) + (1u << 19) + (24ull << 25));
}

TEST(SkinningGLES, VariantsDeclareTheirWeightsAndCaptureOnlyWhatWasAsked)
{
    const std::string two = gles::BuildSkinningVertexShader(24, 2, gles::kSkinChannelPosition, 0);
    EXPECT_NE(two.find("layout(location=5) in vec2  in_boneWeights;\n"), std::string::npos);
    EXPECT_NE(two.find("const int max_bone_count = 24;\n"), std::string::npos);
    EXPECT_EQ(two.find("out_normal"), std::string::npos);
    const std::string one = gles::BuildSkinningVertexShader(8, 1, gles::kSkinChannelPosition, 0);
    EXPECT_NE(one.find("layout(location=4) in int in_boneIndices;\n"), std::string::npos);
    // With one bone there is nothing to blend, so the vertex carries a single integer index and no
    // weight.
    EXPECT_EQ(one.find("in_boneWeights"), std::string::npos);
    const std::vector<const char*> position = gles::SkinningCapturedOutputs(gles::kSkinChannelPosition);
    ASSERT_EQ(position.size(), 1u);
    EXPECT_STREQ(position[0], "out_pos");
    // 0x83 has bits 0, 1 and 7 set, which gives three outputs, the last of them the tangent. Their
    // order here is also their order in the captured vertex.
    const std::vector<const char*> all = gles::SkinningCapturedOutputs(0x83);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_STREQ(all[2], "out_tangent");
}

TEST_F(SkinningGLESDevice, EveryVariantLinksAndOneBoneMovesEveryCapturedPosition)
{
    Start();
    ASSERT_NE(device, nullptr) << "no headless OpenGL context";
    ApiGLES& api = device->GetApi();
    // The device's own pose buffers store what it is given.
    GPUSkinPoseBuffer* devicePose = device->CreateGPUSkinPoseBuffer();
    ASSERT_NE(devicePose, nullptr);
    const std::vector<Matrix4x4f> twenty(20, Matrix4x4f::identity);
    device->UpdateSkinPoseBuffer(devicePose, twenty.data(), 20);
    EXPECT_EQ(static_cast<TransformFeedbackSkinPoseBuffer*>(devicePose)->GetBoneCount(), 24);
    device->DeleteGPUSkinPoseBuffer(devicePose);
    // Links 27 programs, three methods by three bone counts by three channel masks, so a variant
    // whose text does not compile shows up even if no other test draws with it.
    for (int method : { 0, 1, 2 })
        for (int bones : { 1, 2, 4 })
            for (unsigned mask : { 0x1u, 0x3u, 0x83u })
            {
                GLuint program = LinkSkinningProgram(api, bones, mask, method);
                api.fn.glDeleteProgram(program);
            }

    // Four vertices, one bone translating by (1, 2, 3), uniforms, captured into a buffer.
    TransformFeedbackSkinPoseBuffer pose;
    Matrix4x4f move = Matrix4x4f::identity;
    move.Get(0, 3) = 1.0f;
    move.Get(1, 3) = 2.0f;
    move.Get(2, 3) = 3.0f;
    // One bone is padded to eight, so the upload below sends 24 vec4. That is less than the 24
    // bones the program declares, which GL allows, and the vertices refer to bone 0 alone.
    pose.Update(&move, 1);
    GLuint program = LinkSkinningProgram(api, 1, gles::kSkinChannelPosition, 0);
    const float positions[4][3] = { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { -2, 5, 0.5f } };
    const int32_t indices[4] = { 0, 0, 0, 0 };
    GLuint vertexArray = 0, buffers[3] = {};
    api.fn.glGenVertexArrays(1, &vertexArray);
    // A core profile context has no default vertex array, so one must be bound before the
    // attributes are set up.
    api.fn.glBindVertexArray(vertexArray);
    api.fn.glGenBuffers(3, buffers);
    api.fn.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    api.fn.glBufferData(GL_ARRAY_BUFFER, sizeof(positions), positions, GL_STATIC_DRAW);
    api.fn.glEnableVertexAttribArray(0);
    api.fn.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    api.fn.glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    api.fn.glBufferData(GL_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    api.fn.glEnableVertexAttribArray(4);
    api.fn.glVertexAttribIPointer(4, 1, GL_INT, 4, nullptr);
    api.fn.glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffers[2]);
    api.fn.glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, sizeof(positions), nullptr, GL_STREAM_READ);
    // Transform feedback writes to the indexed binding point, so the buffer has to be bound at
    // index 0 before the capture begins.
    api.fn.glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffers[2]);
    api.fn.glUseProgram(program);
    // glUniform4fv acts on the program in use, so glUseProgram must come first. The count is in
    // vec4, three per bone.
    api.fn.glUniform4fv(api.fn.glGetUniformLocation(program, "bones"), pose.GetBoneCount() * 3, pose.GetBones().data());
    api.fn.glEnable(GL_RASTERIZER_DISCARD);
    // Points make the capture hold one entry per vertex in drawing order. The mode has to match
    // the one drawn, or the draw is an error.
    api.fn.glBeginTransformFeedback(GL_POINTS);
    api.fn.glDrawArrays(GL_POINTS, 0, 4);
    api.fn.glEndTransformFeedback();
    api.fn.glDisable(GL_RASTERIZER_DISCARD);
    float captured[4][3] = {};
    const void* mapped = api.fn.glMapBufferRange(GL_TRANSFORM_FEEDBACK_BUFFER, 0, sizeof(captured), GL_MAP_READ_BIT);
    ASSERT_NE(mapped, nullptr);
    std::memcpy(captured, mapped, sizeof(captured));
    api.fn.glUnmapBuffer(GL_TRANSFORM_FEEDBACK_BUFFER);
    // Component c moves by c + 1, so the last vertex (-2, 5, 0.5) has to come back as (-1, 7,
    // 3.5).
    for (int v = 0; v < 4; ++v)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(captured[v][c], positions[v][c] + (c + 1.0f)) << "vertex " << v << " component " << c;
    EXPECT_EQ(api.fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    api.fn.glUseProgram(0);
    api.fn.glDeleteProgram(program);
    api.fn.glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
    api.fn.glDeleteBuffers(3, buffers);
    api.fn.glBindVertexArray(0);
    api.fn.glDeleteVertexArrays(1, &vertexArray);
}

TEST_F(SkinningGLESDevice, TheDeviceSkinsAQueuedMeshByOneBoneWhenTheLastRequestComes)
{
    Start();
    ASSERT_NE(device, nullptr) << "no headless OpenGL context";
    const float positions[4][3] = { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { -2, 5, 0.5f } };
    const int32_t indices[4] = { 0, 0, 0, 0 };
    VertexBuffer* source = Buffer(positions, sizeof(positions));
    VertexBuffer* skin = Buffer(indices, sizeof(indices));
    VertexBuffer* destination = Buffer(nullptr, sizeof(positions));
    GPUSkinPoseBuffer* pose = device->CreateGPUSkinPoseBuffer();
    Matrix4x4f move = Matrix4x4f::identity;
    move.Get(0, 3) = 1.0f;
    move.Get(1, 3) = 2.0f;
    move.Get(2, 3) = 3.0f;
    device->UpdateSkinPoseBuffer(pose, &move, 1);
    VertexStreamSource stream;
    stream.buffer = source;
    stream.stride = 12;
    // The last argument says whether this is the final request. With false the mesh is queued, and
    // the following call with true makes the device carry out the queue.
    device->SkinOnGPU(stream, skin, pose, destination, 4, 1, gles::kSkinChannelPosition, false);
    device->SkinOnGPU(stream, skin, pose, destination, 4, 1, gles::kSkinChannelPosition, true);
    // Both requests have the same mask, bones per vertex, method and bone count, hence the same
    // key, so they share one program.
    EXPECT_EQ(gles::SkinProgramCount(), 1u);

    ApiGLES& api = device->GetApi();
    const std::vector<float> result = ReadCaptured(destination, 12);
    for (int v = 0; v < 4; ++v)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(result[v * 3 + c], positions[v][c] + (c + 1.0f)) << "vertex " << v << " component " << c;
    EXPECT_EQ(api.fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    device->DeleteGPUSkinPoseBuffer(pose);
    for (VertexBuffer* buffer : buffers)
        device->DeleteVertexBuffer(buffer);
    // The buffers were just deleted, so the list is emptied to keep TearDown from deleting them
    // again. They had to go now, while the device still existed.
    buffers.clear();
    // Stopped here and not in TearDown so that the next line can see the program cache emptied.
    // TearDown then relies on device being null.
    StopGLESTestDevice(device, window);
    EXPECT_EQ(gles::SkinProgramCount(), 0u);
}

TEST_F(SkinningGLESDevice, TwoBonesPerVertexBlendTheirMatricesByTheirWeights)
{
    Start();
    ASSERT_NE(device, nullptr) << "no headless OpenGL context";
    const float positions[2][3] = { { 0, 0, 0 }, { 1, 1, 1 } };
    // Weights (two floats) then indices (two integers), 16 bytes a vertex.
    struct SkinTwo { float weights[2]; int32_t indices[2]; };
    // The first vertex takes half of bone 0 and half of bone 1. The second gives bone 1 full
    // weight and names the bones in reverse order, so ignoring the indices would show.
    const SkinTwo skinData[2] = { { { 0.5f, 0.5f }, { 0, 1 } }, { { 1.0f, 0.0f }, { 1, 0 } } };
    VertexBuffer* source = Buffer(positions, sizeof(positions));
    VertexBuffer* skin = Buffer(skinData, sizeof(skinData));
    VertexBuffer* destination = Buffer(nullptr, sizeof(positions));
    GPUSkinPoseBuffer* pose = device->CreateGPUSkinPoseBuffer();
    Matrix4x4f bones[2] = { Matrix4x4f::identity, Matrix4x4f::identity };
    bones[0].Get(0, 3) = 2.0f;
    bones[1].Get(1, 3) = 4.0f;
    device->UpdateSkinPoseBuffer(pose, bones, 2);
    VertexStreamSource stream;
    stream.buffer = source;
    stream.stride = 12;
    device->SkinOnGPU(stream, skin, pose, destination, 2, 2, gles::kSkinChannelPosition, true);

    ApiGLES& api = device->GetApi();
    const std::vector<float> result = ReadCaptured(destination, 6);
    // Vertex 0 moves by half of (2, 0, 0) plus half of (0, 4, 0), which is (1, 2, 0). Vertex 1
    // follows bone 1 alone, from (1, 1, 1) to (1, 5, 1).
    const float wanted[6] = { 1, 2, 0, 1, 5, 1 };
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(result[i], wanted[i]) << "float " << i;
    EXPECT_EQ(api.fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    device->DeleteGPUSkinPoseBuffer(pose);
}

TEST_F(SkinningGLESDevice, ARequestWhoseProgramDoesNotBuildIsReportedAndDropped)
{
    ExpectLogged provoked1(LogType_Error, "-------- GLSL link error: ");
    Start();
    ASSERT_NE(device, nullptr) << "no headless OpenGL context";
    // Far more bones than any uniform array of a vertex stage can hold.
    const std::vector<Matrix4x4f> bones(20000, Matrix4x4f::identity);
    const float positions[1][3] = { { 1, 1, 1 } };
    const int32_t indices[1] = { 0 };
    VertexBuffer* source = Buffer(positions, sizeof(positions));
    VertexBuffer* skin = Buffer(indices, sizeof(indices));
    VertexBuffer* destination = Buffer(nullptr, sizeof(positions));
    GPUSkinPoseBuffer* pose = device->CreateGPUSkinPoseBuffer();
    device->UpdateSkinPoseBuffer(pose, bones.data(), 20000);
    VertexStreamSource stream;
    stream.buffer = source;
    stream.stride = 12;
    // Opened after the buffers and the pose are set up, so the lines examined come from the
    // skinning request.
    TestLogCapture log;
    device->SkinOnGPU(stream, skin, pose, destination, 1, 1, gles::kSkinChannelPosition, true);
    const std::vector<std::string> lines = log.ConsoleLines();
    // Both parts must stand in the same line; two unrelated messages that hold one part each do
    // not count.
    const bool reported = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
                              return line.find("ERROR: Unable to") != std::string::npos && line.find("Transform Feedback") != std::string::npos;
                          }) != lines.end();
    EXPECT_TRUE(reported);
    // A program that failed to build is not kept, so the cache stays empty. The check after it
    // shows that the failure leaves no GL error behind for later calls.
    EXPECT_EQ(gles::SkinProgramCount(), 0u);
    EXPECT_EQ(device->GetApi().fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    device->DeleteGPUSkinPoseBuffer(pose);
}

TEST_F(SkinningGLESDevice, PastTheUniformLimitBonesGoToTheUniformBufferOrElseToTheTexture)
{
    Start();
    ASSERT_NE(device, nullptr) << "no headless OpenGL context";
    struct Case { bool useUniformBuffer; int method; };
    const Case kCases[] = { { true, gles::kSkinBonesUniformBuffer }, { false, gles::kSkinBonesTexture } };
    const float positions[4][3] = { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { -2, 5, 0.5f } };
    // Every vertex follows the last of 64 bones; the first bone moves far away.
    const int32_t indices[4] = { 63, 63, 63, 63 };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.method);
        // A vertex stage whose uniforms hold 60 bones.
        gGraphicsCaps.gles.maxVertexUniforms = 4 * (10 + 3 * 60);
        // Set before the pose is updated, because the choice between uniforms, uniform buffer and
        // texture is checked right after that update. The limit is 190 vec4, while 64 bones need
        // 192 by themselves.
        gGraphicsCaps.gles.useUniformBuffer = c.useUniformBuffer;
        VertexBuffer* source = Buffer(positions, sizeof(positions));
        VertexBuffer* skin = Buffer(indices, sizeof(indices));
        VertexBuffer* destination = Buffer(nullptr, sizeof(positions));
        GPUSkinPoseBuffer* pose = device->CreateGPUSkinPoseBuffer();
        std::vector<Matrix4x4f> bones(64, Matrix4x4f::identity);
        // Puts bone 0 far from the expected place, so a lookup that falls back to the first bone
        // gives an error of about 90 and not a near miss.
        bones[0].Get(0, 3) = 90.0f;
        VertexStreamSource stream;
        stream.buffer = source;
        stream.stride = 12;
        // Two poses one after the other: the texture storage moves on to its next texture.
        for (float step : { 1.0f, 4.0f })
        {
            bones[63].Get(0, 3) = step;
            bones[63].Get(1, 3) = step + 1;
            bones[63].Get(2, 3) = step + 2;
            device->UpdateSkinPoseBuffer(pose, bones.data(), 64);
            ASSERT_EQ(static_cast<TransformFeedbackSkinPoseBuffer*>(pose)->GetMethod(), c.method);
            device->SkinOnGPU(stream, skin, pose, destination, 4, 1, gles::kSkinChannelPosition, true);
            const std::vector<float> result = ReadCaptured(destination, 12);
            // Component k must move by step + k. With step 4, the vertex (1, 0, 0) ends at (5, 5,
            // 6); a result still showing step 1 would mean the second pose did not reach the
            // shader.
            for (int v = 0; v < 4; ++v)
                for (int k = 0; k < 3; ++k)
                    EXPECT_FLOAT_EQ(result[v * 3 + k], positions[v][k] + step + k) << "vertex " << v << " component " << k;
        }
        EXPECT_EQ(device->GetApi().fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        device->DeleteGPUSkinPoseBuffer(pose);
    }
}
