/*
 * Runs webcam textures against scripted capture devices. A test adds cameras through the
 * VideoCapture_Control calls, makes a texture by device name, plays it, and then checks the
 * capture state, the image buffer or the uploads the graphics test device recorded. A pushed frame
 * travels in two steps: the delivery thread copies it into the texture's buffer, and the next
 * UpdateVideoTextures uploads it, so tests wait for the first step before running the second. One
 * test lets the camera stream by itself to set copy and upload against each other. The last test
 * needs no fixture and covers the registry of extra devices.
 */
#include "Runtime/Video/Tests/VideoTestFixture.h"

#include <chrono>
#include <thread>
#include "PlatformLayer/VideoCapture/VideoCaptureControl.h"
#include "Runtime/Audio/Tests/AudioTestFixture.h"
#include "Runtime/Video/MyAVController.h"
#include "Runtime/Video/WebCamTexture.h"

namespace
{
// Sizes in rising width. A camera that takes all of them leaves the choice to the requested width
// alone.
const std::vector<VideoCaptureTestSize> kEveryPreset = {{192, 144}, {320, 240}, {480, 360}, {640, 480}, {960, 540}, {1280, 720}};

// Describes a camera that has no rate ranges and no stated position unless given. With streams
// false its frames come from VideoCapture_Control_PushFrame, so a test decides when each one
// arrives. The position comes last here but second in the device description.
VideoCaptureTestDevice Camera(const char* name, std::vector<VideoCaptureTestSize> sizes, bool streams = false,
                              std::vector<VideoCaptureFrameRateRange> ranges = {}, int position = kVideoCapturePositionUnspecified)
{
    return VideoCaptureTestDevice{name, position, sizes, ranges, streams};
}

// A BGRA frame whose every pixel tells where it is: B = x, G = y, R = tag.
std::vector<uint8_t> PositionFrame(int width, int height, uint8_t tag)
{
    // Widened before multiplying, so the byte count is worked out in size_t and not in int.
    std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Rows are packed without padding: in a frame 4 wide, the pixel at x = 1, y = 1 starts
            // at byte (1 * 4 + 1) * 4 = 20.
            uint8_t* pixel = &bytes[(size_t(y) * size_t(width) + size_t(x)) * 4];
            // The casts keep the low 8 bits: column 200 stays 200, but column 640 is stored as
            // 128. A test that compares with a literal column has to stay below 256.
            pixel[0] = uint8_t(x);
            pixel[1] = uint8_t(y);
            pixel[2] = tag;
            pixel[3] = 255;
        }
    return bytes;
}

// Counts the factory's calls. It outlives a single test, so a test sets it to zero before
// counting.
int gRegisteredCamerasMade = 0;

// A factory that makes nothing. An unknown name gives null as well, so only the counter shows
// whether this ran.
BaseWebCamTexture* MakeRegisteredCamera()
{
    ++gRegisteredCamerasMade;
    return nullptr;
}

class WebCamTest : public VideoTest
{
protected:
    // The base fixture is torn down while the test cameras are still there. Clearing them
    // afterwards keeps them out of the next test's device list, where equal names would gain
    // suffixes.
    void TearDown() override
    {
        VideoTest::TearDown();
        VideoCapture_Control_ClearDevices();
    }

