# SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
# SPDX-License-Identifier: MIT

"""Turns the measurements of one run of bench/run (the CSV files and meta.txt
it leaves in its work directory) into results.md and throughput.png in the
output directory, and results.csv, the medians, beside the measurements.

Usage: report.py RUN_DIR OUTPUT_DIR"""
import csv
import os
import statistics
import subprocess
import sys
from collections import defaultdict

results = sys.argv[1]
output = sys.argv[2]
GiB = 1 << 30
MiB = 1 << 20


def rows(name):
    path = os.path.join(results, name)
    return list(csv.DictReader(open(path))) if os.path.exists(path) else []


meta = dict(line.rstrip("\n").split("=", 1) for line in open(os.path.join(results, "meta.txt")) if "=" in line)
before = meta.get("before", "")
LABELS = {
    "library": "library Qt 5",
    "library-qt6": "library Qt 6",
    "library-before": f"library {before} (before)",
    "curl": "curl",
    "wget": "wget",
    "qt-baseline": "bare Qt, unbounded",
    "qt-baseline-bounded": "bare Qt, the library's bound",
    "qt-baseline fresh manager": "bare Qt, fresh manager per call",
    "qt-baseline shared manager": "bare Qt, one shared manager",
}


def label(client):
    return LABELS.get(client, client)


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


# --- Transfers.
runs = defaultdict(list)
order = []
for row in rows("raw.csv"):
    key = (row["case"], row["client"])
    if key not in runs:
        order.append(key)
    seconds = max(float(row["seconds"]), 0.005)
    size = int(row["bytes"])
    runs[key].append({"mbps": size / 1e6 / seconds, "cpu": (float(row["user"]) + float(row["sys"])) / (size / GiB),
                      "rss": int(row["maxrss_kib"]) / 1024})
split = defaultdict(list)
for row in rows("threads.csv"):
    split[(row["case"], row["client"])].append(row)
sizes = {}
for row in rows("raw.csv"):
    sizes[row["case"]] = int(row["bytes"])

summary = {}
for key in order:
    values = runs[key]
    mbps = [v["mbps"] for v in values]
    s = {"median": median(mbps), "min": min(mbps), "max": max(mbps), "cpu": median(v["cpu"] for v in values),
         "rss": max(v["rss"] for v in values), "runs": len(values)}
    parts = split.get(key)
    if parts:
        gib = sizes[key[0]] / GiB
        s["main"] = median(float(p["main_cpu"]) / gib for p in parts)
        s["network"] = median(float(p["network_cpu"]) / gib for p in parts)
        s["busy"] = median(float(p["network_cpu"]) / max(float(p["wall"]), 0.001) for p in parts)
        calls = median(int(p["queued_calls"]) for p in parts)
        s["piece_kib"] = sizes[key[0]] / calls / 1024 if calls else None
        s["calls_per_mib"] = calls / (sizes[key[0]] / MiB) if calls else None
    summary[key] = s

cases = []
clients = []
for case, client in order:
    if case not in cases:
        cases.append(case)
    if client not in clients:
        clients.append(client)
# The back-to-back pairs of the library and the before commit have tables of their own.
cases = [c for c in cases if not c.startswith("pair: ")]
speed = {}
for row in rows("raw.csv"):
    speed[(row["case"], row["client"], row["round"])] = int(row["bytes"]) / 1e6 / max(float(row["seconds"]), 0.005)


def paired(case, lib="library", other="library-before"):
    """Ratios lib / other of the runs made in the same round or pair, from the
    rounds and the back-to-back pairs."""
    out = []
    for name in (case, "pair: " + case):
        for (c, client, rnd), value in speed.items():
            if c == name and client == lib and (c, other, rnd) in speed:
                out.append(value / speed[(c, other, rnd)])
    return out


# Libraries first, then the others in a fixed order.
rank = ["library", "library-qt6", "library-before", "curl", "wget", "qt-baseline-bounded", "qt-baseline"]
clients.sort(key=lambda c: rank.index(c) if c in rank else len(rank))


def get(case, client, field="median"):
    s = summary.get((case, client))
    return s.get(field) if s else None


def ratio(case, client, to):
    a, b = get(case, client), get(case, to)
    return a / b if a and b else None


def fmt(value, spec=".2f", missing="-", unit=""):
    return missing if value is None else format(value, spec) + unit


