"""SMTP catcher for the tests, built on aiosmtpd.

Every message received is stored, for each of its recipients, as two files in
CATCH/<mailbox>/: <seq>.envelope (lines "HELO <name>", "MAIL <address>",
"RCPT <address>"...) and <seq>.eml (the DATA bytes as received, after the
server has removed the dot-stuffing). <mailbox> is the recipient address in
lower case with every byte outside [a-z0-9@._+-] replaced by "_". The
.envelope file is written first and the .eml file appears last, by rename, so
a reader never sees half a message.

A recipient is refused while the file REFUSE/<mailbox> exists: with the
temporary code it holds when that is a 4xx code, otherwise with 550.

Every listener offers AUTH PLAIN and LOGIN but does not require it: user
--auth-user with password --auth-password is accepted, anything else gets
535, and a client that does not authenticate is served as before. The plain
listener offers AUTH without TLS. Given --cert and --key, two more listeners
use that certificate: one speaks TLS from the first byte (SMTPS) and offers
AUTH at once; the other greets in plain, offers STARTTLS, and answers every
command but EHLO, NOOP, QUIT and STARTTLS with "530 Must issue a
STARTTLS command first" until the client has switched to TLS; its EHLO lists
AUTH only inside TLS. All of them store into the same CATCH directory.
--port-file gets one line per listener: "smtp=P", "smtps=P", "starttls=P".

Given --introspection-url (tests/servers/oauth_server.py's /introspect),
every listener also offers AUTH XOAUTH2: the access token of the client's
"user=U ^A auth=Bearer T ^A ^A" is looked up there, and the client is signed
in when the token is active and made out to U. Otherwise the catcher answers
as the big providers do: a challenge "334 " + base64 of a JSON error
({"status":"401","schemes":"bearer","scope":"mail"}), and after the client's
answer to it "535 5.7.8 Authentication credentials invalid".

The catcher stops by itself after --lifetime seconds and then also stops the
process whose pid is in --partner-pid-file (Dovecot), so nothing outlives an
aborted test run.
"""

import argparse
import asyncio
import base64
import binascii
import json
import os
import re
import signal
import socket
import ssl
import time
import urllib.parse
import urllib.request

from aiosmtpd.smtp import MISSING, SMTP, AuthResult, LoginPassword


def mailbox_name(address):
    return re.sub(r"[^a-z0-9@._+-]", "_", address.lower())


class CatchingHandler:
    def __init__(self, catch_dir, refuse_dir):
        self.catch_dir = catch_dir
        self.refuse_dir = refuse_dir
        self.counter = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        name = mailbox_name(address)
        refusal = os.path.join(self.refuse_dir, name)
        if name and os.path.exists(refusal):
            try:
                with open(refusal, encoding="ascii", errors="replace") as f:
                    code = f.read().strip()
            except OSError:
                code = ""
            if re.fullmatch(r"4[0-9][0-9]", code):
                return "%s 4.2.1 <%s>: Recipient address refused for now" % (code, address)
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.counter += 1
        seq = "%020d-%06d" % (time.time_ns(), self.counter)
        lines = ["HELO %s" % (session.host_name or "")]
        lines.append("MAIL %s" % envelope.mail_from)
        lines += ["RCPT %s" % r for r in envelope.rcpt_tos]
        meta = ("\n".join(lines) + "\n").encode("utf-8", "surrogateescape")
        data = envelope.original_content or b""
        for rcpt in envelope.rcpt_tos:
            box = os.path.join(self.catch_dir, mailbox_name(rcpt))
            os.makedirs(box, exist_ok=True)
            with open(os.path.join(box, seq + ".envelope"), "wb") as f:
                f.write(meta)
            tmp = os.path.join(box, seq + ".tmp")
            with open(tmp, "wb") as f:
                f.write(data)
            os.replace(tmp, os.path.join(box, seq + ".eml"))
        return "250 Message accepted for delivery"


XOAUTH2_ERROR = json.dumps({"status": "401", "schemes": "bearer", "scope": "mail"})


def parse_xoauth2(blob):
    """(user, token) of "user=U ^A auth=Bearer T ^A ^A", or None."""
    fields = blob.split(b"\x01")
    if len(fields) != 4 or fields[2:] != [b"", b""] or not fields[0].startswith(b"user="):
        return None
    if not fields[1].startswith(b"auth=Bearer "):
        return None
    return fields[0][5:].decode("utf-8", "replace"), fields[1][12:].decode("ascii", "replace")


