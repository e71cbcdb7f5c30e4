#pragma once

// What must be in memory before a scene activates: the assets it references from
// other files, and the asset bundles whose content it needs.

#include <vector>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/ConstantString.h"
#include "Runtime/Utilities/dynamic_array.h"

class PreloadData : public NamedObject
{
    ORLIM_DECLARE_OBJECT_CLASS(PreloadData, NamedObject, 150)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    PreloadData(MemLabelId label, ObjectCreationMode mode) : Super(label, mode), m_Assets(label) {}
    ~PreloadData() override { ThreadedCleanup(); }
    void ThreadedCleanup() {}

    // The listed assets are not kept alive through this list.
    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    dynamic_array<PPtr<Object> > m_Assets;
    std::vector<ConstantString> m_Dependencies;
};
