"""SMTP catcher for the tests, built on aiosmtpd.

Every message received is stored, for each of its recipients, as two files in
CATCH/<mailbox>/: <seq>.envelope (lines "HELO <name>", "MAIL <address>",
"RCPT <address>"...) and <seq>.eml (the DATA bytes as received, after the
server has removed the dot-stuffing). <mailbox> is the recipient address in
lower case with every byte outside [a-z0-9@._+-] replaced by "_". The
.envelope file is written first and the .eml file appears last, by rename, so
a reader never sees half a message.

A recipient is refused with 550 while the file REFUSE/<mailbox> exists.

The catcher offers AUTH PLAIN and LOGIN without TLS but does not require it:
user AUTH_USER with password AUTH_PASSWORD is accepted, anything else gets
535, and a client that does not authenticate is served as before.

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
import time

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

AUTH_USER = b"catcher-user"
AUTH_PASSWORD = b"catcher-Secret-9"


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


def authenticate(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword) and auth_data.login == AUTH_USER
          and auth_data.password == AUTH_PASSWORD)
    return AuthResult(success=ok, handled=False)


def stop_partner(pid_file):
    try:
        with open(pid_file) as f:
            os.kill(int(f.read().split()[0]), signal.SIGTERM)
    except (OSError, ValueError, IndexError):
        pass


async def serve(args):
    handler = CatchingHandler(args.catch_dir, args.refuse_dir)
    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        lambda: SMTP(handler, decode_data=False, hostname="catcher.test",
                     ident="vestrel test catcher", authenticator=authenticate,
                     auth_required=False, auth_require_tls=False),
        host="127.0.0.1", port=0, family=socket.AF_INET)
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
        stop_partner(args.partner_pid_file)
    server.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--catch-dir", required=True)
    parser.add_argument("--refuse-dir", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--partner-pid-file", default="")
    parser.add_argument("--lifetime", type=float, default=5400)
    args = parser.parse_args()
    asyncio.run(serve(args))


if __name__ == "__main__":
    main()
