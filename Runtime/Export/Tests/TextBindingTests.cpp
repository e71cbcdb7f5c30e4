// The text module's calls as scripts make them: GUI texts, text meshes, fonts and the
// script text generator, over a font of measured glyphs and an installed face.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/GUIText.h"
#include "Runtime/TextRendering/TextMesh.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"

using TextRendering::Font;
using TextRendering::GUIText;
using TextRendering::TextMesh;
using TextRendering::TextMeshGenerator;

namespace
{
// Each test gets a font with fixed glyphs, a material for it, and one game object that carries
// both text components. The numbers expected in the tests follow from what SetUp stores.
class TextBindings : public ::testing::Test
{
protected:
    // The order matters: the font has its glyphs and material before the text mesh is given the
    // font.
    void SetUp() override
    {
        m_Font = static_cast<Font*>(Object::Produce(Font::GetClassIDStatic(), 0, kMemFont, kObjectCreateRegisterLocked));
        m_Font->Reset();
        m_Font->SetName("Measured");
        m_Font->SetFontSize(10);
        m_Font->SetLineSpacing(12);
        m_Font->SetAscent(8.5f);
        // Codes 32 to 126 make 95 glyphs, all of the same width. FontCalls begins with this count,
        // then shows the ascent of 8.5 as 8, the line spacing of 12 and the size of 10.
        for (unsigned c = 32; c < 127; ++c)
        {
            Font::CharacterInfo info;
            info.index = c;
            info.width = 10;
            info.vert = Rectf(1, 0, 8, -10);
            info.uv = Rectf(0, 0, 0.1f, 0.1f);
            m_Font->GetCharacterRects().push_back(info);
        }
        // The records were pushed straight into the font's list, so its cache is built after the
        // last of them.
        m_Font->CacheRects();
        m_Material = static_cast<Orlim::Material*>(Object::Produce(Orlim::Material::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Material->Reset();
        m_Font->SetMaterial(m_Material);
        m_GameObject = &CreateGameObject("Texts", "Transform", nullptr);
        m_Text = static_cast<GUIText*>(AddComponent(*m_GameObject, "GUIText"));
        m_Mesh = static_cast<TextMesh*>(AddComponent(*m_GameObject, "TextMesh"));
        m_Mesh->SetFont(m_Font);
        // Empties the generator cache after the set-up, so a test's generator count does not
        // include what the set-up asked for.
        TextMeshGenerator::Flush();
    }

    // Goes from users to what they use: cached generators, the game object with its components,
    // objects made during the test, and last the material and the font.
    void TearDown() override
    {
        TextMeshGenerator::Flush();
        DestroyObjectHighLevel(m_GameObject, true);
        // Looking up by ID skips an object that has already gone, where a stored pointer would
        // dangle.
        for (int instanceID : m_Made)
            if (Object* object = Object::IDToPointer(instanceID))
                DestroySingleObject(object);
        DestroySingleObject(m_Material);
        DestroySingleObject(m_Font);
    }

    static std::string Text(MonoObject* result) { return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : "<null>"; }
    static MonoObject* Wrap(Object* object) { return Scripting::ScriptingWrapperFor(object); }
    // Runs a method of the script class for these tests and turns its result into text. The count
    // must match the length of the arguments array.
    std::string Call(const char* method, void** arguments, int count) { return Text(InvokeScriptCase("TextBindingCases", method, arguments, count)); }

    Font* m_Font = nullptr;
    Orlim::Material* m_Material = nullptr;
    Orlim::GameObject* m_GameObject = nullptr;
    GUIText* m_Text = nullptr;
    TextMesh* m_Mesh = nullptr;
    // Instance IDs of objects that a test caused to be made and that the fixture must clean up.
    std::vector<int> m_Made;
};
}

TEST_F(TextBindings, GUITextFieldsAreStoredAsTheComponentKeepsThemWithColoursAsBytes)
{
    void* arguments[] = {Wrap(m_Text)};
    EXPECT_EQ(Call("GUITextFields", arguments, 1), std::string("Score|1|LowerRight|1.5|8|30|Bold|False|255,0,128,255|True|3,-4"))
        << "alignment 65537 keeps its low 16 bits";
    EXPECT_EQ(m_Text->m_Color, ColorRGBA32(255, 0, 128, 255));
    // 65537 is 65536 + 1, so its low 16 bits hold 1.
    EXPECT_EQ(m_Text->m_Alignment, 1);
    EXPECT_EQ(m_Text->m_PixelOffset, Vector2f(3, -4));
    EXPECT_EQ(m_Text->m_Text, "Score");
}

TEST_F(TextBindings, ReadingAGUITextsMaterialGivesItItsOwnInstanceOnceAndFontsAreReferences)
{
    m_Text->SetFont(m_Font);
    void* arguments[] = {Wrap(m_Text)};
    EXPECT_EQ(Call("GUITextMaterial", arguments, 1), "material|True|Measured");
    // The native side is asked after the script's read, which is what gave the component its copy.
    Orlim::Material* own = m_Text->GetMaterialPPtr();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, m_Material) << "the font's material was copied for the component";
    // Recorded so that TearDown removes the copy if it outlives the game object.
    m_Made.push_back(own->GetInstanceID());

