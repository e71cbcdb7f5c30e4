#pragma once

// The base of every named asset: it carries the asset's name, persisted as "m_Name".

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/ConstantString.h"

class NamedObject : public EditorExtension
{
    ORLIM_DECLARE_OBJECT_CLASS(NamedObject, EditorExtension, 130)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    NamedObject(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    ~NamedObject() override { ThreadedCleanup(); }
    void ThreadedCleanup() {}

    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

protected:
    ConstantString m_Name;
};

// Whether run-time code runs inside a playing world; nothing in the player clears it.
bool IsWorldPlaying();
void SetIsWorldPlaying(bool playing);
