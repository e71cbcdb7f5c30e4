// Objects drawn without lights on the headless device: depth only through their shadow
// caster passes, and with a replacement shader chosen by their "RenderType".

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/ReplacementRenderLoop.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestScene.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/GraphicsHelper.h"

using namespace RenderLoopTesting;

namespace
{
    // A visible pass of its colour and a caster pass that writes black.
    std::string CastingShader(const char* name, const char* subShaderTags)
    {
        // Black tells the caster pass from the visible one, which fills with the material's
        // _Color. It uses no property, so a material cannot change it.
        const std::string black = std::string("!!GLSL\n#ifdef VERTEX\nvoid main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n#endif\n"
                                              "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0); }\n#endif\n");
        // The tags stand ahead of both passes and so apply to the whole sub-shader, not to one
        // pass.
        return std::string("Shader \"") + name + "\" { Properties { _Color (\"Color\", Color) = (1, 1, 1, 1) } SubShader { " + subShaderTags +
               " Pass { Cull Off Program \"vp\" { SubProgram \"opengl \" { \"" + kUniformColorGLSLProgram + "\" } } }\n"
               "Pass { Tags { \"LightMode\"=\"ShadowCaster\" } Cull Off Program \"vp\" { SubProgram \"opengl \" { \"" + black + "\" } } } } }\n";
    }

    // Red for "Opaque" objects, blue for "Cutout" ones.
    std::string ByRenderTypeShader()
    {
        // The colour is pasted into the program as a GLSL expression, so the result depends on the
        // sub-shader chosen and never on the material.
        const auto sub = [](const char* type, const char* color) {
            return std::string("SubShader { Tags { \"RenderType\"=\"") + type + "\" } Pass { Cull Off Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
                   "#ifdef VERTEX\nvoid main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n#endif\n"
                   "#ifdef FRAGMENT\nvoid main() { gl_FragColor = " + color + "; }\n#endif\n\" } } } }\n";
        };
        // Opaque has to stay first: the drawing without a tag expects the first sub-shader's red
        // for every square.
        return "Shader \"Test/ByRenderType\" {\n" + sub("Opaque", "vec4(1.0, 0.0, 0.0, 1.0)") + sub("Cutout", "vec4(0.0, 0.0, 1.0, 1.0)") + "}\n";
    }

    // White is also the clear colour, so a white square means nothing was drawn there. The
    // materials are green, which is none of these, so an object drawn with its own visible pass
    // fails every expectation.
    const Pixel kWhiteTexel = {255, 255, 255, 255}, kBlackTexel = {0, 0, 0, 255}, kRedTexel = {255, 0, 0, 255}, kBlueTexel = {0, 0, 255, 255};

    // FiveSquares builds the scene, DrawCulled runs one drawing function on its culled objects,
    // and Square reads the result at a square's centre. DrawCulled can run repeatedly on one
    // scene, as it culls and clears anew each time.
    class ReplacementRenderingTest : public PooledSceneTest<40, 8>
    {
    protected:
        // Five squares side by side along x, seen by a camera 5 in front; white behind them.
        Camera& FiveSquares(Orlim::Material* const materials[5])
        {
            Camera& camera = AddCamera(Vector3f(0, 0, -5), ColorRGBAf(1, 1, 1, 1));
            camera.SetOrthographic(true);
            // A half height of 1 puts 2 units on 8 pixels, 4 pixels a unit, and the 40-pixel width
            // spans x from -5 to 5. Square reads rely on this scale.
            camera.SetOrthographicSize(1.0f);
            Mesh& square = NewSquare(0.8f);
            for (int i = 0; i < 5; ++i)
                AddMeshRenderer(Vector3f(float(i * 2 - 4), 0, 0), square, *materials[i]);
            // DrawCulled does not go through RenderFrame, so the new renderers must be brought
            // into the scene here or culling would not find them.
            Renderer::UpdateAllRenderersInternal();
            return camera;
        }

        // The camera's culling, its set-up, a white clear, then one drawing.
        template<class Draw> std::vector<Pixel> DrawCulled(Camera& camera, Draw draw)
        {
            // The tests call the render functions themselves in place of Camera::Render, so the
            // current camera and its set-up are provided by hand.
            GetRenderManager().SetCurrentCamera(&camera);
            CullResults results;
            camera.Cull(results);
            camera.SetupRender(*Techne::g_SharedPassContext, Camera::kRenderFlagSetRenderTarget);
            // Cleared after the set-up has chosen the target. It also wipes what an earlier
            // DrawCulled in the same test left behind.
            GraphicsHelper::Clear(7, ColorRGBAf(1, 1, 1, 1), 1.0f, 0, *Techne::g_SharedPassContext);
            draw(results);
            // The results are a local that the drawing used by reference, so they are synced
            // before they go out of scope.
            SyncFenceCullResults(results);
            return ReadBack();
        }

