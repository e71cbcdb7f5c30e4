// A sphere lit only by the scene's baked light probes or by its flat ambient light,
// drawn by a camera through the forward path on the headless legacy device and read back.

#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/AmbientProbeBaker.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestScene.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Tools/ProbeBaker/LightProbeBaker.h"

using namespace RenderLoopTesting;

namespace
{
    // The base pass shows the object's SH lighting at its normal (constant and linear bands).
    const char* const kSHGLSLProgram =
        "!!GLSL\n"
        "varying vec3 v_Normal;\n"
        "#ifdef VERTEX\n"
        "uniform mat4 _Object2World;\n"
        "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_Normal = (_Object2World * vec4(gl_Normal, 0.0)).xyz; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "uniform vec4 orlim_SHAr;\n"
        "uniform vec4 orlim_SHAg;\n"
        "uniform vec4 orlim_SHAb;\n"
        "void main() { vec4 n = vec4(normalize(v_Normal), 1.0);\n"
        "  gl_FragColor = vec4(dot(orlim_SHAr, n), dot(orlim_SHAg, n), dot(orlim_SHAb, n), 1.0); }\n"
        "#endif\n";

    // The pass writes the lighting constants straight to the colour, with no material colour or
    // texture involved. With n.w set to 1, each dot product adds the linear band in xyz to the
    // constant term in w, so uniform red light gives exactly (1, 0, 0).
    std::string SHShader()
    {
        return std::string("Shader \"Test/SH\" {\n"
                           "SubShader { Pass { Tags { \"LightMode\"=\"ForwardBase\" }\n"
                           "Program \"vp\" { SubProgram \"opengl \" { \"") + kSHGLSLProgram + "\" } }\n"
                           "} } }\n";
    }

    // Builds (rings + 1) * (segments + 1) vertices, since the first and last column of each ring
    // coincide at the seam. Both counts must be above zero because they are divisors, and the
    // vertex total must fit 16-bit indices; 12 by 16 gives 13 * 17 = 221.
    void FillSphere(Mesh& mesh, float radius, int rings, int segments)
    {
        std::vector<Vector3f> positions, normals;
        std::vector<uint16_t> indices;
        for (int r = 0; r <= rings; ++r)
            for (int s = 0; s <= segments; ++s)
            {
                // Theta runs from the +Y pole at r = 0 to the -Y pole at r = rings. The direction
                // n is of unit length, so it serves as the normal and, scaled by the radius, as
                // the position.
                const float theta = kPI * float(r) / float(rings), phi = 2.0f * kPI * float(s) / float(segments);
                const Vector3f n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
                positions.push_back(n * radius);
                normals.push_back(n);
            }
        for (int r = 0; r < rings; ++r)
            for (int s = 0; s < segments; ++s)
            {
                // Here a is a vertex and b the one below it on the next ring, one row of segments
                // + 1 further. With 16 segments, r = 1 and s = 2 give a = 19 and b = 36, and the
                // triangles 19, 36, 20 and 20, 36, 37. At the poles one triangle of each pair has
                // no area, which is harmless.
                const uint16_t a = uint16_t(r * (segments + 1) + s), b = uint16_t(a + segments + 1);
                const uint16_t quad[6] = { a, b, uint16_t(a + 1), uint16_t(a + 1), b, uint16_t(b + 1) };
                indices.insert(indices.end(), quad, quad + 6);
            }
        mesh.SetVertices(positions.data(), positions.size());
        mesh.SetNormals(normals.data(), normals.size());
        mesh.SetIndices(indices.data(), indices.size(), 0, kPrimitiveTriangles);
    }

    // Installs render and lightmap settings of its own as the current managers, so a test can
    // choose between two light sources: the probes, reached through the lightmap settings, and the
    // flat ambient colour of the render settings.
    class LightProbeRenderTest : public SceneTest<32, 32>
    {
    protected:
        void SetUp() override
        {
            SceneTest::SetUp();
            // Without a device none of the three objects is created, and TearDown makes the same
            // check before destroying them. A test must therefore test the device before using
            // these members.
            if (m_Device == nullptr)
                return;
            m_RenderSettings = Produce<RenderSettings>();
            m_RenderSettings->Reset();
            SetManagerPtrInContext(kRenderSettingsSlot, m_RenderSettings);
            m_LightmapSettings = Produce<LightmapSettings>();
            m_LightmapSettings->Reset();
            SetManagerPtrInContext(kLightmapSettingsSlot, m_LightmapSettings);
            // The probes are not a manager and have no slot; they stay unconnected until
            // BakeRedProbes hands them to the lightmap settings.
            m_Probes = Produce<LightProbes>();
        }
        void TearDown() override
        {
            if (m_Device != nullptr)
            {
                // Both slots are emptied before anything is destroyed, so no manager lookup can
                // return a dead object in between. The lightmap settings then go before the probes
                // they were given.
                SetManagerPtrInContext(kLightmapSettingsSlot, nullptr);
                SetManagerPtrInContext(kRenderSettingsSlot, nullptr);
                DestroySingleObject(m_LightmapSettings);
                DestroySingleObject(m_RenderSettings);
                DestroySingleObject(m_Probes);
            }
            SceneTest::TearDown();
        }

