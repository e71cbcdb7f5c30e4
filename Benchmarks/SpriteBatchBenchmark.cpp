// Milliseconds per frame of 10^4 sprite renderers (16-pixel quads of one 16x16 texture
// spread over a 640x480 window) drawn through the sprite renderer's batching with the
// default sprite material, on the headless context (Mesa's software rasteriser), beside
// a raw OpenGL draw of the same quads (the anchor): each frame the same corners brought
// into world space on the CPU into one client-memory array and drawn in the same draws
// as the batches (2048 indices at most each), with the same pass and texture, in turns.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Benchmarks/HeadlessWindowFrames.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/BatchInstanceData.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GLFunctions.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Testing/TestGameObjects.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"

namespace
{
    // One world unit is one pixel under the projection set below, so these also bound the sprite
    // positions.
    const int kWidth = 640, kHeight = 480;
    const int kSprites = 10000;
    const int kFrames = 10;
    const int kRuns = 9;

    // Creates an object by the class id of T, which is what makes the downcast valid.
    template<class T> T* Produce() { return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked)); }

    // Vertex of the raw draw. OpenGL reads the array through the member addresses and a stride of
    // sizeof(QuadVertex), with the colour as four unsigned bytes.
    struct QuadVertex
    {
        Vector3f position;
        ColorRGBA32 color;
        Vector2f uv;
    };
}

