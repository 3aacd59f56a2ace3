#!/usr/bin/python3
"""A virtual OpenPGP card (application 3.4, RSA 2048) in the reader of vsmartcard's vpcd.

pcscd loads vpcd as a reader driver; vpcd waits on a TCP port for a card, and this program is
the card: it connects, answers power, reset and ATR requests and the APDUs OpenSC's openpgp
driver sends. The card's state (PINs, retry counters, keys, data objects) is kept in a JSON
file, written after every change, so a card pulled (the program ended) and inserted again
(started anew with the same file) keeps what was written to it.
"""
import argparse
import json
import os
import socket
import struct
import sys
import time

import pgp_apdu
from pgp_apdu import Apdu, CardError, tlv

# OpenPGP card 3.x, as OpenSC knows it.
ATR = bytes.fromhex("3bda18ff81b1fe751f030031f573c001600090001c")
AID_PREFIX = bytes.fromhex("d27600012401")
HISTORICAL = bytes.fromhex("0031f573c00160059000")
RSA_2048 = bytes.fromhex("010800002000")
# Key import, changeable PW status, private DOs; certificate up to 2048 bytes.
EXTENDED_CAPS = bytes.fromhex("38000000080000ff0000")
KEYS = {0xB6: "sig", 0xB8: "dec", 0xA4: "aut"}
PIN_MIN = {"pw1": 6, "rc": 8, "pw3": 8}
PIN_MAX = 32
TRIES = 3
SIMPLE_DOS = {0x005B, 0x5F2D, 0x5F35, 0x5F50, 0x7F21, 0x0101, 0x0102, 0x0103, 0x0104, 0x005E}
PIN_FOR_DO = {0x0101: 0x82, 0x0103: 0x82}


def new_state(serial, user_pin, admin_pin):
    return {"serial": serial, "pins": {"pw1": user_pin, "rc": "", "pw3": admin_pin},
            "tries": {"pw1": TRIES, "rc": 0, "pw3": TRIES}, "pw1_many": 1, "dos": {},
            "keys": {}, "fingerprints": {}, "times": {}, "sig_count": 0}