        // Eight probes around the origin, every one pure red ambient light.
        void BakeRedProbes(bool withCells)
        {
            std::vector<Vector3f> positions;
            std::vector<std::array<int, 4> > cells;
            MakeLightProbeBoxLayout(Vector3f(-3, -3, -3), Vector3f(3, 3, 3), positions, cells);
            LightProbes::LightProbeData data;
            // A failed assertion leaves this helper but not the calling test, which would go on
            // with no probes attached.
            ASSERT_TRUE(BakeLightProbeData(positions, cells, data));
            // Clears the cells but keeps the eight positions and their coefficients. Lookup by a
            // fixed index can then still succeed while interpolation has nothing to work in.
            if (!withCells)
                data.m_Tetrahedralization.Clear();
            m_Probes->SetLightProbeData(data);
            // One set of coefficients per probe position, so the count passed below matches the
            // probe data set just before it.
            std::vector<SphericalHarmonicsL2> red(positions.size());
            for (SphericalHarmonicsL2& probe : red)
            {
                // AddAmbientLight adds to what is there, so the coefficients have to start from
                // zero.
                probe.SetZero();
                probe.AddAmbientLight(ColorRGBAf(1, 0, 0, 1));
            }
            m_Probes->SetBakedCoefficients(red.data(), int(red.size()));
            m_LightmapSettings->SetLightProbes(m_Probes);
        }

        // The sphere sits at the origin, well inside the probe box that runs from -3 to 3, so a
        // lookup at its position falls in a cell. Seen from 5 units away its radius of 1 covers a
        // half-angle of about 11.5 degrees, leaving the view's corners to the background.
        MeshRenderer& AddSphere()
        {
            Mesh* mesh = Produce<Mesh>();
            mesh->Reset();
            FillSphere(*mesh, 1.0f, 12, 16);
            m_Assets.push_back(mesh);
            return AddMeshRenderer(Vector3f(0, 0, 0), *mesh, NewMaterial(NewShader(SHShader()), ColorRGBAf(1, 1, 1, 1)));
        }

        RenderSettings* m_RenderSettings = nullptr;
        LightmapSettings* m_LightmapSettings = nullptr;
        LightProbes* m_Probes = nullptr;
    };

    // Black, so that light seen at the centre pixel can come from the sphere alone; alpha 1 makes
    // the background read back as 255 in that channel.
    const ColorRGBAf kNoBackground(0, 0, 0, 1);
    const Pixel kProbeRedPixel = { 255, 0, 0, 255 };

    // The tolerance of 2 absorbs rounding: 0.25 * 255 is 63.75 and 0.5 * 255 is 127.5, which may
    // be stored as 127 or 128. Alpha is not compared.
    void ExpectPixelNear(const Pixel& pixel, int r, int g, int b, const char* what)
    {
        EXPECT_NEAR(int(pixel.r), r, 2) << what << ": " << pixel;
        EXPECT_NEAR(int(pixel.g), g, 2) << what << ": " << pixel;
        EXPECT_NEAR(int(pixel.b), b, 2) << what << ": " << pixel;
    }
}
namespace
{
class LightProbeRenderTestOnEachDevice : public OnEachHeadlessDevice<LightProbeRenderTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(LightProbeRenderTestOnEachDevice);
}


// The probes hold nothing but red and the flat ambient has no red at all, so the centre pixel
// shows which source was used and would also reveal a mixture of the two.
TEST_P(LightProbeRenderTestOnEachDevice, ASphereInsideRedProbesIsRedAndWithoutProbesTakesTheFlatAmbient)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    m_RenderSettings->SetAmbientMode(RenderSettings::kAmbientFlat);
    m_RenderSettings->SetAmbientSkyColor(ColorRGBAf(0, 0.25f, 0.5f, 1));
    BakeRedProbes(true);
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kNoBackground);
    MeshRenderer& sphere = AddSphere();

    // Usage 1 interpolates between probes, 2 takes the probe at a fixed index, and 0 turns probe
    // lighting off.
    sphere.SetLightProbeUsage(1);
    RenderFrame(camera);
    std::vector<Pixel> pixels = ReadBack();
    EXPECT_EQ(At(pixels, 16, 16), kProbeRedPixel) << "lit by the probes alone";
    EXPECT_EQ(At(pixels, 0, 0), Pixel({ 0, 0, 0, 255 })) << "the background around the sphere";
    EXPECT_GE(sphere.GetLightProbeIndex(), 0) << "the cell found is the next lookup's hint";

    // The probes stay attached to the lightmap settings, so the change to ambient comes from the
    // renderer's own usage setting.
    sphere.SetLightProbeUsage(0);
    RenderFrame(camera);
    pixels = ReadBack();
    ExpectPixelNear(At(pixels, 16, 16), 0, 64, 128, "the flat ambient colour");
}

