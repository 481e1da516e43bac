# Sourced by every script that compiles (build.sh, unit-tests.sh,
# check-aarch64.sh, fuzz-state.sh): a developer's builds and CI's go through
# one compiler cache, so the CI run after a session finds the session's
# objects instead of compiling everything again. Expects $root, the project
# folder. Settings already in the environment win.

# Root (CI, and a session's machine) shares a cache outside any clone; anyone
# else keeps one in their own cache folder.
if [ -z "${CCACHE_DIR:-}" ]; then
    for dir in /var/cache/resonida-ccache "${XDG_CACHE_HOME:-$HOME/.cache}/resonida-ccache"; do
        if mkdir -p "$dir" 2>/dev/null && [ -w "$dir" ]; then
            export CCACHE_DIR="$dir"
            break
        fi
    done
fi
# Everything CI builds (Release, the two sanitizer builds, the portable one
# and the two aarch64 checks) takes about 150 MB of it, compressed.
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# Paths inside the clone are cached relative to it, so a new clone still hits.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
# The sanitizer and fuzzing builds carry debug info, which would otherwise put
# the build folder into every cache key and miss on each new clone.
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
