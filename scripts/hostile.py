#!/usr/bin/env python3
"""hostile.py -- a hostile peer for trying the game server on loopback, in a network namespace of
its own (it needs raw sockets: root there). Bounded in count and time.

  hostile.py datagrams --server-port U --seconds S --rate N [--seed K]
      Watches the loopback device for the datagrams between the clients and the server's UDP port
      U and sends datagrams that claim to come from either end of each pair (the client's address
      and port to the server, the server's to the client): random bytes, copies with a bit
      flipped, copies of what was sent a moment ago (doubled) and of what was sent seconds ago
      (stale), copies whose messages carry other sequence numbers with their checksums made good
      (resequenced), and random bytes from addresses that are no client's. About N datagrams a second
      for S seconds. Prints "hostile: N datagrams sent (...)".

  hostile.py connections --port P --count N --seconds S
      Opens N TCP connections to 127.0.0.1:P (a new one whenever the server closes one) and holds
      them without a word for S seconds. Prints "hostile: N connections opened (...)".
"""
import argparse
import collections
import errno
import random
import select
import socket
import struct
import sys
import threading
import time

ETH_P_IP = 0x0800


def checksum16(data):
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def message_checksum(message):
    """The game's message checksum: bytes 2 .. size - 1 summed with end-around carry."""
    total = 0
    for b in message[2:message[0]]:
        total += b
        if total > 0xFF:
            total = (total & 0xFF) + 1
    return total


def resequenced(payload):
    """Each whole message of a datagram under another sequence number, its checksum made good."""
    out = bytearray(payload)
    at = 0
    while at + 6 <= len(out) and out[at] >= 6 and at + out[at] <= len(out):
        message = out[at:at + out[at]]
        message[2] = random.randrange(256)
        message[1] = message_checksum(message)
        out[at:at + len(message)] = message
        at += len(message)
    return bytes(out)


def forged(src, sport, dst, dport, payload):
    """An IPv4 datagram with a UDP payload, from any address and port."""
    udp = struct.pack("!HHHH", sport, dport, 8 + len(payload), 0) + payload
    header = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), random.randrange(65536), 0, 64,
                         socket.IPPROTO_UDP, 0, socket.inet_aton(src), socket.inet_aton(dst))
    header = header[:10] + struct.pack("!H", checksum16(header)) + header[12:]
    return header + udp


class Watcher(threading.Thread):
    """Keeps the recent datagrams of each flow to or from the server's UDP port."""

    def __init__(self, server_port):
        super().__init__(daemon=True)
        self.server_port = server_port
        self.sock = socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM, socket.htons(ETH_P_IP))
        self.sock.bind(("lo", ETH_P_IP))
        self.flows = {}
        self.clients = set()
        self.forged = set()
        self.forged_order = collections.deque()
        self.lock = threading.Lock()
        self.stop = False

    def run(self):
        while not self.stop:
            ready, _, _ = select.select([self.sock], [], [], 0.2)
            if not ready:
                continue
            packet, address = self.sock.recvfrom(65536)
            if address[2] == socket.PACKET_OUTGOING or len(packet) < 28 or packet[9] != socket.IPPROTO_UDP:
                continue
            ihl = (packet[0] & 0x0F) * 4
            src = socket.inet_ntoa(packet[12:16])
            dst = socket.inet_ntoa(packet[16:20])
            sport, dport = struct.unpack("!HH", packet[ihl:ihl + 4])
            if self.server_port not in (sport, dport) or sport == dport:
                continue
            payload = packet[ihl + 8:]
            with self.lock:
                # What this program forged comes back on the device too: only the peers' own
                # datagrams are kept, so every flipped copy differs from a real one by one bit.
                if payload in self.forged:
                    continue
                # Only the pairs the server answers are clients: what strangers send is not kept.
                if sport == self.server_port:
                    self.clients.add((dst, dport))
                elif (src, sport) not in self.clients:
                    continue
                flow = self.flows.setdefault((src, sport, dst, dport), collections.deque(maxlen=4000))
                flow.append((time.monotonic(), payload))

    def note_forged(self, payload):
        with self.lock:
            self.forged.add(payload)
            self.forged_order.append(payload)
            while len(self.forged_order) > 200000:
                self.forged.discard(self.forged_order.popleft())

    def pick(self, lo, hi):
        """A flow and one of its datagrams sent between lo and hi seconds ago, or None."""
        now = time.monotonic()
        with self.lock:
            flows = list(self.flows.items())
            random.shuffle(flows)
            for key, kept in flows:
                for _ in range(16):
                    t, payload = kept[random.randrange(len(kept))]
                    if lo <= now - t <= hi:
                        return key, payload
        return None


