# -*- coding: utf-8 -*-
"""urllib2 follows a redirect to an ftp:// address, whose connection the
request's bounds cannot follow: a server that redirects a version check or a
download there makes the call fail on its usual road at once, whatever the
FTP server does (drips its greeting for ever, floods it), and the FTP server
is never reached.  An ftp:// address the host itself gives is still opened
as urllib2 opens it."""
# memcheck: skip
import socket
import unittest

from support.faultyserver import FaultyServer, FaultyServerCase, drip_ftp_greeting, redirect_to, run_calls

MB = 1 << 20

SETUP = """
import Quillmar.librerias.recordKit_v124.serverLink as kit
import Quillmar.serverLink as root
import Quillmar.librerias.interfazTrd_v3200.libreriaTRD5.materialsStore as store
host, base = %r, %r
"""

# label, expression, the call's bound, what it gives for a failed request
CALLS = [
    ("update check (kit)", 'kit.comprobarVersionActualComplemento(u"1", u"Q", host)', 1 * MB,
     ["returned", [True, u""]]),
    ("version current (kit)", 'kit.OnComprobarVersionActual(base, "f", "1")', 1 * MB, ["returned", True]),
    ("version current (store)", 'store.OnComprobarVersionBDActual(base, "v", "f", "1")', 1 * MB,
     ["returned", True]),
    ("download (kit)", 'kit.descargaDatosEnJSONDelServidor(base, "datos")', 128 * MB, ["raised", "URLError"]),
    ("download (store)", 'store.descargaDatosDelServidor(base, "f", "datos")', 128 * MB, ["raised", "URLError"]),
]


def counted(answer, seen):
    """`answer`, speaking first, each connection counted in `seen`."""
    def speak(conn, stop):
        seen.append(True)
        answer(conn, stop)
    speak.speaks_first = True
    return speak


def flood_greeting(conn, stop):
    """300 MB of greeting continuation lines at full speed, then its end."""
    line = "220-" + "x" * 8000 + "\r\n"
    for _ in range((300 * MB) // len(line)):
        if stop.is_set():
            return
        conn.sendall(line)
    conn.sendall("220 fin\r\n")


def close_at_once(conn, stop):
    """A refusal of service (421), then the end of the connection."""
    conn.sendall("421 no\r\n")
    conn.shutdown(socket.SHUT_WR)


class RedirectToFtpTest(FaultyServerCase):
    def test_a_redirect_to_ftp_is_not_followed(self):
        env = self.client_env("drips the body", 1)[0]
        for name, greeting in (("drips", drip_ftp_greeting), ("floods", flood_greeting)):
            seen = []
            with FaultyServer(counted(greeting, seen)) as ftp:
                with FaultyServer(redirect_to("ftp://%s/datos.json" % ftp.host)) as srv:
                    results, output = run_calls(SETUP % (srv.host, srv.base),
                                                [(label, expr) for label, expr, _, _ in CALLS], env, limit=10)
            self.assertIsNotNone(results, output[-2000:])
            for (label, outcome, seconds, growth), (_, _, bound, failed) in zip(results, CALLS):
                case = (name, label, outcome, seconds, growth)
                self.assertEqual(outcome, failed, case)
                self.assertLess(seconds, 2, case)
                self.assertLess(growth, bound + 16 * MB, case)
            self.assertEqual(seen, [], name)

    def test_an_ftp_address_of_the_host_is_opened(self):
        env = self.client_env("drips the body", 1)[0]
        seen = []
        with FaultyServer(counted(close_at_once, seen)) as ftp:
            results, output = run_calls(SETUP % (ftp.host, "ftp://" + ftp.host),
                                        [("download (kit)", CALLS[3][1])], env, limit=10)
        self.assertIsNotNone(results, output[-2000:])
        self.assertEqual(results[0][1], ["raised", "URLError"], results)
        self.assertEqual(seen, [True], results)


if __name__ == "__main__":
    unittest.main()
