#!/usr/bin/env bash
# check-layers.sh [root]: every #include "a/b.h" of the program's sources stays inside what
# its folder may use. The build refuses a forbidden include too (each library sees only the
# headers of what it links); this table says it in words, and names the file and the line.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"

core="platform/construction.h platform/errors.h platform/logging.h platform/seam.h platform/time/ platform/files/ platform/sound/"
gui="$core platform/dos/ platform/gui/"

# folder: the prefixes its sources may include (a prefix ending in / is a folder).
rules=(
  "platform: $core"
  "platform/time: $core"
  "platform/files: $core"
  "platform/sound: $core"
  "platform/dos: $core platform/dos/"
  "platform/dde: $core platform/dde/"
  "platform/audio: $core platform/audio/"
  "platform/mmsystem: $core platform/audio/pulseout.h platform/mmsystem/"
  "platform/gui: $gui"
  "platform/progman: $core platform/dos/ platform/dde/ platform/progman/"
  "platform/winhelp: $gui platform/winhelp/"
  "timing: $core platform/mmsystem/mmsystem.h timing/"
  "display: $gui display/"
  "dialogs: $gui platform/mmsystem/mmsystem.h timing/ dialogs/"
  "mainwin: $gui platform/audio/ platform/mmsystem/mmsystem.h timing/ display/ dialogs/ mainwin/"
  "installer: $gui platform/dde/ installer/"
)

allowed() {
  local included="$1" prefix
  shift
  for prefix in "$@"; do
    if [[ "$prefix" == */ ]]; then
      [[ "$included" == "$prefix"* ]] && return 0
    else
      [[ "$included" == "$prefix" ]] && return 0
    fi
  done
  return 1
}

status=0
for rule in "${rules[@]}"; do
  folder="${rule%%:*}"
  read -r -a prefixes <<<"${rule#*:}"
  [[ -d "$root/$folder" ]] || continue
  # Only the folder's own files: a subfolder has its own rule.
  while IFS= read -r -d '' file; do
    line=0
    while IFS= read -r text; do
      line=$((line + 1))
      [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+/[^\"]+)\" ]] || continue
      included="${BASH_REMATCH[1]}"
      if ! allowed "$included" "${prefixes[@]}"; then
        echo "${file#"$root"/}:$line: $folder/ may not include \"$included\"" >&2
        status=1
      fi
    done <"$file"
  done < <(find "$root/$folder" -maxdepth 1 -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -print0)
done

# A folder of the program with no rule would escape the check.
shopt -s nullglob
while IFS= read -r -d '' dir; do
  folder="${dir#"$root"/}"
  sources=("$dir"/*.h "$dir"/*.cpp "$dir"/*.c)
  ((${#sources[@]})) || continue
  known=0
  for rule in "${rules[@]}"; do
    [[ "${rule%%:*}" == "$folder" ]] && known=1
  done
  if ((!known)); then
    echo "$folder/: no rule says what it may include" >&2
    status=1
  fi
done < <(find "$root/platform" "$root/timing" "$root/display" "$root/dialogs" "$root/mainwin" \
  "$root/installer" -type d -print0 2>/dev/null)

exit $status
