#pragma once

// An asset holding a block of text or raw bytes imported from a file, with the
// path it came from. Script assets and other text-based assets derive from it.

#include <string>
#include "Runtime/BaseClasses/NamedObject.h"

class TextAsset : public NamedObject
{
    ORLIM_DECLARE_OBJECT_CLASS(TextAsset, NamedObject, 49)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    TextAsset(MemLabelId label, ObjectCreationMode mode);
    ~TextAsset() override;
    void ThreadedCleanup() {}

    void AwakeFromLoad(AwakeFromLoadMode) override {}

    // Keeps the bytes when they are UTF-8 or marked raw; otherwise keeps only the
    // bytes up to 126, so that the text converts to a managed string.
    virtual void SetScript(const std::string& text, bool rawBytes);
    // True when the new text is usable (a shader answers whether it runs here).
    virtual bool SetScript(const std::string& text) { SetScript(text, false); return true; }
    virtual const std::string& GetScriptClassName() const;

    void SetScriptDontDirty(const std::string& text) { m_Script = text; }
    const std::string& GetScript() const { return m_Script; }
    const std::string& GetPathName() const { return m_PathName; }
    void SetPathName(const std::string& path) { m_PathName = path; }

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

protected:
    std::string m_PathName;
    std::string m_Script;
};
