#!/bin/sh
# Prints TEMPLATE with each @WORD@ replaced by its VALUE as it is, whatever characters it
# holds (through the environment: awk -v would read backslashes as escapes): how the
# source packages' templates under packaging/ are filled in with the project's facts. A
# word left unfilled is an error.
#
#   sh packaging/fill_template.sh TEMPLATE WORD=VALUE...
set -eu

template=$1
shift
words=""
for pair in "$@"; do
    words="$words ${pair%%=*}"
done
env "$@" awk -v words="$words" '
    BEGIN { count = split(words, word, " ") }
    {
        for (i = 1; i <= count; ++i) {
            while ((at = index($0, "@" word[i] "@")) > 0) {
                $0 = substr($0, 1, at - 1) ENVIRON[word[i]] substr($0, at + length(word[i]) + 2)
            }
        }
        # A word that none of the values given fills is a mistake in the template.
        if (match($0, /@[a-z_]+@/)) {
            print FILENAME ":" NR ": " substr($0, RSTART, RLENGTH) " left unfilled" > "/dev/stderr"
            unfilled = 1
        }
        print
    }
    END { exit unfilled }' "$template"
