#!/usr/bin/env python3
"""A writer's workload: a real editor holding a long screenplay, in the shell, a bare
WebKitGTK program and Chromium's app mode.

Runs inside the end-to-end harness (bench/run.sh --editor starts it there). The test
application serves the same page to every candidate: ProseMirror (bench/editor/) holding a
generated screenplay of 6,000 paragraphs (tests/e2e/app/editor_pages.py). Each round starts
every candidate once, in an order rotated from round to round, one at a time, and measures:

- load: seconds from the process start to the page's report that the editor holds the
  whole script, the caret at its end and a frame drawn;
- memory: PSS summed over the process tree, and the tree's private memory, once settled
  after the load and again after the typing;
- typing: a letter pressed through XTest, and the time until its glyph is on the screen,
  read from the X server (the caret is transparent, so only the glyph changes the pixels
  watched); then BackSpace, waiting until the pixels are as before. --keys letters with the
  caret at the script's end, as many again in its middle; p50 and p95 of each place;
- scroll: the page scrolls the whole script from top to bottom, one window height per
  animation frame; the time, the frames, and milliseconds per frame.

The first round warms the disk cache and the programs' data folders and is discarded
unless it is the only one. Prints every round, then per figure min/median/max per
candidate, each kept round's typing and scrolling figures with their spread, and the
shell's ratios to the others. A goal is called met or not only on at least three kept
rounds (four rounds, the default): on fewer, one slow or fast round decides it.

    editor_bench.py --bare <program> [--rounds N] [--keys N] [--paragraphs N]
                    [--chromium auto|no] [--only LABEL,...]
                    [--shell LABEL=PROGRAM[,NAME=VALUE...]]... [--env LABEL:NAME=VALUE]...
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e", "lib"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e", "app"))

from bench import (Program, asked_candidates, end_tree, memory_by_process,  # noqa: E402
                   run_benchmark, settled_pss)
from e2e_util import (WORK_DIR, TestFailure, bus_name_owned, log, server,  # noqa: E402
                      set_start_page, wait_for)
from bench_pages import MARKER_RGB  # noqa: E402
from screen_typing import ScreenTyper  # noqa: E402

SCREEN = (1600, 1000)  # the harness's Xvfb screen
LETTERS = "etaoinshrdlucmfwypvbgk"
GAP_S = 0.06  # a pause before every key, as between a typist's keys
WALL_MINUS_MONOTONIC = time.time() - time.monotonic()  # the page's timestamps are wall-clock


def load_uptime():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


class Run:
    """The figures of one candidate in one round."""

    FIELDS = ("load_s", "pss_load", "priv_load", "dirty_load", "pss_typed", "priv_typed",
              "dirty_typed",
              "end_p50", "end_p95", "mid_p50", "mid_p95", "scroll_s", "frame_ms")

    def __init__(self):
        self.values = {}
        self.frames = 0
        self.keystrokes = 0
        self.restore_misses = 0  # BackSpaces after which the pixels differed from before
        self.by_process = {}  # PSS after load by kind of process
        self.cpu_per_key = {}  # CPU ms per letter typed at the end (and its BackSpace)
        self.stages = {}  # place -> stage -> (p50, p95) ms, from the page's own timestamps


def cpu_seconds(pids):
    """CPU time (user + system) per process kind of the given processes, in seconds."""
    tick = os.sysconf("SC_CLK_TCK")
    kinds = {}
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                text = f.read()
        except OSError:
            continue
        name = text[text.index("(") + 1:text.rindex(")")]
        fields = text.rsplit(")", 1)[1].split()
        kinds[name] = kinds.get(name, 0) + (int(fields[11]) + int(fields[12])) / tick
    return kinds


def x_server_pids():
    return [int(p) for p in os.listdir("/proc") if p.isdigit()
            and open_text(f"/proc/{p}/comm").strip() == "Xvfb"]


def open_text(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""


def percentile(values, p):
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    k = (len(ordered) - 1) * p / 100
    low = int(k)
    high = min(low + 1, len(ordered) - 1)
    return ordered[low] + (ordered[high] - ordered[low]) * (k - low)


class EditorCandidate:
    def __init__(self, label, args, env=None, quit_over_bus=False):
        self.label, self.args, self.env = label, args, dict(env or {})
        self.quit_over_bus = quit_over_bus
        self.runs = []

    def run_once(self, opts, typer):
        if self.quit_over_bus:
            wait_for(lambda: not bus_name_owned(), 20, "the application id to be free")
        set_start_page(f"/test/editor?paragraphs={opts.paragraphs}")
        since = server.mark()
        program = Program(self.label, self.args, self.env)
        run = Run()
        try:
            ready = server.wait_report(120, since, page="editor", event="ready")
            run.values["load_s"] = ready.time - program.started
            if int(ready.query.get("paragraphs", 0)) != opts.paragraphs:
                raise TestFailure(f"{self.label}: the editor holds {ready.query.get('paragraphs')}"
                                  f" paragraphs, not the script's {opts.paragraphs}")
            run.values["pss_load"], run.values["priv_load"] = settled_pss(program)
            run.values["dirty_load"] = program.dirty_kib() / 1024
            run.by_process = memory_by_process(program)
            origin = wait_for(lambda: typer.find_colour(MARKER_RGB, *SCREEN), 10,
                              "the page's marker on the screen", interval=0.1)
            # A click just right of the caret's line end focuses the window and the editor
            # and leaves the caret where it is, at the end of that line.
            caret = ready.query
            typer.click(origin[0] + int(float(caret["left"]) + 5 * float(caret["cw"])),
                        origin[1] + int((float(caret["top"]) + float(caret["bottom"])) / 2))
            typer.move_pointer(SCREEN[0] - 1, SCREEN[1] - 1)
            time.sleep(0.3)
            watched = program.descendants() + x_server_pids()
            cpu_before = cpu_seconds(watched)
            end_lat = self.type_keys(typer, origin, ready.query, opts.keys, run)
            cpu_after = cpu_seconds(watched)
            run.stages["end"] = self.page_stages(typer, end_lat)
            run.cpu_per_key = {k: (cpu_after[k] - cpu_before.get(k, 0)) * 1000 / opts.keys
                               for k in cpu_after if opts.keys}
            mark = server.mark()
            typer.press(typer.keycode("F2"))
            middle = server.wait_report(20, mark, page="editor", event="caret")
            mid_lat = self.type_keys(typer, origin, middle.query, opts.keys, run)
            run.stages["middle"] = self.page_stages(typer, mid_lat)
            run.values["end_p50"] = percentile(end_lat, 50) * 1000
            run.values["end_p95"] = percentile(end_lat, 95) * 1000
            run.values["mid_p50"] = percentile(mid_lat, 50) * 1000
            run.values["mid_p95"] = percentile(mid_lat, 95) * 1000
            run.values["pss_typed"], run.values["priv_typed"] = settled_pss(program,
                                                                            after_load=False)
            run.values["dirty_typed"] = program.dirty_kib() / 1024
            mark = server.mark()
            typer.press(typer.keycode("F4"))
            scrolled = server.wait_report(120, mark, page="editor", event="scrolled")
            run.frames = int(scrolled.query["frames"])
            run.values["scroll_s"] = float(scrolled.query["ms"]) / 1000
            run.values["frame_ms"] = float(scrolled.query["ms"]) / max(run.frames, 1)
        except TestFailure:
            subprocess.run(["import", "-window", "root",
                            os.path.join(WORK_DIR, f"editor-{self.label}-failed.png")],
                           check=False, timeout=20)
            raise
        finally:
            end_tree(program, self.quit_over_bus)
        self.runs.append(run)
        return run

    def type_keys(self, typer, origin, caret, count, run):
        """Types `count` letters at the caret, each followed by BackSpace; the seconds from
        each letter's key press to its glyph on the screen."""
        cw = float(caret["cw"])
        left = origin[0] + int(float(caret["left"])) - 2
        top = origin[1] + int(float(caret["top"]))
        height = max(int(float(caret["bottom"]) - float(caret["top"])), 4)
        region = (left, top, int(cw * 3) + 4, height)
        if left < 0 or top < 0 or left + region[2] > SCREEN[0] or top + height > SCREEN[1]:
            raise TestFailure(f"{self.label}: the caret is off the screen ({caret})")
        backspace = typer.keycode("BackSpace")
        codes = [typer.keycode(c) for c in LETTERS]
        latencies = []
        self.pressed_wall = []
        # A page just moved may still be painting (tiles drawn after the frame the page
        # saw): a change then would be taken for the glyph.
        self.wait_still(typer, region)
        for n in range(count):
            time.sleep(GAP_S)
            before = typer.grab(*region)[0]
            pressed = time.monotonic()
            typer.press(codes[n % len(codes)])
            shown = typer.wait_change(region, before, 3.0)
            if shown is None:
                raise TestFailure(f"{self.label}: no glyph appeared near the caret within 3 s "
                                  f"(key {n + 1}, region {region})")
            latencies.append(shown - pressed)
            self.pressed_wall.append(pressed + WALL_MINUS_MONOTONIC)
            time.sleep(GAP_S)
            typer.press(backspace)
            run.keystrokes += 2
            if typer.wait_change(region, before, 3.0, want_equal=True) is None:
                # Drawn a little differently than before the letter (seen once under heavy
                # load): the next letter is measured against the pixels as they are now.
                run.restore_misses += 1
                self.wait_still(typer, region)
        return latencies

    def page_stages(self, typer, latencies):
        """p50 and p95 (ms) of each stage of the letters just typed, from the page's own
        timestamps (F9) set beside the key press and the glyph on the screen: the key's way
        into the page (X server, the program's UI process, its page process), the editor's
        work until the DOM has changed, the wait for the next frame, that frame's style,
        layout and paint, and the rest until the screen shows it (the frame handed to
        whatever puts it on the screen, and the X server). Empty when the page's list does
        not match the letters typed."""
        mark = server.mark()
        typer.press(typer.keycode("F9"))
        got = server.wait_report(20, mark, page="editor", event="stages").query
        base = float(got["base"])

        def column(name):
            return [base + float(v) if v else None for v in got.get(name, "").split(",")]
        key, inp, frame, after = (column(n) for n in ("key", "input", "frame", "after"))
        if len(key) != len(latencies) or len(self.pressed_wall) != len(latencies):
            log(f"{self.label}: the page saw {len(key)} letters, {len(latencies)} typed")
            return {}
        parts = {"to page": [], "editor": [], "to frame": [], "frame": [], "to screen": []}
        for n, lat in enumerate(latencies):
            pressed, shown = self.pressed_wall[n], self.pressed_wall[n] + lat
            if None in (inp[n], frame[n], after[n]):
                continue
            parts["to page"].append(key[n] / 1000 - pressed)
            parts["editor"].append((inp[n] - key[n]) / 1000)
            parts["to frame"].append((frame[n] - inp[n]) / 1000)
            parts["frame"].append((after[n] - frame[n]) / 1000)
            parts["to screen"].append(shown - after[n] / 1000)
        return {k: (percentile(v, 50) * 1000, percentile(v, 95) * 1000)
                for k, v in parts.items() if v}

    def wait_still(self, typer, region, still_s=0.3, timeout=5.0):
        """Waits until the region's pixels have not changed for `still_s` seconds."""
        end = time.monotonic() + timeout
        last, since = typer.grab(*region)[0], time.monotonic()
        while time.monotonic() - since < still_s:
            if time.monotonic() > end:
                raise TestFailure(f"{self.label}: the screen near the caret keeps changing")
            time.sleep(0.02)
            now = typer.grab(*region)[0]
            if now != last:
                last, since = now, time.monotonic()


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--bare", required=True, help="the bare WebKitGTK program")
    p.add_argument("--rounds", type=int, default=4)
    p.add_argument("--keys", type=int, default=200,
                   help="letters typed at the end of the script and again in its middle")
    p.add_argument("--paragraphs", type=int, default=6000)
    p.add_argument("--chromium", choices=("auto", "no"), default="auto")
    p.add_argument("--only", default="", help="comma-separated labels to keep (e.g. shell)")
    p.add_argument("--shell", action="append", default=[],
                   metavar="LABEL=PROGRAM[,NAME=VALUE...]")
    p.add_argument("--env", action="append", default=[], metavar="LABEL:NAME=VALUE")
    return p.parse_args()