int main()
{
    HeadlessRendering rendering;
    if (!rendering.Start(kWidth, kHeight, "orlim-sprite-benchmark"))
        return 1;
    // Has to run before the material is fetched; the fetch is then checked for null.
    SpriteRenderer::LoadDefaultSpriteMaterial();
    Orlim::Material* material = SpriteRenderer::GetDefaultSpriteMaterial();
    if (material == nullptr)
    {
        printf("no default sprite material\n");
        return 1;
    }

    Texture2D* texture = Produce<Texture2D>();
    texture->Reset();
    texture->InitTexture(16, 16, kTexFormatRGBA32, 0);
    // Fills all 1024 bytes with one value before the texture is woken, so each quad is a flat
    // colour and the two sides can be compared pixel by pixel.
    std::fill(texture->GetWritableImageData(), texture->GetWritableImageData() + 16 * 16 * 4, uint8_t(200));
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    Sprite* sprite = Produce<Sprite>();
    sprite->Reset();
    // The whole texture, with the pivot in its middle and one pixel to a unit, becomes a quad
    // reaching 8 units to each side of its object's position.
    sprite->Initialize(texture, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 1.0f, 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0));
    sprite->AwakeFromLoad(kDefaultAwakeFromLoad);

    // The fixed seed gives the same generator sequence on each run, so the overlap between sprites
    // does not vary from one run to the next.
    std::mt19937 random(5);
    // The margin of 8 is half a sprite, which keeps the quads whole inside the window.
    std::uniform_real_distribution<float> x(8.0f, kWidth - 8.0f), y(8.0f, kHeight - 8.0f);
    std::vector<Orlim::GameObject*> objects;
    std::vector<BatchInstanceData> instances;
    for (int i = 0; i < kSprites; ++i)
    {
        Orlim::GameObject& gameObject = NewGameObjectWithTransform();
        gameObject.QueryComponent<Transform>()->SetPosition(Vector3f(x(random), y(random), 0));
        SpriteRenderer* renderer = Produce<SpriteRenderer>();
        renderer->Reset();
        gameObject.AddComponentInternal(renderer);
        renderer->SmartReset();
        gameObject.Activate();
        renderer->AwakeFromLoad(kDefaultAwakeFromLoad);
        renderer->SetSprite(sprite);
        renderer->SetColor(ColorRGBAf(1.0f, 0.5f, 0.5f, 1.0f));
        objects.push_back(&gameObject);
        // The matrix is taken after the position is set. Both sides draw from this list, the
        // engine as its batch input and the raw draw for its corner transforms.
        instances.push_back(BatchInstanceData{renderer->GetWorldMatrix(), renderer, 0, 2});
    }

    GfxDevice& gfx = GetGfxDevice();
    Matrix4x4f projection;
    projection.SetOrtho(0, float(kWidth), 0, float(kHeight), -1, 100);
    // Common start of a frame for both sides, so that the clear and the pass setup cost each the
    // same. View and world are identity because the corners reach the device already in world
    // space. The returned channels are needed by the batching call.
    auto setPass = [&]() {
        gfx.SetProjectionMatrix(projection);
        gfx.SetViewMatrix(Matrix4x4f::identity);
        gfx.SetWorldMatrix(Matrix4x4f::identity);
        gfx.Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        return material->SetPass(0, *Techne::g_SharedPassContext);
    };
    // RenderMultiple is a member, so one renderer is picked to receive the call for the whole
    // list. The raw draw also borrows its property block, which all sprites can share as they use
    // the same texture.
    SpriteRenderer& first = *static_cast<SpriteRenderer*>(instances[0].renderer);
    auto engineFrame = [&] {
        const ChannelAssigns* channels = setPass();
        RenderMultipleMeshData data{instances.data(), instances.size(), true};
        first.RenderMultiple(data, *channels);
    };

    // The same quads by hand: corners through each sprite's matrix, drawn in the batches' cuts.
    const SpriteRenderData& quad = sprite->GetRenderData();
    // The same tint as the renderers' colour: 0.5 times 255 is 127.5, rounded to 128.
    const ColorRGBA32 tint(255, 128, 128, 255);
    // Allocated outside the frame function, so the timed frames refill the memory but never
    // allocate it.
    std::vector<QuadVertex> vertices(size_t(kSprites) * 4);
    std::vector<uint16_t> indices(size_t(kSprites) * 6);
    auto anchorFrame = [&] {
        setPass();
        gfx.SetMaterialProperties(*first.GetCustomProperties());
        for (int i = 0; i < kSprites; ++i)
        {
            const Matrix4x4f& m = instances[size_t(i)].xform;
            for (int c = 0; c < 4; ++c)
                vertices[size_t(i) * 4 + c] = QuadVertex{m.MultiplyPoint3(quad.vertices[size_t(c)].pos), tint, quad.vertices[size_t(c)].uv};
            // Shifts the quad's own indices to its four vertices. The largest value is 9999 * 4 +
            // 3 = 39999, which fits in 16 bits.
            for (int k = 0; k < 6; ++k)
                indices[size_t(i) * 6 + k] = uint16_t(i * 4 + quad.indices[size_t(k)]);
        }
        // With no buffers bound, the pointers below are taken as client memory; with one bound,
        // they would be read as offsets into it.
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(3, GL_FLOAT, sizeof(QuadVertex), &vertices[0].position);
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(QuadVertex), &vertices[0].color);
        glTexCoordPointer(2, GL_FLOAT, sizeof(QuadVertex), &vertices[0].uv);
        // Rounds the batch limit down to whole quads, so no quad is split between draws. A limit
        // of 2048 gives 2046 indices, or 341 quads.
        const size_t perDraw = SpriteRenderer::kMaxBatchIndices / 6 * 6;
        // The loop variable hides the renderer of the same name. The 60000 indices take 29 full
        // draws and a last one of 666, which the min cuts to size.
        for (size_t first = 0; first < indices.size(); first += perDraw)
            glDrawElements(GL_TRIANGLES, GLsizei(std::min(perDraw, indices.size() - first)), GL_UNSIGNED_SHORT, indices.data() + first);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        // The calls above changed bindings and client arrays behind the device's back, so its
        // remembered state has to be dropped before the next engine frame.
        gfx.InvalidateState();
    };

    PrintLoad("before");
    double engine = 0, anchor = 0;
    // Passes both frame functions to be timed in turns, so that a change in the machine's load
    // falls on both; the results come back in the last two arguments.
    AlternatingMillisecondsPerFrame(kFrames, kRuns, engineFrame, anchorFrame, engine, anchor);
    PrintLoad("after");
    // One more frame of each side, read back: the same tinted quads in the same places.
    std::vector<uint8_t> enginePixels(size_t(kWidth) * kHeight * 4), anchorPixels(enginePixels.size());
    // Each side is read back straight after its own frame, because the next frame clears the
    // window.
    engineFrame();
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, enginePixels.data());
    anchorFrame();
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, anchorPixels.data());
    gfx.InvalidateState();
    int drawn = 0, differing = 0;
    for (size_t i = 0; i < enginePixels.size(); i += 4)
    {
        // The clear colour is black, so a red value above zero marks a pixel that a sprite
        // covered.
        drawn += enginePixels[i] > 0 ? 1 : 0;
        // Red and green are enough, as blue has the same tint and texture value as green. A
        // difference of up to 2 is allowed for rounding.
        differing += std::abs(int(enginePixels[i]) - int(anchorPixels[i])) > 2 || std::abs(int(enginePixels[i + 1]) - int(anchorPixels[i + 1])) > 2 ? 1 : 0;
    }
    // The sprites must cover more than 153600 pixels, half the window, and fewer than 3072 pixels,
    // one percent, may differ. Two blank frames would agree with each other but fail the first
    // condition.
    RequireWork(drawn > kWidth * kHeight / 2 && differing * 100 < kWidth * kHeight, "the sprites cover %d pixels; %d differ from the raw draw's",
                drawn, differing);
    printf("%d sprites of one 16x16 texture in a %dx%d window, headless context (%s), medians of %d alternating runs of %d frames\n", kSprites, kWidth, kHeight,
           gGraphicsCaps.rendererString.c_str(), kRuns, kFrames);
    printf("  sprite renderer batches:          %8.3f ms per frame (%.0f sprites per second)\n", engine, kSprites / engine * 1000.0);
    // Rounds the draw count up: (60000 + 2045) / 2046 gives 30.
    printf("anchor: raw OpenGL, %zu draw calls: %8.3f ms per frame (%.0f sprites per second)\n",
           (size_t(kSprites) * 6 + SpriteRenderer::kMaxBatchIndices / 6 * 6 - 1) / (SpriteRenderer::kMaxBatchIndices / 6 * 6), anchor, kSprites / anchor * 1000.0);
    printf("ratio (anchor time / sprite renderer time, sprites per second against the anchor): %.2f\n", anchor / engine);

    // The renderers go first, then the sprite they show, then the texture the sprite was cut from.
    for (Orlim::GameObject* gameObject : objects)
        DestroyGameObjectAndComponents(*gameObject);
    DestroySingleObject(sprite);
    DestroySingleObject(texture);
    SpriteRenderer::CleanupClass();
    GetBuiltinResourceManager().DestroyAllResources();
    ORLIM_DELETE(rendering.persistent, kMemManager);
    CleanupAsyncReadManager();
    FileSystem::Shutdown();
    // The folder is removed after the persistent manager, the read manager and the file system
    // have been shut down.
    std::filesystem::remove_all(rendering.folder);
    RenderManager::CleanupClass();
    GetMeshVertexFormatManager().ReleaseAll();
    Shader::HandleShadersWithErrors();
    DestroyMainContextGL();
    // The global pointer is cleared before the device is deleted, so nothing can fetch a dead
    // device. The window goes after the context and the device that drew into it.
    SetGfxDevice(nullptr);
    ORLIM_DELETE(rendering.device, kMemGfxDevice);
    platform::DestroyPlatformWindow(rendering.window);
    CleanupMasterContext();
    DestroyJobSystem();
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
