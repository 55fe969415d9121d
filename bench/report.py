#!/usr/bin/env python3
"""Turns the benchmark runs into results: pairs each figure with its
reference from the same run, computes the ratios against their goals, writes
results.json, prints the table, draws the chart of the ratios (gnuplot) and
puts the table into docs/benchmarks.md between its result markers.

  report.py --native native.json [--windows windows.json] --out DIR
            [--chart docs/benchmarks.png] [--docs docs/benchmarks.md]
"""
import argparse
import datetime
import json
import os
import platform
import re
import subprocess
import sys

DUMP_SIZES = [("4k", 4 << 10), ("64k", 64 << 10), ("1024k", 1 << 20)]
DUMP_ITEMS = ["bytes", "words", "dwords"]
# The ns/byte of one item size may spread this much across the sizes and
# still count as linear.
LINEAR_SPREAD = 1.25


def native_medians(path):
    """name -> {"ns": median real time, "counters": {...}} of a Google Benchmark run."""
    with open(path) as f:
        data = json.load(f)
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
    known = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads",
             "aggregate_name", "aggregate_unit", "iterations", "real_time", "cpu_time",
             "time_unit", "family_index", "per_family_instance_index", "error_occurred",
             "error_message", "bytes_per_second", "label"}
    result = {}
    for b in data["benchmarks"]:
        if b.get("error_occurred"):
            result[b["run_name"]] = {"error": b.get("error_message", "error")}
            continue
        single = b.get("run_type") == "iteration" and b.get("repetitions", 1) == 1
        if not single and b.get("aggregate_name") != "median":
            continue
        name = re.sub(r"/iterations:\d+$", "", b["run_name"])
        counters = {k: v for k, v in b.items() if k not in known and isinstance(v, (int, float))}
        result[name] = {"ns": b["real_time"] * scale[b["time_unit"]], "counters": counters}
    return data.get("context", {}), result


def windows_medians(path):
    with open(path) as f:
        data = json.load(f)
    return data.get("context", {}), {
        b["name"]: {"ns": b["real_time_median_ns"], "counters": {}} for b in data["benchmarks"]}


def ns_text(ns):
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    if ns >= 1e3:
        return f"{ns / 1e3:.2f} µs"
    return f"{ns:.1f} ns"


class Rows:
    def __init__(self):
        self.rows = []
        self.missing = []

    def pair(self, platform_name, label, runs, figure, reference, reference_label, goal,
             note="", chart=True):
        f, r = runs.get(figure), runs.get(reference)
        if f is None or r is None or "error" in f or "error" in r:
            self.missing.append(f"{platform_name}: {figure} / {reference}")
            return None
        ratio = f["ns"] / r["ns"]
        row = {"platform": platform_name, "benchmark": label, "figure": ns_text(f["ns"]),
               "figure_ns": f["ns"], "reference": f"{reference_label} {ns_text(r['ns'])}",
               "reference_ns": r["ns"], "ratio": ratio, "goal": goal,
               "met": goal is None or ratio <= goal, "note": note, "chart": chart}
        self.rows.append(row)
        return row


