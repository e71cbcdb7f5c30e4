using System.IO;
using OrlimEngine;

// A script sets a 2D polygon collider's path count to counts it may and may not have: the
// ones refused leave the paths as they were, and the game plays on.
public class PolygonPathCounts : VezeVezozazuv
{
    int m_Frames;

    void Update()
    {
        if (++m_Frames != 3)
            return;
        PolygonCollider2D polygon = new GameObject("Polygon").AddComponent<PolygonCollider2D>();
        string lines = "new " + polygon.pathCount + " " + polygon.GetTotalPointCount() + "\n";
        foreach (int count in new int[] { 3, -1, int.MaxValue, 1 << 30, 2, 0 })
        {
            polygon.pathCount = count;
            lines += count + " " + polygon.pathCount + " " + polygon.GetTotalPointCount() + "\n";
        }
        File.WriteAllText(Application.dataPath + "/pathcounts.txt", lines);
        Application.Quit();
    }
}
