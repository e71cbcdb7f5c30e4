// The GL core device (renderer 17) on the headless context (Mesa's software rasteriser),
// each figure next to raw GL doing the same work in the same run:
// - a 2048x2048 RGBA32 texture with its 12 mip levels uploaded through the device, in MB/s,
//   against texture storage and a glTexSubImage2D loop over the levels; target at least 90%;
// - 10^5 vertices skinned by 4 bones each through the device's transform-feedback skinning,
//   in vertices per second, against the same generated shader driven by raw GL; target at
//   least 90%;
// - the same vertices skinned on the CPU (one thread, as a skinned mesh renderer's job does)
//   and uploaded into the vertex buffer the draw reads, against the GPU skinning above.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "PlatformLayer/GLContext/GLContext.h"
#include "PlatformLayer/Window/Window.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengl/GraphicsContextGL.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/SkinningGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/Graphics/Mesh/MeshSkinning.h"
#include "Runtime/Graphics/Mesh/MeshSkinningData.h"
#include "Runtime/Graphics/TextureTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/Player.h"

namespace
{
    typedef std::chrono::steady_clock Clock;
    const int kSize = 2048;
    // A full chain: 2048 >> 11 is 1, so levels 0 to 11 run from 2048x2048 down to 1x1. Changing
    // kSize means changing this too.
    const int kLevels = 12;
    // Uploads per round; main multiplies it by kRounds, which makes 30 uploads on each side.
    const int kUploads = 10;
    const int kVertices = 100000;
    const int kSkinRuns = 60;
    const int kRounds = 3;

    // Counts elapsed wall time only, so GPU work is included just where the caller has called
    // glFinish first.
    double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

    // Size of the tightly packed chain, four bytes a texel: 16777216 for level 0, a quarter of
    // that for the next and so on, 22369620 in all. The level walks in HoldsChain and
    // RawUploadSeconds use the same size formula and have to stay in step with it.
    size_t ChainBytes()
    {
        size_t bytes = 0;
        for (int level = 0; level < kLevels; ++level)
            bytes += static_cast<size_t>(std::max(kSize >> level, 1)) * std::max(kSize >> level, 1) * 4;
        return bytes;
    }

