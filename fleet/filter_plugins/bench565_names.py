"""The file name of an inventory host in the local folder of results (docs/fleet.md, "File
names"): the inventory name where it is made of letters, digits, '.', '_' and '-' only;
otherwise each other byte of its UTF-8, and a '.' or '-' it starts with, written %XX. A name
that comes out empty or longer than MAX_LENGTH keeps its first part, then '~' and the first
16 hex digits of the SHA-256 of the name. So the name of a file can hold no '/', cannot be '.'
or '..', is never hidden, and two inventory names never give one file name (an encoded name
holds no '~'; a cut one ends in its own hash)."""

import hashlib
import string

SAFE = frozenset((string.ascii_letters + string.digits + "._-").encode("ascii"))
# Characters; the files add at most ".failed", and Ansible's temporary names beside a file
# add 20 more: well inside the 255 bytes of a file name.
MAX_LENGTH = 100
HASH_DIGITS = 16


def file_name(name):
    """The file name (without extension) of the host of that inventory name."""
    data = str(name).encode("utf-8", errors="surrogatepass")
    parts = []
    for i, byte in enumerate(data):
        if byte in SAFE and not (i == 0 and byte in b".-"):
            parts.append(chr(byte))
        else:
            parts.append("%%%02X" % byte)
    if parts and sum(len(p) for p in parts) <= MAX_LENGTH:
        return "".join(parts)
    kept, length = [], 0
    for part in parts:
        if length + len(part) > MAX_LENGTH - 1 - HASH_DIGITS:
            break
        kept.append(part)
        length += len(part)
    return "".join(kept) + "~" + hashlib.sha256(data).hexdigest()[:HASH_DIGITS]


class FilterModule:
    def filters(self):
        return {"bench565_file_name": file_name}
