#!/usr/bin/env python3
"""A simulated card terminal (ZVT) for the tests and the demo.

zvt_terminal.py --seriell <com folder> <port number> [options]
    opens a pseudo-terminal, links <com folder>/COM<n> to it, prints "READY <device>"
zvt_terminal.py --tcp <port> [options]
    listens on 127.0.0.1 (port 0: a free one), prints "PORT <n>"

Options:
  --szenario NAME   what the terminal does with an authorisation:
                    genehmigt (default): intermediate status, status information with result 00,
                      completion
                    abgelehnt: intermediate status, then an abort with result 05
                    verweigert: intermediate status, status information with result 05 (card
                      declined), then the abort with result 05
                    zwischenstatus: five intermediate status texts, then as genehmigt
                    langsam: intermediate status every --verzug ms four times, then as genehmigt
                    trennen: acknowledges the authorisation, then drops the link
                    kaputt: sends the status information with a damaged checksum (serial) and
                      repeats it intact when the till answers NAK
                    stumm: acknowledges nothing and answers nothing after the registration
  --abmeldung-stumm  never answers the log-off
  --trennen-nach-anmeldung
                    drops the link once, right after acknowledging the first registration (as a
                    terminal that restarts); later connections are served as usual
  --verzug MS        the pause between two messages (default 50)
  --quittung-ms MS   how long the terminal waits for the till's acknowledgement of each
                     intermediate status, status information, abort and completion it sends
                     (default 5000): 80 00 00, on the serial line after the line ACK. Without it
                     the log says "-- keine Quittung auf <class instr>", and a payment still
                     under way is broken off (abort 06 1E with result 6F)
  --log FILE         one line per message received or sent (the registration's password
                     hidden)

Frames on the serial line: DLE STX, the unit with 10h doubled, DLE ETX, CRC-16 (8408h
reflected, start 0) low and high over the unit and ETX. Every frame received is answered with
ACK (06), or NAK (15) when its checksum is wrong; a NAK from the till makes the terminal send
its last frame again. Ends on SIGTERM or when the till goes away.
"""
import argparse
import os
import select
import signal
import socket
import sys
import time
import tty

DLE, STX, ETX, ACK, NAK = 0x10, 0x02, 0x03, 0x06, 0x15


def crc16(daten: bytes) -> int:
    crc = 0
    for b in daten:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0x8408 if crc & 1 else crc >> 1
    return crc


def rahmen(apdu: bytes, kaputt: bool = False) -> bytes:
    c = crc16(apdu + bytes([ETX]))
    if kaputt:
        c ^= 0x0101
    return bytes([DLE, STX]) + apdu.replace(b"\x10", b"\x10\x10") + bytes([DLE, ETX, c & 0xFF, c >> 8])


def spur(b: bytes) -> str:
    if b[:3] == b"\x06\x00\x06":
        b = b[:3] + b"\xff\xff\xff" + b[6:]
        return " ".join("**" if 3 <= i < 6 else "%02X" % x for i, x in enumerate(b))
    return " ".join("%02X" % x for x in b)


