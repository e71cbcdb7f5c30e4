// 10^4 ray casts among 10^3 static box colliders scattered over a 100 x 100 field:
// casts per second through the 2D physics manager and through Physics2D.Raycast from
// a script loop, next to the same rays against the same boxes in a bare b2World,
// the anchor, in the same run. Every form reports every box along a ray.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>
#include <box2d/box2d.h>
#include "Benchmarks/ScriptBenchmarkRuntime.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/RaycastHit2D.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
    const int kBoxCount = 1000;
    const int kRayCount = 10000;
    const float kFieldSize = 100.0f;
    const float kRayLength = 20.0f;
    const int kRuns = 7;

    // Entry i of origins and entry i of directions make up ray i, so the two lists must stay the
    // same length. One scene serves all three forms, which keeps their hit counts comparable.
    struct Scene
    {
        std::vector<b2Vec2> boxes;
        std::vector<Vector2f> origins;
        std::vector<Vector2f> directions;
    };

    Scene MakeScene()
    {
        // The seed is fixed, so repeated runs of the same build cast the same rays among the same
        // boxes.
        std::mt19937 random(2026u);
        std::uniform_real_distribution<float> position(0.0f, kFieldSize), angle(0.0f, 6.2831853f);
        Scene scene;
        for (int i = 0; i < kBoxCount; ++i)
            scene.boxes.push_back(b2Vec2(position(random), position(random)));
        for (int i = 0; i < kRayCount; ++i)
        {
            scene.origins.push_back(Vector2f(position(random), position(random)));
            // Cosine and sine of one angle give a direction of length 1, so kRayLength is the
            // distance a ray really covers.
            const float a = angle(random);
            scene.directions.push_back(Vector2f(std::cos(a), std::sin(a)));
        }
        return scene;
    }

    class CollectAll : public b2RayCastCallback
    {
    public:
        // Box2D reads the returned fraction as where to clip the ray. Returning 1 leaves it at
        // full length, so every fixture along it is reported, in no set order; returning the
        // fraction would narrow the search to the nearest hit, and 0 would end it.
        float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2&, float fraction) override
        {
            hits.push_back(Hit{ fixture, point, fraction });
            return 1.0f;
        }
        struct Hit { b2Fixture* fixture; b2Vec2 point; float fraction; };
        std::vector<Hit> hits;
    };

    // One timed pass over every ray; the number of rays that hit.
    template<class Cast> double CastsPerSecond(Cast cast, int& hitRays)
    {
        // The rate divides by kRayCount whatever the cast does, so the callable must go through
        // exactly that many rays. A pass that takes 2 ms gives 10000 / 0.002, or 5 million casts
        // per second. The callable's return value goes to hitRays.
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        hitRays = cast();
        return kRayCount / (NanosecondsPer(start, BenchmarkClock::now(), 1.0) * 1e-9);
    }

    // The world is built anew on each call, but before CastsPerSecond starts its clock, so only
    // the casts are timed. All boxes are fixtures of a single body, static because that is the
    // default type of b2BodyDef.
    double BareWorld(const Scene& scene, int& hitRays)
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        b2BodyDef definition;
        b2Body* ground = world.CreateBody(&definition);
        for (const b2Vec2& centre : scene.boxes)
        {
            b2PolygonShape box;
            // SetAsBox takes half extents, so this is a unit box. The centre is relative to the
            // body, which stays at the origin, so it is also the world position. CreateFixture
            // clones the shape, which lets the local one go at the end of each turn.
            box.SetAsBox(0.5f, 0.5f, centre, 0.0f);
            ground->CreateFixture(&box, 0.0f);
        }
        // One callback serves all rays: clearing its vector keeps the capacity, so allocation soon
        // stops weighing on the timed loop.
        CollectAll callback;
        return CastsPerSecond([&]() {
            int rays = 0;
            for (int i = 0; i < kRayCount; ++i)
            {
                // Without this, hits of an earlier ray would make each later ray count as a hit.
                callback.hits.clear();
                const b2Vec2 start(scene.origins[i].x, scene.origins[i].y);
                // RayCast takes two end points, not a direction and a length: from (10, 10) along
                // (0, 1) the ray ends at (10, 30).
                world.RayCast(&callback, start, start + kRayLength * b2Vec2(scene.directions[i].x, scene.directions[i].y));
                rays += callback.hits.empty() ? 0 : 1;
            }
            return rays;
        }, hitRays);
    }

    // Builds nothing: the rays meet the colliders that main made beforehand, so those must exist
    // before the call. The return values are summed and compared with the anchor's number of rays
    // that hit, so each call has to add 0 or 1; the buffer has room for one hit.
    double Manager(const Scene& scene, int& hitRays)
    {
        Physics2DManager& manager = *GetPhysicsManager2D();
        return CastsPerSecond([&]() {
            int rays = 0;
            RaycastHit2D hit;
            for (int i = 0; i < kRayCount; ++i)
                rays += manager.Raycast(scene.origins[i], scene.directions[i], kRayLength, ~0, -1e30f, 1e30f, &hit, 1);
            return rays;
        }, hitRays);
    }

    MonoArray* ToScripting(const std::vector<Vector2f>& points)
    {
        MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().vector2, sizeof(Vector2f), points.size());
        // The bytes are copied raw, so the script's vector type must have the layout of Vector2f.
        // The source must not be empty, since the address of element 0 is taken.
        memcpy(scripting_array_element_ptr(array, 0, sizeof(Vector2f)), points.data(), points.size() * sizeof(Vector2f));
        return array;
    }

    double Script(ScriptBenchmarkRuntime& runtime, const Scene& scene, int& hitRays)
    {
        // If the method is not found, the rate is 0 and hitRays is left alone. It is still 0 from
        // main, so the comparison of hit counts fails there.
        MonoMethod* method = mono_class_get_method_from_name(runtime.ScriptClass("Physics2DRaycastLoop"), "Cast", 3);
        if (method == nullptr)
            return 0.0;
        MonoArray* origins = ToScripting(scene.origins);
        MonoArray* directions = ToScripting(scene.directions);
        // Pinned handles keep the collector from freeing or moving the arrays, whose raw pointers
        // sit in the arguments during the call.
        const uint32_t keepOrigins = mono_gchandle_new(reinterpret_cast<MonoObject*>(origins), true);
        const uint32_t keepDirections = mono_gchandle_new(reinterpret_cast<MonoObject*>(directions), true);
        float distance = kRayLength;
        // Mono expects references such as arrays as the pointer itself, and value types such as
        // the float by address.
        void* arguments[] = { origins, directions, &distance };
        const double perSecond = CastsPerSecond([&]() {
            MonoObject* exception = nullptr;
            MonoObject* result = mono_runtime_invoke(method, nullptr, arguments, &exception);
            // A script that throws or returns nothing yields -1, which can never equal the
            // anchor's count, so the failure shows in the check at the end.
            return exception == nullptr && result != nullptr ? *static_cast<int*>(mono_object_unbox(result)) : -1;
        }, hitRays);
        mono_gchandle_free(keepOrigins);
        mono_gchandle_free(keepDirections);
        return perSecond;
    }
}