def introspect(url, token):
    data = urllib.parse.urlencode({"token": token}).encode()
    with urllib.request.urlopen(url, data=data, timeout=10) as reply:
        return json.load(reply)


class OAuthCatchingHandler(CatchingHandler):
    """The catching handler with AUTH XOAUTH2 (aiosmtpd lists every auth_
    method of the handler as a mechanism)."""

    def __init__(self, catch_dir, refuse_dir, introspection_url):
        super().__init__(catch_dir, refuse_dir)
        self.introspection_url = introspection_url

    async def auth_XOAUTH2(self, server, args):
        if len(args) == 1:
            blob = await server.challenge_auth("")
            if blob is MISSING:
                return AuthResult(success=False, handled=True)
        else:
            try:
                blob = base64.b64decode(args[1], validate=True)
            except binascii.Error:
                await server.push("501 5.5.2 Can't decode base64")
                return AuthResult(success=False, handled=True)
        login = parse_xoauth2(blob)
        if login is not None:
            user, token = login
            loop = asyncio.get_running_loop()
            answer = await loop.run_in_executor(None, introspect, self.introspection_url, token)
            if answer.get("active") is True and answer.get("username") == user:
                return AuthResult(success=True, auth_data=LoginPassword(user.encode(), b""))
        # The client answers the error challenge before the final reply.
        if await server.challenge_auth(XOAUTH2_ERROR) is MISSING:
            return AuthResult(success=False, handled=True)
        return AuthResult(success=False, handled=False)


def authenticator(user, password):
    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login == user
              and auth_data.password == password)
        return AuthResult(success=ok, handled=False)

    return authenticate


def stop_partner(pid_file):
    try:
        with open(pid_file) as f:
            os.kill(int(f.read().split()[0]), signal.SIGTERM)
    except (OSError, ValueError, IndexError):
        pass


async def serve(args):
    if args.introspection_url:
        handler = OAuthCatchingHandler(args.catch_dir, args.refuse_dir, args.introspection_url)
    else:
        handler = CatchingHandler(args.catch_dir, args.refuse_dir)
    authenticate = authenticator(args.auth_user.encode(), args.auth_password.encode())
    loop = asyncio.get_running_loop()

    async def listen(ssl_context=None, **options):
        def protocol():
            return SMTP(handler, decode_data=False, hostname="catcher.test",
                        ident="vestrel test catcher", authenticator=authenticate,
                        auth_required=False, **options)

        return await loop.create_server(protocol, host="127.0.0.1", port=0,
                                        family=socket.AF_INET, ssl=ssl_context)

    servers = {"smtp": await listen(auth_require_tls=False)}
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.minimum_version = ssl.TLSVersion.TLSv1_2
        context.load_cert_chain(args.cert, args.key)
        # aiosmtpd counts only a STARTTLS as TLS, so on the SMTPS listener
        # AUTH must not wait for one.
        servers["smtps"] = await listen(ssl_context=context, auth_require_tls=False)
        servers["starttls"] = await listen(tls_context=context, require_starttls=True,
                                           auth_require_tls=True)
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        for name, server in servers.items():
            f.write("%s=%d\n" % (name, server.sockets[0].getsockname()[1]))
    os.replace(tmp, args.port_file)
    stop = asyncio.Event()
    loop.add_signal_handler(signal.SIGTERM, stop.set)
    loop.add_signal_handler(signal.SIGINT, stop.set)
    try:
        await asyncio.wait_for(stop.wait(), timeout=args.lifetime)
    except asyncio.TimeoutError:
        stop_partner(args.partner_pid_file)
    for server in servers.values():
        server.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--catch-dir", required=True)
    parser.add_argument("--refuse-dir", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--auth-user", required=True)
    parser.add_argument("--auth-password", required=True)
    parser.add_argument("--cert", default="")
    parser.add_argument("--key", default="")
    parser.add_argument("--partner-pid-file", default="")
    parser.add_argument("--introspection-url", default="")
    parser.add_argument("--lifetime", type=float, default=5400)
    args = parser.parse_args()
    asyncio.run(serve(args))


if __name__ == "__main__":
    main()
