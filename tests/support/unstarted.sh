#!/usr/bin/env bash
# A private server whose tool is missing skips its tests; one whose tool is there and does
# not start fails them. Each test program is run with its tool taken away (an empty PATH),
# then with a stand-in on PATH that exits at once.
#
# usage: unstarted.sh <tool> <test program> [<tool> <test program>...]
set -u
work=$(mktemp -d "${TMPDIR:-/tmp}/tocalis-unstarted.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/broken" "$work/empty"
problems=0
while [ $# -ge 2 ]; do
  tool=$1 program=$2
  shift 2
  printf '#!/bin/sh\nexit 1\n' > "$work/broken/$tool"
  chmod +x "$work/broken/$tool"

  out=$(PATH="$work/empty" "$program" 2>&1)
  rc=$?
  if [ "$rc" != 0 ] || ! grep -q '^SKIP' <<<"$out"; then
    echo "FAIL: $(basename "$program") without $tool: exit $rc, expected a skip"
    echo "$out" | tail -n 5
    problems=$((problems + 1))
  else
    echo "ok: $(basename "$program") without $tool skips"
  fi

  out=$(PATH="$work/broken:$PATH" "$program" 2>&1)
  rc=$?
  if [ "$rc" = 0 ]; then
    echo "FAIL: $(basename "$program") with a $tool that does not start passed"
    echo "$out" | tail -n 5
    problems=$((problems + 1))
  else
    echo "ok: $(basename "$program") with a $tool that does not start fails (exit $rc)"
  fi
  rm -f "$work/broken/$tool"
done
[ "$problems" = 0 ]
