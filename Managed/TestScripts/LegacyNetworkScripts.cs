using System;
using Object = OrlimEngine.Object;
using OrlimEngine;

// A batch player's script that speaks as its role and gives up at its deadline.
public class LegacyNetworkTimedPeer : VezeVezozazuv
{
    protected string role;
    protected DateTime deadline;
    protected bool done;

    protected void Say(string text) { Console.WriteLine("Legacy " + role + ": " + text); }

    // True once finished; past the deadline it says so and finishes.
    protected bool Stopped()
    {
        if (!done && DateTime.UtcNow > deadline)
        {
            Say("gave up");
            Finish();
        }
        return done;
    }

    protected void Finish()
    {
        done = true;
        Application.Quit();
    }
}

// One of two batch players of a legacy multiplayer game: the server registers with
// the master server, the client finds it there, joins and instantiates a ship.
public class LegacyNetworkBatchPeer : LegacyNetworkTimedPeer
{
    const string kGameType = "orlim-two-players";
    int port;
    bool connecting, shipArrived;
    DateTime nextQuery;

    void Start()
    {
        role = Environment.GetEnvironmentVariable("LEGACY_ROLE");
        port = int.Parse(Environment.GetEnvironmentVariable("LEGACY_PORT"));
        // No master server is built in: the game names its own.
        MasterServer.ipAddress = "127.0.0.1";
        MasterServer.port = int.Parse(Environment.GetEnvironmentVariable("LEGACY_MASTER_SERVER_PORT"));
        deadline = DateTime.UtcNow.AddSeconds(40);
        if (role == "server")
            Say("initialize " + Network.InitializeServer(4, port, false));
        else
            nextQuery = DateTime.UtcNow;
    }

    void Update()
    {
        if (Stopped())
            return;
        if (shipArrived)
        {
            MasterServer.UnregisterHost();
            Network.Disconnect(200);
            Finish();
            return;
        }
        if (role == "client" && !connecting && DateTime.UtcNow >= nextQuery)
        {
            MasterServer.RequestHostList(kGameType);
            nextQuery = DateTime.UtcNow.AddMilliseconds(200);
        }
    }

    void OnServerInitialized(NetworkPlayer player)
    {
        Say("OnServerInitialized(" + player + ")");
        MasterServer.RegisterHost(kGameType, "Two players", "loopback");
    }

    void OnMasterServerEvent(MasterServerEvent e)
    {
        if (e == MasterServerEvent.RegistrationSucceeded)
            Say("registered");
        if (e != MasterServerEvent.HostListReceived || connecting)
            return;
        HostData[] hosts = MasterServer.PollHostList();
        if (hosts.Length == 0)
            return;
        HostData host = hosts[0];
        Say("found \"" + host.gameName + "\" " + host.connectedPlayers + "/" + host.playerLimit + " \"" + host.comment + "\" " + (host.port == port));
        connecting = true;
        // Both players run on this machine: its loopback reaches the host's port.
        Say("connect " + Network.Connect("127.0.0.1", host.port));
    }

    void OnConnectedToServer()
    {
        Say("OnConnectedToServer");
        Object made = Network.Instantiate(Resources.Load("ship"), new Vector3(1, 2, 3), Quaternion.identity, 0);
        Say("instantiated " + (made == null ? "nothing" : ((GameObject)made).GetComponent<NetworkView>().viewID.ToString()));
    }

    void OnPlayerConnected(NetworkPlayer player) { Say("OnPlayerConnected(" + player + ")"); }

    void OnFailedToConnect(NetworkConnectionError error) { Say("OnFailedToConnect " + (int)error); Finish(); }

    void OnDisconnectedFromServer(NetworkDisconnection reason)
    {
        Say("OnDisconnectedFromServer");
        Finish();
    }

    // The server's copy of the client's ship: the game is done.
    public void ShipArrived(NetworkViewID viewID, NetworkPlayer owner)
    {
        if (role != "server")
            return;
        Say("ship " + viewID + " of " + owner);
        // Left in the next frame: the call that made the ship is still being handled.
        shipArrived = true;
    }
}

// The networked prefab: tells the peer script where each copy came from.
public class LegacyNetworkShip : VezeVezozazuv
{
    void OnNetworkInstantiate(NetworkMessageInfo info)
    {
        NetworkViewID id = GetComponent<NetworkView>().viewID;
        Console.WriteLine("Legacy " + (Network.isServer ? "server" : "client") + ": OnNetworkInstantiate " + id + " from " + info.sender);
        var peer = (LegacyNetworkBatchPeer)Object.FindObjectOfType(typeof(LegacyNetworkBatchPeer));
        if (peer != null)
            peer.ShipArrived(id, id.owner);
    }
}

