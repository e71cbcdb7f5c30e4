// Quality levels: the six defaults, choosing a level and remembering the choice,
// repairs of stored values, what applying a level re-requests of the display, and the
// conversions of older stored data.
#include <gtest/gtest.h>
#include "PlatformLayer/Preferences/Preferences.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Utilities/PlayerPrefs.h"

namespace
{
    // The key under which QualitySettings itself stores the chosen level; the tests read and write
    // it directly, so it must be spelled as the class spells it.
    const char* const kPreference = "OrlimGraphicsQuality";

    // Stands in for a display: a switch is recorded and counted, and reported as successful,
    // without touching a real screen.
    class CountingScreen : public ScreenManager
    {
    public:
        bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate) override
        {
            // Written to the base class's own fields, so GetWidth and the next requested
            // resolution start from the size last set.
            m_Width = width;
            m_Height = height;
            m_IsFullscreen = fullScreen;
            lastRefreshRate = refreshRate;
            ++switches;
            return true;
        }
        int switches = 0;
        int lastRefreshRate = 0;
    };

    class QualitySettingsTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Preferences in memory only: the file under the home folder is shared with every
            // other run of this program on the machine.
            UserDefaults::SetPreferencesPath(std::string());
            // A stored choice wins over the file's at awake, so one left by an earlier test would
            // change the results of the next.
            PlayerPrefs::DeleteKey(kPreference);
            m_Quality = static_cast<QualitySettings*>(Object::Produce(QualitySettings::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            m_Quality->Reset();
            m_Screen = ORLIM_NEW(CountingScreen, kMemManager)();
            m_Screen->SetResolutionImmediate(800, 600, false, 60);
            // Giving the screen its starting 800 by 600 counted as a switch; from here on the
            // count holds only what a test causes.
            m_Screen->switches = 0;
            SetScreenManager(m_Screen);
        }
        void TearDown() override
        {
            SetScreenManager(nullptr);
            DestroySingleObject(m_Quality);
            PlayerPrefs::DeleteKey(kPreference);
            // The texture limit and the playing flag are global and are changed by some of the
            // tests, so both go back to their defaults for whatever runs next.
            Texture::SetMasterTextureLimit(0, false);
            SetIsWorldPlaying(false);
        }
        // A display change takes effect between frames: the frame loop applies the request.
        int SwitchesAfterFrame() { m_Screen->SetRequestedResolution(); return m_Screen->switches; }

        QualitySettings* m_Quality = nullptr;
        CountingScreen* m_Screen = nullptr;
    };
}

TEST_F(QualitySettingsTest, ResetGivesTheSixLevelsFromFastestToFantastic)
{
    EXPECT_EQ(m_Quality->GetQualitySettingsNames(),
              (std::vector<std::string>{ "Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic" }));
    // Reset selects the last of the six levels, index 5.
    EXPECT_EQ(m_Quality->GetCurrentIndex(), 5);
    const QualitySettings::QualitySetting& good = m_Quality->GetQualitySettings()[3];
    EXPECT_EQ(good.pixelLightCount, 2);
    EXPECT_EQ(good.shadows, 2);
    EXPECT_EQ(good.shadowCascades, 2);
    EXPECT_EQ(good.shadowDistance, 40.0f);
    EXPECT_EQ(good.vSyncCount, 1);
    EXPECT_EQ(good.particleRaycastBudget, 256);
    // Taken from the current level, Fantastic, and not from the Good level checked above, whose
    // distance is 40.
    EXPECT_EQ(m_Quality->GetShadowDistanceForRendering(), 150.0f);
}

TEST_F(QualitySettingsTest, TheChosenLevelIsKeptWithinTheLevelsAndRemembered)
{
    struct Case { int index; int expected; };
    // Indices outside the levels go to the nearest end: 99 becomes 5 and -3 becomes 0.
    const Case kCases[] = { { 99, 5 }, { -3, 0 }, { 2, 2 } };
    for (const Case& c : kCases)
    {
        m_Quality->SetCurrentIndex(c.index, false);
        EXPECT_EQ(m_Quality->GetCurrentIndex(), c.expected) << c.index;
        // The fallback of -100 can never be a level, so a missing key fails here. What is stored
        // is the index after clamping, not the one asked for.
        EXPECT_EQ(PlayerPrefs::GetInt(kPreference, -100), c.expected) << c.index;
    }
    // Names must match in full and in case. A name that is not found returns false and leaves the
    // current level at 3.
    EXPECT_TRUE(m_Quality->SetCurrent("Good", false));
    EXPECT_EQ(m_Quality->GetCurrentIndex(), 3);
    EXPECT_FALSE(m_Quality->SetCurrent("good", false));
    EXPECT_FALSE(m_Quality->SetCurrent("Goo", false));
    EXPECT_EQ(m_Quality->GetCurrentIndex(), 3);
    // Applying a level sets the texture system's limit.
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 0);
    // Level 0 has a texture limit of 1 where Good has 0, so the change shows that the level was
    // really applied.
    m_Quality->SetCurrentIndex(0, false);
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 1);
}