    // Makes a texture the way the script constructor does, without a script object. An empty
    // device name asks for the first camera; a width or rate of 0 is passed on as it is and ends
    // at the nearest choice the camera offers.
    WebCamTexture& NewWebCamTexture(const char* device = "", int requestedWidth = 0, float requestedFPS = 0.0f)
    {
        WebCamTexture* texture = static_cast<WebCamTexture*>(Object::Produce(WebCamTexture::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // Comes before the device and the requested values, in the same order as the script
        // binding, so that a reset cannot undo them.
        texture->Reset();
        texture->SetDevice(device);
        texture->m_RequestedWidth = requestedWidth;
        texture->m_RequestedFPS = requestedFPS;
        // Records the texture by instance ID in the fixture's list, not by pointer.
        m_Textures.push_back(texture->GetInstanceID());
        return *texture;
    }

    // Pushes a frame, waits until the delivery thread copied it, then runs the frame's update.
    void Deliver(const char* device, int width, int height, const std::vector<uint8_t>& bytes)
    {
        // The row length is that of a tightly packed frame, for example 641 * 4 = 2564 bytes,
        // whatever the pitch of the texture's buffer.
        VideoCapture_Control_PushFrame(device, width, height, size_t(width) * 4, bytes);
        // A fatal assertion returns from this helper only. On a time-out the update is skipped,
        // the failure is recorded and the calling test goes on.
        ASSERT_TRUE(VideoCapture_Control_WaitUntilDelivered(device, 5000));
        BaseVideoTexture::UpdateVideoTextures();
    }

    // Lists the system's cameras as "name:flags", where flag 1 means front facing, so one
    // comparison checks names, order and flags.
    static std::vector<std::string> DeviceNames()
    {
        std::vector<MonoWebCamDevice> devices;
        // The second argument has no effect on this platform: the list is built anew on each call.
        WebCamTexture::GetDeviceNames(devices, false);
        std::vector<std::string> names;
        for (const MonoWebCamDevice& device : devices)
            names.push_back(device.name + ":" + std::to_string(device.flags));
        return names;
    }
};

// Runs the webcam tests on a device that reports 0 for NPOT, so the texture is rounded up to a
// power of two while the image buffer stays close to the camera's size.
class PowerOfTwoWebCamTest : public WebCamTest
{
protected:
    int NPOT() const override { return 0; }
};
}

// Follows the suffix loop: the second "Cam" becomes "Cam 1"; the third finds "Cam" taken, then
// "Cam 1" taken, and ends as "Cam 1 2". Lookups must then accept exactly the names that were
// listed.
TEST_F(WebCamTest, CamerasOfOneNameAreToldApartByCountingSuffixes)
{
    ExpectLogged provoked1(LogType_Error, "Cannot find webcam device Nope.");
    ExpectLogged provoked2(LogType_Error, "Cannot find webcam device cam.");
    // Only "Front" is given the front position, so it alone lists with flag 1. It also sits
    // between the second and third "Cam", which shows that devices of other names do not disturb
    // the counting.
    for (const char* name : {"Cam", "Cam", "Front", "Cam"})
        VideoCapture_Control_AddDevice(Camera(name, {{64, 48}}, false, {}, std::string(name) == "Front" ? kVideoCapturePositionFront : 0));
    EXPECT_EQ(DeviceNames(), (std::vector<std::string>{"Cam:0", "Cam 1:0", "Front:1", "Cam 1 2:0"}));

    // A null message means that the lookup has to succeed without logging anything.
    struct Case { const char* name; int index; const char* message; };
    // The index is the place in the whole list, so "Cam 1 2" is 3, behind "Front" at 2. "cam"
    // fails because names are compared with case.
    const Case kCases[] = {
        {"", 0, nullptr}, {"Cam 1", 1, nullptr}, {"Cam 1 2", 3, nullptr}, {"cam", -1, "Cannot find webcam device cam."}, {"Nope", -1, "Cannot find webcam device Nope."},
    };
    for (const Case& c : kCases)
    {
        // A new capture for each case, so a message from an earlier lookup cannot satisfy or spoil
        // this one.
        TestLogCapture log;
        EXPECT_EQ(WebCamTexture::GetDeviceIdFromDeviceList(c.name), c.index) << c.name;
        if (c.message != nullptr)
            EXPECT_TRUE(HasMessage(log, c.message)) << c.name;
        else
            EXPECT_TRUE(log.Messages().empty()) << c.name;
    }
    EXPECT_EQ(NewWebCamTexture().GetDevice(), "Cam") << "no name asks for the first camera";
    EXPECT_EQ(NewWebCamTexture("Cam 1").GetDevice(), "Cam 1");
}

TEST_F(WebCamTest, WithoutCamerasTheDefaultDeviceIsNone)
{
    // Gives only the start of the message; the capture further down checks the full text.
    ExpectLogged provoked1(LogType_Error, "No available webcams are found. Either there is no webcam connected, or they are all in use by");
    // This machine has no capture device: the system list is empty.
    if (!DeviceNames().empty())
        GTEST_SKIP() << "this machine has a capture device";
    TestLogCapture log;
    EXPECT_EQ(WebCamTexture::GetDeviceIdFromDeviceList(""), -1);
    EXPECT_TRUE(HasMessage(log, "No available webcams are found. Either there is no webcam connected, or they are all in use by other applications (like Skype)."));
    // The texture reports a fixed text here, not an empty name.
    EXPECT_EQ(NewWebCamTexture().GetDevice(), "no camera available.");
}

// The preset with the smallest distance in width wins: for 700, |700 - 640| = 60 beats |700 - 960|
// = 260. A request below or above all presets ends at the first or last one.
TEST_F(WebCamTest, TheRequestedWidthPicksTheNearestPresetTheCameraTakes)
{
    struct Case { std::vector<VideoCaptureTestSize> sizes; int requestedWidth; int width, height; };
    const Case kCases[] = {
        {kEveryPreset, 700, 640, 480},
        // |400 - 320| = 80 is not beaten by |400 - 480| = 80.
        {kEveryPreset, 400, 320, 240},
        {kEveryPreset, 0, 192, 144},
        {kEveryPreset, 5000, 1280, 720},
        // Only presets the camera takes are chosen; none leaves it at its own size.
        {{{100, 100}, {480, 360}}, 700, 480, 360},
        {{{100, 100}}, 700, 100, 100},
    };
    for (const Case& c : kCases)
    {
        // Needed for each case: a second "Cam" beside the old one would be listed as "Cam 1", and
        // the lookup would keep finding the first case's camera.
        VideoCapture_Control_ClearDevices();
        VideoCapture_Control_AddDevice(Camera("Cam", c.sizes));
        WebCamTexture& texture = NewWebCamTexture("Cam", c.requestedWidth);
        texture.Play();
        // Read while the camera still plays; the state shows the format the capture was really
        // configured with.
        const VideoCaptureTestState state = VideoCapture_Control_GetState("Cam");
        EXPECT_EQ(state.width, c.width) << c.requestedWidth;
        EXPECT_EQ(state.height, c.height) << c.requestedWidth;
        EXPECT_EQ(texture.GetDataWidth(), c.width) << "the buffer is sized from the capture format";
        EXPECT_EQ(texture.GetDataHeight(), c.height);
        // Drops the controller before the next case removes the camera it captures from.
        texture.Stop();
    }
}

// The distance to a range is 0 inside it and otherwise the gap to its nearer end; only a strictly
// smaller distance replaces the earlier range. So 90 is 60 away from the first range and 30 from
// the second, and takes the second.
TEST_F(WebCamTest, TheRequestedRateTakesTheFirstRangeThatComesClosest)
{
    const std::vector<VideoCaptureFrameRateRange> ranges = {{2.0, 30.0}, {1.0, 60.0}};
    // The two ranges differ in their upper end, so the maximum rate alone tells which one was
    // chosen.
    struct Case { float requested; double chosenMaxRate; };
    // 30 is met by both ranges: the first stays. 45 only by the second; 0 comes closest to the second's 1.
    const Case kCases[] = {{30.0f, 30.0}, {45.0f, 60.0}, {0.0f, 60.0}, {90.0f, 60.0}, {1.5f, 60.0}, {10.0f, 30.0}};
    // The texture passes its rate on as an int, so 1.5 arrives as 1: it is 1 below the first range
    // and inside the second, which gives 60.
    for (const Case& c : kCases)
    {
        VideoCapture_Control_ClearDevices();
        VideoCapture_Control_AddDevice(Camera("Cam", {{64, 48}}, false, ranges));
        WebCamTexture& texture = NewWebCamTexture("Cam", 0, c.requested);
        texture.Play();
        EXPECT_EQ(VideoCapture_Control_GetState("Cam").maxFrameRate, c.chosenMaxRate) << c.requested;
        texture.Stop();
    }
}

TEST_F(WebCamTest, ADeliveredFrameIsUploadedBottomRowFirstAsBGRA)
{
    VideoCapture_Control_AddDevice(Camera("Cam", {{4, 2}}));
    WebCamTexture& texture = NewWebCamTexture("Cam");
    texture.Play();
    ASSERT_TRUE(texture.IsRunning());
    EXPECT_EQ(texture.GetBufferTextureFormat(), kTexFormatBGRA32);
    // Drops what playing may have recorded, so the list shows only what the updates upload.
    m_Device->uploads.clear();
    // No frame has been copied yet, so Update finds the controller's updated flag unset and
    // returns before the upload.
    BaseVideoTexture::UpdateVideoTextures();
    EXPECT_TRUE(m_Device->uploads.empty()) << "nothing is uploaded before a frame arrives";

    Deliver("Cam", 4, 2, PositionFrame(4, 2, 7));
    EXPECT_TRUE(texture.DidUpdateThisFrame());
    const KeptUpload* upload = LastSubUpload();
    // Fatal, as the lines below read through the pointer; the size checks likewise guard the pixel
    // indexing.
    ASSERT_NE(upload, nullptr);
    EXPECT_EQ(upload->format, kTexFormatBGRA32);
    ASSERT_EQ(upload->width, 4);
    ASSERT_EQ(upload->height, 2);
    // Camera row 1 (the bottom) is the first row on the device; bytes pass unswizzled.
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 4; ++x)
        {
            const uint8_t* pixel = &upload->pixels[(size_t(row) * 4 + size_t(x)) * 4];
            EXPECT_EQ(std::vector<int>(pixel, pixel + 4), (std::vector<int>{x, 1 - row, 7, 255})) << x << "," << row;
        }
    // The upload cleared the updated flag, so a second update without a new frame does nothing.
    BaseVideoTexture::UpdateVideoTextures();
    EXPECT_FALSE(texture.DidUpdateThisFrame()) << "one frame is uploaded once";
}