class OpenPgpCard:
    def __init__(self, state, save):
        self.state = state
        self.save = save
        self.verified = set()
        self.selected = False
        self.occurrence = 0

    # --- helpers --------------------------------------------------------------------------
    def aid(self):
        return AID_PREFIX + bytes([3, 4, 0xFF, 0xFE]) + bytes.fromhex(self.state["serial"]) + \
            b"\0\0"

    def do_name(self, tag):
        # Three certificates share 7F21: SELECT DATA chooses which (0 AUT, 1 DEC, 2 SIG).
        if tag == 0x7F21 and self.occurrence:
            return "7F21-%d" % self.occurrence
        return "%04X" % tag

    def do(self, tag):
        return bytes.fromhex(self.state["dos"].get(self.do_name(tag), ""))

    def pw_status(self):
        tries = self.state["tries"]
        return bytes([self.state["pw1_many"], PIN_MAX, PIN_MAX, PIN_MAX, tries["pw1"],
                      tries["rc"], tries["pw3"]])

    def key_field(self, table, size):
        return b"".join(bytes.fromhex(table.get(name, "00" * size)) for name in
                        ("sig", "dec", "aut"))

    def key_information(self):
        status = bytearray()
        for ref, name in enumerate(("sig", "dec", "aut"), start=1):
            status += bytes([ref, 2 if name in self.state["keys"] else 0])
        return bytes(status)

    def application_data(self):
        discretionary = b"".join([
            tlv(0xC0, EXTENDED_CAPS), tlv(0xC1, RSA_2048), tlv(0xC2, RSA_2048),
            tlv(0xC3, RSA_2048), tlv(0xC4, self.pw_status()),
            tlv(0xC5, self.key_field(self.state["fingerprints"], 20)),
            tlv(0xC6, bytes(60)), tlv(0xCD, self.key_field(self.state["times"], 4)),
            tlv(0xDE, self.key_information())])
        return b"".join([tlv(0x4F, self.aid()), tlv(0x5F52, HISTORICAL),
                         tlv(0x7F66, tlv(0x02, b"\x08\x00") * 2),
                         tlv(0x73, discretionary)])

    def require(self, ref):
        if ref not in self.verified:
            raise CardError(0x6982)

    def changed(self):
        self.save(self.state)

    # --- PINs -----------------------------------------------------------------------------
    @staticmethod
    def pin_name(ref):
        return {0x81: "pw1", 0x82: "pw1", 0x83: "pw3"}.get(ref) or pgp_apdu.fail(0x6A86)

    def check_pin(self, name, given):
        """Counts a wrong PIN down; a blocked PIN answers 6983 whatever is given."""
        tries = self.state["tries"]
        if tries[name] == 0:
            raise CardError(0x6983)
        if given != self.state["pins"][name].encode():
            tries[name] -= 1
            self.changed()
            raise CardError(0x63C0 | tries[name])
        if tries[name] != TRIES:
            tries[name] = TRIES
            self.changed()

    def set_pin(self, name, new):
        if not PIN_MIN[name] <= len(new) <= PIN_MAX:
            raise CardError(0x6A80)
        self.state["pins"][name] = new.decode("latin-1")
        self.state["tries"][name] = TRIES
        self.changed()

    def verify(self, apdu):
        name = self.pin_name(apdu.p2)
        if apdu.p1 == 0xFF:
            self.verified.discard(apdu.p2)
            return b""
        if not apdu.data:
            if apdu.p2 in self.verified:
                return b""
            tries = self.state["tries"][name]
            raise CardError(0x63C0 | tries if tries else 0x6983)
        self.verified.discard(apdu.p2)
        self.check_pin(name, apdu.data)
        self.verified.add(apdu.p2)
        return b""

    def change_reference_data(self, apdu):
        if apdu.p2 not in (0x81, 0x83):
            raise CardError(0x6A86)
        name = self.pin_name(apdu.p2)
        current = len(self.state["pins"][name])
        self.check_pin(name, apdu.data[:current])
        self.set_pin(name, apdu.data[current:])
        return b""

    def reset_retry_counter(self, apdu):
        if apdu.p1 == 0x02:
            self.require(0x83)
            self.set_pin("pw1", apdu.data)
            return b""
        if apdu.p1 == 0x00:
            code = len(self.state["pins"]["rc"])
            if code == 0:
                raise CardError(0x6982)
            self.check_pin("rc", apdu.data[:code])
            self.set_pin("pw1", apdu.data[code:])
            return b""
        raise CardError(0x6A86)

    # --- data objects ---------------------------------------------------------------------
    def get_data(self, apdu):
        tag = apdu.p1 << 8 | apdu.p2
        fixed = {
            0x004F: self.aid, 0x5F52: lambda: HISTORICAL, 0x006E: self.application_data,
            0x00C4: self.pw_status, 0x00DE: self.key_information,
            0x0065: lambda: tlv(0x5B, self.do(0x5B)) + tlv(0x5F2D, self.do(0x5F2D)) +
            tlv(0x5F35, self.do(0x5F35)),
            0x007A: lambda: tlv(0x93, self.state["sig_count"].to_bytes(3, "big")),
            0x00C0: lambda: EXTENDED_CAPS, 0x7F74: lambda: tlv(0x81, b"\0"),
        }
        if tag in fixed:
            return fixed[tag]()
        if tag in SIMPLE_DOS:
            if tag in (0x0103, 0x0104):
                self.require(0x82 if tag == 0x0103 else 0x83)
            return self.do(tag)
        raise CardError(0x6A88)

    def put_data(self, apdu):
        tag = apdu.p1 << 8 | apdu.p2
        self.require(PIN_FOR_DO.get(tag, 0x83))
        fields = {0xC7: ("fingerprints", "sig"), 0xC8: ("fingerprints", "dec"),
                  0xC9: ("fingerprints", "aut"), 0xCE: ("times", "sig"),
                  0xCF: ("times", "dec"), 0xD0: ("times", "aut")}
        if tag in fields:
            table, name = fields[tag]
            self.state[table][name] = apdu.data.hex()
        elif tag == 0x00C4:
            self.state["pw1_many"] = apdu.data[0] & 1
        elif tag == 0x00D3:
            self.state["pins"]["rc"] = apdu.data.decode("latin-1")
            self.state["tries"]["rc"] = TRIES if apdu.data else 0
        elif tag in (0x00C1, 0x00C2, 0x00C3):
            if apdu.data[:3] != RSA_2048[:3]:
                raise CardError(0x6A80)
        elif tag in SIMPLE_DOS:
            self.state["dos"][self.do_name(tag)] = apdu.data.hex()
        else:
            raise CardError(0x6A88)
        self.changed()
        return b""

    # --- keys -----------------------------------------------------------------------------
    def key_name(self, crt):
        name = KEYS.get(crt[0]) if crt else None
        return name or pgp_apdu.fail(0x6A80)

    def import_key(self, apdu):
        self.require(0x83)
        if apdu.p1 != 0x3F or apdu.p2 != 0xFF:
            raise CardError(0x6A88)
        name, key = pgp_apdu.parse_key_import(apdu.data, self.key_name)
        self.state["keys"][name] = key
        self.changed()
        return b""

    def public_key(self, apdu):
        name = self.key_name(apdu.data)
        if apdu.p1 == 0x80:
            raise CardError(0x6A81)  # keys come in by import only
        if apdu.p1 != 0x81:
            raise CardError(0x6A86)
        key = self.state["keys"].get(name) or pgp_apdu.fail(0x6A88)
        return tlv(0x7F49, tlv(0x81, bytes.fromhex(key["n"])) + tlv(0x82, bytes.fromhex(key["e"])))

    def private_operation(self, name, ref, data, decipher=False):
        self.require(ref)
        key = self.state["keys"].get(name) or pgp_apdu.fail(0x6A88)
        if decipher:
            return pgp_apdu.rsa_decipher(key, data[1:])
        return pgp_apdu.rsa_sign(key, data)

    def pso(self, apdu):
        if (apdu.p1, apdu.p2) == (0x9E, 0x9A):
            signature = self.private_operation("sig", 0x81, apdu.data)
            if not self.state["pw1_many"]:
                self.verified.discard(0x81)
            self.state["sig_count"] += 1
            self.changed()
            return signature
        if (apdu.p1, apdu.p2) == (0x80, 0x86):
            return self.private_operation("dec", 0x82, apdu.data, decipher=True)
        raise CardError(0x6A86)

    # --- dispatch -------------------------------------------------------------------------
    def select(self, apdu):
        if apdu.p1 != 0x04 or not apdu.data.startswith(AID_PREFIX[:5]) or \
                not AID_PREFIX.startswith(apdu.data[:6]):
            raise CardError(0x6A82)
        self.selected = True
        self.verified.clear()
        self.occurrence = 0
        return b""

    def select_data(self, apdu):
        wanted = apdu.data[-4:] if apdu.data.endswith(b"\x7f\x21") else b""
        if apdu.p1 > 2 or apdu.p2 != 0x04 or wanted != b"\x5c\x02\x7f\x21":
            raise CardError(0x6A88)
        self.occurrence = apdu.p1
        return b""

    def process(self, apdu):
        if apdu.ins == 0xA4:
            return self.select(apdu)
        if not self.selected:
            raise CardError(0x6D00 if apdu.ins != 0xCA else 0x6A88)
        handlers = {
            0xCA: self.get_data, 0xDA: self.put_data, 0xDB: self.import_key,
            0x20: self.verify, 0x24: self.change_reference_data,
            0x2C: self.reset_retry_counter, 0x47: self.public_key, 0x2A: self.pso,
            0x88: lambda a: self.private_operation("aut", 0x82, a.data),
            0x84: lambda a: os.urandom(a.le or 8), 0xA5: self.select_data,
        }
        handler = handlers.get(apdu.ins) or pgp_apdu.fail(0x6D00)
        return handler(apdu)

    def power(self):
        self.selected = False
        self.verified.clear()
        self.occurrence = 0


