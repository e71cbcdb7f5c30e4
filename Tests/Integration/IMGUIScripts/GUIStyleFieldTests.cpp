// A script's GUIStyle fields go through their native style: every member, the
// backgrounds by reference, and null elements of a style array made anew on reading.
#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommandHandlers.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestUtilities.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"

namespace
{
    // The tests set and check members straight on the native GUIStyle behind a script object, so
    // what they compare does not pass through the script's own properties.
    typedef Converter_SimpleNativeClass<GUIStyle> StyleOf;

    // The class comes from the declared type of the holder's "style" field. The new object is only
    // returned, not stored: a caller that wants it transferred must assign it to a field itself.
    MonoObject* NewStyle(ScriptFields& holder)
    {
        return CreateScriptingObjectWithConstructor(FieldTypeOf(mono_class_get_field_from_name(holder.klass, "style")));
    }
}

TEST(GUIStyleFields, AStyleRoundTripsWithItsBackgroundsAndTheFieldsAroundIt)
{
    // Backgrounds are compared by instance ID alone, so the texture is given no size or pixels.
    Object* texture = Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    ScriptFields source = NewScript("GUIStyleHolder");
    MonoObject* style = NewStyle(source);
    GUIStyle* native = StyleOf::NativeOf(style);
    ASSERT_NE(native, nullptr) << "the wrapper's constructor makes its native style";
    native->m_Name = "button";
    // Only state 5 gets a background. State 0 keeps none, which lets the checks after reading tell
    // a reference in its own slot from one that landed in another.
    native->SetStyleState(5, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), static_cast<Texture2D*>(texture));
    native->m_Border.m_Left = 6;
    native->m_FixedHeight = 20.0f;
    native->m_WordWrap = true;
    native->m_StretchHeight = true;
    ObjectField(source.instance, "style") = style;
    // Element 0 is left null and element 1 is the same object as the "style" field, so one stream
    // covers a null element and a filled one.
    MonoArray* styles = NewScriptingArray(mono_object_get_class(style), 2);
    Scripting::SetScriptingArrayObjectElementImpl(styles, 1, style);
    ObjectField(source.instance, "styles") = reinterpret_cast<MonoObject*>(styles);
    const Bytes written = WriteStream<false>(source);

    ScriptFields read = NewScript("GUIStyleHolder");
    // The source's "after" is not set here, so the 7 expected below is what a new script already
    // holds. Clearing it means the 7 can only come from the stream.
    Field<int>(read.instance, "after") = 0;
    size_t end = 0;
    ASSERT_TRUE(ReadStream<false>(read, written, 0, &end));
    // Ending exactly at the stream's size shows that the read neither left bytes over nor ran past
    // them.
    EXPECT_EQ(end, written.size());
    EXPECT_EQ(Field<int>(read.instance, "before"), 3);
    EXPECT_EQ(Field<int>(read.instance, "after"), 7) << "the field after the styles is read from its own bytes";
    const GUIStyle* readStyle = StyleOf::NativeOf(ObjectField(read.instance, "style"));
    ASSERT_NE(readStyle, nullptr);
    EXPECT_EQ(readStyle->m_Name, "button");
    EXPECT_EQ(readStyle->GetState(5).m_Background.GetInstanceID(), texture->GetInstanceID());
    EXPECT_FLOAT_EQ(readStyle->GetState(5).m_TextColor.g, 0.5f);
    EXPECT_EQ(readStyle->GetState(0).m_Background.GetInstanceID(), 0);
    EXPECT_EQ(readStyle->m_Border.m_Left, 6);
    EXPECT_FLOAT_EQ(readStyle->m_FixedHeight, 20.0f);
    EXPECT_TRUE(readStyle->m_WordWrap);
    EXPECT_TRUE(readStyle->m_StretchHeight);

    MonoArray* readArray = reinterpret_cast<MonoArray*>(ObjectField(read.instance, "styles"));
    ASSERT_NE(readArray, nullptr);
    ASSERT_EQ(mono_array_length(readArray), 2u);
    const GUIStyle* first = StyleOf::NativeOf(Scripting::GetScriptingArrayObjectElementNoRefImpl(readArray, 0));
    ASSERT_NE(first, nullptr) << "a null element holds a new style after reading";
    EXPECT_EQ(first->m_Name, "");
    EXPECT_TRUE(first->m_RichText) << "a new style has its defaults";
    const GUIStyle* second = StyleOf::NativeOf(Scripting::GetScriptingArrayObjectElementNoRefImpl(readArray, 1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetState(5).m_Background.GetInstanceID(), texture->GetInstanceID());
    // Element 0 was null in the source and is a default style in "read", so equal bytes also mean
    // that a null element is written just as a new style is.
    EXPECT_EQ(Hex(WriteStream<false>(read)), Hex(written)) << "what was read writes the same bytes";
    DestroySingleObject(texture);
}