// One sphere goes through four states in turn, each keeping what the previous one set, so the
// order of the steps matters.
TEST_P(LightProbeRenderTestOnEachDevice, WithoutCellsTheSphereKeepsTheAmbientButAFixedProbeThatGivesNothingLightsItWithNothing)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    m_RenderSettings->SetAmbientMode(RenderSettings::kAmbientFlat);
    m_RenderSettings->SetAmbientSkyColor(ColorRGBAf(0, 0.25f, 0.5f, 1));
    BakeRedProbes(false);
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kNoBackground);
    MeshRenderer& sphere = AddSphere();

    // Interpolation without cells is not probe lighting at all.
    sphere.SetLightProbeUsage(1);
    RenderFrame(camera);
    ExpectPixelNear(At(ReadBack(), 16, 16), 0, 64, 128, "no cells to interpolate in");

    // A fixed probe index that names no probe: the forward object is on the probes, which add nothing.
    sphere.SetLightProbeUsage(2);
    // The box layout has eight probes, so valid indices run from 0 to 7. An index of 100 must give
    // black and not fall back to the ambient colour, unlike the case without cells above.
    sphere.SetLightProbeIndex(100);
    RenderFrame(camera);
    ExpectPixelNear(At(ReadBack(), 16, 16), 0, 0, 0, "an index past the probes");

    // The usage is still 2; index 5 lies within the eight probes, and no cells are needed to read
    // it.
    sphere.SetLightProbeIndex(5);
    RenderFrame(camera);
    EXPECT_EQ(At(ReadBack(), 16, 16), kProbeRedPixel) << "a fixed probe that exists";

    // A baked lightmap takes the object off the probes.
    sphere.SetLightmapIndexInt(0, kStaticLightmap);
    // Usage 2 and the valid index 5 are still in force, so the ambient colour here shows that the
    // lightmap index takes precedence over them.
    RenderFrame(camera);
    ExpectPixelNear(At(ReadBack(), 16, 16), 0, 64, 128, "lightmapped");
}

namespace
{
    // A sky white above the horizon and black below it, drawn from the sky sphere's directions.
    const char* const kUpperSkyGLSLProgram =
        "!!GLSL\n"
        "varying vec3 v_Direction;\n"
        "#ifdef VERTEX\n"
        "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_Direction = gl_Vertex.xyz; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "void main() { gl_FragColor = vec4(vec3(v_Direction.y > 0.0 ? 1.0 : 0.0), 1.0); }\n"
        "#endif\n";

    // A background shader of one unculled pass running the program.
    std::string SkyShader(const char* name, const char* program)
    {
        // Culling is off so the faces are drawn whichever way they are wound, and depth writes are
        // off so the background cannot hide anything drawn later.
        return std::string("Shader \"") + name + "\" {\n"
               "SubShader { Tags { \"Queue\"=\"Background\" } Pass { Cull Off ZWrite Off\n"
               "Program \"vp\" { SubProgram \"opengl \" { \"" + program + "\" } }\n"
               "} } }\n";
    }
}

