/*
 * Checks how an animated property is turned into a compact binding key, how that key is bound to a
 * live object, and how values are then read and written through the bound curve.
 * CreateGenericBinding builds the key from path, class and attribute, BindGeneric resolves it
 * against a given transform and reports a value type or -1, and the Get and Set functions work on
 * the result. The path hash behind the keys is compared with zlib. The cache is shared by the
 * tests, so the custom binding registered in one of them is taken out again.
 */
#include <gtest/gtest.h>
#include <zlib.h>
#include <cstring>
#include <random>
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/GenericAnimationBindingCache.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/kinetra/generic/crc32.h"
#include "Runtime/kinetra/generic/valuearray.h"

using namespace OrlimEngine::Animation;

namespace
{
    // The reference value comes from zlib's own crc32, started at 0.
    uint32_t ZlibCRC(const void* data, size_t size) { return uint32_t(crc32(0, static_cast<const Bytef*>(data), uInt(size))); }

    // A root with a child named Hips that carries a camera. The destructor destroys the root
    // through the stored pointer, so a test must not destroy it itself.
    struct TwoLevels
    {
        Orlim::GameObject* root;
        Orlim::GameObject* child;
        TwoLevels()
        {
            // The component names are a variable argument list that ends at the nullptr.
            root = &CreateGameObject("Root", "Transform", nullptr);
            child = &CreateGameObject("Hips", "Transform", "Camera", nullptr);
            child->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>());
        }
        ~TwoLevels() { DestroyObjectHighLevel(root, true); }
        Transform& Root() { return *root->QueryComponent<Transform>(); }
        Transform& Child() { return *child->QueryComponent<Transform>(); }
    };
}

TEST(AnimationCRC32, EqualsZlibForEveryInputAndRunsIncrementally)
{
    struct Case { const char* text; uint32_t id; };
    // 0xCBF43926 is the well-known check value of CRC-32 for the digits 1 to 9.
    const Case kCases[] = { { "", 0u }, { "Hips/Spine", 0x8C21C2CEu }, { "123456789", 0xCBF43926u } };
    for (const Case& c : kCases)
        EXPECT_EQ(kinetra::ComputeCRC32(c.text), c.id) << c.text;

    // The fixed seed gives the same inputs on each run. Sizes go from 0 to 63, so empty input and
    // lengths that are no multiple of a word are within range.
    std::mt19937 random(7);
    for (int n = 0; n < 200; ++n)
    {
        uint8_t bytes[64];
        const size_t size = random() % sizeof(bytes);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = uint8_t(random());
        ASSERT_EQ(kinetra::ComputeCRC32(bytes, size), ZlibCRC(bytes, size)) << size;
    }

    // A path hashed name by name is the path hashed whole; the root's empty path stays 0.
    kinetra::crc32 root;
    EXPECT_EQ(root.checksum(), 0u);
    // The result has to equal the hash of "Hips/Spine", so a separator goes in between the two
    // names but none in front of the first one.
    const kinetra::crc32 spine = AppendPathToHash(AppendPathToHash(root, "Hips"), "Spine");
    EXPECT_EQ(spine.checksum(), 0x8C21C2CEu);
}

TEST(GenericBinding, StoresTwentyFourBytesAndReadsItsScriptBack)
{
    GenericBinding binding;
    binding.path = 0x01020304u;
    binding.attribute = 7;
    binding.classID = 114;
    binding.customType = 24;
    binding.isPPtrCurve = 1;
    const Bytes data = WriteStream<false>(binding);
    ASSERT_EQ(data.size(), 24u);
    // The small fields close the record: classID starts at byte 20, customType is byte 22 and
    // isPPtrCurve byte 23. Their values differ, so a changed field order would show here.
    EXPECT_EQ(data[20], 114);
    EXPECT_EQ(data[22], 24);
    EXPECT_EQ(data[23], 1);
    GenericBinding read;
    ASSERT_TRUE(ReadStream<false>(read, data));
    EXPECT_EQ(read.path, binding.path);
    EXPECT_EQ(read.attribute, 7u);
    EXPECT_EQ(read.classID, 114);
    EXPECT_EQ(read.customType, 24);
    EXPECT_EQ(read.isPPtrCurve, 1);
}

