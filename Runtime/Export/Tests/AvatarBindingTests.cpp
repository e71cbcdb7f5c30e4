// The avatar, human trait, avatar builder, override controller and animator utility
// calls as scripts make them.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/HumanTrait.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Testing/HumanoidHierarchy.h"

namespace
{
// Drives the avatar, human trait, override controller and animator utility calls through named
// script cases and compares the single line of text each returns. AvatarCase is the shared way in:
// it takes the addresses or wrappers of the arguments and turns a null result into "<null>". There
// is no fixture, so the tests build their own objects and expect particular errors where a build
// should be refused. Several also look at native state or the captured log, because the returned
// text alone would not show it.
std::string AvatarCase(const char* name, void** arguments = nullptr, int count = 0)
{
    MonoObject* result = InvokeScriptCase("AvatarBindingCases", name, arguments, count);
    return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : std::string("<null>");
}

// %g drops trailing zeros, so -40.0f and 40.0f give "-40 40". The text has to match the script
// side's formatting character for character.
std::string Degrees(float minimum, float maximum)
{
    char text[64];
    snprintf(text, sizeof(text), "%g %g", minimum, maximum);
    return text;
}
}

TEST(AvatarBindings, TheHumanTablesHoldNinetyTwoMusclesAndFiftyFourBonesAndLimitsOutsideThemAreZero)
{
    // The required bone count is taken from the native table and follows it, while the other
    // numbers are fixed and must be edited if the tables change.
    EXPECT_EQ(AvatarCase("Tables"), "92 92 54 54 0 0 0 Hips|Right Little Distal|Right Little 3 Stretched " + std::to_string(HumanTrait::RequiredBoneCount()) +
                                        " True False 13");
    // The default range of a body muscle, a left and a right finger muscle, in degrees.
    for (int muscle : {0, 9, 52, 91})
    {
        int argument = muscle;
        void* arguments[] = {&argument};
        EXPECT_EQ(AvatarCase("MuscleDefaults", arguments, 1), Degrees(HumanTrait::GetMuscleDefaultMin(muscle), HumanTrait::GetMuscleDefaultMax(muscle)));
    }
    // The loop above only shows that script and native agree, which would hold even if both were
    // wrong. These two lines pin actual values, one for a body muscle and one for a finger.
    EXPECT_EQ(Degrees(HumanTrait::GetMuscleDefaultMin(0), HumanTrait::GetMuscleDefaultMax(0)), "-40 40") << "Spine Front-Back";
    EXPECT_EQ(Degrees(HumanTrait::GetMuscleDefaultMin(52), HumanTrait::GetMuscleDefaultMax(52)), "-20 20") << "Left Thumb 1 Stretched";
}

TEST(AvatarBindings, GenericBuildsFollowTheRootMotionNameAndAFailedBuildIsLoggedAndStillReturned)
{
    // The component names are a variable argument list, and the closing nullptr ends it.
    Orlim::GameObject& root = CreateGameObject("Root", "Transform", nullptr);
    CreateGameObject("Hips", "Transform", nullptr).QueryComponent<Transform>()->SetParent(root.QueryComponent<Transform>());
    BindingLogCapture log;
    // Only the build that names "Nowhere" as its root motion transform should log, and it should
    // do so once.
    ExpectLogged provoked1(LogType_Error, "AvatarBuilder 'Root': Cannot find root motion transform 'Nowhere'", 1);
    void* arguments[] = {Scripting::ScriptingWrapperFor(&root)};
    EXPECT_EQ(AvatarCase("GenericAvatars", arguments, 1), "True False True False False NullReferenceException:");
    const BindingLogEntry* error = log.Find("Cannot find root motion transform 'Nowhere'");
    ASSERT_NE(error, nullptr);
    // rfind from position 0 can match only at the start, so this requires the message to begin
    // with the game object's name.
    EXPECT_EQ(error->text.rfind("AvatarBuilder 'Root': ", 0), 0u) << error->text;
    // Hips is a child of the root and is destroyed with it.
    DestroyObjectHighLevel(&root, true);
}

