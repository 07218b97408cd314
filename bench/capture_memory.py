#!/usr/bin/env python3
"""Memory as a capture grows: sigrok sessions of SPI at 10 MHz, 4 channels,
in 4 MiB chunks, of 10 MB, 100 MB and 1 GB of samples (deflated, as sigrok
writes them), each decoded whole by capture_dump (the capture player at
SPEED=0); the peak resident memory of each run, and its time.
    capture_memory.py CAPTURE_DUMP WORK_DIR [MB ...]   (default 10 100 1000)"""
import os
import resource
import subprocess
import sys
import time
import zipfile

dump, work = sys.argv[1], sys.argv[2]
sizes = [int(s) for s in sys.argv[3:]] or [10, 100, 1000]
os.makedirs(work, exist_ok=True)

# 64 bytes of SPI mode 0, a 4-sample clock, CS high for 16 samples between.
pattern = bytearray()
value = 0x5A
for byte in range(64):
    dc = 0 if byte == 0 else 8
    for bit in range(7, -1, -1):
        mosi = ((value >> bit) & 1) << 1
        pattern += bytes([mosi | dc, mosi | dc, mosi | dc | 1, mosi | dc | 1])
    value = (value * 13 + 7) & 0xFF
pattern += bytes([4 | 8]) * 16
chunk = (bytes(pattern) * (4 * 1024 * 1024 // len(pattern) + 1))[:4 * 1024 * 1024]

metadata = ("[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\ntotal probes=4\n"
            "samplerate=10 MHz\ntotal analog=0\nprobe1=CLK\nprobe2=MOSI\nprobe3=CS\nprobe4=DC\nunitsize=1\n")
print("%10s %12s %14s %10s %12s" % ("samples MB", "file MB", "peak RSS MB", "seconds", "Msamples/s"))
for mb in sizes:
    path = os.path.join(work, "spi-%dMB.sr" % mb)
    chunks = mb * 1000 * 1000 // len(chunk)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        z.writestr("version", "2")
        z.writestr("metadata", metadata)
        for n in range(1, chunks + 1):
            z.writestr("logic-1-%d" % n, chunk)
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    start = time.monotonic()
    run = subprocess.run([dump, path, "SPI"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seconds = time.monotonic() - start
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    if run.returncode != 0:
        sys.exit(run.stderr.decode())
    # ru_maxrss of the children is the largest so far: the runs go smallest first.
    print("%10d %12.1f %14.1f %10.2f %12.1f" % (chunks * len(chunk) / 1e6, os.path.getsize(path) / 1e6,
                                                max(peak, before) / 1024, seconds, chunks * len(chunk) / seconds / 1e6))
    os.remove(path)
