/*
 * Checks that a canvas group keeps its alpha between 0 and 1, and that its setters send a change
 * message to the objects below it when the group is active and the value differs. A child with a
 * message logger stands below the group, and the tests count its entries in a shared log, which
 * they clear before each count. The last test bypasses the setter by loading an alpha from a
 * serialized stream.
 */
#include <gtest/gtest.h>
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/Tests/UITestScene.h"

using UI::CanvasGroup;

namespace
{
    // The log is shared and holds other messages too, so the full text is matched, receiver's name
    // included. The logging object must therefore be called "Child".
    size_t GroupChangesHeard()
    {
        size_t count = 0;
        for (const std::string& entry : UIMessageLog())
            count += entry == "Child:OnCanvasGroupChanged";
        return count;
    }

    // Stands in for a group when the stream is written: it carries the group's type name and alpha
    // field name, so a value that SetAlpha would clamp can be stored.
    struct StoredAlpha
    {
        float alpha;
        static const char* GetTypeString() { return "CanvasGroup"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(alpha, "m_Alpha"); }
    };
}

TEST(CanvasGroup, AlphaIsKeptWithinZeroAndOneAndEveryChangeTellsTheSubtree)
{
    // For example, 1.5 is stored as 1; setting 1.5 again differs from the stored 1 and is told
    // again, though the result is still 1. Setting 1 after that matches and stays silent.
    struct Case { float set; float stored; bool told; };
    // In sequence: the comparison is with the stored value, before clamping.
    const Case cases[] = { { 1.5f, 1, true }, { 1.5f, 1, true }, { 1, 1, false }, { -2, 0, true }, { 0, 0, false }, { 0.25f, 0.25f, true } };
    UIScene scene;
    Orlim::GameObject& root = scene.AddObject("Root");
    Orlim::GameObject& child = scene.AddObject("Child", &root);
    AddDimensionsLog(scene, child);
    CanvasGroup& group = scene.Add<CanvasGroup>(root);
    for (const Case& c : cases)
    {
        UIMessageLog().clear();
        group.SetAlpha(c.set);
        EXPECT_EQ(c.stored, group.GetAlpha()) << c.set;
        EXPECT_EQ(c.told ? 1u : 0u, GroupChangesHeard()) << c.set;
    }
}

TEST(CanvasGroup, FlagsTellTheSubtreeOnChangeAndAnInactiveGroupTellsNothing)
{
    // The value must be the opposite of the flag's default: the test first sets its negation and
    // expects no message.
    struct Case { void (CanvasGroup::*set)(bool); bool (CanvasGroup::*get)() const; bool value; };
    const Case cases[] = {
        { &CanvasGroup::SetInteractable, &CanvasGroup::GetInteractable, false },
        { &CanvasGroup::SetBlocksRaycasts, &CanvasGroup::GetBlocksRaycasts, false },
        { &CanvasGroup::SetIgnoreParentGroups, &CanvasGroup::GetIgnoreParentGroups, true },
    };
    for (const Case& c : cases)
    {
        // A new scene for each flag, because the root ends up inactive.
        UIScene scene;
        Orlim::GameObject& root = scene.AddObject("Root");
        Orlim::GameObject& child = scene.AddObject("Child", &root);
        AddDimensionsLog(scene, child);
        CanvasGroup& group = scene.Add<CanvasGroup>(root);
        UIMessageLog().clear();
        (group.*c.set)(!c.value);
        EXPECT_EQ(0u, GroupChangesHeard());
        (group.*c.set)(c.value);
        EXPECT_EQ(1u, GroupChangesHeard());

        root.Deactivate(Orlim::kNormalDeactivate);
        // Cleared after the deactivation, so that the count covers just the two setters that
        // follow.
        UIMessageLog().clear();
        (group.*c.set)(!c.value);
        group.SetAlpha(0.5f);
        // The setters still store their values on an inactive group; only the message is left out.
        EXPECT_EQ(!c.value, (group.*c.get)());
        EXPECT_EQ(0.5f, group.GetAlpha());
        EXPECT_EQ(0u, GroupChangesHeard());
    }
}

TEST(CanvasGroup, ALoadedAlphaAboveOneIsClampedByTheConsistencyCheck)
{
    StoredAlpha stored{ 3 };
    // The type tree describes the layout of the bytes written from the same struct, and the reader
    // below uses it to find the alpha.
    TypeTree tree(kMemTypeTree);
    GenerateTree(stored, tree);
    const Bytes data = WriteStream<false>(stored);
    CanvasGroup* group = static_cast<CanvasGroup*>(Object::Produce(CanvasGroup::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    group->Reset();
    MemoryCacheReader source(data);
    SafeBinaryRead reader;
    CachedReader& cache = reader.Init(tree.Root(), 0, int(data.size()), 0, kMemTempAlloc);
    cache.InitRead(source, 0, data.size());
    group->VirtualRedirectTransfer(reader);
    cache.End();
    // Loading stores the raw 3. The clamp belongs to CheckConsistency, so code that loads a group
    // has to call it before relying on the range.
    EXPECT_EQ(3, group->GetAlpha());
    group->CheckConsistency();
    EXPECT_EQ(1, group->GetAlpha());
    DestroySingleObject(group);
}
