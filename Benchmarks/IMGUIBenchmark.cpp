// The immediate-mode GUI's two per-frame costs. Control IDs: nanoseconds per request of
// 10^3 controls asking in the same order every pass, beside a plain walk over an array of
// stored (hint, ID) pairs (the floor). Labels: a repaint of 10^3 labels in the built-in
// font inside a clip area on the headless context with every text mesh cached, in
// microseconds and draw calls per label, beside the same text meshes drawn with the text
// pass set once and only the view matrix changed per label (the floor), in the same run.
#include <cstdio>
#include <string>
#include <vector>

#include "Benchmarks/HeadlessWindowFrames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Interfaces/ITextRendering.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "Runtime/TextRendering/TextRenderingModule.h"

namespace
{
    const int kWidth = 640, kHeight = 480;
    const int kControls = 1000;
    const int kPasses = 2000;
    const int kFrames = 20;

    struct StoredID
    {
        int hint;
        int id;
    };

    // Pixels of the window lit above the black it was cleared to.
    long LitPixels()
    {
        std::vector<GLubyte> pixels(size_t(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        long lit = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            lit += pixels[i] > 64 || pixels[i + 1] > 64 || pixels[i + 2] > 64;
        return lit;
    }

    Rectf LabelRect(int i) { return Rectf(float(i % 20) * 30, float(i / 20) * 9, 60, 14); }

    double IDRequests(GUIState& state, ObjectGUIState& object, long& checksum)
    {
        double best = 1e30;
        for (int round = 0; round < 3; ++round)
        {
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            for (int pass = 0; pass < kPasses; ++pass)
            {
                state.BeginOnGUI(object);
                for (int i = 0; i < kControls; ++i)
                    checksum += state.GetControlID(i % 7, kFocusPassive);
                state.EndOnGUI();
            }
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), double(kPasses) * kControls));
        }
        return best;
    }

    double StoredWalk(const std::vector<StoredID>& stored, long& checksum)
    {
        double best = 1e30;
        for (int round = 0; round < 3; ++round)
        {
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            for (int pass = 0; pass < kPasses; ++pass)
            {
                size_t index = 0;
                for (int i = 0; i < kControls; ++i)
                {
                    // The same check a list makes: the hint must match where the scan stands.
                    const int hint = i % 7;
                    while (index < stored.size() && stored[index].hint != hint)
                        ++index;
                    checksum += stored[index++].id;
                }
            }
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), double(kPasses) * kControls));
        }
        return best;
    }
}

