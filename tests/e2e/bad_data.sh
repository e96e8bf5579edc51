#!/usr/bin/env bash
# Every kind of bad data file, tried on one program: each case writes draculf.bin and
# bunnybig.3do into a fresh directory, runs the program there and checks the outcome.
# A bad case must end with status 1, exactly one line on stderr that names the file and the
# problem, nothing on stdout and no sanitizer report; a good case must get past both loaders.
#
# Usage: bad_data.sh MODE PROGRAM DATA_DIR
#   MODE window   PROGRAM is bench_handheld or bench_desktop: run in the case's directory,
#                 SDL's dummy video driver (no window)
#   MODE cli      PROGRAM is benchcli_handheld or benchcli_desktop:
#                 "run --frames 1 --workers 1 --max-workers 1 --repeat 1 --min-seconds 0 --ignore-verify --data DIR" (a
#                 tiny model draws other pictures; one frame of each test, drawn once: the
#                 loaders are under test, not the timing)
#   DATA_DIR      the shipped data files, copied where a case keeps a file good
# Works with any build directory's programs (the sanitizer build's too).
set -u
MODE=$1
PROGRAM=$(realpath -- "$2")
DATA=$(realpath -- "$3")
case "$MODE" in window | cli) ;; *) echo "bad_data.sh: MODE must be window or cli" >&2; exit 2 ;; esac
[ -x "$PROGRAM" ] || { echo "bad_data.sh: no program $PROGRAM" >&2; exit 2; }
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/until_interrupted.sh"
WORK=$(mktemp -d)
trap 'chmod -R u+rwx "$WORK" 2>/dev/null; rm -rf "$WORK"' EXIT
# The unreadable cases run the program as an unprivileged user, who must reach the files.
chmod 755 "$WORK"
export SDL_VIDEODRIVER=dummy
TIMEOUT=120

