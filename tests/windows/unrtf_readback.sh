#!/bin/sh
# unrtf_readback.sh <rtf file> <text> <#rrggbb>: the host's RTF reader (unrtf --html) finds a
# line holding the text, shown in the colour. Prints the lines it read when it finds none.
set -eu
file=$1 text=$2 colour=$3
if ! command -v unrtf >/dev/null 2>&1; then
  echo "unrtf is needed (Debian package unrtf)" >&2
  exit 1
fi
if [ ! -s "$file" ]; then
  echo "no saved page at $file" >&2
  exit 1
fi
# unrtf ends each paragraph with <br> and opens <font color="#rrggbb"> where the colour changes.
lines=$(unrtf --html "$file" 2>/dev/null | awk '
  BEGIN { RS = "<br>"; colour = "#000000" }
  {
    rest = $0; line = ""
    while (match(rest, /<[^>]*>/)) {
      line = line substr(rest, 1, RSTART - 1)
      tag = substr(rest, RSTART, RLENGTH)
      if (tag ~ /^<font color="#/) colour = substr(tag, 14, 7)
      rest = substr(rest, RSTART + RLENGTH)
    }
    line = line rest
    gsub(/\n/, "", line)
    if (line != "") print colour " " line
  }')
if printf '%s\n' "$lines" | grep "^$colour " | grep -qF -- "$text"; then
  echo "unrtf reads \"$text\" in $colour"
  exit 0
fi
echo "unrtf does not read \"$text\" in $colour in $file; it reads:" >&2
printf '%s\n' "$lines" >&2
exit 1
