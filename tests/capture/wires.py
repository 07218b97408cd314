"""Waveforms of known bytes on SPI, 9-bit SPI, I2C and UART wires, with the
noise real captures have, written as a VCD or as the commercial analyzer's
CSV export; sigrok-cli turns the VCD into a sigrok session. Times are whole
nanoseconds, so that each form holds the same edges."""


class Wires:
    def __init__(self, names, idle):
        self.names = list(names)
        self.level = dict(idle)
        self.changes = [(0, dict(idle))]
        self.t = 0

    def set(self, **levels):
        levels = {k: v for k, v in levels.items() if self.level[k] != v}
        if not levels:
            return
        self.level.update(levels)
        if self.changes[-1][0] == self.t:
            self.changes[-1][1].update(levels)
        else:
            self.changes.append((self.t, dict(levels)))

    def wait(self, ns):
        self.t += int(ns)

    def pulse(self, name, ns):
        """A glitch: the wire flips for `ns` and comes back."""
        was = self.level[name]
        self.set(**{name: 1 - was})
        self.wait(ns)
        self.set(**{name: was})

    def vcd(self, timescale_ns=1):
        ids = {name: chr(33 + i) for i, name in enumerate(self.names)}
        out = ["$timescale %d ns $end" % timescale_ns, "$scope module top $end"]
        out += ["$var wire 1 %s %s $end" % (ids[n], n) for n in self.names]
        out += ["$upscope $end", "$enddefinitions $end"]
        for t, levels in self.changes:
            out.append("#%d %s" % (t // timescale_ns, " ".join("%d%s" % (v, ids[n]) for n, v in levels.items())))
        out.append("#%d" % ((self.t + 1000) // timescale_ns))
        return "\n".join(out) + "\n"

    def csv(self):
        out = ["Time [s]," + ",".join(self.names)]
        state = {}
        for t, levels in self.changes:
            state.update(levels)
            out.append("%.9f,%s" % (t / 1e9, ",".join(str(state[n]) for n in self.names)))
        # The capture's end, as the VCD's last time: the levels held until then.
        out.append("%.9f,%s" % ((self.t + 1000) / 1e9, ",".join(str(state[n]) for n in self.names)))
        return "\n".join(out) + "\n"


def spi(items, period=1000, mode=0, cs_between=True, pause_every=0, pause=200000, cut_after=None,
        glitch=False, word9=False):
    """items: (byte, data) pairs. CS low around each byte (cs_between) or
    around all; a pause every n bytes; the byte at index cut_after cut
    after four bits by CS (and not sent again); a glitch of 1 ns on MOSI in
    the middle of a bit (shorter than any sample period)."""
    cpol, cpha = mode >> 1, mode & 1
    names = ["CLK", "MOSI", "CS"] + ([] if word9 else ["DC"])
    idle = {"CLK": cpol, "MOSI": 0, "CS": 1}
    if not word9:
        idle["DC"] = 1
    w = Wires(names, idle)
    w.wait(5 * period)
    half = period // 2
    if not cs_between:
        w.set(CS=0)
        w.wait(period)
    for i, (byte, data) in enumerate(items):
        if cs_between:
            w.set(CS=0)
            w.wait(half)
        if not word9:
            w.set(DC=1 if data else 0)
        bits = [(1 if data else 0)] + [(byte >> (7 - b)) & 1 for b in range(8)] if word9 else \
            [(byte >> (7 - b)) & 1 for b in range(8)]
        for n, bit in enumerate(bits):
            if cut_after == i and n == 4:
                break
            # The first edge of a bit launches it when CPHA is 1, takes it when 0.
            if cpha == 0:
                w.set(MOSI=bit)
                w.wait(half)
                if glitch and n == 3:
                    w.pulse("MOSI", 1)
                    w.wait(half // 2 - 1)
                w.set(CLK=1 - cpol)
                w.wait(half)
                w.set(CLK=cpol)
            else:
                w.set(CLK=1 - cpol, MOSI=bit)
                w.wait(half)
                w.set(CLK=cpol)
                w.wait(half)
        w.wait(half)
        if cs_between or cut_after == i:
            w.set(CS=1)
            w.wait(period)
            if not cs_between:
                w.set(CS=0)
                w.wait(period)
        if pause_every and (i + 1) % pause_every == 0:
            w.wait(pause)
    w.set(CS=1)
    w.wait(5 * period)
    return w


def i2c(transactions, period=2500, scan=()):
    """transactions: (address, [bytes]) writes, each acknowledged; scan:
    addresses tried first, with no device answering (NAK)."""
    w = Wires(["SCL", "SDA"], {"SCL": 1, "SDA": 1})
    half = period // 2
    w.wait(10 * period)

    def byte(value, ack):
        for b in range(8):
            w.set(SDA=(value >> (7 - b)) & 1)
            w.wait(half // 2)
            w.set(SCL=1)
            w.wait(half)
            w.set(SCL=0)
            w.wait(half // 2)
        w.set(SDA=0 if ack else 1)
        w.wait(half // 2)
        w.set(SCL=1)
        w.wait(half)
        w.set(SCL=0)
        w.wait(half // 2)

    def start():
        w.set(SDA=1)
        w.wait(half // 2)
        w.set(SCL=1)
        w.wait(half)
        w.set(SDA=0)
        w.wait(half)
        w.set(SCL=0)
        w.wait(half // 2)

    def stop():
        w.set(SDA=0)
        w.wait(half // 2)
        w.set(SCL=1)
        w.wait(half)
        w.set(SDA=1)
        w.wait(2 * period)

    for address in scan:
        start()
        byte(address << 1, False)
        stop()
    for address, data in transactions:
        start()
        byte(address << 1, True)
        for value in data:
            byte(value, True)
        stop()
    w.wait(10 * period)
    return w


def uart(data, baud, glitch=False):
    w = Wires(["TX"], {"TX": 1})
    bit = 1e9 / baud
    w.wait(20 * bit)
    t0 = w.t
    for i, value in enumerate(data):
        bits = [0] + [(value >> b) & 1 for b in range(8)] + [1]
        for n, b in enumerate(bits):
            w.set(TX=b)
            t0 += bit
            w.t = int(round(t0))
        if glitch and i == 0:
            # A short low on the idle line: no start bit at its middle.
            w.wait(2 * bit)
            w.pulse("TX", int(bit / 4))
            t0 = w.t + 2 * bit
            w.t = int(t0)
    w.wait(20 * bit)
    return w