TEST_F(QualitySettingsTest, ThePlayersStoredChoiceWinsOverTheFilesAtAwake)
{
    struct Case { bool stored; int preference; int expected; };
    // A stored preference is clamped as well: 7 gives 5 and -1 gives 0. The last row stores
    // nothing, so the file's index 4 stands.
    const Case kCases[] = { { true, 7, 5 }, { true, -1, 0 }, { true, 1, 1 }, { false, 0, 4 } };
    for (const Case& c : kCases)
    {
        PlayerPrefs::DeleteKey(kPreference);
        if (c.stored)
            PlayerPrefs::SetInt(kPreference, c.preference);
        // Plays the part of the index read from a file. It must leave the preference alone, or the
        // third row would end at 4 and not at 1.
        m_Quality->SetStoredCurrentIndex(4);
        m_Quality->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(m_Quality->GetCurrentIndex(), c.expected) << c.preference;
    }
}

TEST_F(QualitySettingsTest, SettersAndTheConsistencyCheckSnapToValidValues)
{
    struct Cascades { int value; int expected; };
    // Values snap down to 1, 2 or 4 cascades, with 1 as the floor: 3 becomes 2 and 9 becomes 4.
    for (const Cascades& c : { Cascades{ 3, 2 }, Cascades{ 0, 1 }, Cascades{ 9, 4 }, Cascades{ 4, 4 } })
    {
        m_Quality->SetShadowCascades(c.value);
        EXPECT_EQ(m_Quality->GetCurrent().shadowCascades, c.expected) << c.value;
    }
    struct Level { int antiAliasing; int blendWeights; float lodBias; int expectedAA; int expectedWeights; float expectedBias; };
    // Anti-aliasing snaps down to 0, 2, 4 or 8, so 1 turns it off and 16 becomes 8. Blend weights
    // snap to 1, 2 or 4, and a negative or NaN bias becomes 0.
    const Level kLevels[] = { { 3, 3, -1, 2, 2, 0 }, { 5, 1, 0.5f, 4, 1, 0.5f }, { 16, 9, NAN, 8, 4, 0 }, { 1, 0, 0, 0, 1, 0 } };
    for (const Level& l : kLevels)
    {
        // Writing through the editing list bypasses the setters, as stored data would, so the
        // repair is left to CheckConsistency.
        QualitySettings::QualitySetting& s = m_Quality->GetQualitySettingsForEditing()[0];
        s.antiAliasing = l.antiAliasing;
        s.blendWeights = l.blendWeights;
        s.lodBias = l.lodBias;
        m_Quality->CheckConsistency();
        EXPECT_EQ(s.antiAliasing, l.expectedAA) << l.antiAliasing;
        EXPECT_EQ(s.blendWeights, l.expectedWeights) << l.blendWeights;
        // A NaN left in place would fail here, since NaN equals nothing, not even itself.
        EXPECT_EQ(s.lodBias, l.expectedBias) << l.lodBias;
    }
    // An empty list is repaired with one level named Good, and the current index, 5 until now, has
    // to follow down to 0.
    m_Quality->GetQualitySettingsForEditing().clear();
    m_Quality->CheckConsistency();
    ASSERT_EQ(m_Quality->GetQualitySettingsCount(), 1);
    EXPECT_EQ(m_Quality->GetCurrent().name, "Good");
    EXPECT_EQ(m_Quality->GetCurrentIndex(), 0);
}

TEST_F(QualitySettingsTest, OnlyDisplayChangesRequestTheResolutionAgain)
{
    m_Quality->SetAntiAliasing(m_Quality->GetCurrent().antiAliasing);
    EXPECT_EQ(SwitchesAfterFrame(), 0) << "the same anti-aliasing";
    // The request depends on the value after snapping: 3 becomes 2, which differs from the current
    // level's setting, so exactly one switch follows.
    m_Quality->SetAntiAliasing(3);
    EXPECT_EQ(m_Quality->GetCurrent().antiAliasing, 2) << "snapped before the request";
    EXPECT_EQ(SwitchesAfterFrame(), 1);
    EXPECT_EQ(m_Screen->GetWidth(), 800);
    EXPECT_EQ(m_Screen->lastRefreshRate, 0) << "the base screen's current refresh rate";

    // Two levels differing only in their pixel lights leave the display alone.
    std::vector<QualitySettings::QualitySetting>& levels = m_Quality->GetQualitySettingsForEditing();
    // Copying a whole level first makes the field changed next the only difference between the
    // two.
    levels[1] = levels[0];
    levels[1].pixelLightCount = 3;
    m_Quality->SetCurrentIndex(0, true);
    // Moving to level 0 may itself request a switch, so a frame is run to use it up before the
    // count is taken as the baseline.
    SwitchesAfterFrame();
    const int before = m_Screen->switches;
    m_Quality->SetCurrentIndex(1, true);
    EXPECT_EQ(SwitchesAfterFrame(), before);
    levels[2] = levels[1];
    levels[2].vSyncCount = 2;
    m_Quality->SetCurrentIndex(2, true);
    EXPECT_EQ(SwitchesAfterFrame(), before + 1);
    // Going back changes the vertical sync from 2 again, yet with false as the second argument no
    // request is made.
    m_Quality->SetCurrentIndex(1, false);
    EXPECT_EQ(SwitchesAfterFrame(), before + 1) << "without the expensive settings";
}

