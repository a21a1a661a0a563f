#!/usr/bin/env python3
"""A loopback TCP relay that holds every connection through it to ONE rate: a branch-office link.

  bench/rate_relay.py TARGET_HOST:TARGET_PORT [--rate MiB/s] [--port PORT]

Listens on 127.0.0.1 (PORT, default: one the system picks), prints "port N" once it listens,
and relays each connection to the target. All bytes, in both directions and over all
connections, draw from one token bucket of --rate MiB/s (default 10) that holds at most 64 KiB:
a server's own per-connection limit lets every reply under its limit out at full speed and
lets parallel connections add up; a shared bucket does neither. Runs until killed.
"""
import argparse
import asyncio
import time

BLOCK = 16 * 1024
BURST = 64 * 1024


class Bucket:
    def __init__(self, rate):
        self.rate = rate
        self.tokens = float(BURST)
        self.last = time.monotonic()
        self.lock = asyncio.Lock()

    async def take(self, count):
        # One taker at a time, so connections queue for the link instead of all bursting.
        async with self.lock:
            while True:
                now = time.monotonic()
                self.tokens = min(BURST, self.tokens + (now - self.last) * self.rate)
                self.last = now
                if self.tokens >= count:
                    self.tokens -= count
                    return
                await asyncio.sleep((count - self.tokens) / self.rate)


async def pipe(reader, writer, bucket):
    try:
        while True:
            data = await reader.read(BLOCK)
            if not data:
                break
            await bucket.take(len(data))
            writer.write(data)
            await writer.drain()
    except (ConnectionError, OSError):
        pass
    finally:
        try:
            if writer.can_write_eof():
                writer.write_eof()
        except (ConnectionError, OSError, RuntimeError):
            pass


async def relay(client_reader, client_writer, target, bucket):
    try:
        server_reader, server_writer = await asyncio.open_connection(*target)
    except OSError:
        client_writer.close()
        return
    await asyncio.gather(pipe(client_reader, server_writer, bucket),
                         pipe(server_reader, client_writer, bucket))
    for writer in (client_writer, server_writer):
        writer.close()


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("target")
    parser.add_argument("--rate", type=float, default=10.0)
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    host, _, port = args.target.rpartition(":")
    target = (host, int(port))
    bucket = Bucket(args.rate * 1024 * 1024)
    server = await asyncio.start_server(
        lambda r, w: relay(r, w, target, bucket), "127.0.0.1", args.port)
    print("port %d" % server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        pass
