/*
 * Reads one stored projector from the input, then puts the object through its repairs, matrices,
 * manager registration and a second write. The run only names the class and the callback; the
 * shared stored-object helper does the read and is given the callback to use the result. Seeds go
 * the other way, from projectors set up here through the engine's writers to one input per reader.
 */
#include "Fuzz/ProjectorReadFuzzTarget.h"

#include <cmath>
#include "Fuzz/SerializedFileFuzzTarget.h"
#include "Fuzz/StoredFieldsFuzz.h"
#include "Runtime/Camera/Projector.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"

namespace
{
    void UseReadProjector(Object& object)
    {
        Projector& projector = static_cast<Projector&>(object);
        // Must come first, as the matrices below divide by the repaired values. The test is
        // written as a negated comparison so that not-a-number, which fails every ordering, traps
        // as well.
        projector.CheckConsistency();
        // The repairs leave every divisor of the matrices clear of zero.
        if (!(std::fabs(projector.GetFieldOfView()) >= 1e-8f) || !(std::fabs(projector.GetAspectRatio()) >= 1e-8f) ||
            !(std::fabs(projector.GetOrthographicSize()) >= 1e-8f))
            __builtin_trap();
        projector.GetRenderQueue();
        ProjectorRenderSettings settings;
        projector.SetupProjectorSettings(projector.GetMaterial(), settings);
        projector.GetProjectorToPerspectiveMatrix();
        // Created by the first run that needs it and found by later ones.
        if (GetRenderManagerPtr() == nullptr)
            RenderManager::InitializeClass();
        projector.AddToManager();
        // Pairs with the add above, so the manager doesn't keep this projector after the run.
        projector.RemoveFromManager();
        // Writing the object back makes the writer walk the fields that came from the input; the
        // bytes are dropped.
        dynamic_array<uint8_t> again(kMemTempAlloc);
        WriteObjectToVector(projector, &again, 0);
    }

    Projector* ProduceProjector()
    {
        Projector* projector =
            static_cast<Projector*>(Object::Produce(Projector::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateDeferRegistration));
        projector->Reset();
        return projector;
    }
}

void FuzzProjectorReadOnce(const uint8_t* bytes, size_t size)
{
    StartSerializedFileFuzzEngine();
    StoredFieldsLayout layout;
    FuzzStoredObjectOnce(bytes, size, Projector::GetClassIDStatic(), layout, &UseReadProjector);
}

std::vector<std::vector<uint8_t> > MakeProjectorReadSeeds()
{
    StartSerializedFileFuzzEngine();
    std::vector<std::vector<uint8_t> > seeds;
    Projector* plain = ProduceProjector();
    Projector* box = ProduceProjector();
    box->SetOrthographic(true);
    box->SetOrthographicSize(3.5f);
    // Both clip planes are set to 2, which asks for a view of no depth.
    box->SetNearClipPlane(2.0f);
    box->SetFarClipPlane(2.0f);
    box->SetIgnoreLayers(0x30u);
    for (Projector* projector : {plain, box})
    {
        dynamic_array<uint8_t> stored(kMemTempAlloc);
        WriteObjectToVector(*projector, &stored, 0);
        const dynamic_array<uint8_t> swapped = WriteSwappedFields(*projector);
        // The swapping reader gets the swapped bytes, the others the plain ones.
        for (uint8_t reader = 0; reader < kStoredFieldsReaderCount; ++reader)
            seeds.push_back(StoredFieldsSeed(reader, reader == kSwappingStreamReader ? swapped : stored));
    }
    delete_object_internal_step2(plain);
    delete_object_internal_step2(box);
    return seeds;
}
