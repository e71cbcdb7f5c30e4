// Materials written by the serialized-file writer beside their shader and texture,
// loaded by the persistent manager and drawn with the pass they set up.
#include <cstring>
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Tests/Integration/ShaderDrawing/ShaderDrawingFixture.h"

using namespace ShaderDrawing;
using Orlim::Material;
using Techne::FastPropertyName;

namespace
{
    // The texture times _Color, over texture coordinates.
    const char* const kTexturedProgram =
        "!!GLSL\n"
        "varying vec2 v_UV;\n"
        "#ifdef VERTEX\n"
        "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_UV = gl_MultiTexCoord0.xy; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "uniform sampler2D _MainTex;\n"
        "uniform vec4 _Color;\n"
        "void main() { gl_FragColor = texture2D(_MainTex, v_UV) * _Color; }\n"
        "#endif\n";

    // The GLSL text sits inside the quoted string of the SubProgram: the first part opens the
    // quote and the last append closes it, so the program must hold no double quotes of its own.
    std::string TexturedShader()
    {
        return std::string("Shader \"Test/Textured\" {\n"
                           "Properties { _Color (\"Color\", Color) = (1, 1, 1, 1) _MainTex (\"Base\", 2D) = \"white\" {} }\n"
                           "SubShader { Pass { Cull Off ZTest Always\n"
                           "Program \"vp\" { SubProgram \"opengl \" { \"")
            .append(kTexturedProgram)
            .append("\" } }\n} } }\n");
    }

    class MaterialDrawingTest : public ShaderAssetDrawingTest
    {
    protected:
        // Objects go in list order and before the base tear-down, which deletes the device and the
        // persistent manager they were made with. Tests therefore put a material ahead of the
        // shader and textures it refers to.
        void TearDown() override
        {
            for (Object* object : m_Objects)
                DestroySingleObject(object);
            ShaderAssetDrawingTest::TearDown();
        }

        // Clears to opaque black first, so a draw that leaves the surface untouched reads back
        // black and matches none of the colours the tests expect. The pass must be set before
        // DrawUnitQuad, which only sends vertices and reads back.
        Pixel DrawWith(Material& material)
        {
            m_Device->Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
            // The subshader index is asked of the shader the material has at this moment. After
            // its shader is destroyed that is the default shader, so the index belongs to the
            // shader really drawn.
            material.SetPass(0, *Techne::g_SharedPassContext, material.GetShader()->GetActiveSubShaderIndex());
            const std::vector<Pixel> pixels = DrawUnitQuad(nullptr);
            for (const Pixel& p : pixels)
                EXPECT_EQ(p, pixels[0]) << "the quad covers the whole surface";
            return pixels[0];
        }

        // Objects the fixture destroys after the test. One that a test destroys itself must stay
        // out of this list, or it would be destroyed twice.
        std::vector<Object*> m_Objects;
    };
}
namespace
{
class MaterialDrawingTestOnEachDevice : public OnEachHeadlessDevice<MaterialDrawingTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(MaterialDrawingTestOnEachDevice);
}


