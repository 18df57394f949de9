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

  hostile.py pings --port P --count N --seconds S [--addresses K]
      Opens N connections to 127.0.0.1:P from K local addresses in turn (127.0.0.1 when K is 1,
      else 127.88.0.1 ..), greets each as a ping connection and sends a PING every 5 s to keep it.
      Prints "hostile: pings: ..." with the most held at once, in all and from one address.

  hostile.py churn --port P --rounds R [--objects C] [--world W]
      R times: connects as a player asking for C objects, creates and deletes all of them, and
      goes. Prints "hostile: churn: ...".

  hostile.py ask --port P --query Q [--source ADDR] [--wait S]
      Sends one query datagram from ADDR and prints the items of the answer ("hostile: ask: ...").

  hostile.py queries --port P --addresses N --rounds R --victim ADDR
      Sends the status query from N addresses 127.77.x.y R times over, the victim's address between
      each of them, and counts what comes back to each. Prints "hostile: queries: ..." with the
      most answers one address had in one second, the most bytes all had in one second, and the
      bytes sent and received.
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
            # What the server said before it closed (its refusal) is read away, then the close.
            try:
                while True:
                    if s.recv(4096, socket.MSG_DONTWAIT) == b"":
                        raise ConnectionResetError
            except BlockingIOError:
                alive.append(s)
            except OSError:
                s.close()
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


# ---- Messages of the game's network engine, as a client writes them ----

def message(kind, body=b"", size=None, sequence=0):
    """A message: size, checksum, sequence number, type, 16-bit time, body, zeros to its size."""
    size = size if size is not None else 6 + len(body)
    out = bytearray([size, 0, sequence & 0xFF, kind, 0, 0]) + body
    out += bytes(size - len(out))
    out[1] = message_checksum(out)
    return bytes(out)


def machine_type(name, client_objects, server_objects, custom, world=140):
    body = struct.pack("<BBBBIIIH20s", 2, 3, 42, 4, custom, client_objects, server_objects, world,
                       name.encode()[:19])
    return message(1, body, 48)


def obj_create(object_id, sequence):
    """OBJ CREATE of an unnamed DATA object of type 9 with an empty payload."""
    body = struct.pack("<IBBIIIBHH", object_id, 1, 9, object_id, 0, 0, 0, 1, 0) + bytes(4)
    return message(15, body, sequence=sequence)


def obj_delete(object_id, sequence):
    return message(16, struct.pack("<I", object_id), 12, sequence)


def messages_in(data):
    """The whole messages at the front of a stream, and the bytes left."""
    out = []
    while len(data) >= 6 and data[0] >= 6 and len(data) >= data[0]:
        out.append(data[:data[0]])
        data = data[data[0]:]
    return out, data


def raise_file_limit(count):
    import resource
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(max(soft, count + 64), hard), hard))