# The cases. Columns: name | draculf.bin | bunnybig.3do | what stderr must say.
# A file column is one of
#   good                the shipped file
#   missing             no file
#   empty               a file of 0 bytes
#   dir                 a directory of that name
#   unreadable          the shipped file with mode 000 (read by an unprivileged user)
#   fifo                a named pipe that no one writes to
#   socket              a Unix socket that no one listens on
#   link TARGET         a symbolic link to TARGET ("shipped": the shipped file)
#   texture W H [cut=N] [extra=N]
#                       a W x H texture; cut=N keeps its first N bytes, extra=N appends N bytes
#   model [KEY=VALUE]...
#                       a tiny model: 3 vertices, 3 edges (0-1, 1-2, 2-0), 1 face (0, 1, 2),
#                       84 bytes. counts=NV,NE,NF rewrites the header only;
#                       vertex=I,X,Y,Z (as loaded, stored x 2), edge=J,A,B and
#                       face=K,V0,V1,V2 rewrite one record; cut=N keeps the
#                       first N bytes; records=NV,NE,NF makes a model of that many records
# The last column is an extended regex for the whole stderr line, or "ok" for a good case.
# The texture is loaded before the model: when both are bad, the texture is reported.
# Each message starts with the name of the program that stops: "bench565" for the programs, the
# companion command's own name for it.
P=bench565
if [ "$MODE" = cli ]; then P=$(basename -- "$PROGRAM"); fi
T="$P: draculf\\.bin"
M="$P: the model file \"\\./bunnybig\\.3do\""
SHORT="$M is shorter than its header says \(it ends in the"
CASES=$(cat <<EOF
shipped data files               | good                   | good                      | ok
smallest texture, tiny model     | texture 1 1            | model                     | ok
texture with trailing bytes      | texture 4 3 extra=9    | good                      | ok
model with trailing bytes        | good                   | model extra=5             | ok
model of no records              | good                   | model records=0,0,0       | ok
both links to the shipped files  | link shipped           | link shipped              | ok
model at the vertex, edge, face limits | good             | model records=262144,786432,262144 | ok
texture missing                  | missing                | good                      | ^$P: cannot open draculf\.bin: No such file or directory$
texture empty                    | empty                  | good                      | ^$T is truncated: it ends after 0 of the 2 bytes of width and height$
texture cut inside the header    | texture 4 3 cut=1      | good                      | ^$T is truncated: it ends after 1 of the 2 bytes of width and height$
texture cut after the header     | texture 4 3 cut=2      | good                      | ^$T is truncated: 4 x 3 pixels need 782 bytes, the file ends after 2$
texture cut inside a palette entry | texture 4 3 cut=4    | good                      | ^$T is truncated: 4 x 3 pixels need 782 bytes, the file ends after 4$
texture cut inside the palette   | texture 4 3 cut=401    | good                      | ^$T is truncated: 4 x 3 pixels need 782 bytes, the file ends after 401$
texture cut after the palette    | texture 4 3 cut=770    | good                      | ^$T is truncated: 4 x 3 pixels need 782 bytes, the file ends after 770$
texture cut inside the pixels    | texture 4 3 cut=775    | good                      | ^$T is truncated: 4 x 3 pixels need 782 bytes, the file ends after 775$
texture one byte short           | texture 4 3 cut=781    | good                      | ^$T is truncated: 4 x 3 pixels need 782 bytes, the file ends after 781$
texture 128 x 128 one byte short | texture 128 128 cut=17153 | good                   | ^$T is truncated: 128 x 128 pixels need 17154 bytes, the file ends after 17153$
texture width 0                  | texture 0 5            | good                      | ^$T declares an empty picture \(0 x 5 pixels\)$
texture height 0                 | texture 5 0            | good                      | ^$T declares an empty picture \(5 x 0 pixels\)$
texture width and height 0       | texture 0 0            | good                      | ^$T declares an empty picture \(0 x 0 pixels\)$
texture width 129                | texture 129 1          | good                      | ^$T declares 129 x 1 pixels, more than the 128 x 128 texture$
texture height 129               | texture 128 129        | good                      | ^$T declares 128 x 129 pixels, more than the 128 x 128 texture$
texture 255 x 255                | texture 255 255        | good                      | ^$T declares 255 x 255 pixels, more than the 128 x 128 texture$
texture is a directory           | dir                    | good                      | ^$P: cannot read draculf\.bin: Is a directory \(after 0 bytes\)$
texture unreadable               | unreadable             | good                      | ^$P: cannot open draculf\.bin: Permission denied$
texture is a FIFO                | fifo                   | good                      | ^$T is not a regular file \(a FIFO\)$
texture is a socket              | socket                 | good                      | ^$T is not a regular file \(a socket\)$
texture is /dev/zero             | link /dev/zero         | good                      | ^$T is not a regular file \(a character device\)$
texture is /dev/null             | link /dev/null         | good                      | ^$T is not a regular file \(a character device\)$
model missing                    | good                   | missing                   | ^$P: cannot open the model file "\./bunnybig\.3do": No such file or directory$
model empty                      | good                   | empty                     | ^$SHORT header\)$
model cut inside the vertex count | good                  | model cut=2               | ^$SHORT header\)$
model cut inside the edge count  | good                   | model cut=6               | ^$SHORT header\)$
model cut inside the face count  | good                   | model cut=11              | ^$SHORT header\)$
model cut after the header       | good                   | model cut=12              | ^$SHORT vertex records\)$
model cut inside the vertices    | good                   | model cut=30              | ^$SHORT vertex records\)$
model cut after the vertices     | good                   | model cut=48              | ^$SHORT edge records\)$
model cut inside the edges       | good                   | model cut=55              | ^$SHORT edge records\)$
model cut after the edges        | good                   | model cut=72              | ^$SHORT face records\)$
model cut inside the faces       | good                   | model cut=78              | ^$SHORT face records\)$
model one byte short             | good                   | model cut=83              | ^$SHORT face records\)$
model vertex count negative      | good                   | model counts=-1,3,1       | ^$M has a negative vertex count \(-1\)$
model vertex count most negative | good                   | model counts=-2147483648,3,1 | ^$M has a negative vertex count \(-2147483648\)$
model edge count negative        | good                   | model counts=3,-1,1       | ^$M has a negative edge count \(-1\)$
model face count negative        | good                   | model counts=3,3,-7       | ^$M has a negative face count \(-7\)$
model vertex count above 262144  | good                   | model counts=262145,3,1   | ^$M has 262145 vertices, more than the 262144 this program can draw$
model edge count above 786432    | good                   | model counts=3,786433,1   | ^$M has 786433 edges, more than the 786432 this program can draw$
model edge count huge            | good                   | model counts=3,2147483647,1 | ^$M has 2147483647 edges, more than the 786432 this program can draw$
model face count above 262144    | good                   | model counts=3,3,262145   | ^$M has 262145 faces, more than the 262144 this program can draw$
model vertex count beyond the file | good                 | model counts=262144,3,1   | ^$SHORT vertex records\)$
model edge count beyond the file | good                   | model counts=3,786432,1   | ^$SHORT edge records\)$
model face count beyond the file | good                   | model counts=3,3,262144   | ^$SHORT face records\)$
model edge a = vertex count      | good                   | model edge=0,3,1          | ^$M names vertex 3 in edge 0, outside its 3 vertices$
model edge b = vertex count      | good                   | model edge=2,2,3          | ^$M names vertex 3 in edge 2, outside its 3 vertices$
model edge a negative            | good                   | model edge=1,-1,2         | ^$M names vertex -1 in edge 1, outside its 3 vertices$
model edge b huge                | good                   | model edge=1,1,2147483647 | ^$M names vertex 2147483647 in edge 1, outside its 3 vertices$
model edge a most negative       | good                   | model edge=0,-2147483648,1 | ^$M names vertex -2147483648 in edge 0, outside its 3 vertices$
model face v0 = vertex count     | good                   | model face=0,3,1,2        | ^$M names vertex 3 in face 0, outside its 3 vertices$
model face v1 = vertex count     | good                   | model face=0,0,3,2        | ^$M names vertex 3 in face 0, outside its 3 vertices$
model face v2 = vertex count     | good                   | model face=0,0,1,3        | ^$M names vertex 3 in face 0, outside its 3 vertices$
model face v1 negative           | good                   | model face=0,0,-1,2       | ^$M names vertex -1 in face 0, outside its 3 vertices$
model face v2 huge               | good                   | model face=0,0,1,2147483647 | ^$M names vertex 2147483647 in face 0, outside its 3 vertices$
model face of no vertices        | good                   | model records=0,0,1       | ^$M names vertex 0 in face 0, outside its 0 vertices$
model vertex 2^24 to the right   | good                   | model vertex=1,16777216,0,0 | ^$M has vertex 1 at x = 16777216, outside the -9557 \.\. 9557 this program can draw \(coordinates divided by 2\)$
model is a directory             | good                   | dir                       | ^$P: cannot read the model file "\./bunnybig\.3do": Is a directory$
model unreadable                 | good                   | unreadable                | ^$P: cannot open the model file "\./bunnybig\.3do": Permission denied$
model is a FIFO                  | good                   | fifo                      | ^$M is not a regular file \(a FIFO\)$
model is a socket                | good                   | socket                    | ^$M is not a regular file \(a socket\)$
model is /dev/zero               | good                   | link /dev/zero            | ^$M is not a regular file \(a character device\)$
model is /dev/null               | good                   | link /dev/null            | ^$M is not a regular file \(a character device\)$
both missing                     | missing                | missing                   | ^$P: cannot open draculf\.bin: No such file or directory$
both truncated                   | texture 4 3 cut=775    | model cut=30              | ^$T is truncated: 4 x 3 pixels need 782 bytes, the file ends after 775$
both out of range                | texture 129 1          | model face=0,0,1,3        | ^$T declares 129 x 1 pixels, more than the 128 x 128 texture$
both unreadable                  | unreadable             | unreadable                | ^$P: cannot open draculf\.bin: Permission denied$
texture directory, model empty   | dir                    | empty                     | ^$P: cannot read draculf\.bin: Is a directory \(after 0 bytes\)$
both FIFOs                       | fifo                   | fifo                      | ^$T is not a regular file \(a FIFO\)$
EOF
)