class Terminal:
    def __init__(self, args, schreiben, lesen):
        self.a = args
        self.schreiben = schreiben  # bytes -> None
        self.lesen = lesen  # seconds -> bytes (b"" when nothing came); raises ConnectionAbortedError
        self.seriell = args.seriell is not None
        self.log = open(args.log, "a", buffering=1) if args.log else None
        self.stumm = False
        self.letzter = None  # the last unit sent, for a repeat after NAK
        self.puffer = bytearray()
        self.ereignisse = []  # ("ack",), ("nak",) or ("einheit", apdu), in arrival order

    def protokoll(self, text):
        if self.log:
            self.log.write(text + "\n")

    def senden(self, apdu: bytes, kaputt=False):
        self.protokoll("> " + spur(apdu) + (" (Prüfsumme falsch)" if kaputt else ""))
        self.letzter = apdu
        self.schreiben(rahmen(apdu, kaputt) if self.seriell else apdu)

    def wiederholen(self):
        """The till answered NAK: the last frame once more, now intact."""
        self.protokoll("< NAK")
        if self.letzter is not None and not self.stumm:
            self.senden(self.letzter)

    def pause(self, ms=None):
        time.sleep((self.a.verzug if ms is None else ms) / 1000.0)

    def quittung(self):
        self.senden(b"\x80\x00\x00")

    # ---- reading

    def naechstes(self, frist=None):
        """The next event from the till; None when the deadline (time.monotonic()) passed first."""
        while not self.ereignisse:
            rest = 1.0 if frist is None else frist - time.monotonic()
            if rest <= 0:
                return None
            neu = self.lesen(min(rest, 1.0))
            if not neu:
                continue
            self.puffer += neu
            if self.seriell:
                self.ereignisse += seriell_zerlegen(self, self.puffer)
            else:
                self.ereignisse += tcp_zerlegen(self.puffer)
        return self.ereignisse.pop(0)

    def lauf(self):
        while True:
            e = self.naechstes()
            if e[0] == "nak":
                self.wiederholen()
            elif e[0] == "einheit":
                self.einheit(e[1])

    def senden_quittiert(self, apdu: bytes, kaputt=False) -> bool:
        """Sends a unit and waits, as a real terminal does, for the till's acknowledgement."""
        self.senden(apdu, kaputt)
        frist = time.monotonic() + self.a.quittung_ms / 1000.0
        leitung = not self.seriell
        while True:
            e = self.naechstes(frist)
            if e is None:
                self.protokoll("-- keine Quittung auf " + spur(apdu[:2]))
                return False
            if e[0] == "ack":
                leitung = True
            elif e[0] == "nak":
                self.wiederholen()
            elif e[1] == b"\x80\x00\x00":
                self.protokoll("< 80 00 00")
                if not leitung:
                    self.protokoll("-- keine Leitungsquittung auf " + spur(apdu[:2]))
                return True
            else:
                self.protokoll("< " + spur(e[1]) + " (statt der Quittung)")

    # ---- the till's commands

    def einheit(self, apdu: bytes):
        self.protokoll("< " + spur(apdu))
        if self.stumm:
            return
        if apdu[:2] == b"\x06\x00":  # registration
            self.quittung()
            if self.a.trennen_nach_anmeldung and not self.a.getrennt:
                self.a.getrennt = True
                self.pause()
                self.protokoll("-- getrennt")
                raise ConnectionAbortedError
            if self.a.szenario == "stumm":
                self.stumm = True
        elif apdu[:2] == b"\x06\x02":  # log-off
            if not self.a.abmeldung_stumm:
                self.quittung()
        elif apdu[:2] == b"\x06\x01":  # authorisation
            betrag = apdu[4:10] if len(apdu) >= 10 else b"\x00" * 6
            self.autorisierung(betrag)
        # the till's acknowledgements (80 00 00) and anything else need no answer

    def zwischen(self, text_nr) -> bool:
        return self.senden_quittiert(bytes([0x04, 0xFF, 0x02, 0x0A, text_nr]))

    def abbruch(self, ergebnis):
        self.senden_quittiert(bytes([0x06, 0x1E, 0x01, ergebnis]))

    def autorisierung(self, betrag):
        s = self.a.szenario
        self.quittung()
        if s == "trennen":
            self.pause()
            raise ConnectionAbortedError
        self.pause()
        texte = {"zwischenstatus": (0x0A, 0x0E, 0x17, 0x0B, 0x01), "langsam": (0x0A,) * 4}.get(s, (0x0A,))
        for nr in texte:
            if not self.zwischen(nr):
                self.abbruch(0x6F)
                return
            self.pause()
        if s == "abgelehnt":
            self.abbruch(0x05)
            return
        if s == "verweigert":
            if not self.senden_quittiert(b"\x04\x0f\x0c\x27\x05\x04" + betrag + b"\x49\x09\x78"):
                self.abbruch(0x6F)
                return
            self.pause()
            self.abbruch(0x05)
            return
        status = b"\x04\x0f\x10\x27\x00\x04" + betrag + b"\x49\x09\x78\x0b\x00\x01\x23"
        abschluss = b"\x06\x0f\x0a\x19\x00\x29\x69\x26\x00\x01\x49\x09\x78"
        if not self.senden_quittiert(status, kaputt=(s == "kaputt" and self.seriell)):
            # The status did not reach the till: the payment is reversed and broken off.
            self.abbruch(0x6F)
            return
        self.pause()
        self.senden_quittiert(abschluss)


