/*
 * Runs one frame of the player from start to finish: it advances the clock, steps the fixed-rate
 * work, updates scripts and engine modules, draws the cameras and overlays, and shows the picture.
 * Modules join in through the hook table gPlayerLoopCallbacks and a few function pointers set at
 * run time; an unset one is skipped. PlayerLoop drives the frame, and later steps depend on the
 * order in which it calls the others. Two global flags outlive the frame and decide whether a
 * picture is shown right after drawing or at the start of the next frame.
 */
#include "Runtime/Misc/PlayerLoop.h"
#include "PlatformLayer/GLContext/GLContext.h"
#include "Runtime/Interfaces/IVRDevice.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Interfaces/IGUIManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/CaptureScreenshot.h"
#include "Runtime/Misc/PlayerGraphics.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/SoftwareCursor.h"
#include "Runtime/Graphics/SubstanceSystem.h"
#include "Runtime/Misc/WebStreams.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>

// PlayerRender sets this once a picture is drawn. PresentFrame and a change of resolution clear
// it, so PresentBeforeUpdate never shows the same picture twice.
bool gHasFrameToPresent = false;
// False until a frame has gone through PresentAfterDraw, then true until the resolution changes.
// While it is false, the present-before-update mode also shows its picture right after drawing.
bool gIsFirstFrame = false;
static bool s_InsidePlayerLoop = false;
// A value that is not positive, like the initial -1, asks for no particular rate:
// CalculateTargetFrameRate turns it into 1000.
static int gTargetFrameRate = -1;

namespace
{
// Delayed-call moments of one frame.
enum
{
    // Each value is a separate bit, because DelayedCallManager::Update takes a mask. The calls
    // here pass one bit at a time, each at its own point of the frame.
    kRunFixedFrameRate = 1,
    kRunDynamicFrameRate = 2,
    kRunStartupFrame = 4,
    kAfterLoadingCompleted = 0x20,
};

static void (*s_ExecuteGameCenterCallbacks)() = nullptr;
static PlayerLoopSendMouseEvents s_SendMouseEvents = nullptr;
static void (*s_NetworkScriptUpdate)() = nullptr;

inline void CallHook(PlayerLoopCallback hook)
{
    if (hook != nullptr)
        hook();
}

// The overlays over the cameras' image: the GUI, then the cursor over it.
void RepaintGUI()
{
    if (IGUIManager* gui = GetIGUIManager())
        gui->Repaint();
    Cursors::RenderSoftwareCursor();
}

// A stereoscopic display gets the overlays on each eye's target.
void DrawOverlays()
{
    RepaintGUI();
    IPlayerGraphics& graphics = GetPlayerGraphics();
    if (!graphics.IsStereoscopic())
        return;
    // The repaint above went to the target already selected. Target 0 is put back after the second
    // repaint so that later drawing does not land on target 1.
    graphics.SetStereoTarget(1);
    RepaintGUI();
    graphics.SetStereoTarget(0);
}

inline TimeManager* GetTimeManagerPtr()
{
    return static_cast<TimeManager*>(GetManagerFromContext(kTimeManagerSlot));
}

void RunDelayedCalls(int mask)
{
    // The slot may be empty, in which case no delayed call runs and the frame goes on.
    if (Object* manager = GetManagerFromContext(kDelayedCallManagerSlot))
        static_cast<DelayedCallManager*>(manager)->Update(mask);
}

void NetworkUpdate(int slot)
{
    // Both networking managers are reached through their common GameManager base, so one helper
    // serves either slot.
    if (Object* manager = GetManagerFromContext(slot))
        static_cast<GameManager*>(manager)->NetworkUpdate();
}

bool IsGfxDeviceValid()
{
    IPlayerGraphics& graphics = GetPlayerGraphics();
    // Validity is asked only of a device that was created; the order of the two tests matters.
    return graphics.IsDeviceCreated() && graphics.IsDeviceValid();
}

typedef IPlayerGraphics::PresentMode PresentMode;

// The early half of presenting: in this mode the picture drawn last frame is shown now, before the
// new frame's updates begin.
void PresentBeforeUpdate(PresentMode mode)
{
    if (mode == IPlayerGraphics::kPresentBeforeUpdate && gHasFrameToPresent)
        PresentFrame();
}

// The late half of presenting. In present-before-update mode the first frame is shown here, which
// clears gHasFrameToPresent, so the second frame has nothing to show early. The second picture is
// then held back and appears at the start of the third frame.
void PresentAfterDraw(PresentMode mode)
{
    if (mode == IPlayerGraphics::kPresentAfterDraw || (mode == IPlayerGraphics::kPresentBeforeUpdate && !gIsFirstFrame))
        PresentFrame();
    gIsFirstFrame = true;
}

// The behaviour managers exist while the behaviour class is initialised.
inline void UpdateBehaviours(BaseBehaviourManager* manager)
{
    if (manager != nullptr)
        manager->Update();
}

// Runs as many fixed steps as the time manager grants, which may be none in a fast frame. If
// StepFixedTime returns true three times, the scripts and physics below run three times, but the
// interpolated positions are reset only once, before the first step.
void RunFixedSteps(TimeManager& timeManager)
{
    const PlayerLoopCallbacks& hooks = gPlayerLoopCallbacks;
    bool firstStep = true;
    while (timeManager.StepFixedTime())
    {
        if (firstStep)
            CallHook(hooks.PhysicsResetInterpolatedTransformPosition);
        firstStep = false;
        if (IAudio* audio = GetIAudio())
            audio->FixedUpdate();
        // Scripts run before the physics step, so forces or moves they make in this step are there
        // when physics runs. The animator's two hooks enclose the legacy animation and both
        // physics steps.
        UpdateBehaviours(s_instanceFixedBehaviourManager);
        CallHook(hooks.AnimatorFixedUpdateFKMove);
        CallHook(hooks.LegacyFixedAnimationUpdate);
        CallHook(hooks.PhysicsFixedUpdate);
        CallHook(hooks.Physics2DFixedUpdate);
        CallHook(hooks.AnimatorFixedUpdateRetargetIKWrite);
        RunDelayedCalls(kRunFixedFrameRate);
    }
}
}

