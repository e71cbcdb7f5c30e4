// Adding script components runs the same checks as engine classes, with the script's
// own attributes: the components it requires first, at most one of a single-instance
// class, and no script whose class cannot run.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/Tests/ScriptFrameLoop.h"
#include "Runtime/Mono/VezeVezozazuv.h"

namespace
{
    // Gives each test a game object named Target and a registered MonoScript for each script class
    // it adds, on top of the frame loop's own set-up.
    class ScriptAddComponentTest : public ScriptFrameLoop
    {
    protected:
        void SetUp() override
        {
            ScriptFrameLoop::SetUp();
            // The order counts: m_Scripts[0] is RequiredHelper and m_Scripts[1] is NeedsHelper,
            // and the test of the unchecked add picks them by these positions.
            for (const char* name : { "RequiredHelper", "NeedsHelper", "NeedsHelperDerived", "NeedsAnyCollider", "SingleBase", "SingleDerived", "AbstractScript" })
                RegisterScript(name);
            target = &MakeGameObject("Target");
        }
        void TearDown() override
        {
            // The scripts made here belong to the fixture, which destroys them before the base
            // class takes its own state down.
            for (MonoScript* script : m_Scripts)
                DestroySingleObject(script);
            ScriptFrameLoop::TearDown();
        }