def pings(args):
    raise_file_limit(args.count)
    addresses = ["127.0.0.1"] if args.addresses <= 1 else \
        ["127.88.%d.%d" % (i // 250, i % 250 + 1) for i in range(args.addresses)]
    conns = []   # [socket, address, bytes, state]: state greeting, held, refused, closed
    for i in range(args.count):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        address = addresses[i % len(addresses)]
        s.bind((address, 0))
        try:
            s.connect(("127.0.0.1", args.port))
            s.sendall(machine_type("", 0, 0, 5))
        except OSError:
            s.close()
            conns.append([None, address, b"", "closed"])
            continue
        s.setblocking(False)
        conns.append([s, address, b"", "greeting"])
    end = time.monotonic() + args.seconds
    next_ping = time.monotonic() + 5
    most = most_one = 0
    sequence = 1
    while time.monotonic() < end:
        for c in conns:
            s = c[0]
            if s is None:
                continue
            try:
                got = s.recv(4096)
                if got == b"":
                    c[3] = "closed" if c[3] != "refused" else "refused"
                    s.close()
                    c[0] = None
                    continue
                c[2] += got
            except BlockingIOError:
                pass
            except OSError:
                c[3] = "closed" if c[3] != "refused" else "refused"
                s.close()
                c[0] = None
                continue
            found, c[2] = messages_in(c[2])
            for m in found:
                if m[3] == 6:
                    c[3] = "held" if m[6] != 0 else "refused"
        held = [c for c in conns if c[3] == "held"]
        most = max(most, len(held))
        per = collections.Counter(c[1] for c in held)
        most_one = max([most_one] + list(per.values()))
        if time.monotonic() >= next_ping:
            next_ping += 5
            for c in conns:
                if c[0] is not None and c[3] == "held":
                    try:
                        c[0].send(message(2, sequence=sequence))
                    except OSError:
                        pass
            sequence += 1
        time.sleep(0.05)
    counts = collections.Counter(c[3] for c in conns)
    for c in conns:
        if c[0] is not None:
            c[0].close()
    print("hostile: pings: %d opened from %d addresses, %d refused at once, %d closed by the server, %d still held; "
          "at most %d held at once, %d from one address" %
          (len(conns), len(addresses), counts["refused"], counts["closed"], counts["held"], most, most_one),
          flush=True)


def churn(args):
    made = 0
    for r in range(args.rounds):
        s = socket.create_connection(("127.0.0.1", args.port), timeout=5)
        s.sendall(machine_type("churn%d" % r, args.objects, 200, 0, args.world))
        out = bytearray()
        sequence = 1
        for i in range(1, args.objects + 1):
            out += obj_create(i, sequence)
            out += obj_delete(i, sequence + 1)
            sequence += 2
        s.sendall(bytes(out))
        made += args.objects
        # What the server says back (its greeting, the unique ids) is read away, then the close.
        s.settimeout(0.2)
        try:
            while s.recv(65536):
                pass
        except OSError:
            pass
        # The server closes its end once the client has gone: the next client comes after.
        try:
            s.sendall(message(8, size=12, sequence=sequence))
            s.settimeout(10)
            while s.recv(65536):
                pass
        except OSError:
            pass
        s.close()
    print("hostile: churn: %d objects made and deleted by %d clients in turn" % (made, args.rounds), flush=True)


def ask(args):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((args.source, 0))
    s.sendto(args.query.encode(), ("127.0.0.1", args.port))
    s.settimeout(args.wait)
    packets = []
    try:
        while True:
            data, _ = s.recvfrom(65536)
            packets.append(data.decode(errors="replace"))
            if "\\final\\" in packets[-1]:
                break
    except socket.timeout:
        pass
    print("hostile: ask: %d packets, %d bytes: %s" % (len(packets), sum(len(p) for p in packets), "".join(packets)),
          flush=True)


def queries(args):
    raise_file_limit(args.addresses + 8)
    sources = [args.victim] + ["127.77.%d.%d" % (i // 250, i % 250 + 1) for i in range(args.addresses)]
    socks = {}
    for address in sources:
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
        s.bind((address, 0))
        s.setblocking(False)
        socks[address] = s
    query = b"\\status\\"
    sent = 0
    answers = collections.Counter()       # address -> answers (packets holding \\final\\)
    per_second = collections.Counter()    # (address, wall-clock second) -> answers
    bytes_second = collections.Counter()  # wall-clock second -> bytes received by all
    received = 0
    last = [0.0]

    def drain():
        nonlocal received
        for address, s in socks.items():
            while True:
                try:
                    data = s.recv(65536)
                except BlockingIOError:
                    break
                now = time.time()
                last[0] = now
                received += len(data)
                bytes_second[int(now)] += len(data)
                if b"\\final\\" in data:
                    answers[address] += 1
                    per_second[(address, int(now))] += 1

    first = time.time()
    start = time.monotonic()
    for r in range(args.rounds):
        for address in sources[1:]:
            for s in (socks[address], socks[args.victim]):
                try:
                    s.sendto(query, ("127.0.0.1", args.port))
                    sent += len(query)
                except OSError:
                    pass
        drain()
    flood = time.monotonic() - start
    end = time.monotonic() + 1.5
    while time.monotonic() < end:
        drain()
        time.sleep(0.02)
    # The server counts by its wall-clock seconds: the bounds hold for each second it spanned.
    seconds = int(max(last[0], first)) - int(first) + 1
    print("hostile: queries: %d bytes sent in %.2f s from %d addresses, %d bytes came back (x%.1f) over %d "
          "wall-clock seconds; the victim had %d answers (at most %d in a second), any address at most %d in a "
          "second; all together at most %d bytes in a second" %
          (sent, flood, len(sources), received, received / max(sent, 1), seconds, answers[args.victim],
           max([n for (a, _), n in per_second.items() if a == args.victim] + [0]),
           max(list(per_second.values()) + [0]), max(list(bytes_second.values()) + [0])),
          flush=True)
    print("hostile: queries-figures: %d %d %d %d" % (seconds, answers[args.victim], received,
                                                    max(list(answers.values()) + [0])), flush=True)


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
    p = sub.add_parser("pings")
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--count", type=int, default=70)
    p.add_argument("--seconds", type=float, required=True)
    p.add_argument("--addresses", type=int, default=1)
    h = sub.add_parser("churn")
    h.add_argument("--port", type=int, required=True)
    h.add_argument("--rounds", type=int, default=40)
    h.add_argument("--objects", type=int, default=500)
    h.add_argument("--world", type=int, default=140)
    a = sub.add_parser("ask")
    a.add_argument("--port", type=int, required=True)
    a.add_argument("--query", required=True)
    a.add_argument("--source", default="127.0.0.1")
    a.add_argument("--wait", type=float, default=2.0)
    q = sub.add_parser("queries")
    q.add_argument("--port", type=int, required=True)
    q.add_argument("--addresses", type=int, default=200)
    q.add_argument("--rounds", type=int, default=20)
    q.add_argument("--victim", default="127.99.0.1")
    args = parser.parse_args()
    {"datagrams": datagrams, "connections": connections, "pings": pings, "churn": churn, "ask": ask,
     "queries": queries}[args.what](args)


if __name__ == "__main__":
    sys.exit(main())
