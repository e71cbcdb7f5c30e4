/*
 * Keeps the settings a player is built with: their defaults, their stored form, and the answers
 * the runtime draws from them. The constructor gives each setting a start value, Transfer reads or
 * writes them all in a fixed order, and CheckConsistency brings two of them back into range. The
 * remaining functions combine a setting with the state of the running player, such as what the
 * graphics device supports or which cursor texture is loaded. The single instance lives in a
 * manager slot, reached through a reference when it must exist or a pointer when it may not.
 */
#include "Runtime/Misc/PlayerSettings.h"

#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Input/Cursor.h"
#include "Runtime/Misc/PlayerGraphics.h"
#include "Runtime/Serialize/TransferFunctions/AllowNameConversions.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(PlayerSettings, false)

void RegisterClass_PlayerSettings()
{
    // Hands the class's four life-cycle functions to the registry. PostInitializeClass is the
    // later step, the one that sets up the cursor.
    RegisterInitializeClassCallback(PlayerSettings::kClassID, &PlayerSettings::RegisterClass, &PlayerSettings::InitializeClass,
                                    &PlayerSettings::PostInitializeClass, &PlayerSettings::CleanupClass);
}

PlayerSettings& GetPlayerSettings()
{
    // The slot is dereferenced unchecked, so call this only once the settings exist. Code that may
    // run earlier uses GetPlayerSettingsPtr and tests for null.
    return *static_cast<PlayerSettings*>(GetManagerFromContext(kPlayerSettingsSlot));
}

PlayerSettings* GetPlayerSettingsPtr()
{
    return static_cast<PlayerSettings*>(GetManagerFromContext(kPlayerSettingsSlot));
}

// These values hold until a transfer overwrites them, and stay for a field that the stored data
// lacks. All four orientations start allowed, which fits the initial kAutoRotation: that mode
// needs at least one of them.
PlayerSettings::PlayerSettings(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
    , AndroidProfiler(false)
    , defaultScreenOrientation(kAutoRotation)
    , targetDevice(2)
    , targetResolution(0)
    , accelerometerFrequency(60)
    , cursorHotspot(0.0f, 0.0f)
    , defaultScreenWidth(1024)
    , defaultScreenHeight(768)
    , defaultScreenWidthWeb(960)
    , defaultScreenHeightWeb(600)
    , m_RenderingPath(kRenderPathForward)
    , m_MobileRenderingPath(kRenderPathForward)
    , m_ActiveColorSpace(kGammaColorSpace)
    , m_MTRendering(true)
    , m_MobileMTRendering(false)
    , m_Stereoscopic3D(false)
    , iosShowActivityIndicatorOnLoading(-1)
    , androidShowActivityIndicatorOnLoading(-1)
    , iosAppInBackgroundBehavior(0)
    , displayResolutionDialog(1)
    , m_AutoRotationAllowed{true, true, true, true}
    , useOSAutorotation(true)
    , use32BitDisplayBuffer(true)
    , disableDepthAndStencilBuffers(false)
    , defaultIsFullScreen(true)
    , defaultIsNativeResolution(true)
    , runInBackground(false)
    , captureSingleScreen(false)
    , overrideIPodMusic(false)
    , prepareIOSForRecording(false)
    , submitAnalytics(true)
    , usePlayerLog(true)
    , bakeCollisionMeshes(false)
    , forceSingleInstance(false)
    , resizableWindow(false)
    , gpuSkinning(false)
    , xboxPIXTextureCapture(false)
    , xboxEnableAvatar(false)
    , xboxEnableKinect(false)
    , xboxEnableKinectAutoTracking(false)
    , xboxEnableFitness(false)
    , visibleInBackground(false)
    , macFullscreenMode(2)
    , d3d9FullscreenMode(1)
    , d3d11FullscreenMode(1)
    , xboxSpeechDB(0)
    , xboxEnableHeadOrientation(false)
    , xboxEnableGuest(false)
    , xboxOneResolution(0)
    , videoMemoryForVertexBuffers(0)
    , psp2PowerMode(0)
    , psp2AcquireBGM(true)
    , bundleIdentifier("com.Company.ProductName")
    , bundleVersion("1.0")
    , metroEnableIndependentInputSource(false)
    , metroEnableLowLatencyPresentationAPI(false)
    , xboxOneDisableKinectGpuReservation(false)
    , virtualRealitySupported(false)
    , cloudEnabled(false)
{
}

void PlayerSettings::InitializeClass()
{
    // Each line maps a former field name to the one used now, so that data saved under the old
    // name still reaches its field. For example, a stored defaultWebScreenWidth fills
    // defaultScreenWidthWeb. The second name must match the one that Transfer uses, and removing a
    // line loses that value from older data.
    RegisterAllowNameConversion("PlayerSettings", "defaultWebScreenWidth", "defaultScreenWidthWeb");
    RegisterAllowNameConversion("PlayerSettings", "defaultWebScreenHeight", "defaultScreenHeightWeb");
    RegisterAllowNameConversion("PlayerSettings", "iPhoneBundleIdentifier", "bundleIdentifier");
    RegisterAllowNameConversion("PlayerSettings", "iPhoneBundleVersion", "bundleVersion");
    RegisterAllowNameConversion("PlayerSettings", "enableHWStatistics", "submitAnalytics");
    RegisterAllowNameConversion("PlayerSettings", "firstStreamedLevelWithResources", "firstStreamedSceneWithResources");
}

void PlayerSettings::PostInitializeClass()
{
    // The settings may not exist yet at this step; then no cursor is set up here.
    if (PlayerSettings* settings = GetPlayerSettingsPtr())
        settings->InitDefaultCursors();
}

// Sets the cursor up again when the settings awake in a running player. The device must have been
// created first; before that the cursor is left to PostInitializeClass.
void PlayerSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loads from files awake with mode 3; their cursor comes with the post-initialise step.
    if ((mode == 1 || mode == 2) && GetPlayerGraphics().IsDeviceCreated())
        InitDefaultCursors();
}

