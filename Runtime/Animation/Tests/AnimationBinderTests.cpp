/*
 * Checks how a curve key, made of a path, a class id and an attribute name, is hashed, looked up,
 * bound to a live object and written through. Each key here has CalculateHash called before it is
 * inserted, found or bound. BindCurve and BindCurves resolve keys below a root transform into
 * records holding a target and a bindType, and SetFloatValue then writes through such a record. A
 * bindType of 0 stands for an unbound record.
 */
#include <gtest/gtest.h>
#include "Runtime/Animation/AnimationBinder.h"
#include "Runtime/Animation/Tests/LegacyAnimationFixture.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Testing/BlendShapeChannels.h"
#include "Runtime/Shaders/FastPropertyName.h"

using namespace LegacyAnimationFixture;

// The expected hash is the path's ELF hash xor 4 xor the attribute's, raised to 2 when it falls
// below that. For "ab" the attribute hash is (97 << 4) + 98 = 1650, and xor 4 gives 1654. The
// bytes 4 and 5 give 0 and 1 after the xor, so both must come out as 2.
TEST(AnimationBinderKeys, HashIsElfOfPathWithFourXorElfOfAttributeAndNeverBelowTwo)
{
    struct Case { const char* path; const char* attribute; uint32_t expected; };
    const Case kCases[] = {
        { "", "", 4u },
        { "a", "", 97u ^ 4u },
        { "", "ab", ((97u << 4) + 98u) ^ 4u },
        { "", "\x04", 2u },
        { "", "\x05", 2u },
        { "Arm", "m_LocalPosition", CurveIDElfHash("Arm") ^ 4u ^ CurveIDElfHash("m_LocalPosition") },
    };
    for (const Case& c : kCases)
    {
        CurveID key(c.path, 4, nullptr, c.attribute, 0);
        key.CalculateHash();
        EXPECT_EQ(key.hash, c.expected) << c.path << "|" << c.attribute;
    }
    // The top four bits fold back in: a long text stays within 28 bits.
    EXPECT_LT(CurveIDElfHash("a rather long path/below/the root/of the scene"), 1u << 28);
    // A signed 0xff adds -1 and gives 0xFFFFFFFF. Its top four bits, shifted down by 24, flip bits
    // 4 to 7 and are then cleared, leaving 0x0FFFFF0F. Read as unsigned, the byte would hash to
    // 0xFF.
    EXPECT_EQ(CurveIDElfHash("\xff"), 0x0FFFFF0Fu) << "bytes count as signed";
}

TEST(AnimationBinderKeys, LookupKeepsFirstIndexAndTellsKeysApartBeyondTheirHash)
{
    CurveIDLookup lookup;
    InitCurveIDLookup(lookup);
    std::vector<std::string> paths;
    for (int i = 0; i < 3000; ++i)
        paths.push_back("Bone" + std::to_string(i));
    for (size_t i = 0; i < paths.size(); ++i)
    {
        CurveID key(paths[i].c_str(), 4, nullptr, "m_LocalPosition", 0);
        key.CalculateHash();
        EXPECT_EQ(InsertCurveIDIntoLookup(lookup, key), int(i));
    }
    CurveID again(paths[7].c_str(), 4, nullptr, "m_LocalPosition", 0);
    again.CalculateHash();
    EXPECT_EQ(InsertCurveIDIntoLookup(lookup, again), 7);
    // The class id takes no part in the hash, so classes 4 and 21 collide here and only a
    // comparison of the key's other parts can separate them.
    CurveID otherClass(paths[7].c_str(), 21, nullptr, "m_LocalPosition", 0);
    otherClass.CalculateHash();
    EXPECT_EQ(lookup.Find(otherClass), -1) << "same hash, another class";
    EXPECT_EQ(lookup.size(), 3000);
}

