// Particle systems drawn by their renderers through a camera's culling and render loop
// on the headless legacy device, read back pixel by pixel.

#include <gtest/gtest.h>
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestScene.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/Tests/ParticleSystemTestWorld.h"
#include "Runtime/ParticlesLegacy/EllipsoidParticleEmitter.h"
#include "Runtime/ParticlesLegacy/ParticleRenderer.h"

using namespace RenderLoopTesting;

namespace
{
    // _Color times the vertex colour, so each particle shows its own colour.
    const char* const kVertexColorGLSLProgram =
        "!!GLSL\n"
        "varying vec4 v_Color;\n"
        "#ifdef VERTEX\n"
        "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_Color = gl_Color; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "uniform vec4 _Color;\n"
        "void main() { gl_FragColor = v_Color * _Color; }\n"
        "#endif\n";

    // Cull Off makes the quad visible whichever way it winds, and with no blend state the fragment
    // replaces the clear colour, so pixels can be compared for exact equality.
    std::string ParticleShader()
    {
        return std::string("Shader \"Test/Particle\" {\n"
                           "Properties { _Color (\"Color\", Color) = (1, 1, 1, 1) }\n"
                           "SubShader { Pass { Cull Off ZWrite Off\n"
                           "Program \"vp\" { SubProgram \"opengl \" { \"") +
               kVertexColorGLSLProgram + "\" } }\n} } }\n";
    }

    const ColorRGBAf kBlue(0, 0, 1, 1), kWhite(1, 1, 1, 1);
    // The clear colour and the two particle colours share no channel, so a pixel mixed from two of
    // them matches none of these.
    const Pixel kBluePixel = {0, 0, 255, 255}, kRedPixel = {255, 0, 0, 255}, kGreenPixel = {0, 255, 0, 255};

    // Fields not set here start from the empty initialiser. The remaining lifetime of 1 out of 2
    // far outlasts the single 0.02 frame the tests simulate, so the particle is still alive when
    // it is drawn.
    ParticleSystemParticle MakeParticle(const Vector3f& position, float size, ColorRGBA32 color)
    {
        ParticleSystemParticle p = {};
        p.position = position;
        p.axisOfRotation = Vector3f(0, 1, 0);
        p.size = size;
        p.color = color;
        p.randomSeed = 1;
        p.lifetime = 1.0f;
        p.startLifetime = 2.0f;
        return p;
    }

    // Joins a 32 by 32 render scene with a particle world. Tests place particles by hand, advance
    // the world, render through the camera and then read pixels, in that order.
    class ParticleDrawingTest : public SceneTest<32, 32>
    {
    protected:
        // The renderer the system brought, given the material.
        ParticleSystemRenderer& AddRenderer(ParticleSystem& system, Orlim::Material& material)
        {
            ParticleSystemRenderer* brought = system.GetGameObject().QueryComponent<ParticleSystemRenderer>();
            EXPECT_NE(brought, nullptr);
            ParticleSystemRenderer& renderer = *brought;
            renderer.SetMaterialCount(1);
            renderer.SetMaterial(&material, 0);
            return renderer;
        }

        // A system whose one red particle of size 1 sits at the origin, simulated one frame.
        void AddRedParticleAtTheOrigin(Orlim::Material& material)
        {
            // The particle is handed over before the frame runs, so that the frame's update
            // already includes it and the renderer has something to draw when the camera renders.
            ParticleSystem& system = m_World.MakeSystem(Vector3f(0, 0, 0));
            AddRenderer(system, material);
            const ParticleSystemParticle particle = MakeParticle(Vector3f(0, 0, 0), 1.0f, ColorRGBA32(255, 0, 0, 255));
            system.SetParticlesExternal(&particle, 1);
            m_World.Frame(0.02f);
        }

        // Being a member of the derived fixture, it is destroyed before the scene base that it was
        // built on top of.
        ParticleSystemTestWorld m_World;
    };
}
namespace
{
// Adds nothing of its own; it turns the fixture into a parameterised one, so each TEST_P body
// below runs once for each device in the instantiation.
class ParticleDrawingTestOnEachDevice : public OnEachHeadlessDevice<ParticleDrawingTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(ParticleDrawingTestOnEachDevice);
}


TEST_P(ParticleDrawingTestOnEachDevice, ARedBillboardAtTheViewCentreCoversItsSizeAndNothingElse)
{
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kBlue);
    // White as _Color leaves the vertex colour unchanged in the shader's product, so the
    // particle's own red reaches the target.
    Orlim::Material& material = NewMaterial(NewShader(ParticleShader()), kWhite);
    AddRedParticleAtTheOrigin(material);

    RenderFrame(camera);
    const std::vector<Pixel> pixels = ReadBack();
    EXPECT_EQ(At(pixels, 16, 16), kRedPixel) << "the particle at the view centre";
    EXPECT_EQ(At(pixels, 0, 0), kBluePixel) << "the clear colour in a corner";
    EXPECT_EQ(At(pixels, 31, 31), kBluePixel);
    // At 5 units with a 60 degree view one unit is about 5.5 pixels: the quad spans
    // about 13.2 to 18.8 on both axes.
    EXPECT_EQ(At(pixels, 14, 14), kRedPixel);
    // Pixel 18 has its centre at 18.5, just inside the edge at about 18.8, while columns 11 and 21
    // lie clearly outside. A quad of the wrong size or centre fails on one side or the other.
    EXPECT_EQ(At(pixels, 18, 18), kRedPixel);
    EXPECT_EQ(At(pixels, 11, 16), kBluePixel) << "left of the quad";
    EXPECT_EQ(At(pixels, 21, 16), kBluePixel) << "right of the quad";
    // The quad is symmetric about the centre row, so this check holds whether rows are counted
    // from the top or the bottom.
    EXPECT_EQ(At(pixels, 16, 21), kBluePixel) << "below or above the quad";
}

