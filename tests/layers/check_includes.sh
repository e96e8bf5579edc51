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

rank() {  # folder -> its position in LAYERS, or nothing
    local i
    for i in "${!LAYERS[@]}"; do
        if [ "${LAYERS[$i]}" = "$1" ]; then
            echo "$i"
            return
        fi
    done
}

includes_of() {  # file -> "line:header" for each quoted include
    grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$1" | sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/'
}

failures=0
for layer in "${LAYERS[@]}"; do
    [ -d "$ROOT/$layer" ] || continue
    own=$(rank "$layer")
    while IFS= read -r file; do
        relative=${file#"$ROOT"/}
        while IFS=: read -r line header; do
            [ -n "$header" ] || continue
            folder=${header%%/*}
            target=$(rank "$folder")
            if [ "$folder" = "$header" ] || [ -z "$target" ]; then
                echo "$relative:$line: \"$header\" does not name a layer folder"
                failures=$((failures + 1))
            elif [ "$target" -lt "$own" ]; then
                echo "$relative:$line: \"$header\" points up ($layer is below $folder)"
                failures=$((failures + 1))
            fi
        done < <(includes_of "$file")
    done < <(find "$ROOT/$layer" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) | sort)
done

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

# The companion's job folders, in the same way.
BENCHCLI_GROUPS=(commands files measure device text)
group_rank() {
    local i
    for i in "${!BENCHCLI_GROUPS[@]}"; do
        if [ "${BENCHCLI_GROUPS[$i]}" = "$1" ]; then
            echo "$i"
            return
        fi
    done
}
if [ -d "$ROOT/programs/benchcli" ]; then
    while IFS= read -r file; do
        relative=${file#"$ROOT"/programs/benchcli/}
        group=${relative%%/*}
        own=$(group_rank "$group")
        if [ "$group" = "$relative" ] || [ -z "$own" ]; then
            echo "programs/benchcli/$relative: not in a job folder (${BENCHCLI_GROUPS[*]})"
            failures=$((failures + 1))
            continue
        fi
        while IFS=: read -r line header; do
            inner=${header#programs/benchcli/}
            [ "$inner" != "$header" ] || continue
            target=$(group_rank "${inner%%/*}")
            if [ "${inner%%/*}" = "$inner" ] || [ -z "$target" ]; then
                echo "programs/benchcli/$relative:$line: \"$header\" does not name a job folder"
                failures=$((failures + 1))
            elif [ "$target" -lt "$own" ]; then
                echo "programs/benchcli/$relative:$line: \"$header\" points up ($group is below ${inner%%/*})"
                failures=$((failures + 1))
            fi
        done < <(includes_of "$file")
    done < <(find "$ROOT/programs/benchcli" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) | sort)
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures include(s) out of the layer order: ${LAYERS[*]}"
    exit 1
fi
echo "includes point down: programs, converters -> ${LAYERS[*]}; in programs/benchcli: ${BENCHCLI_GROUPS[*]}"
