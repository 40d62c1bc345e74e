"""Shared set-up of the scenario tests: the program under test and a server per test class."""

import os
import unittest

from orvan_client import Client, Server

PROGRAM = os.environ.get("ORVAN_PROGRAM", "")


class ServerCase(unittest.TestCase):
    """Starts one server for the class; each test gets a fresh client socket."""

    server_args = ()

    @classmethod
    def setUpClass(cls):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise unittest.SkipTest("ORVAN_PROGRAM does not name the built server")
        cls.server = Server(PROGRAM, extra=cls.server_args)
        if not cls.server.wait_spawned():
            text = cls.server.text()
            cls.server.close()
            raise AssertionError("server did not spawn:\n" + text[-3000:])

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def setUp(self):
        self.client = Client(self.server.port)

    def tearDown(self):
        self.client.close()

    def new_client(self):
        c = Client(self.server.port)
        self.addCleanup(c.close)
        return c

    def assertPrint(self, answer, kind, text, code=None):
        from orvan_client import parse_print
        self.assertIsNotNone(answer, "no answer")
        command, reader = answer
        self.assertEqual(command, "print")
        got_kind, got_code, got_text = parse_print(reader)
        self.assertEqual((got_kind, got_code, got_text), (kind, code, text))
