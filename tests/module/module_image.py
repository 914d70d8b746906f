"""The built module as a host's loader sees it: a DLL of the build's architecture (PE32 for x86,
PE32+ for x86-64 and ARM64) whose entry point is DLLMain, not 0, which exports exactly PluginMain
and DLLMain and imports only system DLLs.

Usage: python3 module_image.py PATH_TO_8BF x86|x64|arm64
"""
import struct
import sys

ALLOWED_IMPORTS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "msvcrt.dll"}
EXPECTED_EXPORTS = {"PluginMain", "DLLMain"}

IMAGE_FILE_MACHINE_I386 = 0x014C
IMAGE_FILE_MACHINE_AMD64 = 0x8664
IMAGE_FILE_MACHINE_ARM64 = 0xAA64
IMAGE_FILE_LARGE_ADDRESS_AWARE = 0x0020
IMAGE_FILE_EXECUTABLE_IMAGE = 0x0002
IMAGE_FILE_32BIT_MACHINE = 0x0100
IMAGE_FILE_DLL = 0x2000
DLLCHARACTERISTICS_HIGH_ENTROPY_VA = 0x0020
DLLCHARACTERISTICS_DYNAMIC_BASE = 0x0040
DLLCHARACTERISTICS_NX_COMPAT = 0x0100
IMAGE_SCN_MEM_EXECUTE = 0x20000000

DIR_EXPORT, DIR_IMPORT, DIR_RESOURCE, DIR_EXCEPTION, DIR_BASERELOC, DIR_TLS, DIR_DELAY_IMPORT = 0, 1, 2, 3, 5, 9, 13