// Clamps the rendering path and the colour space to their known ranges, since stored data can hold
// any integer. A path of -3 becomes 0, and one above kRenderPathDeferred becomes
// kRenderPathDeferred. GetValidatedColorSpace casts the colour space straight to its enum and
// relies on this range.
void PlayerSettings::CheckConsistency()
{
    Super::CheckConsistency();
    m_RenderingPath = m_RenderingPath < 0 ? 0 : (m_RenderingPath > kRenderPathDeferred ? kRenderPathDeferred : m_RenderingPath);
    m_ActiveColorSpace = m_ActiveColorSpace < 0 ? 0 : (m_ActiveColorSpace > kLinearColorSpace ? kLinearColorSpace : m_ActiveColorSpace);
}

bool PlayerSettings::DoesSupportResolution(int width, int height) const
{
    // Without this test a height of zero would divide by zero below. An empty size has no ratio,
    // so it is treated as one of the others.
    if (width == 0 || height == 0)
        return m_SupportedAspectRatios.m_Others;
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    struct NamedRatio { float ratio; bool supported; };
    const NamedRatio kRatios[] = {
        {4.0f / 3.0f, m_SupportedAspectRatios.m_4_3},
        {1.25f, m_SupportedAspectRatios.m_5_4},
        {1.6f, m_SupportedAspectRatios.m_16_10},
        {16.0f / 9.0f, m_SupportedAspectRatios.m_16_9},
    };
    bool matchedNamedRatio = false;
    for (const NamedRatio& named : kRatios)
    {
        // The tolerance admits sizes that only come close to a ratio. The ranges of 4:3 and 5:4
        // overlap slightly: 1290 by 1000 gives 1.29, within 0.05 of both. The loop therefore goes
        // on after a match that is switched off, because the other ratio may still allow the size.
        if (std::fabs(aspect - named.ratio) < 0.05f)
        {
            matchedNamedRatio = true;
            if (named.supported)
                return true;
        }
    }
    // A size that matched a named ratio but found it switched off is refused, even when m_Others
    // is on. Only sizes that match no named ratio fall through to that flag.
    return matchedNamedRatio ? false : m_SupportedAspectRatios.m_Others;
}

bool PlayerSettings::GetAutoRotationAllowed(int orientation) const
{
    // An index outside the array is reported and answered with false, so the array is never read
    // out of bounds.
    if (orientation < 0 || orientation >= kOrientationCount)
    {
        ErrorString("orientation out of range");
        return false;
    }
    return m_AutoRotationAllowed[orientation];
}

// Changes one orientation, then makes sure that auto-rotation still has one to use. If only index
// 0 is allowed and it is switched off, all four are off, so the error is logged and index 0 is
// switched on again. With a fixed default orientation all four may stay off.
void PlayerSettings::SetAutoRotationAllowed(int orientation, bool allowed)
{
    if (orientation >= 0 && orientation < kOrientationCount)
        m_AutoRotationAllowed[orientation] = allowed;
    else
        ErrorString("orientation out of range, ignoring");

    // Auto-rotation with every orientation off would leave the game no way to show itself.
    if (!m_AutoRotationAllowed[0] && !m_AutoRotationAllowed[1] && !m_AutoRotationAllowed[2] &&
        defaultScreenOrientation == kAutoRotation && !m_AutoRotationAllowed[3])
    {
        ErrorString("all orientations are disabled for auto-rotation. Enabling Portrait");
        m_AutoRotationAllowed[0] = true;
    }
}

