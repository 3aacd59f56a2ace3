"""APDU framing, BER-TLV and the card's RSA for the virtual OpenPGP card.

Command chaining and GET RESPONSE are here, so the card itself sees whole commands and gives
whole answers, whatever length the reader's driver can carry in one exchange.
"""
import socket
import struct


class CardError(Exception):
    def __init__(self, sw):
        super().__init__("SW %04X" % sw)
        self.sw = sw


def fail(sw):
    raise CardError(sw)


def length_field(size):
    if size < 0x80:
        return bytes([size])
    if size < 0x100:
        return bytes([0x81, size])
    return bytes([0x82]) + struct.pack("!H", size)


def tlv(tag, value):
    head = bytes([tag]) if tag < 0x100 else struct.pack("!H", tag)
    return head + length_field(len(value)) + value


def read_tag(data, at):
    tag = data[at]
    at += 1
    if tag & 0x1F == 0x1F:
        tag = tag << 8 | data[at]
        at += 1
    return tag, at


def read_length(data, at):
    first = data[at]
    at += 1
    if first < 0x80:
        return first, at
    count = first & 0x7F
    if count not in (1, 2) or at + count > len(data):
        fail(0x6A80)
    return int.from_bytes(data[at:at + count], "big"), at + count


def parse_tlvs(data):
    """The (tag, value) pairs of a run of BER-TLV objects."""
    items, at = [], 0
    while at < len(data):
        tag, at = read_tag(data, at)
        size, at = read_length(data, at)
        if at + size > len(data):
            fail(0x6A80)
        items.append((tag, data[at:at + size]))
        at += size
    return items


def parse_key_import(data, key_name):
    """The key of an extended header list (4D): CRT, 7F48 lengths, 5F48 values."""
    outer = dict(parse_tlvs(data))
    header = outer.get(0x4D) or fail(0x6A80)
    crt, lengths, values = None, [], b""
    for tag, value in parse_tlvs(header):
        if tag in (0xB6, 0xB8, 0xA4):
            crt = bytes([tag])
        elif tag == 0x7F48:
            at = 0
            while at < len(value):
                part, at = read_tag(value, at)
                size, at = read_length(value, at)
                lengths.append((part, size))
        elif tag == 0x5F48:
            values = value
    parts, at = {}, 0
    for part, size in lengths:
        parts[part] = int.from_bytes(values[at:at + size], "big")
        at += size
    if at != len(values) or not {0x91, 0x92, 0x93} <= parts.keys():
        fail(0x6A80)
    e, p, q = parts[0x91], parts[0x92], parts[0x93]
    n = p * q
    if n.bit_length() != 2048:
        fail(0x6A80)
    d = pow(e, -1, (p - 1) * (q - 1))
    return key_name(crt), {"n": n.to_bytes(256, "big").hex(), "d": "%x" % d,
                           "e": e.to_bytes((e.bit_length() + 7) // 8, "big").hex()}


def rsa_private(key, block):
    n, d = int(key["n"], 16), int(key["d"], 16)
    value = int.from_bytes(block, "big")
    if value >= n:
        fail(0x6A80)
    return pow(value, d, n).to_bytes(256, "big")


def rsa_sign(key, data):
    """PKCS#1 v1.5 block type 1 over what the host sent (a DigestInfo or raw bytes)."""
    if len(data) > 256 - 11:
        fail(0x6700)
    return rsa_private(key, b"\0\1" + b"\xff" * (256 - 3 - len(data)) + b"\0" + data)


def rsa_decipher(key, cryptogram):
    if len(cryptogram) != 256:
        fail(0x6700)
    block = rsa_private(key, cryptogram)
    end = block.find(b"\0", 2)
    if block[:2] != b"\0\2" or end < 10:
        fail(0x6A80)
    return block[end + 1:]


class Apdu:
    """A command APDU, short or extended (ISO 7816-4 cases 1 to 4)."""

    def __init__(self, raw):
        if len(raw) < 4:
            fail(0x6700)
        self.cla, self.ins, self.p1, self.p2 = raw[:4]
        self.data, self.le, self.extended = b"", 0, False
        body = raw[4:]
        if not body:
            return
        if len(body) == 1:
            self.le = body[0] or 256
        elif body[0] != 0 or len(body) == 1 + body[0] or len(body) == 2 + body[0]:
            self.parse_short(body)
        else:
            self.parse_extended(body)

    def parse_short(self, body):
        size = body[0]
        if len(body) not in (1 + size, 2 + size):
            fail(0x6700)
        self.data = body[1:1 + size]
        if len(body) == 2 + size:
            self.le = body[-1] or 256

    def parse_extended(self, body):
        self.extended = True
        if len(body) == 3:
            self.le = struct.unpack("!H", body[1:])[0] or 65536
            return
        size = struct.unpack("!H", body[1:3])[0]
        if len(body) not in (3 + size, 5 + size):
            fail(0x6700)
        self.data = body[3:3 + size]
        if len(body) == 5 + size:
            self.le = struct.unpack("!H", body[-2:])[0] or 65536


class Transport:
    def __init__(self, process):
        self.process = process
        self.reset()

    def reset(self):
        self.chained = b""
        self.pending = b""

    def exchange(self, raw):
        try:
            apdu = Apdu(raw)
            if apdu.ins == 0xC0:
                return self.respond(self.pending, apdu)
            self.pending = b""
            if apdu.cla & 0x10:
                self.chained += apdu.data
                return b"\x90\x00"
            apdu.data, self.chained = self.chained + apdu.data, b""
            return self.respond(self.process(apdu), apdu)
        except CardError as error:
            self.chained = b""
            return struct.pack("!H", error.sw)
        except (IndexError, ValueError):
            self.chained = b""
            return b"\x6a\x80"

    def respond(self, answer, apdu):
        limit = apdu.le or (65536 if apdu.extended else 256)
        if len(answer) <= limit:
            self.pending = b""
            return answer + b"\x90\x00"
        self.pending = answer[limit:]
        return answer[:limit] + bytes([0x61, min(len(self.pending), 0x100) & 0xFF])


def receive(link, size):
    data = b""
    while len(data) < size:
        # vpcd writes a message's length and body apart: a delayed acknowledgement of the
        # first would hold the second back (Nagle) for 40 ms on every exchange.
        link.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 1)
        part = link.recv(size - len(data))
        if not part:
            return None
        data += part
    return data
