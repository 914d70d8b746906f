"""The built module's code has no fused multiply-add: every build rounds a*b+c as a multiply and
an add, so that all of them give the same bytes. Its noise kernels are vector code of the
architecture (SSE2 or AVX2 on x86, NEON on ARM64), which the count of vector multiplies shows.

Usage: python3 module_fused.py PATH_TO_8BF x86|x64|arm64
"""
import re
import shutil
import subprocess
import sys

# x86: FMA3 and FMA4 (vfmadd231pd, vfmaddpd, vfnmsub...); ARM64: scalar and vector (fmadd, fmla, ...).
FUSED = {
    "x86": re.compile(r"\bvf(n)?m(add|sub)(sub|add)?\w*\b"),
    "arm64": re.compile(r"\bf(n)?m(add|sub|la|ls)\b"),
}
# Packed double multiplies: mulpd / vmulpd (SSE2, AVX2), fmul vN.2d (NEON).
VECTOR_MULTIPLY = {
    "x86": re.compile(r"\bv?mulpd\b"),
    "arm64": re.compile(r"\bfmul\s+v\d+\.2d\b"),
}


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("x86", "x64", "arm64"):
        print(__doc__.strip())
        return 2
    family = "arm64" if sys.argv[2] == "arm64" else "x86"
    objdump = shutil.which("llvm-objdump-14") or shutil.which("llvm-objdump")
    if not objdump:
        print("FAIL: no llvm-objdump to disassemble the module with")
        return 1
    listing = subprocess.run([objdump, "-d", sys.argv[1]], capture_output=True, text=True, check=True).stdout
    instructions = [line.split("\t", 1)[-1] for line in listing.splitlines() if re.match(r"^\s*[0-9a-f]+:\s", line)]
    failures = []

    def check(condition, what):
        print(("ok:   " if condition else "FAIL: ") + what)
        if not condition:
            failures.append(what)

    check(len(instructions) > 1000, "disassembled %d instructions" % len(instructions))
    fused = [i.strip() for i in instructions if FUSED[family].search(i)]
    check(not fused, "no fused multiply-add (%d found: %s)" % (len(fused), "; ".join(fused[:5])))
    vector = sum(1 for i in instructions if VECTOR_MULTIPLY[family].search(i))
    check(vector >= 10, "vector double multiplies of the noise kernels: %d" % vector)
    print("%d checks failed" % len(failures) if failures else "all checks hold")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
