/*
 * Runs RemapPPtrTransfer over objects and checks which pointers it hands to its functor, with
 * which flags, and whether the functor's answers are written back. Holder supplies pointers in
 * several kinds of field, and Recorder logs each call and answers with a shifted id. The
 * transfer's second constructor argument decides whether those answers replace the pointers or are
 * ignored. The last test does the same walk over a real GameObject with one component.
 */
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ImmediatePtr.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"

namespace
{
    struct Holder
    {
        // The ids in this struct all differ, so the recorded sequence tells which field each call
        // came from.
        PPtr<Object> plain = PPtr<Object>(2);
        PPtr<Object> flagged = PPtr<Object>(4);
        std::vector<PPtr<Object> > list = { PPtr<Object>(6), PPtr<Object>(8) };
        std::map<int, PPtr<Object> > map = { { 1, PPtr<Object>(10) } };
        ImmediatePtr<Object> immediate;
        // Plain integers must not reach the functor; a 7 in the recorded list would give them
        // away.
        std::vector<int> values = { 7, 7 };
        static const char* GetTypeString() { return "Holder"; }
        template<class T> void Transfer(T& t)
        {
            t.Transfer(plain, "plain");
            t.Transfer(flagged, "flagged", kDontAnimate);
            t.Transfer(list, "list", kStrongPPtrMask);
            t.Transfer(map, "map");
            t.Transfer(immediate, "immediate");
            t.Transfer(values, "values");
        }
    };

    class Recorder : public PPtrRemapFunctor
    {
    public:
        int GenerateInstanceID(int instanceID, int metaFlags) override
        {
            seen.push_back({ instanceID, metaFlags });
            // Null stays null, and the large shift makes a replaced id easy to tell from an
            // original: 2 becomes 1002.
            return instanceID == 0 ? 0 : instanceID + 1000;
        }
        std::vector<std::pair<int, int> > seen;
    };

    void Walk(Holder& holder, RemapPPtrTransfer& transfer)
    {
        // The mask on the outer value stays in force for the fields inside it, which is why each
        // expected entry contains 0x10000.
        transfer.Transfer(holder, "holder", kIgnoreWithInspectorUndoMask);
    }
}

TEST(RemapPPtrTransfer, EveryPointerWithTheFlagsInForce)
{
    Holder holder;
    Recorder recorder;
    RemapPPtrTransfer transfer(0, false);
    transfer.SetGenerateIDFunctor(&recorder);
    Walk(holder, transfer);
    // Entries follow the field order of Holder::Transfer. Field masks are added to the outer one:
    // 0x10000 + 0x800 for flagged, and 0x10000 + 0x40 for both list elements. The map reports its
    // value but not its key, and the null immediate pointer is still reported, as 0.
    const std::vector<std::pair<int, int> > expected = {
        { 2, 0x10000 }, { 4, 0x10800 }, { 6, 0x10040 }, { 8, 0x10040 }, { 10, 0x10000 }, { 0, 0x10000 },
    };
    EXPECT_EQ(recorder.seen, expected);
    EXPECT_EQ(transfer.GetMetaFlags(), 0) << "every push was popped";
    EXPECT_EQ(holder.plain.GetInstanceID(), 2) << "without read pointers nothing changes";
    EXPECT_EQ(holder.list[1].GetInstanceID(), 8);
}

TEST(RemapPPtrTransfer, ReadPointersReplacesThem)
{
    Holder holder;
    Recorder recorder;
    RemapPPtrTransfer transfer(0, true);
    transfer.SetGenerateIDFunctor(&recorder);
    Walk(holder, transfer);
    EXPECT_EQ(holder.plain.GetInstanceID(), 1002);
    EXPECT_EQ(holder.list[0].GetInstanceID(), 1006);
    // The pointer is replaced under its old key 1; had the key been remapped too, this lookup
    // would insert a null pointer and fail.
    EXPECT_EQ(holder.map[1].GetInstanceID(), 1010);
    EXPECT_EQ(holder.immediate.GetPtr(), nullptr);
}

TEST(RemapPPtrTransfer, GameObjectLinksAreLeftOutOfCopies)
{
    using Orlim::GameObject;
    GameObject* gameObject = static_cast<GameObject*>(Object::Produce(GameObject::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    Orlim::Component* component = static_cast<Orlim::Component*>(Object::Produce(Orlim::Component::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    gameObject->AddComponentInternal(component);

    for (int flags : { 0, int(kIgnoreGameObjectComponentLinks) })
    {
        Recorder recorder;
        RemapPPtrTransfer transfer(flags, false);
        transfer.SetGenerateIDFunctor(&recorder);
        gameObject->VirtualRedirectTransfer(transfer);
        // With the flag set, the component link is never visited, so a copy does not drag in the
        // original's components.
        if (flags == 0)
            EXPECT_EQ(recorder.seen, (std::vector<std::pair<int, int> >{ { component->GetInstanceID(), 0x10041 } }));
        else
            EXPECT_TRUE(recorder.seen.empty());
    }
    // The link is removed before the component is destroyed, so the game object never holds a link
    // to a destroyed one.
    gameObject->RemoveComponentAtIndex(0);
    DestroySingleObject(component);
    DestroySingleObject(gameObject);
}