    // Whether the texture's first level and the given last one hold the chain's bytes, read
    // back through a framebuffer.
    bool HoldsChain(ApiGLES& api, GLuint texture, const std::vector<uint8_t>& chain, int lastLevel)
    {
        // Works on raw GL and leaves framebuffer 0 bound with a pack alignment of 1, so callers
        // that go on to use the device invalidate its state afterwards.
        auto& fn = api.fn;
        GLuint framebuffer = 0;
        fn.glGenFramebuffers(1, &framebuffer);
        fn.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        bool same = true;
        size_t offset = 0;
        for (int level = 0; level < kLevels; ++level)
        {
            const int size = std::max(kSize >> level, 1);
            const size_t bytes = static_cast<size_t>(size) * size * 4;
            // Only two levels are read back, the largest and the smallest one expected, but the
            // offset below advances past the skipped ones as well.
            if (level == 0 || level == lastLevel)
            {
                fn.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, level);
                std::vector<uint8_t> read(bytes);
                // The chain has no row padding, so the rows read back must have none either,
                // whatever alignment was set before.
                fn.glPixelStorei(GL_PACK_ALIGNMENT, 1);
                fn.glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
                // An incomplete framebuffer makes glReadPixels fail and leave the zeros in place;
                // the status test turns that into a plain mismatch.
                same = same && fn.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && memcmp(read.data(), chain.data() + offset, bytes) == 0;
            }
            offset += bytes;
        }
        fn.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        fn.glDeleteFramebuffers(1, &framebuffer);
        return same;
    }

    // Seconds of one upload of the whole chain through the device, finished on the GPU.
    double DeviceUploadSeconds(GfxDeviceGLES& device, const std::vector<uint8_t>& chain)
    {
        // The clock starts before the texture exists, so creating it counts, as glGenTextures does
        // on the raw side.
        const Clock::time_point start = Clock::now();
        const TextureID texture = device.CreateTextureID();
        device.UploadTexture2D(texture, kTexDim2D, chain.data(), static_cast<int>(chain.size()), kSize, kSize, kTexFormatRGBA32, kLevels, 0,
                               static_cast<TextureUsageMode>(0), static_cast<TextureColorSpace>(0));
        // Uploads may be queued by the driver. Without waiting here the time would cover only the
        // handing over of the data.
        device.GetApi().fn.glFinish();
        // Taken before the check, whose readback would otherwise be counted as upload time.
        const double seconds = Seconds(start);
        const TextureRecordGLES* record = gles::FindTextureRecord(texture);
        // The device leaves out the 1x1 level: an uncompressed level under 2 texels is never sampled.
        RequireWork(record != nullptr && HoldsChain(device.GetApi(), record->name, chain, kLevels - 2), "the device's upload does not hold the chain");
        // HoldsChain changed GL bindings behind the device's back, so its cached state is dropped
        // before the device is used again to delete the texture.
        device.InvalidateState();
        device.DeleteTexture(texture);
        return seconds;
    }

    // The same chain through texture storage and a glTexSubImage2D loop over the levels.
    double RawUploadSeconds(ApiGLES& api, const std::vector<uint8_t>& chain)
    {
        auto& fn = api.fn;
        const Clock::time_point start = Clock::now();
        GLuint texture = 0;
        fn.glGenTextures(1, &texture);
        fn.glActiveTexture(GL_TEXTURE0);
        fn.glBindTexture(GL_TEXTURE_2D, texture);
        // Allocates all 12 levels at once with a fixed size and format; the loop then only fills
        // them.
        fn.glTexStorage2D(GL_TEXTURE_2D, kLevels, GL_RGBA8, kSize, kSize);
        fn.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Start of the current level within the chain: 0 for level 0, 16777216 for level 1,
        // 20971520 for level 2.
        size_t offset = 0;
        for (int level = 0; level < kLevels; ++level)
        {
            const int size = std::max(kSize >> level, 1);
            fn.glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, chain.data() + offset);
            offset += static_cast<size_t>(size) * size * 4;
        }
        fn.glFinish();
        const double seconds = Seconds(start);
        // All levels were uploaded here, so the last one checked is level 11, the single texel;
        // the device's check stops at level 10, which is 2x2.
        RequireWork(HoldsChain(api, texture, chain, kLevels - 1), "the raw upload does not hold the chain");
        fn.glBindTexture(GL_TEXTURE_2D, 0);
        fn.glDeleteTextures(1, &texture);
        return seconds;
    }

    // Takes its values by copy, because sorting would otherwise reorder the caller's. For an even
    // count it picks the upper of the two middle values: of 30 uploads, index 15 after sorting. An
    // empty list gives 0.
    double Median(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    }

    // One vertex's skin in the buffer: four float weights at byte 0, four integer bone indices at
    // byte 16, 32 bytes in all. The raw attribute pointers spell out this layout, so reordering
    // the fields breaks them.
    struct SkinVertex4
    {
        float weights[4];
        int32_t indices[4];
    };

    // Repeatable positions between 0 and 0.96, three packed floats a vertex. Vertex 40 gives 120 %
    // 97 = 23, 160 % 97 = 63 and 200 % 97 = 6, so (0.23, 0.63, 0.06). The check calls this again
    // instead of keeping a copy, so the result must depend on nothing but the vertex number.
    std::vector<float> Positions()
    {
        std::vector<float> positions(static_cast<size_t>(kVertices) * 3);
        for (int v = 0; v < kVertices; ++v)
            for (int c = 0; c < 3; ++c)
                positions[v * 3 + c] = static_cast<float>((v * (c + 3)) % 97) * 0.01f;
        return positions;
    }

    // The weights add up to 1 and the indices rotate through the four bones: vertex 5 uses bones
    // 1, 2, 3, 0. Neighbouring vertices therefore move differently, and a mixed-up index or weight
    // shows in the check.
    std::vector<SkinVertex4> Skin()
    {
        std::vector<SkinVertex4> skin(kVertices);
        for (int v = 0; v < kVertices; ++v)
            skin[v] = SkinVertex4{ { 0.4f, 0.3f, 0.2f, 0.1f }, { v % 4, (v + 1) % 4, (v + 2) % 4, (v + 3) % 4 } };
        return skin;
    }

    // Pure translations along one axis each: bone 0 moves x by 1, bone 1 y by 2, bone 2 z by 3 and
    // bone 3 x by 4. WrongSkinnedVertices relies on there being no rotation or scale.
    std::vector<Matrix4x4f> Bones()
    {
        std::vector<Matrix4x4f> bones(4, Matrix4x4f::identity);
        for (int b = 0; b < 4; ++b)
            bones[b].Get(b % 3, 3) = 1.0f + b;
        return bones;
    }

    // Each vertex moved by its bones' translations in their weights.
    int WrongSkinnedVertices(const float* skinned)
    {
        // Since the weights sum to 1 and the bones only translate, the blend reduces to the
        // position plus the weighted offsets. Vertex 0 starts at the origin and ends at x = 0.4 *
        // 1 + 0.1 * 4 = 0.8, y = 0.3 * 2 = 0.6, z = 0.2 * 3 = 0.6.
        const std::vector<float> positions = Positions();
        const std::vector<SkinVertex4> skin = Skin();
        const std::vector<Matrix4x4f> bones = Bones();
        int wrong = 0;
        for (int v = 0; v < kVertices; ++v)
            for (int c = 0; c < 3; ++c)
            {
                float expected = positions[v * 3 + c];
                for (int k = 0; k < 4; ++k)
                    expected += skin[v].weights[k] * bones[skin[v].indices[k]].Get(c, 3);
                // The tolerance absorbs rounding differences between GPU, CPU and this sum.
                if (std::fabs(skinned[v * 3 + c] - expected) > 1e-4f)
                {
                    ++wrong;
                    // Leaves the component loop only, so a vertex that is off on several axes
                    // still counts once.
                    break;
                }
            }
        return wrong;
    }

    // The skinned positions a GL buffer holds.
    std::vector<float> ReadPositions(ApiGLES& api, GLuint buffer)
    {
        // The filler of -99 is far from any expected position, all of which are positive or zero,
        // so a buffer that could not be mapped fails the check instead of passing on stale data.
        std::vector<float> floats(static_cast<size_t>(kVertices) * 3, -99.0f);
        // The copy-read target is used because binding to it does not disturb the array buffer or
        // the vertex array state.
        api.fn.glBindBuffer(GL_COPY_READ_BUFFER, buffer);
        if (const void* mapped = api.fn.glMapBufferRange(GL_COPY_READ_BUFFER, 0, floats.size() * sizeof(float), GL_MAP_READ_BIT))
        {
            std::memcpy(floats.data(), mapped, floats.size() * sizeof(float));
            api.fn.glUnmapBuffer(GL_COPY_READ_BUFFER);
        }
        api.fn.glBindBuffer(GL_COPY_READ_BUFFER, 0);
        return floats;
    }

    // Shared by the three skinning paths; the label names the one that went wrong in the message.
    void RequireSkinned(const char* what, const float* skinned)
    {
        const int wrong = WrongSkinnedVertices(skinned);
        RequireWork(wrong == 0, "%s: %d of %d vertices not where their bones put them", what, wrong, kVertices);
    }

    // Skins through the device into a vertex buffer, then reads that buffer back outside the timed
    // span to verify it. The source, the skin and the destination are created once, so the timed
    // runs cover the pose upload, the skinning and the wait.
    double DeviceSkinVerticesPerSecond(GfxDeviceGLES& device)
    {
        const std::vector<float> positions = Positions();
        const std::vector<SkinVertex4> skin = Skin();
        const std::vector<Matrix4x4f> bones = Bones();
        VertexBuffer* source = device.CreateVertexBuffer();
        device.UpdateVertexBuffer(source, kGfxBufferModeImmutable, kGfxBufferLabelDefault, positions.size() * 4, positions.data(), 0);
        VertexBuffer* skinBuffer = device.CreateVertexBuffer();
        device.UpdateVertexBuffer(skinBuffer, kGfxBufferModeImmutable, kGfxBufferLabelDefault, skin.size() * sizeof(SkinVertex4), skin.data(), 0);
        VertexBuffer* destination = device.CreateVertexBuffer();
        // No data is passed: the buffer only needs room for three floats a vertex, which the
        // skinning fills.
        device.UpdateVertexBuffer(destination, static_cast<GfxBufferMode>(1), kGfxBufferLabelDefault, positions.size() * 4, nullptr, 0);
        GPUSkinPoseBuffer* pose = device.CreateGPUSkinPoseBuffer();
        VertexStreamSource stream;
        stream.buffer = source;
        stream.stride = 12;
        // The first run builds the program.
        device.UpdateSkinPoseBuffer(pose, bones.data(), 4);
        device.SkinOnGPU(stream, skinBuffer, pose, destination, kVertices, 4, gles::kSkinChannelPosition, true);
        device.GetApi().fn.glFinish();
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kSkinRuns; ++i)
        {
            // The pose is sent again in each run although it does not change, as an animated mesh
            // would need; the raw path likewise uploads its bone rows per run.
            device.UpdateSkinPoseBuffer(pose, bones.data(), 4);
            device.SkinOnGPU(stream, skinBuffer, pose, destination, kVertices, 4, gles::kSkinChannelPosition, true);
            // Waiting in each run keeps runs from overlapping on the GPU. The raw and CPU paths
            // wait at the same point, so the three rates are comparable.
            device.GetApi().fn.glFinish();
        }
        const double seconds = Seconds(start);
        DataBufferGLES* written = GetVertexDataBufferGLES(destination);
        // If the destination has no GL buffer, the unskinned positions are passed instead. The
        // bones move each vertex, so the check is bound to fail. The temporary vectors live until
        // the call returns, which keeps the pointer valid.
        RequireSkinned("SkinOnGPU", written != nullptr ? ReadPositions(device.GetApi(), written->GetBuffer()).data() : Positions().data());
        // ReadPositions bound and unbound a buffer directly in GL, so the device's cached state is
        // dropped before the deletes go through it.
        device.InvalidateState();
        device.DeleteGPUSkinPoseBuffer(pose);
        device.DeleteVertexBuffer(source);
        device.DeleteVertexBuffer(skinBuffer);
        device.DeleteVertexBuffer(destination);
        return static_cast<double>(kVertices) * kSkinRuns / seconds;
    }

    // The CPU path of the same skinning: the vertices deformed into memory and uploaded into
    // the buffer the draw reads, finished on the GPU. Out: the skinning alone, in vertices a second.
    double CpuSkinVerticesPerSecond(GfxDeviceGLES& device, double& skinOnly)
    {
        const std::vector<float> positions = Positions();
        const std::vector<SkinVertex4> skin = Skin();
        std::vector<Matrix4x4f> bones = Bones();
        std::vector<BoneInfluence> influences(kVertices);
        // Repacks the same weights and indices into the CPU skinner's own influence type, so both
        // paths skin identical input.
        for (int v = 0; v < kVertices; ++v)
            for (int k = 0; k < 4; ++k)
            {
                influences[v].weight[k] = skin[v].weights[k];
                influences[v].boneIndex[k] = skin[v].indices[k];
            }
        std::vector<float> skinned(positions.size());
        // The struct holds plain pointers into the local vectors, so these must neither be resized
        // nor go out of scope while the loop runs.
        SkinMeshInfo info;
        info.bonesPerVertex = 4;
        info.skinInfluences = influences.data();
        info.boneCount = 4;
        info.srcVertices = reinterpret_cast<const uint8_t*>(positions.data());
        info.dstVertices = reinterpret_cast<uint8_t*>(skinned.data());
        // Positions only, three packed floats in and out, matching the stride the GPU paths use.
        info.srcStride = info.dstStride = 12;
        info.deformNormals = info.deformTangents = false;
        info.vertexCount = kVertices;
        info.skinMatrices = bones.data();
        VertexBuffer* destination = device.CreateVertexBuffer();
        device.UpdateVertexBuffer(destination, static_cast<GfxBufferMode>(1), kGfxBufferLabelDefault, positions.size() * 4, nullptr, 0);
        double skinSeconds = 0.0;
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kSkinRuns; ++i)
        {
            // A second clock inside the total one: it adds up the deformation alone, while the
            // outer clock also covers the upload and the wait. The skinning-only rate therefore
            // cannot be lower than the returned one.
            const Clock::time_point skinStart = Clock::now();
            DeformSkinnedMesh(info);
            skinSeconds += Seconds(skinStart);
            // The whole array of 100000 * 12 = 1200000 bytes is sent again in each run, which is
            // the cost the GPU path avoids.
            device.UpdateVertexBuffer(destination, static_cast<GfxBufferMode>(1), kGfxBufferLabelDefault, skinned.size() * 4, skinned.data(), 0);
            device.GetApi().fn.glFinish();
        }
        const double seconds = Seconds(start);
        RequireSkinned("CPU skinning", skinned.data());
        DataBufferGLES* uploaded = GetVertexDataBufferGLES(destination);
        // Compared exactly, without a tolerance, because an upload must copy the floats unchanged.
        // The check before it covers the skinning itself, so a failure points at one step or the
        // other.
        RequireWork(uploaded != nullptr && ReadPositions(device.GetApi(), uploaded->GetBuffer()) == skinned, "the CPU-skinned vertices were not uploaded");
        device.InvalidateState();
        device.DeleteVertexBuffer(destination);
        skinOnly = static_cast<double>(kVertices) * kSkinRuns / skinSeconds;
        return static_cast<double>(kVertices) * kSkinRuns / seconds;
    }

    // A null length array tells GL that the text ends at its terminating zero. The caller owns the
    // returned shader and deletes it.
    GLuint CompileRaw(ApiGLES& api, GLenum type, const char* text)
    {
        const GLuint shader = api.fn.glCreateShader(type);
        api.fn.glShaderSource(shader, 1, &text, nullptr);
        api.fn.glCompileShader(shader);
        return shader;
    }

    // Drives the shader text from gles::BuildSkinningVertexShader with plain GL calls, so the
    // comparison with SkinOnGPU measures the device's overhead and not a different shader.
    double RawSkinVerticesPerSecond(ApiGLES& api)
    {
        auto& fn = api.fn;
        const std::vector<float> positions = Positions();
        const std::vector<SkinVertex4> skin = Skin();
        const std::vector<Matrix4x4f> bones = Bones();
        // Asks for 8 bones with 4 per vertex. The 8 reappears in the size of the row array and in
        // the uniform count below, so the three change together.
        const std::string text = gles::BuildSkinningVertexShader(8, 4, gles::kSkinChannelPosition, gles::kSkinBonesUniforms);
        const GLuint vertex = CompileRaw(api, GL_VERTEX_SHADER, text.c_str());
        const GLuint fragment = CompileRaw(api, GL_FRAGMENT_SHADER, gles::kSkinningFragmentShader);
        const GLuint program = fn.glCreateProgram();
        fn.glAttachShader(program, vertex);
        fn.glAttachShader(program, fragment);
        const char* outputs[1] = { "out_pos" };
        // The captured outputs are fixed when the program is linked, so they are named before
        // glLinkProgram.
        fn.glTransformFeedbackVaryings(program, 1, outputs, GL_INTERLEAVED_ATTRIBS);
        fn.glLinkProgram(program);
        const GLint location = fn.glGetUniformLocation(program, "bones");

        GLuint vertexArray = 0, buffers[3] = {};
        fn.glGenVertexArrays(1, &vertexArray);
        fn.glBindVertexArray(vertexArray);
        fn.glGenBuffers(3, buffers);
        fn.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        fn.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(positions.size() * 4), positions.data(), GL_STATIC_DRAW);
        fn.glEnableVertexAttribArray(0);
        fn.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        fn.glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
        fn.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(skin.size() * sizeof(SkinVertex4)), skin.data(), GL_STATIC_DRAW);
        fn.glEnableVertexAttribArray(5);
        // Weights go to attribute 5 and indices to attribute 4; these numbers have to agree with
        // the inputs the generated shader declares.
        fn.glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, sizeof(SkinVertex4), nullptr);
        fn.glEnableVertexAttribArray(4);
        fn.glVertexAttribIPointer(4, 4, GL_INT, sizeof(SkinVertex4), reinterpret_cast<const void*>(16));
        fn.glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffers[2]);
        fn.glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, static_cast<GLsizeiptr>(positions.size() * 4), nullptr, GL_DYNAMIC_COPY);
        // Transform feedback writes to the indexed binding points, and interleaved capture uses
        // point 0.
        fn.glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffers[2]);
        fn.glUseProgram(program);
        // Room for 8 bones of three 4-float rows. Only bones 0 to 3 are filled; the others stay
        // zero and no vertex refers to them.
        std::vector<float> rows(8 * 12, 0.0f);
        const auto run = [&] {
            // Copies the top three rows of each matrix and drops the fourth, which is 0 0 0 1 for
            // these bones. Bone 1's y offset of 2, at row 1 and column 3, lands in rows[12 + 4 +
            // 3] = rows[19].
            for (int b = 0; b < 4; ++b)
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 4; ++c)
                        rows[b * 12 + r * 4 + c] = bones[b].Get(r, c);
            fn.glUniform4fv(location, 8 * 3, rows.data());
            // Only the captured vertices matter, so rasterisation is switched off for the draw and
            // back on afterwards.
            fn.glEnable(GL_RASTERIZER_DISCARD);
            // The mode has to match the draw's. With points, one vertex goes in and one comes out
            // in the same order, so output v belongs to vertex v, as the check expects.
            fn.glBeginTransformFeedback(GL_POINTS);
            fn.glDrawArrays(GL_POINTS, 0, kVertices);
            fn.glEndTransformFeedback();
            fn.glDisable(GL_RASTERIZER_DISCARD);
            fn.glFinish();
        };
        // An untimed first run, matching the one DeviceSkinVerticesPerSecond makes before its
        // clock starts.
        run();
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kSkinRuns; ++i)
            run();
        const double seconds = Seconds(start);
        RequireSkinned("raw GL skinning", ReadPositions(api, buffers[2]).data());
        // Unbinding the program, the feedback buffer and the vertex array first lets the deletes
        // below release them at once.
        fn.glUseProgram(0);
        fn.glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
        fn.glBindVertexArray(0);
        fn.glDeleteBuffers(3, buffers);
        fn.glDeleteVertexArrays(1, &vertexArray);
        fn.glDeleteProgram(program);
        fn.glDeleteShader(vertex);
        fn.glDeleteShader(fragment);
        return static_cast<double>(kVertices) * kSkinRuns / seconds;
    }
}

