"""SMTP catcher for the tests, built on aiosmtpd.

Every message received is stored, for each of its recipients, as two files in
CATCH/<mailbox>/: <seq>.envelope (lines "HELO <name>", "MAIL <address>",
"RCPT <address>"...) and <seq>.eml (the DATA bytes as received, after the
server has removed the dot-stuffing). <mailbox> is the recipient address in
lower case with every byte outside [a-z0-9@._+-] replaced by "_". The
.envelope file is written first and the .eml file appears last, by rename, so
a reader never sees half a message.

A recipient is refused with 550 while the file REFUSE/<mailbox> exists.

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

The catcher stops by itself after --lifetime seconds and then also stops the
process whose pid is in --partner-pid-file (Dovecot), so nothing outlives an
aborted test run.
"""

import argparse
import asyncio
import os
import re
import signal
import socket
import ssl
import time

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def mailbox_name(address):
    return re.sub(r"[^a-z0-9@._+-]", "_", address.lower())


class CatchingHandler:
    def __init__(self, catch_dir, refuse_dir):
        self.catch_dir = catch_dir
        self.refuse_dir = refuse_dir
        self.counter = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        name = mailbox_name(address)
        if name and os.path.exists(os.path.join(self.refuse_dir, name)):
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
    parser.add_argument("--lifetime", type=float, default=5400)
    args = parser.parse_args()
    asyncio.run(serve(args))


if __name__ == "__main__":
    main()