int main()
{
    HeadlessRendering rendering;
    if (!rendering.Start(kWidth, kHeight, "orlim-imgui-benchmark"))
        return 1;
    ScreenManager* screen = ORLIM_NEW(ScreenManager, kMemManager)();
    screen->SetupScreenManagerEditor(kWidth, kHeight);
    SetScreenManager(screen);
    const bool startedText = TextRendering::GetITextRendering() == nullptr;
    if (startedText)
        InitializeTextRenderingModule();
    InitGUIState();
    GUIState& state = GetGUIState();

    // Control IDs.
    ObjectGUIState idObject;
    state.currentEvent->type = InputEvent::kLayout;
    long checksum = 0;
    IDRequests(state, idObject, checksum);
    std::vector<StoredID> stored;
    for (int i = 0; i < kControls; ++i)
        stored.push_back({i % 7, i + 1});
    long idSum = 0, walkSum = 0;
    const double idNs = IDRequests(state, idObject, idSum);
    const double walkNs = StoredWalk(stored, walkSum);
    checksum += idSum + walkSum;
    // Every pass asked every control for its ID and got the same ones: three rounds of
    // passes each summing to one pass's IDs, and the walk found every stored pair.
    long onePass = 0;
    state.BeginOnGUI(idObject);
    for (int i = 0; i < kControls; ++i)
        onePass += state.GetControlID(i % 7, kFocusPassive);
    state.EndOnGUI();
    RequireWork(onePass > 0 && idSum == 3L * kPasses * onePass, "the ID requests summed to %ld, not %ld", idSum, 3L * kPasses * onePass);
    RequireWork(walkSum == 3L * kPasses * (kControls * (kControls + 1L) / 2), "the walk summed to %ld", walkSum);

    // Labels.
    GUIStyle label;
    label.SetStyleState(0, ColorRGBAf(1, 1, 1, 1), nullptr);
    std::vector<GUIContent> contents(kControls);
    for (int i = 0; i < kControls; ++i)
        contents[size_t(i)].text.InitFromCharPointer(("Label " + std::to_string(i)).c_str());
    ObjectGUIState labelObject;
    GfxDevice& device = GetGfxDevice();
    auto repaint = [&] {
        state.currentEvent->type = InputEvent::kRepaint;
        state.clipState.BeginOnGUI(*state.currentEvent);
        state.BeginOnGUI(labelObject);
        state.clipState.Push(*state.currentEvent, Rectf(0, 0, float(kWidth), float(kHeight)), Vector2f(0, 0), Vector2f(0, 0), false);
        for (int i = 0; i < kControls; ++i)
            label.Draw(state, LabelRect(i), contents[size_t(i)], state.GetControlID(1, kFocusPassive), false);
        state.clipState.Pop(*state.currentEvent);
        state.EndOnGUI();
        state.clipState.EndOnGUI(*state.currentEvent);
    };
    repaint();
    device.GetFrameStats().ResetFrame();
    device.GetFrameStats().BeginFrameStats();
    repaint();
    const int drawCalls = device.GetFrameStats().GetDrawStats().calls;
    device.Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    const double repaintMs = BestMillisecondsPerFrame(kFrames, repaint);
    const long repaintLit = LitPixels();
    device.Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);

    // The floor: the cached meshes alone, one pass set-up for all.
    std::vector<std::pair<Mesh*, Vector2f>> meshes;
    const ColorRGBA32 white(255, 255, 255, 255);
    for (int i = 0; i < kControls; ++i)
    {
        TextRendering::TextMeshGenerator* generator = label.GetGenerator(LabelRect(i), contents[size_t(i)], white);
        meshes.push_back({generator->GetMesh(), generator->GetTextOffset(LabelRect(i))});
    }
    Orlim::Material* text = GetGUITextMaterial();
    const double floorMs = BestMillisecondsPerFrame(kFrames, [&] {
        state.clipState.BeginOnGUI(*state.currentEvent);
        const ChannelAssigns* channels = text->SetPass(0, *Techne::g_SharedPassContext, 0, true);
        for (const std::pair<Mesh*, Vector2f>& mesh : meshes)
        {
            Matrix4x4f view;
            view.SetTranslate(Vector3f(mesh.second.x, mesh.second.y, 0));
            device.SetViewMatrix(view);
            if (channels != nullptr)
                DrawUtil::DrawTextMeshRaw(*channels, *mesh.first, 13);
        }
        state.clipState.EndOnGUI(*state.currentEvent);
    });

    // Both drew the labels' text over the same pixels (the repaint at least a draw a label).
    const long floorLit = LitPixels();
    RequireWork(drawCalls >= kControls && repaintLit > 0 && std::labs(repaintLit - floorLit) <= floorLit / 50,
                "the repaint made %d draw calls and lit %ld pixels, the cached meshes lit %ld", drawCalls, repaintLit, floorLit);
    printf("immediate-mode GUI, %d controls, headless context (%s)\n", kControls, gGraphicsCaps.rendererString.c_str());
    printf("  control ID request (stable order):        %8.2f ns\n", idNs);
    printf("anchor: walk over stored (hint, ID) pairs:   %8.2f ns\n", walkNs);
    printf("ratio (request / walk): %.2f\n", idNs / walkNs);
    printf("  label repaint, warm caches:               %8.3f us per label, %.2f draw calls per label\n", repaintMs * 1000 / kControls,
           double(drawCalls) / kControls);
    printf("anchor: the cached text meshes, one pass:    %8.3f us per label\n", floorMs * 1000 / kControls);
    printf("ratio (repaint / meshes): %.2f\n", repaintMs / floorMs);
    printf("(checksum %ld)\n", checksum);

    contents.clear();
    CleanupGUIState();
    TextRendering::TextMeshGenerator::Flush();
    CleanupGUIStyleResources();
    if (startedText)
        CleanupTextRenderingModule();
    SetScreenManager(nullptr);
    GetBuiltinResourceManager().DestroyAllResources();
    ORLIM_DELETE(rendering.persistent, kMemManager);
    CleanupAsyncReadManager();
    FileSystem::Shutdown();
    std::filesystem::remove_all(rendering.folder);
    RenderManager::CleanupClass();
    GetMeshVertexFormatManager().ReleaseAll();
    Shader::HandleShadersWithErrors();
    DestroyMainContextGL();
    SetGfxDevice(nullptr);
    ORLIM_DELETE(rendering.device, kMemGfxDevice);
    platform::DestroyPlatformWindow(rendering.window);
    CleanupMasterContext();
    DestroyJobSystem();
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
