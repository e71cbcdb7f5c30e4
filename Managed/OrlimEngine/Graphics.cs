using System;
using System.Runtime.InteropServices;

namespace OrlimEngine
{
    // Its internal calls come from Runtime/Export/Graphics.bindings.
    public sealed partial class Mesh : Object
    {
        public Mesh() { Internal_Create(this); }
    }

    // A mesh, one of its sub-meshes and a transform, as CombineMeshes takes them;
    // the mesh travels as its instance ID.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct CombineInstance
    {
        private int m_MeshInstanceID;
        private int m_SubMeshIndex;
        private Matrix4x4 m_Transform;

        public Mesh mesh
        {
            get { return InternalGetMesh(m_MeshInstanceID); }
            set { m_MeshInstanceID = value != null ? value.GetInstanceID() : 0; }
        }
        public int subMeshIndex { get { return m_SubMeshIndex; } set { m_SubMeshIndex = value; } }
        public Matrix4x4 transform { get { return m_Transform; } set { m_Transform = value; } }
    }
}