TEST(GenericAnimationBindingCache, BindsTheActiveStateOfAChildNeverOfTheRoot)
{
    GenericAnimationBindingCache* cache = GetGenericAnimationBindingCache();
    ASSERT_NE(cache, nullptr);
    TwoLevels scene;
    GenericBinding binding;
    // The key holds hashes and numbers, and the transform to bind to is passed separately to
    // BindGeneric.
    cache->CreateGenericBinding("Hips", ClassID(GameObject), PPtr<MonoScript>(), "m_IsActive", false, binding);
    BoundCurve bound;
    ASSERT_EQ(cache->BindGeneric(binding, scene.Child(), bound), kBindValueTypeBool);
    EXPECT_EQ(bound.bindType, kBindGameObjectActive);

    struct Case { float value; bool active; };
    // The object becomes active when the value lies more than 0.001 away from 0 on either side.
    // That is why -0.0011 switches it on while 0.001 and -0.001 leave it off. Reading back gives
    // exactly 1 or 0, not the number written.
    const Case kCases[] = { { 1.0f, true }, { 0.001f, false }, { -0.001f, false }, { -0.0011f, true }, { 0.0f, false } };
    for (const Case& c : kCases)
    {
        SetBoundCurveFloatValue(bound, c.value);
        EXPECT_EQ(scene.child->IsSelfActive(), c.active) << c.value;
        EXPECT_EQ(GetBoundCurveFloatValue(bound), c.active ? 1.0f : 0.0f);
    }

    GenericBinding rootBinding;
    cache->CreateGenericBinding("", ClassID(GameObject), PPtr<MonoScript>(), "m_IsActive", false, rootBinding);
    EXPECT_EQ(rootBinding.path, 0u);
    BoundCurve unbound;
    // The empty path hashes to 0, and the active state is refused for it, where the same attribute
    // on the child was bound.
    EXPECT_EQ(cache->BindGeneric(rootBinding, scene.Root(), unbound), -1);
}

TEST(GenericAnimationBindingCache, BindsComponentFloatsThroughTheClassTable)
{
    GenericAnimationBindingCache* cache = GetGenericAnimationBindingCache();
    TwoLevels scene;
    Camera* camera = scene.child->QueryComponent<Camera>();
    ASSERT_NE(camera, nullptr);

    GenericBinding nearPlane;
    cache->CreateGenericBinding("Hips", ClassID(Camera), PPtr<MonoScript>(), "near clip plane", false, nearPlane);
    BoundCurve bound;
    ASSERT_EQ(cache->BindGeneric(nearPlane, scene.Child(), bound), kBindValueTypeFloat);
    EXPECT_EQ(bound.targetObject, camera);
    // Setting returns whether the value changed, so the current one is read first to have a value
    // that must not count as a change.
    const float before = GetBoundCurveFloatValue(bound);
    EXPECT_FALSE(SetBoundCurveFloatValue(bound, before)) << "the same value is no change";
    EXPECT_TRUE(SetBoundCurveFloatValue(bound, 0.25f));
    EXPECT_EQ(camera->GetNear(), 0.25f);
    // A NaN is unequal to everything, itself included, so the comparison with the current value
    // can never find it the same.
    EXPECT_TRUE(SetBoundCurveFloatValue(bound, std::nanf(""))) << "a NaN always changes";

    // Integer fields, unknown fields and object curves on built-in fields stay unbound.
    struct Case { const char* attribute; bool pptr; };
    // The third attribute is the one that was bound as a float above; asking for it as an object
    // curve is what makes it fail.
    const Case kCases[] = { { "m_ClearFlags", false }, { "no such field", false }, { "near clip plane", true } };
    for (const Case& c : kCases)
    {
        GenericBinding binding;
        cache->CreateGenericBinding("Hips", ClassID(Camera), PPtr<MonoScript>(), c.attribute, c.pptr, binding);
        BoundCurve refused;
        const int result = c.pptr ? cache->BindPPtrGeneric(binding, scene.Child(), refused) : cache->BindGeneric(binding, scene.Child(), refused);
        EXPECT_EQ(result, -1) << c.attribute;
        // A refused binding must leave the curve marked unbound as well as return -1.
        EXPECT_EQ(refused.bindType, kUnbound) << c.attribute;
    }
    // No camera on the root.
    BoundCurve none;
    // The key was made for the path "Hips", but the transform passed in decides where the
    // component is looked for.
    EXPECT_EQ(cache->BindGeneric(nearPlane, scene.Root(), none), -1);
    EXPECT_NE(cache->GetClassTable(ClassID(Camera)), nullptr) << "built once, kept for the next binding";
}

