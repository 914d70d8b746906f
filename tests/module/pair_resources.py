"""The 32-bit module and a 64-bit one (x86-64 or ARM64) taken apart side by side: the same
resources (type, name and language 0x0411 each, the dialogs also 0x0409), byte for byte, except
that the PiPL's code property is "wx86" in the 32-bit module and "8664" in the x86-64 one ("wa64"
in the ARM64 one), with the same data ("PluginMain"), and neither module carries the other's key.
Both 64-bit modules paired with the 32-bit one: the three differ only there.

Usage: python3 pair_resources.py PATH_TO_X86_8BF PATH_TO_X64_OR_ARM64_8BF
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from module_image import DIR_RESOURCE, Image  # noqa: E402

RT_NAMES = {3: "ICON", 5: "DIALOG", 6: "STRING", 16: "VERSION"}
# The code key of each 64-bit machine.
CODE_KEYS = {0x8664: "8664", 0xAA64: "wa64"}


def resources(image):
    """{(type, name, language): bytes} from the resource directory."""
    base = image.directories[DIR_RESOURCE][0]
    found = {}

    def name_of(entry_name):
        if entry_name & 0x80000000:
            at = base + (entry_name & 0x7FFFFFFF)
            length = image.u16(at)
            start = image.offset(at + 2)
            return image.data[start:start + 2 * length].decode("utf-16-le")
        return entry_name

    def walk(offset, path):
        named, ids = struct.unpack_from("<HH", image.data, image.offset(base + offset + 12))
        for i in range(named + ids):
            entry_name, target = struct.unpack_from("<II", image.data, image.offset(base + offset + 16 + 8 * i))
            key = path + (name_of(entry_name),)
            if target & 0x80000000:
                walk(target & 0x7FFFFFFF, key)
            else:
                rva, size = struct.unpack_from("<II", image.data, image.offset(base + target))
                start = image.offset(rva)
                found[key] = image.data[start:start + size]

    walk(0, ())
    return found


def code_properties(pipl):
    """[(offset, key bytes as stored, data)] of the PiPL's code properties ("wx86", "8664", "wa64")."""
    count = struct.unpack_from("<I", pipl, 6)[0]
    at, found = 10, []
    for _ in range(count):
        key = pipl[at + 4:at + 8][::-1].decode("latin-1")
        length = struct.unpack_from("<i", pipl, at + 12)[0]
        if key in ("wx86", "8664", "wa64"):
            found.append((at, key, pipl[at + 16:at + 16 + length]))
        at += 16 + ((length + 3) & ~3)
    return found


def describe(key):
    kind, name, language = key
    return "%s %s language 0x%04X" % (RT_NAMES.get(kind, kind), name, language)


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip())
        return 2
    modules, machines = [], []
    for path in sys.argv[1:]:
        if not os.path.exists(path):
            print("FAIL: %s is missing (build the win32 preset first)" % path)
            return 1
        with open(path, "rb") as f:
            image = Image(f.read())
        modules.append(resources(image))
        machines.append(image.machine)
    x86, x64 = modules
    key64 = CODE_KEYS.get(machines[1], "?")
    failures = []

    def check(condition, what):
        print(("ok:   " if condition else "FAIL: ") + what)
        if not condition:
            failures.append(what)

    check(sorted(x86, key=str) == sorted(x64, key=str),
          "the same resources: %s" % ", ".join(describe(k) for k in sorted(x86, key=str)))
    check(all(k[2] == 0x0411 or (k[0] == 5 and k[2] == 0x0409) for k in list(x86) + list(x64)),
          "every resource in language 0x0411, the dialogs also in 0x0409")
    pipl = ("PIPL", 16000, 0x0411)
    for key in sorted(set(x86) & set(x64), key=str):
        if key == pipl:
            continue
        check(x86[key] == x64[key], "%s byte-identical (%d bytes)" % (describe(key), len(x86[key])))

    a, b = x86.get(pipl, b""), x64.get(pipl, b"")
    check(len(a) == len(b) > 1266, "both PiPLs of the same size, the original 1266 bytes and more (%d, %d)"
          % (len(a), len(b)))
    codes_a, codes_b = code_properties(a), code_properties(b)
    check([c[1] for c in codes_a] == ["wx86"], "the 32-bit PiPL's code property is \"wx86\" only: %s" % codes_a)
    check([c[1] for c in codes_b] == [key64],
          "the 64-bit PiPL's code property is \"%s\" only (machine 0x%04X): %s" % (key64, machines[1], codes_b))
    if len(codes_a) == len(codes_b) == 1:
        (at_a, _, data_a), (at_b, _, data_b) = codes_a[0], codes_b[0]
        check(at_a == at_b == 114, "at the same offset 114 (%d, %d)" % (at_a, at_b))
        check(data_a == data_b == b"PluginMain\0\0", "with the same data %r" % data_b)
        differing = [i for i in range(min(len(a), len(b))) if a[i] != b[i]]
        check(differing and all(at_a + 4 <= i < at_a + 8 for i in differing),
              "the PiPLs differ only in the key's bytes %d..%d (differing: %s)" % (at_a + 4, at_a + 7, differing))

    print("%d checks failed" % len(failures) if failures else "all checks hold")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
