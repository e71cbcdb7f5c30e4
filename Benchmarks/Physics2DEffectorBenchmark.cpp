// 10^3 dynamic circles resting on three static slabs, stepped at 50 Hz through the 2D
// physics manager: milliseconds per step with an area, a point and a surface effector
// acting on them (one slab each, a third of the bodies each), next to the same scene
// without effectors, the anchor, in the same run.
#include <algorithm>
#include <cstdio>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/ForceEffectors2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/SurfaceEffectors2D.h"

namespace
{
    const int kBodyCount = 1000;
    const int kPerRow = 50;
    const int kSteps = 300;
    const int kRuns = 5;
    const float kStep = 0.02f;

    Orlim::GameObject& MakeObject(float x, float y)
    {
        Orlim::GameObject& gameObject = *static_cast<Orlim::GameObject*>(Object::Produce(Orlim::GameObject::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        gameObject.Reset();
        gameObject.SetName("Effector benchmark object");
        AddComponent(gameObject, Transform::GetClassIDStatic());
        gameObject.Activate();
        gameObject.QueryComponent<Transform>()->SetPosition(Vector3f(x, y, 0.0f));
        return gameObject;
    }

    // Each slab is 60 wide; the area and point slabs are triggers the bodies sink into, the surface slab is solid.
    void MakeSlab(std::vector<Orlim::GameObject*>& made, int kind, bool withEffector)
    {
        const float x = kind * 100.0f;
        Orlim::GameObject& slab = MakeObject(x, 0.0f);
        made.push_back(&slab);
        BoxCollider2D& box = *static_cast<BoxCollider2D*>(AddComponent(slab, BoxCollider2D::GetClassIDStatic()));
        box.SetSize(Vector2f(60.0f, 1.0f));
        if (withEffector)
        {
            box.SetUsedByEffector(true);
            const int classes[] = { AreaEffector2D::GetClassIDStatic(), PointEffector2D::GetClassIDStatic(), SurfaceEffector2D::GetClassIDStatic() };
            AddComponent(slab, classes[kind]);
        }
        if (kind < 2)
        {
            // A solid floor under the trigger keeps the bodies inside it.
            Orlim::GameObject& floor = MakeObject(x, -1.0f);
            made.push_back(&floor);
            static_cast<BoxCollider2D*>(AddComponent(floor, BoxCollider2D::GetClassIDStatic()))->SetSize(Vector2f(60.0f, 1.0f));
            box.SetIsTrigger(true);
            box.SetSize(Vector2f(60.0f, 40.0f));
            slab.QueryComponent<Transform>()->SetPosition(Vector3f(x, 19.5f, 0.0f));
        }
    }

    double MillisecondsPerStep(bool withEffectors)
    {
        std::vector<Orlim::GameObject*> made;
        for (int kind = 0; kind < 3; ++kind)
            MakeSlab(made, kind, withEffectors);
        for (int i = 0; i < kBodyCount; ++i)
        {
            const int kind = i % 3, slot = i / 3;
            Orlim::GameObject& ball = MakeObject(kind * 100.0f - 25.0f + (slot % kPerRow) * 1.0f, 1.0f + (slot / kPerRow) * 1.0f);
            made.push_back(&ball);
            static_cast<Rigidbody2D*>(AddComponent(ball, Rigidbody2D::GetClassIDStatic()))->SetSleepMode(kRigidbodySleepNeverSleep);
            static_cast<CircleCollider2D*>(AddComponent(ball, CircleCollider2D::GetClassIDStatic()))->SetRadius(0.45f);
        }
        Physics2DManager& manager = *GetPhysicsManager2D();
        // Let the bodies settle into their effectors first.
        for (int i = 0; i < 50; ++i)
            manager.FixedUpdate();
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int i = 0; i < kSteps; ++i)
            manager.FixedUpdate();
        const double milliseconds = NanosecondsPer(start, BenchmarkClock::now(), 1.0) * 1e-6 / kSteps;
        for (Orlim::GameObject* gameObject : made)
            DestroyObjectHighLevel(gameObject);
        return milliseconds;
    }
}

int main()
{
    RuntimeInitialize();
    InitializeBatchDelete();
    StartObjectModel(InitializeModule_Physics2D);
    TimeManager* time = static_cast<TimeManager*>(Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    time->SetFixedDeltaTime(kStep);
    SetManagerPtrInContext(kTimeManagerSlot, time);
    SetManagerPtrInContext(kPhysics2DSettingsSlot, Object::Produce(Physics2DSettings::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));

    // Turns interleaved, medians of each.
    std::vector<double> anchors, withEffectors;
    PrintLoad("before");
    for (int run = 0; run < kRuns; ++run)
    {
        anchors.push_back(MillisecondsPerStep(false));
        withEffectors.push_back(MillisecondsPerStep(true));
    }
    PrintLoad("after");
    const double anchor = MedianOf(anchors), effectors = MedianOf(withEffectors);
    printf("2D effectors: %d bodies on area, point and surface effectors, %d steps of %.2f s, medians of %d\n", kBodyCount, kSteps, kStep, kRuns);
    printf("anchor, the same scene without effectors: %.3f ms/step\n", anchor);
    printf("with effectors: %.3f ms/step, ratio to the anchor %.2f\n", effectors, effectors / anchor);
    return 0;
}
