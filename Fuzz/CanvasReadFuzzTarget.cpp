/*
 * Reads a rect transform, a canvas or a canvas group from arbitrary bytes, then repairs, awakens
 * and uses it. The first byte picks the class, and the remainder goes to the shared stored-fields
 * routine, whose own first byte picks the reader. Class numbers tie together the class table, the
 * table of use functions and the seeds, so all three must keep the same order. Game-object and
 * hierarchy links are left out on reading and writing alike.
 */
#include "Fuzz/CanvasReadFuzzTarget.h"

#include <cmath>
#include "Fuzz/SerializedFileFuzzTarget.h"
#include "Fuzz/StoredFieldsFuzz.h"
#include "Runtime/Graphics/RectTransform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"

namespace
{
    // The position in this table is the class number: 0, 1 and 2. Adding a class means extending
    // kUses, kClassCount and the seeds with it.
    const int kClassIDs[] = { UI::RectTransform::GetClassIDStatic(), UI::Canvas::GetClassIDStatic(), UI::CanvasGroup::GetClassIDStatic() };
    const int kClassCount = 3;

    // Uses the same flag as the seeds and the layout, so the rewritten form also has no links. The
    // bytes are thrown away; only the writing matters.
    void WriteAgain(Object& object)
    {
        dynamic_array<uint8_t> again(kMemTempAlloc);
        WriteObjectToVector(object, &again, kIgnoreGameObjectComponentLinks);
    }

    // Any anchors, sizes and pivots (NaN and infinities too) laid out alone and under a
    // parent rectangle, moved there keeping the world rectangle and back.
    void UseReadRectTransform(Object& object)
    {
        UI::RectTransform& rect = static_cast<UI::RectTransform&>(object);
        rect.CheckConsistency();
        rect.AwakeFromLoad(kDefaultAwakeFromLoad);
        Vector3f corners[4];
        rect.GetWorldCorners(corners);
        // The parent is made by hand, so this function owns it and has to delete it. Reset gives
        // it default fields before its size is set to 300 by 200.
        UI::RectTransform* parent = static_cast<UI::RectTransform*>(Object::Produce(UI::RectTransform::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateDeferRegistration));
        parent->Reset();
        parent->SetSizeDelta(Vector2f(300, 200));
        rect.SetParent(parent, Transform::kKeepWorldPose);
        rect.GetRect();
        // Resizes the parent while the child is still attached, with whatever size was read, so
        // the child's layout also meets odd parent rectangles.
        parent->SetSizeDelta(rect.GetSizeDelta());
        // Detached before the parent is deleted, since rect is used and written again afterwards
        // and must not keep a link to a dead object.
        rect.SetParent(nullptr, Transform::kKeepWorldPose);
        rect.SetAnchoredPosition(rect.GetAnchoredPosition() + Vector2f(1, 1));
        delete_object_internal_step2(parent);
        WriteAgain(rect);
    }

    void UseReadCanvas(Object& object)
    {
        UI::Canvas& canvas = static_cast<UI::Canvas&>(object);
        canvas.CheckConsistency();
        // Written as a negated comparison so that NaN traps as well: NaN >= 0.001f is false, which
        // a plain "less than" test would let through. The repair above must leave a scale of at
        // least 0.001.
        if (!(canvas.GetScaleFactor() >= 0.001f))
            __builtin_trap();
        canvas.AwakeFromLoad(kDefaultAwakeFromLoad);
        canvas.GetRenderMode();
        canvas.GetPixelPerfect();
        canvas.SetSortingLayerID(canvas.GetSortingLayerID());
        // Passes the plane distance, an unrelated number from the input, to the setter, so that it
        // meets values the repair of the scale has not seen.
        canvas.SetScaleFactor(canvas.GetPlaneDistance());
        canvas.GetProjectionMatrix();
        canvas.UpdateCanvasRectTransform(true);
        WriteAgain(canvas);
    }

    void UseReadCanvasGroup(Object& object)
    {
        UI::CanvasGroup& group = static_cast<UI::CanvasGroup&>(object);
        group.CheckConsistency();
        // The same negated form for a range: 0 and 1 are accepted, while -0.1, 1.5 and NaN trap.
        if (!(group.GetAlpha() >= 0 && group.GetAlpha() <= 1))
            __builtin_trap();
        group.AwakeFromLoad(kDefaultAwakeFromLoad);
        // Any alpha above one half goes over the range here: 0.75 hands 1.5 to the setter.
        group.SetAlpha(group.GetAlpha() * 2);
        WriteAgain(group);
    }

