"""Text as the report shows and writes it: control characters and bytes that were not UTF-8
made visible, as the companion command prints them."""


def _shown_char(c):
    n = ord(c)
    if 0xDC80 <= n <= 0xDCFF:  # a byte that was not UTF-8, as Python decodes names and arguments
        return "\\x%02x" % (n - 0xDC00)
    if 0xD800 <= n <= 0xDFFF:  # a lone surrogate (from a "\\ud800" in JSON): no UTF-8 for it
        return "\\u%04x" % n
    if n < 32 or n == 127 or 0x80 <= n < 0xA0:
        return "\\x%02x" % n
    return c


def printable(text):
    """The text with every control character, and every byte that was not UTF-8, shown as
    \\xNN, as the companion command prints it; always writable as UTF-8."""
    return "".join(_shown_char(c) for c in text)


def writable(text):
    """The text with what cannot be written as UTF-8 (bytes that were not UTF-8, lone
    surrogates) shown as \\xNN or \\uNNNN, and nothing else changed."""
    return "".join(_shown_char(c) if 0xD800 <= ord(c) <= 0xDFFF else c for c in text)
