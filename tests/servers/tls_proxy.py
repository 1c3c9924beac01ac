"""Implicit TLS in front of a plain TCP server, for the tests.

    tls_proxy.py --cert PEM --key KEY --target-port P --port-file FILE
                 [--lifetime SECONDS]

listens on a free port of 127.0.0.1 with the certificate PEM (the fixture
gives it a self-signed one, so that a client sees a real POP3 server whose
certificate nobody vouches for), writes that port to FILE once it listens,
and passes the bytes of each connection, after the handshake, to and from
127.0.0.1:P unchanged. It stops on SIGTERM or after --lifetime seconds.
"""

import argparse
import asyncio
import os
import signal
import socket
import ssl

CONNECT_TIMEOUT_S = 10


async def pump(reader, writer):
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            writer.write(data)
            await writer.drain()
    except (OSError, ssl.SSLError):
        pass
    finally:
        # A half close is not worth having here: POP3 ends with QUIT and a
        # close, so when either side goes, the other goes too.
        writer.close()


async def handle(target_port, client_reader, client_writer):
    try:
        server_reader, server_writer = await asyncio.wait_for(
            asyncio.open_connection("127.0.0.1", target_port), CONNECT_TIMEOUT_S)
    except (OSError, asyncio.TimeoutError):
        client_writer.close()
        return
    await asyncio.gather(pump(client_reader, server_writer),
                         pump(server_reader, client_writer))


async def serve(args):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(args.cert, args.key)
    loop = asyncio.get_running_loop()
    server = await asyncio.start_server(
        lambda r, w: handle(args.target_port, r, w), host="127.0.0.1", port=0,
        family=socket.AF_INET, ssl=context)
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
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--target-port", type=int, required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--lifetime", type=float, default=5400)
    args = parser.parse_args()
    asyncio.run(serve(args))


if __name__ == "__main__":
    main()