int main()
{
    ScriptBenchmarkRuntime runtime;
    if (!runtime.Start("/tmp/orlim-raycast2d-benchmark-XXXXXX", InitializeModule_Physics2D))
        return 1;
    Object* settings = Object::Produce(Physics2DSettings::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    settings->Reset();
    SetManagerPtrInContext(kPhysics2DSettingsSlot, settings);
    // Rays start anywhere; those that start inside a box report it, as the anchor cannot.
    static_cast<Physics2DSettings*>(settings)->SetRaycastsStartInColliders(false);

    const Scene scene = MakeScene();
    std::vector<Orlim::GameObject*> made;
    for (const b2Vec2& centre : scene.boxes)
    {
        Orlim::GameObject& gameObject = *static_cast<Orlim::GameObject*>(Object::Produce(Orlim::GameObject::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        gameObject.Reset();
        AddComponent(gameObject, Transform::GetClassIDStatic());
        gameObject.Activate();
        gameObject.QueryComponent<Transform>()->SetPosition(Vector3f(centre.x, centre.y, 0.0f));
        AddComponent(gameObject, BoxCollider2D::GetClassIDStatic());
        made.push_back(&gameObject);
    }

    // The three take turns, so that a machine busy with other work slows all alike; medians of each.
    int anchorHits = 0, managerHits = 0, scriptHits = 0;
    std::vector<double> anchors, managers, scripts;
    PrintLoad("before");
    for (int run = 0; run < kRuns; ++run)
    {
        // Each pass overwrites its hit count, so the counts printed and checked are those of the
        // last run.
        anchors.push_back(BareWorld(scene, anchorHits));
        managers.push_back(Manager(scene, managerHits));
        scripts.push_back(Script(runtime, scene, scriptHits));
    }
    PrintLoad("after");
    const double anchor = MedianOf(anchors), manager = MedianOf(managers), script = MedianOf(scripts);
    printf("2D ray casts: %d rays of length %.0f among %d boxes over %.0f x %.0f, medians of %d\n", kRayCount, kRayLength, kBoxCount, kFieldSize, kFieldSize, kRuns);
    printf("rays that hit: anchor %d, manager %d, script %d\n", anchorHits, managerHits, scriptHits);
    printf("anchor, bare b2World::RayCast: %.0f casts/s\n", anchor);
    printf("Physics2DManager::Raycast: %.0f casts/s, ratio to the anchor %.2f\n", manager, manager / anchor);
    printf("Physics2D.Raycast from a script: %.0f casts/s, ratio to the anchor %.2f\n", script, script / anchor);

    // The same rays among the same boxes: every form finds the same rays hitting.
    RequireWork(anchorHits > 0 && managerHits == anchorHits && scriptHits == anchorHits, "rays that hit: anchor %d, manager %d, script %d",
                anchorHits, managerHits, scriptHits);

    for (Orlim::GameObject* gameObject : made)
        DestroyObjectHighLevel(gameObject);
    // The exit status is worked out before Stop runs, as it is its argument.
    return runtime.Stop(BenchmarkExitStatus());
}
