using System;

namespace OrlimEngine
{
    // Its internal calls come from Runtime/Export/RectTransform.bindings.
    public sealed partial class RectTransform : Transform
    {
        public delegate void ReapplyDrivenProperties(RectTransform driven);

        // Layout components re-drive the values they control when the engine asks.
        public static event ReapplyDrivenProperties reapplyDrivenProperties;

        internal static void SendReapplyDrivenProperties(RectTransform driven)
        {
            if (reapplyDrivenProperties != null)
                reapplyDrivenProperties(driven);
        }

    }
}
