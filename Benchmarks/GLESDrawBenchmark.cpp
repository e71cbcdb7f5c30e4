// Small-mesh draws on the GL core device (renderer 17), headless (Mesa's software
// rasteriser), against a raw core-profile GL loop of the same calls in the same run:
// 10^4 draws of one small quad per frame, each with its own object matrix, through a
// GLSL program with a uniform colour. Figures: draws per second of each, and the ratio
// (target at least 0.80).
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Benchmarks/GLDeviceFrames.h"
#include "PlatformLayer/GLContext/GLContext.h"
#include "PlatformLayer/Window/Window.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GraphicsContextGL.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramsGLES.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Testing/GLSLTestPrograms.h"

namespace
{
    // Side of the window, the viewport and the readback alike, so both loops cover the same 64x64
    // = 4096 pixels and their counts can be compared one to one.
    const int kSize = 64;
    // Matches the 100x100 grid that ObjectMatrix lays out, so no two draws in a frame share a
    // matrix. A larger count would start repeating positions.
    const int kDrawsPerFrame = 10000;
    const int kFrames = 5;
    const int kRounds = 3;

    // A quad a few pixels wide: the draw calls cost, not the pixels.
    const float kQuad[4][3] = { { -0.05f, -0.05f, 0 }, { 0.05f, -0.05f, 0 }, { 0.05f, 0.05f, 0 }, { -0.05f, 0.05f, 0 } };
    // Two triangles over the four corners. The raw loop draws these as GL_UNSIGNED_SHORT with a
    // count of 6, so the element type and the length have to change there too.
    const uint16_t kIndices[6] = { 0, 1, 2, 0, 2, 3 };

    // Turns a draw number into a pure translation on a 100x100 grid: the column is i % 100, the
    // row i / 100 % 100. Draw 250 is column 50, row 2, which gives x = 0 and y = -48 / 55 = -0.87.
    // Offsets run from -0.91 to 0.89, so with the quad's half width of 0.05 nothing leaves clip
    // space.
    Matrix4x4f ObjectMatrix(int i)
    {
        Matrix4x4f m = Matrix4x4f::identity;
        m.Get(0, 3) = ((i % 100) - 50) / 55.0f;
        m.Get(1, 3) = ((i / 100 % 100) - 50) / 55.0f;
        return m;
    }

    // Carries what StartScene creates to both timed loops and to StopScene, which deletes the
    // buffers, the program and the device. The covered and error fields are results: each loop
    // overwrites its own pair in its last frame, so after the rounds they describe the last round
    // only.
    struct DeviceScene
    {
        GfxDeviceGLES* device = nullptr;
        GpuProgram* program = nullptr;
        CreateGpuProgramOutput output;
        VertexBuffer* vertices = nullptr;
        IndexBuffer* indices = nullptr;
        VertexDeclaration* layout = nullptr;
        // Parameter bytes handed to the program with its draws. Only the colour is written, at the
        // start; the rest stays zero.
        uint8_t values[64] = {};
        const DeviceRasterState* raster = nullptr;
        const DeviceDepthState* depth = nullptr;
        int covered = 0, rawCovered = 0;
        unsigned error = 0, rawError = 0;
    };

