#pragma once

// One declaration per distinct vertex layout, made by the device on first use.

#include <map>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/GfxDevice/GfxBuffers.h"

class VertexDeclarationCache
{
public:
    virtual ~VertexDeclarationCache() {}

    VertexDeclaration* GetVertexDecl(const VertexChannelsInfo& key);
    // Destroys every cached declaration.
    void Clear();
    size_t GetCount() const { return m_Map.size(); }

protected:
    virtual VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& key) = 0;
    virtual void DestroyVertexDeclaration(VertexDeclaration* declaration) = 0;

private:
    typedef std::map<VertexChannelsInfo, VertexDeclaration*, std::less<VertexChannelsInfo>,
                     LabelledAllocator<std::pair<const VertexChannelsInfo, VertexDeclaration*>, kMemGfxDeviceId> > Map;
    Map m_Map;
};
