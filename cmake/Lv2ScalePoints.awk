# Rewrites the scale points of the enumerated parameters in the LV2
# description that the framework generates (dsp.ttl). The framework writes
# each item's value normalised to 0..1 while the parameter's minimum, maximum
# and default are plain values (0..n-1 for a choice), so a host offering the
# items would set nearly every choice to its first item. Item k of n is
# written as k / (n - 1) (to six digits); it becomes the plain value
# minimum + k * (maximum - minimum) / (n - 1). Statements are separated by
# blank lines; the others pass unchanged.

function number(name,    s) {
    if (!match($0, name " [-0-9.eE+]+"))
        return ""
    s = substr($0, RSTART + length(name) + 1, RLENGTH - length(name) - 1)
    return s + 0
}

BEGIN { RS = ""; ORS = "\n\n" }

/lv2:scalePoint/ {
    lo = number("lv2:minimum")
    hi = number("lv2:maximum")
    n = gsub(/rdf:value /, "&")
    if (lo != "" && hi != "" && n > 1) {
        out = ""
        rest = $0
        for (k = 0; match(rest, /rdf:value [-0-9.eE+]+/); ++k) {
            out = out substr(rest, 1, RSTART - 1) sprintf("rdf:value %.9g", lo + k * (hi - lo) / (n - 1))
            rest = substr(rest, RSTART + RLENGTH)
        }
        $0 = out rest
    }
}

{ print }
