#!/usr/bin/env bash
# Every folder of the README's layout table includes only its own headers and
# those its "Includes from" cell allows: whole folders (`engine/`) or single
# files (`plugin/clap_abi.h`). A row reading "any" is not checked.
set -euo pipefail
cd "$(dirname "$0")/.."

failed=0
while IFS='|' read -r _ folderCell allowedCell _; do
  folder=$(tr -d ' `' <<<"$folderCell")
  allowed=$(tr -d '`,' <<<"$allowedCell")
  [[ $allowed =~ ^\ *any\ *$ ]] && continue
  while IFS= read -r hit; do
    file=${hit%%:*}
    target=${hit#*#include \"}
    target=${target%\"*}
    ok=0
    for prefix in "$folder" $allowed; do
      if [[ $prefix == */ ]]; then
        [[ $target == "$prefix"* ]] && ok=1
      else
        [[ $target == "$prefix" ]] && ok=1
      fi
    done
    if ((!ok)); then
      echo "$file includes $target, which its row in README.md does not allow" >&2
      failed=1
    fi
  done < <(grep -rE --include='*.h' --include='*.cpp' --include='*.c' --include='*.mm' \
             '^#include "[^"]+/' "$folder" || true)
done < <(sed -n '/^## Layout$/,/^## [^L]/p' README.md | grep -E '^\| `[a-z0-9_]+/` \|')
exit "$failed"