class Image:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        (self.machine, sections, _, _, _, optional_size,
         self.characteristics) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        self.magic = struct.unpack_from("<H", data, optional)[0]
        if self.magic not in (0x10B, 0x20B):
            raise ValueError("optional header magic 0x%X, neither PE32 nor PE32+" % self.magic)
        # PE32+ has no BaseOfData and an 8-byte ImageBase and stack/heap sizes: 16 bytes more.
        extra = 16 if self.magic == 0x20B else 0
        self.entry_rva = struct.unpack_from("<I", data, optional + 16)[0]
        self.dll_characteristics = struct.unpack_from("<H", data, optional + 70)[0]
        count = struct.unpack_from("<I", data, optional + 92 + extra)[0]
        self.directories = [struct.unpack_from("<II", data, optional + 96 + extra + 8 * i)
                            for i in range(min(count, 16))]
        self.directories += [(0, 0)] * (16 - len(self.directories))
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            name, vsize, va, rsize, roff = struct.unpack_from("<8sIIII", data, table + 40 * i)
            flags = struct.unpack_from("<I", data, table + 40 * i + 36)[0]
            self.sections.append((name.rstrip(b"\0").decode("latin-1"), va, max(vsize, rsize), rsize, roff, flags))

    def section_of(self, rva):
        for s in self.sections:
            if s[1] <= rva < s[1] + s[2]:
                return s
        return None

    def offset(self, rva):
        s = self.section_of(rva)
        if s is None or rva - s[1] >= s[3]:
            raise ValueError("RVA 0x%X lies in no section's file data" % rva)
        return s[4] + rva - s[1]

    def u16(self, rva):
        return struct.unpack_from("<H", self.data, self.offset(rva))[0]

    def u32(self, rva):
        return struct.unpack_from("<I", self.data, self.offset(rva))[0]

    def text(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("latin-1")

    def exports(self):
        """{name: rva}, and the number of used entries of the export address table (lld leaves an
        empty one for ordinal 0)."""
        rva, size = self.directories[DIR_EXPORT]
        if not rva:
            return {}, 0
        functions, names = self.u32(rva + 20), self.u32(rva + 24)
        address_table, name_table, ordinal_table = self.u32(rva + 28), self.u32(rva + 32), self.u32(rva + 36)
        used = sum(1 for i in range(functions) if self.u32(address_table + 4 * i))
        result = {}
        for i in range(names):
            name = self.text(self.u32(name_table + 4 * i))
            ordinal = self.u16(ordinal_table + 2 * i)
            target = self.u32(address_table + 4 * ordinal)
            if rva <= target < rva + size:
                name += " (forwarded to %s)" % self.text(target)
            result[name] = target
        return result, used

    def imports(self):
        rva = self.directories[DIR_IMPORT][0]
        names = []
        while rva:
            lookup, _, _, name, thunks = struct.unpack_from("<IIIII", self.data, self.offset(rva))
            if not (lookup or name or thunks):
                break
            names.append(self.text(name))
            rva += 20
        return names


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("x86", "x64", "arm64"):
        print(__doc__.strip())
        return 2
    arch = sys.argv[2]
    with open(sys.argv[1], "rb") as f:
        image = Image(f.read())

    failures = []

    def check(condition, what):
        print(("ok:   " if condition else "FAIL: ") + what)
        if not condition:
            failures.append(what)

    if arch != "x86":
        if arch == "x64":
            check(image.machine == IMAGE_FILE_MACHINE_AMD64, "machine x86-64 (0x%04X)" % image.machine)
        else:
            check(image.machine == IMAGE_FILE_MACHINE_ARM64, "machine ARM64 (0x%04X)" % image.machine)
        check(image.magic == 0x20B, "PE32+ optional header (0x%X)" % image.magic)
        needed = IMAGE_FILE_EXECUTABLE_IMAGE | IMAGE_FILE_LARGE_ADDRESS_AWARE | IMAGE_FILE_DLL
        check(image.characteristics & needed == needed and not image.characteristics & IMAGE_FILE_32BIT_MACHINE,
              "characteristics 0x%04X: executable, large address aware, DLL, not 32-bit" % image.characteristics)
        wanted = DLLCHARACTERISTICS_HIGH_ENTROPY_VA | DLLCHARACTERISTICS_DYNAMIC_BASE | DLLCHARACTERISTICS_NX_COMPAT
        check(image.dll_characteristics == wanted,
              "DLL characteristics 0x%04X: exactly high-entropy, dynamic base and NX compatible"
              % image.dll_characteristics)
        # Windows x64 and ARM64 unwind through a frame only by its function table.
        check(image.directories[DIR_EXCEPTION][1] > 0, "exception directory (.pdata) present")
    else:
        check(image.machine == IMAGE_FILE_MACHINE_I386, "machine i386 (0x%04X)" % image.machine)
        check(image.magic == 0x10B, "PE32 optional header (0x%X)" % image.magic)
        needed = IMAGE_FILE_EXECUTABLE_IMAGE | IMAGE_FILE_32BIT_MACHINE | IMAGE_FILE_DLL
        check(image.characteristics & needed == needed,
              "characteristics 0x%04X: executable, 32-bit, DLL" % image.characteristics)
        check(image.dll_characteristics == DLLCHARACTERISTICS_DYNAMIC_BASE | DLLCHARACTERISTICS_NX_COMPAT,
              "DLL characteristics 0x%04X: exactly dynamic base and NX compatible" % image.dll_characteristics)
    # A relocatable image needs its relocations; a host loads many modules and rebases some.
    check(image.directories[DIR_BASERELOC][1] > 0, "base relocations present")
    # No C runtime start-up: nothing may run before DLLMain, so no TLS callbacks.
    check(image.directories[DIR_TLS] == (0, 0), "no TLS directory")

    exports, functions = image.exports()
    check(set(exports) == EXPECTED_EXPORTS and functions == len(EXPECTED_EXPORTS),
          "exports exactly %s (found %d names, first %s; %d address entries)"
          % (sorted(EXPECTED_EXPORTS), len(exports), sorted(exports)[:8], functions))
    for name in sorted(EXPECTED_EXPORTS & set(exports)):
        section = image.section_of(exports[name])
        check(section is not None and section[5] & IMAGE_SCN_MEM_EXECUTE,
              "%s lies in executable code (%s)" % (name, section[0] if section else "no section"))
    check(image.entry_rva != 0, "entry point is set (0x%X)" % image.entry_rva)
    check(exports.get("DLLMain") == image.entry_rva,
          "entry point 0x%X is DLLMain (0x%X)" % (image.entry_rva, exports.get("DLLMain", 0)))

    imports = image.imports()
    check(bool(imports), "imports read: %s" % ", ".join(imports))
    for name in imports:
        check(name.lower() in ALLOWED_IMPORTS, "import %s is a system DLL" % name)
    for name in ("libstdc++", "libgcc", "libwinpthread"):
        check(not any(name in i.lower() for i in imports), "no import of %s" % name)
    check(image.directories[DIR_DELAY_IMPORT] == (0, 0), "no delay-loaded imports")

    print("%d checks failed" % len(failures) if failures else "all checks hold")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