# Negotiated TLS, per server and client, from nginx's log.
tls = defaultdict(set)
served = defaultdict(list)
for row in rows("tls.csv"):
    if row["client"] not in ("-", ""):
        if row["protocol"] != "-":
            tls[(row["port"], row["client"])].add(f"{row['protocol']} {row['cipher']}")
        served[row["client"]].append(row)
short_served = [r for rs in served.values() for r in rs
                if r["status"] != "200" or (r["uri"] == "/1g.bin" and int(r["bytes"]) != 1 << 30)]


def port_of(case):
    return "tls12" if "TLS 1.2" in case else "tls" if "HTTPS" in case else "http"


def cipher(case, client):
    return ", ".join(sorted(tls.get((port_of(case), client), []))) or "-"


big_cases = [c for c in cases if "1 GiB" in c]
lines = ["# Benchmark results", ""]
lines += [f"`bench/run {meta.get('rounds')} \"{meta.get('variants')}\"` at {meta.get('commit')} "
          f"(before: {before or 'none'}), {meta.get('date')}, {meta.get('cores')} cores, "
          f"took {int(meta.get('seconds', 0)) // 60} min {int(meta.get('seconds', 0)) % 60} s. "
          f"Load average at the start of each round and at the end: {meta.get('loadavg')}. "
          f"nginx {meta.get('nginx')}, OpenSSL {meta.get('openssl')}, Qt {meta.get('qt5')}"
          + (f" and {meta.get('qt6')}" if "6" in meta.get("variants", "") else "") + ".", ""]
lines += ["nginx on 127.0.0.1 serves every case: HTTP, HTTPS offering TLS 1.2 and 1.3 (every client negotiates 1.3), "
          "and a second HTTPS server offering only TLS 1.2. Throughput is the median of the runs (min to max in "
          "brackets); ratios compare medians of the same run. CPU is user + system seconds per GiB of the whole "
          "process; for the Qt hosts it is also split by thread (the caller's and Qt's network thread, read from "
          "`/proc/self/task` when the transfer ends). Busy is the network thread's CPU over the transfer's wall "
          "time; a piece is what one queued call from the network thread hands on (bytes / calls). Memory is the "
          "peak resident set of any run.", ""]

# --- The summary tables.


# The library against a bare Qt host: the ratio of their speeds, with the
# peak resident set of each, as the two bare hosts differ in memory most.
def versus_bare(case, bare):
    r = ratio(case, "library", bare)
    if r is None:
        return "-"
    return f"{r:.2f} ({fmt(get(case, 'library', 'rss'), '.0f')} vs {fmt(get(case, bare, 'rss'), '.0f')} MiB)"


def summary_tables():
    out = ["| median MB/s | " + " | ".join(label(c) for c in clients) + " | library vs curl | "
           "library vs bare Qt with the library's bound (peak RSS of each) | "
           "library vs bare Qt unbounded (peak RSS of each) |",
           "|---" * (len(clients) + 4) + "|"]
    for case in cases:
        if not all(get(case, c) for c in ("curl",)):
            continue
        cells = [fmt(get(case, c), ".0f") for c in clients]
        out.append(f"| {case} | " + " | ".join(cells) + f" | {fmt(ratio(case, 'library', 'curl'))} | "
                   f"{versus_bare(case, 'qt-baseline-bounded')} | {versus_bare(case, 'qt-baseline')} |")
    out += ["", "| CPU s/GiB, peak RSS MiB | " + " | ".join(label(c) for c in clients) + " | cipher |",
            "|---" * (len(clients) + 2) + "|"]
    for case in cases:
        if not get(case, "curl"):
            continue
        cells = [f"{fmt(get(case, c, 'cpu'))}, {fmt(get(case, c, 'rss'), '.0f')}" if get(case, c) else "-"
                 for c in clients]
        out.append(f"| {case} | " + " | ".join(cells) + f" | {cipher(case, 'library')} |")
    return out


lines += ["## Summary", ""] + summary_tables() + [""]

