using System.Collections.Generic;

namespace OrlimEngine
{
    // Its internal calls come from Runtime/UI/UICanvas.bindings.
    public sealed partial class Canvas : Behaviour
    {
        public delegate void WillRenderCanvases();

        // Layout and graphics rebuild what changed just before the canvases draw.
        public static event WillRenderCanvases willRenderCanvases;

        static void SendWillRenderCanvases()
        {
            if (willRenderCanvases != null)
                willRenderCanvases();
        }
    }

    // Its internal calls come from Runtime/UI/CanvasRenderer.bindings.
    public sealed partial class CanvasRenderer : Component
    {
        public void SetVertices(List<UIVertex> vertices) { SetVerticesInternal(vertices); }

        // The first size vertices of the array, never more than it holds.
        public void SetVertices(UIVertex[] vertices, int size) { SetVerticesInternalArray(vertices, size); }
    }
}
