using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using OrlimEngine.Rendering;

// The managed halves of the renderer calls of Runtime/Export/Graphics.bindings.
namespace OrlimEngine
{
    public partial class Renderer
    {
        // Fills the list with the reflection probes that light this renderer, and their weights.
        public void GetClosestReflectionProbes(List<ReflectionProbeBlendInfo> result)
        {
            GetClosestReflectionProbesInternal(result);
        }
    }

    public sealed partial class LineRenderer
    {
        public void SetWidth(float start, float end) { INTERNAL_CALL_SetWidth(start, end); }
        public void SetVertexCount(int count) { INTERNAL_CALL_SetVertexCount(count); }
    }

    public sealed partial class StaticBatchingUtility
    {
        // One mesh of a static batch as the engine reads it: 108 bytes.
        [StructLayout(LayoutKind.Sequential)]
        internal struct MeshInstance
        {
            public int meshInstanceID;
            internal int m_Reserved;
            public int additionalVertexStreamsMeshInstanceID;
            public Matrix4x4 transform;
            public Vector4 lightmapScaleOffset;
            public Vector4 realtimeLightmapScaleOffset;
        }

        // One sub-mesh of a static batch as the engine reads it: 80 bytes.
        [StructLayout(LayoutKind.Sequential)]
        internal struct SubMeshInstance
        {
            public int meshInstanceID;
            public int vertexOffset;
            internal int m_Reserved;
            public int subMeshIndex;
            public Matrix4x4 transform;
        }
    }
}