// Finds the texture for the default cursor and passes it on with the hotspot. The cursors are
// initialised in every case, with a null texture when none is set, when it cannot be loaded or
// when the object is of another type.
void PlayerSettings::InitDefaultCursors()
{
    Object* texture = nullptr;
    const int instanceID = defaultCursor.GetInstanceID();
    if (instanceID != 0)
    {
        // An object already in memory is preferred; only when there is none is it read from
        // storage.
        Object* object = Object::IDToPointer(instanceID);
        if (object == nullptr)
            object = ReadObjectFromPersistentManager(instanceID);
        // Only a 2D texture makes a cursor.
        if (object != nullptr && object->IsDerivedFrom(ClassID(Texture2D)))
            texture = object;
    }
    Cursors::InitializeCursors(texture, cursorHotspot);
}

// The chosen colour space counts only when the device can read and write sRGB. Without that,
// linear falls back to gamma, so callers should use this and not the raw field.
ColorSpace PlayerSettings::GetValidatedColorSpace() const
{
    return GetPlayerGraphics().HasSRGBReadWrite() ? static_cast<ColorSpace>(m_ActiveColorSpace) : kGammaColorSpace;
}

// Returns -1 when there are no settings yet, which callers must tell apart from the real colour
// spaces.
int GetActiveColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->GetValidatedColorSpace() : -1;
}

// The quoted names are the stored keys and differ from the member names, so renaming a member is
// harmless but changing a string breaks the link to saved data. One alignment closes the run of
// five flags.
template<class TransferFunction>
void PlayerSettings::AspectRatios::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_4_3, "4:3");
    transfer.Transfer(m_5_4, "5:4");
    transfer.Transfer(m_16_10, "16:10");
    transfer.Transfer(m_16_9, "16:9");
    transfer.Transfer(m_Others, "Others");
    transfer.Align();
}

namespace
{
    // Stored handheld resolution codes were renumbered; every transfer applies the new numbers.
    void RenumberTargetResolution(int& value)
    {
        // Maps 2 to 0 and 1 to 6 and leaves other values alone. Neither result is itself an old
        // code, so a second pass changes nothing: 1 becomes 6 and stays 6. That matters because
        // Transfer calls this every time, also on values already converted.
        if (value == 2)
            value = 0;
        else if (value == 1)
            value = 6;
    }
}