# Writes the data files of the "texture" and "model" columns.
cat >"$WORK/make.py" <<'PY'
import struct, sys

def texture(width, height, cut=None, extra=0):
    # Palette entry i is (i % 64, (i * 7) % 64, (i * 13) % 64); pixel p uses entry p % 256.
    data = bytes([width, height])
    data += bytes(level for i in range(256) for level in (i % 64, i * 7 % 64, i * 13 % 64))
    data += bytes(p % 256 for p in range(width * height))
    return data[:cut] if cut is not None else data + bytes(range(extra))

def words(values):
    return struct.pack("<%di" % len(values), *values)

def model(counts=None, vertex=None, edge=None, face=None, cut=None, extra=0, records=None):
    # A stored coordinate is coordinate x 2 + 65536 (the program divides by 2).
    if records:
        nv, ne, nf = records
        vertices = [(i % 64 * 40, i // 64 % 64 * 40, i // 4096 * 40) for i in range(nv)]
        edges = [(i % nv, (i + 1) % nv) if nv else (0, 0) for i in range(ne)]
        faces = [(i % nv, (i + 1) % nv, (i + 2) % nv) if nv else (0, 0, 0) for i in range(nf)]
    else:
        vertices = [(0, 0, 0), (800, 0, 0), (0, 800, 400)]
        edges = [(0, 1), (1, 2), (2, 0)]
        faces = [(0, 1, 2)]
    if vertex:
        vertices[vertex[0]] = tuple(vertex[1:])
    if edge:
        edges[edge[0]] = tuple(edge[1:])
    if face:
        faces[face[0]] = tuple(face[1:])
    header = counts or (len(vertices), len(edges), len(faces))
    data = words(header)
    data += words([c * 2 + 65536 for v in vertices for c in v])
    data += words([i for e in edges for i in e])
    data += words([i for f in faces for i in f])
    return data[:cut] if cut is not None else data + bytes(range(extra))

# One file a line: KIND OUT ARGUMENTS...
for line in sys.stdin:
    kind, out, *args = line.split()
    if kind == "texture":
        width, height, *options = args
        options = dict(o.split("=") for o in options)
        data = texture(int(width), int(height), int(options["cut"]) if "cut" in options else None,
                       int(options.get("extra", 0)))
    else:
        options = {}
        for o in args:
            key, value = o.split("=")
            numbers = [int(n) for n in value.split(",")]
            options[key] = numbers[0] if key in ("cut", "extra") else numbers
        data = model(**options)
    open(out, "wb").write(data)
PY

# The unreadable cases need a user without root's right to read anything: as root, the program
# is run as "nobody" ("none" when that cannot be done: the cases are skipped).
AS_USER=()
if [ "$(id -u)" = 0 ]; then
    if command -v setpriv >/dev/null && id nobody >/dev/null 2>&1 &&
        setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$PROGRAM" 2>/dev/null; then
        AS_USER=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    else
        AS_USER=(none)
    fi
fi

trim() { local s=$1; s=${s#"${s%%[![:space:]]*}"}; echo "${s%"${s##*[![:space:]]}"}"; }

# make_file KIND NAME DIR: writes DIR/NAME as KIND says (the generated ones are listed for
# make.py, which writes them before the first run).
make_file() {
    local kind=$1 name=$2 dir=$3
    case "$kind" in
    good) cp "$DATA/$name" "$dir/$name" ;;
    missing) ;;
    empty) : >"$dir/$name" ;;
    dir) mkdir "$dir/$name" ;;
    unreadable) cp "$DATA/$name" "$dir/$name" && chmod 000 "$dir/$name" ;;
    fifo) mkfifo "$dir/$name" ;;
    socket) python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$dir/$name" ;;
    "link shipped") ln -s "$DATA/$name" "$dir/$name" ;;
    "link "*) ln -s "${kind#link }" "$dir/$name" ;;
    texture* | model*)
        # Written by make.py, all at once.
        local words
        read -ra words <<<"$kind"
        echo "${words[0]} $dir/$name ${words[*]:1}" >>"$WORK/make.list" ;;
    *) echo "bad_data.sh: unknown file kind '$kind'" >&2; exit 2 ;;
    esac
}