TEST(GUIStyleFields, AStyleFieldIsDescribedByTheStyleMembersInTheTypeTree)
{
    ScriptFields holder = NewScript("GUIStyleHolder");
    TypeTree tree;
    GenerateScriptTree(holder, tree);
    const TypeTreeIterator style = Child(tree.Root(), "style");
    ASSERT_FALSE(style.IsNull());
    for (const char* name : { "m_Name", "m_OnHover", "m_Overflow", "m_Font", "m_ContentOffset", "m_StretchHeight" })
        EXPECT_FALSE(Child(style, name).IsNull()) << name;
    // Finding the neighbouring fields directly under the root shows that the style's members stay
    // nested in its own node.
    EXPECT_FALSE(Child(tree.Root(), "styles").IsNull());
    EXPECT_FALSE(Child(tree.Root(), "after").IsNull());
}

namespace
{
    // Logs the calls in order and hands each ID back unchanged, so remapping leaves the references
    // as they were and the log can be checked by position.
    class RecordingFunctor : public PPtrRemapFunctor
    {
    public:
        std::vector<std::pair<int, int> > calls;
        int GenerateInstanceID(int instanceID, int metaFlags) override
        {
            calls.push_back({ instanceID, metaFlags });
            return instanceID;
        }
    };
}

TEST(GUIStyleFields, RemappingPassesTheNineReferencesAndFillsANullStyleField)
{
    Object* texture = Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    Object* font = Object::Produce(GUIStyle::Font::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    // The same expectations hold whether or not the remap writes IDs back.
    for (bool readBack : { false, true })
    {
        ScriptFields holder = NewScript("GUIStyleHolder");
        MonoObject* style = NewStyle(holder);
        StyleOf::NativeOf(style)->SetStyleState(1, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), static_cast<Texture2D*>(texture));
        StyleOf::NativeOf(style)->m_Font = PPtr<GUIStyle::Font>(font->GetInstanceID());
        ObjectField(holder.instance, "style") = style;
        RecordingFunctor functor;
        RemapPPtrTransfer remap(0, readBack);
        remap.SetGenerateIDFunctor(&functor);
        holder.Transfer(remap);
        ASSERT_EQ(functor.calls.size(), 9u) << readBack;
        for (size_t i = 0; i < functor.calls.size(); ++i)
        {
            // The backgrounds come first in state order and the font last: the texture set on
            // state 1 is call 1, the font is call 8, and the seven unset references pass 0.
            const int expected = i == 1 ? texture->GetInstanceID() : i == 8 ? font->GetInstanceID() : 0;
            EXPECT_EQ(functor.calls[i].first, expected) << readBack << " call " << i;
            // The colours' own value flag may ride along; the collector's follow flag never does.
            EXPECT_EQ(functor.calls[i].second & 0x840, 0x800) << readBack << " call " << i;
        }

        // A style field that is null is passed as a new style and holds one afterwards.
        ScriptFields empty = NewScript("GUIStyleHolder");
        RecordingFunctor emptyFunctor;
        RemapPPtrTransfer emptyRemap(0, readBack);
        emptyRemap.SetGenerateIDFunctor(&emptyFunctor);
        empty.Transfer(emptyRemap);
        EXPECT_EQ(emptyFunctor.calls.size(), 9u) << readBack;
        // Fetched only after the transfer, since the field is null until then.
        const GUIStyle* filled = StyleOf::NativeOf(ObjectField(empty.instance, "style"));
        ASSERT_NE(filled, nullptr) << readBack << ": the null field holds a new style";
        EXPECT_TRUE(filled->m_RichText) << "with a new style's defaults";
        EXPECT_EQ(filled->m_Font.GetInstanceID(), 0);
    }
    // Destroyed after the loop because both passes use these objects' IDs.
    DestroySingleObject(font);
    DestroySingleObject(texture);
}