with open(os.path.join(results, "results.csv"), "w", newline="") as out:
    writer = csv.writer(out)
    writer.writerow(["case", "client", "runs", "median_MBps", "min_MBps", "max_MBps", "ratio_to_curl",
                     "ratio_to_bare_qt_bounded", "ratio_to_bare_qt_unbounded", "cpu_s_per_GiB",
                     "caller_thread_s_per_GiB", "network_thread_s_per_GiB",
                     "network_busy", "KiB_per_queued_call", "peak_rss_MiB", "tls"])
    for case in cases:
        lines += [f"## {case}", "",
                  "| client | MB/s | vs curl | vs bare Qt, bound | vs bare Qt, unbounded | CPU s/GiB | "
                  "caller's thread | network thread | busy | KiB a piece | peak RSS MiB | TLS |", "|---" * 12 + "|"]
        for client in clients:
            s = summary.get((case, client))
            if not s:
                continue
            rc, rb = ratio(case, client, "curl"), ratio(case, client, "qt-baseline-bounded")
            rq = ratio(case, client, "qt-baseline")
            lines.append(f"| {label(client)} | {s['median']:.0f} ({s['min']:.0f} to {s['max']:.0f}) | {fmt(rc)} | "
                         f"{fmt(rb)} | {fmt(rq)} | {s['cpu']:.2f} | {fmt(s.get('main'))} | {fmt(s.get('network'))} | "
                         f"{fmt(s.get('busy') and s['busy'] * 100, '.0f')}{'%' if s.get('busy') else ''} | "
                         f"{fmt(s.get('piece_kib'), '.1f')} | {s['rss']:.1f} | {cipher(case, client)} |")
            writer.writerow([case, label(client), s["runs"], f"{s['median']:.1f}", f"{s['min']:.1f}",
                             f"{s['max']:.1f}", fmt(rc, ".3f", ""), fmt(rb, ".3f", ""), fmt(rq, ".3f", ""),
                             f"{s['cpu']:.3f}",
                             fmt(s.get("main"), ".3f", ""), fmt(s.get("network"), ".3f", ""),
                             fmt(s.get("busy"), ".3f", ""), fmt(s.get("piece_kib"), ".2f", ""), f"{s['rss']:.1f}",
                             cipher(case, client)])
        lines.append("")

# --- Before and after.
compare = [c for c in ("library", "library-qt6") if any(k[1] == c for k in summary)]
if before and any(k[1] == "library-before" for k in summary):
    lines += [f"## The library against {before} (before)", "",
              "Same run, same hosts; only the library differs. Change of the median throughput and of the CPU.", "",
              "| case | " + " | ".join(f"{label(c)} MB/s" for c in compare) + f" | {before} MB/s | change | "
              f"CPU s/GiB now | CPU s/GiB before | peak RSS now / before |", "|---" * (len(compare) + 6) + "|"]
    for case in cases:
        if not get(case, "library-before") or not get(case, "library"):
            continue
        change = ratio(case, "library", "library-before") - 1
        lines.append(f"| {case} | " + " | ".join(fmt(get(case, c), ".0f") for c in compare)
                     + f" | {get(case, 'library-before'):.0f} | {change * 100:+.0f} % | {get(case, 'library', 'cpu'):.2f} | "
                     f"{get(case, 'library-before', 'cpu'):.2f} | {get(case, 'library', 'rss'):.0f} / "
                     f"{get(case, 'library-before', 'rss'):.0f} |")
    lines.append("")
    lines += [f"Paired: the ratio of the library's throughput to {before}'s in each round and in each of the "
              "back-to-back pairs run after the rounds (order alternating), which the machine's changing load "
              "touches less than the medians above.", "",
              "| case | pairs | median ratio | min to max | library faster in |", "|---|---|---|---|---|"]
    for case in cases:
        ratios = paired(case)
        if ratios:
            lines.append(f"| {case} | {len(ratios)} | {statistics.median(ratios):.2f} | {min(ratios):.2f} to "
                         f"{max(ratios):.2f} | {sum(r > 1 for r in ratios)} of {len(ratios)} |")
    lines.append("")

# --- Small bodies.
small = defaultdict(list)
for row in rows("small.csv"):
    small[row["client"]].append(row)
lines += ["## Small bodies: 1000 calls of a 1 KiB resource in a row, over HTTP", "",
          "Median of the rounds. The phases are medians per call in ms: creating the manager, the request (`get`, "
          "which on a fresh manager starts its thread), the transfer until `finished`, and the teardown (the "
          "manager, its thread, the reply). The library's call holds the first three; its teardown is the deferred "
          "deletion the host's event loop runs after it.", "",
          "| client | calls/s | p50 ms | p99 ms | create | request | transfer | call | teardown |", "|---" * 9 + "|"]
small_median = {}


def col(rs, name):
    values = [float(r[name]) for r in rs if r.get(name)]
    return statistics.median(values) if values else None


