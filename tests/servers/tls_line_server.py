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
          pop3stls=P smtps-CERT=P... smtpstarttls-CERT=P... smtpplain=P
          smtprefuse=P
(CERT each of valid, othername, expired, selfsigned) and serves until its
standard input closes (the test ended, also when it crashed) or after ten
minutes.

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
The SMTP ports speak enough SMTP to take a mail (RFC 5321, 3207, 4954):
`smtps-CERT` is implicit TLS with that certificate, greeting
"220 smtps-CERT ESMTP tls", its EHLO listing AUTH PLAIN LOGIN.
`smtpstarttls-CERT` greets in plain; its EHLO lists STARTTLS and AUTH LOGIN
only; STARTTLS (alone in its packet) is answered "220 2.0.0 ready", the
handshake done with that certificate, and then EHLO must come again (anything
else is "503 5.5.1 EHLO first"); that EHLO lists AUTH PLAIN LOGIN and no
STARTTLS. `smtpplain` never offers STARTTLS (AUTH PLAIN LOGIN in plain);
`smtprefuse` lists STARTTLS and AUTH PLAIN LOGIN but answers STARTTLS with
"454 4.7.0 TLS not available now". Any AUTH PLAIN or LOGIN is accepted.
Every line an SMTP port receives (commands, AUTH answers, message lines) is
appended to DIR/received as "<port kind> plain|tls <line>", and
"<port kind> closed" once the connection has ended, so that a test can wait
for the whole session before it reads them.
Commands after the greeting of the other ports (one line each):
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


SMTP_CERTS = ("valid", "othername", "expired", "selfsigned")


def record_line(d, text):
    with received_lock, open(os.path.join(d, "received"), "a") as f:
        f.write(text + "\n")


def smtp_extensions(kind, how):
    if kind.startswith("smtpstarttls-"):
        return ["SIZE 10485760", "STARTTLS", "AUTH LOGIN"] if how == "plain" else \
            ["SIZE 10485760", "AUTH PLAIN LOGIN"]
    if kind == "smtprefuse":
        return ["STARTTLS", "AUTH PLAIN LOGIN"]
    return ["AUTH PLAIN LOGIN"]


def serve_smtp(d, kind, contexts, conn):
    how = "plain"
    sock = conn
    if kind.startswith("smtps-"):
        sock = contexts[kind.split("-", 1)[1]].wrap_socket(conn, server_side=True)
        how = "tls"
    sock.sendall(("220 %s ESMTP %s\r\n" % (kind, how)).encode())
    io = Lines(sock)
    greeted = False

    def line():
        got = io.line()
        record_line(d, "%s %s %s" % (kind, how, got))
        return got

    while True:
        command = line()
        verb = command.split(" ", 1)[0].upper()
        if verb == "EHLO":
            greeted = True
            extensions = smtp_extensions(kind, how)
            reply = ["250-%s" % kind] + ["250-" + e for e in extensions[:-1]] + \
                ["250 " + extensions[-1]]
            sock.sendall(("\r\n".join(reply) + "\r\n").encode())
        elif verb == "QUIT":
            sock.sendall(b"221 2.0.0 bye\r\n")
            return
        elif verb == "STARTTLS":
            if "STARTTLS" not in smtp_extensions(kind, how):
                sock.sendall(b"502 5.5.1 STARTTLS not offered\r\n")
            elif io.buf:
                sock.sendall(b"501 5.5.4 nothing may follow STARTTLS\r\n")
            elif kind == "smtprefuse":
                sock.sendall(b"454 4.7.0 TLS not available now\r\n")
            else:
                sock.sendall(b"220 2.0.0 ready\r\n")
                sock = contexts[kind.split("-", 1)[1]].wrap_socket(conn, server_side=True)
                how = "tls"
                io = Lines(sock)
                greeted = False  # RFC 3207: the client starts over with EHLO
        elif not greeted:
            sock.sendall(b"503 5.5.1 EHLO first\r\n")
        elif verb == "AUTH":
            words = command.split(" ")
            mechanism = words[1].upper() if len(words) > 1 else ""
            if mechanism == "PLAIN":
                if len(words) < 3:
                    sock.sendall(b"334 \r\n")
                    line()
                sock.sendall(b"235 2.7.0 accepted\r\n")
            elif mechanism == "LOGIN":
                sock.sendall(b"334 VXNlcm5hbWU6\r\n")
                line()
                sock.sendall(b"334 UGFzc3dvcmQ6\r\n")
                line()
                sock.sendall(b"235 2.7.0 accepted\r\n")
            else:
                sock.sendall(b"504 5.5.4 mechanism not offered\r\n")
        elif verb in ("RSET", "MAIL", "RCPT", "NOOP"):
            sock.sendall(b"250 2.0.0 ok\r\n")
        elif verb == "DATA":
            sock.sendall(b"354 go ahead\r\n")
            while line() != ".":
                pass
            sock.sendall(b"250 2.0.0 queued\r\n")
        else:
            sock.sendall(b"500 5.5.2 unknown command\r\n")


def handle_smtp(d, kind, contexts, conn):
    conn.settimeout(IO_TIMEOUT_S)
    try:
        serve_smtp(d, kind, contexts, conn)
    except (OSError, EOFError, ValueError, ssl.SSLError):
        pass  # the client refused the certificate, hung up or timed out
    finally:
        conn.close()
        record_line(d, kind + " closed")


def listen(d, kind, contexts):
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(16)

    def loop():
        while True:
            conn, _ = srv.accept()
            target = handle_smtp if kind.startswith("smtp") else handle
            threading.Thread(target=target, args=(d, kind, contexts, conn),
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
    for kind in ["smtps-" + c for c in SMTP_CERTS] + ["smtpstarttls-" + c for c in SMTP_CERTS] \
            + ["smtpplain", "smtprefuse"]:
        ports[kind] = listen(d, kind, contexts)
    print("READY " + " ".join("%s=%d" % kv for kv in ports.items()), flush=True)
    deadline = time.monotonic() + LIFETIME_S
    while time.monotonic() < deadline:
        ready, _, _ = select.select([sys.stdin], [], [], 1.0)
        if ready and not os.read(sys.stdin.fileno(), 4096):
            break
    return 0


if __name__ == "__main__":
    sys.exit(main())
