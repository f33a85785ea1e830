#!/usr/bin/python3
"""A proxy on loopback in front of a TDS server (the stand-in) whose replies to
SQL batches come slowly or never: a server that trickles its answer, or one
that takes a query and says nothing more.

Everything passes as it comes until the client sends a SQL batch (a TDS packet
of type 0x01) whose text holds --match (any batch when not given); from then
on, on that connection, what the server sends back is held:
  --mode trickle   passed on one byte every --interval seconds (default 1)
  --mode silent    never passed on; the connection stays open
What the client sends always reaches the server at once.

Usage:
  /usr/bin/python3 slow_reply_proxy.py --target PORT [--mode trickle|silent]
      [--interval SECONDS] [--match TEXT] [--deadline SECONDS]
The proxy listens on 127.0.0.1, on a free port, prints that port on stdout as
one line once it listens, and ends by itself after --deadline seconds
(default 300).
"""

import argparse
import os
import socket
import struct
import sys
import threading
import time

PT_SQL_BATCH = 0x01


def read_exact(sock, n):
    data = bytearray()
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return bytes(data)


class Link:
    def __init__(self, client, server, options):
        self.client = client
        self.server = server
        self.options = options
        self.held = threading.Event()  # a batch that matches went to the server
        self.marker = options.match.encode("utf-16-le") if options.match else b""

    def close(self):
        for sock in (self.client, self.server):
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            try:
                sock.close()
            except OSError:
                pass

    def upstream(self):
        """Client to server, a TDS packet at a time."""
        try:
            while True:
                header = read_exact(self.client, 8)
                if header is None:
                    return
                ptype = header[0]
                length = struct.unpack(">H", header[2:4])[0]
                body = read_exact(self.client, max(length - 8, 0))
                if body is None:
                    return
                if ptype == PT_SQL_BATCH and (not self.marker or self.marker in body):
                    self.held.set()
                self.server.sendall(header + body)
        except OSError:
            pass
        finally:
            self.close()

    def downstream(self):
        """Server to client: as it comes, then slowly or not at all."""
        try:
            while True:
                chunk = self.server.recv(4096)
                if not chunk:
                    if self.held.is_set() and self.options.mode == "silent":
                        time.sleep(self.options.deadline)
                    return
                if not self.held.is_set():
                    self.client.sendall(chunk)
                    continue
                if self.options.mode == "silent":
                    continue
                for byte in chunk:
                    time.sleep(self.options.interval)
                    self.client.sendall(bytes([byte]))
        except OSError:
            pass
        finally:
            self.close()


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--target", type=int, required=True)
    parser.add_argument("--mode", choices=("trickle", "silent"), default="trickle")
    parser.add_argument("--interval", type=float, default=1.0)
    parser.add_argument("--match", default="")
    parser.add_argument("--deadline", type=float, default=300.0)
    options = parser.parse_args(argv)

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)

    def stop():
        time.sleep(options.deadline)
        os._exit(0)

    threading.Thread(target=stop, daemon=True).start()
    while True:
        client, _ = listener.accept()
        try:
            server = socket.create_connection(("127.0.0.1", options.target))
        except OSError:
            client.close()
            continue
        for sock in (client, server):
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        link = Link(client, server, options)
        threading.Thread(target=link.upstream, daemon=True).start()
        threading.Thread(target=link.downstream, daemon=True).start()


if __name__ == "__main__":
    try:
        main(sys.argv[1:])
    except KeyboardInterrupt:
        pass
