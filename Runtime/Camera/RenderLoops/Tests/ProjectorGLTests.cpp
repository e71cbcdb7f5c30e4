// Projectors on the headless device: the projected material lands on what the projector's
// frustum reaches, at its queue, and nowhere it was told not to.

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/Camera/Projector.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestScene.h"
#include "Runtime/Camera/RenderManager.h"

using namespace RenderLoopTesting;

namespace
{
    // Red where the projector's image falls (its texture coordinates inside [0, 1]).
    std::string ProjectedShader(const char* queue)
    {
        // The projector redraws the receiving geometry, hence the depth test that always passes
        // and no depth writes. The w check rejects points behind the projector, where the division
        // can still land inside the image: xy of (-1, -1) with w = -2 gives (0.5, 0.5).
        return std::string("Shader \"Test/Projected\" { SubShader { Tags { \"Queue\"=\"") + queue + "\" } Pass { ZTest Always ZWrite Off Cull Off\n"
               "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
               "varying vec4 v_Projected;\n"
               "#ifdef VERTEX\n"
               "uniform mat4 _Projector;\n"
               "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_Projected = _Projector * gl_Vertex; }\n"
               "#endif\n"
               "#ifdef FRAGMENT\n"
               "void main() {\n"
               "  vec2 uv = v_Projected.xy / v_Projected.w;\n"
               "  if (v_Projected.w <= 0.0 || uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) discard;\n"
               "  gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0);\n"
               "}\n"
               "#endif\n"
               "\" } } } } }\n";
    }

    // The blue background differs from both the wall and the projected red, so a wall that failed
    // to draw is not mistaken for an unlit one. The grey passed to projector materials has no
    // effect, since their shader writes a constant red.
    const ColorRGBAf kProjectorBackground(0, 0, 1, 1), kWallGrey(0.5f, 0.5f, 0.5f, 1);
    const Pixel kProjectedRed = {255, 0, 0, 255}, kProjectedGrey = {128, 128, 128, 255};

    class ProjectorTest : public SceneTest<32, 32>
    {
    protected:
        // The material may be null and is set before activation, so the projector already has its
        // queue's source when it becomes active.
        Projector& AddProjector(const Vector3f& position, Orlim::Material* material)
        {
            Orlim::GameObject& gameObject = NewGameObject(position);
            Projector* projector = Produce<Projector>();
            projector->Reset();
            gameObject.AddComponentInternal(projector);
            projector->SetMaterial(material);
            gameObject.Activate();
            projector->AwakeFromLoad(kDefaultAwakeFromLoad);
            return *projector;
        }

        // Searches the render manager's pairs of queue and renderable for this projector. A result
        // of -1 means it is not registered, which cannot be confused with the positive queues the
        // test expects.
        int QueueOf(const Projector& projector) const
        {
            for (const auto& entry : GetRenderManager().GetRenderables())
                if (entry.second == &projector)
                    return entry.first;
            return -1;
        }
    };
}
namespace
{
class ProjectorTestOnEachDevice : public OnEachHeadlessDevice<ProjectorTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(ProjectorTestOnEachDevice);
}


TEST_P(ProjectorTestOnEachDevice, TheGeometryQueueMovesPastTheOpaqueRangeAndParametersStayUsable)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    // The Geometry tag stands for queue 2000 and Transparent for 3000, one on each side of the
    // 2500 that ends the opaque range.
    Orlim::Material& geometry = NewMaterial(NewShader(ProjectedShader("Geometry")), kWallGrey);
    Orlim::Material& transparent = NewMaterial(NewShader(ProjectedShader("Transparent")), kWallGrey);
    Projector& projector = AddProjector(Vector3f(0, 0, 0), &geometry);
    // Drawn at 2000 the projector could come before the opaque objects it should land on; 2501 is
    // the first queue after them.
    EXPECT_EQ(QueueOf(projector), 2501) << "queue 2000 draws at 2501";
    // Changing the material of an active projector has to move its existing registration to the
    // new queue. Since 3000 is already past the opaque range, it is used unchanged.
    projector.SetMaterial(&transparent);
    EXPECT_EQ(QueueOf(projector), 3000);
    projector.SetMaterial(nullptr);
    EXPECT_EQ(QueueOf(projector), 2501) << "no material";
    projector.SetEnabled(false);
    EXPECT_EQ(QueueOf(projector), -1) << "a disabled projector leaves the render manager";

    struct Case { const char* name; std::function<void(Projector&)> change; float nearPlane, farPlane; };
    // The near plane wins over the far one: with near 5 and far 2, near stays at 5 and far is
    // pushed out to 5.01. A far plane equal to near gets the same gap of 0.01, which keeps the
    // frustum's depth above zero.
    const Case kCases[] = {
        {"perspective near 0", [](Projector& p) { p.SetNearClipPlane(0); }, 0.01f, 100.0f},
        {"far below near", [](Projector& p) { p.SetNearClipPlane(5); p.SetFarClipPlane(2); }, 5.0f, 5.01f},
        {"orthographic near equal to far", [](Projector& p) { p.SetOrthographic(true); p.SetNearClipPlane(3); p.SetFarClipPlane(3); }, 3.0f, 3.01f},
    };
    for (const Case& c : kCases)
    {
        // Each case starts from the defaults, which is also why the first one expects a far plane
        // of 100 that it never sets.
        projector.Reset();
        c.change(projector);
        EXPECT_FLOAT_EQ(projector.GetNearClipPlane(), c.nearPlane) << c.name;
        EXPECT_FLOAT_EQ(projector.GetFarClipPlane(), c.farPlane) << c.name;
    }
    projector.Reset();
    projector.SetFieldOfView(0);
    // Negative zero compares equal to zero but carries a sign, so this checks that the replacement
    // is positive and does not inherit that sign.
    projector.SetAspectRatio(-0.0f);
    EXPECT_FLOAT_EQ(projector.GetFieldOfView(), 1e-8f) << "a zero field of view becomes a small positive one";
    EXPECT_GT(projector.GetAspectRatio(), 0.0f);
}

