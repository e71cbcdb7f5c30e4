// The realtime GI calls that take their arguments by reference on the native side.
namespace OrlimEngine
{
    public sealed partial class DynamicGI
    {
        // A renderer's emissive colour, taken over by the realtime GI without a material update.
        public static void SetEmissive(Renderer renderer, Color color) { INTERNAL_CALL_SetEmissive(renderer, ref color); }

        // The renderer's materials are read again for the realtime GI.
        public static void UpdateMaterials(Renderer renderer) { UpdateMaterialsForRenderer(renderer); }

        // The whole terrain's materials are read again for the realtime GI.
        public static void UpdateMaterials(Terrain terrain) { UpdateMaterials(terrain, new Rect(0, 0, 1, 1)); }

        // The part of the terrain in uvBounds (0 to 1 over the terrain) is read again.
        public static void UpdateMaterials(Terrain terrain, Rect uvBounds) { INTERNAL_CALL_UpdateMaterialsForTerrain(terrain, ref uvBounds); }
    }
}