def make_candidates(opts):
    # The shell's and the bare program's window size for Chromium: as much text on the screen.
    candidates = asked_candidates(opts, EditorCandidate, ["--window-size=1280,820"])
    if opts.only:
        keep = opts.only.split(",")
        candidates = [c for c in candidates if c.label in keep]
    return candidates


HEADINGS = {
    "load_s": ("load", "s", 3),
    "pss_load": ("PSS after load", "MiB", 1),
    "priv_load": ("private after load", "MiB", 1),
    "dirty_load": ("written memory after load", "MiB", 1),
    "pss_typed": ("PSS after typing", "MiB", 1),
    "priv_typed": ("private after typing", "MiB", 1),
    "dirty_typed": ("written memory after typing", "MiB", 1),
    "end_p50": ("typing at the end, p50", "ms", 1),
    "end_p95": ("typing at the end, p95", "ms", 1),
    "mid_p50": ("typing in the middle, p50", "ms", 1),
    "mid_p95": ("typing in the middle, p95", "ms", 1),
    "scroll_s": ("scroll through the script", "s", 2),
    "frame_ms": ("scroll, per frame", "ms", 1),
}


# (figure, the candidate it is compared with, the largest ratio wanted)
GOALS = [("end_p50", "chromium", 1.0), ("end_p95", "chromium", 1.0),
         ("mid_p50", "chromium", 1.0), ("mid_p95", "chromium", 1.0),
         ("scroll_s", "chromium", 1.0),
         ("end_p95", "bare", 1.0), ("mid_p95", "bare", 1.0),
         ("pss_load", "chromium", 0.6), ("load_s", "chromium", 0.9)]

