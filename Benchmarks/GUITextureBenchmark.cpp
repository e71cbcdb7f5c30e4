// Milliseconds per frame of a camera's GUI layer drawing 10^3 GUI textures (16-pixel
// squares of one 16x16 texture spread over a 640x480 window) on the headless context
// (Mesa's software rasteriser), beside the device's immediate-mode quads of the same
// rectangles with the same texture and pass set once (the anchor), in the same run.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>
#include "Benchmarks/HeadlessWindowFrames.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GLFunctions.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Testing/TestGameObjects.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"

namespace
{
    // The window, the pixel readback and the rectangles the anchor draws all take this size, so
    // they share one pixel space.
    const int kWidth = 640, kHeight = 480;
    const int kElements = 1000;
    const int kFrames = 20;

    // Only produces the object. The caller runs whatever Reset, set-up and AwakeFromLoad the
    // object needs, in that order.
    template<class T> T* Produce() { return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked)); }

    // Pixels of the window not of the black it was cleared to before the frames.
    long DrawnPixels()
    {
        // Four bytes a pixel, 640 * 480 * 4 = 1228800 bytes. A row is 2560 bytes, a multiple of
        // four, so OpenGL's default pack alignment adds no padding.
        std::vector<GLubyte> pixels(size_t(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        long drawn = 0;
        // Alpha is left out, and a pixel under several overlapping squares counts once, so the sum
        // is the area covered and not the number of squares.
        for (size_t i = 0; i < pixels.size(); i += 4)
            drawn += pixels[i] != 0 || pixels[i + 1] != 0 || pixels[i + 2] != 0;
        return drawn;
    }
}

int main()
{
    HeadlessRendering rendering;
    if (!rendering.Start(kWidth, kHeight, "orlim-gui-benchmark"))
        return 1;
    Orlim::Material* material = GetGUI2DMaterial();
    if (!RequireWork(material != nullptr, "no GUI texture shader"))
        return BenchmarkExitStatus();

    Texture2D* texture = Produce<Texture2D>();
    texture->Reset();
    texture->InitTexture(16, 16, kTexFormatRGBA32, 0);
    // All 16 * 16 * 4 = 1024 bytes are filled before the texture is awakened. The value must not
    // be zero, since DrawnPixels tells a square from the background by its colour.
    std::fill(texture->GetWritableImageData(), texture->GetWritableImageData() + 16 * 16 * 4, uint8_t(200));
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);

    Orlim::GameObject& cameraObject = NewGameObjectWithTransform();
    Camera* camera = Produce<Camera>();
    camera->Reset();
    cameraObject.AddComponentInternal(camera);
    GUILayer* layer = Produce<GUILayer>();
    cameraObject.AddComponentInternal(layer);
    cameraObject.Activate();
    camera->AwakeFromLoad(kDefaultAwakeFromLoad);
    // The frames call the layer directly and not through a camera's rendering, so the current
    // camera is set by hand.
    GetRenderManager().SetCurrentCamera(camera);

    // The fixed seed gives each run of the program the same layout, which keeps overlap and
    // covered area comparable between runs.
    std::mt19937 random(5);
    // Fractions of the window: 0.05 is 32 pixels across and 24 up, more than the 8 pixels a square
    // reaches from its position, so the window's edge cuts none.
    std::uniform_real_distribution<float> where(0.05f, 0.95f);
    std::vector<Rectf> rects;
    std::vector<Orlim::GameObject*> elements;
    for (int i = 0; i < kElements; ++i)
    {
        Orlim::GameObject& gameObject = NewGameObjectWithTransform();
        // The z cycles through 0 to 6, so elements made one after the other lie at different
        // depths.
        const Vector3f position(where(random), where(random), float(i % 7));
        gameObject.QueryComponent<Transform>()->SetPosition(position);
        // With no scale in x and y the transform adds nothing to the size, and the pixel inset
        // alone makes the square.
        gameObject.QueryComponent<Transform>()->SetLocalScale(Vector3f(0, 0, 1));
        GUITexture* element = Produce<GUITexture>();
        element->Reset();
        gameObject.AddComponentInternal(element);
        // Reaches from 8 pixels before the position to 8 after it, which centres the 16-pixel
        // square there.
        element->SetPixelInset(Rectf(-8, -8, 16, 16));
        gameObject.Activate();
        element->AwakeFromLoad(kDefaultAwakeFromLoad);
        element->SetTexture(texture);
        elements.push_back(&gameObject);
        // Asked of the element itself once its position, scale and inset are set, so the anchor
        // draws the element's own rectangles and not a second calculation of them.
        rects.push_back(element->GetScreenRect(Rectf(0, 0, float(kWidth), float(kHeight))));
    }

    GfxDevice& gfx = GetGfxDevice();
    gfx.Clear(7, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    // Nothing is cleared between frames: three runs of 20 frames paint the same squares over each
    // other, which leaves the covered area as one frame makes it.
    const double engine = BestMillisecondsPerFrame(kFrames, [&] { layer->RenderGUILayer(); });
    const long engineDrawn = DrawnPixels();
    gfx.Clear(7, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    Techne::PropertySheet& sheet = material->GetWritableProperties();
    // The immediate quads bypass the GUI elements, so the texture is put into the material's
    // properties here, before the first SetPass that uses them.
    HandleGUITextureProps(&sheet, texture);
    // The quads in one batch (the anchor), or one draw each with its pass set before it, as
    // each element draws itself.
    const auto immediateQuads = [&](bool drawEach) {
        // Part of each timed frame, as is the SetPass after it. With drawEach that first pass
        // comes on top of one per quad, 1001 passes for 1000 quads.
        LoadPixelMatrix(Rectf(0, 0, float(kWidth), float(kHeight)), gfx, true, false);
        const ChannelAssigns* channels = material->SetPass(0, *Techne::g_SharedPassContext);
        if (!drawEach)
            gfx.ImmediateBegin(kPrimitiveQuads, channels);
        for (const Rectf& r : rects)
        {
            if (drawEach)
                gfx.ImmediateBegin(kPrimitiveQuads, material->SetPass(0, *Techne::g_SharedPassContext));
            // Each pair serves as texture coordinate and as fraction of the rectangle: with x 100
            // and width 16 the corners fall at 100 and 116. They go round the outline, as a quad's
            // vertices must.
            const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (const float* c : corners)
            {
                // Colour and texture coordinate come before the vertex, because in immediate mode
                // a vertex takes the values current when it is issued.
                gfx.ImmediateColor(0.5f, 0.5f, 0.5f, 0.5f);
                gfx.ImmediateTexCoordAll(c[0], c[1], 0);
                gfx.ImmediateVertex(r.x + c[0] * r.width, r.y + c[1] * r.height, 0);
            }
            if (drawEach)
                gfx.ImmediateEnd();
        }
        if (!drawEach)
            gfx.ImmediateEnd();
    };
    const double anchor = BestMillisecondsPerFrame(kFrames, [&] { immediateQuads(false); });
    // Both drew the squares over the same pixels.
    const long anchorDrawn = DrawnPixels();
    // Without this clear the count after the next runs would include the squares the batch left
    // behind.
    gfx.Clear(7, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    const double drawEach = BestMillisecondsPerFrame(kFrames, [&] { immediateQuads(true); });
    const long drawEachDrawn = DrawnPixels();
    // The counts may differ by a fiftieth: for 200000 pixels in the batch, up to 4000 either way.
    RequireWork(std::labs(drawEachDrawn - anchorDrawn) <= anchorDrawn / 50, "the immediate quads drew %ld pixels in one batch, %ld one by one",
                anchorDrawn, drawEachDrawn);
    // The test for more than zero matters when nothing was drawn at all: three counts of 0 agree
    // with each other and would otherwise pass.
    RequireWork(engineDrawn > 0 && std::labs(engineDrawn - anchorDrawn) <= anchorDrawn / 50, "the GUI layer drew %ld pixels, the immediate quads %ld",
                engineDrawn, anchorDrawn);

    printf("GUI layer drawing %d GUI textures into a %dx%d window, headless context (%s), best of 3 runs of %d frames\n", kElements, kWidth,
           kHeight, gGraphicsCaps.rendererString.c_str(), kFrames);
    printf("  GUI layer:                          %8.3f ms per frame\n", engine);
    printf("anchor: one immediate-mode quad batch: %8.3f ms per frame\n", anchor);
    printf("ratio (GUI layer / anchor): %.2f\n", engine / anchor);
    // The last ratio sets the layer against the same number of separate draws and passes, so it
    // shows what the layer costs beyond them.
    printf("the same quads, one immediate-mode draw and pass each: %8.3f ms per frame, %.2f times the anchor; GUI layer / that: %.2f\n", drawEach,
           drawEach / anchor, engine / drawEach);

    // The elements go before the texture they were given, and the scene's objects before the
    // managers and the device.
    for (Orlim::GameObject* gameObject : elements)
        DestroyGameObjectAndComponents(*gameObject);
    DestroyGameObjectAndComponents(cameraObject);
    DestroySingleObject(texture);
    DestroySingleObject(material);
    GetBuiltinResourceManager().DestroyAllResources();
    ORLIM_DELETE(rendering.persistent, kMemManager);
    CleanupAsyncReadManager();
    FileSystem::Shutdown();
    // The folder is removed only after the persistent manager, the asynchronous reads and the file
    // system that worked with it are shut down.
    std::filesystem::remove_all(rendering.folder);
    RenderManager::CleanupClass();
    GetMeshVertexFormatManager().ReleaseAll();
    Shader::HandleShadersWithErrors();
    DestroyMainContextGL();
    // The global device is cleared before the object is deleted, so GetGfxDevice does not refer to
    // a deleted device during the rest of the shutdown.
    SetGfxDevice(nullptr);
    ORLIM_DELETE(rendering.device, kMemGfxDevice);
    platform::DestroyPlatformWindow(rendering.window);
    CleanupMasterContext();
    DestroyJobSystem();
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