    // Builds the device, its fixed states, the program and the quad. It returns false when there
    // is no device or the program is missing or unsupported, and the scene is then only partly
    // filled; StopScene is still called on it.
    bool StartScene(DeviceScene& s, platform::PlatformWindow* window)
    {
        s.device = static_cast<GfxDeviceGLES*>(CreateGLESGfxDevice(15));
        if (s.device == nullptr)
            return false;
        SetGfxDevice(s.device);
        GraphicsContextHandle master = GetMasterGraphicsContext();
        // The window is attached before the context is made active, so that the viewport and the
        // clears that follow apply to a drawable of kSize by kSize.
        platform::SetGLContextWindow(master->context, window);
        s.device->SetActiveContext(master);
        s.device->SetViewport(RectT<int>(0, 0, kSize, kSize));
        // No culling, and a depth test that passes without writing, give the same picture as the
        // raw loop's disabled GL_CULL_FACE and GL_DEPTH_TEST. The quads all lie at z = 0 and
        // overlap, so a stricter setting on one side would make the work unequal.
        GfxRasterState noCull;
        noCull.cullMode = kCullOff;
        s.raster = s.device->CreateRasterState(noCull);
        GfxDepthState noDepth;
        noDepth.depthWrite = false;
        noDepth.depthFunc = kFuncAlways;
        s.depth = s.device->CreateDepthState(noDepth);
        // With identity view and projection, the world matrix alone places a quad, which is why
        // the raw loop can pass ObjectMatrix straight in as its combined matrix.
        s.device->SetProjectionMatrix(Matrix4x4f::identity);
        s.device->SetViewMatrix(Matrix4x4f::identity);
        s.program = s.device->CreateGpuProgram(kUniformColorCoreGLSLProgram, s.output);
        if (s.program == nullptr || !s.program->IsSupported())
            return false;
        s.output.GetParams()->MakeReady();
        // Red must be exactly 1: both pixel counts recognise a drawn pixel by a red byte of 255
        // against the clear colour's 0. The raw loop repeats these four values.
        const ColorRGBAf color(1, 0.5f, 0.25f, 1);
        std::memcpy(s.values, &color, sizeof(color));
        s.vertices = s.device->CreateVertexBuffer();
        s.device->UpdateVertexBuffer(s.vertices, kGfxBufferModeImmutable, kGfxBufferLabelDefault, sizeof(kQuad), kQuad, 0);
        s.indices = s.device->CreateIndexBuffer();
        s.device->UpdateIndexBuffer(s.indices, kGfxBufferModeImmutable, kGfxBufferLabelDefault, sizeof(kIndices), kIndices, 0);
        VertexChannelsInfo info = {};
        // Position is three floats from the start of the vertex; the 12 byte stride comes with the
        // stream at draw time.
        info.channels[kShaderChannelVertex] = ChannelInfo{ 0, 0, kChannelFormatFloat, 3 };
        s.layout = s.device->GetVertexDeclaration(info);
        return true;
    }

    // Releases in reverse dependency order: buffers through the live device, then the program, the
    // device and last the master context. Without a device it returns at once and leaves the
    // context alone.
    void StopScene(DeviceScene& s)
    {
        if (s.device == nullptr)
            return;
        s.device->DeleteVertexBuffer(s.vertices);
        s.device->DeleteIndexBuffer(s.indices);
        ORLIM_DELETE(s.program, kMemShader);
        // The global device pointer is cleared before the object goes, so nothing can reach a
        // deleted device through it.
        SetGfxDevice(nullptr);
        ORLIM_DELETE(s.device, kMemGfxDevice);
        CleanupMasterContext();
    }

    // What a frame drew: the pixels of the clear colour's complement, and any GL error.
    int CoveredPixels(GfxDeviceGLES& device, unsigned& error)
    {
        std::vector<uint8_t> pixels(kSize * kSize * 4);
        device.CaptureScreenshot(0, 0, kSize, kSize, pixels.data());
        // Read after the capture, so an error raised by the readback is reported as well as one
        // left over from the draws.
        error = device.GetApi().fn.glGetError();
        int covered = 0;
        for (int i = 0; i < kSize * kSize; ++i)
            covered += pixels[4 * i] == 255 ? 1 : 0;
        return covered;
    }

