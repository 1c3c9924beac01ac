#!/usr/bin/python3
"""TLS line servers on 127.0.0.1 for the TLS stream tests.

    tls_line_server.py DIR

creates in DIR, with the `openssl` command, a test certificate authority
(ca.pem) and server certificates:

    valid.pem       signed by the CA, for localhost and 127.0.0.1
    othername.pem   signed by the CA, for mail.other.example only
    expired.pem     signed by the CA, for localhost and 127.0.0.1, expired in 2020
    selfsigned.pem  self-signed, for localhost and 127.0.0.1

then listens on free ports and prints one line
    READY valid=P othername=P expired=P selfsigned=P starttls=P old=P silent=P
          pop3stls=P
and serves until its standard input closes (the test ended, also when it
crashed) or after ten minutes.

Implicit TLS ports greet with "+OK tls <name>" once the handshake is done.
`starttls` greets in plain with "+OK plain", answers "STLS" with
"+OK begin", then does the TLS handshake (valid certificate) and greets again.
`old` speaks TLS 1.0/1.1 only; `silent` accepts and never says anything.
`pop3stls` is a POP3 server's STLS (RFC 2595): it greets in plain with
"+OK plain pop3", answers CAPA with a list holding STLS and USER (no SASL),
answers STLS with "+OK begin", does the handshake (valid certificate) and
then takes the commands below without a second greeting.
Every POP3 login line that any server receives (CAPA, STLS, USER, PASS, AUTH,
APOP) is appended to DIR/received as "<port kind> plain|tls <line>", so that a
test can see which secrets reached the server and how.
Commands after the greeting (one line each):
    ECHO text        -> text
    SNI              -> the server name the client sent, or "(none)"
    SEND n           -> n pattern bytes (byte i is (i*31+7) mod 256), no line end
    RECV n           -> reads n bytes, "+OK match" when they are the pattern
    SHUTDOWN tag     -> "+OK", then a TLS close; when the client answers with its
                        own close_notify, "tag clean" is appended to DIR/events
    QUIT             -> "+OK bye" and the socket closes without a TLS close
    CAPA             -> "+OK", "USER", "SASL PLAIN", "."
    USER x, PASS x, AUTH x, APOP x -> "+OK"
    STAT             -> "+OK 0 0"
"""

import os
import select
import socket
import ssl
import subprocess
import sys
import threading
import time
import warnings

LIFETIME_S = 600
IO_TIMEOUT_S = 30


