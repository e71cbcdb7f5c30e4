using System.IO;
using OrlimEngine;

// Pins the first row of the cape's cloth (maximum distance 0), rebuilds the cloth so the
// pins hold, lets it fall for two seconds of game time and writes what it measured:
// how far the pinned row left its skinned place, how deep any particle went into the
// ball, how close the cloth came to the ball and how low it hangs, into the data folder.
public class ClothDraper : VezeVezozazuv
{
    const int kRow = 16;
    // The ball in the cape's frame (the cape's game object is its root).
    static readonly Vector3 kBall = new Vector3(0, -1, 1.5f);
    const float kBallRadius = 0.8f;

    Cloth m_Cloth;
    Vector3[] m_Rest;
    int m_Frames;

    void Start()
    {
        Time.captureFramerate = 60;
        GameObject cape = GameObject.Find("Cape");
        m_Cloth = cape.GetComponent<Cloth>();
        m_Rest = m_Cloth.vertices;
        ClothSkinningCoefficient[] coefficients = m_Cloth.coefficients;
        for (int i = 0; i < kRow; ++i)
            coefficients[i].maxDistance = 0;
        m_Cloth.coefficients = coefficients;
        // Which particles are pinned is decided when the cloth is built.
        cape.SetActive(false);
        cape.SetActive(true);
    }

    static float Distance(Vector3 a, Vector3 b)
    {
        float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
        return (float)System.Math.Sqrt(x * x + y * y + z * z);
    }

    void Update()
    {
        ++m_Frames;
        if (m_Frames != 120)
            return;
        Vector3[] now = m_Cloth.vertices;
        float pinnedMoved = 0, nearest = float.MaxValue, lowest = float.MaxValue;
        for (int i = 0; i < now.Length; ++i)
        {
            if (i < kRow)
                pinnedMoved = System.Math.Max(pinnedMoved, Distance(now[i], m_Rest[i]));
            nearest = System.Math.Min(nearest, Distance(now[i], kBall));
            lowest = System.Math.Min(lowest, now[i].y);
        }
        string measured = now.Length + " " + pinnedMoved.ToString("R") + " " + (kBallRadius - nearest).ToString("R") + " " + nearest.ToString("R") + " " +
                          lowest.ToString("R");
        File.WriteAllText(Path.Combine(Application.dataPath, "cloth.txt"), measured + "\n");
        Application.Quit();
    }
}
