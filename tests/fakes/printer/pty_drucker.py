#!/usr/bin/env python3
"""A receipt printer on a pseudo-terminal, for the demo.

pty_drucker.py <com folder> <output folder>

Opens a pseudo-terminal, links <com folder>/COM1 to its device, prints "READY <device>" and
then keeps every byte the till sends: raw in <output folder>/drucker.bin and readable in
<output folder>/drucker.txt (the printer's DOS code page decoded, control sequences left out,
a line of "=" after each cut). Ends on SIGTERM.
"""
import os
import select
import signal
import sys
import tty


def lesbar(daten: bytes) -> str:
    out = []
    i = 0
    while i < len(daten):
        b = daten[i]
        if b == 0x1B:  # ESC x [n]
            if i + 1 < len(daten) and daten[i + 1] == ord("i"):
                out.append("\n" + "=" * 40 + "\n")
            i += 2 if i + 1 < len(daten) and daten[i + 1] not in (ord("="),) else 3
            continue
        if b == 0x1D:  # GS ...
            if daten[i + 1 : i + 3] == b"V1":
                out.append("\n" + "=" * 40 + "\n")
                i += 3
            elif daten[i + 1 : i + 3] == b"(k" and i + 4 < len(daten):
                n = daten[i + 3] + 256 * daten[i + 4]
                if daten[i + 5 : i + 8] == b"1P0":
                    out.append("[QR: " + daten[i + 8 : i + 5 + n].decode("cp437", "replace") + "]\n")
                i += 5 + n
            else:
                i += 3
            continue
        if b == 0x0C:
            out.append("\n" + "=" * 40 + "\n")
        elif b == 0x0A or b >= 0x20:
            out.append(bytes([b]).decode("cp437", "replace"))
        i += 1
    return "".join(out)


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    com, ausgabe = sys.argv[1], sys.argv[2]
    os.makedirs(com, exist_ok=True)
    os.makedirs(ausgabe, exist_ok=True)
    master, slave = os.openpty()
    tty.setraw(slave)
    name = os.ttyname(slave)
    link = os.path.join(com, "COM1")
    if os.path.lexists(link):
        os.remove(link)
    os.symlink(name, link)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print("READY " + name, flush=True)
    roh = open(os.path.join(ausgabe, "drucker.bin"), "ab")
    text = open(os.path.join(ausgabe, "drucker.txt"), "a", encoding="utf-8")
    rest = b""
    try:
        while True:
            bereit, _, _ = select.select([master], [], [])
            if master in bereit:
                daten = os.read(master, 4096)
                roh.write(daten)
                roh.flush()
                rest += daten
                # Decode up to the last line end so that no sequence is cut in two.
                ende = rest.rfind(b"\n")
                if ende >= 0:
                    text.write(lesbar(rest[: ende + 1]))
                    text.flush()
                    rest = rest[ende + 1 :]
    finally:
        os.remove(link)


if __name__ == "__main__":
    sys.exit(main())
