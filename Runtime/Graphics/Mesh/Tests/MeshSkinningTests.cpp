/*
 * Checks SkinMesh and DeformSkinnedMesh against results worked out independently in the tests. One
 * setup struct owns source vertices, bone matrices and influences, and hands out a SkinMeshInfo
 * that points into them. The deformation writes to a destination filled beforehand with a marker
 * byte, so a test can see both what was written and what was left alone. A second fixture wraps
 * that setup, adds one blend shape channel and returns how far the affected vertex moved. The last
 * test covers how the SkinMeshInfo record itself is allocated and released.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Mesh/BlendShapeData.h"
#include "Runtime/Graphics/Mesh/MeshSkinning.h"
#include "Runtime/Graphics/Mesh/MeshSkinningData.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
    // Stream 0 as skinned meshes keep it: position, normal, tangent.
    struct SkinVertex
    {
        Vector3f position;
        Vector3f normal;
        float tangent[4];
    };
    // Byte offsets into SkinVertex: three 4-byte floats of position put the normal at 12, three
    // more put the tangent at 24. Keep them in step with the struct, since Info passes them on as
    // plain numbers.
    const int kNormalOffset = 12;
    const int kTangentOffset = 24;

    // Has to outlive the SkinMeshInfo it hands out, because the info holds raw pointers into these
    // vectors and the matrix array.
    struct SkinSetup
    {
        std::vector<SkinVertex> source;
        std::vector<SkinVertex> destination;
        Matrix4x4f matrices[3];
        std::vector<int32_t> one;
        std::vector<BoneInfluence2> two;
        std::vector<BoneInfluence> four;

        explicit SkinSetup(int vertices) : source(vertices), destination(vertices)
        {
            for (int v = 0; v < vertices; ++v)
            {
                source[v].position = Vector3f(float(v), 1.0f, 2.0f);
                source[v].normal = Vector3f(0, 0, 1);
                source[v].tangent[0] = 1; source[v].tangent[1] = 0; source[v].tangent[2] = 0; source[v].tangent[3] = -1;
            }
            // The pattern IsUntouched looks for. Read as a float it is a huge negative number, so
            // a component left unwritten by mistake also fails ExpectVector.
            memset(destination.data(), 0xCD, destination.size() * sizeof(SkinVertex));
            matrices[0].SetTranslate(Vector3f(10, 0, 0));
            matrices[1].SetTR(Vector3f(0, 0, 5), AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.5707964f));
            matrices[2].SetScale(Vector3f(2, 2, 2));
            for (int v = 0; v < vertices; ++v)
            {
                one.push_back(v % 3);
                BoneInfluence2 i2;
                i2.weight[0] = 0.25f; i2.weight[1] = 0.75f; i2.boneIndex[0] = 0; i2.boneIndex[1] = 1;
                two.push_back(i2);
                BoneInfluence i4;
                i4.weight[0] = 0.1f; i4.weight[1] = 0.2f; i4.weight[2] = 0.3f; i4.weight[3] = 0.4f;
                // Bone 1 is listed twice, so its weights 0.2 and 0.4 have to add up to 0.6 in the
                // blend.
                i4.boneIndex[0] = 0; i4.boneIndex[1] = 1; i4.boneIndex[2] = 2; i4.boneIndex[3] = 1;
                four.push_back(i4);
            }
        }

        // Takes the current vector pointers, so an info made before a vector is resized may point
        // to freed memory. The vertex count comes from source, not destination. A bone count other
        // than 1 or 2 gets the four-influence array, which lets a test ask for 3 with a valid
        // pointer.
        SkinMeshInfo Info(int bones, bool normals, bool tangents)
        {
            SkinMeshInfo info;
            info.bonesPerVertex = bones;
            info.skinInfluences = bones == 1 ? static_cast<const void*>(one.data()) : bones == 2 ? static_cast<const void*>(two.data()) : four.data();
            info.boneCount = 3;
            info.srcVertices = reinterpret_cast<const uint8_t*>(source.data());
            info.dstVertices = reinterpret_cast<uint8_t*>(destination.data());
            info.srcStride = info.dstStride = sizeof(SkinVertex);
            info.normalOffset = kNormalOffset;
            info.tangentOffset = kTangentOffset;
            info.deformNormals = normals;
            info.deformTangents = tangents;
            info.vertexCount = int(source.size());
            info.skinMatrices = matrices;
            return info;
        }

        // The blended matrix written out element by element, as the reference.
        Matrix4x4f Blended(int bones, int v) const
        {
            if (bones == 1)
                return matrices[one[v]];
            Matrix4x4f m;
            m.SetZero();
            const int n = bones;
            for (int k = 0; k < n; ++k)
            {
                const float w = bones == 2 ? two[v].weight[k] : four[v].weight[k];
                const int b = bones == 2 ? two[v].boneIndex[k] : four[v].boneIndex[k];
                // Plain weighted sum with no division by the total weight, so weights adding up to
                // 0.5 halve the matrix.
                for (int e = 0; e < 16; ++e)
                    m.m_Data[e] += matrices[b].m_Data[e] * w;
            }
            return m;
        }
    };

    void ExpectVector(const Vector3f& a, const Vector3f& b, const std::string& what)
    {
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(a[k], b[k], 1e-4f) << what << " axis " << k;
    }

    // Compares bits, not float values, so that only the exact fill counts as unwritten.
    bool IsUntouched(const float& value)
    {
        uint32_t bits;
        memcpy(&bits, &value, 4);
        return bits == 0xCDCDCDCDu;
    }
}

TEST(MeshSkinning, TheNineVariantsWriteExactlyTheirChannels)
{
    struct Case { int bones; bool normals; bool tangents; };
    const Case kCases[] = {{1, false, false}, {2, false, false}, {4, false, false}, {1, true, false}, {2, true, false},
                           {4, true, false}, {1, true, true}, {2, true, true}, {4, true, true}};
    for (const Case& c : kCases)
    {
        // A new setup per case restores the marker fill; a reused one would still hold channels
        // written by an earlier case.
        SkinSetup setup(4);
        SkinMeshInfo info = setup.Info(c.bones, c.normals, c.tangents);
        SkinMesh(info);
        const std::string what = std::to_string(c.bones) + (c.normals ? " normals" : "") + (c.tangents ? " tangents" : "");
        for (int v = 0; v < 4; ++v)
        {
            const Matrix4x4f m = setup.Blended(c.bones, v);
            const SkinVertex& out = setup.destination[v];
            ExpectVector(out.position, m.MultiplyPoint3(setup.source[v].position), what + " position");
            // The expected normal is the bare matrix product: with one bone, vertex 2 uses the
            // scale, so (0, 0, 1) must come out as (0, 0, 2), not unit length.
            if (c.normals)
                ExpectVector(out.normal, m.MultiplyVector3(setup.source[v].normal), what + " normal");
            else
                EXPECT_TRUE(IsUntouched(out.normal.x)) << what;
            if (c.tangents)
            {
                ExpectVector(Vector3f(out.tangent[0], out.tangent[1], out.tangent[2]), m.MultiplyVector3(Vector3f(1, 0, 0)), what + " tangent");
                EXPECT_EQ(out.tangent[3], -1.0f) << what << ": the sign is copied";
            }
            else
                EXPECT_TRUE(IsUntouched(out.tangent[0])) << what;
        }
    }
}

TEST(MeshSkinning, TangentsAloneAreNotDeformedAndOtherBoneCountsWriteNothing)
{
    SkinSetup setup(2);
    SkinMeshInfo info = setup.Info(4, false, true);
    SkinMesh(info);
    EXPECT_TRUE(IsUntouched(setup.destination[0].tangent[0]));
    EXPECT_FALSE(IsUntouched(setup.destination[0].position.x));

    SkinSetup other(2);
    SkinMeshInfo three = other.Info(3, true, true);
    SkinMesh(three);
    EXPECT_TRUE(IsUntouched(other.destination[1].position.x));
}

TEST(MeshSkinning, TwoUnnormalisedWeightsScaleTheBlendedMatrix)
{
    SkinSetup setup(1);
    setup.two[0].weight[0] = 0.5f;
    setup.two[0].weight[1] = 0.0f;
    // Bone 2 is the only contribution, as the second weight is 0. Scaling takes (0, 1, 2) to (0,
    // 2, 4) and the weight 0.5 brings it back to (0, 1, 2); renormalising the weight to 1 would
    // leave (0, 2, 4).
    setup.two[0].boneIndex[0] = 2;
    SkinMeshInfo info = setup.Info(2, false, false);
    SkinMesh(info);
    // Half of a scale by 2 is the identity, no renormalisation.
    ExpectVector(setup.destination[0].position, setup.source[0].position, "half of scale 2");
}

namespace
{
    // One channel over vertex 1 of three: frames moving it by (1, 0, 0) and (0, 1, 0).
    struct BlendFixture
    {
        BlendShapeData data;
        SkinSetup setup{3};

        // Makes one shape per full weight, and shape f owns the single delta at index f, so
        // vertices, shapes and fullWeights stay parallel. The channel then spans all of these
        // frames, starting at 0.
        BlendFixture(std::vector<float> fullWeights, bool normalDeltas = false)
        {
            for (size_t f = 0; f < fullWeights.size(); ++f)
            {
                BlendShapeVertex delta;
                delta.index = 1;
                delta.vertex = f == 0 ? Vector3f(1, 0, 0) : Vector3f(0, 1, 0);
                delta.normal = normalDeltas ? Vector3f(0, 1, 0) : Vector3f(0, 0, 0);
                data.vertices.push_back(delta);
                BlendShape shape;
                shape.firstVertex = uint32_t(f);
                shape.vertexCount = 1;
                shape.hasNormals = normalDeltas;
                data.shapes.push_back(shape);
                data.fullWeights.push_back(fullWeights[f]);
            }
            data.channels.resize(1);
            InitializeChannel("c", 0, int(fullWeights.size()), data.channels[0]);
        }

        // Leaves out the bones so that only blend shapes act, and returns the offset of vertex 1
        // from its source position. The source stays as it was, so a test can alter the data and
        // call this again on the same fixture.
        Vector3f Deformed(float weight)
        {
            float weights[1] = {weight};
            SkinMeshInfo info = setup.Info(1, true, false);
            info.boneCount = 0;
            info.skinMatrices = nullptr;
            info.blendShapeCount = 1;
            info.blendShapeWeights = weights;
            info.blendShapeData = &data;
            DeformSkinnedMesh(info);
            EXPECT_EQ(setup.destination[0].position.x, setup.source[0].position.x) << "vertex 0 has no delta";
            return setup.destination[1].position - setup.source[1].position;
        }
    };
}

// Between two frames the deltas are mixed: 75 with frames at 50 and 100 gives (75 - 50) / (100 -
// 50) = 0.5, so half of each. Below the first frame the weight is measured from zero: 25 / 50
// applies half of the first delta alone.
TEST(MeshSkinning, BlendShapeFramesAreWeighedByTheirFullWeights)
{
    struct Case { std::vector<float> fullWeights; float weight; Vector3f delta; const char* what; };
    const Case kCases[] = {
        {{100.0f}, 50.0f, Vector3f(0.5f, 0, 0), "one frame at half its full weight"},
        {{100.0f}, 150.0f, Vector3f(1, 0, 0), "one frame above its full weight clamps"},
        {{100.0f}, 0.0001f, Vector3f(0, 0, 0), "at 0.0001 nothing applies"},
        {{50.0f, 100.0f}, 25.0f, Vector3f(0.5f, 0, 0), "below the first frame only that frame"},
        {{50.0f, 100.0f}, 50.0f, Vector3f(1, 0, 0), "exactly the first frame's weight"},
        {{50.0f, 100.0f}, 75.0f, Vector3f(0.5f, 0.5f, 0), "between two frames"},
        {{50.0f, 100.0f}, 100.0f, Vector3f(0, 1, 0), "exactly the last frame's weight"},
        {{50.0f, 100.0f}, 130.0f, Vector3f(0, 1, 0), "past the last frame it stays fully applied"},
    };
    for (const Case& c : kCases)
    {
        BlendFixture fixture(c.fullWeights);
        ExpectVector(fixture.Deformed(c.weight), c.delta, c.what);
    }
}

// At full weight the source normal (0, 0, 1) plus the delta (0, 1, 0) gives (0, 1, 1), longer than
// unit length.
TEST(MeshSkinning, NormalDeltasApplyOnlyWhenTheShapeHasThem)
{
    BlendFixture without({100.0f}, false);
    without.Deformed(100.0f);
    ExpectVector(without.setup.destination[1].normal, Vector3f(0, 0, 1), "no normal deltas");
    BlendFixture with({100.0f}, true);
    with.Deformed(100.0f);
    ExpectVector(with.setup.destination[1].normal, Vector3f(0, 1, 1), "normal deltas, not renormalised");
}

TEST(MeshSkinning, DeltasNamingVerticesPastTheMeshWriteNothing)
{
    BlendFixture fixture({100.0f});
    // The mesh has vertices 0 to 2, so 3 is the first index out of range, which an off-by-one
    // check would let through.
    fixture.data.vertices[0].index = 3;
    // A destination one vertex longer than the mesh: the extra vertex must stay as it was.
    fixture.setup.destination.resize(4);
    // The constructor filled only the first three vertices, so the added one needs the marker too.
    // Info still reports three, as it counts source.
    memset(&fixture.setup.destination[3], 0xCD, sizeof(SkinVertex));
    fixture.Deformed(100.0f);
    EXPECT_TRUE(IsUntouched(fixture.setup.destination[3].position.x));
    // As a signed 32-bit integer this is -1, which would pass a signed comparison with the vertex
    // count.
    fixture.data.vertices[0].index = 0xFFFFFFFFu;
    ExpectVector(fixture.Deformed(100.0f), Vector3f(0, 0, 0), "huge index");
}

TEST(MeshSkinning, BlendShapesThenBonesAndTheScaleMatrixWithoutEither)
{
    BlendFixture fixture({100.0f});
    float weights[1] = {100.0f};
    // Vertex 1 follows bone 1, a quarter turn about y and then a move of 5 along z. This exposes
    // the order of the steps: a delta added first is turned onto the z axis with the vertex, while
    // one added after the bones would stay along x.
    SkinMeshInfo info = fixture.setup.Info(1, false, false);
    info.blendShapeCount = 1;
    info.blendShapeWeights = weights;
    info.blendShapeData = &fixture.data;
    DeformSkinnedMesh(info);
    // Vertex 1 moved by the delta to (2, 1, 2), then bone 1 of the setup.
    ExpectVector(fixture.setup.destination[1].position, fixture.setup.matrices[1].MultiplyPoint3(Vector3f(2, 1, 2)), "blended then skinned");

    SkinSetup copy(2);
    SkinMeshInfo scaled = copy.Info(1, true, false);
    scaled.boneCount = 0;
    Matrix4x4f scale;
    // The translation is there to be ignored: applying it would put vertex 1, at (1, 1, 2), on
    // (10, 10, 13) instead of (3, 3, 6).
    scale.SetTRS(Vector3f(7, 7, 7), Quaternionf::identity(), Vector3f(3, 3, 3));
    scaled.skinMatrices = &scale;
    DeformSkinnedMesh(scaled);
    ExpectVector(copy.destination[1].position, Vector3f(3, 3, 6), "3x3 part only, no translation");
    ExpectVector(copy.destination[1].normal, Vector3f(0, 0, 1), "normals copied");

    SkinMeshInfo none = copy.Info(1, true, false);
    none.dstVertices = nullptr;
    DeformSkinnedMesh(none);
}

TEST(MeshSkinning, TheRecordHoldsItsMatricesAndWeightsInOneBlock)
{
    // Asks for three matrices and two weights. The weights begin right behind the third matrix,
    // and a single Deallocate on the record releases them all. The requested counts are not
    // stored: boneCount stays 0 until the caller sets it.
    SkinMeshInfo* info = SkinMeshInfo::Allocate(3, 2);
    ASSERT_NE(info->skinMatrices, nullptr);
    ASSERT_NE(info->blendShapeWeights, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(info) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(info->blendShapeWeights), reinterpret_cast<uint8_t*>(info->skinMatrices + 3));
    EXPECT_EQ(info->boneCount, 0) << "every field starts at zero";
    SkinMeshInfo::Deallocate(info);

    SkinMeshInfo* bare = SkinMeshInfo::Allocate(0, 0);
    EXPECT_NE(bare->skinMatrices, nullptr) << "room for the scale matrix";
    EXPECT_EQ(bare->blendShapeWeights, nullptr);
    SkinMeshInfo::Deallocate(bare);
    SkinMeshInfo::Deallocate(nullptr);

    // With a blend shape but no bones the matrix pointer is null, unlike the request for 0 and 0
    // above, which still reserves one matrix.
    SkinMeshInfo* shapesOnly = SkinMeshInfo::Allocate(0, 1);
    EXPECT_EQ(shapesOnly->skinMatrices, nullptr);
    SkinMeshInfo::Deallocate(shapesOnly);
}
