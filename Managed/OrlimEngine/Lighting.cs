using System;
using System.Runtime.InteropServices;

// The classes the light and lighting settings calls take and give. Their internal
// calls come from Runtime/Export/OrlimEngineLight.bindings, LightProbe.bindings and
// Graphics.bindings; those of materials, cube maps and renderers come with their own
// script APIs; command buffers are in CommandBuffer.cs.
namespace OrlimEngine
{
    public partial class Material : Object {}
    public sealed partial class Cubemap : Texture {}
    public sealed partial class Flare : Object {}
    public partial class Renderer : Component {}

    // One lightmap of the scene as scripts see it; the order of the fields is what the
    // engine reads and writes.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class LightmapData
    {
        internal Texture2D m_Lightmap;
        internal Texture2D m_IndirectLightmap;

        public Texture2D lightmapFar { get { return m_Lightmap; } set { m_Lightmap = value; } }
        public Texture2D lightmapNear { get { return m_IndirectLightmap; } set { m_IndirectLightmap = value; } }
    }
}