        // Square i is centred at x = 2i - 4, which is pixel (2i - 4 + 5) * 4 = 8i + 4; for i = 3
        // that is 28. Row 4 is the middle of the 8.
        Pixel Square(const std::vector<Pixel>& pixels, int i) const { return At(pixels, 4 + i * 8, 4); }
    };
}
namespace
{
class ReplacementRenderingTestOnEachDevice : public OnEachHeadlessDevice<ReplacementRenderingTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(ReplacementRenderingTestOnEachDevice);
}


TEST_P(ReplacementRenderingTestOnEachDevice, TheDepthPassDrawsOpaqueCastersAndLeavesOutQueue2501AndNonCastingSubShaders)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    Shader& casting = NewShader(CastingShader("Test/Casting", ""));
    // The same two passes as the casting shader, so the tag alone accounts for square 2 staying
    // white.
    Shader& noCasting = NewShader(CastingShader("Test/NoCasting", "Tags { \"ForceNoShadowCasting\"=\"True\" }"));
    Shader& noCasterPass = NewShader(SolidShader("Test/NoCasterPass"));
    Orlim::Material* materials[5] = {&NewMaterial(casting, ColorRGBAf(0, 1, 0, 1)), &NewMaterial(casting, ColorRGBAf(0, 1, 0, 1)),
                                     &NewMaterial(noCasting, ColorRGBAf(0, 1, 0, 1)), &NewMaterial(noCasterPass, ColorRGBAf(0, 1, 0, 1)),
                                     &NewMaterial(casting, ColorRGBAf(0, 1, 0, 1))};
    // Squares 1 and 4 share the casting shader and differ in queue only, which pins the limit
    // between 2500 and 2501.
    materials[1]->SetCustomRenderQueue(2501);
    materials[4]->SetCustomRenderQueue(2500);
    Camera& camera = FiveSquares(materials);
    const std::vector<Pixel> pixels = DrawCulled(camera, [](CullResults& results) {
        RenderSceneDepthPass(results.nodes, results.shaderReplaceData, false, *Techne::g_SharedPassContext);
    });
    EXPECT_EQ(Square(pixels, 0), kBlackTexel) << "an opaque caster";
    EXPECT_EQ(Square(pixels, 1), kWhiteTexel) << "queue 2501 is never in the depth texture";
    EXPECT_EQ(Square(pixels, 2), kWhiteTexel) << "a sub-shader that forbids shadow casting";
    EXPECT_EQ(Square(pixels, 3), kWhiteTexel) << "a shader without a caster pass";
    EXPECT_EQ(Square(pixels, 4), kBlackTexel) << "queue 2500 is still opaque";
}

TEST_P(ReplacementRenderingTestOnEachDevice, AReplacementShaderDrawsEachObjectByItsRenderTypeOrTheMaterialsOverride)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    Shader& opaque = NewShader(SolidShader("Test/Opaque", "", "Tags { \"RenderType\"=\"Opaque\" }"));
    Shader& cutout = NewShader(SolidShader("Test/Cutout", "", "Tags { \"RenderType\"=\"Cutout\" }"));
    Shader& untagged = NewShader(SolidShader("Test/Untagged"));
    Shader& replacement = NewShader(ByRenderTypeShader());
    Orlim::Material* materials[5] = {&NewMaterial(opaque, ColorRGBAf(0, 1, 0, 1)), &NewMaterial(cutout, ColorRGBAf(0, 1, 0, 1)),
                                     &NewMaterial(untagged, ColorRGBAf(0, 1, 0, 1)), &NewMaterial(opaque, ColorRGBAf(0, 1, 0, 1)),
                                     &NewMaterial(untagged, ColorRGBAf(0, 1, 0, 1))};
    // Square 3 would be red by its shader's tag, and square 4 would be skipped like square 2. The
    // overrides turn them blue and red, so each result can only come from the material.
    materials[3]->SetOverrideTag("RenderType", "Cutout");
    materials[4]->SetOverrideTag("RenderType", "Opaque");
    Camera& camera = FiveSquares(materials);
    std::vector<Pixel> pixels = DrawCulled(camera, [&](CullResults& results) {
        RenderSceneShaderReplacement(results.nodes, &replacement, "RenderType", *Techne::g_SharedPassContext);
    });
    EXPECT_EQ(Square(pixels, 0), kRedTexel) << "RenderType Opaque";
    EXPECT_EQ(Square(pixels, 1), kBlueTexel) << "RenderType Cutout";
    EXPECT_EQ(Square(pixels, 2), kWhiteTexel) << "a shader without the tag is not drawn";
    EXPECT_EQ(Square(pixels, 3), kBlueTexel) << "the material's override, not its shader's Opaque";
    EXPECT_EQ(Square(pixels, 4), kRedTexel) << "an override on an untagged shader";

    // The same scene and materials again. Squares 1 and 3 were blue and square 2 undrawn, so red
    // on all five shows that neither tags nor overrides count here.
    pixels = DrawCulled(camera, [&](CullResults& results) {
        RenderSceneShaderReplacement(results.nodes, &replacement, "", *Techne::g_SharedPassContext);
    });
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Square(pixels, i), kRedTexel) << "with no tag every object draws with the first sub-shader: " << i;
}
