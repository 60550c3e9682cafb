#!/usr/bin/env bash
# planted.sh <check-layers.sh>: the rule table refuses each planted include and passes the
# allowed ones, in a tree of its own.
set -uo pipefail
check="$1"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0

# plant <file> <include> <expected message, empty when allowed>
plant() {
  local file="$1" include="$2" expected="$3" out rc
  rm -rf "${tree:?}"/*
  mkdir -p "$tree/$(dirname "$file")"
  printf '#pragma once\n#include <QString>\n  #  include "%s"\n' "$include" >"$tree/$file"
  out=$(bash "$check" "$tree" 2>&1)
  rc=$?
  if [[ -z "$expected" ]]; then
    if ((rc != 0)); then
      echo "FAIL: $file including $include was refused: $out"
      failures=$((failures + 1))
    fi
  elif ((rc == 0)) || [[ "$out" != *"$expected"* ]]; then
    echo "FAIL: $file including $include: rc=$rc, said \"$out\", expected \"$expected\""
    failures=$((failures + 1))
  fi
}

plant timing/planted.cpp installer/fichiers.h \
  'timing/planted.cpp:3: timing/ may not include "installer/fichiers.h"'
plant timing/planted.h platform/gui/msgdlg.h 'timing/ may not include "platform/gui/msgdlg.h"'
plant timing/planted.cpp platform/mmsystem/wavfile.h 'may not include "platform/mmsystem/wavfile.h"'
plant dialogs/planted.cpp mainwin/sdimain.h 'dialogs/ may not include "mainwin/sdimain.h"'
plant installer/planted.cpp timing/uchrono1.h 'installer/ may not include "timing/uchrono1.h"'
plant platform/files/planted.cpp platform/dos/drives.h 'platform/files/ may not include'
# A prefix is a folder, not the start of a name.
plant platform/time/planted.cpp platform/timezone/x.h 'may not include "platform/timezone/x.h"'
plant platform/newpart/planted.cpp platform/time/clock.h 'platform/newpart/: no rule'
plant timing/planted.cpp platform/time/clock.h ''
plant timing/planted.cpp platform/mmsystem/mmsystem.h ''
plant mainwin/planted.cpp dialogs/reveil.h ''
plant installer/planted.c platform/dde/ddeclient.h ''

if ((failures)); then
  echo "$failures planted case(s) wrong"
  exit 1
fi
echo "planted includes: all judged as expected"
