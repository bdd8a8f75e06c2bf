# SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
# SPDX-License-Identifier: MIT

"""Turns the benchmark's raw measurements into bench/results: results.md,
results.csv and throughput.png."""
import csv
import os
import statistics
import subprocess
import sys
from collections import defaultdict

raw_path, small_path, ir_path, out_dir = sys.argv[1:5]
os.makedirs(out_dir, exist_ok=True)
GiB = 1 << 30

runs = defaultdict(list)
order = []
for row in csv.DictReader(open(raw_path)):
    key = (row["case"], row["client"])
    if key not in runs:
        order.append(key)
    seconds = max(float(row["seconds"]), 0.005)
    runs[key].append({
        "mbps": int(row["bytes"]) / 1e6 / seconds,
        "cpu_per_gib": (float(row["user"]) + float(row["sys"])) / (int(row["bytes"]) / GiB),
        "rss_mib": int(row["maxrss_kib"]) / 1024,
    })

summary = {}
for key in order:
    values = runs[key]
    mbps = [v["mbps"] for v in values]
    summary[key] = {
        "median": statistics.median(mbps), "min": min(mbps), "max": max(mbps),
        "cpu": statistics.median(v["cpu_per_gib"] for v in values),
        "rss": max(v["rss_mib"] for v in values), "runs": len(values),
    }

def ratio(case, client, to="curl"):
    return summary[(case, client)]["median"] / summary[(case, to)]["median"]

cases = []
for case, _ in order:
    if case not in cases:
        cases.append(case)

lines = ["# Benchmark results", "",
         "One run of `bench/run` on this machine; nginx on 127.0.0.1 serves every case. "
         "Throughput is the median of the runs (min to max in brackets), the ratio compares medians "
         "with curl's in the same run, CPU is user + system seconds per GiB, memory the peak resident set.", ""]
with open(os.path.join(out_dir, "results.csv"), "w", newline="") as out:
    writer = csv.writer(out)
    writer.writerow(["case", "client", "runs", "median_MBps", "min_MBps", "max_MBps",
                     "ratio_to_curl", "cpu_s_per_GiB", "peak_rss_MiB"])
    for case in cases:
        lines += [f"## {case}", "", "| client | MB/s | vs curl | CPU s/GiB | peak RSS MiB |", "|---|---|---|---|---|"]
        for (c, client) in order:
            if c != case:
                continue
            s = summary[(c, client)]
            r = ratio(case, client) if (case, "curl") in summary else float("nan")
            shown = f"{r:.2f}" if r == r else "-"
            lines.append(f"| {client} | {s['median']:.0f} ({s['min']:.0f} to {s['max']:.0f}) | {shown} | "
                         f"{s['cpu']:.2f} | {s['rss']:.1f} |")
            writer.writerow([case, client, s["runs"], f"{s['median']:.1f}", f"{s['min']:.1f}", f"{s['max']:.1f}",
                             f"{r:.3f}", f"{s['cpu']:.3f}", f"{s['rss']:.1f}"])
        lines.append("")

small = defaultdict(list)
for row in csv.DictReader(open(small_path)):
    small[row["client"]].append(row)
lines += ["## Small bodies: 1000 calls of a 1 KiB resource in a row", "",
          "| client | calls/s | p50 ms | p99 ms |", "|---|---|---|---|"]
small_median = {}
for client, rows in small.items():
    cps = statistics.median(float(r["calls_per_s"]) for r in rows)
    small_median[client] = cps
    lines.append(f"| {client} | {cps:.0f} | {statistics.median(float(r['p50_ms']) for r in rows):.2f} | "
                 f"{statistics.median(float(r['p99_ms']) for r in rows):.2f} |")
lines.append("")

lines += ["## Instructions per byte (callgrind, HTTP 64 MiB to /dev/null)", "",
          "| client | instructions | per byte |", "|---|---|---|"]
for row in csv.DictReader(open(ir_path)):
    lines.append(f"| {row['client']} | {int(row['instructions']):,} | {int(row['instructions']) / int(row['bytes']):.2f} |")
lines.append("")

def verdict(ok):
    return "met" if ok else "**not met**"

big_rss = summary[("HTTP 1 GiB to file", "library")]["rss"]
mid_rss = summary[("HTTP 64 MiB", "library")]["rss"]
small_ratio = small_median["library"] / small_median["qt-baseline fresh manager"]
targets = [
    ("Peak memory of a 1 GiB download into a file at most 32 MiB", f"{big_rss:.1f} MiB", big_rss <= 32),
    ("Flat memory: 64 MiB and 1 GiB into a file within a few MiB", f"{mid_rss:.1f} and {big_rss:.1f} MiB", abs(big_rss - mid_rss) <= 4),
    ("HTTP into a file at least 1.2 x curl", f"{ratio('HTTP 1 GiB to file', 'library'):.2f} x", ratio("HTTP 1 GiB to file", "library") >= 1.2),
    ("HTTP to /dev/null at least curl", f"{ratio('HTTP 1 GiB to /dev/null', 'library'):.2f} x", ratio("HTTP 1 GiB to /dev/null", "library") >= 1.0),
    ("HTTPS into a file at least curl", f"{ratio('HTTPS 1 GiB to file', 'library'):.2f} x", ratio("HTTPS 1 GiB to file", "library") >= 1.0),
    ("HTTPS to /dev/null at least curl", f"{ratio('HTTPS 1 GiB to /dev/null', 'library'):.2f} x", ratio("HTTPS 1 GiB to /dev/null", "library") >= 1.0),
    ("Small bodies within 10 % of the bare Qt fresh-manager baseline", f"{small_ratio:.2f} x", small_ratio >= 0.9),
]
lines += ["## Targets", "", "| target | measured | |", "|---|---|---|"]
lines += [f"| {name} | {value} | {verdict(ok)} |" for name, value, ok in targets]
lines.append("")
notes = os.path.join(os.path.dirname(os.path.abspath(__file__)), "notes.md")
if os.path.exists(notes):
    lines += [open(notes).read().strip(), ""]
lines += ["![throughput](throughput.png)", ""]
with open(os.path.join(out_dir, "results.md"), "w") as out:
    out.write("\n".join(lines))

# Chart: median throughput per client, one group per case.
clients = []
for _, client in order:
    if client not in clients:
        clients.append(client)
chart_cases = [c for c in cases if all((c, cl) in summary for cl in clients)]
dat = os.path.join(out_dir, "throughput.dat")
with open(dat, "w") as out:
    out.write("case " + " ".join(f'"{c}"' for c in clients) + "\n")
    for case in chart_cases:
        out.write(f'"{case}" ' + " ".join(f"{summary[(case, c)]['median']:.1f}" for c in clients) + "\n")
script = f"""
set terminal pngcairo size 1100,520 font ",10"
set output "{os.path.join(out_dir, 'throughput.png')}"
set title "Median throughput (MB/s), one run on one machine"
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
