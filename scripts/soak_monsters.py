#!/usr/bin/env python3
"""Soak of the monster fight on a built server, not run by CI: the server plays a variant of
mp/monsters on 127.0.0.1 for the given seconds while a Python client fights there as in the
monster scenario (machinegun, facing the door, sweeping; back in play after each death). In the
variant (written into the fight's mod folder, navigation file and all) the spawner keeps eight
grunts alive, making new ones in place of the killed. At the end the server must still run, it
quits cleanly, and its output holds no sanitizer report, and after kills the spawner must have
had its eight alive again at a look. Prints the kills and the spawner's new grunts (counted from
one look to the next: a new grunt may take a killed one's entity number and so its name).
Usage: soak_monsters.py SECONDS [BUILD_DIR] (default build/test)"""
import math
import os
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SPAWNED = 8
REPORTS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "WARNING: ThreadSanitizer")


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    seconds = float(sys.argv[1])
    if not 0 < seconds <= 24 * 3600:
        sys.exit("SECONDS must be above 0 and at most a day")
    build = os.path.abspath(sys.argv[2] if len(sys.argv) == 3 else os.path.join(HERE, "..", "build", "test"))
    os.environ["ORVAN_PROGRAM"] = os.path.join(build, "Orvan")
    os.environ["ORVAN_DECL_CHECKSUM"] = os.path.join(build, "OrvanDeclChecksum")
    os.environ["PYTHONDONTWRITEBYTECODE"] = "1"
    sys.path.insert(0, os.path.join(HERE, "..", "tests", "net"))
    import test_lightning_fight as fight  # noqa: E402
    import test_monsters  # noqa: E402

    class Soak(test_monsters.MonstersFight):
        server_timeout = seconds + 120
        test_the_monsters_hurt_the_player_and_its_shots_kill_them = None

        @classmethod
        def server_home(cls):
            home = super().server_home()
            maps = os.path.join(home.name, "orvan", fight.MOD, "maps", "mp")
            os.makedirs(maps, exist_ok=True)
            base = os.path.join(maps, "monsters")
            subprocess.run([sys.executable, os.path.join(HERE, "make_monsters_map.py"), base + ".map", base + ".proc",
                            str(SPAWNED)], check=True)
            subprocess.run([os.path.join(build, "aasgen"), base + ".map", base + ".aas48"], check=True,
                           env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"), stdout=subprocess.DEVNULL)
            return home

        @classmethod
        def tearDownClass(cls):
            super().tearDownClass()
            text = cls.server.text()
            found = [line for line in text.splitlines() if any(r in line for r in REPORTS)]
            print("server exit status:", cls.server.proc.returncode)
            if found:
                raise AssertionError("sanitizer reports:\n" + "\n".join(found[:20]) + "\n" + text[-4000:])

        def test_soak(self):
            me = fight.Fighter(self, self.connection(6299))
            self.enter(me.conn)
            self.assertTrue(self.drive([me], 5.0, lambda: me.latest() is not None and me.latest()["health"] > 0))
            deadline = time.monotonic() + 30.0
            while time.monotonic() < deadline and len(self.monsters()) < SPAWNED + 2:
                self.drive([me], 0.5)
            living = set(self.monsters())
            self.assertEqual(len(living), SPAWNED + 2, "the spawner did not fill up: %r" % sorted(living))
            kills = spawns = 0
            refilled = False
            me.cmd = (fight.BUTTON_ATTACK,) + me.cmd[1:]
            began = time.monotonic()
            last_look = began
            while time.monotonic() - began < seconds:
                self.assertTrue(self.server.running(), self.server.text()[-3000:])
                latest = me.latest()
                if latest is not None and latest["health"] > 0 and latest["idealWeapon"] != test_monsters.MACHINEGUN_SLOT:
                    self.impulse(me.conn, latest["spawnId"], test_monsters.MACHINEGUN_SLOT)
                for _ in range(5):
                    self.aim(me, 20.0 * math.sin((time.monotonic() - began) * 2.0 * math.pi / 1.5))
                    self.drive([me], 0.1)
                # Only the latest snapshots are kept (the base record is read already): a long
                # soak would hold every one.
                del me.conn.snapshots[:-64]
                if time.monotonic() - last_look > 1.0:
                    last_look = time.monotonic()
                    now = self.monsters()
                    kills += len(living - now)
                    spawns += len(now - living)
                    living = now
                    grunts = sum(1 for n in living if n.startswith("wzMonsterGrunt_monster_grunt_"))
                    refilled |= kills > 0 and grunts == SPAWNED
            print("killed %d monsters, the spawner made %d new ones" % (kills, spawns))
            self.assertTrue(self.server.running(), self.server.text()[-3000:])
            if kills > 0:
                self.assertTrue(refilled, "the spawner never had its %d alive again after a kill" % SPAWNED)

    suite = unittest.TestSuite([Soak("test_soak")])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
