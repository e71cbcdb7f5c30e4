/*
 * Runs the bridge against a real shared-memory block made by the test remote, with a recording
 * screen and a pattern-drawing graphics device standing in for the engine's. The fixture creates
 * the remote first and then attaches a bridge with the same id. Its tests mostly write fields
 * through the remote, call Update, and check the input manager, the recorded resize and capture
 * calls, or the block itself. The last test works without the fixture: it makes unsuitable blocks
 * by hand and checks that the bridge refuses them and leaves their bytes as they were.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cfloat>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/SimulateInputEvents.h"
#include "Runtime/NScreen/NScreenBridge.h"
#include "Runtime/NScreen/NScreenSharedMem.h"
#include "Runtime/Testing/InputManagerForTests.h"
#include "Runtime/Testing/LogCapture.h"
#include "Tools/NScreenRemote/NScreenRemote.h"

namespace
{
    // A window whose size changes only when the bridge asks.
    class RecordingScreen : public ScreenManager
    {
    public:
        RecordingScreen(int width, int height) { m_Width = width; m_Height = height; }
        // Takes the new size at once, so the next Update finds the sizes equal and goes on to
        // capture.
        bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate) override
        {
            requests.push_back({width, height, fullScreen, refreshRate});
            m_Width = width;
            m_Height = height;
            return true;
        }
        struct Request { int width, height; bool fullScreen; int refreshRate; };
        std::vector<Request> requests;
    };

    // A frame whose pixel (x, y) reads (x, y, 7, 0): its alpha must come out 255.
    class PatternDevice : public GfxDeviceNull
    {
    public:
        bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override
        {
            captures.push_back({left, bottom, width, height});
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    // Rows are packed without padding. The coordinates are cut to a byte, so x =
                    // 150 reads 150 but x = 300 would read 44.
                    uint8_t* p = rgba32 + 4 * (y * width + x);
                    p[0] = uint8_t(x);
                    p[1] = uint8_t(y);
                    p[2] = 7;
                    p[3] = 0;
                }
            return true;
        }
        bool IsValidState() override { return valid; }
        struct Capture { int x, y, width, height; };
        std::vector<Capture> captures;
        // Set to false to act as a lost device, which must stop the bridge before
        // CaptureScreenshot.
        bool valid = true;
    };

    int UniqueID()
    {
        static int next = 0;
        // The process id keeps test processes running side by side from sharing a block name:
        // process 1234 gets 123400, 123401 and so on.
        return static_cast<int>(getpid()) * 100 + next++;
    }

    class NScreenBridgeTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The screen, the window and the size requested below are all 320 by 200, so by
            // default an Update captures and doesn't resize.
            m_Screen = ORLIM_NEW(RecordingScreen, kMemManager)(320, 200);
            SetScreenManager(m_Screen);
            RenderManager::InitializeClass();
            GetRenderManager().SetWindowRect(Rectf(0, 0, 320, 200));
            SetGfxDevice(&m_Device);
            GetGUIEventManager().ClearEvents();
            // The previous mouse position and the simulated button state outlive a test, so both
            // are put back here; otherwise the first delta or event would depend on the test
            // before.
            NScreenBridge::ResetPreviousMousePosition();
            ResetSimulatedMouseButtons();
            m_ID = UniqueID();
            // The remote must exist before InitClient, because the player's side only attaches and
            // doesn't create.
            ASSERT_TRUE(m_Remote.Create(m_ID));
            m_Remote.RequestScreenSize(320, 200);
            m_Bridge = static_cast<NScreenBridge*>(Object::Produce(NScreenBridge::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            m_Bridge->InitClient(m_ID);
            ASSERT_TRUE(m_Bridge->GetSharedMem()->IsMapped());
        }
        void TearDown() override
        {
            // The bridge goes while the device, render manager and screen are still set. The
            // remote is a fixture member, so its block outlives the bridge.
            DestroySingleObject(m_Bridge);
            SetGfxDevice(nullptr);
            RenderManager::CleanupClass();
            SetScreenManager(nullptr);
            GetGUIEventManager().ClearEvents();
        }
        InputManager& Input() { return *m_Input.Get(); }
        // Reads through the remote's own mapping, so a check sees what the other side would see.
        int32_t Field(size_t offset) { return m_Remote.GetBlock()->ReadInt(offset); }

        ScopedInputManager m_Input;
        RecordingScreen* m_Screen = nullptr;
        PatternDevice m_Device;
        NScreenRemote m_Remote;
        NScreenBridge* m_Bridge = nullptr;
        int m_ID = 0;
    };
}

TEST_F(NScreenBridgeTest, AttachesToTheRemotesBlockByItsNameAndFullLength)
{
    NScreenSharedMem* block = m_Bridge->GetSharedMem();
    EXPECT_EQ(block->GetName(), "/OrlimRemoteGameNScreen" + std::to_string(m_ID));
    // 1280 * 720 * 4 = 3686400 bytes of frame plus the 368-byte header.
    EXPECT_EQ(block->GetLength(), 3686768u);
    EXPECT_EQ(block->GetDataSize(), 1280u * 720u * 4u);
    struct stat info;
    // Opened a second time by name, so the mode and size come from the system and not from the
    // bridge's own fields.
    const int fd = shm_open(block->GetName().c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fstat(fd, &info), 0);
    close(fd);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(static_cast<size_t>(info.st_size), block->GetLength());
}

TEST_F(NScreenBridgeTest, KeyEventsOfKindDownAndUpApplyTheRestAreSkippedAndTheCountClears)
{
    struct Case { std::vector<NScreenRemote::KeyEvent> events; std::vector<int> down; std::vector<int> up; };
    // In the first case kind 9 is neither down nor up, so 'b' is skipped while its neighbours
    // still apply. In the second, 569 is the highest accepted code and 570 the first one refused.
    // The third presses and releases one key in a single batch, which must end as released.
    const Case kCases[] = {
        {{{'a', 4}, {'b', 9}, {'c', 5}}, {'a'}, {'c'}},
        // Codes outside the input manager's table are the peer's mistake, not ours.
        {{{570, 4}, {-1, 4}, {569, 4}, {100000, 5}}, {569}, {}},
        {{{'x', 4}, {'x', 5}}, {}, {'x'}},
    };
    for (const Case& c : kCases)
    {
        Input().ResetInputAxes();
        // Keys expected to come up are pressed beforehand, and the frame is ended, so the release
        // seen later is the one from the block.
        for (int key : c.up)
            Input().SetKeyState(key, true);
        Input().InputEndFrame();
        ASSERT_TRUE(m_Remote.AddKeyEvents(c.events));
        m_Bridge->Update();
        // The count clears even when entries were skipped, so refused events don't stay queued.
        EXPECT_EQ(m_Remote.PendingKeyEvents(), 0);
        for (int key : c.down)
            EXPECT_TRUE(Input().GetKeyDown(key)) << key;
        for (int key : c.up)
            EXPECT_TRUE(Input().GetKeyUp(key)) << key;
        EXPECT_FALSE(Input().GetKeyDown('b'));
    }
}

TEST_F(NScreenBridgeTest, AKeyCountBeyondTheTableIsClampedToItsThirtyTwoEntries)
{
    NScreenSharedMem& block = *m_Remote.GetBlock();
    // All 32 entries are filled with key-down events; 'a' appears at entries 0 and 26.
    for (int i = 0; i < 32; ++i)
    {
        block.WriteInt(NScreenSharedMem::kKeyCodes + 4 * i, 'a' + (i % 26));
        block.WriteInt(NScreenSharedMem::kKeyKinds + 4 * i, 4);
    }
    // What follows the kinds table is the mutex: its bytes must never be read as keys.
    for (int32_t count : {33, 1000, INT32_MAX, -5})
    {
        // Releases the keys of the previous count, so 'a' can be down only through this Update.
        Input().ResetInputAxes();
        block.WriteInt(NScreenSharedMem::kKeyEventCount, count);
        m_Bridge->Update();
        EXPECT_EQ(Field(NScreenSharedMem::kKeyEventCount), 0) << count;
        // The positive counts are cut to 32 and press 'a'; -5 applies nothing, yet its count is
        // cleared as well.
        EXPECT_EQ(Input().GetKeyDown('a'), count > 0) << count;
    }
}

TEST_F(NScreenBridgeTest, MouseFollowsTheBlockWithItsDeltaAndHeldButtonsApplyEachFrame)
{
    // The first Update only sets the position from which the next delta is measured.
    m_Remote.SetMouse(100, 100);
    m_Bridge->Update();
    m_Remote.SetMouse(110, 95);
    // State 0 means pressed, and button 1 maps to key 324 because button 0 is key 323.
    m_Remote.SetMouseButton(1, 0);
    m_Bridge->Update();
    EXPECT_EQ(Input().m_MousePos[0], 110.0f);
    EXPECT_EQ(Input().m_MousePos[1], 95.0f);
    EXPECT_EQ(Input().m_MouseDelta[0], 10.0f);
    EXPECT_EQ(Input().m_MouseDelta[1], -5.0f);
    EXPECT_EQ(Input().m_MouseDelta[2], 0.0f);
    EXPECT_TRUE(Input().GetKey(324));
    // The bridge leaves the state as pressed, which is why the button is applied again at the next
    // Update.
    EXPECT_EQ(Field(NScreenSharedMem::kMouseButtonState), 0);

    Input().InputEndFrame();
    // Nothing in the block has changed: the button is still held, while the delta falls to 0.
    m_Bridge->Update();
    EXPECT_TRUE(Input().GetKey(324));
    EXPECT_EQ(Input().m_MouseDelta[0], 0.0f);

    struct Case { int button; int state; int key; bool held; };
    // The order matters, as each case starts from the keys the one before left. Button 0 is
    // pressed, kept by state 2 (no change) and then released. Button -1 would land on key 322 and
    // button 1000 beyond the last key, so both must be ignored.
    const Case kCases[] = { {1, 1, 324, false}, {0, 0, 323, true}, {0, 2, 323, true}, {0, 1, 323, false},
                            {-1, 0, 322, false}, {1000, 0, 569, false} };
    for (const Case& c : kCases)
    {
        Input().InputEndFrame();
        m_Remote.SetMouseButton(c.button, c.state);
        m_Bridge->Update();
        EXPECT_EQ(Input().GetKey(c.key), c.held) << c.button << " " << c.state;
    }
}

TEST_F(NScreenBridgeTest, AnAgreedSizeCopiesTheFrameWithOpaqueAlphaAndAnotherResizesFirst)
{
    m_Remote.RequestScreenSize(200, 100);
    // The block asks for 200 by 100 while the screen is 320 by 200, so this Update only resizes
    // and captures nothing.
    m_Bridge->Update();
    ASSERT_EQ(m_Screen->requests.size(), 1u);
    EXPECT_EQ(m_Screen->requests[0].width, 200);
    EXPECT_EQ(m_Screen->requests[0].height, 100);
    EXPECT_FALSE(m_Screen->requests[0].fullScreen);
    EXPECT_EQ(m_Screen->requests[0].refreshRate, 0);
    EXPECT_TRUE(m_Device.captures.empty());

    // The fractions are cut off, not rounded: 200.9 by 100.5 is captured as 200 by 100.
    GetRenderManager().SetWindowRect(Rectf(0, 0, 200.9f, 100.5f));
    m_Bridge->Update();
    ASSERT_EQ(m_Device.captures.size(), 1u);
    EXPECT_EQ(m_Device.captures[0].width, 200);
    EXPECT_EQ(m_Device.captures[0].height, 100);
    const std::vector<uint8_t> frame = m_Remote.ReadFrame(200, 100);
    for (int i = 0; i < 200 * 100; ++i)
        ASSERT_EQ(frame[4 * i + 3], 255) << i;
    // Pixel (150, 99) starts at byte 4 * (99 * 200 + 150) = 79800. Finding 150, 99 and 7 there
    // shows that rows and channels arrive in the device's order.
    EXPECT_EQ(frame[4 * (99 * 200 + 150) + 0], 150);
    EXPECT_EQ(frame[4 * (99 * 200 + 150) + 1], 99);
    EXPECT_EQ(frame[4 * (99 * 200 + 150) + 2], 7);
    // The sizes now agree, so no second resize was asked for.
    EXPECT_EQ(m_Screen->requests.size(), 1u);
}

TEST_F(NScreenBridgeTest, FramesThatDoNotFitOrALostDeviceAreNotCopied)
{
    struct Case { Rectf window; bool valid; bool copied; };
    // 1280 by 720 fills the frame area exactly, and one more column needs 2880 bytes too many. NaN
    // and 1e20 both become 0 and are turned down as empty sizes.
    const Case kCases[] = {
        {Rectf(0, 0, 1280, 720), true, true},
        {Rectf(0, 0, 1281, 720), true, false},
        {Rectf(0, 0, 4000, 4000), true, false},
        {Rectf(0, 0, 0, 720), true, false},
        {Rectf(0, 0, 320, 200), false, false},
        {Rectf(0, 0, std::nanf(""), 200), true, false},
        {Rectf(0, 0, 1e20f, 1e20f), true, false},
    };
    // The requested size stays at the screen's 320 by 200, so each case reaches the capture step
    // and only the window or the device decides.
    for (const Case& c : kCases)
    {
        m_Device.captures.clear();
        m_Device.valid = c.valid;
        GetRenderManager().SetWindowRect(c.window);
        m_Bridge->Update();
        EXPECT_EQ(m_Device.captures.size(), c.copied ? 1u : 0u) << c.window.width << "x" << c.window.height;
    }
}

TEST_F(NScreenBridgeTest, AResetRequestResetsInputAndClearsTheRequestButtonsAndKeys)
{
    m_Remote.SetMouseButton(0, 0);
    m_Bridge->Update();
    ASSERT_TRUE(Input().GetKey(323));
    // The next Update applies 'q' and the still-pressed button before it looks at the reset
    // request, so the checks show that the reset undoes both.
    ASSERT_TRUE(m_Remote.AddKeyEvents({{'q', 4}}));
    m_Remote.RequestInputReset();
    m_Bridge->Update();
    EXPECT_FALSE(Input().GetKey(323));
    EXPECT_FALSE(Input().GetKey('q'));
    // State 2 is "no change"; a state left at 0 would press the button again at the next Update.
    EXPECT_EQ(Field(NScreenSharedMem::kMouseButtonState), 2);
    EXPECT_EQ(Field(NScreenSharedMem::kKeyEventCount), 0);
    EXPECT_EQ(Field(NScreenSharedMem::kResetInputRequest), 0);
}

TEST_F(NScreenBridgeTest, TheRemotesMouseReachesTheGUIAsSimulatedEvents)
{
    m_Remote.SetMouse(40, 150);
    m_Remote.SetMouseButton(0, 0);
    m_Bridge->Update();
    Input().InputEndFrame();
    // Press and release go into separate Updates, because the block holds just one button state at
    // a time.
    m_Remote.SetMouseButton(0, 1);
    m_Bridge->Update();
    std::vector<InputEvent> events;
    InputEvent event;
    while (GetGUIEventManager().PopEvent(event))
        events.push_back(event);
    // One move and one press come first. The release yields two mouse-up events, the second with
    // FLT_MAX in place of a pointer position.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].type, InputEvent::kMouseMove);
    EXPECT_EQ(events[1].type, InputEvent::kMouseDown);
    // GUI positions run downward from the top of the 200-pixel window.
    EXPECT_EQ(events[1].mousePosition[0], 40.0f);
    // The remote wrote y = 150 measured from the bottom, and 200 - 150 = 50 from the top.
    EXPECT_EQ(events[1].mousePosition[1], 50.0f);
    EXPECT_EQ(events[2].type, InputEvent::kMouseUp);
    EXPECT_EQ(events[3].type, InputEvent::kMouseUp);
    EXPECT_EQ(events[3].mousePosition[0], FLT_MAX);
}

namespace
{
    // Makes a block by hand, as a stranger or a careless remote would.
    struct HandMadeBlock
    {
        HandMadeBlock(int id, mode_t mode, off_t length) : name("/OrlimRemoteGameNScreen" + std::to_string(id))
        {
            const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
            if (fd < 0)
                return;
            // The mode given to shm_open is reduced by the umask, so fchmod sets the exact bits;
            // under umask 022, for example, 0606 would become 0604.
            fchmod(fd, mode);
            // mmap refuses a length of 0, so an empty block is left without the fill.
            if (ftruncate(fd, length) == 0 && length > 0)
            {
                void* mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
                // A fixed pattern fills the whole block, so a later write of other bytes shows up
                // in Unchanged.
                memset(mapping, 0x5a, length);
                munmap(mapping, length);
            }
            close(fd);
        }
        ~HandMadeBlock() { shm_unlink(name.c_str()); }
        bool Unchanged(off_t length) const
        {
            const int fd = shm_open(name.c_str(), O_RDONLY, 0);
            struct stat info;
            // The size is compared first: a block that was resized counts as changed, and the scan
            // below needs all length bytes to exist.
            if (fd < 0 || fstat(fd, &info) != 0 || info.st_size != length)
                return false;
            bool same = true;
            if (length > 0)
            {
                const uint8_t* bytes = static_cast<const uint8_t*>(mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0));
                for (off_t i = 0; i < length && same; ++i)
                    same = bytes[i] == 0x5a;
                munmap(const_cast<uint8_t*>(bytes), length);
            }
            close(fd);
            return same;
        }
        std::string name;
    };
}

TEST(NScreenSharedMem, BlocksThatAreMissingShortOrOpenToOthersAreRefusedAndLeftAlone)
{
    const off_t kFull = 3686768;
    struct Case { const char* what; mode_t mode; off_t length; bool made; };
    // The short block has room for the whole header but not for the frame, so the length test has
    // to refuse it. The last two are long enough and fail on their permission bits alone.
    const Case kCases[] = {
        {"missing", 0600, 0, false},
        {"short", 0600, 368 + 1000, true},
        {"empty", 0600, 0, true},
        {"group-readable", 0640, kFull, true},
        {"world-writable", 0606, kFull, true},
    };
    ScopedInputManager input;
    for (const Case& c : kCases)
    {
        const int id = UniqueID();
        std::unique_ptr<HandMadeBlock> made;
        // For the missing case the pointer stays null and no block has this id's name.
        if (c.made)
            made = std::make_unique<HandMadeBlock>(id, c.mode, c.length);
        TestLogCapture log;
        NScreenBridge* bridge = static_cast<NScreenBridge*>(Object::Produce(NScreenBridge::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        bridge->InitClient(id);
        EXPECT_FALSE(bridge->GetSharedMem()->IsMapped()) << c.what;
        // With nothing mapped, Update must return without locking or reading.
        bridge->Update();
        DestroySingleObject(bridge);
        // The single line is the one Init prints; neither Update nor the destruction may add
        // another.
        EXPECT_EQ(log.ConsoleLines().size(), 1u) << c.what;
        // Without a block to compare, the name itself is tested: shm_unlink fails only if
        // attaching didn't create it.
        if (c.made)
            EXPECT_TRUE(made->Unchanged(c.length)) << c.what;
        else
            EXPECT_NE(shm_unlink(("/OrlimRemoteGameNScreen" + std::to_string(id)).c_str()), 0) << c.what << ": the player made the block";
    }
}
