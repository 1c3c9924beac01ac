"""A plain TCP proxy in front of the POP3 server that writes down what the
client says, so that a test can count the commands a pass sent.

    recording_proxy.py --target-port P --record-dir DIR --port-file FILE
                       [--lifetime SECONDS]

listens on a free port of 127.0.0.1, writes that port to FILE once it
listens, and passes the bytes of each connection to and from 127.0.0.1:P
unchanged. Every line the client sends is appended to DIR/<user>.log, one
line per command as sent (without its line break), except:
  PASS x                   is written "PASS ***"
  AUTH MECH initial        is written "AUTH MECH ***"
  every line the client sends inside an AUTH exchange (the base64 answers
  to the server's "+ " challenges, or "*" to cancel) is written "***".
The user is taken from USER x, APOP x digest, the authentication identity of
AUTH PLAIN (authzid NUL authcid NUL password, in the initial response or the
continuation) or the first answer of AUTH LOGIN. Lines sent before the user
is known are kept and written to that user's file once it is; a connection
that ends without naming one writes them to DIR/unknown.log. In a file name
every byte of the user outside [A-Za-z0-9@._+-], and a leading ".", becomes
"_" (tests/servers/MailServers.cpp does the same).

Each chunk the client sends is written down (the file opened, appended and
closed again) before the chunk goes on to the server, so that once a reply
reaches the client the command that asked for it is already in the file,
also when the client sends several commands in one write (PIPELINING).
After the client's STLS and the server's +OK the bytes are TLS: the proxy
passes them on and writes nothing more for that connection.

It stops on SIGTERM or after --lifetime seconds.
"""

import argparse
import asyncio
import base64
import binascii
import os
import re
import signal
import socket

CONNECT_TIMEOUT_S = 10
# A client line longer than this is written down cut at this length; the
# bytes themselves still go to the server whole.
MAX_RECORDED_LINE = 8192
UNSAFE = re.compile(rb"[^A-Za-z0-9@._+-]")


def file_name(user):
    name = UNSAFE.sub(b"_", user)
    if not name or name.startswith(b"."):
        name = b"_" + name[1:]
    return name.decode("ascii") + ".log"


def b64decode(text):
    try:
        return base64.b64decode(text, validate=True)
    except (binascii.Error, ValueError):
        return b""


def plain_authcid(b64):
    parts = b64decode(b64).split(b"\0")
    return parts[1] if len(parts) == 3 and parts[1] else None


