"""The two browsers' remote control, on loopback only: Chromium's DevTools protocol over a
WebSocket and Firefox's Marionette protocol, each just enough to open a page and read it."""

import base64
import json
import os
import socket
import time
import urllib.request


class _Channel:
    """A JSON message channel on a loopback socket whose answers arrive by command id."""

    def __init__(self, port, timeout, name):
        self._socket = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self._timeout = timeout
        self._name = name
        self._pending = b""
        self._next_id = 0
        self._answers = {}

    def answer(self, command_id, timeout=None):
        """The result of an earlier command, or None when it has not come within timeout
        seconds (None: the connection's own time-out); events in between are dropped."""
        deadline = time.monotonic() + (timeout if timeout is not None else self._timeout)
        while command_id not in self._answers:
            left = deadline - time.monotonic()
            if left <= 0:
                if timeout is None:
                    raise TimeoutError(f"{self._name} did not answer")
                return None
            self._receive(left)
        error, result = self._answers.pop(command_id)
        if error:
            raise RuntimeError(error)
        return result

    def _receive(self, seconds):
        self._socket.settimeout(seconds)
        try:
            chunk = self._socket.recv(65536)
        except socket.timeout:
            return
        finally:
            self._socket.settimeout(self._timeout)
        if not chunk:
            raise ConnectionError(f"{self._name} closed the connection")
        self._pending += chunk
        self._take_messages()

    def close(self):
        self._socket.close()


class DevTools(_Channel):
    """One page target of Chromium's DevTools protocol."""

    def __init__(self, port, timeout):
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=timeout) as r:
            pages = [t for t in json.load(r) if t.get("type") == "page"]
        url = pages[0]["webSocketDebuggerUrl"]
        path = url.split(f":{port}", 1)[1]
        super().__init__(port, timeout, "DevTools")
        key = base64.b64encode(os.urandom(16)).decode()
        self._socket.sendall((f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                              "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                              f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n")
                             .encode())
        answer = b""
        while b"\r\n\r\n" not in answer:
            chunk = self._socket.recv(4096)
            if not chunk:
                raise ConnectionError("DevTools closed the connection")
            answer += chunk
        if b" 101 " not in answer.split(b"\r\n", 1)[0]:
            raise ConnectionError(answer.split(b"\r\n", 1)[0].decode(errors="replace"))
        self._pending = answer.split(b"\r\n\r\n", 1)[1]

    def send(self, method, params=None):
        """Sends a command and returns its id without waiting for the answer."""
        self._next_id += 1
        data = json.dumps({"id": self._next_id, "method": method,
                           "params": params or {}}).encode()
        mask = os.urandom(4)
        length = len(data)
        if length < 126:
            header = bytes([0x81, 0x80 | length])
        elif length < 65536:
            header = bytes([0x81, 0x80 | 126]) + length.to_bytes(2, "big")
        else:
            header = bytes([0x81, 0x80 | 127]) + length.to_bytes(8, "big")
        self._socket.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))
        return self._next_id

    def _take_messages(self):
        while True:
            frame = self._complete_frame()
            if frame is None:
                return
            message = json.loads(frame)
            if "id" in message:
                self._answers[message["id"]] = (message.get("error"), message.get("result", {}))

    def _complete_frame(self):
        """Takes one whole message off the buffer, or None while it is not all there."""
        data, offset, payload = self._pending, 0, b""
        while True:
            if len(data) < offset + 2:
                return None
            first, second = data[offset], data[offset + 1]
            length, offset = second & 0x7F, offset + 2
            if length >= 126:
                size = 2 if length == 126 else 8
                if len(data) < offset + size:
                    return None
                length = int.from_bytes(data[offset:offset + size], "big")
                offset += size
            if len(data) < offset + length:
                return None
            payload += data[offset:offset + length]
            offset += length
            if first & 0x80:
                self._pending = data[offset:]
                return payload.decode()


class Marionette(_Channel):
    """A session of Firefox's Marionette protocol: length-prefixed JSON messages."""

    def __init__(self, port, timeout):
        super().__init__(port, timeout, "Marionette")
        while not self._answers.get("greeting"):
            self._receive(timeout)
        # Marionette takes the capabilities themselves, not WebDriver's alwaysMatch.
        self.session = self.answer(self.send("WebDriver:NewSession", {
            "acceptInsecureCerts": True, "pageLoadStrategy": "none"}))

    def send(self, command, params):
        """Sends a command and returns its id without waiting for the answer."""
        self._next_id += 1
        data = json.dumps([0, self._next_id, command, params]).encode()
        self._socket.sendall(str(len(data)).encode() + b":" + data)
        return self._next_id

    def _take_messages(self):
        while b":" in self._pending:
            length, rest = self._pending.split(b":", 1)
            if len(rest) < int(length):
                return
            message = json.loads(rest[:int(length)])
            self._pending = rest[int(length):]
            if isinstance(message, list):
                self._answers[message[1]] = (message[2], message[3])
            else:
                self._answers["greeting"] = message
