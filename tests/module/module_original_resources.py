"""The resources that hosts have always read, byte for byte as they were before the Photoshop
additions: the PiPL's 18 properties, the terminology, the version resource, the string table and
the Japanese dialog templates, against the digests in testdata/original-resources.txt. What was added
(PiPL properties behind the 18, dialogs in other languages) is not part of them.

Usage: python3 module_original_resources.py PATH_TO_8BF ARCHITECTURE
"""
import hashlib
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from module_image import Image  # noqa: E402
from pair_resources import resources  # noqa: E402

DIGESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testdata", "original-resources.txt")
SPEC_PIPL_BYTES = 1266
SPEC_PIPL_COUNT = 18
CODE_KEY_AT = 118


def spec_bytes(key, data):
    """The bytes that the digest covers."""
    if key[0] != "PIPL":
        return data
    head = bytearray(data[:SPEC_PIPL_BYTES])
    head[6:10] = struct.pack("<I", SPEC_PIPL_COUNT)
    head[CODE_KEY_AT:CODE_KEY_AT + 4] = b"\0\0\0\0"
    return bytes(head)


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip())
        return 2
    with open(sys.argv[1], "rb") as f:
        found = resources(Image(f.read()))
    failures = []

    def check(condition, what):
        print(("ok:   " if condition else "FAIL: ") + what)
        if not condition:
            failures.append(what)

    with open(DIGESTS) as f:
        rows = [line.split() for line in f if line.strip() and not line.startswith("#")]
    for kind, name, language, size, digest in rows:
        key = (kind if not kind.isdigit() else int(kind), int(name), int(language, 16))
        what = "%s %s language %s" % (kind, name, language)
        data = found.get(key)
        if data is None:
            check(False, what + " is present")
            continue
        covered = spec_bytes(key, data)
        check(len(covered) == int(size) and hashlib.sha256(covered).hexdigest() == digest,
              "%s: %d bytes as before (%d, sha256 %s)" % (what, int(size), len(covered),
                                                          hashlib.sha256(covered).hexdigest()[:16]))
    pipl = found.get(("PIPL", 16000, 0x0411), b"")
    if len(pipl) >= 10:
        count = struct.unpack_from("<I", pipl, 6)[0]
        check(count >= SPEC_PIPL_COUNT, "the PiPL counts its 18 properties and those added (%d)" % count)

    print("%d checks failed" % len(failures) if failures else "all checks hold")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