TEST(AnimationBinderTargets, MaterialExpressionsSelectMaterialPropertyAndComponent)
{
    // Without a "[n]." prefix the material index is 0. Texture components share one numbering:
    // scale x and y are 0 and 1, offset x and y are 2 and 3. A colour suffix has to be a single
    // known letter, so ".red" and ".q" are refused.
    struct Case { const char* attribute; bool bound; int kind; int component; size_t material; const char* property; };
    const Case kCases[] = {
        { "[2]._Color.a", true, kBindMaterialColor, 3, 2, "_Color" },  { "_Color.r", true, kBindMaterialColor, 0, 0, "_Color" },
        { "_Color.red", false, 0, 0, 0, "" },                           { "_MainTex.offset.y", true, kBindMaterialScaleAndOffset, 3, 0, "_MainTex" },
        { "_MainTex.offset.x", true, kBindMaterialScaleAndOffset, 2, 0, "_MainTex" }, { "_MainTex.scale.x", true, kBindMaterialScaleAndOffset, 0, 0, "_MainTex" },
        { "_MainTex.scale.y", true, kBindMaterialScaleAndOffset, 1, 0, "_MainTex" },  { "[11]._Glow", true, kBindMaterialFloat, 0, 11, "_Glow" },
        { "_Color.g", true, kBindMaterialColor, 1, 0, "_Color" },      { "_Color.q", false, 0, 0, 0, "" },
    };
    Orlim::GameObject& go = CreateGameObject("Painted", "Transform", nullptr);
    for (const Case& c : kCases)
    {
        void* pointer = nullptr;
        uint32_t type = 0;
        EXPECT_EQ(AnimationBinder::CalculateTargetPtr(21, &go, c.attribute, &pointer, &type), c.bound) << c.attribute;
        if (!c.bound)
        {
            EXPECT_EQ(type, 0u) << c.attribute;
            continue;
        }
        // The type word packs the kind in bits 0 to 3, the low 24 bits of the property index in
        // bits 4 to 27 and the component in bits 28 to 31. The target pointer holds no address
        // here but the material index, so "[2]._Color.a" gives component 3 and a pointer value of
        // 2.
        EXPECT_EQ(int(type & 15), c.kind) << c.attribute;
        EXPECT_EQ(int(type >> 28), c.component) << c.attribute;
        EXPECT_EQ(int((type >> 4) & 0xFFFFFF), Techne::GetFastPropertyIndexByName(c.property) & 0xFFFFFF) << c.attribute;
        EXPECT_EQ(reinterpret_cast<size_t>(pointer), c.material) << c.attribute;
    }
    DestroyObjectHighLevel(&go, true);
}

TEST(AnimationBinderTargets, BindsTransformsFieldsAndActiveFlagsAndWritesThem)
{
    Scene scene;
    Orlim::GameObject& eye = CreateGameObject("Eye", "Transform", "Camera", nullptr);
    eye.QueryComponent<Transform>()->SetParent(&scene.Arm());
    Transform& root = *scene.root->QueryComponent<Transform>();

    // Rows with type 0 must also make BindCurve return false. Paths are relative to the root, so
    // an empty path names the root's own object.
    struct Case { const char* path; int classID; const char* attribute; uint32_t bindType; };
    const Case kCases[] = {
        { "Arm", 4, "m_LocalPosition", kBindTransformPosition }, { "Arm", 4, "m_LocalRotation", kBindTransformRotation },
        { "Arm", 4, "m_LocalScale", kBindTransformScale },       { "Arm/Eye", 20, "m_Depth", kBindFloatField },
        { "", 111, "m_PlayAutomatically", kBindBoolField },      { "Arm/Eye", 1, "m_IsActive", kBindGameObjectActive },
        { "", 111, "m_WrapMode", 0 },                            { "Leg", 4, "m_LocalPosition", 0 },
        { "Arm", 20, "m_Depth", 0 },                             { "Arm", 137, "blendShape.Smile", 0 },
        { "Arm/Eye", 20, "no such field", 0 },
    };
    for (const Case& c : kCases)
    {
        CurveID key(c.path, c.classID, nullptr, c.attribute, 0);
        key.CalculateHash();
        BoundCurveDeprecated bound;
        EXPECT_EQ(AnimationBinder::BindCurve(key, bound, root), c.bindType != 0) << c.path << " " << c.attribute;
        EXPECT_EQ(bound.bindType, c.bindType) << c.path << " " << c.attribute;
    }

    CurveID position("Arm", 4, nullptr, "m_LocalPosition", 0);
    position.CalculateHash();
    BoundCurveDeprecated bound;
    ASSERT_TRUE(AnimationBinder::BindCurve(position, bound, root));
    // The record points at the transform's own stored position, not at a copy, so it is usable
    // only while that transform lives.
    EXPECT_EQ(bound.targetPtr, &scene.Arm().GetLocalPosition());
    EXPECT_EQ(bound.targetInstanceID, scene.Arm().GetInstanceID());

    CurveID depth("Arm/Eye", 20, nullptr, "m_Depth", 0);
    depth.CalculateHash();
    ASSERT_TRUE(AnimationBinder::BindCurve(depth, bound, root));
    EXPECT_TRUE(AnimationBinder::SetFloatValue(bound, 3.5f));
    EXPECT_FLOAT_EQ(eye.QueryComponent<Camera>()->GetDepth(), 3.5f);

    CurveID play("", 111, nullptr, "m_PlayAutomatically", 0);
    play.CalculateHash();
    ASSERT_TRUE(AnimationBinder::BindCurve(play, bound, root));
    struct BoolCase { float value; bool expected; };
    // A float counts as true when its magnitude exceeds 0.001: 0.001 itself is still false, 0.0011
    // is true, and the sign does not matter.
    const BoolCase kBools[] = { { 0.001f, false }, { 0.0011f, true }, { -0.001f, false }, { -0.0011f, true }, { 0.0f, false }, { 1.0f, true } };
    for (const BoolCase& c : kBools)
    {
        EXPECT_TRUE(AnimationBinder::SetFloatValue(bound, c.value));
        EXPECT_EQ(scene.animation->GetPlayAutomatically(), c.expected) << c.value;
    }

    CurveID active("Arm/Eye", 1, nullptr, "m_IsActive", 0);
    active.CalculateHash();
    ASSERT_TRUE(AnimationBinder::BindCurve(active, bound, root));
    EXPECT_TRUE(AnimationBinder::SetFloatValue(bound, 0.0f));
    EXPECT_FALSE(eye.IsSelfActive());
    EXPECT_TRUE(AnimationBinder::SetFloatValue(bound, 1.0f));
    EXPECT_TRUE(eye.IsSelfActive());

    BoundCurveDeprecated unbound;
    EXPECT_FALSE(AnimationBinder::SetFloatValue(unbound, 1.0f)) << "nothing is written through an unbound record";
}