def seriell_zerlegen(term, daten: bytearray):
    """Takes the frames apart, answers each with ACK or NAK; the events in arrival order."""
    ereignisse = []
    while daten:
        if daten[0] == NAK:
            del daten[0]
            ereignisse.append(("nak",))
            continue
        if daten[0] == ACK:
            del daten[0]
            ereignisse.append(("ack",))
            continue
        if daten[0] != DLE:
            del daten[0]
            continue
        if len(daten) < 2:
            break
        if daten[1] != STX:
            del daten[0]
            continue
        apdu = bytearray()
        i = 2
        fertig = False
        abgebrochen = False
        while i < len(daten):
            if daten[i] == DLE:
                if i + 1 >= len(daten):
                    break
                if daten[i + 1] == DLE:
                    apdu.append(DLE)
                    i += 2
                    continue
                if daten[i + 1] == ETX:
                    if i + 3 >= len(daten):
                        break
                    crc = daten[i + 2] | (daten[i + 3] << 8)
                    del daten[: i + 4]
                    fertig = True
                    break
                del daten[: i + 2]
                abgebrochen = True
                break
            apdu.append(daten[i])
            i += 1
        if abgebrochen:
            continue
        if not fertig:
            break
        if crc != crc16(bytes(apdu) + bytes([ETX])):
            term.protokoll("< Prüfsumme falsch")
            term.schreiben(bytes([NAK]))
            continue
        if not term.stumm:
            term.schreiben(bytes([ACK]))
        ereignisse.append(("einheit", bytes(apdu)))
    return ereignisse


def tcp_zerlegen(daten: bytearray):
    ereignisse = []
    while len(daten) >= 3:
        n = daten[2]
        kopf = 3
        if n == 0xFF:
            if len(daten) < 5:
                break
            n = daten[3] | (daten[4] << 8)
            kopf = 5
        if len(daten) < kopf + n:
            break
        ereignisse.append(("einheit", bytes(daten[: kopf + n])))
        del daten[: kopf + n]
    return ereignisse


def main() -> int:
    p = argparse.ArgumentParser(description="Simulated ZVT card terminal")
    p.add_argument("--seriell", nargs=2, metavar=("ORDNER", "NR"))
    p.add_argument("--tcp", type=int, metavar="PORT")
    p.add_argument("--szenario", default="genehmigt",
                   choices=["genehmigt", "abgelehnt", "verweigert", "zwischenstatus", "langsam", "trennen",
                            "kaputt", "stumm"])
    p.add_argument("--abmeldung-stumm", action="store_true")
    p.add_argument("--trennen-nach-anmeldung", action="store_true")
    p.add_argument("--verzug", type=int, default=50)
    p.add_argument("--quittung-ms", type=int, default=5000)
    p.add_argument("--log")
    a = p.parse_args()
    a.getrennt = False
    if (a.seriell is None) == (a.tcp is None):
        p.error("genau eines von --seriell und --tcp")
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))

    if a.seriell is not None:
        ordner, nr = a.seriell
        master, slave = os.openpty()
        tty.setraw(master)
        tty.setraw(slave)
        name = os.ttyname(slave)
        os.makedirs(ordner, exist_ok=True)
        link = os.path.join(ordner, "COM%s" % nr)
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(name, link)

        def lesen(sekunden):
            r, _, _ = select.select([master], [], [], sekunden)
            if not r:
                return b""
            try:
                neu = os.read(master, 4096)
            except OSError:
                neu = b""
            if not neu:
                time.sleep(min(sekunden, 0.05))  # nobody has the slave side open
            return neu

        term = Terminal(a, lambda b: os.write(master, b), lesen)
        print("READY " + name, flush=True)
        while True:
            try:
                term.lauf()
            except ConnectionAbortedError:
                # A serial link "drops" by falling silent.
                term.stumm = True

    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", a.tcp))
    srv.listen(1)
    print("PORT %d" % srv.getsockname()[1], flush=True)
    while True:
        conn, _ = srv.accept()
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

        def lesen(sekunden, conn=conn):
            conn.settimeout(sekunden)
            try:
                neu = conn.recv(4096)
            except socket.timeout:
                return b""
            if not neu:
                raise ConnectionAbortedError
            return neu

        term = Terminal(a, conn.sendall, lesen)
        try:
            term.lauf()
        except (ConnectionAbortedError, ConnectionResetError, BrokenPipeError, OSError):
            pass
        conn.close()


if __name__ == "__main__":
    sys.exit(main())