// The applied level is the larger of the level's own value and the stripped one, and the stripped
// one counts only while the world is playing: 0 and 2 give 0 when stopped and 2 when playing,
// while 5 and 2 give 5.
TEST_F(QualitySettingsTest, APlayingStrippedBuildKeepsItsLowestLODLevel)
{
    m_Quality->SetStrippedMaximumLODLevel(2);
    EXPECT_EQ(m_Quality->GetAppliedMaximumLODLevel(), 0);
    SetIsWorldPlaying(true);
    EXPECT_EQ(m_Quality->GetAppliedMaximumLODLevel(), 2);
    m_Quality->SetMaximumLODLevel(5);
    EXPECT_EQ(m_Quality->GetAppliedMaximumLODLevel(), 5);
}

namespace
{
    // Writes a level record in its older form, with just two fields. The order of the transfers is
    // the stored layout, and the closing Align pads after the bool so that the next record starts
    // on a boundary.
    struct OldLevel
    {
        int pixelLightCount;
        bool syncToVBL;
        static const char* GetTypeString() { return "QualitySetting"; }
        template<class T> void Transfer(T& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(pixelLightCount, "pixelLightCount");
            transfer.Transfer(syncToVBL, "syncToVBL");
            transfer.Align();
        }
    };

    // A manager of version 3: six named records and per-platform defaults.
    struct OldQualitySettings
    {
        int version = 3;
        // Each pixel light count equals its index, so a record that lands in the wrong level shows
        // up at once.
        OldLevel levels[6] = { { 0, false }, { 1, false }, { 2, true }, { 3, true }, { 4, false }, { 5, true } };
        int standalone = 2;
        static const char* GetTypeString() { return "QualitySettings"; }
        template<class T> void Transfer(T& transfer)
        {
            transfer.SetVersion(version);
            // In this layout the level names are the field names of the records, so their order
            // has to match that of the six levels.
            const char* const kNames[6] = { "Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic" };
            for (int i = 0; i < 6; ++i)
                transfer.Transfer(levels[i], kNames[i]);
            transfer.Transfer(standalone, "m_DefaultStandaloneQuality");
        }
    };
}

TEST_F(QualitySettingsTest, OlderFilesBecomeTheSixLevelsWithTheStandaloneDefault)
{
    OldQualitySettings old;
    ReadOlderLayout(old, *m_Quality);

    ASSERT_EQ(m_Quality->GetQualitySettingsCount(), 6);
    // Comes from the standalone default of 2; the older layout has no current index of its own.
    EXPECT_EQ(m_Quality->GetCurrentIndex(), 2);
    for (int i = 0; i < 6; ++i)
    {
        const QualitySettings::QualitySetting& level = m_Quality->GetQualitySettings()[size_t(i)];
        EXPECT_EQ(level.pixelLightCount, i);
        // The old flag becomes a count: levels 2, 3 and 5 get 1 and the others 0.
        EXPECT_EQ(level.vSyncCount, old.levels[i].syncToVBL ? 1 : 0) << i;
        EXPECT_EQ(level.shadowProjection, 1) << "version 3 keeps the projection";
    }
    EXPECT_EQ(m_Quality->GetQualitySettings()[3].name, "Good");
    EXPECT_EQ(m_Quality->GetQualitySettings()[3].shadowDistance, 40.0f) << "fields the old record lacks keep the defaults";
}

// Shadow culling, the shadow maps and the screen-space collector all ask one answer, so
// they agree whatever the quality settings hold.
TEST_F(QualitySettingsTest, EveryShadowStepReadsOneShadowProjectionWithStableFitWithoutLevels)
{
    SetManagerPtrInContext(kQualitySettingsSlot, nullptr);
    EXPECT_EQ(GetCurrentShadowProjection(), 1) << "no manager";
    SetManagerPtrInContext(kQualitySettingsSlot, m_Quality);
    // The current index still points at level 5 while the list is empty, so the query must check
    // for a level before it reads one.
    m_Quality->GetQualitySettingsForEditing().clear();
    EXPECT_EQ(GetCurrentShadowProjection(), 1) << "no level";
    m_Quality->GetQualitySettingsForEditing().resize(1);
    m_Quality->GetQualitySettingsForEditing()[0].shadowProjection = 0;
    // Brings the index back from 5 to the single level that now exists, so that its projection of
    // 0 is the one read.
    m_Quality->SetCurrentIndex(0, false);
    EXPECT_EQ(GetCurrentShadowProjection(), 0) << "a close-fit level";
    // TearDown destroys the manager, so the context must let go of it first.
    SetManagerPtrInContext(kQualitySettingsSlot, nullptr);
}
