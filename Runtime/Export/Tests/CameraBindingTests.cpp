// The camera calls as scripts make them: argument checks before the receiver, the camera
// list, command buffers per event, the oblique projection and the point conversions.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/RenderTargetScripting.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/GfxDeviceRecording.h"

namespace
{
// Cases hand their answer back as a managed string behind a plain object pointer. A null result
// becomes the text <null>, so it fails the comparison with a readable value instead of reaching
// the string conversion.
std::string CameraText(MonoObject* result)
{
    return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : std::string("<null>");
}

std::string CameraCase(const char* name, void** arguments = nullptr, int count = 0)
{
    return CameraText(InvokeScriptCase("CameraBindingCases", name, arguments, count));
}

// Installs a recording graphics device for the length of each test. The device is a member of the
// fixture, so it still exists when TearDown takes it out of use, and the next test starts with a
// new one.
class CameraBindings : public ::testing::Test
{
protected:
    void SetUp() override { SetGfxDevice(&m_Device); }
    void TearDown() override { SetGfxDevice(nullptr); }

    // The managed object is handed the raw pointer and nothing more. A test that uses it stays in
    // charge of the buffer: it must take the pointer out again and release the buffer itself.
    static MonoObject* Holder(RenderingCommandBuffer* buffer)
    {
        MonoObject* holder = scripting_object_new(GetScriptingManager().GetCommonClasses().commandBuffer);
        ScriptingObjectWithIntPtrField<RenderingCommandBuffer>{holder}.SetPtr(buffer);
        return holder;
    }

    GfxDeviceRecording m_Device;
};
}

TEST_F(CameraBindings, CullDistancesAreCheckedBeforeTheReceiverWithTheLeadingBlankKept)
{
    // Elsewhere in these tests the message follows the type's colon directly, as in
    // "ArgumentException:Passed in array", so the blank before "Array" belongs to the message
    // itself.
    EXPECT_EQ(CameraCase("LayerCullDistances"),
              "OrlimException: Array needs to contain exactly 32 floats for layerCullDistances.|"
              "OrlimException: Array needs to contain exactly 32 floats for layerCullDistances.|"
              "NullReferenceException:(null)|NullReferenceException|32 40 7 0");
}

TEST_F(CameraBindings, GetAllCamerasRefusesShortArraysAndNullsWhatFollowsTheCameras)
{
    const std::string result = CameraCase("AllCameras");
    // The number of cameras is not fixed, so the expected text is built from the answer. With two
    // cameras the answer starts "2 2 ArgumentException:"; the left side drops the first "2 ", and
    // the right side puts that number at the start and again before the three True.
    EXPECT_EQ(result.substr(result.find(' ') + 1),
              result.substr(0, result.find(' ')) +
                  " ArgumentException:Passed in array to fill with cameras is to small to hold the number of cameras. Use "
                  "Camera.allCamerasCount to get the needed size.|NullReferenceException:(null)|" +
                  result.substr(0, result.find(' ')) + " True True True")
        << result;
    // The comparison above holds for whatever number comes first, so the lower bound needs its own
    // check. std::stoi reads the leading digits and stops at the blank.
    EXPECT_GE(std::stoi(result), 2);
}

TEST_F(CameraBindings, CommandBuffersAttachPerEventAndBadEventsOrNullBuffersRaise)
{
    RenderingCommandBuffer* first = ORLIM_NEW(RenderingCommandBuffer, kMemRenderer)();
    RenderingCommandBuffer* second = ORLIM_NEW(RenderingCommandBuffer, kMemRenderer)();
    second->SetName("Second");
    MonoObject* holders[] = {Holder(first), Holder(second)};
    void* arguments[] = {holders[0], holders[1]};
    // Valid events run from 0 to 22, so 23 is the first value past the end.
    EXPECT_EQ(CameraCase("CommandBuffers", arguments, 2),
              "3 ArgumentException:Invalid camera event 23: a camera has the events 0 to 22|ArgumentException|ArgumentException|"
              "ArgumentException|ArgumentException:The command buffer is null|ArgumentException|3 2 1 Second 0 NullReferenceException");
    // The camera let go of every entry; the one holder GetCommandBuffers made keeps its
    // reference until it is collected.
    EXPECT_EQ(first->GetRefCount(), 1);
    // Two references: the one from creating the buffer and the one of the holder that
    // GetCommandBuffers made. The first buffer is down to the creating one.
    EXPECT_EQ(second->GetRefCount(), 2);
    for (MonoObject* holder : holders)
    {
        ScriptingObjectWithIntPtrField<RenderingCommandBuffer> field{holder};
        RenderingCommandBuffer* buffer = field.GetPtr();
        // The field is cleared before the release because the managed holder lives on until it is
        // collected and would otherwise keep a pointer to a buffer the test has given up.
        field.SetPtr(nullptr);
        buffer->Release();
    }
}