def connect(port):
    """vpcd may still be starting: it is given a few seconds to listen."""
    for _ in range(100):
        try:
            return socket.create_connection(("127.0.0.1", port))
        except ConnectionRefusedError:
            time.sleep(0.05)
    raise ConnectionRefusedError("vpcd does not listen on port %d" % port)


def serve(port, card):
    """The vpcd link: 2-byte length, then 1 control byte or a command APDU."""
    link = connect(port)
    chain = pgp_apdu.Transport(card.process)
    while True:
        head = pgp_apdu.receive(link, 2)
        if head is None:
            return
        message = pgp_apdu.receive(link, struct.unpack("!H", head)[0])
        if message is None:
            return
        if len(message) == 1:
            if message[0] == 4:
                answer = ATR
            else:
                card.power()
                chain.reset()
                continue
        else:
            answer = chain.exchange(message)
        link.sendall(struct.pack("!H", len(answer)) + answer)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, required=True, help="vpcd's port")
    parser.add_argument("--state", required=True, help="the card's state file")
    parser.add_argument("--serial", default="00000001", help="8 hex digits")
    parser.add_argument("--user-pin", default="123456")
    parser.add_argument("--admin-pin", default="12345678")
    args = parser.parse_args()
    if os.path.exists(args.state):
        with open(args.state, encoding="utf-8") as stored:
            state = json.load(stored)
    else:
        state = new_state(args.serial, args.user_pin, args.admin_pin)

    def save(current):
        temporary = args.state + ".new"
        with open(temporary, "w", encoding="utf-8") as out:
            json.dump(current, out)
        os.replace(temporary, args.state)

    save(state)
    try:
        serve(args.port, OpenPgpCard(state, save))
    except (ConnectionError, KeyboardInterrupt):
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