        void RegisterScript(const char* className)
        {
            MonoClass* klass = TestScriptClass(className);
            // A failed ASSERT leaves only this helper, so SetUp goes on with the next name; the
            // fatal failure still keeps the test body from running.
            ASSERT_NE(klass, nullptr) << className;
            MonoScript* script = static_cast<MonoScript*>(Object::Produce(MonoScript::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            script->SetName(className);
            script->InitializeAndRegisterScript(klass);
            script->Rebuild(klass);
            m_Scripts.push_back(script);
        }

        Orlim::Component* Add(const char* className, std::string& error)
        {
            // Cleared first, so that the text a test sees comes from this call and not from an
            // earlier one.
            error.clear();
            return AddComponent(*target, VezeVezozazuv::GetClassIDStatic(), TestScriptClass(className), &error);
        }

        // The class names of the game object's components, scripts by their script class.
        std::vector<std::string> Components() const
        {
            std::vector<std::string> names;
            for (int i = 0; i < target->GetComponentCount(); ++i)
            {
                Orlim::Component* component = target->GetComponentPtrAtIndex(i);
                // The cast gives null for an engine component such as Transform, which is then
                // listed by its engine class name.
                VezeVezozazuv* script = dynamic_cast<VezeVezozazuv*>(component);
                names.push_back(script != nullptr ? script->GetScriptClassName() : std::string(component->GetClassName()));
            }
            return names;
        }

        Orlim::GameObject* target = nullptr;
        std::vector<MonoScript*> m_Scripts;
    };
}

TEST_F(ScriptAddComponentTest, RequiredScriptsAreAddedFirstAndInheritedRequirementsCount)
{
    std::string error;
    // NeedsHelperDerived gets its requirement from its base class. The helper must therefore land
    // at index 1, ahead of the requested script at index 2.
    Orlim::Component* added = Add("NeedsHelperDerived", error);
    ASSERT_NE(added, nullptr) << error;
    EXPECT_EQ(Components(), (std::vector<std::string>{ "Transform", "RequiredHelper", "NeedsHelperDerived" }));
    EXPECT_NE(static_cast<VezeVezozazuv*>(added)->GetInstance(), nullptr) << "the requested one comes back, with its instance";

    // Already served: nothing is added twice.
    ASSERT_NE(Add("NeedsHelper", error), nullptr) << error;
    EXPECT_EQ(Components(), (std::vector<std::string>{ "Transform", "RequiredHelper", "NeedsHelperDerived", "NeedsHelper" }));

    // The helper may not go while two scripts need it.
    std::string reason;
    // Index 1 is RequiredHelper, and the reason lists both dependents in component order. Index 3,
    // checked below, is NeedsHelper, which no other component requires, so it may go.
    EXPECT_FALSE(CanRemoveComponent(*target->GetComponentPtrAtIndex(1), &reason));
    EXPECT_EQ(reason, "Can't remove RequiredHelper (Script) because NeedsHelperDerived (Script), NeedsHelper (Script) depends on it");
    EXPECT_TRUE(CanRemoveComponent(*target->GetComponentPtrAtIndex(3), &reason)) << reason;
}

TEST_F(ScriptAddComponentTest, ASingleInstanceClassRefusesASecondOfItselfOrOfADerivedClass)
{
    struct Case { const char* first; const char* second; const char* message; };
    // The limit works in both directions. In the last case the derived script is there first and
    // already counts as a SingleBase, so adding the base is refused, with a second line naming the
    // class that sets the limit.
    const Case kCases[] = {
        { "SingleBase", "SingleBase", "Can't add 'SingleBase' to Target because a 'SingleBase' is already added to the game object!" },
        { "SingleBase", "SingleDerived", "Can't add 'SingleDerived' to Target because a 'SingleBase' is already added to the game object!" },
        { "SingleDerived", "SingleBase",
          "Can't add 'SingleBase' to Target because a 'SingleDerived' is already added to the game object!\nA GameObject can only contain one 'SingleBase' component" },
    };
    for (const Case& c : kCases)
    {
        // Each case gets a fresh object, since a single-instance script left by the case before
        // would block the first add.
        target = &MakeGameObject("Target");
        std::string error;
        ASSERT_NE(Add(c.first, error), nullptr) << error;
        EXPECT_EQ(Add(c.second, error), nullptr) << c.second;
        EXPECT_EQ(error, c.message);
        // The two are the Transform and the first script.
        EXPECT_EQ(Components().size(), 2u) << "nothing was added";
    }
}

TEST_F(ScriptAddComponentTest, UnusableScriptsAndAbstractRequirementsAreRefusedWithTheirReasons)
{
    std::string error;
    EXPECT_EQ(Add("AbstractScript", error), nullptr);
    EXPECT_EQ(error, "Can't add script behaviour AbstractScript. The script class can't be abstract!");

    EXPECT_EQ(Add("NeedsAnyCollider", error), nullptr);
    const std::string prefix = "Adding component failed. Add required component of type ";
    // compare() stops at the end of a shorter error, so a short or empty text fails the check
    // instead of reading past its end.
    EXPECT_EQ(error.compare(0, prefix.size(), prefix), 0) << error;
    // Only the start, one choice and the ending are pinned down. Other collider types may join the
    // list in any order, as long as BoxCollider is followed by another choice.
    EXPECT_NE(error.find("'BoxCollider' or "), std::string::npos) << error;
    EXPECT_NE(error.find(" to the game object 'Target' first."), std::string::npos) << error;
    // Neither refusal may leave a half-added component behind.
    EXPECT_EQ(Components(), (std::vector<std::string>{ "Transform" }));
}

TEST_F(ScriptAddComponentTest, UncheckedAddTakesTheClassFromTheScriptOrTheScriptFromTheClass)
{
    std::string error;
    MonoScript* helper = m_Scripts[0];
    // Given the MonoScript, the call needs no class. Below it gets only the class and must find
    // the script registered for it, which is m_Scripts[1].
    Orlim::Component* byScript = AddComponentUnchecked(*target, VezeVezozazuv::GetClassIDStatic(), helper, &error);
    ASSERT_NE(byScript, nullptr) << error;
    EXPECT_EQ(static_cast<VezeVezozazuv*>(byScript)->GetScript().GetInstanceID(), helper->GetInstanceID());
    Orlim::Component* byClass = AddComponentUnchecked(*target, VezeVezozazuv::GetClassIDStatic(), TestScriptClass("NeedsHelper"), &error);
    ASSERT_NE(byClass, nullptr) << error;
    EXPECT_EQ(static_cast<VezeVezozazuv*>(byClass)->GetScript().GetInstanceID(), m_Scripts[1]->GetInstanceID());
    EXPECT_EQ(static_cast<VezeVezozazuv*>(byClass)->GetClass(), TestScriptClass("NeedsHelper"));
}
