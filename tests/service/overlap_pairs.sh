#!/bin/sh
# Pairs of overlapping hlservice jobs on one database of 60,000 journal rows:
# Reorg/Reorg, Reorg/Migrate, Rename while a Reorg runs, and a Reorg while
# Horalog has the database open. After every pair the live database must hold
# every row it held before, and every job that ended with 0 must have done
# its work (one new backup per swap). Prints the figures; exits 1 on any loss
# or false success.
#
#   tests/service/overlap_pairs.sh <build dir> [pairs per kind, default 13]
set -eu

BUILD=${1:?build dir}
PAIRS=${2:-13}
HLSERVICE=$(cd "$BUILD" && pwd)/bin/hlservice
ROOT=$(mktemp -d)
trap 'rm -rf "$ROOT"' EXIT

export HLSERVICE_UNATTENDED=1 HLSERVICE_TICK_MS=20 QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME="$ROOT/config" XDG_DATA_HOME="$ROOT/data" XDG_RUNTIME_DIR="$ROOT/runtime"
mkdir -p "$ROOT/config" "$ROOT/data" "$ROOT/runtime"
chmod 700 "$ROOT/runtime"

SEED="$ROOT/seed"
mkdir -p "$SEED"
"$HLSERVICE" InstallDemoHoralog "$SEED/" 2>/dev/null
sqlite3 "$SEED/Horalog.sdb" "DELETE FROM Journal;
  WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 59999)
  INSERT INTO Journal(ActDate, StartTime, PersId, CostId, EndTime, Time100Min, Text, CatId)
  SELECT 40000 + i / 20, (i % 20) * 10000, 1 + (i % 2), 1 + (i % 8), (i % 20) * 10000 + 10000, 10000,
         'entry ' || i, 1 + (i % 6) FROM n;"

rows() { sqlite3 "$1/Horalog.sdb" "SELECT COUNT(*) FROM Journal" 2>/dev/null || echo 0; }
backups() { ls "$1" | grep -c '^Back_.*_HL\.sdb$' || true; }
delay() { awk -v s="$(od -An -N2 -tu2 /dev/urandom)" 'BEGIN { printf "%.2f", 0.2 + (s % 60) / 100 }'; }

TOTAL=0 LOSSES=0 FALSE=0 DONE=0 REFUSED=0 OTHER=0
run_pair() { # kind, second job's arguments (with DIR for the folder)
    kind=$1
    shift
    TOTAL=$((TOTAL + 1))
    dir="$ROOT/pair$TOTAL"
    mkdir -p "$dir"
    cp "$SEED/Horalog.sdb" "$dir/"
    before=$(rows "$dir")
    horalog=""
    if [ "$kind" = horalog ]; then
        # Horalog holds the folder shared while the database is open.
        flock -s "$dir" sleep 4 &
        horalog=$!
        sleep 0.3
    fi
    if [ "$kind" = rename ]; then
        cp "$SEED/Horalog.sdb" "$dir/TempHL.sdb"
    fi
    HLSERVICE_HORALOG_WAIT_MS=1000 "$HLSERVICE" Reorg "$dir/Horalog.sdb" >"$dir/a.err" 2>&1 &
    a=$!
    b=""
    if [ "$kind" != horalog ]; then
        sleep "$(delay)"
        args=$(echo "$*" | sed "s|DIR|$dir|g")
        # shellcheck disable=SC2086
        "$HLSERVICE" $args >"$dir/b.err" 2>&1 &
        b=$!
    fi
    ca=0 cb=0
    wait $a || ca=$?
    if [ -n "$b" ]; then wait "$b" || cb=$?; fi
    if [ -n "$horalog" ]; then wait "$horalog" || true; fi
    after=$(rows "$dir")
    made=$(backups "$dir")
    successes=0
    for code in $ca ${b:+$cb}; do
        case $code in
        0) successes=$((successes + 1)); DONE=$((DONE + 1)) ;;
        3) REFUSED=$((REFUSED + 1)) ;;
        *) OTHER=$((OTHER + 1)) ;;
        esac
    done
    if [ "$after" -lt "$before" ]; then
        LOSSES=$((LOSSES + 1))
        echo "pair $TOTAL ($kind): $before rows before, $after after" >&2
    fi
    # Every job that reported success swapped a new database in.
    if [ "$successes" -ne "$made" ]; then
        FALSE=$((FALSE + 1))
        echo "pair $TOTAL ($kind): exit codes $ca/${b:+$cb}, $made backups" >&2
    fi
    echo "pair $TOTAL $kind: exit $ca${b:+/$cb}, rows $before -> $after, backups $made"
}

i=0
while [ $i -lt "$PAIRS" ]; do
    run_pair reorg Reorg DIR/Horalog.sdb
    run_pair migrate Migrate DIR/Horalog.sdb
    run_pair rename Rename DIR/
    i=$((i + 1))
done
i=0
while [ $i -lt $((50 - 3 * PAIRS > 0 ? 50 - 3 * PAIRS : 1)) ]; do
    run_pair horalog
    i=$((i + 1))
done

echo "pairs: $TOTAL, jobs done: $DONE, refused as busy: $REFUSED, failed otherwise: $OTHER"
echo "pairs with fewer rows: $LOSSES, false successes: $FALSE"
[ "$LOSSES" -eq 0 ] && [ "$FALSE" -eq 0 ]
