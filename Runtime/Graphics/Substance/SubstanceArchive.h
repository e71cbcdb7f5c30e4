#pragma once

// The asset holding a package of the procedural-texture kit: the raw data linking pushes
// into the kit's linker, the linked data of cloned materials by prototype name, and the
// bookkeeping of one linking pass. Its class set-up creates the procedural system.

#include <map>
#include <set>
#include <string>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Utilities/dynamic_array.h"

class SubstanceSystem;

class SubstanceArchive : public NamedObject
{
    ORLIM_DECLARE_OBJECT_CLASS(SubstanceArchive, NamedObject, 184)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    SubstanceArchive(MemLabelId label, ObjectCreationMode mode);
    ~SubstanceArchive() override;
    void ThreadedCleanup();
    void AwakeFromLoad(AwakeFromLoadMode) override {}

    static void PostInitializeClass();
    static void CleanupClass();
    static SubstanceSystem* g_SubstanceSystem;

    const unsigned char* GetBufferData() const { return m_PackageData.data(); }
    int GetBufferSize() const { return int(m_PackageData.size()); }
    void SetPackageData(const unsigned char* data, size_t size);

    bool IsCloneDataAvailable(const std::string& prototypeName) const;
    unsigned char* GetLinkedBinaryData(const std::string& prototypeName) const;
    bool SaveLinkedBinaryData(const std::string& prototypeName, const unsigned char* data, size_t size);

    // One linking pass's bookkeeping.
    bool m_IsPushed;
    std::set<std::string> m_PushedPrototypes;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    void FreeCloneData();

    dynamic_array<uint8_t> m_PackageData;
    std::map<std::string, unsigned char*> m_CloneData;
};
