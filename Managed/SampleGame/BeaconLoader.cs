using System.Globalization;
using OrlimEngine;

// In the extra scene: loads the beacon's bundle from the data folder and places its prefab
// where the scene says, then lets the bundle go and keeps what it placed.
public class BeaconLoader : VezeVezozazuv
{
    [SerializeField] string m_BundleFile = "none.bundle";
    [SerializeField] Vector3 m_Place = Vector3.zero;

    void Start()
    {
        AssetBundle bundle = AssetBundle.CreateFromFile(Application.dataPath + "/" + m_BundleFile);
        GameObject prefab = bundle != null ? bundle.LoadAsset("Beacon", typeof(GameObject)) as GameObject : null;
        if (prefab == null)
        {
            Debug.Log("Bundle: no beacon in " + m_BundleFile);
            return;
        }
        GameObject placed = Instantiate(prefab, m_Place, Quaternion.identity) as GameObject;
        Vector3 p = placed.transform.position;
        Debug.Log("Bundle: " + prefab.name + " loaded from " + m_BundleFile + ", placed at " + p.x.ToString("F2", CultureInfo.InvariantCulture) + ", " + p.y.ToString("F2", CultureInfo.InvariantCulture) + ", " + p.z.ToString("F2", CultureInfo.InvariantCulture));
        bundle.Unload(false);
    }
}