// Two simulation spaces meet in one renderer: the parent's particles need the parent's transform,
// while the child's are already in world space and must not be moved by it.
TEST_P(ParticleDrawingTestOnEachDevice, ChildSystemsWithoutARendererAreDrawnByTheirParentsRendererInLocalSpace)
{
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kBlue);
    Orlim::Material& material = NewMaterial(NewShader(ParticleShader()), kWhite);
    // The parent simulates in local space and stands 1.5 to the right.
    ParticleSystem& parent = m_World.MakeSystem(Vector3f(1.5f, 0, 0));
    parent.SetSimulationSpace(kSimLocal);
    AddRenderer(parent, material);
    ParticleSystem& child = m_World.MakeSystem(Vector3f(-1.5f, 0, 0));
    child.SetSimulationSpace(kSimWorld);
    // The renderer the child brought is taken off.
    DestroyObjectHighLevel(child.GetGameObject().QueryComponent<ParticleSystemRenderer>(), true);
    // If the child kept its own renderer, it would draw the green particle itself and the test
    // would prove nothing about the parent.
    ASSERT_EQ(child.GetGameObject().QueryComponent<ParticleSystemRenderer>(), nullptr);
    static_cast<Transform*>(child.GetGameObject().QueryComponentTransform())
        ->SetParent(static_cast<Transform*>(parent.GetGameObject().QueryComponentTransform()));
    // Red sits at the parent's local origin, so its world x is 1.5. Green is given directly in
    // world space at x = -1.5.
    const ParticleSystemParticle red = MakeParticle(Vector3f(0, 0, 0), 1.0f, ColorRGBA32(255, 0, 0, 255));
    const ParticleSystemParticle green = MakeParticle(Vector3f(-1.5f, 0, 0), 1.0f, ColorRGBA32(0, 255, 0, 255));
    parent.SetParticlesExternal(&red, 1);
    child.SetParticlesExternal(&green, 1);
    m_World.Frame(0.02f);
    // The second argument brings in the child systems: one particle from the parent and one from
    // the child.
    EXPECT_EQ(ParticleSystemRenderer::CalculateTotalParticleCount(parent, true), 2u);

    RenderFrame(camera);
    const std::vector<Pixel> pixels = ReadBack();
    // At about 5.5 pixels per unit, x = 1.5 lands near 16 + 8.3 = 24.3, and x = -1.5 near 7.7.
    EXPECT_EQ(At(pixels, 24, 16), kRedPixel) << "the parent's particle, at its transform";
    EXPECT_EQ(At(pixels, 8, 16), kGreenPixel) << "the child's world-space particle, drawn by the parent's renderer";
    // Applying the parent's transform to the green particle would put it at -1.5 + 1.5 = 0, right
    // on this pixel, so blue here shows that the spaces were kept apart.
    EXPECT_EQ(At(pixels, 16, 16), kBluePixel);
}

// Both particle systems share one material and one camera, so each must submit its own geometry
// without replacing the other's.
TEST_P(ParticleDrawingTestOnEachDevice, ABillboardSystemAndALegacyEmitterDrawSideBySideInOneScene)
{
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kBlue);
    Orlim::Material& material = NewMaterial(NewShader(ParticleShader()), kWhite);
    AddRedParticleAtTheOrigin(material);

    Orlim::GameObject& legacy = m_World.MakeObject(Vector3f(0, 0, 0));
    std::string error;
    EllipsoidParticleEmitter* emitter = static_cast<EllipsoidParticleEmitter*>(AddComponent(legacy, EllipsoidParticleEmitter::GetClassIDStatic(), nullptr, &error));
    ASSERT_NE(emitter, nullptr) << error;
    // Emission is switched off so that the one particle written below is the only one the emitter
    // contributes.
    emitter->SetEmit(false);
    ParticleRenderer* legacyRenderer = static_cast<ParticleRenderer*>(AddComponent(legacy, ParticleRenderer::GetClassIDStatic(), nullptr, &error));
    ASSERT_NE(legacyRenderer, nullptr) << error;
    legacyRenderer->SetMaterialCount(1);
    legacyRenderer->SetMaterial(&material, 0);
    const SimpleParticle green = {Vector3f(-1.5f, 0, 0), Vector3f::zero, 1.0f, 0.0f, 0.0f, 5.0f, 5.0f, ColorRGBAf(0, 1, 0, 1)};
    // The world's frame already ran when the red particle was added, before this emitter existed,
    // so the legacy systems are updated explicitly after the write and before rendering.
    emitter->WriteParticles(&green, 1);
    ParticleEmitter::UpdateAllParticleSystems();

    RenderFrame(camera);
    const std::vector<Pixel> pixels = ReadBack();
    EXPECT_EQ(At(pixels, 16, 16), kRedPixel) << "the billboard system's particle at the view centre";
    EXPECT_EQ(At(pixels, 8, 16), kGreenPixel) << "the legacy particle left of it";
    EXPECT_EQ(At(pixels, 0, 0), kBluePixel) << "the clear colour in a corner";
    // The mirror image of the legacy particle's place: a horizontal flip would put green here.
    EXPECT_EQ(At(pixels, 24, 16), kBluePixel);
}
