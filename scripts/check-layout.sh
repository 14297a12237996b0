#!/bin/bash
# The layout's two promises, checked:
#  1. Includes between source folders run one way. Prints every edge
#     "from -> to" (a folder that includes a header of another folder) and
#     fails when the edges make a cycle.
#  2. With a build folder given, the scope's and the settings record's test
#     programs link neither libmnl nor libxcb (readelf -d).
#  3. Every source folder has its row in the README's layout table.
# Usage: scripts/check-layout.sh [build-folder]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"

# Source folders: every folder holding C++ sources, except tests, benchmarks,
# fuzz targets and build trees.
mapfile -t files < <(find . \( -path './build*' -o -path ./out -o -path ./tests -o -path ./bench \
                              -o -path ./fuzz -o -path ./.git \) -prune \
                            -o -type f \( -name '*.cpp' -o -name '*.h' \) -print | sed 's#^\./##' | sort)

declare -A home # header name -> folder that holds it
for f in "${files[@]}"; do
    [[ $f == *.h ]] || continue
    name=${f##*/}
    if [[ -n ${home[$name]:-} ]]; then
        echo "check-layout: $name is in both ${home[$name]}/ and ${f%/*}/" >&2
        exit 1
    fi
    home[$name]=${f%/*}
done

edges=$(for f in "${files[@]}"; do
    from=${f%/*}
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$f" |
        while read -r inc; do
            to=${home[${inc##*/}]:-}
            if [[ -n $to && $to != "$from" ]]; then
                echo "$from $to"
            fi
        done
done | sort -u)

echo "Include edges between folders (from -> to):"
echo "$edges" | awk 'NF { printf "  %s -> %s\n", $1, $2 }'

# tsort names the folders of a loop on standard error and fails.
if ! loops=$(echo "$edges" | tsort 2>&1 >/dev/null) || [[ -n $loops ]]; then
    echo "check-layout: the includes between folders make a cycle:" >&2
    echo "$loops" >&2
    exit 1
fi
echo "No cycle."

missing=0
for folder in $(printf '%s\n' "${files[@]%/*}" | sort -u); do
    if ! grep -q "^| \`$folder/\` |" README.md; then
        echo "check-layout: $folder/ has no row in the README's layout table" >&2
        missing=1
    fi
done
[[ $missing == 0 ]] || exit 1
echo "Every source folder is in the README's layout table."

if [[ $# -ge 1 ]]; then
    build=$1
    status=0
    for program in scope_model_test scope_paint_test scope_timer_test settings_store_test \
                   settings_places_test; do
        path=$(find "$build" -type f -name "$program" -perm -u+x | head -n 1)
        if [[ -z $path ]]; then
            echo "check-layout: $program not found in $build" >&2
            status=1
            continue
        fi
        needed=$(readelf -d "$path" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
        if grep -E '^lib(mnl|xcb)[.-]' <<<"$needed"; then
            echo "check-layout: $program links libmnl or libxcb" >&2
            status=1
        else
            echo "$program: neither libmnl nor libxcb"
        fi
    done
    exit $status
fi