def build_rows(native, windows):
    rows = Rows()
    n = "native"
    for case, what in [("mask4", "EnableMask 0x4"), ("off", "trace off")]:
        lib = native.get(f"1_filtered_{case}/library", {})
        c = lib.get("counters", {})
        clean = all(c.get(k, 1) == 0 for k in ("heap_allocs", "new_allocs", "clock_reads"))
        note = (f"allocations {c.get('heap_allocs', '?'):g} + {c.get('new_allocs', '?'):g}, "
                f"clock readings {c.get('clock_reads', '?'):g} per call") if c else ""
        row = rows.pair(n, f"1 filtered-out TraceW ({what})", native,
                        f"1_filtered_{case}/library", f"1_filtered_{case}/spdlog",
                        "spdlog below level", 1.5, note)
        if row is not None:
            row["met"] = row["met"] and clean
        rows.pair(n, f"1 filtered-out TraceW ({what}) vs a bare virtual call", native,
                  f"1_filtered_{case}/library", f"1_filtered_{case}/virtual", "virtual call",
                  None, "the floor of a call through the interface; no goal", chart=False)
    lib = native.get("2_enabled_line/library", {}).get("counters", {})
    note = (f"per line: {lib.get('heap_allocs', 0):g} heap buffers, "
            f"{lib.get('new_allocs', 0):g} operator new, "
            f"{lib.get('clock_reads', 0):g} clock reading") if lib else ""
    rows.pair(n, "2 enabled line, debugger sink, all header fields", native,
              "2_enabled_line/library", "2_enabled_line/spdlog", "spdlog pattern", 1.5, note)
    if windows is not None:
        rows.pair("Wine", "2 enabled line, debugger sink, all header fields", windows,
                  "2_enabled_line/library", "2_enabled_line/spdlog", "spdlog msvc_sink", 1.5,
                  "the debugger output taken by a handler, as a debugger takes it")
        rows.pair("Wine", "2 enabled line vs OutputDebugStringA of the line alone", windows,
                  "2_enabled_line/library", "2_enabled_line/floor", "OutputDebugStringA", None,
                  "the platform's share of the line; no goal", chart=False)
    for platform_name, runs in [(n, native), ("Wine", windows)]:
        if runs is None:
            continue
        rows.pair(platform_name, "3 line to the log file (open, append, close)", runs,
                  "3_file_line/library", "3_file_line/floor", "same calls", 1.15)
        rows.pair(platform_name, "4 Memory::Config::Set", runs, "4_memory_config_set/library",
                  "4_memory_config_set/floor", "same registry calls", 1.1)
        rows.pair(platform_name, "6 GetErrorText(5)", runs, "6_error_text/library",
                  "6_error_text/floor", "one FormatMessageW", 1.2)
    for item in DUMP_ITEMS:
        per_byte = []
        ref_per_byte = []
        for size_name, size in DUMP_SIZES:
            row = rows.pair(n, f"5 TraceDump {item}, {size_name[:-1]} KiB", native,
                            f"5_dump_{item}_{size_name}/library",
                            f"5_dump_{item}_{size_name}/reference", "plain loop", 1.5)
            if row is not None:
                row["note"] = (f"{row['figure_ns'] / size:.2f} ns/byte "
                               f"(plain loop {row['reference_ns'] / size:.2f})")
                per_byte.append(row["figure_ns"] / size)
                ref_per_byte.append(row["reference_ns"] / size)
        if len(per_byte) == len(DUMP_SIZES):
            spread = max(per_byte) / min(per_byte)
            ref_spread = max(ref_per_byte) / min(ref_per_byte)
            rows.rows.append({
                "platform": n, "benchmark": f"5 TraceDump {item}: linear in the size",
                "figure": " / ".join(f"{v:.2f}" for v in per_byte) + " ns/byte",
                "reference": f"plain loop spread {ref_spread:.2f}", "ratio": spread,
                "goal": LINEAR_SPREAD, "met": spread <= LINEAR_SPREAD,
                "note": "largest over smallest ns/byte of 4 KiB, 64 KiB, 1 MiB", "chart": False})
    mem = native.get("7_dump_memory/library")
    if mem is not None and "error" not in mem:
        c = mem["counters"]
        ratio = c["peak_bytes"] / c["line_bytes"]
        rows.rows.append({
            "platform": n, "benchmark": "7 peak heap of a 1 MiB dump",
            "figure": f"{c['peak_bytes']:.0f} B",
            "reference": f"line {c['line_bytes']:.0f} B", "ratio": ratio, "goal": 3.0,
            "met": ratio <= 3.0,
            "note": (f"process heap {c['heap_peak']:.0f} B (the line buffer) + "
                     f"operator new {c['new_peak']:.0f} B (the dump text)"), "chart": True})
    else:
        rows.missing.append("native: 7_dump_memory/library")
    return rows


def machine():
    info = {"date": datetime.datetime.now().strftime("%Y-%m-%d %H:%M"),
            "uname": " ".join(platform.uname()[i] for i in (0, 2, 4))}
    try:
        lscpu = subprocess.run(["lscpu"], capture_output=True, text=True).stdout
        fields = dict(line.split(":", 1) for line in lscpu.splitlines() if ":" in line)
        fields = {k.strip(): v.strip() for k, v in fields.items()}
        for key in ("Model name", "CPU(s)", "Thread(s) per core", "CPU max MHz",
                    "L1d cache", "L2 cache", "L3 cache", "Hypervisor vendor"):
            if key in fields:
                info[key] = fields[key]
    except OSError:
        pass
    for tool, args in [("g++", ["g++", "--version"]),
                       ("clang++ (the Windows build)", ["clang++", "--version"]),
                       ("wine", ["wine", "--version"])]:
        try:
            out = subprocess.run(args, capture_output=True, text=True).stdout.splitlines()
            if out:
                info[tool] = out[0]
        except OSError:
            pass
    return info


