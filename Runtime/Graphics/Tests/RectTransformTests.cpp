/*
 * Checks how a rect transform turns anchors, anchored position, size delta and pivot into a
 * rectangle and a local position, and which messages go out when that rectangle changes. Tests
 * build a small hierarchy through the fixture's Scene, change layout values, then compare
 * rectangles or read the shared message log. That log is global, so a test that counts messages
 * clears it after its setup and just before the step it measures. Later tests cover loading,
 * streaming, sprite sizing and cloning, and those that install a global hook take it out again
 * before they end.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Graphics/Tests/HierarchyTestFixture.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/PlayerScripting.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"

using UI::RectTransform;

namespace
{
    // NaN differs from itself under ==, so results holding it are checked with std::isnan or
    // through UI::NearlyEqual.
    const float kNaN = std::numeric_limits<float>::quiet_NaN();

    // Compares to within a few float steps, not a fixed tolerance, so an expected 0 leaves
    // practically no room for rounding error.
    void ExpectRect(const Rectf& r, float x, float y, float width, float height)
    {
        EXPECT_FLOAT_EQ(x, r.x);
        EXPECT_FLOAT_EQ(y, r.y);
        EXPECT_FLOAT_EQ(width, r.width);
        EXPECT_FLOAT_EQ(height, r.height);
    }

    // The logged entries of one message, in arrival order, as object names.
    std::vector<std::string> Heard(const char* message)
    {
        std::vector<std::string> names;
        // The colon belongs to the suffix, so a longer message that merely ends in the same text
        // is not taken. "Child:OnRectTransformRemoved" yields "Child"; an entry with nothing
        // before the colon is dropped by the size test.
        const std::string suffix = std::string(":") + message;
        for (const std::string& entry : HierarchyMessageLog())
            if (entry.size() > suffix.size() && entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) == 0)
                names.push_back(entry.substr(0, entry.size() - suffix.size()));
        return names;
    }

    // A rect transform as older data stored it.
    struct OldRectTransform
    {
        Vector2f position;
        Vector2f sizeDelta;
        // Names the old layout as the same type as the current one, so that the reader matches the
        // two by field name.
        static const char* GetTypeString() { return "RectTransform"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // The old field name is the point of this struct: the loading test expects its value
            // to arrive as the anchored position.
            transfer.Transfer(position, "m_Position");
            transfer.Transfer(sizeDelta, "m_SizeDelta");
        }
    };

    std::vector<std::string> DimensionChanges() { return Heard("OnRectTransformDimensionsChange"); }

    // With the anchors on the parent's opposite corners the size becomes the parent's size plus
    // sizeDelta: -20 in a parent of 100 gives 80. Anchored position and pivot stay as they were.
    void Stretch(RectTransform& rect, const Vector2f& sizeDelta)
    {
        rect.SetAnchorMin(Vector2f(0, 0));
        rect.SetAnchorMax(Vector2f(1, 1));
        rect.SetSizeDelta(sizeDelta);
    }

    // The scripting side as a recorder of the static calls the rect transform makes.
    class RecordingScripting : public IPlayerScripting
    {
    public:
        // Reports success without running anything. Each call adds one entry to both vectors, so
        // the same index describes the same call. The argument is kept as a bare pointer and must
        // outlive the checks.
        bool InvokeStaticMethodWithObject(const char* assembly, const char* nameSpace, const char* className, const char* methodName, Object& argument) override
        {
            calls.push_back(std::string(assembly) + "/" + nameSpace + "." + className + "." + methodName);
            arguments.push_back(&argument);
            return true;
        }
        std::vector<std::string> calls;
        std::vector<Object*> arguments;
    };
}

TEST(RectTransform, ARootWithDefaultsCoversOneHundredUnitsAroundItsPivot)
{
    Scene scene;
    RectTransform& root = scene.AddRect("Root");
    // The rectangle is relative to the pivot: a pivot of 0.5 on a size of 100 starts it at -0.5 *
    // 100 = -50.
    ExpectRect(root.GetRect(), -50, -50, 100, 100);
    ExpectNear(root.GetLocalPosition(), Vector3f(0, 0, 0));
}

TEST(RectTransform, AChildRectangleFollowsAnchorsSizeDeltaAndPivotInTheParentRectangle)
{
    struct Case
    {
        Vector2f anchorMin, anchorMax, anchoredPosition, sizeDelta, pivot;
        Rectf inParent;      // rectangle in the parent's space
        Vector2f local;      // local position: the pivot point of that rectangle
    };
    // The parent spans -50 to 50 on both axes. In the third row both anchors sit at (-50, -50);
    // adding (10, 20) puts the pivot at (-40, -30), and with pivot (0, 0) the 30 by 40 rectangle
    // starts right there. In the fifth row the width is 100 + 0 and the pivot lies at x = 5, so
    // the left edge is 5 - 0.5 * 100 = -45.
    const Case cases[] = {
        { {0, 0}, {1, 1}, {0, 0}, {0, 0}, {0.5f, 0.5f}, {-50, -50, 100, 100}, {0, 0} },
        { {0, 0}, {1, 1}, {0, 0}, {-20, -20}, {0.5f, 0.5f}, {-40, -40, 80, 80}, {0, 0} },
        { {0, 0}, {0, 0}, {10, 20}, {30, 40}, {0, 0}, {-40, -30, 30, 40}, {-40, -30} },
        { {1, 1}, {1, 1}, {0, 0}, {10, 10}, {1, 1}, {40, 40, 10, 10}, {50, 50} },
        { {0, 0.5f}, {1, 0.5f}, {5, 0}, {0, 20}, {0.5f, 0}, {-45, 0, 100, 20}, {5, 0} },
        // Negative widths are kept: nothing clamps a degenerate layout.
        { {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {-10, 10}, {0.5f, 0.5f}, {5, -5, -10, 10}, {0, 0} },
    };
    for (const Case& c : cases)
    {
        Scene scene;
        RectTransform& parent = scene.AddRect("Parent");
        RectTransform& child = scene.AddRect("Child", &parent);
        child.SetAnchorMin(c.anchorMin);
        child.SetAnchorMax(c.anchorMax);
        child.SetAnchoredPosition(c.anchoredPosition);
        child.SetSizeDelta(c.sizeDelta);
        child.SetPivot(c.pivot);
        // Names the row by its expected rectangle, since all rows share the same checks below.
        SCOPED_TRACE(testing::Message() << c.inParent.x << "," << c.inParent.y << "," << c.inParent.width << "," << c.inParent.height);
        const Rectf inParent = child.CalculateRectInParentSpace();
        ExpectRect(inParent, c.inParent.x, c.inParent.y, c.inParent.width, c.inParent.height);
        ExpectNear(child.GetLocalPosition(), Vector3f(c.local.x, c.local.y, 0));
        // GetRect gives the same rectangle as seen from the pivot, hence the subtraction: the
        // third row goes from (-40, -30) to (0, 0), with its size unchanged.
        ExpectRect(child.GetRect(), c.inParent.x - c.local.x, c.inParent.y - c.local.y, c.inParent.width, c.inParent.height);
    }
}

TEST(RectTransform, DimensionChangesArriveDeepestFirstAndStopAtChildrenThatKeptTheirRectangle)
{
    Scene scene;
    RectTransform& parent = scene.AddRect("Parent");
    RectTransform& child = scene.AddRect("Child", &parent);
    RectTransform& grandChild = scene.AddRect("GrandChild", &child);
    RectTransform& fixed = scene.AddRect("Fixed", &parent);
    RectTransform& underFixed = scene.AddRect("UnderFixed", &fixed);
    Stretch(child, Vector2f(0, 0));
    Stretch(grandChild, Vector2f(0, 0));
    Stretch(underFixed, Vector2f(0, 0));
    // Fixed keeps its default anchors, which lie together in one point, so its size comes from
    // sizeDelta alone and does not follow the parent.
    fixed.SetSizeDelta(Vector2f(10, 10));
    // The setup above changes rectangles too; without this its messages would be counted with
    // those of the resize.
    HierarchyMessageLog().clear();

    parent.SetSizeDelta(Vector2f(200, 100));
    // Fixed stays 10 by 10, so neither it nor UnderFixed is told. The others are told from the
    // bottom up: a parent hears of the change after its children have.
    const std::vector<std::string> expected = { "GrandChild", "Child", "Parent" };
    EXPECT_EQ(expected, DimensionChanges());
    // The new width passes down two stretched levels: 200 wide around a centred pivot starts at
    // -100.
    ExpectRect(grandChild.GetRect(), -100, -50, 200, 100);
    ExpectRect(underFixed.GetRect(), -5, -5, 10, 10);
}

TEST(RectTransform, AnOutsidePositionChangeMovesTheAnchoredPositionUnlessItIsTheLayoutsOwn)
{
    struct Case
    {
        const char* name;
        float startX;     // anchored position before
        float moveX;      // local x moved by from outside
        int extraMask;    // bits reported along with the position
        float expectedX;  // anchored position after
    };
    // The last two rows move the local position by 10 and still expect an anchored position of 0:
    // either of those bits keeps the move from being taken over into the layout.
    const Case cases[] = {
        { "plain move", 0, 10, 0, 10 },
        { "move below the tolerance", 100, 1e-5f, 0, 100 },
        { "move reported by the layout", 0, 10, kChangeFromRect, 0 },
        { "move reported with a sibling change", 0, 10, kChangeSiblingOrder, 0 },
    };
    for (const Case& c : cases)
    {
        Scene scene;
        RectTransform& rect = scene.AddRect("Rect");
        rect.SetAnchoredPosition(Vector2f(c.startX, 0));
        const Vector3f moved = rect.GetLocalPosition() + Vector3f(c.moveX, 0, 0);
        // A plain move uses the ordinary setter, which sends its own notification.
        if (c.extraMask == 0)
            rect.SetLocalPosition(moved);
        else
        {
            // The position is stored silently first, so that the one notification sent is the next
            // one, with the bits chosen by the row.
            rect.SetLocalPositionOnCompareWithoutNotification(moved);
            rect.SendTransformChanged(c.extraMask);
        }
        EXPECT_FLOAT_EQ(c.expectedX, rect.GetAnchoredPosition().x) << c.name;
        EXPECT_FLOAT_EQ(0, rect.GetAnchoredPosition().y) << c.name;
    }
}

TEST(RectTransform, ApproximateEqualityIsRelativeForLargeValuesAndAbsoluteNearZero)
{
    struct Case { float a, b; bool equal; };
    // The rows bracket the tolerance from both sides. Near zero the limit lies between 7.9e-5 and
    // 8.1e-5; at a million a difference of 0.5 still passes and 2 does not. Two NaNs count as
    // equal, unlike under ==, which lets setters see a stored NaN as unchanged.
    const Case cases[] = {
        { 0, 7.9e-5f, true }, { 0, 8.1e-5f, false }, { 100, 100.00005f, true },
        { 1e6f, 1e6f + 0.5f, true }, { 1e6f, 1e6f + 2, false }, { -3, 3, false },
        { kNaN, kNaN, true }, { kNaN, 0, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.equal, UI::NearlyEqual(c.a, c.b)) << c.a << " " << c.b;
}

TEST(RectTransform, SettersIgnoreNearlyEqualValuesAndSendNothing)
{
    // Member pointers let one loop body drive all five properties; each setter must be paired with
    // the getter of the same property.
    struct Case { const char* name; void (RectTransform::*set)(const Vector2f&); const Vector2f& (RectTransform::*get)() const; };
    const Case cases[] = {
        { "anchorMin", &RectTransform::SetAnchorMin, &RectTransform::GetAnchorMin },
        { "anchorMax", &RectTransform::SetAnchorMax, &RectTransform::GetAnchorMax },
        { "anchoredPosition", &RectTransform::SetAnchoredPosition, &RectTransform::GetAnchoredPosition },
        { "sizeDelta", &RectTransform::SetSizeDelta, &RectTransform::GetSizeDelta },
        { "pivot", &RectTransform::SetPivot, &RectTransform::GetPivot },
    };
    for (const Case& c : cases)
    {
        Scene scene;
        RectTransform& rect = scene.AddRect("Rect");
        rect.GetRect();
        // A copy, not a reference: the getter returns a reference, which could show the new value
        // after the setter has run.
        const Vector2f before = (rect.*c.get)();
        HierarchyMessageLog().clear();
        (rect.*c.set)(before + Vector2f(0.00005f, 0.00005f));
        // Compared exactly, because a nearly equal value must be dropped, not stored: the old
        // value stays to the last bit.
        EXPECT_EQ(before.x, (rect.*c.get)().x) << c.name;
        EXPECT_EQ(before.y, (rect.*c.get)().y) << c.name;
        EXPECT_TRUE(HierarchyMessageLog().empty()) << c.name;

        // One axis far enough is a change of both.
        (rect.*c.set)(before + Vector2f(0.00005f, 0.5f));
        // The small step in x, ignored above, is now stored, since the comparison is made for the
        // whole vector. A pivot of (0.5, 0.5) becomes (0.50005, 1).
        EXPECT_EQ(before.x + 0.00005f, (rect.*c.get)().x) << c.name;
        EXPECT_EQ(before.y + 0.5f, (rect.*c.get)().y) << c.name;
    }
}

TEST(RectTransform, ReparentingThatKeepsWorldValuesKeepsTheWorldRectangle)
{
    Scene scene;
    RectTransform& from = scene.AddRect("From");
    RectTransform& to = scene.AddRect("To");
    to.SetAnchoredPosition(Vector2f(300, 50));
    to.SetSizeDelta(Vector2f(400, 200));
    RectTransform& moved = scene.AddRect("Moved", &from);
    Stretch(moved, Vector2f(-20, -20));
    moved.SetAnchoredPosition(Vector2f(5, -5));

    // World corners do not depend on the parent's layout, so they can be compared across the
    // change of parent.
    Vector3f before[4];
    moved.GetWorldCorners(before);
    ASSERT_TRUE(moved.SetParent(&to, Transform::kKeepWorldPose));
    Vector3f after[4];
    moved.GetWorldCorners(after);
    for (int i = 0; i < 4; ++i)
        ExpectNear(before[i], after[i]);
    // The anchors still stretch over the parent, so the size delta has to absorb the difference:
    // the rectangle was 100 - 20 = 80 wide and the new parent is 400, giving -320. In height it is
    // 80 - 200 = -120.
    EXPECT_NEAR(80 - 400, moved.GetSizeDelta().x, 1e-4f);
    EXPECT_NEAR(80 - 200, moved.GetSizeDelta().y, 1e-4f);

    // Keeping the local values instead lays the rectangle out in the new parent.
    ASSERT_TRUE(moved.SetParent(&from, Transform::kNoSetParentOption));
    // The deltas (-320, -120) now meet a parent of 100 by 100, so the size is (-220, -20). With a
    // centred pivot the origin is -0.5 * -220 = 110 and -0.5 * -20 = 10.
    ExpectRect(moved.GetRect(), 110, 10, -220, -20);
}

TEST(RectTransform, NaNLayoutValuesPropagateOnceAndALayoutReapplyingThemDoesNotLoop)
{
    Scene scene;
    RectTransform& root = scene.AddRect("Root");
    RectTransform& child = scene.AddRect("Child", &root, false);
    Stretch(child, Vector2f(0, 0));
    // The child's layout re-drives its own size from the parent's every time it is told.
    scene.AddComponent<MessageLogComponent>(child).onDimensionsChange = [](MessageLogComponent& self) {
        // The cast holds because AddRect gave this game object a rect transform as its transform.
        RectTransform& rect = static_cast<RectTransform&>(*self.GetGameObject().QueryComponentTransform());
        // Runs inside the notification. The child's width is already NaN through its parent, so
        // storing NaN here leaves the rectangle nearly equal and sends nothing more. If NaN
        // counted as a change, this call would bring the message back here without end.
        rect.SetSizeDelta(Vector2f(kNaN, 0));
    };
    HierarchyMessageLog().clear();

    root.SetSizeDelta(Vector2f(kNaN, 100));
    EXPECT_TRUE(std::isnan(child.GetRect().width));
    // One entry each, the child first, although the child's size was set again in the middle of
    // the pass.
    const std::vector<std::string> once = { "Child", "Root" };
    EXPECT_EQ(once, DimensionChanges());

    // Stored NaNs, as loading refreshes them, are no change.
    HierarchyMessageLog().clear();
    // Neither setting the same NaN again nor forcing a refresh of both rectangles may count as a
    // new size.
    root.SetSizeDelta(Vector2f(kNaN, 100));
    root.DirtyRect();
    child.DirtyRect();
    EXPECT_TRUE(DimensionChanges().empty());
}

TEST(RectTransform, TheRemovedMessageGoesThroughTheSubtreeOnlyWhenTheComponentItselfIsDestroyed)
{
    struct Case { Orlim::DeactivateOperation operation; size_t heard; };
    // Two messages are expected, one for the root and one for its child, when only the component
    // goes away. Plain deactivation and destruction of the whole game object stay silent.
    const Case cases[] = { { Orlim::kNormalDeactivate, 0 }, { Orlim::kWillDestroySingleComponentDeactivate, 2 }, { Orlim::kWillDestroyGameObjectDeactivate, 0 } };
    for (const Case& c : cases)
    {
        Scene scene;
        RectTransform& root = scene.AddRect("Root");
        scene.AddRect("Child", &root);
        HierarchyMessageLog().clear();
        // Called directly, so just the reaction to the operation is tested; nothing is destroyed
        // here.
        root.Deactivate(c.operation);
        EXPECT_EQ(c.heard, Heard("OnRectTransformRemoved").size()) << c.operation;
    }
}

TEST(RectTransform, DrivenPropertiesAreReappliedByTheScriptSideOnlyWhileScriptingIsUp)
{
    Scene scene;
    RectTransform& rect = scene.AddRect("Rect");
    RecordingScripting scripting;
    SetPlayerScripting(&scripting);

    // The recorder is installed but the manager slot is still empty, and that alone must hold back
    // both calls.
    rect.AwakeFromLoad(kDefaultAwakeFromLoad);
    rect.Deactivate(Orlim::kNormalDeactivate);
    EXPECT_TRUE(scripting.calls.empty());

    // Any object in the scripting manager's slot stands for a scripting manager that is up.
    SetManagerPtrInContext(kScriptingManagerSlot, &rect.GetGameObject());
    // Loading and deactivating each make one call, which gives the two equal entries expected
    // below.
    rect.AwakeFromLoad(kDefaultAwakeFromLoad);
    rect.Deactivate(Orlim::kWillDestroyGameObjectDeactivate);
    // Both globals are cleared before the scope ends. Locals are destroyed in reverse order, so
    // the recorder is gone before the scene is, and the slot would otherwise keep pointing at a
    // game object of that scene.
    SetManagerPtrInContext(kScriptingManagerSlot, nullptr);
    SetPlayerScripting(nullptr);

    const std::vector<std::string> expected(2, "OrlimEngine.dll/OrlimEngine.RectTransform.SendReapplyDrivenProperties");
    EXPECT_EQ(expected, scripting.calls);
    EXPECT_EQ(std::vector<Object*>(2, &rect), scripting.arguments);
}

TEST(RectTransform, LoadingRecomputesTheRectangleAndReadsTheOldPositionNameAsTheAnchoredPosition)
{
    OldRectTransform old{ Vector2f(12, -7), Vector2f(40, 30) };
    TypeTree tree(kMemTypeTree);
    // The tree describes the old layout, not the current one; the reader needs it to find the
    // fields in the bytes by name.
    GenerateTree(old, tree);
    const Bytes data = WriteStream<false>(old);

    Scene scene;
    RectTransform& rect = scene.AddRect("Rect");
    MemoryCacheReader source(data);
    SafeBinaryRead reader;
    CachedReader& cache = reader.Init(tree.Root(), 0, int(data.size()), 0, kMemTempAlloc);
    cache.InitRead(source, 0, data.size());
    rect.VirtualRedirectTransfer(reader);
    cache.End();
    // The transfer only fills in the stored values; the rectangle and local position are brought
    // up to date by this call.
    rect.AwakeFromLoad(kDefaultAwakeFromLoad);

    EXPECT_EQ(Vector2f(12, -7), rect.GetAnchoredPosition());
    // The old data has no pivot, so the default must survive the read. It also explains the
    // rectangle: 40 by 30 around its centre starts at (-20, -15).
    EXPECT_EQ(Vector2f(0.5f, 0.5f), rect.GetPivot());
    ExpectRect(rect.GetRect(), -20, -15, 40, 30);
    ExpectNear(rect.GetLocalPosition(), Vector3f(12, -7, 0));
}

TEST(RectTransform, StreamedFormRoundTripsTheFiveLayoutValues)
{
    // Loose rect transforms: the stream's game-object and parent links stay empty.
    RectTransform* written = static_cast<RectTransform*>(Object::Produce(RectTransform::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    RectTransform* read = static_cast<RectTransform*>(Object::Produce(RectTransform::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // Both start from the defaults, so a field missing from the stream would leave a default in
    // the one that is read.
    written->Reset();
    read->Reset();
    // The five values all differ from one another, so two fields exchanged in the stream would
    // show up below.
    written->SetAnchorMin(Vector2f(0.1f, 0.2f));
    written->SetAnchorMax(Vector2f(0.9f, 0.8f));
    written->SetAnchoredPosition(Vector2f(3, 4));
    written->SetSizeDelta(Vector2f(-5, 6));
    written->SetPivot(Vector2f(0, 1));

    Bytes data(kMemTempAlloc);
    {
        MemoryCacheWriter sink(data);
        StreamedBinaryWrite<false> writer;
        CachedWriter& cache = writer.Init(0, BuildTargetSelection::NoTarget());
        cache.InitWrite(sink);
        written->VirtualRedirectTransfer(writer);
        // Finishes the writing before the data is read back; the reader takes its length from
        // data.size().
        cache.CompleteWriting();
    }
    MemoryCacheReader source(data);
    StreamedBinaryRead<false> reader;
    CachedReader& cache = reader.Init(0, kMemTempAlloc);
    cache.InitRead(source, 0, data.size());
    read->VirtualRedirectTransfer(reader);
    cache.End();

    EXPECT_EQ(written->GetAnchorMin(), read->GetAnchorMin());
    EXPECT_EQ(written->GetAnchorMax(), read->GetAnchorMax());
    EXPECT_EQ(written->GetAnchoredPosition(), read->GetAnchoredPosition());
    EXPECT_EQ(written->GetSizeDelta(), read->GetSizeDelta());
    EXPECT_EQ(written->GetPivot(), read->GetPivot());
    // No scene owns these two, so the test destroys them itself.
    DestroySingleObject(written);
    DestroySingleObject(read);
}

TEST(RectTransform, AddedBesideASpriteRendererItTakesTheSpritesSizeAndPivot)
{
    struct Case
    {
        bool hasRenderer, hasSprite;
        Vector2f size, boundsMin;
        Vector2f expectedSize, expectedPivot;
    };
    // Static, so that the lambda below can use it without capturing anything.
    static Case current;
    // The pivot is where the origin lies within the sprite's bounds, as a fraction of the size:
    // 0.5 / 2 and 0.25 / 1 both give 0.25. With a width of 0 there is no such fraction, and both
    // axes fall back to 0.5. A renderer without a sprite gives a size of 1 by 1.
    const Case cases[] = {
        { false, false, {0, 0}, {0, 0}, {100, 100}, {0.5f, 0.5f} },
        { true, false, {0, 0}, {0, 0}, {1, 1}, {0.5f, 0.5f} },
        { true, true, {2, 1}, {-0.5f, -0.25f}, {2, 1}, {0.25f, 0.25f} },
        { true, true, {0, 3}, {-1, -1}, {0, 3}, {0.5f, 0.5f} },
    };
    UI::SetRectTransformSpriteQuery([](Orlim::GameObject&, UI::RectTransformSpriteInfo& info) {
        info.hasSprite = current.hasSprite;
        info.size = current.size;
        info.boundsMin = current.boundsMin;
        // The return value tells whether there is a renderer at all; whether it has a sprite goes
        // through info.
        return current.hasRenderer;
    });
    for (const Case& c : cases)
    {
        // Must be set before SmartReset, which is where the query's answer is used.
        current = c;
        Scene scene;
        RectTransform& rect = scene.AddRect("Rect");
        rect.SmartReset();
        EXPECT_EQ(c.expectedSize, rect.GetSizeDelta()) << c.size.x << "," << c.size.y;
        EXPECT_EQ(c.expectedPivot, rect.GetPivot()) << c.size.x << "," << c.size.y;
    }
    // The query is global and would otherwise answer for rect transforms in later tests.
    UI::SetRectTransformSpriteQuery(nullptr);
}


namespace
{
    // Destroys a hierarchy from the leaves up. The transform passed in is itself one of the
    // components destroyed, so the reference must not be used after the call.
    void DestroyClonedTree(Transform& transform)
    {
        while (transform.GetChildrenCount() > 0)
        {
            Transform& child = transform.GetChild(transform.GetChildrenCount() - 1);
            // Detaching lowers the child count, which is what ends the loop, and leaves no link to
            // the child once it is destroyed.
            child.SetParentInternal(nullptr);
            DestroyClonedTree(child);
        }
        // Fetched before the components go, because the transform that leads to it is among them.
        Orlim::GameObject& gameObject = transform.GetGameObject();
        while (gameObject.GetComponentCount() != 0)
        {
            Orlim::Component* component = gameObject.GetComponentPtrAtIndex(0);
            // Taken off the game object before it is destroyed, so the next component moves to
            // index 0 and the list never holds a dead one.
            Orlim::GameObject::RemoveComponentFromGameObjectInternal(*component);
            DestroySingleObject(component);
        }
        DestroySingleObject(&gameObject);
    }
}

// The layout values travel with the copy; placed at a point, the clone's anchored
// position takes up the move.
TEST(RectTransform, AClonePlacedAtAPointKeepsItsLayoutAndMovesItsAnchoredPosition)
{
    Scene scene;
    RectTransform& root = scene.AddRect("Panel", nullptr, false);
    root.SetAnchoredPosition(Vector2f(30, 40));
    root.SetSizeDelta(Vector2f(20, 10));
    root.SetPivot(Vector2f(0, 0));
    RectTransform& child = scene.AddRect("Label", &root, false);
    Stretch(child, Vector2f(-4, -2));

    Object* clone = InstantiateObject(root.GetGameObject(), Vector3f(5, 6, 7), Quaternionf::identity());
    ASSERT_NE(clone, nullptr);
    Orlim::GameObject& panel = *static_cast<Orlim::GameObject*>(clone);
    RectTransform* placed = panel.QueryComponent<RectTransform>();
    ASSERT_NE(placed, nullptr);
    EXPECT_STREQ(panel.GetName(), "Panel(Clone)");
    EXPECT_EQ(placed->GetSizeDelta(), Vector2f(20, 10));
    EXPECT_EQ(placed->GetPivot(), Vector2f(0, 0));
    // The anchored position takes x and y of the point; the depth of 7 shows up only in the local
    // position.
    EXPECT_EQ(placed->GetAnchoredPosition(), Vector2f(5, 6));
    ExpectNear(placed->GetLocalPosition(), Vector3f(5, 6, 7));
    ExpectRect(placed->GetRect(), 0, 0, 20, 10);
    ASSERT_EQ(placed->GetChildrenCount(), 1);
    RectTransform* label = dynamic_cast<RectTransform*>(&placed->GetChild(0));
    ASSERT_NE(label, nullptr);
    EXPECT_NE(label, &child);
    EXPECT_EQ(label->GetAnchorMax(), Vector2f(1, 1));
    EXPECT_EQ(label->GetSizeDelta(), Vector2f(-4, -2));
    // The label stretches over the cloned panel: 20 - 4 = 16 by 10 - 2 = 8, around a centred
    // pivot.
    ExpectRect(label->GetRect(), -8, -4, 16, 8);
    EXPECT_EQ(root.GetAnchoredPosition(), Vector2f(30, 40));
    // The clone was not made through the scene, so it is taken down by hand.
    DestroyClonedTree(*placed);
}
