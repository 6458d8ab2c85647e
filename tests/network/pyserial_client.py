"""pyserial's RFC 2217 client against korvex-board-sim: usage pyserial_client.py PORT.

Opens rfc2217://127.0.0.1:PORT at 9600 8N1 (pyserial waits for the acknowledgement of every
setting and of DTR, RTS and the purges, and fails the open without them), checks that reports
arrive and that CTS follows DTR, writes a frame holding 0xFF and drops DTR. Exit status 0 when
all of it worked. Every wait is bounded.
"""
import sys
import time

import serial

REPORT = b"08 50 00"
FRAME = b"\x10\xff\x00\x33"


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.02)
    return condition()


def main():
    port = int(sys.argv[1])
    link = serial.serial_for_url(
        "rfc2217://127.0.0.1:%d?timeout=3" % port,
        baudrate=9600, bytesize=8, parity="N", stopbits=1, timeout=0.1)
    received = bytearray()
    wait_for(lambda: received.extend(link.read(64)) or REPORT in received, 5)
    if REPORT not in received:
        sys.exit("no report arrived: %r" % bytes(received))
    # pyserial raised DTR while opening; the board answers with CTS.
    if not wait_for(lambda: link.cts, 3):
        sys.exit("CTS did not follow DTR")
    link.write(FRAME)
    time.sleep(0.2)
    link.dtr = False
    if not wait_for(lambda: not link.cts, 3):
        sys.exit("CTS did not drop with DTR")
    link.close()
    print("ok")


if __name__ == "__main__":
    main()
