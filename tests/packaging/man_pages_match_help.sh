#!/bin/sh
# The man pages say what the programs' --help says: every option of UKeyTool --help is in
# UKeyTool(1) and no other; every ukeysim command has its section, with the fixed sections.
# Usage: man_pages_match_help.sh UKEYTOOL UKEYTOOL_MAN UKEYSIM UKEYSIM_MAN
set -eu
tool=$1 tool_man=$2 sim=$3 sim_man=$4
status=0
fail() { echo "FAIL: $*"; status=1; }

help_options=$("$tool" --help | sed -n 's/^  \(-[a-z]\), \(--[a-z-]*\).*/\1 \2/p' | tr ' ' '\n' | sort)
man_options=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$tool_man" | grep '^\.BR \\-[a-z] ", "' |
    sed 's/\\-/-/g; s/^\.BR //; s/ ", " / /; s/^\(-[a-z] --[a-z-]*\).*/\1/' | tr ' ' '\n' | sort)
[ -n "$help_options" ] || fail "UKeyTool --help lists no option"
[ "$help_options" = "$man_options" ] ||
    fail "UKeyTool --help lists [$help_options], its man page [$man_options]"

for command in $("$sim" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p'); do
    grep -q "^\.SS $command\$" "$sim_man" || fail "ukeysim(1) has no section for $command"
done
# An option that takes a value names it in its tag, as --help does.
grep -q '^\.BR \\-m ", " \\-\\-module " \\fIFILE\\fR"$' "$tool_man" ||
    fail "UKeyTool(1) does not tag --module with FILE"
# The synopsis is said once, not again at the head of the description.
! grep -q '^Usage: ukeysim \[\\-\\-store DIR\] COMMAND' "$sim_man" || fail "ukeysim(1) repeats its synopsis"
for section in ENVIRONMENT FILES WARNING "SEE ALSO"; do
    grep -q "^\.SH $section" "$sim_man" || fail "ukeysim(1) has no $section"
done
for variable in UKEYSIM_HOME UKEYSIM_ALLOW_SHARED_STORE UKEYSIM_PBKDF2_ITERATIONS; do
    grep -q "^\.B $variable" "$sim_man" || fail "ukeysim(1) does not describe $variable"
done
exit $status