TEST_F(CameraBindings, ADisposedBufferStaysAliveForTheCameraThatRunsIt)
{
    // The disposed script object raises GetRef, while the camera still counts one buffer and its
    // name can still be read. The native buffer therefore outlives the script's hold on it.
    EXPECT_EQ(CameraCase("DisposeWhileACameraHoldsIt"), "NullReferenceException:GetRef 1 Kept");
}

TEST_F(CameraBindings, LoggedRefusalsComeBeforeTheReceiverAndSetupCurrentTakesNull)
{
    BindingLogCapture log;
    // The expectations are made before the case runs, so that they are in force when the three
    // errors are logged.
    ExpectLogged provoked1(LogType_Error, "Camera to copy from must not be null", 1);
    ExpectLogged provoked2(LogType_Error, "Cubemap must not be null", 2);
    ExpectLogged provoked3(LogType_Error, "Invalid color buffer count for SetTargetBuffers", 3);
    EXPECT_EQ(CameraCase("LoggedRefusals"), "quiet False False quiet quiet quiet NullReferenceException quiet True True 31");
    // The case's answer shows only that the refused calls raised nothing. The reasons reach nobody
    // but the log, so each message is looked up there.
    EXPECT_NE(log.Find("Camera to copy from must not be null"), nullptr);
    EXPECT_NE(log.Find("Cubemap must not be null"), nullptr);
    EXPECT_NE(log.Find("Invalid color buffer count for SetTargetBuffers"), nullptr);
}

TEST_F(CameraBindings, ARenderBufferOfATextureWithoutItsSurfaceIsRefused)
{
    // Both buffers carry a null pointer as their last field. What sets them apart is the first
    // field: 4242 names a render texture, which the message repeats, and 0 goes with the screen.
    ScriptingRenderBuffer textureWithoutSurface{4242, 0, nullptr};
    ScriptingRenderBuffer screen{0, 0, nullptr};
    void* arguments[] = {&textureWithoutSurface, &screen};
    EXPECT_EQ(CameraCase("BuffersWithoutSurfaces", arguments, 2),
              "ArgumentException:RenderBuffer of render texture 4242 has no surface (the texture is not created)|ArgumentException|"
              "ArgumentException|");
}

TEST_F(CameraBindings, EventRaycastsWithoutDistanceOrDirectionHitNothingBeforeTheReceiver)
{
    EXPECT_EQ(CameraCase("EventRaycasts"), "True True True True ");
}

TEST_F(CameraBindings, TheObliqueProjectionPutsTheClipPlaneOnTheNearPlane)
{
    // The value -1 is the near plane's depth in a clip space that runs from -1 to 1, so points on
    // the clip plane have to land exactly there.
    EXPECT_EQ(CameraCase("ObliqueNearPlane"), "-1 -1 -1 -1 -1 -1 True");
}

// 32 pixels over four units make eight pixels a unit. From the centre at (32, 16), the point (1,
// 1) lands on pixel (40, 24), which is 40/64 = 0.625 and 24/32 = 0.75 of the target.
TEST_F(CameraBindings, PointsConvertOverTheTargetTexture)
{
    // Orthographic size 2 over a 64 x 32 target: four units high, eight wide; (1, 1) lies
    // an eighth of the width right of the centre and a quarter of the height above it.
    EXPECT_EQ(CameraCase("PointConversions"), "40 24 5 0.625 0.75 1 1 5 1 64x32 2");
}
