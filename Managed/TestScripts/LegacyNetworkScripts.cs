using System;
using Object = OrlimEngine.Object;
using OrlimEngine;

// One of two batch players of a legacy multiplayer game: the server registers with
// the master server, the client finds it there, joins and instantiates a ship.
public class LegacyNetworkBatchPeer : VezeVezozazuv
{
    const string kGameType = "orlim-two-players";
    string role;
    int port;
    bool connecting, shipArrived, done;
    DateTime deadline, nextQuery;

    void Say(string text) { Console.WriteLine("Legacy " + role + ": " + text); }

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
        if (done)
            return;
        if (DateTime.UtcNow > deadline)
        {
            Say("gave up");
            Finish();
            return;
        }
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

    void Finish()
    {
        done = true;
        Application.Quit();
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
