"""pyserial's RFC 2217 client against korvex-board-sim: usage pyserial_client.py PORT [MODE].

MODE handshake (the default): opens rfc2217://127.0.0.1:PORT at 9600 8N1 (pyserial waits for
the acknowledgement of every setting and of DTR, RTS and the purges, and fails the open
without them), checks that reports arrive and that CTS follows DTR, writes a frame holding
0xFF and drops DTR.

MODE dtr-low: opens with DTR low and reads CTS at once, which needs the modem state the
server sends when the connection starts: it must be False, not an error. Then CTS must
follow DTR up and down.

MODE poll: as dtr-low, with pyserial asking the server for the modem state each time CTS is
read (poll_modem); every query must be answered (pyserial logs a warning for one that is not).

Exit status 0 when all of it worked. Every wait is bounded.
"""
import logging
import sys
import time

import serial

REPORT = b"08 50 00"
FRAME = b"\x10\xff\x00\x33"


class Warnings(logging.Handler):
    def __init__(self):
        super().__init__(logging.WARNING)
        self.messages = []

    def emit(self, record):
        self.messages.append(record.getMessage())


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.02)
    return condition()


def handshake(port):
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


def dtr_low(port, options):
    warnings = Warnings()
    logging.getLogger("pySerial.rfc2217").addHandler(warnings)
    link = serial.serial_for_url(
        "rfc2217://127.0.0.1:%d?timeout=3%s" % (port, options),
        baudrate=9600, bytesize=8, parity="N", stopbits=1, timeout=0.1, do_not_open=True)
    link.dtr = False
    link.open()
    try:
        if link.cts:
            sys.exit("CTS is high with DTR low")
    except serial.SerialException as error:
        sys.exit("reading CTS failed: %s" % error)
    link.dtr = True
    if not wait_for(lambda: link.cts, 3):
        sys.exit("CTS did not follow DTR")
    link.dtr = False
    if not wait_for(lambda: not link.cts, 3):
        sys.exit("CTS did not drop with DTR")
    # Past pyserial's 0.3 s cache, so that this read asks the server again.
    time.sleep(0.5)
    if link.cts:
        sys.exit("CTS is high with DTR low")
    link.close()
    if warnings.messages:
        sys.exit("pyserial warned: %s" % "; ".join(warnings.messages))


def main():
    port = int(sys.argv[1])
    mode = sys.argv[2] if len(sys.argv) > 2 else "handshake"
    if mode == "handshake":
        handshake(port)
    elif mode == "dtr-low":
        dtr_low(port, "")
    elif mode == "poll":
        dtr_low(port, "&poll_modem&logging=warning")
    else:
        sys.exit("unknown mode %s" % mode)
    print("ok")


if __name__ == "__main__":
    main()
