// Rect layout over a hierarchy of 10^4 rect transforms, ten children under each parent,
// every child stretched over its parent: nanoseconds per node for a size change at the
// root (every rectangle changes and is refreshed), against the same rectangles computed
// over plain arrays in the same order (the floor); and for an anchored-position change at
// the root (no rectangle changes, so the rect layout walks no child), against the same
// move of a plain transform hierarchy of the same shape (the transform notification that
// every move pays, which the rect layout adds nothing to).
#include <cstdio>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/Graphics/RectTransform.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Testing/TestGameObjects.h"

namespace
{
    const int kNodeCount = 10000;
    const int kChildren = 10;
    const int kRepeats = 50;

    // Breadth first: node i's parent is (i - 1) / kChildren.
    std::vector<Transform*> MakeHierarchy(int transformClassID, std::vector<Orlim::GameObject*>& made)
    {
        std::vector<Transform*> nodes;
        for (int i = 0; i < kNodeCount; ++i)
        {
            Orlim::GameObject* gameObject = static_cast<Orlim::GameObject*>(Object::Produce(Orlim::GameObject::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            gameObject->Reset();
            Transform* transform = static_cast<Transform*>(Object::Produce(transformClassID, 0, kMemBaseObject, kObjectCreateRegisterLocked));
            transform->Reset();
            gameObject->AddComponentInternal(transform);
            if (i > 0)
                transform->SetParent(nodes[(i - 1) / kChildren], Transform::kNoSetParentOption);
            if (transformClassID == UI::RectTransform::GetClassIDStatic() && i > 0)
            {
                UI::RectTransform* rect = static_cast<UI::RectTransform*>(transform);
                rect->SetAnchorMin(Vector2f(0, 0));
                rect->SetAnchorMax(Vector2f(1, 1));
                rect->SetSizeDelta(Vector2f(-2, -2));
            }
            gameObject->Activate();
            nodes.push_back(transform);
            made.push_back(gameObject);
        }
        return nodes;
    }

    // Each repeat changes the value there and back: two changes, both real.
    template<class Work>
    double NanosecondsPerNode(Work work)
    {
        double best = 1e30;
        for (int r = 0; r < kRepeats; ++r)
        {
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            work(1);
            work(0);
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), 2.0 * kNodeCount));
        }
        return best;
    }

    // The floor: the same stretched rectangles from the same parent order, over arrays.
    struct PlainRect { float x, y, width, height; };
}

int main()
{
    RuntimeInitialize();
    StartObjectModel();
    std::vector<Orlim::GameObject*> made;
    std::vector<Transform*> rects = MakeHierarchy(UI::RectTransform::GetClassIDStatic(), made);
    std::vector<Transform*> plain = MakeHierarchy(Transform::GetClassIDStatic(), made);
    UI::RectTransform& root = *static_cast<UI::RectTransform*>(rects[0]);

    const double sizeChange = NanosecondsPerNode([&](int r) { root.SetSizeDelta(Vector2f(r % 2 ? 200.0f : 100.0f, 100.0f)); });
    const float leafWidth = static_cast<UI::RectTransform*>(rects.back())->GetRect().width;

    std::vector<PlainRect> arrays(kNodeCount);
    std::vector<Vector2f> localPositions(kNodeCount);
    volatile float sink = 0;
    const double sizeFloor = NanosecondsPerNode([&](int r) {
        arrays[0] = { (r % 2 ? -100.0f : -50.0f), -50.0f, (r % 2 ? 200.0f : 100.0f), 100.0f };
        for (int i = 1; i < kNodeCount; ++i)
        {
            const PlainRect& p = arrays[(i - 1) / kChildren];
            // Anchors (0, 0)-(1, 1), size delta (-2, -2), pivot (0.5, 0.5).
            const float x = p.x + 1.0f, y = p.y + 1.0f, width = p.width - 2.0f, height = p.height - 2.0f;
            localPositions[i] = Vector2f(x + 0.5f * width, y + 0.5f * height);
            arrays[i] = { x - localPositions[i].x, y - localPositions[i].y, width, height };
        }
        sink = sink + arrays.back().width;
    });

    // Both end at the root's size of 100: the leaf four levels down is 8 narrower, in each.
    RequireWork(leafWidth == arrays.back().width && leafWidth == 92.0f, "the leaf is %.1f wide through the rect layout, %.1f over the arrays", leafWidth,
                arrays.back().width);

    const double anchoredMove = NanosecondsPerNode([&](int r) { root.SetAnchoredPosition(Vector2f(r % 2 ? 10.0f : 0.0f, 0.0f)); });
    const double plainMove = NanosecondsPerNode([&](int r) { plain[0]->SetLocalPosition(Vector3f(r % 2 ? 10.0f : 0.0f, 0.0f, 0.0f)); });

    std::printf("Rect layout over %d rect transforms, %d children per parent, each stretched over its parent (leaf width %.0f)\n",
                kNodeCount, kChildren, leafWidth);
    std::printf("  root size change:              %8.1f ns per node\n", sizeChange);
    std::printf("anchor (floor): the same rectangles over plain arrays: %8.1f ns per node\n", sizeFloor);
    std::printf("ratio (time, size change / floor): %.2f\n", sizeChange / sizeFloor);
    std::printf("  root anchored-position change: %8.1f ns per node\n", anchoredMove);
    std::printf("anchor (same engine): moving the root of a plain transform hierarchy of the same shape: %8.1f ns per node\n", plainMove);
    std::printf("ratio (time, anchored move / plain move): %.2f\n", anchoredMove / plainMove);

    for (size_t i = made.size(); i-- > 0;)
    {
        Transform* transform = static_cast<Transform*>(made[i]->QueryComponentTransform());
        transform->RemoveFromParent(false);
        transform->ClearChildrenParentPointer();
        DestroyGameObjectAndComponents(*made[i]);
    }
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