    // Indexed with the same number as kClassIDs. Each function casts the object to its own class
    // without a test, so a swapped entry would treat one class as another.
    void (*const kUses[])(Object&) = { &UseReadRectTransform, &UseReadCanvas, &UseReadCanvasGroup };

    // Stream readers take their flags separately, so the flag is set twice. With either one
    // missing, that reader would expect links the seeds do not hold.
    StoredFieldsLayout Layout()
    {
        StoredFieldsLayout layout;
        layout.flags = kIgnoreGameObjectComponentLinks;
        layout.streamFlags = kIgnoreGameObjectComponentLinks;
        return layout;
    }

    // The caller owns the object and deletes it with delete_object_internal_step2, as it is
    // produced with deferred registration.
    template<class T> T* Produce()
    {
        T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateDeferRegistration));
        object->Reset();
        return object;
    }
}

void FuzzCanvasReadOnce(const uint8_t* bytes, size_t size)
{
    StartSerializedFileFuzzEngine();
    // Two bytes are the least that can name a class and a reader.
    if (size < 2)
        return;
    // Any byte picks a class: 5 gives 2, the canvas group.
    const int which = bytes[0] % kClassCount;
    FuzzStoredObjectOnce(bytes + 1, size - 1, kClassIDs[which], Layout(), kUses[which]);
}

std::vector<std::vector<uint8_t> > MakeCanvasReadSeeds()
{
    StartSerializedFileFuzzEngine();
    UI::RectTransform* plainRect = Produce<UI::RectTransform>();
    UI::RectTransform* stretched = Produce<UI::RectTransform>();
    // Anchors at the parent's corners with a size delta of -20 make a rectangle 20 smaller than
    // its parent each way, 280 by 180 under one of 300 by 200.
    stretched->SetAnchorMin(Vector2f(0, 0));
    stretched->SetAnchorMax(Vector2f(1, 1));
    stretched->SetSizeDelta(Vector2f(-20, -20));
    stretched->SetPivot(Vector2f(0, 1));
    UI::Canvas* plainCanvas = Produce<UI::Canvas>();
    UI::Canvas* overlay = Produce<UI::Canvas>();
    overlay->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    overlay->SetPlaneDistance(12);
    overlay->SetPixelPerfect(true);
    UI::CanvasGroup* plainGroup = Produce<UI::CanvasGroup>();
    UI::CanvasGroup* faded = Produce<UI::CanvasGroup>();
    faded->SetAlpha(0.25f);
    faded->SetIgnoreParentGroups(true);

    struct Stored { Object* object; uint8_t which; };
    const Stored objects[] = { { plainRect, 0 }, { stretched, 0 }, { plainCanvas, 1 }, { overlay, 1 }, { plainGroup, 2 }, { faded, 2 } };
    std::vector<std::vector<uint8_t> > seeds;
    // Six objects for each reader. Only the swapping reader gets the swapped bytes, and the others
    // share the plain form.
    for (const Stored& s : objects)
    {
        dynamic_array<uint8_t> stored(kMemTempAlloc);
        WriteObjectToVector(*s.object, &stored, kIgnoreGameObjectComponentLinks);
        const dynamic_array<uint8_t> swapped = WriteSwappedFields(*s.object, kIgnoreGameObjectComponentLinks);
        for (uint8_t reader = 0; reader < kStoredFieldsReaderCount; ++reader)
        {
            std::vector<uint8_t> seed = StoredFieldsSeed(reader, reader == kSwappingStreamReader ? swapped : stored);
            // The reader byte is already in front, so inserting here gives the order
            // FuzzCanvasReadOnce takes apart: class, reader, fields.
            seed.insert(seed.begin(), s.which);
            seeds.push_back(seed);
        }
    }
    // The objects are needed until the last seed is written, and are freed here because nothing
    // else owns them.
    for (const Stored& s : objects)
        delete_object_internal_step2(s.object);
    return seeds;
}