// One function serves every kind of transfer, so reading and writing cannot drift apart. The order
// of the calls and the places of the Align calls are part of the stored layout: moving, adding or
// dropping one makes data stored without field names unreadable until it is written again.
template<class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(7);
    transfer.Transfer(AndroidProfiler, "AndroidProfiler");
    transfer.Align();
    transfer.Transfer(defaultScreenOrientation, "defaultScreenOrientation");
    transfer.Transfer(targetDevice, "targetDevice");
    transfer.Transfer(targetResolution, "targetResolution");
    // This must follow the transfer of the field, so that a value just read is converted before
    // other code sees it.
    RenumberTargetResolution(targetResolution);
    transfer.Transfer(accelerometerFrequency, "accelerometerFrequency");
    transfer.Align();
    transfer.Transfer(companyName, "companyName");
    transfer.Transfer(productName, "productName");
    // Only the reference to the cursor texture passes through here; InitDefaultCursors looks up
    // the object later.
    transfer.Transfer(defaultCursor, "defaultCursor");
    transfer.Transfer(cursorHotspot, "cursorHotspot");
    transfer.Align();
    transfer.Transfer(defaultScreenWidth, "defaultScreenWidth");
    transfer.Transfer(defaultScreenHeight, "defaultScreenHeight");
    transfer.Transfer(defaultScreenWidthWeb, "defaultScreenWidthWeb");
    transfer.Transfer(defaultScreenHeightWeb, "defaultScreenHeightWeb");
    // The path and the colour space pass through as plain integers without a range check, which is
    // left to CheckConsistency.
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_MobileRenderingPath, "m_MobileRenderingPath");
    transfer.Transfer(m_ActiveColorSpace, "m_ActiveColorSpace");
    transfer.Transfer(m_MTRendering, "m_MTRendering");
    transfer.Transfer(m_MobileMTRendering, "m_MobileMTRendering");
    transfer.Transfer(m_Stereoscopic3D, "m_Stereoscopic3D");
    transfer.Align();
    transfer.Transfer(iosShowActivityIndicatorOnLoading, "iosShowActivityIndicatorOnLoading");
    transfer.Transfer(androidShowActivityIndicatorOnLoading, "androidShowActivityIndicatorOnLoading");
    transfer.Transfer(iosAppInBackgroundBehavior, "iosAppInBackgroundBehavior");
    transfer.Transfer(displayResolutionDialog, "displayResolutionDialog");
    // These names fix the meaning of the indices: 0 is portrait, 1 portrait upside down, 2
    // landscape right and 3 landscape left. SetAutoRotationAllowed relies on this when it switches
    // index 0 back on and reports portrait.
    transfer.Transfer(m_AutoRotationAllowed[0], "allowedAutorotateToPortrait");
    transfer.Transfer(m_AutoRotationAllowed[1], "allowedAutorotateToPortraitUpsideDown");
    transfer.Transfer(m_AutoRotationAllowed[2], "allowedAutorotateToLandscapeRight");
    transfer.Transfer(m_AutoRotationAllowed[3], "allowedAutorotateToLandscapeLeft");
    transfer.Transfer(useOSAutorotation, "useOSAutorotation");
    transfer.Transfer(use32BitDisplayBuffer, "use32BitDisplayBuffer");
    transfer.Transfer(disableDepthAndStencilBuffers, "disableDepthAndStencilBuffers");
    transfer.Align();
    // A long run of flags starts here and shares the one Align after visibleInBackground. A flag
    // added to the run belongs before that call, so that the integers behind it stay aligned.
    transfer.Transfer(defaultIsFullScreen, "defaultIsFullScreen");
    transfer.Transfer(defaultIsNativeResolution, "defaultIsNativeResolution");
    transfer.Transfer(runInBackground, "runInBackground");
    transfer.Transfer(captureSingleScreen, "captureSingleScreen");
    // This key and the next contain spaces and differ from their members' names; they must stay as
    // they are to match stored data.
    transfer.Transfer(overrideIPodMusic, "Override IPod Music");
    transfer.Transfer(prepareIOSForRecording, "Prepare IOS For Recording");
    transfer.Transfer(submitAnalytics, "submitAnalytics");
    transfer.Transfer(usePlayerLog, "usePlayerLog");
    transfer.Transfer(bakeCollisionMeshes, "bakeCollisionMeshes");
    transfer.Transfer(forceSingleInstance, "forceSingleInstance");
    transfer.Transfer(resizableWindow, "resizableWindow");
    transfer.Transfer(gpuSkinning, "gpuSkinning");
    transfer.Transfer(xboxPIXTextureCapture, "xboxPIXTextureCapture");
    transfer.Transfer(xboxEnableAvatar, "xboxEnableAvatar");
    transfer.Transfer(xboxEnableKinect, "xboxEnableKinect");
    transfer.Transfer(xboxEnableKinectAutoTracking, "xboxEnableKinectAutoTracking");
    transfer.Transfer(xboxEnableFitness, "xboxEnableFitness");
    transfer.Transfer(visibleInBackground, "visibleInBackground");
    transfer.Align();
    transfer.Transfer(macFullscreenMode, "macFullscreenMode");
    transfer.Transfer(d3d9FullscreenMode, "d3d9FullscreenMode");
    transfer.Transfer(d3d11FullscreenMode, "d3d11FullscreenMode");
    transfer.Align();
    transfer.Transfer(xboxSpeechDB, "xboxSpeechDB");
    transfer.Transfer(xboxEnableHeadOrientation, "xboxEnableHeadOrientation");
    transfer.Transfer(xboxEnableGuest, "xboxEnableGuest");
    transfer.Align();
    transfer.Transfer(xboxOneResolution, "xboxOneResolution");
    transfer.Align();
    transfer.Transfer(ps3SplashScreen, "ps3SplashScreen");
    transfer.Transfer(videoMemoryForVertexBuffers, "videoMemoryForVertexBuffers");
    transfer.Transfer(psp2PowerMode, "psp2PowerMode");
    transfer.Transfer(psp2AcquireBGM, "psp2AcquireBGM");
    transfer.Align();
    // The nested structure runs its own Transfer, which ends with an Align, so none is needed
    // before the strings that follow.
    transfer.Transfer(m_SupportedAspectRatios, "m_SupportedAspectRatios");
    transfer.Transfer(bundleIdentifier, "bundleIdentifier");
    transfer.Transfer(bundleVersion, "bundleVersion");
    transfer.Transfer(preloadedAssets, "preloadedAssets");
    transfer.Transfer(metroEnableIndependentInputSource, "metroEnableIndependentInputSource");
    transfer.Transfer(metroEnableLowLatencyPresentationAPI, "metroEnableLowLatencyPresentationAPI");
    transfer.Transfer(xboxOneDisableKinectGpuReservation, "xboxOneDisableKinectGpuReservation");
    transfer.Align();
    transfer.Transfer(virtualRealitySupported, "virtualRealitySupported");
    transfer.Align();
    transfer.Align();
    transfer.Transfer(cloudProjectId, "cloudProjectId");
    transfer.Transfer(projectId, "projectId");
    transfer.Transfer(projectName, "projectName");
    transfer.Transfer(organizationId, "organizationId");
    transfer.Transfer(cloudEnabled, "cloudEnabled");
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(PlayerSettings)
