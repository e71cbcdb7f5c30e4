#pragma once

// The device buffers a mesh hands to drawing code: its index buffer, up to four
// vertex streams (its own, an extra mesh's and default streams) and the declaration.

#include "Runtime/GfxDevice/GfxBuffers.h"

struct MeshBuffers
{
    enum { kMaxStreams = 4 };

    IndexBuffer* indexBuffer = nullptr;
    int vertexStreamCount = 0;
    VertexStreamSource vertexStreams[kMaxStreams];
    VertexDeclaration* vertexDecl = nullptr;

    void Clear() { *this = MeshBuffers(); }
};
