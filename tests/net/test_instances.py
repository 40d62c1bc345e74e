"""An operator moves a joined Orvan client into a second map instance with "setInstance": the
server spawns the map again for it and sends it the instance's numbers; the client spawns the
same map for that instance, finds the server's checksum, and plays on; moved back, it returns."""

import time
import unittest

from netcase import PROGRAM, ServerCase


def wait_after(program, start, needle, seconds):
    """Whether needle shows in what the program printed after the first start characters."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if needle in program.text()[start:]:
            return True
        time.sleep(0.05)
    return False


class Instances(ServerCase):
    server_args = ("+set", "developer", "1")
    server_timeout = 60

    def test_a_client_moved_to_another_instance_respawns_the_map_and_plays_on(self):
        from fake_server import ClientProgram
        client = ClientProgram(PROGRAM, ["+set", "developer", "1", "+set", "ui_name", "mover",
                                         "+connect", "127.0.0.1:%d" % self.server.port], timeout=50)
        self.addCleanup(client.close)
        self.assertTrue(client.wait_for("------------ Processing events", 25), client.text()[-2000:])
        self.assertTrue(self.server.wait_for("client 0 connected.", 15), self.server.text()[-2000:])
        self.assertTrue(self.server.wait_for("Setting instance for", 15), self.server.text()[-2000:])

        start = len(client.text())
        self.server.command("setInstance 0 1")
        self.assertTrue(self.server.wait_for("Cmd_SetInstance_f(): Switching 0: ", 10), self.server.text()[-2000:])
        self.assertTrue(self.server.wait_for("hxGameLocal::AddInstance(): Adding instance 1", 10),
                        self.server.text()[-2000:])
        self.assertTrue(wait_after(client, start, "hxPlayer::SetInstance() - Setting instance for 'player1' to 1", 15),
                        client.text()[-3000:])
        # The client spawned the map again for the instance, with the server's numbers, and shows
        # its own player there.
        self.assertTrue(wait_after(client, start, "hxPlayer::ClientInstanceJoin() - client 0 ('mover') is being shown", 15),
                        client.text()[start:][-4000:])
        moved = client.text()[start:]
        self.assertIn("Spawning entities", moved)
        self.assertNotIn("doesn't match server's", moved)

        start = len(client.text())
        self.server.command("setInstance 0 0")
        self.assertTrue(wait_after(client, start, "hxPlayer::SetInstance() - Setting instance for 'player1' to 0", 15),
                        client.text()[-3000:])
        self.assertTrue(self.server.wait_for("to instance 0", 5))
        back = client.text()[start:]
        self.assertNotIn("doesn't match server's", back)
        self.assertTrue(client.running(), client.text()[-3000:])
        self.assertTrue(self.server.running())


if __name__ == "__main__":
    unittest.main()
