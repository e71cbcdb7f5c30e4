#include "Fuzz/MeshReadFuzzTarget.h"

#include <cstring>

#include "Fuzz/SerializedFileFuzzTarget.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tools/DataFolderWriter/MeshWriter.h"

namespace
{
    enum MeshReader { kStreamReader, kSwappingStreamReader, kTypeTreeReader, kReaderCount };

    template<class Reader>
    void ReadWith(Reader& reader, CachedReader& cache, MemoryCacheReader& source, size_t size, Mesh& mesh)
    {
        cache.InitRead(source, 0, size);
        mesh.VirtualRedirectTransfer(reader);
        cache.End();
    }

    void UseReadMesh(Mesh& mesh)
    {
        TriangleList triangles(kMemTempAlloc);
        mesh.GetTriangles(triangles);
        mesh.RecalculateBounds();
        mesh.GetCachedBonesBounds();
        mesh.GetSkinInfluence(2);
        mesh.VerifyBoneIndices(4);
        dynamic_array<uint8_t> again(kMemTempAlloc);
        WriteObjectToVector(mesh, &again, 0);
    }

    Mesh* ProduceMesh()
    {
        return static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateDeferRegistration));
    }
}

void FuzzMeshReadOnce(const uint8_t* bytes, size_t size)
{
    StartSerializedFileFuzzEngine();
    if (size < 1)
        return;
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes + 1, bytes + size);
    MemoryCacheReader source(data);
    Mesh* mesh = ProduceMesh();
    switch (bytes[0] % kReaderCount)
    {
        case kStreamReader:
        {
            StreamedBinaryRead<false> reader;
            ReadWith(reader, reader.Init(0, kMemTempAlloc), source, data.size(), *mesh);
            break;
        }
        case kSwappingStreamReader:
        {
            StreamedBinaryRead<true> reader;
            ReadWith(reader, reader.Init(kSwapEndianess, kMemTempAlloc), source, data.size(), *mesh);
            break;
        }
        default:
        {
            Mesh* layout = ProduceMesh();
            TypeTree tree(kMemTypeTree);
            GenerateTypeTree(*layout, tree, kReadWriteFromSerializedFile);
            delete_object_internal_step2(layout);
            SafeBinaryRead reader;
            ReadWith(reader, reader.Init(tree.Root(), 0, int(data.size()), kReadWriteFromSerializedFile, kMemTempAlloc), source,
                     data.size(), *mesh);
            break;
        }
    }
    UseReadMesh(*mesh);
    delete_object_internal_step2(mesh);
}

std::vector<std::vector<uint8_t> > MakeMeshReadSeeds()
{
    StartSerializedFileFuzzEngine();
    MeshDescription quad;
    quad.positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    quad.normals = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, -1), Vector3f(0, 1, 0)};
    quad.colors = {ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8), ColorRGBA32(9, 10, 11, 12), ColorRGBA32(13, 14, 15, 16)};
    quad.uv0 = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    quad.subMeshes = {{0, 1, 2}, {0, 2, 3}};

    std::vector<std::vector<uint8_t> > seeds;
    for (int variant = 0; variant < 3; ++variant)
    {
        MeshDescription description = quad;
        description.compression = variant == 2 ? 3 : 0;
        Mesh* mesh = CreateMeshFromDescription(description);
        if (variant >= 1)
        {
            BoneInfluence weights[4];
            for (int v = 0; v < 4; ++v)
            {
                weights[v].weight[0] = 0.75f;
                weights[v].weight[1] = 0.25f;
                weights[v].boneIndex[1] = 1;
            }
            Matrix4x4f poses[2];
            poses[0].SetIdentity();
            poses[1].SetIdentity();
            mesh->SetBindposes(poses, 2);
            mesh->SetBoneWeights(weights, 4);
            BlendShapeData shapes;
            BlendShape frame;
            SetBlendShapeVertices({Vector3f(0, 0, 1), Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(1, 0, 0)}, {}, {}, shapes.vertices, frame);
            shapes.shapes.push_back(frame);
            shapes.fullWeights.push_back(100.0f);
            BlendShapeChannel channel;
            InitializeChannel("Lift", 0, 1, channel);
            shapes.channels.push_back(channel);
            mesh->SwapBlendShapeData(shapes);
        }
        dynamic_array<uint8_t> streamed(kMemTempAlloc);
        WriteObjectToVector(*mesh, &streamed, 0);
        dynamic_array<uint8_t> forFile(kMemTempAlloc);
        WriteObjectToVector(*mesh, &forFile, kReadWriteFromSerializedFile);
        DestroySingleObject(mesh);
        for (uint8_t reader = 0; reader < kReaderCount; ++reader)
        {
            const dynamic_array<uint8_t>& fields = reader == kTypeTreeReader ? forFile : streamed;
            std::vector<uint8_t> seed(fields.size() + 1);
            seed[0] = reader;
            if (!fields.empty())
                memcpy(seed.data() + 1, fields.data(), fields.size());
            seeds.push_back(seed);
        }
    }
    return seeds;
}
