namespace OrlimEngine
{
    // The public casts and tests of the 3D physics world, over its internal calls.
    public sealed partial class Physics
    {
        public const int IgnoreRaycastLayer = 1 << 2;
        public const int DefaultRaycastLayers = ~IgnoreRaycastLayer;
        public const int AllLayers = ~0;

        public static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers)
        {
            return Internal_RaycastTest(origin, direction, maxDistance, layerMask);
        }
        public static bool Raycast(Vector3 origin, Vector3 direction, out RaycastHit hitInfo, float maxDistance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers)
        {
            return Internal_Raycast(origin, direction, out hitInfo, maxDistance, layerMask);
        }
        public static bool Raycast(Ray ray, float maxDistance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers)
        {
            return Internal_RaycastTest(ray.origin, ray.direction, maxDistance, layerMask);
        }
        public static bool Raycast(Ray ray, out RaycastHit hitInfo, float maxDistance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers)
        {
            return Internal_Raycast(ray.origin, ray.direction, out hitInfo, maxDistance, layerMask);
        }
        public static RaycastHit[] RaycastAll(Ray ray, float maxDistance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers)
        {
            return RaycastAll(ray.origin, ray.direction, maxDistance, layerMask);
        }
        public static bool CapsuleCast(Vector3 point1, Vector3 point2, float radius, Vector3 direction, out RaycastHit hitInfo, float maxDistance = float.PositiveInfinity,
                                       int layerMask = DefaultRaycastLayers)
        {
            return Internal_CapsuleCast(point1, point2, radius, direction, out hitInfo, maxDistance, layerMask);
        }
        public static bool SphereCast(Vector3 origin, float radius, Vector3 direction, out RaycastHit hitInfo, float maxDistance = float.PositiveInfinity,
                                      int layerMask = DefaultRaycastLayers)
        {
            return Internal_CapsuleCast(origin, origin, radius, direction, out hitInfo, maxDistance, layerMask);
        }
    }

    public partial class Collider
    {
        // Against this collider alone; the direction is used as given.
        public bool Raycast(Ray ray, out RaycastHit hitInfo, float maxDistance)
        {
            return Internal_Raycast(ray, out hitInfo, maxDistance);
        }
    }

    public sealed partial class PhysicMaterial
    {
        public PhysicMaterial() { Internal_CreateDynamicsMaterial(this, null); }
        public PhysicMaterial(string name) { Internal_CreateDynamicsMaterial(this, name); }
    }
}
