// The capture session's delivery thread is an engine thread: a program that ends with a
// session still running fails, naming it, as it does for any thread the engine starts.

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include "PlatformLayer/VideoCapture/VideoCapture.h"
#include "PlatformLayer/VideoCapture/VideoCaptureControl.h"
#include "Runtime/Testing/ChildTestRun.h"
#include "Runtime/Testing/ThreadNames.h"

namespace
{
const char kLeaveRunningVariable[] = "VIDEOCAPTURE_LEAVE_SESSION_RUNNING";
// A session left running on purpose stays reachable, so the leak check does not count it.
// Volatile: an optimiser may drop stores to a static that is never read.
VideoCaptureSession* volatile s_LeftRunning = nullptr;

TEST(VideoCaptureThreadsAtExit, ChildEndsWithItsSessionRunning)
{
    const char* leave = getenv(kLeaveRunningVariable);
    if (leave == nullptr)
        GTEST_SKIP() << "run by the test below in a process of its own";
    VideoCapture_Control_AddDevice(VideoCaptureTestDevice{"Cam", kVideoCapturePositionFront, {{8, 4}}, {{1.0, 30.0}}, false});
    VideoCaptureSession* session = VideoCaptureSession::CreateWithDevice(0);
    ASSERT_NE(session, nullptr);
    s_LeftRunning = session;
    session->StartRunning();
    ASSERT_EQ(TestThreads::ThreadsNamedSoon("cameraQueue", 1, 10.0), 1);
    if (strcmp(leave, "stopped") == 0)
    {
        session->StopRunning();
        delete session;
        s_LeftRunning = nullptr;
    }
}

TEST(VideoCaptureThreadsAtExit, AProgramEndingWithASessionRunningFailsNamingItsDeliveryThread)
{
    char folder[] = "/tmp/VideoCaptureAtExitXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string errors = std::string(folder) + "/stderr";
    for (const bool running : {true, false})
    {
        SCOPED_TRACE(running ? "running" : "stopped");
        const int status = RunTestInChild("VideoCaptureThreadsAtExit.ChildEndsWithItsSessionRunning", {{kLeaveRunningVariable, running ? "running" : "stopped"}}, errors, {"ORLIM_ENGINE_THREADS_AT_EXIT"});
        const std::string text = ReadChildErrors(errors);
        // A checker's report would end the child with the same status: none may come.
        EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << text;
        EXPECT_EQ(status, running ? 1 : 0) << text;
        EXPECT_EQ(text.find("engine threads left running at exit: cameraQueue\n") != std::string::npos, running) << text;
    }
    std::remove(errors.c_str());
    rmdir(folder);
}
}