void SetTargetFrameRate(int rate) { gTargetFrameRate = rate; }
int GetTargetFrameRate() { return gTargetFrameRate; }
bool IsInsidePlayerLoop() { return s_InsidePlayerLoop; }

int GetWantedVSyncCount()
{
    return GetPlayerGraphics().GetVSyncCount();
}

// Returns 0 when no context is current or the driver reports no limit. PlayerUpdateTime then finds
// every positive sync count too large and falls back to waiting on the timer.
int GetMaxSupportedVSyncCount()
{
    // The driver's largest swap interval for the current context, asked once per context.
    static const platform::GLNativeContext* s_AskedContext = nullptr;
    static int s_MaxSwapInterval = 0;
    const platform::GLNativeContext* context = platform::GetCurrentGLContext();
    if (context == nullptr)
        return 0;
    // The answer is kept per context, so a new current context asks the driver again, and the
    // message below is printed once for it, not every frame.
    if (context != s_AskedContext)
    {
        s_AskedContext = context;
        const int reported = platform::GetGLContextMaxSwapInterval(context);
        if (reported < 0)
            printf_console("GL: the driver reports no largest swap interval: vertical sync is left to the frame timer\n");
        s_MaxSwapInterval = reported > 0 ? reported : 0;
    }
    return s_MaxSwapInterval;
}

// With vertical sync the rate is the refresh rate divided by the count: 60 Hz with a count of 2
// gives 30, and an unknown refresh rate counts as 60. Without it the scripts' target is used, so
// 45 stays 45, -1 becomes 1000 and 5000 is cut to 1000.
float CalculateTargetFrameRate(int vSyncCount, float refreshRate, int targetFrameRate)
{
    float rate;
    if (vSyncCount > 0)
        rate = (refreshRate > 0.0f ? refreshRate : 60.0f) / static_cast<float>(vSyncCount);
    else
        rate = static_cast<float>(targetFrameRate);
    // Written so that a NaN also lands on the limit.
    if (!(rate > 0.0f))
        return 1000.0f;
    return std::fmin(rate, 1000.0f);
}

