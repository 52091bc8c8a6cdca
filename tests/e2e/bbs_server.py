#!/usr/bin/env python3
"""A bulletin board for the end-to-end tests, on 127.0.0.1.

  bbs_server.py PORTFILE LOG bbs   telnet negotiation, CP437 text in ANSI colours,
                                   a cursor-position request, a form feed; reads
                                   what is typed until "bye", then closes
  bbs_server.py PORTFILE LOG raw   takes one connection and logs every byte with
                                   its arrival time until the far end closes
  bbs_server.py PORTFILE LOG echo  the same, and sends every byte back
  bbs_server.py PORTFILE LOG busy  sends one line, waits BBS_PAUSE seconds (none
                                   when unset) and closes, as a full board does
  bbs_server.py PORTFILE LOG exec COMMAND
                                   telnet in binary both ways, then COMMAND (a
                                   shell command, in the current folder) with
                                   the connection's data as its standard input
                                   and output, until it ends; with BBS_RATE
                                   set, no more than that many bytes a second
                                   go to the far end

The port goes to PORTFILE once listening; LOG gets what was received, as JSON.
"""
import json
import os
import selectors
import socket
import subprocess
import sys
import time

IAC, DO, WILL, SB, SE = 255, 253, 251, 250, 240
TTYPE, ECHO, SGA, BINARY = 24, 1, 3, 0


class TelnetData:
    """Takes telnet commands out of what the far end sends."""

    def __init__(self):
        self.state = "data"

    def feed(self, data):
        out = bytearray()
        for b in data:
            if self.state == "data":
                if b == IAC:
                    self.state = "iac"
                else:
                    out.append(b)
            elif self.state == "iac":
                if b == IAC:
                    out.append(IAC)
                    self.state = "data"
                elif b >= 251:
                    self.state = "option"
                elif b == SB:
                    self.state = "sb"
                else:
                    self.state = "data"
            elif self.state == "option":
                self.state = "data"
            elif self.state == "sb":
                if b == IAC:
                    self.state = "sb_iac"
            elif self.state == "sb_iac":
                self.state = "data" if b == SE else "sb"
        return bytes(out)


def run_exec(conn, command, received, start):
    conn.sendall(bytes([IAC, WILL, BINARY, IAC, DO, BINARY, IAC, WILL, SGA, IAC, WILL, ECHO]))
    proc = subprocess.Popen(command, shell=True, stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
    telnet = TelnetData()
    sel = selectors.DefaultSelector()
    conn.setblocking(True)
    conn.settimeout(None)
    sel.register(conn, selectors.EVENT_READ, "net")
    sel.register(proc.stdout, selectors.EVENT_READ, "proc")
    open_ends = 2
    while open_ends:
        for key, _ in sel.select(60):
            if key.data == "net":
                data = conn.recv(65536)
                received.extend((time.monotonic() - start, b) for b in data)
                if not data:
                    sel.unregister(conn)
                    open_ends -= 1
                    proc.stdin.close()
                    continue
                try:
                    proc.stdin.write(telnet.feed(data))
                    proc.stdin.flush()
                except BrokenPipeError:
                    pass
            else:
                data = os.read(proc.stdout.fileno(), 65536)
                if not data:
                    sel.unregister(proc.stdout)
                    open_ends -= 1
                    conn.shutdown(socket.SHUT_WR)
                    continue
                data = data.replace(bytes([IAC]), bytes([IAC, IAC]))
                rate = int(os.environ.get("BBS_RATE", "0"))
                step = 1024 if rate else max(len(data), 1)
                for i in range(0, len(data), step):
                    conn.sendall(data[i:i + step])
                    if rate:
                        time.sleep(min(1024, len(data) - i) / rate)
    proc.wait()


def main():
    port_file, log_file, mode = sys.argv[1:4]
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(30)
    with open(port_file + ".tmp", "w") as f:
        f.write(str(listener.getsockname()[1]))
    os.rename(port_file + ".tmp", port_file)
    conn, _ = listener.accept()
    conn.settimeout(30)
    received = []  # (seconds since accept, byte)
    start = time.monotonic()

    def take(timeout):
        conn.settimeout(timeout)
        try:
            data = conn.recv(4096)
        except socket.timeout:
            return b""
        now = time.monotonic() - start
        received.extend((now, b) for b in data)
        return data

    if mode == "bbs":
        conn.sendall(bytes([IAC, WILL, ECHO, IAC, WILL, SGA, IAC, DO, TTYPE]))
        conn.sendall(bytes([IAC, SB, TTYPE, 1, IAC, SE]))
        time.sleep(0.2)
        conn.sendall("\x1b[2J\x1b[1;33;44m Welcome to the Harbour Board \x1b[0m\r\n".encode("ascii"))
        conn.sendall("\x1b[32m".encode() + "\u2554\u2550\u2557 green box".encode("cp437") + b"\x1b[0m\r\n")
        conn.sendall(b"\x1b[6n")
        time.sleep(0.2)
        conn.sendall(b"old page\x0c")
        conn.sendall(b"\x1b[31mType something, then bye:\x1b[0m \x1b[6n")
        typed = b""
        deadline = time.monotonic() + 20
        while b"bye" not in typed and time.monotonic() < deadline:
            typed += take(0.2)
        conn.sendall(b"\r\nGoodbye\r\n")
        time.sleep(0.3)
        conn.close()
    elif mode == "busy":
        conn.sendall(b"All nodes are busy, call back later.\r\n")
        time.sleep(float(os.environ.get("BBS_PAUSE", "0")))
        conn.close()
    elif mode == "exec":
        run_exec(conn, sys.argv[4], received, start)
        conn.close()
    else:
        while True:
            data = take(30)
            if not data:
                break
            if mode == "echo":
                conn.sendall(data)
        conn.close()
    with open(log_file, "w") as f:
        json.dump([[t, b] for t, b in received], f)


main()
