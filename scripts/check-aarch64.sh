#!/usr/bin/env bash
# Compiles the project's own sources (library, tests, benchmarks) for aarch64
# with Debian's cross compiler and the flags of a configured build, into
# objects that are thrown away (unoptimised, and through ccache when it is
# there, so an unchanged source costs nothing the next time). Apple Silicon
# and ARM Linux machines run the code beside the x86 paths; this keeps an
# unguarded intrinsic or x86-only attribute from landing.
#   scripts/check-aarch64.sh [build folder with compile_commands.json]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${RESONIDA_BUILD_DIR:-$root/build}}"
compiler="${RESONIDA_AARCH64_CXX:-aarch64-linux-gnu-g++}"

launcher="$(command -v ccache || true)"
objects="$(mktemp -d)"
trap 'rm -rf "$objects"' EXIT

python3 - "$root" "$build/compile_commands.json" "$compiler" "${RESONIDA_JOBS:-$(nproc)}" "$objects" "$launcher" <<'PY'
import json, os, shlex, subprocess, sys
from concurrent.futures import ThreadPoolExecutor

root, database, compiler, jobs, objects, launcher = sys.argv[1:7]
jobs = int(jobs)
own = [os.path.join(root, d) + os.sep for d in ("parameters", "dsp", "processor", "editor", "tests", "bench")]

def cross(entry, index):
    args = shlex.split(entry["command"])
    out = ([launcher] if launcher else []) + [compiler]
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
    out += ["-idirafter", "/usr/include", "-O0", "-g0", "-c", "-o", os.path.join(objects, f"{index}.o")]
    return out, entry["directory"]

entries = {}
for e in json.load(open(database)):
    path = os.path.realpath(os.path.join(e["directory"], e["file"]))
    if any(path.startswith(d) for d in own):
        entries[path] = e  # one compile per source, whichever target it is in

def run(indexed):
    index, path = indexed
    command, directory = cross(entries[path], index)
    done = subprocess.run(command, cwd=directory, capture_output=True, text=True)
    return path, done.returncode, done.stderr

failures = 0
with ThreadPoolExecutor(max_workers=jobs) as pool:
    for path, code, errors in pool.map(run, enumerate(sorted(entries))):
        if code != 0:
            failures += 1
            print(f"FAILED for aarch64: {os.path.relpath(path, root)}\n{errors}", file=sys.stderr)
print(f"aarch64: {len(entries) - failures} of {len(entries)} sources compile")
sys.exit(1 if failures or not entries else 0)
PY