failures=0
cases=0
fail() { echo "FAIL: $1: $2" >&2; failures=$((failures + 1)); }

# The files of every case, case N in $WORK/caseN.
: >"$WORK/make.list"
n=0
while IFS='|' read -r name texture model expect; do
    name=$(trim "$name"); texture=$(trim "$texture"); model=$(trim "$model")
    [ -n "$name" ] || continue
    n=$((n + 1))
    dir="$WORK/case$n"
    mkdir "$dir" && chmod 755 "$dir"
    make_file "$texture" draculf.bin "$dir" || fail "$name" "cannot make draculf.bin"
    make_file "$model" bunnybig.3do "$dir" || fail "$name" "cannot make bunnybig.3do"
done <<<"$CASES"
python3 "$WORK/make.py" <"$WORK/make.list" || fail "make.py" "cannot write the data files"
[ "$failures" = 0 ] || exit 1

n=0
while IFS='|' read -r name texture model expect; do
    name=$(trim "$name"); texture=$(trim "$texture"); model=$(trim "$model"); expect=$(trim "$expect")
    [ -n "$name" ] || continue
    n=$((n + 1))
    dir="$WORK/case$n"
    runner=()
    if [ "$texture" = unreadable ] || [ "$model" = unreadable ]; then
        if [ "${AS_USER[*]}" = none ]; then
            echo "SKIP: $name: running as root and cannot run the program as an unprivileged user"
            continue
        fi
        runner=("${AS_USER[@]}")
    fi
    cases=$((cases + 1))
    if [ "$MODE" = cli ]; then
        # From the work directory, reading the data files through --data.
        (cd "$WORK" && timeout -k 10 "$TIMEOUT" "${runner[@]}" "$PROGRAM" run --frames 1 --workers 1 --max-workers 1 --repeat 1 --min-seconds 0 \
            --ignore-verify --data "$dir") \
            >"$dir.out" 2>"$dir.err"
    elif [ "$expect" = ok ]; then
        run_until_interrupted "$PROGRAM" "$TIMEOUT" "$dir.out" "$dir.err" env -C "$dir" "$PROGRAM"
    else
        (cd "$dir" && timeout -k 10 "$TIMEOUT" "${runner[@]}" "$PROGRAM") >"$dir.out" 2>"$dir.err"
    fi
    status=$?
    if grep -Eq "ERROR: AddressSanitizer|runtime error:|LeakSanitizer|Sanitizer" "$dir.err"; then
        fail "$name" "sanitizer report: $(head -20 "$dir.err")"
        continue
    fi
    if [ "$expect" = ok ]; then
        if [ "$status" != 0 ]; then
            fail "$name" "exited $status, expected 0 (got past loading): $(head -5 "$dir.err")"
        elif [ "$MODE" = cli ] && ! grep -q "3D Bunny" "$dir.out"; then
            fail "$name" "no results table on stdout: $(head -5 "$dir.out")"
        elif [ "$MODE" = window ] && [ -s "$dir.err" ]; then
            fail "$name" "stderr is not empty: $(head -5 "$dir.err")"
        fi
        continue
    fi
    [ "$status" = 124 ] || [ "$status" = 137 ] && { fail "$name" "did not end within $TIMEOUT s"; continue; }
    [ "$status" = 1 ] || { fail "$name" "exited $status, expected 1: $(head -5 "$dir.err")"; continue; }
    [ -s "$dir.out" ] && { fail "$name" "wrote to stdout: $(head -5 "$dir.out")"; continue; }
    lines=$(wc -l <"$dir.err")
    [ "$lines" = 1 ] || { fail "$name" "$lines lines on stderr, expected 1: $(head -5 "$dir.err")"; continue; }
    grep -Eq -- "$expect" "$dir.err" || fail "$name" "stderr '$(cat "$dir.err")' does not match '$expect'"
done <<<"$CASES"

if [ "$failures" != 0 ]; then
    echo "bad_data: $failures of $cases cases failed for $(basename "$PROGRAM")" >&2
    exit 1
fi
echo "ok: bad_data $(basename "$PROGRAM"): $cases cases"
