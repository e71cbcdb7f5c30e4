// Skinning programs of the GL ES / GL core device: their storage of poses, their keys,
// and the generated programs compiled, linked and run through transform feedback.

#include <gtest/gtest.h>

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
    const bool s_NoWindowSystemForSkinningTests = ChooseGLESTestDisplay();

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
            char log[1024] = {};
            api.fn.glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
            ADD_FAILURE() << log << "\n" << text;
        }
        return shader;
    }

    GLuint LinkSkinningProgram(ApiGLES& api, int bones, unsigned mask, int method)
    {
        const GLuint vertex = CompileSkinningStage(api, GL_VERTEX_SHADER, gles::BuildSkinningVertexShader(24, bones, mask, method));
        const GLuint fragment = CompileSkinningStage(api, GL_FRAGMENT_SHADER, gles::kSkinningFragmentShader);
        const GLuint program = api.fn.glCreateProgram();
        api.fn.glAttachShader(program, vertex);
        api.fn.glAttachShader(program, fragment);
        const std::vector<const char*> outputs = gles::SkinningCapturedOutputs(mask);
        api.fn.glTransformFeedbackVaryings(program, static_cast<GLsizei>(outputs.size()), outputs.data(), GL_INTERLEAVED_ATTRIBS);
        api.fn.glLinkProgram(program);
        GLint ok = 0;
        api.fn.glGetProgramiv(program, GL_LINK_STATUS, &ok);
        EXPECT_TRUE(ok) << "bones " << bones << " mask " << mask << " method " << method;
        api.fn.glDeleteShader(vertex);
        api.fn.glDeleteShader(fragment);
        return program;
    }
}

namespace
{
    class SkinningGLESDevice : public ::testing::Test
    {
    protected:
        void Start()
        {
            ASSERT_TRUE(s_NoWindowSystemForSkinningTests);
            saved = gGraphicsCaps;
            TestLogCapture quiet;
            device = StartGLESTestDevice(15, 16, 16, window);
        }
        void TearDown() override
        {
            if (device != nullptr)
                StopGLESTestDevice(device, window);
            gGraphicsCaps = saved;
        }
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
    EXPECT_EQ(pose.GetBoneCount(), 24);
    ASSERT_EQ(pose.GetBones().size(), 24u * 12u);
    // Rows one after another: row 0 ends in the translation's x, row 2 holds column 1's element.
    EXPECT_EQ(pose.GetBones()[19 * 12 + 3], 5.0f);
    EXPECT_EQ(pose.GetBones()[19 * 12 + 8 + 1], 7.0f);
    EXPECT_EQ(pose.GetBones()[20 * 12 + 0], 0.0f);
    pose.Update(bones.data(), 8);
    EXPECT_EQ(pose.GetBoneCount(), 8);

    EXPECT_NE(gles::SkinProgramKey(1, 4, 0, 8), gles::SkinProgramKey(1, 4, 0, 136));
    EXPECT_NE(gles::SkinProgramKey(1, 2, 0, 8), gles::SkinProgramKey(1, 4, 0, 8));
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
    EXPECT_EQ(one.find("in_boneWeights"), std::string::npos);
    const std::vector<const char*> position = gles::SkinningCapturedOutputs(gles::kSkinChannelPosition);
    ASSERT_EQ(position.size(), 1u);
    EXPECT_STREQ(position[0], "out_pos");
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
    pose.Update(&move, 1);
    GLuint program = LinkSkinningProgram(api, 1, gles::kSkinChannelPosition, 0);
    const float positions[4][3] = { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { -2, 5, 0.5f } };
    const int32_t indices[4] = { 0, 0, 0, 0 };
    GLuint vertexArray = 0, buffers[3] = {};
    api.fn.glGenVertexArrays(1, &vertexArray);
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
    api.fn.glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffers[2]);
    api.fn.glUseProgram(program);
    api.fn.glUniform4fv(api.fn.glGetUniformLocation(program, "bones"), pose.GetBoneCount() * 3, pose.GetBones().data());
    api.fn.glEnable(GL_RASTERIZER_DISCARD);
    api.fn.glBeginTransformFeedback(GL_POINTS);
    api.fn.glDrawArrays(GL_POINTS, 0, 4);
    api.fn.glEndTransformFeedback();
    api.fn.glDisable(GL_RASTERIZER_DISCARD);
    float captured[4][3] = {};
    const void* mapped = api.fn.glMapBufferRange(GL_TRANSFORM_FEEDBACK_BUFFER, 0, sizeof(captured), GL_MAP_READ_BIT);
    ASSERT_NE(mapped, nullptr);
    std::memcpy(captured, mapped, sizeof(captured));
    api.fn.glUnmapBuffer(GL_TRANSFORM_FEEDBACK_BUFFER);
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
    VertexBuffer* source = device->CreateVertexBuffer();
    device->UpdateVertexBuffer(source, kGfxBufferModeImmutable, kGfxBufferLabelDefault, sizeof(positions), positions, 0);
    VertexBuffer* skin = device->CreateVertexBuffer();
    device->UpdateVertexBuffer(skin, kGfxBufferModeImmutable, kGfxBufferLabelDefault, sizeof(indices), indices, 0);
    VertexBuffer* destination = device->CreateVertexBuffer();
    device->UpdateVertexBuffer(destination, static_cast<GfxBufferMode>(1), kGfxBufferLabelDefault, sizeof(positions), nullptr, 0);
    GPUSkinPoseBuffer* pose = device->CreateGPUSkinPoseBuffer();
    Matrix4x4f move = Matrix4x4f::identity;
    move.Get(0, 3) = 1.0f;
    move.Get(1, 3) = 2.0f;
    move.Get(2, 3) = 3.0f;
    device->UpdateSkinPoseBuffer(pose, &move, 1);
    VertexStreamSource stream;
    stream.buffer = source;
    stream.stride = 12;
    device->SkinOnGPU(stream, skin, pose, destination, 4, 1, gles::kSkinChannelPosition, false);
    device->SkinOnGPU(stream, skin, pose, destination, 4, 1, gles::kSkinChannelPosition, true);
    EXPECT_EQ(gles::SkinProgramCount(), 1u);

    ApiGLES& api = device->GetApi();
    DataBufferGLES* captured = GetVertexDataBufferGLES(destination);
    ASSERT_NE(captured, nullptr);
    float result[4][3] = {};
    api.fn.glBindBuffer(GL_COPY_READ_BUFFER, captured->GetBuffer());
    const void* mapped = api.fn.glMapBufferRange(GL_COPY_READ_BUFFER, 0, sizeof(result), GL_MAP_READ_BIT);
    ASSERT_NE(mapped, nullptr);
    std::memcpy(result, mapped, sizeof(result));
    api.fn.glUnmapBuffer(GL_COPY_READ_BUFFER);
    api.fn.glBindBuffer(GL_COPY_READ_BUFFER, 0);
    for (int v = 0; v < 4; ++v)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(result[v][c], positions[v][c] + (c + 1.0f)) << "vertex " << v << " component " << c;
    EXPECT_EQ(api.fn.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    device->DeleteGPUSkinPoseBuffer(pose);
    device->DeleteVertexBuffer(source);
    device->DeleteVertexBuffer(skin);
    device->DeleteVertexBuffer(destination);
    StopGLESTestDevice(device, window);
    EXPECT_EQ(gles::SkinProgramCount(), 0u);
}
