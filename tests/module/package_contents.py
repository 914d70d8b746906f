"""The release package as cpack makes it from the 64-bit build: a zip named after the version
that holds exactly x86/, x64/ and arm64/WispMarbleCloud.8bf (the built files, byte for byte, each
of its own architecture) and INSTALL.txt, which names the three, the version and the maker's
notice of the resources.

Usage: python3 package_contents.py CPACK CPACK_CONFIG VERSION X86_8BF X64_8BF ARM64_8BF COPYRIGHT
"""
import os
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from module_image import Image  # noqa: E402


def machine(data):
    return Image(data).machine


def main():
    if len(sys.argv) != 8:
        print(__doc__.strip())
        return 2
    cpack, config, version, x86, x64, arm64, copyright_notice = sys.argv[1:]
    failures = []

    def check(condition, what):
        print(("ok:   " if condition else "FAIL: ") + what)
        if not condition:
            failures.append(what)

    with tempfile.TemporaryDirectory() as out:
        run = subprocess.run([cpack, "--config", config, "-B", out], capture_output=True, text=True)
        check(run.returncode == 0, "cpack ran (%s)" % run.stderr.strip()[-300:])
        name = "WispMarbleCloud-%s-windows.zip" % version
        path = os.path.join(out, name)
        check(os.path.exists(path), "%s made (%s)" % (name, sorted(os.listdir(out))))
        if not os.path.exists(path):
            return 1
        with zipfile.ZipFile(path) as z:
            files = sorted(n for n in z.namelist() if not n.endswith("/"))
            check(files == ["INSTALL.txt", "arm64/WispMarbleCloud.8bf", "x64/WispMarbleCloud.8bf",
                            "x86/WispMarbleCloud.8bf"],
                  "holds exactly INSTALL.txt, the arm64/, x64/ and x86/ modules: %s" % files)
            for inside, built, kind in (("x86/WispMarbleCloud.8bf", x86, 0x014C), ("x64/WispMarbleCloud.8bf", x64, 0x8664),
                                        ("arm64/WispMarbleCloud.8bf", arm64, 0xAA64)):
                if inside not in files:
                    continue
                data = z.read(inside)
                with open(built, "rb") as f:
                    check(data == f.read(), "%s is %s byte for byte" % (inside, built))
                check(machine(data) == kind, "%s is machine 0x%04X" % (inside, machine(data)))
            text = z.read("INSTALL.txt").decode("ascii") if "INSTALL.txt" in files else ""
            for part in ("x64/WispMarbleCloud.8bf", "x86/WispMarbleCloud.8bf", "arm64/WispMarbleCloud.8bf", "64-bit",
                         "32-bit", "ARM64", "Plug-ins", "setup.exe",
                         "Filter > VelmorPlug > WispMarbleCloud...", version, copyright_notice):
                check(part in text, "INSTALL.txt names %r" % part)
            check("@" not in text, "INSTALL.txt has no placeholder left")
            check("licen" not in text.lower(), "INSTALL.txt names no licence")

    print("%d checks failed" % len(failures) if failures else "all checks hold")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
