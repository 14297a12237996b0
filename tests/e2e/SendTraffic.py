#!/usr/bin/env python3
"""Sends UDP datagrams to port 9 of an address at a rate that swings
between a fifth of the given bytes per second and the full rate, so that
the meter's traces have some shape; a third argument (radians) shifts the
swing, and a fourth sets its depth (default 0.4 of the rate; 0 sends the
given rate steadily). Runs until killed.
    SendTraffic.py ADDRESS BYTES_PER_SECOND [PHASE [SWING]]"""
import math
import socket
import sys
import time

address, peak = sys.argv[1], int(sys.argv[2])
phase = float(sys.argv[3]) if len(sys.argv) > 3 else 0.0
swing = float(sys.argv[4]) if len(sys.argv) > 4 else 0.4
sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
payload = b"k" * 1200
start = time.monotonic()
while True:
    t = time.monotonic() - start
    rate = peak * (1 - swing + swing * math.sin(t * 1.3 + phase))
    for _ in range(max(1, int(rate / 10 / len(payload)))):
        try:
            sock.sendto(payload, (address, 9))
        except OSError:
            pass  # an ICMP unreachable from an earlier datagram
    time.sleep(0.1)
