// Grab passes on the headless device: a scene is drawn, then objects whose shaders grab
// the screen and show the grab inverted; what is read back tells which picture each grabbed.

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestScene.h"

using namespace RenderLoopTesting;

namespace
{
    // A grab pass (into the name, or the shared grab without one), then a pass drawing the
    // grabbed picture inverted where the object covers the screen.
    std::string GrabInvertShader(const char* textureName)
    {
        const std::string sampler = textureName[0] != '\0' ? textureName : "_GrabTexture";
        const std::string grab = textureName[0] != '\0' ? std::string("GrabPass { \"") + textureName + "\" }\n" : "GrabPass { }\n";
        return std::string("Shader \"Test/GrabInvert\" {\nSubShader { Tags { \"Queue\"=\"Transparent\" }\n") + grab +
               "Pass { ZTest Always ZWrite Off Cull Off\n"
               "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
               "varying vec2 v_UV;\n"
               "#ifdef VERTEX\n"
               "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_UV = gl_Position.xy / gl_Position.w * 0.5 + 0.5; }\n"
               "#endif\n"
               "#ifdef FRAGMENT\n"
               "uniform sampler2D " + sampler + ";\n"
               "void main() { gl_FragColor = vec4(vec3(1.0) - texture2D(" + sampler + ", v_UV).rgb, 1.0); }\n"
               "#endif\n"
               "\" } } } } }\n";
    }

    class GrabPassTest : public PooledSceneTest<32, 32>
    {
    };
}
namespace
{
class GrabPassTestOnEachDevice : public OnEachHeadlessDevice<GrabPassTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(GrabPassTestOnEachDevice);
}


TEST_P(GrabPassTestOnEachDevice, AGrabPassShowsTheScreenDrawnBeforeItAndANamedGrabIsTakenOncePerRenderLoop)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    const Pixel red{255, 0, 0, 255}, blue{0, 0, 255, 255}, cyan{0, 255, 255, 255}, yellow{255, 255, 0, 255};
    struct Case
    {
        const char* textureName;
        int objects;
        Pixel left, right;
        const char* what;
    };
    const Case kCases[] = {
        {"", 1, cyan, yellow, "one unnamed grab inverts the scene"},
        {"", 2, red, blue, "each unnamed grab takes the screen anew: the second inverts the first's picture back"},
        {"_SceneGrab", 1, cyan, yellow, "a named grab publishes under its name"},
        {"_SceneGrab", 2, cyan, yellow, "the second named grab reuses the first's picture of the scene"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        Camera& camera = AddCamera(Vector3f(0, 0, 0), ColorRGBAf(0, 0, 1, 1));
        // The scene: red over the left half, the blue background on the right.
        Shader& solid = NewShader(SolidShader("Test/Solid"));
        AddMeshRenderer(Vector3f(-5, 0, 8), NewSquare(5), NewMaterial(solid, ColorRGBAf(1, 0, 0, 1)));
        Shader& grabbing = NewShader(GrabInvertShader(c.textureName));
        // A material each, so that the two are never drawn as one batch.
        for (int i = 0; i < c.objects; ++i)
            AddMeshRenderer(Vector3f(0, 0, 6.0f - float(i)), NewSquare(10), NewMaterial(grabbing, ColorRGBAf(1, 1, 1, 1)));

        RenderFrame(camera);
        const std::vector<Pixel> pixels = ReadBack();
        EXPECT_EQ(At(pixels, 8, 16), c.left);
        EXPECT_EQ(At(pixels, 24, 16), c.right);
        EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0) << "the grab textures went back to the pool with the render loop";

        for (Orlim::GameObject* gameObject : m_GameObjects)
            DestroyGameObjectAndComponents(*gameObject);
        m_GameObjects.clear();
        Renderer::UpdateAllRenderersInternal();
    }
}