class Recorder:
    """The client's side of one connection, line by line."""

    def __init__(self, record_dir):
        self.record_dir = record_dir
        self.partial = b""
        self.user = None
        self.pending = []       # recorded lines not yet written (no user yet)
        self.auth = None        # mechanism of an AUTH exchange in progress
        self.auth_answers = 0   # client lines sent in it so far
        self.stls = False       # STLS sent, the server's answer not yet seen
        self.opaque = False     # TLS from here on: nothing to record
        # The server's unfinished last line while watched; None inside a
        # line that began while nothing was watched.
        self.server_partial = b""

    # --- client to server ---

    def client_data(self, data):
        if self.opaque:
            return
        lines = (self.partial + data).split(b"\n")
        self.partial = lines.pop()
        if len(self.partial) > MAX_RECORDED_LINE:
            self.partial = self.partial[:MAX_RECORDED_LINE]
        for line in lines:
            self.pending.append(self.masked(line.removesuffix(b"\r")[:MAX_RECORDED_LINE]))
        self.flush()

    def client_closed(self):
        if self.opaque:
            return
        if self.partial:
            self.pending.append(self.masked(self.partial.removesuffix(b"\r")))
            self.partial = b""
        self.flush(final=True)

    def masked(self, line):
        if self.auth is not None:
            self.auth_answers += 1
            if self.auth == b"PLAIN" and self.auth_answers == 1:
                self.found_user(plain_authcid(line))
            elif self.auth == b"LOGIN" and self.auth_answers == 1:
                self.found_user(b64decode(line))
            return b"***"
        words = line.split(b" ")
        verb = words[0].upper()
        if verb == b"PASS" and len(words) > 1:
            return b"PASS ***"
        if verb == b"USER" and len(words) > 1:
            self.found_user(line[5:])
        elif verb == b"APOP" and len(words) > 2:
            self.found_user(words[1])
        elif verb == b"STLS":
            self.stls = True
        elif verb == b"AUTH" and len(words) > 1 and words[1]:
            mechanism = words[1].upper()
            # An initial response may end the exchange at once; any further
            # client line before the server's final answer is an answer too.
            self.auth = mechanism
            self.auth_answers = 0
            if len(words) > 2:
                if mechanism == b"PLAIN":
                    self.found_user(plain_authcid(words[2]))
                return b" ".join(words[:2]) + b" ***"
        return line

    def found_user(self, user):
        if user:
            self.user = user

    def flush(self, final=False):
        if not self.pending or (self.user is None and not final):
            return
        name = file_name(self.user) if self.user is not None else "unknown.log"
        data = b"".join(line + b"\n" for line in self.pending)
        fd = os.open(os.path.join(self.record_dir, name),
                     os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o666)
        try:
            os.write(fd, data)
        finally:
            os.close(fd)
        self.pending = []

    # --- server to client ---

    def server_data(self, data):
        """Watches the server's status lines while an AUTH exchange or STLS
        waits for its answer; the rest of the time only where lines begin."""
        if self.opaque or (self.auth is None and not self.stls):
            self.server_partial = b"" if data.endswith(b"\n") else None
            return
        start = self.server_partial
        if start is None:
            newline = data.find(b"\n")
            if newline < 0:
                return
            data, start = data[newline + 1:], b""
        lines = (start + data).split(b"\n")
        self.server_partial = lines.pop()
        for line in lines:
            self.server_line(line)

    def server_line(self, line):
        final = line.startswith(b"+OK") or line.startswith(b"-ERR")
        if not final:
            return  # "+ challenge" of an AUTH exchange
        if self.stls:
            self.stls = False
            if line.startswith(b"+OK"):
                self.opaque = True
        self.auth = None


async def pump(reader, writer, observe, closed=None):
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            observe(data)
            writer.write(data)
            await writer.drain()
    except OSError:
        pass
    finally:
        if closed is not None:
            closed()
        # POP3 ends with QUIT and a close, so when either side goes, the
        # other goes too.
        writer.close()


async def handle(args, client_reader, client_writer):
    try:
        server_reader, server_writer = await asyncio.wait_for(
            asyncio.open_connection("127.0.0.1", args.target_port), CONNECT_TIMEOUT_S)
    except (OSError, asyncio.TimeoutError):
        client_writer.close()
        return
    recorder = Recorder(args.record_dir)
    await asyncio.gather(
        pump(client_reader, server_writer, recorder.client_data, recorder.client_closed),
        pump(server_reader, client_writer, recorder.server_data))


async def serve(args):
    os.makedirs(args.record_dir, exist_ok=True)
    loop = asyncio.get_running_loop()
    server = await asyncio.start_server(
        lambda r, w: handle(args, r, w), host="127.0.0.1", port=0, family=socket.AF_INET)
    port = server.sockets[0].getsockname()[1]
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d\n" % port)
    os.replace(tmp, args.port_file)
    stop = asyncio.Event()
    loop.add_signal_handler(signal.SIGTERM, stop.set)
    loop.add_signal_handler(signal.SIGINT, stop.set)
    try:
        await asyncio.wait_for(stop.wait(), timeout=args.lifetime)
    except asyncio.TimeoutError:
        pass
    server.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--target-port", type=int, required=True)
    parser.add_argument("--record-dir", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--lifetime", type=float, default=5400)
    args = parser.parse_args()
    asyncio.run(serve(args))


if __name__ == "__main__":
    main()
