#!/usr/bin/python3
"""The work of table_bench with python3-dbf, for comparison.

Same article table (ARNR C20, BEZ C60, GRU C4, VK N12.2, DATUM D), same records drawn from
the same fixed-seed splitmix64 stream as bench/table_bench.cpp, three in-memory indexes
(python-dbf keeps no index file: Table.create_index) on UPPER(ARNR), UPPER(BEZ) and
UPPER(GRU)+UPPER(ARNR).

Operations and what one "operation" is:
  create  create the table, append the records, build the three indexes (per record)
  open    open the table and build the three indexes, as it keeps none on disk (per open)
  seek    exact lookup on the ARNR index and fetch of the record (per lookup)
  scan    every record in ARNR order, reading all five fields (per record)
  append  append a record, the three indexes kept (per append)
  edit    change BEZ and VK of a drawn record, the three indexes kept (per edit)

An operation whose run would take longer than --budget seconds is stopped there and its
time per operation taken from the part done (noted in "notes"). Prints one JSON object:
seconds per operation, plus "seek_median" and "notes".
"""
import argparse
import datetime
import json
import os
import shutil
import statistics
import sys
import tempfile
import time

import dbf

MASK = (1 << 64) - 1
WORDS = ["Milch", "Käse", "Brot", "Müsli", "Butter", "Brötchen", "Wurst", "Süßigkeit",
         "Saft", "Äpfel", "Tee", "Öl", "Kaffee", "Grüntee", "Zucker", "Mehl"]
LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
BASE_DATE = datetime.date(2020, 1, 1)


class Rng:
    def __init__(self, seed):
        self.s = seed

    def next(self):
        self.s = (self.s + 0x9E3779B97F4A7C15) & MASK
        z = self.s
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def below(self, n):
        return self.next() % n


def make_bez(rng):
    n = 2 + rng.below(3)
    parts = [WORDS[rng.below(len(WORDS))] for _ in range(n)]
    parts.append(str(rng.below(1000)))
    return " ".join(parts)


def make_article(rng, seq):
    arnr = "%s%s-%07d" % (LETTERS[rng.below(52)], LETTERS[rng.below(52)], seq)
    bez = make_bez(rng)
    gru = "G%03d" % rng.below(200)
    vk = rng.below(1000000) / 100.0
    datum = BASE_DATE + datetime.timedelta(days=rng.below(2000))
    return (arnr, bez, gru, vk, datum)


def make_data(records, seeks, appends, edits):
    rng = Rng(20240601)
    table = [make_article(rng, i) for i in range(records)]
    keys = [table[rng.below(records)][0].upper() for _ in range(seeks)]
    more = [make_article(rng, records + i) for i in range(appends)]
    changes = []
    for _ in range(edits):
        recno = rng.below(records) + 1
        bez = make_bez(rng)
        vk = rng.below(1000000) / 100.0
        changes.append((recno, bez, vk))
    return table, keys, more, changes


def build_indexes(table):
    return (table.create_index(lambda r: r.arnr.upper()),
            table.create_index(lambda r: r.bez.upper()),
            table.create_index(lambda r: r.gru.upper() + r.arnr.upper()))


def timed_loop(items, body, budget, name, notes):
    """Runs body(item) for each item until done or the budget is spent; seconds per item."""
    done = 0
    t0 = time.perf_counter()
    for item in items:
        body(item)
        done += 1
        if done % 100 == 0 and time.perf_counter() - t0 > budget:
            break
    elapsed = time.perf_counter() - t0
    if done < len(items):
        notes.append("%s: stopped after %d of %d operations (%.1f s); time per operation "
                     "extrapolated from those" % (name, done, len(items), elapsed))
    return elapsed / done


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--records", type=int, default=100000)
    ap.add_argument("--ops", type=int, default=10000, help="seeks, appends and edits each")
    ap.add_argument("--opens", type=int, default=1)
    ap.add_argument("--budget", type=float, default=90.0,
                    help="seconds after which an operation's run is cut short")
    args = ap.parse_args()

    notes = []
    if args.records != 100000:
        notes.append("table of %d records instead of 100000" % args.records)
    rows, keys, more, changes = make_data(args.records, args.ops, args.ops, args.ops)
    folder = tempfile.mkdtemp(prefix="python_dbf_bench-", dir="/tmp")
    result = {}
    try:
        path = os.path.join(folder, "artikel.dbf")
        spec = "ARNR C(20); BEZ C(60); GRU C(4); VK N(12,2); DATUM D"

        # create: table, records, indexes
        t0 = time.perf_counter()
        table = dbf.Table(path, spec, dbf_type="db3", codepage="cp1252")
        table.open(dbf.READ_WRITE)
        for row in rows:
            table.append(row)
        indexes = build_indexes(table)
        table.close()
        result["create"] = (time.perf_counter() - t0) / len(rows)
        del indexes

        # open: the table and its three indexes
        opens = []
        for i in range(args.opens):
            t0 = time.perf_counter()
            table = dbf.Table(path)
            table.open(dbf.READ_WRITE)
            indexes = build_indexes(table)
            opens.append(time.perf_counter() - t0)
            if len(indexes[0]) != len(rows):
                raise SystemExit("python_dbf_bench: index incomplete after open")
            if i + 1 < args.opens:
                table.close()
        result["open"] = statistics.median(opens)
        by_arnr = indexes[0]

        # seek: exact lookups with the record fetched
        seek_times = []
        padded = [(k.ljust(20),) for k in keys]

        def seek(key):
            s = time.perf_counter()
            loc = by_arnr.index_search(key)
            rec = by_arnr[loc]
            seek_times.append(time.perf_counter() - s)
            if rec.arnr.upper() != key[0]:
                raise SystemExit("python_dbf_bench: lookup found the wrong record")

        timed_loop(padded, seek, args.budget, "seek", notes)
        result["seek"] = sum(seek_times) / len(seek_times)
        result["seek_median"] = statistics.median(seek_times)

        # scan: ARNR order, all five fields
        def scan():
            n = 0
            t0 = time.perf_counter()
            total = 0.0
            chars = 0
            for rec in by_arnr:
                chars += len(rec.arnr) + len(rec.bez) + len(rec.gru)
                total += rec.vk
                chars += rec.datum.day
                n += 1
                if n % 1000 == 0 and time.perf_counter() - t0 > args.budget:
                    break
            elapsed = time.perf_counter() - t0
            if n < len(rows):
                notes.append("scan: stopped after %d of %d records (%.1f s); time per record "
                             "extrapolated from those" % (n, len(rows), elapsed))
            return elapsed / n

        result["scan"] = scan()

        # append: three indexes kept
        def append(row):
            table.append(row)

        result["append"] = timed_loop(more, append, args.budget, "append", notes)
        if len(by_arnr) != len(table):
            raise SystemExit("python_dbf_bench: index missed appends")

        # edit: BEZ and VK of drawn records, three indexes kept
        def edit(change):
            recno, bez, vk = change
            rec = table[recno - 1]
            with rec:
                rec.bez = bez
                rec.vk = vk

        result["edit"] = timed_loop(changes, edit, args.budget, "edit", notes)
        table.close()
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    result["notes"] = notes
    json.dump(result, sys.stdout)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
