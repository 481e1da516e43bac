#!/usr/bin/env bash
# Compiles the project's own sources (library, tests, benchmarks) for aarch64
# with the flags of a configured build, twice: with Debian's cross GCC (what
# ARM Linux builds with) and with Clang (what Apple Silicon builds with; it
# finds the cross toolchain's headers by itself). The objects are thrown away
# (unoptimised, and through ccache, so an unchanged source costs nothing the
# next time). This keeps an unguarded intrinsic, an x86-only attribute or
# code only one of the two compilers accepts from landing.
#   scripts/check-aarch64.sh [build folder with compile_commands.json]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${RESONIDA_BUILD_DIR:-$root/build}}"
. "$root/scripts/compiler-cache.sh"
gcc_cross="${RESONIDA_AARCH64_CXX:-aarch64-linux-gnu-g++}"
clang_cross="${RESONIDA_AARCH64_CLANG:-clang++ --target=aarch64-linux-gnu}"

launcher="$(command -v ccache || true)"
objects="$(mktemp -d)"
trap 'rm -rf "$objects"' EXIT

python3 - "$root" "$build/compile_commands.json" "${RESONIDA_JOBS:-$(nproc)}" "$objects" "$launcher" \
    "$gcc_cross" "$clang_cross" <<'PY'
import json, os, shlex, subprocess, sys
from concurrent.futures import ThreadPoolExecutor

root, database, jobs, objects, launcher = sys.argv[1:6]
compilers = [shlex.split(c) for c in sys.argv[6:]]
jobs = int(jobs)
own = [os.path.join(root, d) + os.sep for d in ("parameters", "dsp", "processor", "editor", "tests", "bench")]

def cross(compiler, entry, name):
    args = shlex.split(entry["command"])
    out = ([launcher] if launcher else []) + compiler
    skip = False
    for a in args[1:]:
        if skip:
            skip = False
        elif a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif a in ("-c", "-MD", "-MMD") or a.startswith(("-march", "-m64", "-O", "-g", "-flto")):
            pass
        else:
            out.append(a)
    # Libraries' headers (FFTW, GoogleTest, lilv) live in the host's include
    # folder, searched after the cross compiler's own.
    out += ["-idirafter", "/usr/include", "-O0", "-g0", "-c", "-o", os.path.join(objects, name)]
    return out, entry["directory"]

entries = {}
for e in json.load(open(database)):
    path = os.path.realpath(os.path.join(e["directory"], e["file"]))
    if any(path.startswith(d) for d in own):
        entries[path] = e  # one compile per source, whichever target it is in

def run(job):
    c, index, path = job
    command, directory = cross(compilers[c], entries[path], f"{c}-{index}.o")
    done = subprocess.run(command, cwd=directory, capture_output=True, text=True)
    return c, path, done.returncode, done.stderr

jobs_list = [(c, index, path) for c in range(len(compilers)) for index, path in enumerate(sorted(entries))]
failures = [0] * len(compilers)
with ThreadPoolExecutor(max_workers=jobs) as pool:
    for c, path, code, errors in pool.map(run, jobs_list):
        if code != 0:
            failures[c] += 1
            print(f"FAILED for aarch64 with {compilers[c][0]}: {os.path.relpath(path, root)}\n{errors}", file=sys.stderr)
for c, compiler in enumerate(compilers):
    print(f"aarch64 ({' '.join(compiler)}): {len(entries) - failures[c]} of {len(entries)} sources compile")
sys.exit(1 if any(failures) or not entries else 0)
PY