TEST(AvatarBindings, AHumanDescriptionFromScriptsBuildsAHumanAndAnEmptyOneIsRefused)
{
    HumanoidHierarchy hero("Hero", false);
    BindingLogCapture log;
    // The described build passes without an error; the one without a bone mapping stops at the
    // required bone Hips.
    ExpectLogged provoked1(LogType_Error, "AvatarBuilder 'Hero': Required human bone 'Hips' not found", 1);
    void* arguments[] = {Scripting::ScriptingWrapperFor(hero.root)};
    EXPECT_EQ(AvatarCase("HumanAvatar", arguments, 1), "True True False");
    EXPECT_NE(log.Find("AvatarBuilder 'Hero': "), nullptr) << "the unmapped build names its game object";
}

TEST(AvatarBindings, OptimisingWithOrWithoutExposedNamesAndRestoringGoThroughTheAnimatorUtility)
{
    struct Case { bool withNames; const char* expected; };
    // The two results differ only in the third field, 0 without exposed names and 1 with them.
    const Case kCases[] = {
        {false, "True False 0 True 1 NullReferenceException:"},
        {true, "True False 1 True 1 NullReferenceException:"},
    };
    for (const Case& c : kCases)
    {
        Orlim::GameObject& root = CreateGameObject("Root", "Transform", "Animator", nullptr);
        Transform* hips = CreateGameObject("Hips", "Transform", nullptr).QueryComponent<Transform>();
        hips->SetParent(root.QueryComponent<Transform>());
        Transform* spine = CreateGameObject("Spine", "Transform", nullptr).QueryComponent<Transform>();
        // The chain is Root, Hips, Spine, Hand, which makes Hand the deepest transform.
        spine->SetParent(hips);
        CreateGameObject("Hand", "Transform", nullptr).QueryComponent<Transform>()->SetParent(spine);
        TestAvatar avatar;
        ASSERT_EQ("", AvatarBuilder::BuildAvatar(*avatar.avatar, root, HumanDescription(), AvatarBuilder::Options()));
        Animator* animator = root.QueryComponent<Animator>();
        animator->SetAvatar(avatar.avatar);
        // A local copy gives the call a non-const address, as the case itself is const.
        bool withNames = c.withNames;
        void* arguments[] = {Scripting::ScriptingWrapperFor(&root), &withNames};
        EXPECT_EQ(AvatarCase("Optimise", arguments, 2), c.expected) << c.withNames;
        // Hand can be found from the root only if the links down to it exist again after the
        // restore.
        EXPECT_NE(FindTransformWithName(root.QueryComponent<Transform>(), "Hand"), nullptr) << "rebuilt";
        // The animator lets go of the avatar before the local TestAvatar leaves scope at the end
        // of the iteration.
        animator->SetAvatar(nullptr);
        DestroyObjectHighLevel(&root, true);
    }
}

TEST(AvatarBindings, ANewOverrideControllerHasNoControllerAndEmptyClipArraysAndTakesNullClips)
{
    // Created by hand and not tied to a game object, so the test has to destroy the clip itself.
    AnimationClip* clip = static_cast<AnimationClip*>(Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    clip->Reset();
    clip->SetName("Walk");
    void* arguments[] = {Scripting::ScriptingWrapperFor(clip)};
    BindingLogCapture log;
    EXPECT_EQ(AvatarCase("OverrideController", arguments, 1), "True 0 0 0 True True");
    DestroySingleObject(clip);
}

TEST(AvatarBindings, ADestroyedAvatarRaisesTheEmptyNullReference)
{
    Avatar* avatar = static_cast<Avatar*>(Object::Produce(ClassID(Avatar), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    avatar->Reset();
    // The wrapper is taken while the avatar is alive, leaving a managed reference that is not null
    // but has no engine object behind it. A plain null would not exercise the same path.
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(avatar);
    DestroySingleObject(avatar);
    void* arguments[] = {wrapper};
    EXPECT_EQ(AvatarCase("DeadAvatar", arguments, 1), "NullReferenceException:");
}