// The inner block writes the three objects and destroys them, so what follows can be met only by
// what the file brings back.
TEST_P(MaterialDrawingTestOnEachDevice, AStoredMaterialLoadsWithItsShaderAndTextureAndDrawsWithItsColour)
{
    {
        Shader* shader = static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemShader, kObjectCreateRegisterLocked));
        ASSERT_TRUE(shader->SetScript(WithGLCorePrograms(TexturedShader())));
        Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        texture->Reset();
        ASSERT_TRUE(texture->InitTexture(1, 1, kTexFormatRGBA32, 0));
        const Pixel cyan = {0, 255, 255, 255};
        // One RGBA32 texel is four bytes, which fills the 1x1 image. This texture is written to
        // the file and not drawn, so it is not awoken here as the ones in the property block test
        // are.
        std::memcpy(texture->GetWritableImageData(), &cyan, 4);
        Material* material = Material::CreateMaterial(*shader, 0);
        material->SetName("Stored");
        material->SetColor(FastPropertyName("_Color"), ColorRGBAf(1, 1, 0, 1));
        material->SetTexture(FastPropertyName("_MainTex"), texture);

        const std::string path = m_Folder + "/material.asset";
        SerializedFileWriter writer(path);
        // The second argument is the object's id within the file. The load below asks for id 3,
        // the material, so these numbers and that one must agree.
        writer.AddObject(*shader, 1);
        writer.AddObject(*texture, 2);
        writer.AddObject(*material, 3);
        ASSERT_TRUE(writer.WriteToFile(path));
        // The material goes first because it refers to the other two.
        DestroySingleObject(material);
        DestroySingleObject(texture);
        DestroySingleObject(shader);
    }

    const std::string path = m_Folder + "/material.asset";
    // Only the material is asked for by id; its shader and texture have to arrive through the
    // references stored with it. The cast gives null if the object with that id is of another
    // type.
    Material* material = dynamic_cast<Material*>(m_Persistent->ReadObject(m_Persistent->GetInstanceIDFromPathAndFileID(path, 3), kAwakeFromLoadQueueMode));
    ASSERT_NE(material, nullptr);
    // Listed as soon as it is known to exist, so a later failed ASSERT, which leaves the test at
    // once, still gets it destroyed. The shader and texture follow it for the same reason.
    m_Objects.push_back(material);
    Shader* shader = material->GetShader();
    ASSERT_NE(shader, nullptr);
    m_Objects.push_back(shader);
    EXPECT_STREQ(shader->GetName(), "Test/Textured");
    Texture* texture = material->GetTexture(FastPropertyName("_MainTex"));
    ASSERT_NE(texture, nullptr);
    m_Objects.push_back(texture);
    EXPECT_STREQ(material->GetName(), "Stored");

    // Cyan texels times a yellow colour: only green is left.
    EXPECT_EQ(DrawWith(*material), kGreen);
    // Changed after a draw, so values kept from the yellow draw would show. Cyan (0, 1, 1) times
    // magenta (1, 0, 1) gives (0, 0, 1), blue.
    material->SetColor(FastPropertyName("_Color"), ColorRGBAf(1, 0, 1, 1));
    const Pixel kBlue = {0, 0, 255, 255};
    EXPECT_EQ(DrawWith(*material), kBlue) << "a changed value is drawn";
    // Clearing the slot must read back as null and not as the shader's "white" default. Nothing is
    // drawn in this state.
    material->SetTexture(FastPropertyName("_MainTex"), nullptr);
    EXPECT_EQ(material->GetTexture(FastPropertyName("_MainTex")), nullptr);
}

TEST_P(MaterialDrawingTestOnEachDevice, AMaterialWithoutAShaderDrawsWithTheErrorShader)
{
    // The default material is shared and outlives the test, so it is not put in m_Objects.
    Material& material = *Material::GetDefault();
    EXPECT_EQ(material.GetShader(), Shader::GetDefault());
    EXPECT_EQ(DrawWith(material), kMagenta);
}