float GetActualTargetFrameRate(int vSyncCount)
{
    // The refresh rate matters only when syncing to the display, so the screen is not asked
    // otherwise.
    const float refreshRate = vSyncCount > 0 ? static_cast<float>(GetPlayerGraphics().GetScreenRefreshRate()) : 0.0f;
    return CalculateTargetFrameRate(vSyncCount, refreshRate, gTargetFrameRate);
}

void ProcessMouseInWindow()
{
    InputManager* input = GetInputManagerPtr();
    IPlayerGraphics& graphics = GetPlayerGraphics();
    int width, height;
    // Without an input manager or a known screen size the cursor state keeps its last value.
    if (input == nullptr || !graphics.GetScreenSize(width, height))
        return;
    const float x = input->m_MousePos[0], y = input->m_MousePos[1];
    // The edges count as inside.
    graphics.SetCursorInsideWindow(x >= 0.0f && x <= float(width) && y >= 0.0f && y <= float(height));
}

float GetActualTargetFrameRate()
{
    return GetActualTargetFrameRate(GetWantedVSyncCount());
}

// Waits if needed, then advances the clock. The wait must come before Update, so that the time
// measured for this frame includes it.
void PlayerUpdateTime()
{
    TimeManager* timeManager = GetTimeManagerPtr();
    if (timeManager == nullptr)
        return;
    int vSyncCount = GetWantedVSyncCount();
    float rate = GetActualTargetFrameRate(vSyncCount);
    // When the display's vertical sync paces the frame, no wait happens here; a headset
    // that does not wait for it paces the frames itself.
    IVRDevice* vr = GetIVRDevice();
    // A count of 0 means no vertical sync, so the timer waits. A count above the driver's limit
    // does the same: a count of 2 on a 60 Hz display with a limit of 1 waits for a rate of 30. A
    // count within the limit skips the wait.
    if ((vr == nullptr || vr->ShouldVsync()) && (vSyncCount == 0 || vSyncCount > GetMaxSupportedVSyncCount()))
        timeManager->Sync(rate);
    // The cast drops the fraction, so a 75 Hz display with a count of 2 passes 37. Zero says that
    // no vertical sync is wanted.
    timeManager->SetVSyncFrameRate(vSyncCount > 0 ? static_cast<int32_t>(rate) : 0);
    timeManager->Update();
}

void PresentFrame()
{
    GetPlayerGraphics().PresentFrame();
    gHasFrameToPresent = false;
}

void PlayerSendFrameComplete()
{
    RunDelayedCalls(kAfterLoadingCompleted);
    CallHook(gPlayerLoopCallbacks.VREndFrame);
}