    // Times kFrames whole frames and returns draws per second. The last frame's pixel readback
    // falls inside the timed span, as it does in RawDrawsPerSecond, so the cost lands on both
    // sides.
    double DeviceDrawsPerSecond(DeviceScene& s)
    {
        VertexStreamSource stream;
        stream.buffer = s.vertices;
        stream.stride = 12;
        DrawBuffersRange range;
        range.indexCount = 6;
        range.vertexCount = 4;
        // The three arrays are parallel: the program, its parameters and its values must sit in
        // the same slot, here 1. The remaining slots are null.
        GpuProgram* programs[kShaderTypeCount] = { nullptr, s.program };
        const GpuProgramParameters* params[kShaderTypeCount] = { nullptr, s.output.GetParams() };
        const uint8_t* buffers[kShaderTypeCount] = { nullptr, s.values };
        const ChannelAssigns& channels = *s.output.GetChannelAssigns();
        BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int frame = 0; frame < kFrames; ++frame)
        {
            s.device->BeginFrame();
            s.device->Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
            // What a pass sets: its states and its program.
            s.device->SetRasterState(s.raster);
            s.device->SetDepthState(s.depth);
            s.device->SetShadersThreadable(programs, params, buffers);
            for (int i = 0; i < kDrawsPerFrame; ++i)
            {
                // Set before the draw that uses it; this pair of calls is the per-draw cost being
                // compared with the raw uniform upload and draw.
                s.device->SetWorldMatrix(ObjectMatrix(i));
                s.device->DrawBuffers(s.indices, &stream, 1, &range, 1, s.layout, channels);
            }
            // The pixels are taken before the frame is presented, since a back buffer's contents
            // are not guaranteed after a swap.
            if (frame == kFrames - 1)
                s.covered = CoveredPixels(*s.device, s.error);
            s.device->EndFrame();
            s.device->PresentFrame();
            s.device->FinishRendering();
        }
        // 5 * 10000 = 50000 draws, an int product divided by a double, so nothing is truncated.
        return kFrames * kDrawsPerFrame / std::chrono::duration<double>(BenchmarkClock::now() - start).count();
    }

    // The same picture with GL alone: one program, one vertex array, per draw a matrix and a draw.
    double RawDrawsPerSecond(DeviceScene& s)
    {
        ApiGLES& api = s.device->GetApi();
        GLESFunctions& gl = api.fn;
        const char* vs = "#version 330\nin vec4 _glesVertex;\nuniform mat4 glstate_matrix_mvp;\nvoid main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n";
        const char* fs = "#version 330\nuniform vec4 _Color;\nout vec4 fragColor;\nvoid main() { fragColor = _Color; }\n";
        const GLuint v = gl.glCreateShader(GL_VERTEX_SHADER), f = gl.glCreateShader(GL_FRAGMENT_SHADER);
        gl.glShaderSource(v, 1, &vs, nullptr);
        gl.glCompileShader(v);
        gl.glShaderSource(f, 1, &fs, nullptr);
        gl.glCompileShader(f);
        const GLuint program = gl.glCreateProgram();
        gl.glAttachShader(program, v);
        gl.glAttachShader(program, f);
        // Attribute bindings take effect only at link time, so this has to come before
        // glLinkProgram.
        gl.glBindAttribLocation(program, 0, "_glesVertex");
        gl.glLinkProgram(program);
        GLuint vao = 0, buffers[2] = {};
        // A core profile refuses to draw without a vertex array bound. It also records the element
        // buffer binding and the attribute setup, so it must be bound before them.
        gl.glGenVertexArrays(1, &vao);
        gl.glBindVertexArray(vao);
        gl.glGenBuffers(2, buffers);
        gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        gl.glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(kIndices), kIndices, GL_STATIC_DRAW);
        gl.glEnableVertexAttribArray(0);
        gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        // glUniform calls write to the current program, so it is made current before the colour is
        // set; the colour then stays for all the draws.
        gl.glUseProgram(program);
        const GLint mvp = gl.glGetUniformLocation(program, "glstate_matrix_mvp");
        const GLint color = gl.glGetUniformLocation(program, "_Color");
        const float rgba[4] = { 1, 0.5f, 0.25f, 1 };
        gl.glUniform4fv(color, 1, rgba);
        gl.glDisable(GL_CULL_FACE);
        gl.glDisable(GL_DEPTH_TEST);
        // The device's frames may have left another framebuffer and viewport bound, so the loop
        // sets its own target.
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.glViewport(0, 0, kSize, kSize);
        BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int frame = 0; frame < kFrames; ++frame)
        {
            gl.glClearColor(0, 0, 0, 1);
            gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            for (int i = 0; i < kDrawsPerFrame; ++i)
            {
                const Matrix4x4f m = ObjectMatrix(i);
                // GL_FALSE means the floats are read column by column, so the translation in
                // column 3 has to be floats 12 to 14 of the matrix.
                gl.glUniformMatrix4fv(mvp, 1, GL_FALSE, m.GetPtr());
                // The null pointer is an offset of 0 into the bound element buffer.
                gl.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
            }
            if (frame == kFrames - 1)
            {
                std::vector<uint8_t> pixels(kSize * kSize * 4);
                // A row is 64 * 4 = 256 bytes, a multiple of any pack alignment GL accepts, so the
                // rows arrive without padding.
                gl.glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
                s.rawError = gl.glGetError();
                s.rawCovered = 0;
                for (int p = 0; p < kSize * kSize; ++p)
                    s.rawCovered += pixels[4 * p] == 255 ? 1 : 0;
            }
            platform::FlushGLContextDrawable(GetMainGraphicsContext()->context);
            gl.glFinish();
        }
        const double rate = kFrames * kDrawsPerFrame / std::chrono::duration<double>(BenchmarkClock::now() - start).count();
        gl.glDeleteBuffers(2, buffers);
        gl.glDeleteVertexArrays(1, &vao);
        // The program is still current here, so GL only marks it for deletion and frees it once
        // another program takes its place.
        gl.glDeleteProgram(program);
        gl.glDeleteShader(v);
        gl.glDeleteShader(f);
        // The API layer's mirror no longer matches what GL has bound.
        s.device->InvalidateState();
        return rate;
    }
}

