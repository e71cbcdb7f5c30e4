#pragma once

// Meshes against a recording device made current, with fresh capabilities, and the
// stream writer and reader a mesh is stored and read back with.

#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/StreamedBinaryRead.h"
#include "Runtime/Testing/LogCapture.h"

typedef dynamic_array<uint8_t> MeshBytes;

// Reads one stored record (anything with a Transfer) with the stream reader.
template<class Record>
void ReadStoredRecord(Record& record, const MeshBytes& data)
{
    MemoryCacheReader source(data);
    StreamedBinaryRead<false> reader;
    CachedReader& cache = reader.Init(0, kMemTempAlloc);
    cache.InitRead(source, 0, data.size());
    record.Transfer(reader);
    cache.End();
}

class MeshTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    Mesh& NewMesh();
    // A quad of four vertices with normals, colours and one texture set, two triangles.
    Mesh& NewQuad();
    std::vector<std::string> DeviceCalls(const std::vector<std::string>& prefixes) const;

    static MeshBytes Write(Object& object, int flags = 0);
    static void Read(Object& object, const MeshBytes& data, int flags = 0);

    GfxDeviceRecording* m_Device = nullptr;
    GraphicsCaps m_SavedCaps;
    std::vector<Mesh*> m_Meshes;
};

// Renderers on game objects made by the test, destroyed after it.
class MeshSceneTest : public MeshTest
{
protected:
    void TearDown() override;

    Orlim::GameObject& NewGameObject();
    template<class T> T& Add(Orlim::GameObject& gameObject)
    {
        T* component = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        gameObject.AddComponentInternal(component);
        return *component;
    }

    std::vector<Orlim::GameObject*> m_GameObjects;
};
