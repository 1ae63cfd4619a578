#!/usr/bin/env bash
# docs/tune-language.md's table of the built-in tunes, the range of their clicks it quotes, and
# the figures it gives for its example tune are what review.sh measures of them as they are now:
# a tune changed without its figures refreshed fails here, naming those that differ.
# usage: table_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1 build_dir=$2
document=$source_dir/docs/tune-language.md
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
BUILD=$build_dir "$source_dir/tools/tune-report/review.sh" "$scratch/review" >"$scratch/report.txt"

# The first Markdown table with a "tune" column in FILE, as "tune<TAB>column<TAB>value" lines.
cells() {
    awk -F'|' '
        function trim(s) { gsub(/^ +| +$/, "", s); return s }
        !on && /^\| tune \|/ { on = 1; for (i = 2; i < NF; ++i) name[i] = trim($i); next }
        on && /^\|---/ { next }
        on && /^\|/ { for (i = 3; i < NF; ++i) printf "%s\t%s\t%s\n", trim($2), name[i], trim($i); next }
        on { exit }' "$1"
}
cells "$document" >"$scratch/documented"
cells "$scratch/report.txt" >"$scratch/measured"
[ -s "$scratch/documented" ] || { echo "no table of the tunes in $document"; exit 1; }

failed=0
awk -F'\t' 'NR == FNR { measured[$1 "\t" $2] = $3; next }
    !(($1 "\t" $2) in measured) { print "the report has no " $2 " for " $1; bad = 1; next }
    measured[$1 "\t" $2] != $3 { print $1 ", " $2 ": the document says " $3 ", review.sh measures " measured[$1 "\t" $2]; bad = 1 }
    END { exit bad }' "$scratch/measured" "$scratch/documented" || failed=1

range=$(awk -F'\t' '$2 == "clicks a minute" { v = $3 + 0; if (n++ == 0 || v < lo) lo = v; if (v > hi) hi = v }
    END { printf "(the nine: %.1f to %.1f)", lo, hi }' "$scratch/measured")
tr '\n' ' ' <"$document" | tr -s ' ' | grep -qF "$range" ||
    { echo "the document does not give the clicks of the nine as review.sh measures them: $range"; failed=1; }
# The example: the first code block after "## A whole tune", and the sentence before it.
awk '/^## A whole tune/ { on = 1 } on && /^```$/ && open { exit } on && open { print } on && /^```$/ { open = 1 }' \
    "$document" >"$scratch/example.tune"
BUILD=$build_dir "$source_dir/tools/tune-report/review.sh" "$scratch/example" "$scratch/example.tune" >"$scratch/example.txt"
measure() { sed -n "s/^ *$1  *\([^ ]*\).*/\1/p" "$scratch/example.txt" | head -1 | sed 's/^-/−/'; }
sentence=$(sed -n '/^## A whole tune/,/^```/p' "$document" | tr '\n' ' ' | tr -s ' ')
clicks=$(measure 'clicks a minute')
[ "$clicks" = 0.0 ] && clicks="has no clicks" || clicks="$clicks clicks a minute"
for phrase in "at $(measure 'integrated loudness') LUFS" "peaks at $(measure peak) dBFS" "$clicks" \
    "kick ends at $(measure 'kick end pitch *kick') Hz" "snare has $(measure 'snare crack ([^)]*) *snare') %" \
    "hat $(measure 'hat thump ([^)]*) *hat') % of its energy"; do
    grep -qF -- "$phrase" <<<"$sentence" ||
        { echo "the example tune's figures in the document lack what review.sh measures: '$phrase'"; failed=1; }
done
[ "$failed" = 0 ] || echo "refresh docs/tune-language.md from: tools/tune-report/review.sh"
exit $failed
