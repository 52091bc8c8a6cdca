#!/usr/bin/env python3
"""Runs a command on a pty of 80 x 25 and relays it to this terminal as the PC
would show it: bytes 0x80-0xFF as their code page 437 glyphs, and the repeat
sequence (CSI n b) written out, since tmux repeats only ASCII characters."""
import fcntl
import os
import pty
import select
import struct
import sys
import termios
import tty


class Relay:
    def __init__(self):
        self.state = 'text'
        self.seq = b''
        self.last = None  # the last glyph shown, as UTF-8

    def feed(self, data):
        out = bytearray()
        for b in data:
            if self.state == 'text':
                if b == 0x1B:
                    self.state, self.seq = 'esc', bytes([b])
                elif b >= 0x80:
                    self.last = bytes([b]).decode('cp437').encode()
                    out += self.last
                else:
                    if 0x20 <= b < 0x7F:
                        self.last = bytes([b])
                    out.append(b)
            elif self.state == 'esc':
                self.seq += bytes([b])
                self.state = 'csi' if b == ord('[') else 'text'
                if self.state == 'text':
                    out += self.seq
            else:  # csi
                self.seq += bytes([b])
                if 0x40 <= b <= 0x7E:
                    self.state = 'text'
                    params = self.seq[2:-1]
                    if b == ord('b') and (params == b'' or params.isdigit()):
                        if self.last:
                            out += self.last * int(params or b'1')
                    else:
                        out += self.seq
                elif b < 0x20:
                    self.state = 'text'
                    out += self.seq
        return bytes(out)


def main():
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack('HHHH', 25, 80, 0, 0))
        os.execvp(sys.argv[1], sys.argv[1:])
    saved = termios.tcgetattr(0)
    tty.setraw(0)
    relay = Relay()
    try:
        while True:
            ready, _, _ = select.select([0, fd], [], [])
            if fd in ready:
                try:
                    data = os.read(fd, 4096)
                except OSError:
                    break
                if not data:
                    break
                os.write(1, relay.feed(data))
            if 0 in ready:
                data = os.read(0, 4096)
                if not data:
                    break
                os.write(fd, data)
    finally:
        termios.tcsetattr(0, termios.TCSAFLUSH, saved)
        os.waitpid(pid, 0)


if __name__ == '__main__':
    main()
