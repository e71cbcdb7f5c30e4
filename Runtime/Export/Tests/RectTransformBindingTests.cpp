// The rect transform calls as scripts make them, and the engine's request to the script
// side to re-drive a rect transform's layout.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/Graphics/RectTransform.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Testing/TestGameObjects.h"

namespace
{
class RectTransformBindings : public ::testing::Test
{
protected:
    // The object is built by hand, each part reset right after it is produced. The rect transform
    // is attached before the activation, so it is already in place when the game object becomes
    // active.
    void SetUp() override
    {
        m_GameObject = static_cast<Orlim::GameObject*>(Object::Produce(Orlim::GameObject::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_GameObject->Reset();
        m_GameObject->SetName("Rect");
        m_Rect = static_cast<UI::RectTransform*>(Object::Produce(UI::RectTransform::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Rect->Reset();
        m_GameObject->AddComponentInternal(m_Rect);
        m_GameObject->Activate();
    }
    // Takes the rect transform down with its game object, so a test must not destroy m_Rect
    // itself.
    void TearDown() override { DestroyGameObjectAndComponents(*m_GameObject); }

    Orlim::GameObject* m_GameObject = nullptr;
    UI::RectTransform* m_Rect = nullptr;
};
}

TEST_F(RectTransformBindings, NearlyEqualLayoutValuesAreNotStoredAndMoveNothing)
{
    void* arguments[] = { Scripting::ScriptingWrapperFor(m_Rect) };
    MonoObject* text = InvokeScriptCase("RectTransformBindingCases", "NearlyEqualSetsChangeNothing", arguments, 1);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ("True True True True True False True 3 -20 -10 40 20 True 0", scripting_cpp_string_for(reinterpret_cast<MonoString*>(text)));
    // Read from the engine object as well, so the 3 in the script's text is known to be the stored
    // value.
    EXPECT_FLOAT_EQ(3, m_Rect->GetAnchoredPosition().x);
}

TEST_F(RectTransformBindings, LoadingAndDeactivatingAskTheScriptSideToReapplyDrivenValues)
{
    // Listening starts after SetUp has activated the object, so only requests made from here on
    // are counted: one for the load and one for the deactivation, which makes 2. Stopping the
    // listener returns that count as a boxed int, hence the null check before it is unboxed.
    InvokeScriptCase("RectTransformBindingCases", "ListenForReapply", nullptr, 0);
    m_Rect->AwakeFromLoad(kDefaultAwakeFromLoad);
    m_Rect->Deactivate(Orlim::kNormalDeactivate);
    MonoObject* count = InvokeScriptCase("RectTransformBindingCases", "StopListeningForReapply", nullptr, 0);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(2, *static_cast<int*>(scripting_object_unbox(count)));
}