for client, rs in small.items():
    small_median[client] = col(rs, "calls_per_s")
    name = label(client)
    lines.append(f"| {name} | {small_median[client]:.0f} | {fmt(col(rs, 'p50_ms'))} | {fmt(col(rs, 'p99_ms'))} | "
                 + " | ".join(fmt(col(rs, k), ".3f") for k in ("create_ms", "request_ms", "transfer_ms", "call_ms",
                                                                "teardown_ms")) + " |")
lines.append("")


def small_paired(lib):
    fresh = {r["round"]: float(r["calls_per_s"]) for r in small.get("qt-baseline fresh manager", [])}
    return [float(r["calls_per_s"]) / fresh[r["round"]] for r in small.get(lib, []) if r["round"] in fresh]


for lib in [c for c in ("library", "library-qt6", "library-before") if small.get(c)]:
    ratios = small_paired(lib)
    if ratios:
        lines.append(f"{label(lib)} against bare Qt with a fresh manager, calls/s within each round: median "
                     f"{statistics.median(ratios):.2f} ({min(ratios):.2f} to {max(ratios):.2f}).")
lines.append("")

# --- Instructions and system calls.
ir = rows("instructions.csv")
sc = defaultdict(dict)
for row in rows("syscalls.csv"):
    sc[(row["case"], row["client"])][row["syscall"]] = int(row["calls"])
if ir:
    lines += ["## Instructions and system calls, 64 MiB to /dev/null, one run each", "",
              "Instructions from callgrind (all threads); calls from `strace -f -c`. `write` includes the eventfd "
              "wake-ups between Qt's threads.", "",
              "| case | client | instructions | per byte | read | write | recvfrom | sendto | poll |", "|---" * 9 + "|"]
    for row in ir:
        calls = sc.get((row["case"], row["client"]), {})
        lines.append(f"| {row['case']} | {label(row['client'])} | {int(row['instructions']):,} | "
                     f"{int(row['instructions']) / int(row['bytes']):.2f} | "
                     + " | ".join(str(calls.get(k, calls.get(k + "v", 0))) for k in ("read", "write", "recvfrom",
                                                                                     "sendto"))
                     + f" | {calls.get('poll', 0) + calls.get('ppoll', 0)} |")
    lines.append("")

# --- Whether nginx served every request whole: a short answer would make its
# client look fast.
short_note = "every one served whole" if not short_served else f"**{len(short_served)} not served whole**"
lines += ["## Requests", "",
          f"nginx's log: {sum(len(v) for v in served.values())} requests, status 200 and all of 1 GiB sent: "
          f"{short_note}.", ""]

# --- Noise.
spreads = [(case, client, (s["max"] - s["min"]) / s["median"]) for (case, client), s in summary.items()
           if s["runs"] > 1]
if spreads:
    worst = max(spreads, key=lambda x: x[2])
    lines += ["## Noise", "",
              f"Spread of a case (max - min) / median, over {len(spreads)} case and client pairs: median "
              f"{statistics.median(x[2] for x in spreads) * 100:.0f} %, widest {worst[2] * 100:.0f} % "
              f"({label(worst[1])}, {worst[0]}).", ""]

notes = os.path.join(os.path.dirname(os.path.abspath(__file__)), "notes.md")
if os.path.exists(notes):
    lines += [open(notes).read().strip(), ""]
lines += ["![throughput](throughput.png)", ""]
with open(os.path.join(output, "results.md"), "w") as out:
    out.write("\n".join(lines))

# --- Chart: median throughput per client, one group per 1 GiB case.
dat = os.path.join(results, "throughput.dat")
with open(dat, "w") as out:
    out.write("case " + " ".join(f'"{label(c)}"' for c in clients) + "\n")
    for case in big_cases:
        out.write(f'"{case.replace(" 1 GiB", "")}" ' + " ".join(fmt(get(case, c), ".1f", "0") for c in clients)
                  + "\n")
script = f"""
set terminal pngcairo size 1300,560 font ",10"
set output "{os.path.join(output, 'throughput.png')}"
set title "Median throughput of 1 GiB (MB/s), one run on one machine"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set key top right
set ylabel "MB/s"
set yrange [0:*]
set grid ytics
plot for [i=2:{len(clients) + 1}] "{dat}" using i:xtic(1) title columnheader(i)
"""
subprocess.run(["gnuplot"], input=script, text=True, check=True)
os.remove(dat)