def run(args, cwd):
    subprocess.run(["openssl"] + args, cwd=cwd, check=True, timeout=60,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def make_certificates(d):
    ext_local = "subjectAltName=DNS:localhost,IP:127.0.0.1\n"
    write(os.path.join(d, "local.ext"),
          "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
          "extendedKeyUsage=serverAuth\n" + ext_local)
    write(os.path.join(d, "other.ext"),
          "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"
          "subjectAltName=DNS:mail.other.example\n")
    run(["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
         "-days", "30", "-subj", "/O=Vestrel Test/CN=Vestrel Test CA"], d)
    for name, cn in (("valid", "localhost"), ("othername", "mail.other.example"),
                     ("expired", "localhost")):
        run(["req", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out",
             name + ".csr", "-subj", "/O=Vestrel Test/CN=" + cn], d)
    for name, ext in (("valid", "local.ext"), ("othername", "other.ext")):
        run(["x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
             "-CAcreateserial", "-days", "30", "-sha256", "-extfile", ext, "-out",
             name + ".pem"], d)
    # `openssl x509` cannot date a certificate in the past; `openssl ca` can.
    os.makedirs(os.path.join(d, "ca-new"), exist_ok=True)
    write(os.path.join(d, "index.txt"), "")
    write(os.path.join(d, "ca-serial"), "1000\n")
    write(os.path.join(d, "ca.cnf"),
          "[ca]\ndefault_ca=test\n[test]\n"
          "database=index.txt\nnew_certs_dir=ca-new\nserial=ca-serial\n"
          "default_md=sha256\npolicy=any\nunique_subject=no\n"
          "[any]\ncommonName=supplied\norganizationName=optional\n")
    run(["ca", "-batch", "-config", "ca.cnf", "-cert", "ca.pem", "-keyfile", "ca.key",
         "-in", "expired.csr", "-out", "expired.pem", "-notext",
         "-startdate", "20200101000000Z", "-enddate", "20200201000000Z",
         "-extfile", "local.ext"], d)
    run(["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "selfsigned.key",
         "-out", "selfsigned.pem", "-days", "30", "-subj",
         "/O=Vestrel Test/CN=localhost", "-addext", ext_local.strip()], d)


def pattern(n, start=0):
    return bytes(((i * 31 + 7) & 0xFF) for i in range(start, start + n))


class Lines:
    """Line and byte reads over a socket, plain or TLS."""

    def __init__(self, sock):
        self.sock = sock
        self.buf = b""

    def fill(self):
        data = self.sock.recv(65536)
        if not data:
            raise EOFError
        self.buf += data

    def line(self):
        while b"\n" not in self.buf:
            self.fill()
        line, _, self.buf = self.buf.partition(b"\n")
        return line.rstrip(b"\r").decode("latin-1")

    def exactly(self, n):
        while len(self.buf) < n:
            self.fill()
        data, self.buf = self.buf[:n], self.buf[n:]
        return data


def make_context(d, name, old=False):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    if old:
        warnings.simplefilter("ignore", DeprecationWarning)
        ctx.set_ciphers("DEFAULT:@SECLEVEL=0")
        ctx.minimum_version = ssl.TLSVersion.TLSv1
        ctx.maximum_version = ssl.TLSVersion.TLSv1_1
    ctx.load_cert_chain(os.path.join(d, name + ".pem"), os.path.join(d, name + ".key"))

    def remember_sni(sock, server_name, _ctx):
        sock.vestrel_sni = server_name

    ctx.sni_callback = remember_sni
    return ctx


LOGIN_COMMANDS = ("CAPA", "STLS", "USER", "PASS", "AUTH", "APOP")
received_lock = threading.Lock()


def record(d, kind, how, line):
    if line.split(" ", 1)[0] in LOGIN_COMMANDS:
        with received_lock, open(os.path.join(d, "received"), "a") as f:
            f.write("%s %s %s\n" % (kind, how, line))


def serve_commands(d, sock, tls, name, greet=True):
    io = Lines(tls)
    if greet:
        tls.sendall(("+OK tls %s\r\n" % name).encode())
    while True:
        line = io.line()
        record(d, name, "tls", line)
        words = line.split(" ", 1)
        cmd, arg = words[0], (words[1] if len(words) > 1 else "")
        if cmd == "CAPA":
            tls.sendall(b"+OK\r\nUSER\r\nSASL PLAIN\r\n.\r\n")
        elif cmd in ("USER", "PASS", "AUTH", "APOP"):
            tls.sendall(b"+OK\r\n")
        elif cmd == "STAT":
            tls.sendall(b"+OK 0 0\r\n")
        elif cmd == "ECHO":
            tls.sendall((arg + "\r\n").encode("latin-1"))
        elif cmd == "SNI":
            sni = getattr(tls, "vestrel_sni", None)
            tls.sendall(((sni or "(none)") + "\r\n").encode())
        elif cmd == "SEND":
            tls.sendall(pattern(int(arg)))
        elif cmd == "RECV":
            data = io.exactly(int(arg))
            tls.sendall(b"+OK match\r\n" if data == pattern(len(data)) else b"-ERR differs\r\n")
        elif cmd == "SHUTDOWN":
            tls.sendall(b"+OK\r\n")
            tls.unwrap()  # sends our close_notify and waits for the client's
            with open(os.path.join(d, "events"), "a") as f:
                f.write(arg + " clean\n")
            return
        elif cmd == "QUIT":
            tls.sendall(b"+OK bye\r\n")
            return
        else:
            tls.sendall(b"-ERR unknown command\r\n")


def handle(d, kind, contexts, conn):
    conn.settimeout(IO_TIMEOUT_S)
    try:
        if kind == "silent":
            while conn.recv(65536):
                pass
            return
        if kind == "starttls":
            conn.sendall(b"+OK plain\r\n")
            io = Lines(conn)
            if io.line() != "STLS" or io.buf:
                conn.sendall(b"-ERR expected STLS alone\r\n")
                return
            conn.sendall(b"+OK begin\r\n")
            tls = contexts["valid"].wrap_socket(conn, server_side=True)
            serve_commands(d, conn, tls, "starttls")
            return
        if kind == "pop3stls":
            conn.sendall(b"+OK plain pop3\r\n")
            io = Lines(conn)
            while True:
                line = io.line()
                record(d, kind, "plain", line)
                if line == "CAPA":
                    conn.sendall(b"+OK\r\nSTLS\r\nUSER\r\n.\r\n")
                elif line == "STLS" and not io.buf:
                    conn.sendall(b"+OK begin\r\n")
                    break
                elif line == "QUIT":
                    conn.sendall(b"+OK bye\r\n")
                    return
                else:
                    conn.sendall(b"-ERR not before STLS\r\n")
            tls = contexts["valid"].wrap_socket(conn, server_side=True)
            serve_commands(d, conn, tls, kind, greet=False)
            return
        tls = contexts[kind].wrap_socket(conn, server_side=True)
        serve_commands(d, conn, tls, kind)
    except (OSError, EOFError, ValueError, ssl.SSLError):
        pass  # the client refused the certificate, hung up or timed out
    finally:
        conn.close()


def listen(d, kind, contexts):
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(16)

    def loop():
        while True:
            conn, _ = srv.accept()
            threading.Thread(target=handle, args=(d, kind, contexts, conn),
                             daemon=True).start()

    threading.Thread(target=loop, daemon=True).start()
    return srv.getsockname()[1]


def main():
    d = os.path.abspath(sys.argv[1])
    try:
        make_certificates(d)
    except subprocess.CalledProcessError as e:
        print("FAILED openssl %s: %s" % (e.cmd, e.stderr.decode(errors="replace")), flush=True)
        return 1
    contexts = {name: make_context(d, name)
                for name in ("valid", "othername", "expired", "selfsigned")}
    contexts["old"] = make_context(d, "valid", old=True)
    ports = {kind: listen(d, kind, contexts)
             for kind in ("valid", "othername", "expired", "selfsigned", "starttls", "old",
                          "silent", "pop3stls")}
    print("READY " + " ".join("%s=%d" % kv for kv in ports.items()), flush=True)
    deadline = time.monotonic() + LIFETIME_S
    while time.monotonic() < deadline:
        ready, _, _ = select.select([sys.stdin], [], [], 1.0)
        if ready and not os.read(sys.stdin.fileno(), 4096):
            break
    return 0


if __name__ == "__main__":
    sys.exit(main())