int main()
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    RuntimeInitialize();
    // Texture IDs are needed for the device uploads, so the map is set up here if the runtime has
    // not already done it.
    if (!TextureIdMap::IsInitialized())
        TextureIdMap::Initialize();
    // The context needs a drawable, but its size does not matter: the uploads go to textures and
    // the skinning to buffers.
    platform::PlatformWindow* window = platform::CreatePlatformWindow("", 0, 0, 64, 64, platform::WindowStyle(), false);
    GfxDeviceGLES* device = static_cast<GfxDeviceGLES*>(CreateGLESGfxDevice(15));
    if (device == nullptr)
    {
        RequireWork(false, "no headless OpenGL context");
        return BenchmarkExitStatus();
    }
    SetGfxDevice(device);
    GraphicsContextHandle master = GetMasterGraphicsContext();
    platform::SetGLContextWindow(master->context, window);
    device->SetActiveContext(master);

    std::vector<uint8_t> chain(ChainBytes());
    // A repeatable pattern that wraps at 256: byte 0 is 7, byte 1 is 38, byte 9 is 286 - 256 = 30.
    // Neighbouring bytes differ, so a shifted or swapped channel shows in the readback.
    for (size_t i = 0; i < chain.size(); ++i)
        chain[i] = static_cast<uint8_t>(i * 31 + 7);

    // Device and raw uploads alternate one by one and the median of each counts: the
    // machine is shared, and an allocation the driver makes from fresh memory now and
    // then should not land on one side only. Skinning rounds alternate; the best counts.
    std::vector<double> deviceUploads, rawUploads;
    for (int i = 0; i < kUploads * kRounds; ++i)
    {
        deviceUploads.push_back(DeviceUploadSeconds(*device, chain));
        device->InvalidateState();
        rawUploads.push_back(RawUploadSeconds(device->GetApi(), chain));
        // The raw upload changed texture bindings and the unpack alignment directly, so the device
        // must forget its cached state before its next turn.
        device->InvalidateState();
    }
    // Bytes over the median seconds, in units of 10^6 bytes.
    const double deviceUpload = chain.size() / Median(deviceUploads) / 1e6, rawUpload = chain.size() / Median(rawUploads) / 1e6;
    double deviceSkin = 0.0, rawSkin = 0.0, cpuSkin = 0.0, cpuSkinOnly = 0.0;
    for (int round = 0; round < kRounds; ++round)
    {
        deviceSkin = std::max(deviceSkin, DeviceSkinVerticesPerSecond(*device));
        device->InvalidateState();
        rawSkin = std::max(rawSkin, RawSkinVerticesPerSecond(device->GetApi()));
        device->InvalidateState();
        double skinOnly = 0.0;
        cpuSkin = std::max(cpuSkin, CpuSkinVerticesPerSecond(*device, skinOnly));
        // Its best is kept separately from the combined rate, so the two figures printed together
        // may come from different rounds.
        cpuSkinOnly = std::max(cpuSkinOnly, skinOnly);
        device->InvalidateState();
    }

    printf("headless context (%s, %s)\n", gGraphicsCaps.rendererString.c_str(), gGraphicsCaps.driverVersionString.c_str());
    printf("2048x2048 RGBA32 with %d mip levels (%.1f MB), median of %d uploads each, finished on the GPU\n", kLevels, chain.size() / 1e6,
           kUploads * kRounds);
    printf("renderer 17 (UploadTexture2D): %.0f MB/s\n", deviceUpload);
    printf("anchor, raw glTexStorage2D + glTexSubImage2D loop: %.0f MB/s\n", rawUpload);
    printf("ratio device / raw: %.2f (target at least 0.90)\n", deviceUpload / rawUpload);
    printf("skinning %d vertices, 4 bones a vertex, position only, best of %d rounds of %d runs\n", kVertices, kRounds, kSkinRuns);
    printf("renderer 17 (UpdateSkinPoseBuffer + SkinOnGPU): %.3g vertices per second\n", deviceSkin);
    printf("anchor, the same shader driven by raw GL: %.3g vertices per second\n", rawSkin);
    printf("ratio device / raw: %.2f (target at least 0.90)\n", deviceSkin / rawSkin);
    printf("CPU skinning of the same vertices (one thread) and their upload: %.3g vertices per second (skinning alone %.3g)\n", cpuSkin,
           cpuSkinOnly);
    printf("ratio GPU skinning / CPU skinning and upload: %.2f\n", deviceSkin / cpuSkin);

    // The global pointer is cleared before the device is deleted; the context outlives the device,
    // and the window outlives the context attached to it.
    SetGfxDevice(nullptr);
    ORLIM_DELETE(device, kMemGfxDevice);
    CleanupMasterContext();
    platform::DestroyPlatformWindow(window);
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