// Draws the cameras, then the overlays on top, and marks the picture as ready. With
// presentImmediately false the caller must still call EndFrame and present, which lets PlayerLoop
// run the end-of-frame work in between.
void PlayerRender(bool presentImmediately)
{
    IPlayerGraphics& device = GetPlayerGraphics();
    // A true result from HandleInvalidDevice leads to another check, so drawing starts only on a
    // valid device. A false result gives up this frame and leaves gHasFrameToPresent as it was.
    while (!device.IsDeviceValid())
    {
        if (!device.HandleInvalidDevice())
        {
            LogString("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
            return;
        }
    }

    device.RenderCameras();
    device.BeginFrame();
    CallHook(gPlayerLoopCallbacks.CanvasManagerRenderOverlays);
    device.FinishFrameGeometry(&DrawOverlays);
    gHasFrameToPresent = true;
    if (presentImmediately)
    {
        device.EndFrame();
        PresentFrame();
    }
}

void PlayerLoop(bool batchMode)
{
    const PlayerLoopCallbacks& hooks = gPlayerLoopCallbacks;
    PlayerUpdateTime();
    CallHook(hooks.FrameStartUpdateEarly);
    CallHook(hooks.FrameStartUpdateLate);

    if (s_InsidePlayerLoop)
    {
        ErrorString("PlayerLoop called recursively!");
        return;
    }
    // From here on, every way out of the function must clear this flag, or all later frames would
    // be refused as recursive.
    s_InsidePlayerLoop = true;

    CallHook(hooks.VREarlyUpdate);

    IPlayerGraphics& device = GetPlayerGraphics();
    // A device that can be recovered lets the frame go on. Otherwise the whole frame is dropped,
    // scripts and physics included.
    if (!device.IsDeviceValid() && !device.HandleInvalidDevice())
    {
        LogString("Skipped frame because GfxDevice is in invalid state (device lost)");
        s_InsidePlayerLoop = false;
        return;
    }

    if (ISubstanceSystem* substances = GetSubstanceSystemPtr())
        substances->Update(false);
    CallHook(hooks.CloudWebServicesUpdate);
    CallHook(hooks.NScreenUpdate);
    if (!batchMode)
        ProcessMouseInWindow();

    // Read once and kept, so that the early present, the late present and the two places that
    // reset the statistics agree even if the mode changes during the frame.
    const PresentMode presentMode = device.GetPresentMode();
    if (!batchMode)
        PresentBeforeUpdate(presentMode);
    // The statistics are reset just after the early present in this mode, and at the end of the
    // frame in present-after-draw mode.
    if (presentMode == IPlayerGraphics::kPresentBeforeUpdate)
        device.ResetFrameStats();

    GetWebStreams().UpdateAll();
    GetPreloadManager().UpdatePreloading();
    // Renderers seen last frame and by no camera since hear it before this frame's scripts.
    device.NotifyInvisibleRenderers();
    device.GarbageCollectRenderBuffers(15);
    CallHook(hooks.TextRenderingGarbageCollect);
    CallHook(hooks.UpdateCanvasRectTransform);
    InputManager* input = GetInputManagerPtr();
    // Input is processed before the fixed steps and the scripts' updates, so both see this frame's
    // input.
    if (input != nullptr)
        input->ProcessInput();
    RunDelayedCalls(kRunStartupFrame);

    if (TimeManager* timeManager = GetTimeManagerPtr())
    {
        // The time scale is compared with a small tolerance, so a value that is nearly zero also
        // counts as paused.
        if (std::fabs(timeManager->GetTimeScale()) <= 0.000001f)
            CallHook(hooks.PhysicsRefreshWhenPaused);
        RunFixedSteps(*timeManager);
    }
    // These two run once per frame, even when no fixed step was taken.
    CallHook(hooks.PhysicsUpdate);
    CallHook(hooks.Physics2DUpdate);

    // Taken before the GUI handles its events, which may move the focus. The end of the frame
    // compares it with the new state: false here and true there means that a text field has just
    // gained focus.
    const bool hadTextFieldInput = input != nullptr && input->GetTextFieldInput();
    // The GUI takes the queued events before the scripts' Update reads what is left.
    IGUIManager* gui = GetIGUIManager();
    if (gui != nullptr)
        gui->SendQueuedEvents();
    // Scripts' mouse messages skip what the GUI already took this frame.
    BuildSettings* buildSettings = GetBuildSettingsPtr();
    if (s_SendMouseEvents != nullptr && buildSettings != nullptr && buildSettings->usesOnMouseEvents)
        s_SendMouseEvents(gui != nullptr && gui->GetMouseUsed() ? 1 : 0, 1);

    CallHook(hooks.AIUpdate);
    CallHook(hooks.WindUpdate);
    UpdateBehaviours(s_instanceBehaviourManager);
    // This moment comes twice a frame: here after the scripts' Update, and again after their late
    // update, so calls queued in between need not wait for the next frame.
    RunDelayedCalls(kRunDynamicFrameRate);
    CallHook(hooks.AIUpdatePostScript);
    CallHook(hooks.AnimatorUpdateFKMove);
    CallHook(hooks.LegacyAnimationUpdate);
    CallHook(hooks.AnimatorUpdateRetargetIKWrite);
    NetworkUpdate(kNetworkManagerSlot);
    NetworkUpdate(kMasterServerInterfaceSlot);
    if (s_NetworkScriptUpdate != nullptr)
        s_NetworkScriptUpdate();
    CallHook(hooks.ParticleSystemBeginUpdateAll);
    UpdateBehaviours(s_instanceLateBehaviourManager);
    CallHook(hooks.VRBeginFrame);
    CallHook(hooks.VRUpdate);
    RunDelayedCalls(kRunDynamicFrameRate);
    if (IAudio* audio = GetIAudio())
        audio->Update();
    CallHook(hooks.ParticlesLegacyUpdateAllParticleSystems);
    // The device is asked again before each graphics-dependent step below instead of relying on
    // the check at the start of the frame.
    if (IsGfxDeviceValid())
        CallHook(hooks.PhysicsSkinnedClothUpdate);
    CallHook(hooks.ParticleSystemEndUpdateAll);
    device.UpdateAllRenderers();
    CallHook(hooks.GISceneManagerUpdate);
    if (IsGfxDeviceValid())
        device.UpdateAllSkinnedMeshes();
    UpdateBehaviours(s_instanceUpdateManager);
    if (IsGfxDeviceValid())
        if (IAudio* audio = GetIAudio())
            audio->UpdateVideoTextures();
    CallHook(hooks.AlignCanvasRectTransformWithCamera);
    CallHook(hooks.WillRenderCanvases);
    CallHook(hooks.CanvasManagerEmitWorldGeometry);
    CallHook(hooks.CanvasmanagerEmitScreenSpaceCameraGeometry);

    // Batch mode skips drawing and presenting, while the end-of-frame calls below still run.
    if (!batchMode)
        PlayerRender(false);
    // End-of-frame coroutines run before the picture is taken, so what they draw is in it.
    PlayerSendFrameComplete();
    UpdateCaptureScreenshot();
    if (!batchMode)
    {
        device.EndFrame();
        PresentAfterDraw(presentMode);
    }
    // Scene-wide draw requests last one frame.
    device.ClearIntermediateRenderers();
    // A frame drawn at the old resolution is not shown at the new one.
    if (device.SetRequestedResolution())
    {
        // With both flags cleared, nothing is shown early next frame, and the next picture is
        // shown right after it is drawn, as at start-up.
        gHasFrameToPresent = false;
        gIsFirstFrame = false;
    }

    if (input != nullptr)
        input->InputEndFrame();
    // No record outlives its frame.
    GetGUIEventManager().ClearEvents();
    // Shaders that failed while drawing this frame give way to the error shader now.
    device.HandleShadersWithErrors();
    // A text field that gained focus this frame starts from neutral axes.
    if (input != nullptr && !hadTextFieldInput && input->GetTextFieldInput())
        input->ResetInputAxes();
    MemoryManager::FrameMaintenance(false);
    if (s_ExecuteGameCenterCallbacks != nullptr)
        s_ExecuteGameCenterCallbacks();
    if (presentMode == IPlayerGraphics::kPresentAfterDraw)
        device.ResetFrameStats();
    s_InsidePlayerLoop = false;
}

void SetPlayerLoopGameCenterCallbacks(void (*execute)())
{
    s_ExecuteGameCenterCallbacks = execute;
}

PlayerLoopSendMouseEvents SetPlayerLoopSendMouseEvents(PlayerLoopSendMouseEvents send)
{
    PlayerLoopSendMouseEvents previous = s_SendMouseEvents;
    s_SendMouseEvents = send;
    return previous;
}

void SetPlayerLoopNetworkScriptUpdate(void (*update)())
{
    s_NetworkScriptUpdate = update;
}
