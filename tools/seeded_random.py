"""A small random generator whose sequence is fixed by its seed, in any Python version, so that
generated assets are the same bytes on every run.

    rng = XorShift32(seed); rng.next() -> 32-bit integer; rng.unit() -> 0..1
"""


class XorShift32:
    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF or 0x9E3779B9

    def next(self):
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x
        return x

    def unit(self):
        return self.next() / 0xFFFFFFFF