TEST(GenericAnimationBindingCache, MuscleKeysAreNotBoundAndAnimatorKeysReportFloat)
{
    GenericAnimationBindingCache* cache = GetGenericAnimationBindingCache();
    TwoLevels scene;
    GenericBinding muscle;
    cache->CreateGenericBinding("", ClassID(Animator), PPtr<MonoScript>(), "Spine Front-Back", false, muscle);
    EXPECT_TRUE(IsMuscleBinding(muscle));
    EXPECT_GT(muscle.attribute, 13u);
    BoundCurve bound;
    // A muscle name on the Animator class gives a valid key, but there is no component field
    // behind it to bind to.
    EXPECT_EQ(cache->BindGeneric(muscle, scene.Root(), bound), -1);

    GenericBinding parameter;
    cache->CreateGenericBinding("", ClassID(Animator), PPtr<MonoScript>(), "Speed", false, parameter);
    EXPECT_EQ(parameter.customType, 0);
    // The root has no Animator component, yet the parameter key still reports a float: the answer
    // comes from the key's class and not from a component that was found.
    EXPECT_EQ(cache->BindGeneric(parameter, scene.Root(), bound), kBindValueTypeFloat);
}

TEST(GenericAnimationBindingCache, CustomBindingsAnswerForTheirClassAndItsSubclasses)
{
    // A minimal binding that stores the last float written. Its setters are const in the
    // interface, hence the mutable member. It accepts the one attribute "custom.value" and returns
    // false for others, which leaves the key to be made in another way.
    struct Recorder : IAnimationBinding
    {
        mutable float last = 0.0f;
        float GetFloatValue(const BoundCurve&) const override { return last; }
        void SetFloatValue(const BoundCurve&, float value) const override { last = value; }
        void SetPPtrValue(const BoundCurve&, int) const override {}
        int GetPPtrValue(const BoundCurve&) const override { return 0; }
        bool GenerateBinding(const std::string& attribute, bool, GenericBinding& binding) const override
        {
            if (attribute != "custom.value")
                return false;
            binding.attribute = 42;
            return true;
        }
        int BindValue(Object&, const GenericBinding&, BoundCurve&) const override { return kBindValueTypeFloat; }
    };
    Recorder recorder;
    GenericAnimationBindingCache* cache = GetGenericAnimationBindingCache();
    // Registered for Behaviour and then used with Camera, which shows that a subclass is covered
    // too. The number 22 becomes the key's customType and later the bindType of the bound curve.
    RegisterIAnimationBinding(ClassID(Behaviour), 22, &recorder);
    TwoLevels scene;
    GenericBinding binding;
    cache->CreateGenericBinding("Hips", ClassID(Camera), PPtr<MonoScript>(), "custom.value", false, binding);
    EXPECT_EQ(binding.customType, 22);
    EXPECT_EQ(binding.attribute, 42u);
    BoundCurve bound;
    ASSERT_EQ(cache->BindGeneric(binding, scene.Child(), bound), kBindValueTypeFloat);
    EXPECT_EQ(bound.bindType, 22);
    // False does not mean that the write was skipped: the value 3 has arrived in the recorder.
    EXPECT_FALSE(SetBoundCurveFloatValue(bound, 3.0f));
    EXPECT_EQ(recorder.last, 3.0f);
    // The registration was given the address of a local object, so it has to end while that object
    // is alive. The key made earlier still carries customType 22, and binding it now fails.
    UnregisterIAnimationBinding(22);
    EXPECT_EQ(cache->BindGeneric(binding, scene.Child(), bound), -1) << "an unregistered type binds nothing";
}

