#!/usr/bin/python3
"""A small FTP server for the FTP client's integration tests and benchmark.

Listens on a free loopback port and reports on standard output, one line each:
  port N           once, when it accepts connections
  open N           whenever a connection (control or data) opens or closes: how many are open
  stored PATH N    a file was received completely (PATH relative to the root, N bytes)
  incomplete PATH  a transfer ended before its end
It exits when its standard input closes, so it never outlives the process that started it.
With --read-limit it reads uploads no faster than that many bytes a second, like a slow link.
With --reply-delay it sends the final reply of each transfer that many seconds late.
"""

import argparse
import logging
import os
import socket
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer

_open = 0


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def count(delta):  # called from the server's one loop only
    global _open
    _open += delta
    say("open %d" % _open)


def counted_dtp(base, read_limit):
    class Dtp(base):
        def __init__(self, sock, cmd_channel):
            if read_limit:
                # A small fixed window, so that unread bytes wait on the sender's side as they
                # would before a slow link, not in a receive buffer grown by autotuning.
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)
            super().__init__(sock, cmd_channel)
            self._counted = True
            self._started = time.monotonic()
            self._got = 0
            count(+1)

        def recv(self, buffer_size):
            chunk = super().recv(buffer_size)
            if read_limit and chunk:
                self._got += len(chunk)
                delay = self._started + self._got / read_limit - time.monotonic()
                if delay > 0:
                    self.del_channel()
                    self.ioloop.call_later(delay, self._read_again, _errback=self.handle_error)
            return chunk

        def _read_again(self):
            if not self._closed:
                self.add_channel(events=self.ioloop.READ)

        def readable(self):
            # libcurl starts the data connection's TLS handshake before it sends the transfer
            # command; a plain DTPHandler takes that early read event for a hang-up.
            if getattr(self, "_ssl_accepting", False):
                return True
            return super().readable()

        def close(self):
            if getattr(self, "_counted", False):
                self._counted = False
                count(-1)
            super().close()

    return Dtp


def counted_handler(base, dtp, root, reply_delay=0.0):
    class Handler(base):
        dtp_handler = dtp

        def respond(self, resp, *args, **kwargs):
            if reply_delay and resp.startswith("226"):
                self.ioloop.call_later(reply_delay, lambda: base.respond(self, resp, *args, **kwargs),
                                       _errback=self.handle_error)
                return
            base.respond(self, resp, *args, **kwargs)

        def on_connect(self):
            count(+1)

        def on_disconnect(self):
            count(-1)

        def on_file_received(self, file):
            say("stored %s %d" % (os.path.relpath(file, root), os.path.getsize(file)))

        def on_incomplete_file_received(self, file):
            say("incomplete %s" % os.path.relpath(file, root))

    return Handler


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--user", required=True)
    p.add_argument("--password", required=True)
    p.add_argument("--tls", choices=["required", "off"], default="required")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--read-only", action="append", default=[],
                   help="a folder under the root where the user may not write")
    p.add_argument("--read-limit", type=int, default=0, help="bytes a second read from an upload")
    p.add_argument("--reply-delay", type=float, default=0.0, help="seconds before a transfer's final reply")
    args = p.parse_args()

    logging.basicConfig(level=logging.ERROR, stream=sys.stderr)
    root = os.path.realpath(args.root)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, root, perm="elradfmwMT")
    for folder in args.read_only:
        path = os.path.join(root, folder)
        os.makedirs(path, exist_ok=True)
        authorizer.override_perm(args.user, path, perm="elr", recursive=True)

    if args.tls == "required":
        handler = counted_handler(TLS_FTPHandler, counted_dtp(TLS_DTPHandler, args.read_limit), root,
                                  args.reply_delay)
        handler.certfile = args.cert
        handler.keyfile = args.key
        handler.tls_control_required = True
        handler.tls_data_required = True
    else:
        handler = counted_handler(FTPHandler, counted_dtp(DTPHandler, args.read_limit), root, args.reply_delay)
    handler.authorizer = authorizer
    handler.banner = "test server ready"

    server = FTPServer(("127.0.0.1", 0), handler)

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    say("port %d" % server.socket.getsockname()[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