TEST_P(LightProbeRenderTestOnEachDevice, TheAmbientProbeBakedFromAWhiteSkyHasAConstantTermOfOne)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    // The render buffer manager has to exist before the first bake and is cleaned up at the end of
    // the test.
    InitRenderBufferManager();
    Orlim::Material& white = NewMaterial(NewShader(SolidShader("Test/WhiteSky", "ZWrite Off", "Tags { \"Queue\"=\"Background\" }")),
                                         ColorRGBAf(1, 1, 1, 1));
    SphericalHarmonicsL2 probe;
    ASSERT_TRUE(AmbientProbeBaker::BakeAmbientProbe(&white, kGammaColorSpace, probe));
    // The 27 coefficients are stored as nine per channel, so the constant terms of red, green and
    // blue are at 0, 9 and 18.
    for (int channel = 0; channel < 3; ++channel)
    {
        EXPECT_NEAR(probe.sh[channel * 9], 1.0f, 0.02f) << "constant term of channel " << channel;
        // A sky of one colour has no direction to it, so all eight higher coefficients of a
        // channel should vanish.
        for (int k = 1; k < 9; ++k)
            EXPECT_NEAR(probe.sh[channel * 9 + k], 0.0f, 0.02f) << "channel " << channel << " coefficient " << k;
    }

    Orlim::Material& upper = NewMaterial(NewShader(SkyShader("Test/UpperSky", kUpperSkyGLSLProgram)), ColorRGBAf(1, 1, 1, 1));
    // The same probe object is reused. The constant term of 0.5 expected next would not hold if
    // the white sky's 1.0 were kept or added to.
    ASSERT_TRUE(AmbientProbeBaker::BakeAmbientProbe(&upper, kGammaColorSpace, probe));
    EXPECT_NEAR(probe.sh[0], 0.5f, 0.03f) << "half the sky is lit";
    EXPECT_GT(probe.sh[1], 0.2f) << "the light comes from above";
    // Coefficients 2 and 3 are the other two linear terms; they cancel out because the sky is the
    // same all the way around the vertical axis.
    EXPECT_NEAR(probe.sh[2], 0.0f, 0.03f);
    EXPECT_NEAR(probe.sh[3], 0.0f, 0.03f);

    // The render settings re-bake their stored probes from their skybox in skybox mode.
    m_RenderSettings->SetSkyboxMaterial(&white);
    m_RenderSettings->SetAmbientMode(RenderSettings::kAmbientSkybox);
    // The skybox material and the mode must both be set before this call, as the bake takes its
    // sky from the settings and not from an argument.
    m_RenderSettings->CalculateAmbientProbeFromSkybox();
    EXPECT_NEAR(m_RenderSettings->GetAmbientProbe().sh[0], 1.0f, 0.02f);
    EXPECT_NEAR(m_RenderSettings->GetFinalAmbientProbe().sh[0], 1.0f, 0.02f);
    // Drops the settings' pointer to a material that belongs to the test.
    m_RenderSettings->SetSkyboxMaterial(nullptr);
    // The sky's vertex buffers belong to this test's device.
    SkyboxGenerator::ReleaseSkyboxVertexBuffers();
    CleanupRenderBufferManager();
}

namespace
{
    // A sky that shows the built-in light values it is drawn with: red the light colour,
    // green the light position's -z, blue its w.
    const char* const kLightValuesSkyGLSLProgram =
        "!!GLSL\n"
        "#ifdef VERTEX\n"
        "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "uniform vec4 _LightColor0;\n"
        "uniform vec4 _WorldSpaceLightPos0;\n"
        "void main() { gl_FragColor = vec4(_LightColor0.r, -_WorldSpaceLightPos0.z, _WorldSpaceLightPos0.w, 1.0); }\n"
        "#endif\n";
}

// The shader turns each light value into a colour channel, so the constant term of each channel
// reads back one value that was bound during the bake.
TEST_P(LightProbeRenderTestOnEachDevice, TheSkyIsBakedWithoutLightColourAndWithTheDefaultSunDirection)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    InitRenderBufferManager();
    // What a forward light drawn earlier in the frame left behind.
    m_Device->GetBuiltinParamValues().SetVectorParam(kShaderVecForwardLightColor, Vector4f(1, 1, 1, 1));
    // This sky depends on no direction, so each constant term equals the value the shader wrote to
    // that channel.
    Orlim::Material& sky = NewMaterial(NewShader(SkyShader("Test/LightValuesSky", kLightValuesSkyGLSLProgram)), ColorRGBAf(1, 1, 1, 1));
    SphericalHarmonicsL2 probe;
    ASSERT_TRUE(AmbientProbeBaker::BakeAmbientProbe(&sky, kGammaColorSpace, probe));
    // The light colour was set to 1 above, so a leftover value would show here as a constant term
    // near 1.
    EXPECT_NEAR(probe.sh[0], 0.0f, 0.02f) << "_LightColor0 is (0, 0, 0, 0) while the sky is baked";
    // The shader writes the negated z, so a direction with z = -1 arrives as +1 in green, whose
    // coefficients start at 9.
    EXPECT_NEAR(probe.sh[9], 1.0f, 0.02f) << "without a sun _WorldSpaceLightPos0 is (0, 0, -1, 0)";
    EXPECT_NEAR(probe.sh[18], 0.0f, 0.02f) << "a direction, w 0";
    SkyboxGenerator::ReleaseSkyboxVertexBuffers();
    CleanupRenderBufferManager();
}