# The fewest kept rounds on which a goal is judged.
LEAST_ROUNDS_FOR_GOALS = 3

# The figures whose every kept round is printed, with their spread.
PER_ROUND = ("end_p50", "end_p95", "mid_p50", "mid_p95", "scroll_s", "pss_load", "dirty_load")


def print_spread(candidates, first):
    """Each kept round's typing, scrolling and memory figures per candidate, and their spread
    (max - min, also as a share of the median): a figure whose spread is larger than the
    gap to the other candidate says nothing about which is faster."""
    print("\nper kept round (in order), spread = max - min (share of the median)")
    for key in PER_ROUND:
        title, unit, digits = HEADINGS[key]
        print(f"  {title} ({unit})")
        for c in candidates:
            values = [r.values[key] for r in c.runs[first:] if key in r.values]
            if not values:
                continue
            spread = max(values) - min(values)
            med = statistics.median(values)
            share = spread / med * 100 if med else 0.0
            rounds = " ".join(f"{v:.{digits}f}" for v in values)
            print(f"    {c.label:<12}{rounds:<40} spread {spread:.{digits}f} ({share:.0f}%)")


def print_summary(candidates, opts, first):
    kept = opts.rounds - first
    print(f"\neditor workload: {opts.paragraphs} paragraphs, {opts.keys} letters at the end "
          f"and {opts.keys} in the middle (each followed by BackSpace); rounds "
          f"{first + 1}..{opts.rounds} ({kept} kept, order rotated); load average now "
          f"{load_uptime()}")
    print("figures: min / median / max over the kept rounds; typing p50/p95 are per round")
    medians = {}
    for key in Run.FIELDS:
        title, unit, digits = HEADINGS[key]
        print(f"\n{title} ({unit})")
        for c in candidates:
            values = [r.values[key] for r in c.runs[first:] if key in r.values]
            if not values:
                continue
            med = statistics.median(values)
            medians[(c.label, key)] = med
            print(f"  {c.label:<14}{min(values):>10.{digits}f}{med:>10.{digits}f}"
                  f"{max(values):>10.{digits}f}")
    print_spread(candidates, first)
    frames = {c.label: c.runs[-1].frames for c in candidates if c.runs}
    strokes = {c.label: c.runs[-1].keystrokes for c in candidates if c.runs}
    print(f"\nscroll frames per run: {frames}; keystrokes before 'after typing': {strokes}")
    print("\nPSS after load by process (MiB, last round)")
    for c in candidates:
        if c.runs:
            parts = sorted(c.runs[-1].by_process.items(), key=lambda kv: -kv[1])
            print(f"  {c.label:<14}" + ", ".join(f"{k} {v:.0f}" for k, v in parts if v >= 1))
    print("\nwhere a letter's time goes, from the page's own timestamps: p50 / p95 ms per "
          "stage (median over the kept rounds); to page = X server, UI process and IPC until "
          "the page's keydown; editor = until the DOM changed; to frame = until the next "
          "frame's callbacks; frame = style, layout, paint; to screen = the rest")
    for place in ("end", "middle"):
        print(f"  {place}")
        for c in candidates:
            per_stage = {}
            for r in c.runs[first:]:
                for stage, pair in r.stages.get(place, {}).items():
                    per_stage.setdefault(stage, []).append(pair)
            if per_stage:
                print(f"    {c.label:<12}" + "  ".join(
                    f"{stage} {statistics.median(p[0] for p in pairs):5.1f}/"
                    f"{statistics.median(p[1] for p in pairs):5.1f}"
                    for stage, pairs in per_stage.items()))
    print("\nCPU ms per letter typed at the end, with its BackSpace, by process (last round; "
          "the X server included)")
    for c in candidates:
        if c.runs:
            parts = sorted(c.runs[-1].cpu_per_key.items(), key=lambda kv: -kv[1])
            print(f"  {c.label:<14}" + ", ".join(f"{k} {v:.1f}" for k, v in parts if v >= 0.1))
    if not any(c.label == "shell" for c in candidates) or len(candidates) < 2:
        return
    print("\nshell / other (medians; below 1.00 the shell is smaller or faster)")
    for c in candidates:
        if c.label == "shell":
            continue
        parts = []
        for key in ("load_s", "pss_load", "priv_load", "dirty_load", "pss_typed", "end_p50",
                    "end_p95", "mid_p50", "mid_p95", "scroll_s"):
            mine, theirs = medians.get(("shell", key)), medians.get((c.label, key))
            if mine is not None and theirs:
                parts.append(f"{key} {mine / theirs:4.2f}x")
        print(f"  / {c.label:<12} " + "  ".join(parts))
    print(f"\ngoals (shell / other, medians of this run; judged on at least "
          f"{LEAST_ROUNDS_FOR_GOALS} kept rounds; 'rounds' counts the kept rounds whose own "
          "ratio meets it)")
    by_label = {c.label: c for c in candidates}
    for key, other, limit in GOALS:
        mine, theirs = medians.get(("shell", key)), medians.get((other, key))
        if mine is None or not theirs:
            continue
        ratio = mine / theirs
        pairs = [(a.values[key], b.values[key])
                 for a, b in zip(by_label["shell"].runs[first:], by_label[other].runs[first:])
                 if key in a.values and key in b.values and b.values[key]]
        within = sum(1 for a, b in pairs if a / b <= limit)
        if len(pairs) < LEAST_ROUNDS_FOR_GOALS:
            verdict = f"not judged: {len(pairs)} kept rounds"
        else:
            verdict = "met" if ratio <= limit else "NOT met"
        print(f"  {HEADINGS[key][0]:<28} / {other:<9} {ratio:6.3f}x  (goal <= {limit:.2f}x: "
              f"{verdict}; rounds {within}/{len(pairs)})")


