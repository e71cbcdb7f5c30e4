using OrlimEngine;

// The first scene's only script: fixes the game clock to 30 steps a second, so
// that the run is the same on every machine, and opens the playing scene.
public class SampleBoot : VezeVezozazuv
{
    void Start()
    {
        Time.captureFramerate = 30;
        Debug.Log("Sample boot: Orlim " + Application.orlimVersion + ", " + Application.levelCount + " scenes, loading the playing scene");
        Debug.Log("Sample data folder: " + Application.dataPath);
        Application.LoadLevel(1);
    }
}
