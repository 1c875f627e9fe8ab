#!/usr/bin/python3
"""Speaks the browser host's framing from the shell.

  frames.py encode TEXT...   writes each TEXT as one frame (4-byte native-order length,
                             then the UTF-8 bytes) to standard output
  frames.py decode           reads frames from standard input and prints one payload a line
"""
import struct
import sys


def encode(texts):
    out = sys.stdout.buffer
    for text in texts:
        payload = text.encode("utf-8")
        out.write(struct.pack("=i", len(payload)) + payload)
    out.flush()


def decode():
    data = sys.stdin.buffer
    while True:
        prefix = data.read(4)
        if len(prefix) < 4:
            return
        (length,) = struct.unpack("=i", prefix)
        print(data.read(length).decode("utf-8", errors="replace"), flush=True)


if __name__ == "__main__":
    if len(sys.argv) >= 2 and sys.argv[1] == "encode":
        encode(sys.argv[2:])
    elif len(sys.argv) == 2 and sys.argv[1] == "decode":
        decode()
    else:
        sys.exit(__doc__)