// One of two batch players sharing a rigid body: the server makes it when the client
// joins and pushes it, then stops it somewhere the client's own simulation could not
// take it; the client watches its copy follow.
public class LegacyNetworkBodyPeer : LegacyNetworkTimedPeer
{
    Rigidbody body;
    bool moved, sawMoving;

    void Start()
    {
        role = Environment.GetEnvironmentVariable("LEGACY_ROLE");
        int port = int.Parse(Environment.GetEnvironmentVariable("LEGACY_PORT"));
        deadline = DateTime.UtcNow.AddSeconds(30);
        Network.sendRate = 30;
        if (role == "server" && Environment.GetEnvironmentVariable("LEGACY_SECURE") == "1")
        {
            Network.InitializeSecurity();
            Say("secured");
        }
        // Through a facilitator the client knows the server by its GUID alone.
        string facilitator = Environment.GetEnvironmentVariable("LEGACY_FACILITATOR_PORT");
        bool nat = !string.IsNullOrEmpty(facilitator);
        if (nat)
        {
            Network.natFacilitatorIP = "127.0.0.1";
            Network.natFacilitatorPort = int.Parse(facilitator);
        }
        if (role == "server")
            Say("initialize " + Network.InitializeServer(4, port, nat));
        else if (nat)
            Say("connect " + Network.Connect(Environment.GetEnvironmentVariable("LEGACY_TARGET_GUID")));
        else
            Say("connect " + Network.Connect("127.0.0.1", port));
    }

    void OnPlayerConnected(NetworkPlayer player)
    {
        Object made = Network.Instantiate(Resources.Load("crate"), Vector3.zero, Quaternion.identity, 0);
        body = ((GameObject)made).GetComponent<Rigidbody>();
        body.velocity = new Vector3(2, 0, 0);
        Say("pushed");
    }

    public void BodyArrived(Rigidbody arrived)
    {
        if (role == "client")
            body = arrived;
    }

    void Update()
    {
        if (Stopped() || body == null)
            return;
        Vector3 p = body.position, v = body.velocity;
        if (role == "server")
        {
            if (!moved && p.x > 1)
            {
                moved = true;
                body.velocity = Vector3.zero;
                body.position = new Vector3(5, 1, 0);
                Say("stopped at 5 1 0");
            }
            return;
        }
        if (!sawMoving && v.x == 2 && p.x > 0)
        {
            sawMoving = true;
            Say("copy moving at 2");
        }
        if (sawMoving && Mathf.Abs(p.x - 5) < 0.001f && Mathf.Abs(p.y - 1) < 0.001f && v == Vector3.zero)
        {
            Say("copy stopped at 5 1 0");
            Network.Disconnect(200);
            Finish();
        }
    }

    void OnPlayerDisconnected(NetworkPlayer player) { Say("OnPlayerDisconnected"); Finish(); }
    void OnFailedToConnect(NetworkConnectionError error) { Say("OnFailedToConnect " + (int)error); Finish(); }
}

// The networked body: hands the client's copy to the peer script.
public class LegacyNetworkCrate : VezeVezozazuv
{
    void OnNetworkInstantiate(NetworkMessageInfo info)
    {
        var peer = (LegacyNetworkBodyPeer)Object.FindObjectOfType(typeof(LegacyNetworkBodyPeer));
        if (peer != null)
            peer.BodyArrived(GetComponent<Rigidbody>());
    }
}

// A server alone instantiates a prefab over the network whose script takes its game object
// away in its own Awake: the call answers null and the server plays on.
public class LegacyNetworkWreckPeer : LegacyNetworkTimedPeer
{
    void Start()
    {
        role = "server";
        deadline = DateTime.UtcNow.AddSeconds(20);
        Say("initialize " + Network.InitializeServer(4, int.Parse(Environment.GetEnvironmentVariable("LEGACY_PORT")), false));
    }

    void Update() { Stopped(); }

    void OnServerInitialized(NetworkPlayer player)
    {
        Object made = Network.Instantiate(Resources.Load("wreck"), new Vector3(1, 2, 3), Quaternion.identity, 0);
        Say("made null " + (made == null));
        Say("copies left " + (GameObject.Find("Wreck(Clone)") != null));
        Network.Disconnect(200);
        Finish();
    }
}

public class LegacyNetworkWreck : VezeVezozazuv
{
    void Awake()
    {
        Object.DestroyImmediate(gameObject);
        // The memory goes back on the deleting thread: let it go before Awake returns.
        System.Threading.Thread.Sleep(100);
    }
}
