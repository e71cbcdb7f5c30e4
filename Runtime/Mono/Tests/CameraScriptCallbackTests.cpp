// The script-side camera callbacks, called by cameras rendered in the frame loop.
#include <gtest/gtest.h>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/Tests/ScriptFrameLoop.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"

namespace
{
    // Culling runs its jobs.
    class CameraScriptCallbacks : public ScriptFrameLoop
    {
    protected:
        void SetUp() override
        {
            CreateJobSystem();
            ScriptFrameLoop::SetUp();
        }
        void TearDown() override
        {
            ScriptFrameLoop::TearDown();
            DestroyJobSystem();
        }
        // A batch-mode frame draws nothing: the cameras render after it as a window's would.
        void RenderedFrame()
        {
            Frame();
            PlayerRender(false);
        }
    };
}

TEST_F(CameraScriptCallbacks, EachRenderCallsTheCameraClassCallbacksAfterTheEngineMessages)
{
    VezeVezozazuv& listener = MakeScript("CameraCallbackListener", "Listener");
    Orlim::GameObject& eye = CreateGameObject("Eye", "Transform", "Camera", nullptr);
    m_GameObjects.push_back(eye.GetInstanceID());
    AddScript(eye, "CameraMessageScript");

    RenderedFrame();
    EXPECT_EQ(TakeTrace(), "OnPreCull|onPreCull Eye|OnPreRender|onPreRender Eye|OnPostRender|onPostRender Eye");

    // Without script messages (a replacement-shader render) only culling tells anyone.
    Camera& camera = *eye.QueryComponent<Camera>();
    CullResults results;
    camera.Cull(results);
    camera.Render(results, *Techne::g_SharedPassContext, Camera::kRenderFlagNoScriptMessages);
    EXPECT_EQ(TakeTrace(), "OnPreCull|onPreCull Eye");

    listener.SetEnabled(false);
    RenderedFrame();
    EXPECT_EQ(TakeTrace(), "OnPreCull|OnPreRender|OnPostRender") << "no one listens on the script side";
}