// A width of 641 gives a buffer 642 wide and a texture 1024 wide. The pushed rows are 641 * 4 =
// 2564 bytes long and the buffer's 642 * 4 = 2568, so copying the picture as one block would shift
// each further row by one pixel.
TEST_F(PowerOfTwoWebCamTest, ANonPowerOfTwoWidthIsCopiedWithTheSpareColumnInItsPitch)
{
    VideoCapture_Control_AddDevice(Camera("Wide", {{641, 3}}));
    WebCamTexture& texture = NewWebCamTexture("Wide");
    texture.Play();
    // Fatal, because column 641, read below, exists only in a buffer that is 642 wide.
    ASSERT_EQ(texture.GetBufferWidth(), 642);
    EXPECT_EQ(texture.GetTextureWidth(), 1024);
    Deliver("Wide", 641, 3, PositionFrame(641, 3, 9));
    // Row r of the buffer, 642 × 4 bytes on, holds camera row 2 - r; the spare column repeats the edge.
    for (int row = 0; row < 3; ++row)
    {
        EXPECT_EQ(PixelAt(texture, 0, row), (std::vector<int>{0, 2 - row, 9, 255})) << row;
        // Column 200 is far from both edges and still fits a byte, so the expected value needs no
        // wrapping.
        EXPECT_EQ(PixelAt(texture, 200, row), (std::vector<int>{200, 2 - row, 9, 255})) << row;
        EXPECT_EQ(PixelAt(texture, 641, row), PixelAt(texture, 640, row)) << row;
    }
}