TEST(GenericAnimationBindingCache, TypeTreeNodesBindByTypeAndMetaFlags)
{
    struct Case { const char* type; uint32_t metaFlags; int bindType; };
    // A UInt8 counts as a bool just when flag 0x100 is set. Flag 0x800000 rules a field out
    // whatever its type, even together with 0x100.
    const Case kCases[] = {
        { "float", 0, kBindFloat }, { "bool", 0, kBindBool }, { "UInt8", 0x100, kBindBool }, { "UInt8", 0, kUnbound },
        { "int", 0, kUnbound }, { "float", 0x800000, kUnbound }, { "bool", 0x800000 | 0x100, kUnbound }, { "string", 0, kUnbound },
    };
    for (const Case& c : kCases)
    {
        TypeTree tree;
        TypeTreeIterator node = tree.AddChild(tree.Root());
        tree.AssignTypeString(node, c.type);
        tree.AssignNameString(node, "m_Value");
        tree.GetNode(node).m_MetaFlag = c.metaFlags;
        EXPECT_EQ(GetTypeTreeBindType(node), c.bindType) << c.type << " " << std::hex << c.metaFlags;
    }
}

TEST(AnimatorGenericWrites, AFloatThatChangesARectTransformMarksItsPositionChangedForTheLaterNotification)
{
    // The size of a rectangle whose anchors meet: its pivot, and so its local position, stays,
    // yet its children move; the notification the main thread sends after the writes covers it.
    GenericAnimationBindingCache* cache = GetGenericAnimationBindingCache();
    Orlim::GameObject& panel = CreateGameObject("Panel", "RectTransform", nullptr);
    Transform& rect = *panel.QueryComponent<Transform>();
    GenericBinding width;
    cache->CreateGenericBinding("", 224, PPtr<MonoScript>(), "m_SizeDelta.x", false, width);
    BoundCurve bound;
    ASSERT_EQ(cache->BindGeneric(width, rect, bound), kBindValueTypeFloat);
    // The remaining members are zeroed, so one float curve is all that the write has to handle.
    AnimatorGenericBindingConstant constant = {};
    constant.floatCurveCount = 1;
    constant.floatCurves = &bound;
    float value = GetBoundCurveFloatValue(bound);
    kinetra::ValueArray values;
    values.m_FloatCount = 1;
    // The array points at the local variable and does not need filling again: assigning to value
    // in the loop changes what the next write reads.
    values.m_FloatValues.Set(&value);

    struct Step { float width; bool marked; };
    // The steps copy the starting width now, before value is overwritten. Writing the same width
    // marks nothing, 50 more marks the position, and the repeat marks nothing again.
    const Step kSteps[] = {{value, false}, {value + 50.0f, true}, {value + 50.0f, false}};
    for (const Step& step : kSteps)
    {
        // Clears the marks of the previous step, and those from creating the panel, so that the
        // mask read below belongs to this write.
        rect.SendTransformChangedToModifiedTransforms();
        ASSERT_EQ(0, rect.GetPendingChangeMask());
        value = step.width;
        SetGenericFloatPropertyValues(constant, values);
        EXPECT_EQ(step.marked, (rect.GetPendingChangeMask() & kChangePosition) != 0) << step.width;
        EXPECT_FLOAT_EQ(step.width, GetBoundCurveFloatValue(bound));
    }
    DestroyObjectHighLevel(&panel, true);
}