def ratio_text(r):
    # More digits where three would hide which side of its goal a ratio is on.
    close = r["goal"] is not None and abs(r["ratio"] - r["goal"]) < 0.0005
    return f"{r['ratio']:.5f}" if close else f"{r['ratio']:.3f}"


def table(rows):
    lines = ["| platform | benchmark | figure | reference | ratio | goal | met | note |",
             "|---|---|---|---|---:|---:|---|---|"]
    for r in rows:
        goal = "–" if r["goal"] is None else f"≤ {r['goal']:g}"
        met = "–" if r["goal"] is None else ("yes" if r["met"] else "**no**")
        lines.append(f"| {r['platform']} | {r['benchmark']} | {r['figure']} | {r['reference']} | "
                     f"{ratio_text(r)} | {goal} | {met} | {r['note']} |")
    return "\n".join(lines)


def chart(rows, out_dir, png):
    data = os.path.join(out_dir, "chart.dat")
    charted = [r for r in rows if r["chart"] and r["goal"] is not None]
    with open(data, "w") as f:
        for i, r in enumerate(charted):
            label = (r["benchmark"].replace('"', "'") +
                     (" (Wine)" if r["platform"] == "Wine" else ""))
            color = "0x3a923a" if r["met"] else "0xc83737"
            f.write(f'{i} "{label}" {r["ratio"]:.4f} {r["goal"]:g} {color}\n')
    script = f"""
set terminal pngcairo size 1400,{300 + 26 * len(charted)} font "sans,10"
set output "{png}"
set title "Ratio to the reference (lower is better); bar: measured, tick: goal"
set style fill solid 0.8 border -1
set yrange [{len(charted) - 0.4}:-0.6]
set ytics nomirror
set xrange [0:*]
set grid xtics
set key off
set xlabel "figure / reference"
plot "{data}" using (0.5*$3):1:(0.5*$3):(0.35):5:ytic(2) with boxxyerror lc rgb variable, \\
     "{data}" using 4:1 with points pt 2 ps 2 lc rgb "black", \\
     "{data}" using (($3 > $4 ? $3 : $4) + 0.06):1:(sprintf("%.2f", $3)) with labels left font "sans,9"
"""
    subprocess.run(["gnuplot"], input=script, text=True, check=True)


def update_docs(path, machine_info, table_text, missing):
    with open(path) as f:
        text = f.read()
    begin, end = "<!-- results:begin -->", "<!-- results:end -->"
    if begin not in text or end not in text:
        print(f"report: {path} has no result markers; left as it is", file=sys.stderr)
        return
    lines = ["", "Measured on:", ""]
    lines += [f"- {k}: `{v}`" for k, v in machine_info.items()]
    lines += ["", table_text, ""]
    if missing:
        lines += ["Not measured in this run: " + ", ".join(missing), ""]
    new = text[:text.index(begin) + len(begin)] + "\n".join(lines) + text[text.index(end):]
    with open(path, "w") as f:
        f.write(new)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--native", required=True)
    p.add_argument("--windows")
    p.add_argument("--out", required=True)
    p.add_argument("--chart")
    p.add_argument("--docs")
    a = p.parse_args()
    context, native = native_medians(a.native)
    windows = None
    windows_context = {}
    if a.windows and os.path.exists(a.windows):
        windows_context, windows = windows_medians(a.windows)
    rows = build_rows(native, windows)
    info = machine()
    results = {"machine": info, "native_context": context, "windows_context": windows_context,
               "rows": rows.rows, "missing": rows.missing}
    os.makedirs(a.out, exist_ok=True)
    with open(os.path.join(a.out, "results.json"), "w") as f:
        json.dump(results, f, indent=2, ensure_ascii=False)
    text = table(rows.rows)
    print(text)
    if rows.missing:
        print("\nnot measured: " + ", ".join(rows.missing))
    if a.chart:
        chart(rows.rows, a.out, a.chart)
    if a.docs:
        update_docs(a.docs, info, text, rows.missing)
    goals = [r for r in rows.rows if r["goal"] is not None]
    print(f"\n{sum(r['met'] for r in goals)} of {len(goals)} goals met")


if __name__ == "__main__":
    main()
