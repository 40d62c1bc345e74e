"""A player's body plays its animations: a client on the default map (developer 1, so the game's
warnings are printed) raises the machinegun and fires a burst, and the torso finds its idle,
raise and fire animations in the body's model: no animation is reported missing on the player.
Killed, the player sees its own body from outside, posed: the renderer is never handed the
skinned body without its joints."""

import re
import time
import unittest

from test_client_screenshot import serve_and_join

MISSING = re.compile(r"missing '([^']*)' animation on 'player\d+'")


class PlayerAnimsTest(unittest.TestCase):
    def test_the_body_has_the_animations_its_states_play(self):
        server, client = serve_and_join(self, server_extra=("+set", "si_gameType", "DM", "+set", "si_warmup", "0"),
                                        client_args=("+set", "developer", "1"))
        # The next weapon is the machinegun; its raise takes a moment.
        client.command("DoImpulse _impulse14")
        time.sleep(2.5)
        client.command("DoButton + _attack")
        # The span of the burst.
        time.sleep(1.0)
        client.command("DoButton - _attack")
        # A negative check, as the one after the death: no animation is missing within the pause.
        time.sleep(1.0)
        client.command("echo burst done")
        self.assertTrue(client.wait_for("burst done", 10), client.text()[-2000:])
        self.assertEqual(MISSING.findall(client.text()), [], client.text()[-3000:])
        self.assertEqual(MISSING.findall(server.text()), [], server.text()[-3000:])
        client.command("kill")
        self.assertTrue(client.wait_for("Player killed Player", 10), client.text()[-2000:])
        time.sleep(1.5)
        client.command("echo death seen")
        self.assertTrue(client.wait_for("death seen", 10), client.text()[-2000:])
        self.assertNotIn("NULL joints", client.text(), client.text()[-2000:])
        self.assertTrue(client.running(), client.text()[-2000:])


if __name__ == "__main__":
    unittest.main()