int main()
{
    // Cleared before the runtime starts, so that no desktop display is picked up from the
    // environment.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    RuntimeInitialize();
    platform::PlatformWindow* window = platform::CreatePlatformWindow("", 0, 0, kSize, kSize, platform::WindowStyle(), false);
    DeviceScene scene;
    if (!StartScene(scene, window))
    {
        RequireWork(false, "no headless OpenGL core context or the program did not build");
        StopScene(scene);
        return BenchmarkExitStatus();
    }
    // Rounds alternate and the best of each counts: the machine is shared.
    double device = 0.0, raw = 0.0;
    // A warm-up run whose rate is dropped, so first-use costs do not count in a round.
    DeviceDrawsPerSecond(scene);
    for (int round = 0; round < kRounds; ++round)
    {
        device = std::max(device, DeviceDrawsPerSecond(scene));
        raw = std::max(raw, RawDrawsPerSecond(scene));
    }
    printf("%d small-mesh draws per frame at %dx%d, best of %d rounds of %d frames, headless context (%s)\n", kDrawsPerFrame, kSize, kSize, kRounds,
           kFrames, gGraphicsCaps.rendererString.c_str());
    printf("renderer 17 (GL core device): %.0f draws per second\n", device);
    printf("anchor, raw core-profile GL loop of the same calls: %.0f draws per second\n", raw);
    printf("ratio device / raw: %.2f (target at least 0.80)\n", device / raw);
    printf("pixels covered in the last frame: device %d (GL error 0x%x), raw %d (GL error 0x%x)\n", scene.covered, scene.error, scene.rawCovered,
           scene.rawError);
    // Both drew the quads, over the same pixels, without a GL error.
    RequireWork(scene.covered > 0 && scene.covered == scene.rawCovered && scene.error == 0 && scene.rawError == 0,
                "the last frames covered %d pixels on the device (GL error 0x%x) and %d raw (GL error 0x%x)", scene.covered, scene.error, scene.rawCovered,
                scene.rawError);
    // The scene goes first, because its context is still attached to the window.
    StopScene(scene);
    platform::DestroyPlatformWindow(window);
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
