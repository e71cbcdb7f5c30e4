namespace OrlimEngine
{
    // The script's view of a calculated path; the native path goes with the holder.
    public sealed partial class NavMeshPath
    {
        ~NavMeshPath() { DestroyNavMeshPath(); }

        public Vector3[] corners { get { return CalculateCornersInternal(); } }

        public void ClearCorners() { ClearCornersInternal(); }
    }
}