def main():
    opts = parse_args()
    candidates = make_candidates(opts)
    typer = ScreenTyper(os.environ["DISPLAY"])
    log(f"load average at start: {load_uptime()}")
    for n in range(opts.rounds):
        shift = n % len(candidates)
        for c in candidates[shift:] + candidates[:shift]:
            run = c.run_once(opts, typer)
            v = run.values
            kept = "" if n > 0 or opts.rounds == 1 else "  (warm-up, discarded)"
            log(f"round {n + 1} {c.label:<10} load {v['load_s']:5.2f} s  "
                f"PSS {v['pss_load']:5.0f}/{v['pss_typed']:5.0f} MiB  "
                f"private {v['priv_load']:5.0f}/{v['priv_typed']:5.0f}  "
                f"written {v['dirty_load']:5.0f}/{v['dirty_typed']:5.0f}  "
                f"end p50/p95 {v['end_p50']:5.1f}/{v['end_p95']:5.1f} ms  "
                f"middle {v['mid_p50']:5.1f}/{v['mid_p95']:5.1f} ms  "
                f"scroll {v['scroll_s']:5.2f} s ({run.frames} frames)  "
                + (f"({run.restore_misses} BackSpaces redrawn differently)  "
                   if run.restore_misses else "") +
                f"load avg {load_uptime()}{kept}")
            log("  PSS after load by process: " + ", ".join(
                f"{k} {m:.0f}" for k, m in sorted(run.by_process.items(), key=lambda kv: -kv[1])
                if m >= 1))
            for place, stages in run.stages.items():
                log(f"  {place:<6} stages p50/p95 ms: " + "  ".join(
                    f"{stage} {p50:.1f}/{p95:.1f}" for stage, (p50, p95) in stages.items()))
    typer.close()
    print_summary(candidates, opts, 1 if opts.rounds > 1 else 0)


if __name__ == "__main__":
    run_benchmark(main)
