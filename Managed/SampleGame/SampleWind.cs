using OrlimEngine;

// Ties the terrain's grass to the scene's wind zone: every frame the grass waves as far and
// as fast as the zone blows (the terrain's waving amount and strength, so much per unit of
// the zone's main wind). From the calm frame on the zone blows no more, and the trees and
// the grass stand still.
public class SampleWind : VezeVezozazuv
{
    [SerializeField] WindZone m_Zone;
    [SerializeField] TerrainData m_Terrain;
    [SerializeField] float m_GrassPerWind = 0.0f;
    [SerializeField] int m_CalmFrame = 0;

    int m_Frame;

    void Update()
    {
        if (m_Zone == null || m_Terrain == null)
            return;
        ++m_Frame;
        if (m_Frame == m_CalmFrame)
        {
            m_Zone.windMain = 0.0f;
            m_Zone.windTurbulence = 0.0f;
            Debug.Log("Wind: calm from frame " + m_Frame);
        }
        float wave = m_Zone.windMain * m_GrassPerWind;
        m_Terrain.wavingGrassAmount = wave;
        m_Terrain.wavingGrassStrength = wave;
    }
}
