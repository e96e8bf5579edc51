#!/usr/bin/env bash
# Includes point only down the layers, from the top to the bottom:
#   app -> bench -> effects -> raster -> geometry -> text -> platform -> profile
# A file in one of these folders may include headers of its own folder and of the folders
# after it, never of one before it; every quoted include names its folder ("raster/tables.h").
# The programs (programs/NAME: the companion command, the report, the launchers) and the data
# converters (converters/NAME) stand above all of them: each may include the layers and its own
# folder ("programs/benchcli/commands/cli.h"), never another program's or converter's. The tests,
# benchmarks and fuzz targets stand above everything and are not checked.
# Inside the companion command (programs/benchcli) the folders of its jobs are layers too:
#   commands -> files -> measure -> device -> text
# the commands use everything below them, the files record what the measuring found, the
# measuring reads the device, and the text helpers stand under all of them.
# Usage: check_includes.sh SOURCE_DIR
# Prints every include that breaks the order and exits 1 if there is one.
set -u
ROOT=$1
LAYERS=(app bench effects raster geometry text platform profile)

position() {  # name, then the ordered names -> the name's position among them, or nothing
    local name=$1 i=0 each
    shift
    for each in "$@"; do
        if [ "$each" = "$name" ]; then
            echo "$i"
            return
        fi
        i=$((i + 1))
    done
}
rank() { position "$1" "${LAYERS[@]}"; }

includes_of() {  # file -> "line:header" for each quoted include
    grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$1" | sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/'
}

failures=0

# The folders NAMES under ROOT/PREFIX as layers in that order: each file's includes that begin
# with PREFIX name one of them (a KIND folder), never one before its own. With no PREFIX every
# include is of a layer.
check_order() {  # PREFIX KIND NAMES...
    local prefix=$1 kind=$2 name own file relative line header inner folder target
    shift 2
    for name in "$@"; do
        [ -d "$ROOT/$prefix$name" ] || continue
        own=$(position "$name" "$@")
        while IFS= read -r file; do
            relative=${file#"$ROOT"/}
            while IFS=: read -r line header; do
                inner=${header#"$prefix"}
                [ -n "$header" ] && [ "$inner" != "$header" -o -z "$prefix" ] || continue
                folder=${inner%%/*}
                target=$(position "$folder" "$@")
                if [ "$folder" = "$inner" ] || [ -z "$target" ]; then
                    echo "$relative:$line: \"$header\" does not name a $kind folder"
                    failures=$((failures + 1))
                elif [ "$target" -lt "$own" ]; then
                    echo "$relative:$line: \"$header\" points up ($name is below $folder)"
                    failures=$((failures + 1))
                fi
            done < <(includes_of "$file")
        done < <(find "$ROOT/$prefix$name" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) | sort)
    done
}

check_order "" layer "${LAYERS[@]}"

# Each program and converter: includes of the layers and of its own folder only.
for top in programs converters; do
    [ -d "$ROOT/$top" ] || continue
    for folder in "$ROOT/$top"/*/; do
        own=${folder#"$ROOT"/}
        own=${own%/}
        while IFS= read -r file; do
            relative=${file#"$ROOT"/}
            while IFS=: read -r line header; do
                [ -n "$header" ] || continue
                first=${header%%/*}
                if [ "${header#"$own"/}" != "$header" ]; then
                    continue
                elif [ "$first" = "$header" ]; then
                    echo "$relative:$line: \"$header\" does not name a folder"
                    failures=$((failures + 1))
                elif [ -z "$(rank "$first")" ]; then
                    echo "$relative:$line: \"$header\" is neither a layer nor $own"
                    failures=$((failures + 1))
                fi
            done < <(includes_of "$file")
        done < <(find "$folder" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) | sort)
    done
done

# The companion's job folders, in the same way; none of its sources stands outside them.
BENCHCLI_GROUPS=(commands files measure device text)
if [ -d "$ROOT/programs/benchcli" ]; then
    check_order programs/benchcli/ job "${BENCHCLI_GROUPS[@]}"
    while IFS= read -r file; do
        relative=${file#"$ROOT"/programs/benchcli/}
        if [ -z "$(position "${relative%%/*}" "${BENCHCLI_GROUPS[@]}")" ] || [ "${relative%%/*}" = "$relative" ]; then
            echo "programs/benchcli/$relative: not in a job folder (${BENCHCLI_GROUPS[*]})"
            failures=$((failures + 1))
        fi
    done < <(find "$ROOT/programs/benchcli" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) | sort)
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures include(s) out of the layer order: ${LAYERS[*]}"
    exit 1
fi
echo "includes point down: programs, converters -> ${LAYERS[*]}; in programs/benchcli: ${BENCHCLI_GROUPS[*]}"
