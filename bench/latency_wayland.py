#!/usr/bin/env python3
"""Key-to-screen timing under a Wayland compositor, for measure-latency.sh.

    latency_wayland.py RECT N      RECT: the score box, "X,Y WxH" in the
                                   output's logical pixels (grim -g)

N presses of Space through wtype at random phases of the frame tick (Enter
before every 20th, so the round never ends), each held 150 ms, while grim
reads the box until it changes. One line a press, as bench/latency_x.c
prints them:

    press T0 T1 T0

T0 just before wtype starts, T1 when the first screenshot that differs was
taken, CLOCK_MONOTONIC microseconds (the clock of the game's tick log).
Coarse: a screenshot takes milliseconds, and wtype's own start is inside
T1 - T0. Measures; judges nothing.
"""
import random
import subprocess
import sys
import time


def now_us():
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000


def shot(rect):
    return subprocess.run(['grim', '-g', rect, '-t', 'ppm', '-'], check=True,
                          capture_output=True, timeout=20).stdout


def settled(rect, still_s=0.12, limit_s=10):
    last = shot(rect)
    since = time.monotonic()
    end = since + limit_s
    while time.monotonic() < end:
        now = shot(rect)
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= still_s:
            break
    return last


def main():
    if len(sys.argv) != 3 or not sys.argv[2].isdigit():
        print('usage: latency_wayland.py "X,Y WxH" N', file=sys.stderr)
        return 2
    rect, count = sys.argv[1], int(sys.argv[2])
    random.seed(7)
    for i in range(count):
        if i % 20 == 0:
            subprocess.run(['wtype', '-k', 'Return'], check=True, timeout=20)
        settled(rect)
        time.sleep(random.random() * 0.055)
        before = shot(rect)
        t0 = now_us()
        keys = subprocess.Popen(['wtype', '-P', 'space', '-s', '150', '-p', 'space'])
        t1 = None
        end = time.monotonic() + 2
        while time.monotonic() < end:
            taken = now_us()
            if shot(rect) != before:
                t1 = taken
                break
        keys.wait(timeout=20)
        if t1 is None:
            print(f'latency_wayland: press {i + 1} changed nothing within 2 s', file=sys.stderr)
            continue
        print(f'press {t0} {t1} {t0}', flush=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
