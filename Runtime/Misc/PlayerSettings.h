/*
 * Declares the settings object whose Transfer handles the stored fields, and the global functions
 * through which other code reaches it. The fields are public and can be read directly; the inline
 * accessors add a cast where a stored int stands for an enum, or a named way to change a value
 * while the player runs. Those setters write the stored members themselves, so the object keeps no
 * second copy of the value the build chose.
 */
#pragma once

// The game's identity, the choices for its first window and the player switches,
// as the build stored them in "mainData".

#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/RenderingPath.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/SerializeUtility.h"

// A declaration is enough here, because the class holds only PPtr<Texture2D> references and never
// a Texture2D by value.
class Texture2D;
// The cursor and splash references are transferred without the texture level.
const char* PPtrClassName(const Texture2D*);

class PlayerSettings : public GlobalGameManager
{
    ORLIM_DECLARE_OBJECT_CLASS(PlayerSettings, GlobalGameManager, 129)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    // Orientations 0 to 3 are the indices of m_AutoRotationAllowed, so 2 is landscape right.
    // kAutoRotation, 4, lies one past the end of that array and must not be used to index it.
    enum { kAutoRotation = 4, kOrientationCount = 4 };

    struct AspectRatios
    {
        // With all five true, a default-constructed set excludes no ratio until a transfer or
        // other code clears a flag.
        bool m_Others = true;
        bool m_4_3 = true;
        bool m_5_4 = true;
        bool m_16_10 = true;
        bool m_16_9 = true;

        static const char* GetTypeString() { return "AspectRatios"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    PlayerSettings(MemLabelId label, ObjectCreationMode mode);
    // ThreadedCleanup has nothing to release: the strings and the vector free their own memory
    // when the members are destroyed.
    ~PlayerSettings() override { ThreadedCleanup(); }
    void ThreadedCleanup() {}

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass() {}

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    bool DoesSupportResolution(int width, int height) const;
    bool GetAutoRotationAllowed(int orientation) const;
    void SetAutoRotationAllowed(int orientation, bool allowed);
    void InitDefaultCursors();

    void SetDesiredColorSpace(ColorSpace colorSpace) { m_ActiveColorSpace = colorSpace; }
    // Returns the stored choice as it is, without looking at the device; GetValidatedColorSpace is
    // a separate query.
    ColorSpace GetDesiredColorSpace() const { return static_cast<ColorSpace>(m_ActiveColorSpace); }
    ColorSpace GetValidatedColorSpace() const;
    RenderingPath GetRenderingPathRuntime() const { return static_cast<RenderingPath>(m_RenderingPath); }
    // Replaces the stored value, so every later GetRenderingPathRuntime returns the new path;
    // m_MobileRenderingPath is left unchanged.
    void SetRenderingPathRuntime(RenderingPath path) { m_RenderingPath = path; }
    bool GetMTRenderingRuntime() const { return m_MTRendering; }
    // Changes m_MTRendering alone; m_MobileMTRendering keeps its value.
    void SetMTRenderingRuntime(bool enabled) { m_MTRendering = enabled; }
    bool GetSubmitAnalytics() const { return submitAnalytics; }
    void SetSubmitAnalytics(bool submit) { submitAnalytics = submit; }

    // Stored fields, in stored order.
    bool AndroidProfiler;
    int defaultScreenOrientation;
    int targetDevice;
    int targetResolution;
    int accelerometerFrequency;
    std::string companyName;
    std::string productName;
    PPtr<Texture2D> defaultCursor;
    Vector2f cursorHotspot;
    int defaultScreenWidth;
    int defaultScreenHeight;
    int defaultScreenWidthWeb;
    int defaultScreenHeightWeb;
    // Held as an int and cast to RenderingPath when read, so a new stored value needs a matching
    // enumerator.
    int m_RenderingPath;
    int m_MobileRenderingPath;
    int m_ActiveColorSpace;
    bool m_MTRendering;
    bool m_MobileMTRendering;
    bool m_Stereoscopic3D;
    int iosShowActivityIndicatorOnLoading;
    int androidShowActivityIndicatorOnLoading;
    int iosAppInBackgroundBehavior;
    int displayResolutionDialog;
    // Portrait, portrait upside down, landscape right, landscape left.
    bool m_AutoRotationAllowed[kOrientationCount];
    // A flag of its own: changing it leaves the four per-orientation flags above untouched.
    bool useOSAutorotation;
    bool use32BitDisplayBuffer;
    bool disableDepthAndStencilBuffers;
    bool defaultIsFullScreen;
    bool defaultIsNativeResolution;
    bool runInBackground;
    bool captureSingleScreen;
    bool overrideIPodMusic;
    bool prepareIOSForRecording;
    bool submitAnalytics;
    bool usePlayerLog;
    bool bakeCollisionMeshes;
    bool forceSingleInstance;
    bool resizableWindow;
    bool gpuSkinning;
    bool xboxPIXTextureCapture;
    bool xboxEnableAvatar;
    bool xboxEnableKinect;
    bool xboxEnableKinectAutoTracking;
    bool xboxEnableFitness;
    bool visibleInBackground;
    int macFullscreenMode;
    int d3d9FullscreenMode;
    int d3d11FullscreenMode;
    unsigned int xboxSpeechDB;
    bool xboxEnableHeadOrientation;
    bool xboxEnableGuest;
    int xboxOneResolution;
    PPtr<Texture2D> ps3SplashScreen;
    int videoMemoryForVertexBuffers;
    int psp2PowerMode;
    bool psp2AcquireBGM;
    AspectRatios m_SupportedAspectRatios;
    std::string bundleIdentifier;
    std::string bundleVersion;
    std::vector<PPtr<Object> > preloadedAssets;
    bool metroEnableIndependentInputSource;
    bool metroEnableLowLatencyPresentationAPI;
    bool xboxOneDisableKinectGpuReservation;
    bool virtualRealitySupported;
    std::string cloudProjectId;
    std::string projectId;
    std::string projectName;
    std::string organizationId;
    bool cloudEnabled;

    // Never stored; nothing in the player assigns them.
    std::string m_AbsoluteURL;
    std::string m_SrcValue;
};

PlayerSettings& GetPlayerSettings();
// A pointer can express that no settings object exists, a state GetActiveColorSpace reports as -1;
// the reference form above cannot.
PlayerSettings* GetPlayerSettingsPtr();
// The colour space the project renders in: 0 gamma, 1 linear (gamma when the device
// cannot do linear), -1 before any player settings exist.
int GetActiveColorSpace();
