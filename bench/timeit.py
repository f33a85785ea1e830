#!/usr/bin/python3
"""Runs a command once and prints "SECONDS KIB": its wall time, measured with
the monotonic clock to the microsecond, and the peak resident memory of the
command (the largest of its processes the kernel accounts to it).
Usage: timeit.py STDOUT-FILE COMMAND [ARG...]   (STDOUT-FILE '-' discards it)
Exits with the command's status.

The memory is what GNU time reports for the command: a process forked from
this interpreter would carry the interpreter's own peak (some 7 MiB) into
the command's, so /usr/bin/time, a small program, forks it instead."""
import os
import sys
import tempfile
import time

out, cmd = sys.argv[1], sys.argv[2:]
target = os.open(os.devnull if out == "-" else out, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
memory = tempfile.NamedTemporaryFile(prefix="timeit-", suffix=".kib")
start = time.perf_counter()
pid = os.fork()
if pid == 0:
    os.dup2(target, 1)
    try:
        os.execv("/usr/bin/time", ["/usr/bin/time", "-q", "-f", "%M", "-o", memory.name] + cmd)
    except OSError as e:
        print(f"timeit: /usr/bin/time: {e.strerror}", file=sys.stderr)
        os._exit(127)
_, status, _ = os.wait4(pid, 0)
seconds = time.perf_counter() - start
lines = open(memory.name).read().split()
kib = lines[-1] if lines and lines[-1].isdigit() else "0"
print(f"{seconds:.6f} {kib}")
sys.exit(os.waitstatus_to_exitcode(status))