    void* fontArguments[] = {Wrap(m_Text), Wrap(m_Font)};
    EXPECT_EQ(Call("GUITextFont", fontArguments, 2), "Measured|True");
}

TEST_F(TextBindings, TextMeshSettersGoThroughTheComponentAndAnUnchangedValueBuildsNothing)
{
    void* arguments[] = {Wrap(m_Mesh)};
    EXPECT_EQ(Call("TextMeshFields", arguments, 1), "1|MiddleCenter|255,0,128,255|2|-1|12|False");
    EXPECT_EQ(m_Mesh->GetColor(), ColorRGBA32(255, 0, 128, 255));

    void* text[] = {Wrap(m_Mesh), TestString("Hello")};
    EXPECT_EQ(Call("TextMeshText", text, 2), "Hello");
    // Vertices exist right after the script call, with no frame in between.
    EXPECT_GT(m_Mesh->GetMesh()->GetVertexCount(), 0u);
    // The same values again ask the cache for nothing.
    TextMeshGenerator::Flush();
    // The text is the one already set. With the cache just flushed, any rebuild would leave a
    // generator behind and be counted below.
    EXPECT_EQ(Call("TextMeshText", text, 2), "Hello");
    int same = 1;
    // An int is passed as the address of its value, while an object is passed as the wrapper
    // itself.
    void* alignment[] = {Wrap(m_Mesh), &same};
    EXPECT_EQ(Call("TextMeshAlignment", alignment, 2), "set");
    EXPECT_EQ(TextMeshGenerator::GetGeneratorCount(), 0u);
    int other = 2;
    void* changed[] = {Wrap(m_Mesh), &other};
    EXPECT_EQ(Call("TextMeshAlignment", changed, 2), "set");
    // Alignment 2 differs from the stored 1, so exactly one generator is asked for. This also
    // shows that the 0 above was not just a counter that never moves.
    EXPECT_EQ(TextMeshGenerator::GetGeneratorCount(), 1u);
}

TEST_F(TextBindings, FontCallsCopyGlyphRecordsAndRefuseNamesOfAStaticFont)
{
    BindingLogCapture log;
    ExpectLogged provoked1(LogType_Error, "Font.names can only be set for dynamic fonts.", 1);
    void* arguments[] = {Wrap(m_Font)};
    EXPECT_EQ(Call("FontCalls", arguments, 1), "95:8:12:10:False|True:97:10:8:8|False:77|set|1:65:7:True:8|0|False");
    EXPECT_NE(log.Find("Font.names can only be set for dynamic fonts."), nullptr);
    // The list that SetUp filled with 95 records is empty on the native side too, so the script's
    // last assignment reached the font.
    EXPECT_TRUE(m_Font->GetCharacterRects().empty());
}

TEST_F(TextBindings, ADynamicFontMadeByScriptRendersWhatItIsAskedFor)
{
    void* arguments[] = {TestString("DejaVu Sans")};
    EXPECT_EQ(Call("DynamicFont", arguments, 1), "True|18|True:18:True|0|True");
}

TEST_F(TextBindings, TheTextGeneratorFillsListsAndArraysAndRefusesNullListsAndDisposedGenerators)
{
    bool bestFit = false;
    // The tags count as characters: 11 + 1 + 8 + 1 = 21. One more record for the end makes 22, and
    // four vertices for each give 88.
    void* arguments[] = {Wrap(m_Font), TestString("<color=red>a</color>b"), &bestFit};
    // 21 characters: 88 vertices, 22 character records, one line of 12.
    EXPECT_EQ(Call("Generate", arguments, 3), "True|88:88:88|22:22|1:1:12|100.0001x50.0001|10|255,0|0|NullReferenceException:GetRef");
    void* lists[] = {Wrap(m_Font)};
    // The first part covers the lists being filled, the second a null list, which raises with its
    // own message.
    EXPECT_EQ(Call("Lists", lists, 1), "1:True:True|ArgumentException:The results list cannot be null");
}