TEST_P(MaterialDrawingTestOnEachDevice, APropertyBlockOverridesTheMaterialsTextureAndColourForTheNextDraw)
{
    Shader* shader = static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemShader, kObjectCreateRegisterLocked));
    m_Objects.push_back(shader);
    ASSERT_TRUE(shader->SetScript(WithGLCorePrograms(TexturedShader())));
    // Makes a 1x1 texture of one colour and lists it for tear-down. It uses EXPECT and not ASSERT
    // because ASSERT returns without a value, which a lambda returning a texture cannot do.
    auto newTexture = [&](const Pixel& texel) {
        Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Objects.push_back(texture);
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(1, 1, kTexFormatRGBA32, 0));
        std::memcpy(texture->GetWritableImageData(), &texel, 4);
        // Comes after the copy, so the texture awakes with its texel already in place.
        texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return texture;
    };
    Texture2D* cyan = newTexture({0, 255, 255, 255});
    Texture2D* white = newTexture({255, 255, 255, 255});
    Material* material = Material::CreateMaterial(*shader, 0);
    // Put at the front because the shader and both textures are already listed, and the material
    // has to be destroyed before them.
    m_Objects.insert(m_Objects.begin(), material);
    material->SetColor(FastPropertyName("_Color"), ColorRGBAf(1, 1, 0, 1));
    material->SetTexture(FastPropertyName("_MainTex"), cyan);

    // The two flags say which values the block carries; a value left out must come from the
    // material.
    struct Case { const char* name; bool texture, color; Pixel shown; };
    // The last case repeats the first after blocks have been used, so a block value that stuck to
    // the material or the device would show. With both values, white times magenta stays magenta.
    const Case kCases[] = {
        {"the material's values", false, false, kGreen},               // cyan times yellow
        {"the block's texture", true, false, {255, 255, 0, 255}},       // white times yellow
        {"the block's colour", false, true, {0, 0, 255, 255}},          // cyan times magenta
        {"both of the block's values", true, true, kMagenta},
        {"the material's values after a block", false, false, kGreen},
    };
    for (const Case& c : kCases)
    {
        // A fresh block for each case, so nothing carries over from the one before. With both
        // flags off it is still handed to the device, but empty.
        MaterialPropertyBlock block;
        if (c.texture)
            block.AddPropertyTexture(FastPropertyName("_MainTex"), kTexDim2D, white->GetTextureID());
        if (c.color)
            block.AddPropertyColor(FastPropertyName("_Color"), ColorRGBAf(1, 0, 1, 1));
        m_Device->Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        // The pass sets the material's values first and the block then overrides them for the draw
        // that follows. DrawWith cannot be used here, because it draws straight after setting the
        // pass.
        material->SetPass(0, *Techne::g_SharedPassContext, shader->GetActiveSubShaderIndex());
        m_Device->SetMaterialProperties(block);
        const std::vector<Pixel> pixels = DrawUnitQuad(nullptr);
        // The first and last pixels are opposite corners of the surface, a shorter check than the
        // one DrawWith makes.
        EXPECT_EQ(pixels[0], c.shown) << c.name;
        EXPECT_EQ(pixels[pixels.size() - 1], c.shown) << c.name;
    }
}

TEST_P(MaterialDrawingTestOnEachDevice, AMaterialWhoseShaderIsDestroyedDrawsWithTheErrorShaderFromTheNextFrame)
{
    // Not added to m_Objects, since the test destroys it itself.
    Shader* shader = static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemShader, kObjectCreateRegisterLocked));
    ASSERT_TRUE(shader->SetScript(WithGLCorePrograms(SolidShader("Test/Destroyed"))));
    Material* material = Material::CreateMaterial(*shader, 0);
    m_Objects.push_back(material);
    // Red differs from the shader's own default of green, so a red draw shows that the material's
    // value was used.
    material->SetColor(FastPropertyName("_Color"), ColorRGBAf(1, 0, 0, 1));
    // Drawn more than once, so the material keeps the pass it recorded.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(DrawWith(*material), kRed) << "frame " << frame;
    // As a script's Destroy does: the material lives on and names a shader that is gone.
    DestroySingleObject(shader);
    // The material answers with the default shader in place of the one that is gone. DrawWith
    // relies on this, as it calls through the returned pointer.
    EXPECT_EQ(material->GetShader(), Shader::GetDefault());
    // Repeated so that both the first draw after the destroy and the later ones, which may replay
    // a recorded pass, are checked. The red still stored in _Color must have no effect.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(DrawWith(*material), kMagenta) << "frame " << frame << " after the destroy";
}