// The buffer is sized for the camera's 4 x 4 format, so a larger frame must be dropped whole:
// nothing copied, nothing uploaded, and the drop counted.
TEST_F(WebCamTest, AFrameLargerThanTheBufferIsRefusedAndTheBufferKept)
{
    VideoCapture_Control_AddDevice(Camera("Cam", {{4, 4}}));
    WebCamTexture& texture = NewWebCamTexture("Cam");
    texture.Play();
    Deliver("Cam", 4, 4, PositionFrame(4, 4, 1));
    // The last pixel of the buffer. With rows stored bottom first it holds camera row 0, column 3,
    // that is (3, 0, 1, 255).
    const std::vector<int> before = PixelAt(texture, 3, 3);
    // Forgets the upload of the accepted frame; anything recorded from here on would come from a
    // refused one.
    m_Device->uploads.clear();
    struct Case { int width, height; };
    // Too large both ways, too wide by one, too high by one, and very wide with a single row:
    // either dimension alone is enough to refuse a frame.
    const Case kCases[] = {{8, 8}, {5, 4}, {4, 5}, {64, 1}};
    // Tag 2 differs from the first frame's tag 1, so a copied pixel would show in its red byte.
    // Deliver also expects a refused frame to count as delivered, or its wait would fail.
    for (const Case& c : kCases)
        Deliver("Cam", c.width, c.height, PositionFrame(c.width, c.height, 2));
    EXPECT_EQ(texture.GetController()->GetRefusedFrames(), 4);
    EXPECT_EQ(PixelAt(texture, 3, 3), before);
    EXPECT_TRUE(m_Device->uploads.empty()) << "a refused frame is not uploaded";
}

