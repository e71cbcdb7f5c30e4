// A pyramid of 10^3 unit boxes on a static ground, stepped at 50 Hz: steps per second
// through the 2D physics manager (the world step, the trigger pass and the write-back
// of every moved body to its transform), the same bodies in a bare world of the tree's
// Box2D (run-time tuning values), and the anchor: a bare world of the system's compiled
// Box2D, run as a program of its own between the tree's runs, in the same run.
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <vector>
#include "Benchmarks/Anchors/Box2DPyramidScene.h"
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

namespace
{
    using namespace Box2DPyramidScene;
    const int kRounds = 7;

    // One run of the anchor program; 0 when it is not built or does not answer.
    double SystemBox2DStepsPerSecond()
    {
#ifdef ORLIM_BOX2D_ANCHOR
        FILE* pipe = popen("'" ORLIM_BOX2D_ANCHOR "' 1", "r");
        if (pipe == nullptr)
            return 0.0;
        double stepsPerSecond = 0.0;
        if (std::fscanf(pipe, "%lf", &stepsPerSecond) != 1)
            stepsPerSecond = 0.0;
        pclose(pipe);
        return stepsPerSecond;
#else
        return 0.0;
#endif
    }

    Orlim::GameObject& MakeBox(const b2Vec2& position, const Vector2f& size, bool withBody)
    {
        Orlim::GameObject& gameObject = *static_cast<Orlim::GameObject*>(Object::Produce(Orlim::GameObject::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        gameObject.Reset();
        gameObject.SetName("Box");
        AddComponent(gameObject, Transform::GetClassIDStatic());
        gameObject.Activate();
        gameObject.QueryComponent<Transform>()->SetPosition(Vector3f(position.x, position.y, 0.0f));
        if (withBody)
            AddComponent(gameObject, Rigidbody2D::GetClassIDStatic());
        static_cast<BoxCollider2D*>(AddComponent(gameObject, BoxCollider2D::GetClassIDStatic()))->SetSize(size);
        return gameObject;
    }

    double ManagerStepsPerSecond(const std::vector<b2Vec2>& positions, WorldEnd& end)
    {
        std::vector<Orlim::GameObject*> made;
        made.push_back(&MakeBox(b2Vec2(0.0f, 0.0f), Vector2f(80.0f, 2.0f * kGroundHalfHeight), false));
        for (const b2Vec2& position : positions)
            made.push_back(&MakeBox(position, Vector2f(1.0f, 1.0f), true));
        // The colliders' polygon skin is the settings' value; the anchor's boxes use the solver's default, the same 0.01.
        Physics2DManager& manager = *GetPhysicsManager2D();
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int i = 0; i < kSteps; ++i)
            manager.FixedUpdate();
        const double stepsPerSecond = kSteps / (NanosecondsPer(start, BenchmarkClock::now(), 1.0) * 1e-9);
        end = EndOf(*GetPhysicsWorld2D());
        for (Orlim::GameObject* gameObject : made)
            DestroyObjectHighLevel(gameObject);
        return stepsPerSecond;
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
    // The settings write their defaults into the solver's tuning values: the bare world of
    // the tree's Box2D runs with them, as the manager's does.
    SetManagerPtrInContext(kPhysics2DSettingsSlot, Object::Produce(Physics2DSettings::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));

    const std::vector<b2Vec2> positions = Positions();
    std::vector<double> tree, system, managed;
    WorldEnd treeEnd, managerEnd;
    PrintLoad("before");
    for (int round = 0; round < kRounds; ++round)
    {
        tree.push_back(BareWorldStepsPerSecond(&treeEnd));
        system.push_back(SystemBox2DStepsPerSecond());
        managed.push_back(ManagerStepsPerSecond(positions, managerEnd));
    }
    PrintLoad("after");
    const double treeFigure = MedianOf(tree), systemFigure = MedianOf(system), managedFigure = MedianOf(managed);
    printf("pyramid: %d boxes on a static ground, %d steps of %.2f s, median of %d alternating rounds\n",
           static_cast<int>(positions.size()), kSteps, kStep, kRounds);
    printf("at the end: awake bodies %d manager, %d bare; touching contacts %d manager, %d bare\n", managerEnd.awakeBodies,
           treeEnd.awakeBodies, managerEnd.touchingContacts, treeEnd.touchingContacts);
    printf("through the 2D physics manager: %.1f steps/s\n", managedFigure);
    printf("bare b2World of the tree's Box2D: %.1f steps/s\n", treeFigure);
    if (systemFigure > 0.0)
    {
        printf("anchor, bare b2World of the system's compiled Box2D: %.1f steps/s\n", systemFigure);
        printf("ratio tree's Box2D / system's Box2D: %.2f (target 0.95)\n", treeFigure / systemFigure);
    }
    else
        printf("anchor, the system's compiled Box2D: not built (libbox2d-dev missing)\n");
    printf("ratio manager / tree's bare world: %.2f (target 0.90)\n", managedFigure / treeFigure);
    // The manager's world outlives each round's bodies, the bare world is made anew: only the first
    // round compares two new worlds.
    printf("  first round, both worlds new: %.2f\n", managed.front() / tree.front());
    // A standing pyramid rests every box on two below it: both worlds end with as many touching contacts, within a few.
    const int least = 2 * static_cast<int>(positions.size());
    RequireWork(managerEnd.touchingContacts > least && treeEnd.touchingContacts > least &&
                    std::abs(managerEnd.touchingContacts - treeEnd.touchingContacts) * 20 <= treeEnd.touchingContacts,
                "the pyramid ends with %d touching contacts in the manager, %d in the bare world", managerEnd.touchingContacts, treeEnd.touchingContacts);
#ifdef ORLIM_BOX2D_ANCHOR
    RequireWork(systemFigure > 0.0, "the system's Box2D anchor is built but gave no figure");
#endif
    return BenchmarkExitStatus();
}
