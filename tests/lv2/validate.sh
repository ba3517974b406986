#!/usr/bin/env bash
# lv2_validate (Debian's lv2-dev) on every description file of a bundle: it
# checks them, with the LV2 specifications, through sord_validate (sordi), which
# prints each problem as "error: ..." or "warning: ...". No error may be left.
# Usage: validate.sh BUNDLE
set -euo pipefail
bundle="${1%/}"
command -v lv2_validate >/dev/null && command -v sord_validate >/dev/null \
  || { echo "lv2_validate or sord_validate is missing: run tools/setup.sh" >&2; exit 1; }
out="$(lv2_validate "$bundle"/*.ttl 2>&1 || true)"
errors="$(grep -c 'error:' <<<"$out" || true)"
warnings="$(grep -c 'warning:' <<<"$out" || true)"
grep 'error:\|warning:' <<<"$out" | head -n 40 || true
echo "lv2_validate: $errors error(s), $warnings warning(s) in $(ls "$bundle"/*.ttl | wc -l) files"
[ "$errors" -eq 0 ]