// Playing and running are separate states: Pause ends the first and stops the capture but keeps
// the controller, while Stop ends both and releases the controller and the buffer.
TEST_F(WebCamTest, PlayPauseAndStopDriveTheCapture)
{
    VideoCapture_Control_AddDevice(Camera("Cam", {{16, 8}}));
    WebCamTexture& texture = NewWebCamTexture("Cam");
    texture.Play();
    EXPECT_TRUE(texture.IsPlaying());
    EXPECT_TRUE(texture.IsRunning());
    EXPECT_TRUE(VideoCapture_Control_GetState("Cam").running);
    texture.Pause();
    EXPECT_FALSE(texture.IsPlaying());
    EXPECT_TRUE(texture.IsRunning()) << "a paused camera keeps its controller";
    EXPECT_FALSE(VideoCapture_Control_GetState("Cam").running);
    // Kept to show that playing after a pause resumes the same controller and does not create a
    // second one.
    MyAVController* controller = texture.GetController();
    texture.Play();
    EXPECT_EQ(texture.GetController(), controller);
    EXPECT_TRUE(VideoCapture_Control_GetState("Cam").running);
    texture.Stop();
    EXPECT_FALSE(texture.IsPlaying());
    EXPECT_FALSE(texture.IsRunning());
    EXPECT_EQ(texture.GetController(), nullptr);
    EXPECT_EQ(texture.GetImageBuffer(), nullptr);
    EXPECT_FALSE(VideoCapture_Control_GetState("Cam").running);
    // Stopping every video texture stops a camera and leaves its device texture alone.
    texture.Play();
    // Clears the calls made so far, so an upload found below could only come from the stop.
    m_Device->ClearLog();
    BaseVideoTexture::StopVideoTextures();
    EXPECT_FALSE(texture.IsRunning());
    EXPECT_TRUE(m_Device->GetCallsStartingWith({"UploadTexture2D"}).empty());
}

// The failed lookup leaves the texture without a controller, yet the base class's Play still runs.
// Update must then cope with the missing controller.
TEST_F(WebCamTest, AnUnknownDeviceLeavesTheTexturePlayingButNotRunning)
{
    ExpectLogged provoked1(LogType_Error, "Cannot find webcam device Elsewhere.");
    VideoCapture_Control_AddDevice(Camera("Cam", {{16, 8}}));
    WebCamTexture& texture = NewWebCamTexture("Elsewhere");
    TestLogCapture log;
    texture.Play();
    EXPECT_TRUE(HasMessage(log, "Cannot find webcam device Elsewhere."));
    EXPECT_TRUE(texture.IsPlaying());
    EXPECT_FALSE(texture.IsRunning());
    BaseVideoTexture::UpdateVideoTextures();
    EXPECT_FALSE(texture.DidUpdateThisFrame());
}

TEST_F(WebCamTest, PixelReadsNeedARunningReadableCameraAndRoomForThePicture)
{
    ExpectLogged provoked1(LogType_Error, "Buffer is too small to get image data");
    ExpectLogged provoked2(LogType_Error, "Cannot get pixels when webcam is not running");
    VideoCapture_Control_AddDevice(Camera("Cam", {{2, 2}}));
    WebCamTexture& texture = NewWebCamTexture("Cam");
    // 16 bytes, exactly the 2 x 2 picture at 4 bytes per pixel.
    std::vector<uint8_t> rgba(2 * 2 * 4);
    {
        TestLogCapture log;
        // Not played yet, so the read is refused although the array is large enough.
        EXPECT_FALSE(texture.GetPixels(kTexFormatRGBA32, rgba.data(), rgba.size()));
        EXPECT_TRUE(HasMessage(log, "Cannot get pixels when webcam is not running"));
    }
    texture.Play();
    Deliver("Cam", 2, 2, PositionFrame(2, 2, 200));
    {
        TestLogCapture log;
        // One byte short, 15 of 16: the read must fail as a whole and not fill part of the array.
        EXPECT_FALSE(texture.GetPixels(kTexFormatRGBA32, rgba.data(), rgba.size() - 1));
        EXPECT_TRUE(HasMessage(log, "Buffer is too small to get image data"));
    }
    ASSERT_TRUE(texture.GetPixels(kTexFormatRGBA32, rgba.data(), rgba.size()));
    // BGRA (x, y, 200) becomes RGBA (200, y, x); the first row read is the picture's bottom.
    EXPECT_EQ(std::vector<int>(rgba.begin(), rgba.begin() + 8), (std::vector<int>{200, 1, 0, 255, 200, 1, 1, 255}));
}