// Each case changes one condition, draws a frame, checks a pixel inside the spot and one outside,
// and then restores the scene for the next case.
TEST_P(ProjectorTestOnEachDevice, TheImageFallsWithinTheFrustumAndNotOnIgnoredLayersShadersOrCameras)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kProjectorBackground);
    Shader& solid = NewShader(SolidShader("Test/Solid"));
    // Differs from the plain shader in its tag and name but draws the same grey, so swapping the
    // wall's material can affect nothing but the projection.
    Shader& ignoring = NewShader(SolidShader("Test/IgnoresProjectors", "", "Tags { \"IgnoreProjector\"=\"True\" }"));
    Orlim::Material& wallMaterial = NewMaterial(solid, kWallGrey);
    Orlim::Material& ignoringMaterial = NewMaterial(ignoring, kWallGrey);
    MeshRenderer& wall = AddMeshRenderer(Vector3f(0, 0, 0), NewSquare(3.0f), wallMaterial);
    // Looking along +Z from 3 in front of the wall: a 30-degree cone, a spot of radius 0.8.
    Projector& projector = AddProjector(Vector3f(0, 0, -3), &NewMaterial(NewShader(ProjectedShader("Geometry")), kWallGrey));
    projector.SetFieldOfView(30.0f);
    projector.SetFarClipPlane(10.0f);

    struct Case
    {
        const char* name;
        // The functions capture the test's locals by reference, so the cases must stay within this
        // scope. Each undo has to reverse everything its change did, or later cases would be drawn
        // with leftovers.
        std::function<void()> change, undo;
        Pixel centre;
    };
    Orlim::GameObject& wallObject = wall.GetGameObject();
    Orlim::GameObject& projectorObject = projector.GetGameObject();
    // The first case changes nothing and proves that the spot is visible at all; without it the
    // grey results below would say little. In the culling mask case the projector moves to layer 5
    // and the wall stays on layer 0, so the wall itself is still drawn.
    const Case kCases[] = {
        {"the spot in the middle of the wall", [] {}, [] {}, kProjectedRed},
        {"the wall on an ignored layer", [&] { wallObject.SetLayer(4); projector.SetIgnoreLayers(1u << 4); },
         [&] { wallObject.SetLayer(0); projector.SetIgnoreLayers(0); }, kProjectedGrey},
        {"the wall's shader ignores projectors", [&] { wall.SetMaterial(&ignoringMaterial, 0); }, [&] { wall.SetMaterial(&wallMaterial, 0); }, kProjectedGrey},
        {"the camera does not render the projector's layer", [&] { projectorObject.SetLayer(5); camera.SetCullingMask(~(1u << 5)); },
         [&] { projectorObject.SetLayer(0); camera.SetCullingMask(~0u); }, kProjectedGrey},
        {"a disabled projector", [&] { projector.SetEnabled(false); }, [&] { projector.SetEnabled(true); }, kProjectedGrey},
    };
    for (const Case& c : kCases)
    {
        c.change();
        RenderFrame(camera);
        const std::vector<Pixel> pixels = ReadBack();
        EXPECT_EQ(At(pixels, 16, 16), c.centre) << c.name;
        // Column 4 looks at the wall about 2 units left of centre, well outside the spot's radius
        // of 0.8. Red here would mean the image spills over, blue that the wall is missing.
        EXPECT_EQ(At(pixels, 4, 16), kProjectedGrey) << c.name << ": the wall outside the spot";
        // Reached even when a check fails, because EXPECT_EQ lets the test continue, so one
        // failing case does not disturb the next.
        c.undo();
    }
}