TEST(AnimationBinderTargets, BindCurvesKeepsIndicesAndFindsTopmostAnimatedTransforms)
{
    Scene scene;
    Orlim::GameObject& hand = CreateGameObject("Hand", "Transform", nullptr);
    hand.QueryComponent<Transform>()->SetParent(&scene.Arm());
    CurveIDLookup lookup;
    // The child's key goes in before its parent's, so taking the first animated transform as a
    // root would fail here. The missing path sits in the middle to show that later records do not
    // move up.
    const char* paths[] = { "Arm/Hand", "Missing", "Arm" };
    const char* attributes[] = { "m_LocalRotation", "m_LocalPosition", "m_LocalScale" };
    for (int i = 0; i < 3; ++i)
    {
        CurveID key(paths[i], 4, nullptr, attributes[i], 0);
        key.CalculateHash();
        lookup.Insert(key);
    }
    BoundCurves bound(kMemTempAlloc);
    std::vector<Transform*> roots;
    // Starts with all bits set, so the check below passes only if BindCurves overwrites the mask
    // instead of adding bits to it.
    int mask = -1;
    AnimationBinder::BindCurves(lookup, *scene.root->QueryComponent<Transform>(), bound, roots, mask);
    ASSERT_EQ(bound.size(), 3u);
    EXPECT_EQ(bound[0].bindType, uint32_t(kBindTransformRotation));
    EXPECT_EQ(bound[1].bindType, 0u) << "stays in place, unbound";
    EXPECT_EQ(bound[2].bindType, uint32_t(kBindTransformScale));
    EXPECT_EQ(mask, kChangeRotation | kChangeScale);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0], &scene.Arm()) << "the hand is covered by the arm's notification";
}

TEST(AnimationBinderTargets, BlendShapeKeysBindTheRenderersChannelAndSetItsWeight)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    mesh->Reset();
    AddEmptyBlendShapeChannels(*mesh, {"Frown", "Smile"});
    Orlim::GameObject& face = CreateGameObject("Face", "Transform", "SkinnedMeshRenderer", nullptr);
    SkinnedMeshRenderer& renderer = *face.QueryComponent<SkinnedMeshRenderer>();
    renderer.SetMesh(mesh);
    Transform& root = *face.QueryComponent<Transform>();

    CurveID smile("", 137, nullptr, "blendShape.Smile", 0);
    smile.CalculateHash();
    BoundCurveDeprecated bound;
    ASSERT_TRUE(AnimationBinder::BindCurve(smile, bound, root));
    // The channel index is kept above the four kind bits: Smile is channel 1, so the type is the
    // kind plus 16.
    EXPECT_EQ(bound.bindType, uint32_t(kBindBlendShape + 16 * 1));
    EXPECT_TRUE(AnimationBinder::SetFloatValue(bound, 42.0f));
    EXPECT_FLOAT_EQ(renderer.GetBlendShapeWeight(1), 42.0f);
    EXPECT_FLOAT_EQ(renderer.GetBlendShapeWeight(0), 0.0f);

    CurveID missing("", 137, nullptr, "blendShape.Grin", 0);
    missing.CalculateHash();
    EXPECT_FALSE(AnimationBinder::BindCurve(missing, bound, root)) << "a channel the mesh lacks stays unbound";
    // The object with the renderer goes first, as the renderer was given the mesh; the mesh is a
    // separate object and needs its own call.
    DestroyObjectHighLevel(&face, true);
    DestroySingleObject(mesh);
}