// The camera's own thread copies frames while this thread uploads them, so the test depends on
// Update holding the frame mutex until the upload is done.
TEST_F(WebCamTest, CopyAndUploadNeverOverlapWhileACameraStreams)
{
    // Every streamed frame is one value throughout: an upload that met a half-copied frame
    // would show two.
    VideoCapture_Control_AddDevice(Camera("Stream", {{64, 48}}, true));
    WebCamTexture& texture = NewWebCamTexture("Stream");
    texture.Play();
    int uploads = 0;
    // Bounds the loop: if the stream stalls, the test ends with too few uploads and fails below,
    // where it would otherwise hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (uploads < 200 && std::chrono::steady_clock::now() < deadline)
    {
        // Cleared every round, so an upload found below belongs to this round's update and is not
        // checked twice.
        m_Device->uploads.clear();
        BaseVideoTexture::UpdateVideoTextures();
        const KeptUpload* upload = LastSubUpload();
        // No new frame since the last update. Yielding gives the delivery thread a chance to run.
        if (upload == nullptr)
        {
            std::this_thread::yield();
            continue;
        }
        ++uploads;
        // The first byte sets the value the colour bytes of all other pixels must repeat; alpha is
        // 255 in every frame and says nothing about mixing.
        const uint8_t value = upload->pixels[0];
        bool whole = true;
        for (int row = 0; row < 48 && whole; ++row)
            for (int x = 0; x < 64 && whole; ++x)
            {
                // Steps by the uploaded width, which need not equal the camera's 64 columns.
                const uint8_t* pixel = &upload->pixels[(size_t(row) * size_t(upload->width) + size_t(x)) * 4];
                whole = pixel[0] == value && pixel[1] == value && pixel[2] == value && pixel[3] == 255;
            }
        ASSERT_TRUE(whole) << "upload " << uploads << " mixes two frames";
    }
    EXPECT_EQ(uploads, 200);
    texture.Stop();
    // Confirms that the frames came from the camera's own stream, as this test pushes none.
    EXPECT_GT(VideoCapture_Control_GetState("Stream").delivered, 0);
}

// Covers registration, listing, creation and removal. The registry is shared by the whole process,
// so the test takes its names out again at the end.
TEST(WebCamDeviceRegistry, NamesAreRegisteredOnceAndListedAfterTheSystemsDevices)
{
    RegisterWebCamDevice("Extra", true, &MakeRegisteredCamera);
    // A repeated name is ignored as a whole. The flag stays 1, and the factory stays too: the null
    // one given here would leave the call count below at 0.
    RegisterWebCamDevice("Extra", false, nullptr);
    RegisterWebCamDevice("Cam", false, &MakeRegisteredCamera);
    EXPECT_TRUE(IsWebCamDeviceRegistered("Extra"));
    // Registered names are compared with case, as in the system's list.
    EXPECT_FALSE(IsWebCamDeviceRegistered("extra"));

    // Stands for the system's list. "Cam" is registered as well, so only "Extra" may be added
    // behind it.
    std::vector<MonoWebCamDevice> devices = {{"Cam", 0}};
    GetRegisteredWebCamDevices(devices);
    ASSERT_EQ(devices.size(), 2u) << "a listed name is not listed again";
    EXPECT_EQ(devices[1].name, "Extra");
    EXPECT_EQ(devices[1].flags, 1) << "the first registration of a name stands";

    gRegisteredCamerasMade = 0;
    // Null is the factory's own answer here, so the count below is what tells this call from the
    // one with an unknown name.
    EXPECT_EQ(CreateWebCamTexture("Extra"), nullptr);
    EXPECT_EQ(CreateWebCamTexture("Nowhere"), nullptr);
    EXPECT_EQ(gRegisteredCamerasMade, 1) << "only a registered name's factory runs";

    UnregisterWebCamDevice("Extra");
    UnregisterWebCamDevice("Cam");
    EXPECT_FALSE(IsWebCamDeviceRegistered("Extra"));
    // The registry appends to the list it is given, so old entries would hide whether it is empty.
    devices.clear();
    GetRegisteredWebCamDevices(devices);
    EXPECT_TRUE(devices.empty());
}