def datagrams(args):
    random.seed(args.seed)
    watcher = Watcher(args.server_port)
    watcher.start()
    raw = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)
    counts = collections.Counter()
    dump = open(args.dump, "w") if args.dump else None
    end = time.monotonic() + args.seconds
    interval = 1.0 / max(args.rate, 1)
    next_send = time.monotonic()
    while time.monotonic() < end:
        now = time.monotonic()
        if now < next_send:
            time.sleep(min(next_send - now, 0.05))
            continue
        next_send += interval
        kind = random.choice(args.kinds.split(","))
        if kind == "stranger":
            src = "127.%d.%d.%d" % (random.randrange(256), random.randrange(256), random.randrange(1, 255))
            payload = bytes(random.randrange(256) for _ in range(random.randrange(1, 120)))
            packet = forged(src, random.randrange(1024, 65536), "127.0.0.1", args.server_port, payload)
        else:
            window = {"random": (0, 5), "flipped": (0, 2), "doubled": (0.05, 1.0), "stale": (3, 60),
                      "resequenced": (0.05, 3)}[kind]
            found = watcher.pick(*window)
            if found is None:
                continue
            (src, sport, dst, dport), payload = found
            if kind == "random":
                payload = bytes(random.randrange(256) for _ in range(random.randrange(1, 200)))
            elif kind == "flipped":
                at = random.randrange(len(payload))
                payload = payload[:at] + bytes([payload[at] ^ (1 << random.randrange(8))]) + payload[at + 1:]
            elif kind == "resequenced":
                payload = resequenced(payload)
            packet = forged(src, sport, dst, dport, payload)
        watcher.note_forged(packet[28:])
        if dump is not None:
            dump.write("%s %s\n" % (kind, packet[28:].hex()))
        try:
            raw.sendto(packet, ("127.0.0.1", 0))
            counts[kind] += 1
        except OSError as e:
            if e.errno not in (errno.ENOBUFS, errno.EAGAIN):
                raise
    watcher.stop = True
    total = sum(counts.values())
    print("hostile: %d datagrams sent (%s) over %d flows" %
          (total, ", ".join("%d %s" % (counts[k], k) for k in sorted(counts)), len(watcher.flows)), flush=True)


def connections(args):
    import resource
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(max(soft, args.count + 64), hard), hard))
    held = []
    opened = 0
    refused = 0
    end = time.monotonic() + args.seconds
    while time.monotonic() < end:
        # Keep count connections open: those the server closed are opened again.
        alive = []
        for s in held:
            try:
                if s.recv(1, socket.MSG_DONTWAIT | socket.MSG_PEEK) == b"":
                    s.close()
                    continue
            except BlockingIOError:
                pass
            except OSError:
                s.close()
                continue
            alive.append(s)
        held = alive
        while len(held) < args.count and time.monotonic() < end:
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.setblocking(False)
            try:
                s.connect(("127.0.0.1", args.port))
            except BlockingIOError:
                pass
            except OSError:
                refused += 1
                s.close()
                continue
            held.append(s)
            opened += 1
        time.sleep(0.2)
    for s in held:
        s.close()
    print("hostile: %d connections opened (%d held at the end, %d refused at once)" % (opened, len(held), refused),
          flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="what", required=True)
    d = sub.add_parser("datagrams")
    d.add_argument("--server-port", type=int, required=True)
    d.add_argument("--seconds", type=float, required=True)
    d.add_argument("--rate", type=int, default=2000)
    d.add_argument("--seed", type=int, default=7)
    d.add_argument("--kinds", default="random,flipped,doubled,stale,resequenced,stranger")
    d.add_argument("--dump", default="")
    c = sub.add_parser("connections")
    c.add_argument("--port", type=int, required=True)
    c.add_argument("--count", type=int, default=2000)
    c.add_argument("--seconds", type=float, required=True)
    args = parser.parse_args()
    if args.what == "datagrams":
        datagrams(args)
    else:
        connections(args)


if __name__ == "__main__":
    sys.exit(main())
