#!/usr/bin/env bash
# The demo: a dealer's Firebird database (a file, opened embedded) with the sample NF-e, a local
# stand-in of the web service, and the job run twice. The first run delivers every document; the
# second delivers nothing new, because the day's register already holds it all. Ends with status
# 1 when a run does not end with status 0.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="$(cd "${1:-build}" && pwd)"
demo="$build/demo"
# The sample documents: the folder the build was configured with, unless named here.
fixtures="${KIV_FIXTURES_DIR:-$(sed -n 's/^KIV_FIXTURES_DIR:PATH=//p' "$build/CMakeCache.txt")}"

rm -rf "$demo"
mkdir -p "$demo"
"$build/bin/kiv_demo_banco" "$demo/dms.fdb" "$fixtures" >/dev/null

# The stand-in listens on a free loopback port and stops when this script ends (its standard
# input closes with us).
portas="$demo/portas"
coproc STANDIN { exec python3 tests/support/standin.py --porta 0 --arquivo-portas "$portas" --vigiar-stdin >/dev/null; }
trap 'kill "$STANDIN_PID" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  [ -s "$portas" ] && break
  sleep 0.1
done
[ -s "$portas" ] || { echo "run-demo: the stand-in web service did not start" >&2; exit 1; }
porta="$(sed -n 's/.*http=\([0-9]*\).*/\1/p' "$portas")"

sed -e "s|{BANCO}|$demo/dms.fdb|" -e "s|{PORTA}|$porta|" examples/demo/job.xml >"$demo/job.xml"

# Each run's log with its documents cut short, its summary line, and where its whole log is.
falhou=0
for vez in primeira segunda; do
  log="$demo/log-$vez.txt"
  echo "=== $vez execução: kivxmlvw $demo/job.xml"
  status=0
  "$build/bin/kivxmlvw" "$demo/job.xml" >"$log" 2>"$demo/resumo-$vez.txt" || status=$?
  "$build/bin/kiv_demo_log" "$log" | tr -d '\r'
  cat "$demo/resumo-$vez.txt"
  echo "=== exit status $status; the whole log: $log"
  [ "$status" -eq 0 ] || falhou=1
done

# The register: one entry per accepted delivery (access key, kind, code, message).
registro="$(ls "$demo"/Work/NfeEnvVW_*.xml)"
echo "=== register of the day: $registro"
sed -n 's/.*<ROW CHAVE_NFE="\([^"]*\)" TIPO="\([^"]*\)" STATUS="\([^"]*\)" DESCRICAO="\([^"]*\)".*/  \1 \2 \3 \4/p' "$registro"
exit "$falhou"
