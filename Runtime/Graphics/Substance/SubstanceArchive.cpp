/*
 * Keeps the bytes of a substance package and a table of linked data buffers, which the archive
 * allocates, hands out as bare pointers and frees itself. Class set-up creates the one
 * SubstanceSystem and installs the hooks that let materials and textures reach procedural code;
 * class clean-up undoes both. Destroying an archive first has the system drop the work that uses
 * it and only then frees the linked buffers.
 */
#include "Runtime/Graphics/Substance/SubstanceArchive.h"

#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "Runtime/Graphics/Substance/SubstanceSystem.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(SubstanceArchive, false)

SubstanceSystem* SubstanceArchive::g_SubstanceSystem = nullptr;

const char* PPtrClassName(const SubstanceArchive*)
{
    return "SubstanceArchive";
}

namespace
{
    // PostInitializeClass registers this under ProceduralMaterial's class ID, which is what the
    // unchecked downcast relies on.
    Orlim::Material* CopyProceduralMaterial(Orlim::Material& material)
    {
        return static_cast<ProceduralMaterial&>(material).Clone();
    }
}

void RegisterClass_SubstanceArchive()
{
    RegisterInitializeClassCallback(SubstanceArchive::GetClassIDStatic(), &SubstanceArchive::RegisterClass, nullptr,
                                    &SubstanceArchive::PostInitializeClass, &SubstanceArchive::CleanupClass);
}

void SubstanceArchive::PostInitializeClass()
{
    // A second call keeps the existing system; creating another would lose the first together with
    // its running thread.
    if (g_SubstanceSystem != nullptr)
        return;
    g_SubstanceSystem = ORLIM_NEW(SubstanceSystem, kMemSubstance)();
    SetSubstanceSystem(g_SubstanceSystem);
    Orlim::Material::SetDerivedCopier(ProceduralMaterial::GetClassIDStatic(), &CopyProceduralMaterial);
    Texture::SetReloadAllHook(&ProceduralMaterial::ReloadAll);
}

void SubstanceArchive::CleanupClass()
{
    if (g_SubstanceSystem == nullptr)
        return;
    // The hooks go before the system does, so that no material copy or texture reload is sent to
    // procedural code without it.
    Orlim::Material::SetDerivedCopier(ProceduralMaterial::GetClassIDStatic(), nullptr);
    Texture::SetReloadAllHook(nullptr);
    SetSubstanceSystem(nullptr);
    ORLIM_DELETE(g_SubstanceSystem, kMemSubstance);
}

SubstanceArchive::SubstanceArchive(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_IsPushed(false)
    , m_PackageData(kMemSubstance)
{
}

SubstanceArchive::~SubstanceArchive()
{
    ThreadedCleanup();
}

void SubstanceArchive::ThreadedCleanup()
{
    // No queued or running work of this package's materials may outlive its data.
    if (g_SubstanceSystem != nullptr)
        g_SubstanceSystem->NotifyPackageDestruction(this);
    FreeCloneData();
}

void SubstanceArchive::FreeCloneData()
{
    for (std::map<std::string, unsigned char*>::value_type& entry : m_CloneData)
        ORLIM_FREE(kMemSubstance, entry.second);
    // Emptying the table keeps a repeated clean-up from freeing the same buffers twice.
    m_CloneData.clear();
}

void SubstanceArchive::SetPackageData(const unsigned char* data, size_t size)
{
    m_PackageData.assign(data, data + size);
}

bool SubstanceArchive::IsCloneDataAvailable(const std::string& prototypeName) const
{
    return m_CloneData.count(prototypeName) != 0;
}

// The archive still owns the returned buffer, which is valid until FreeCloneData runs. Null means
// that nothing was saved under the name.
unsigned char* SubstanceArchive::GetLinkedBinaryData(const std::string& prototypeName) const
{
    std::map<std::string, unsigned char*>::const_iterator found = m_CloneData.find(prototypeName);
    return found != m_CloneData.end() ? found->second : nullptr;
}

// The first save under a name wins; a later one is refused, since callers may hold the stored
// pointer. The data is copied, so the caller keeps its own buffer.
bool SubstanceArchive::SaveLinkedBinaryData(const std::string& prototypeName, const unsigned char* data, size_t size)
{
    if (IsCloneDataAvailable(prototypeName))
    {
        WarningString("Trying to save linked substance data to a package that already has it");
        return false;
    }
    unsigned char* copy = static_cast<unsigned char*>(SubstanceAllocate(size, 32));
    if (copy == nullptr)
    {
        WarningString("Could not allocate memory for a Substance package linked data");
        return false;
    }
    memcpy(copy, data, size);
    m_CloneData[prototypeName] = copy;
    return true;
}

template<class TransferFunction>
void SubstanceArchive::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Linked data and the linking bookkeeping are not transferred, so they have to be built again
    // at run time.
    transfer.Transfer(m_PackageData, "m_PackageData");
    transfer.Align();
    transfer.Align();
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(SubstanceArchive)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(SubstanceArchive)
