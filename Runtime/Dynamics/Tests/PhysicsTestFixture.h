#pragma once

// A physics manager and a time manager in the context, game objects made with the
// engine's own creation calls, and fixed steps run through the manager's hook.

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Testing/LogCapture.h"

class PhysicsManager;
class TimeManager;
class Transform;
class Rigidbody;
class SphereCollider;
class BoxCollider;

// Hears "ForceRecreateCollider" and records whether its body's actor was kinematic then.
class RecreateProbe : public Orlim::Component
{
    ORLIM_DECLARE_OBJECT_CLASS(RecreateProbe, Orlim::Component, 17)
public:
    RecreateProbe(MemLabelId label, ObjectCreationMode mode) : Orlim::Component(label, mode) {}
    static void InitializeClass();
    std::vector<bool> kinematicAtRecreate;
};

// Hears the contact and trigger messages of its game object and keeps what they carried.
// Its supported-message bits are set by the test.
class ReportProbe : public Orlim::Component
{
    ORLIM_DECLARE_OBJECT_CLASS(ReportProbe, Orlim::Component, 16)
public:
    struct Heard
    {
        std::string message;
        std::string other;
        bool reversed = false;
        Vector3f relativeVelocity;
        std::vector<Vector3f> points;
        std::vector<Vector3f> normals;
        std::vector<const void*> thisColliders;
        bool immediateDestructionForbidden = false;
        Vector3f ownPosition;
    };
    ReportProbe(MemLabelId label, ObjectCreationMode mode) : Orlim::Component(label, mode) {}
    static void InitializeClass();
    int CalculateSupportedMessages() override { return supported; }
    // Sets the bits and lets the game object's colliders and body hear of them.
    void Support(int bits);
    int Count(const char* message) const;
    const Heard* Last(const char* message) const;
    int supported = 0;
    std::vector<Heard> heard;
};

class PhysicsScene : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    Orlim::GameObject& Make(const char* name, const Vector3f& position, Transform* parent = nullptr);
    // A body of mass 1 with a sphere of radius 0.5.
    Rigidbody& Ball(const char* name, const Vector3f& position, Transform* parent = nullptr);
    // A static box of the given size, its top face at top.
    BoxCollider& Floor(float top, const Vector3f& size = Vector3f(20, 1, 20));
    void Step(int count = 1);

    static Transform& TransformOf(Orlim::GameObject& gameObject);
    template<class T> static T& Get(Orlim::GameObject& gameObject) { return *gameObject.QueryComponent<T>(); }

    PhysicsManager* m_Physics = nullptr;
    TimeManager* m_Time = nullptr;
    TestLogCapture* m_Log = nullptr;
    std::vector<int> m_GameObjects;
};

// The log entries that contain the text.
int CountLogged(const TestLogCapture& log, const char* text);

// Reads a stored layout into an object the way a file with type trees is read.
template<class Stored>
void ReadStored(Stored& stored, Object& object)
{
    TypeTree tree;
    GenerateTree(stored, tree);
    Bytes data = WriteStream<false>(stored);
    MemoryCacheReader source(data);
    SafeBinaryRead reader;
    CachedReader& cache = reader.Init(tree.Root(), 0, int(data.size()), 0, kMemTempAlloc);
    cache.InitRead(source, 0, data.size());
    object.VirtualRedirectTransfer(reader);
    cache.End();
}
