#!/usr/bin/env bash
# Fails when a function in the given objects or libraries uses 256- or 512-bit registers and can
# return (or jump out to another function) without vzeroupper or vzeroall on the way: the dirty
# upper register state would slow every SSE instruction that runs after it.
# Usage: scripts/check-vzeroupper.sh [--objdump PROGRAM] FILE...
set -euo pipefail

objdump=objdump
if [[ ${1:-} == --objdump ]]; then
    objdump=$2
    shift 2
fi
if [[ $# -eq 0 ]]; then
    echo "usage: $0 [--objdump PROGRAM] FILE..." >&2
    exit 2
fi

"$objdump" -dr --no-show-raw-insn "$@" | awk -v noreturn='^(__asan_report_|__stack_chk_fail|abort-|__cxa_throw|__cxa_rethrow|_Unwind_Resume|_ZSt[0-9]+__throw_|_ZSt9terminatev)' '
function check(    i, changed, d, t, found) {
    if (count == 0 || !wide)
        return
    # dirty[i]: the upper state may be dirty on entry to instruction i (a forward data flow).
    for (i = 1; i <= count; ++i)
        dirty[i] = 0
    do {
        changed = 0
        for (i = 1; i <= count; ++i) {
            d = dirty[i]
            if (op[i] ~ /^vzero(upper|all)$/)
                d = 0
            else if (text[i] ~ /%[yz]mm/)
                d = 1
            if (!d)
                continue
            if (op[i] == "ret" || outside[i])
                continue
            if (op[i] == "jmp" && target[i] ~ /^\*/) {
                # An indirect jump within the function: it may reach anything.
                for (t = 1; t <= count; ++t)
                    if (!dirty[t]) { dirty[t] = 1; changed = 1 }
            }
            if (op[i] ~ /^j/ && target[i] in at) {
                t = at[target[i]]
                if (!dirty[t]) { dirty[t] = 1; changed = 1 }
            }
            if (op[i] != "jmp" && !ends[i] && i < count && !dirty[i + 1]) {
                dirty[i + 1] = 1
                changed = 1
            }
        }
    } while (changed)
    found = 0
    for (i = 1; i <= count; ++i) {
        if (!dirty[i] || !(op[i] == "ret" || (op[i] == "jmp" && outside[i])))
            continue
        if (!found)
            printf "%s: leaves the upper register state dirty\n", name
        printf "    at %s: %s\n", addr[i], text[i]
        found = 1
        failures++
    }
}
/^[0-9a-f]+ <.*>:$/ {
    check()
    name = $2
    gsub(/^<|>:$/, "", name)
    count = 0
    wide = 0
    delete at
    next
}
/^[ \t]+[0-9a-f]+: R_X86_64/ {
    # A relocated jump leaves the function (a tail call); a call to one of these never returns.
    if (count > 0 && op[count] ~ /^j/)
        outside[count] = 1
    if (count > 0 && op[count] == "call" && $3 ~ noreturn)
        ends[count] = 1
    next
}
/^[ \t]+[0-9a-f]+:\t/ {
    line = $0
    sub(/^[ \t]+/, "", line)
    split(line, part, ":\t")
    ++count
    addr[count] = part[1]
    text[count] = part[2]
    at[part[1]] = count
    split(part[2], word, /[ \t]+/)
    op[count] = word[1]
    if (word[1] ~ /^(rep|repz|notrack|bnd)$/)
        op[count] = word[2]
    target[count] = word[2]
    outside[count] = 0
    ends[count] = 0
    if (part[2] ~ /%[yz]mm/)
        wide = 1
    next
}
END {
    check()
    if (failures) {
        printf "%d exit(s) with dirty upper register state\n", failures
        exit 1
    }
}
'
