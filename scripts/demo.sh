#!/usr/bin/env bash
# The service's main job, end to end, on this machine (Debian 12, as root): installs what the
# project needs, starts the local Firebird server, builds the service and the iFood simulator,
# creates a demo ERP database (sql/ plus a few hundred drugstore and market products), starts the
# simulator, authorises the demo store with srvveltoifood -AUTORIZAR (the simulator's portal path
# hands out the authorisation code), and runs srvveltoifood in the foreground from its own folder,
# showing its log and a summary every few seconds until the volume window's share of the
# catalogue has reached the simulator (or Ctrl-C); it ends with srvveltoifood -STATUS. Everything
# it started is stopped on exit.
#
# Usage:
#   scripts/demo.sh [--keep-running]
#   scripts/demo.sh --real /path/to/erp.fdb [--keep-running] [--setup-only]
#
# --real points the same set-up at a real ERP database and the real iFood (no simulator, no demo
# data, no change to the Firebird server): the catalogue tables are installed when missing, and
# the iFood credentials come from the environment (or stay as the row already holds them):
#   IFOOD_CLIENT_ID, IFOOD_CLIENT_SECRET, IFOOD_MERCHANT_ID, IFOOD_REFRESH_TOKEN (optional),
#   IFOOD_PLATFORM (optional, e.g. MERCADO), ERP_FB_SERVER (default localhost),
#   ERP_FB_USER (default SYSDBA), ERP_FB_PASSWORD (default FB_PASSWORD of scripts/settings.env).
# --setup-only prepares the folder and the database and prints how to start the service.
# --keep-running goes on after the window's share is sent, until Ctrl-C.
# Other settings: BUILD_DIR (default build/), DEMO_DIR (default $BUILD_DIR/demo, or $BUILD_DIR/real),
# JOBS, and those of scripts/settings.env.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/settings.env"

log() { echo "[demo] $*" >&2; }
die() { log "ERROR: $*"; exit 1; }
usage() { sed -n '9,12p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

modo=demo; erp_db=""; continuar=0; so_preparar=0
while [ $# -gt 0 ]; do
  case "$1" in
    --real) [ $# -ge 2 ] || usage; modo=real; erp_db="$2"; shift 2 ;;
    --keep-running) continuar=1; shift ;;
    --setup-only) so_preparar=1; shift ;;
    -h|--help) usage ;;
    *) log "unknown argument: $1"; usage ;;
  esac
done
[ "$(id -u)" = 0 ] || die "run as root (sudo scripts/demo.sh)"
[ $so_preparar = 0 ] || [ $modo = real ] || die "--setup-only goes with --real"

BUILD_DIR="${BUILD_DIR:-$root/build}"
JOBS="${JOBS:-$(nproc)}"
DEMO_DIR="${DEMO_DIR:-$BUILD_DIR/$modo}"
if [ $modo = demo ]; then
  fb_server="$FB_HOST"; fb_user=SYSDBA; fb_password="$FB_PASSWORD"
  erp_db="$FB_DATA_DIR/srvveltoifood_demo.fdb"
else
  fb_server="${ERP_FB_SERVER:-localhost}"; fb_user="${ERP_FB_USER:-SYSDBA}"
  fb_password="${ERP_FB_PASSWORD:-$FB_PASSWORD}"
fi
banco="$fb_server/$FB_PORT:$erp_db"

# A value written into an SQL literal, quotes doubled. Values with control characters are
# refused up front (exigir_texto), since a failure inside $(...) would not stop the script.
sql_texto() { printf "'%s'" "${1//\'/\'\'}"; }
exigir_texto() {
  local nome
  for nome in "$@"; do
    [[ "${!nome:-}" != *[[:cntrl:]]* ]] || die "$nome holds a control character"
  done
}
exigir_texto IFOOD_CLIENT_ID IFOOD_CLIENT_SECRET IFOOD_MERCHANT_ID IFOOD_REFRESH_TOKEN IFOOD_PLATFORM
# isql with the credentials in its environment, never on its command line.
isql_banco() { ISC_USER="$fb_user" ISC_PASSWORD="$fb_password" isql-fb -q -b -ch UTF8 "$@"; }
sql() { printf '%s\n' "$1" | isql_banco "$banco"; }

# --- set-up ---------------------------------------------------------------------------------
"$root/scripts/install-deps.sh"
if [ $modo = demo ]; then
  "$root/scripts/firebird.sh" start
fi

log "building srvveltoifood and ifood_simulator in $BUILD_DIR"
[ -f "$BUILD_DIR/CMakeCache.txt" ] || cmake -S "$root" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target srvveltoifood ifood_simulator
programa="$BUILD_DIR/service/srvveltoifood"
simulador="$BUILD_DIR/tools/ifood_simulator"

if [ $modo = demo ]; then
  log "creating the demo ERP database $erp_db"
  if [ -e "$erp_db" ]; then
    sql "DROP DATABASE;" || die "cannot drop the earlier demo database $erp_db (is an earlier demo still running?)"
  fi
  printf "CREATE DATABASE '%s' PAGE_SIZE 16384 DEFAULT CHARACTER SET ISO8859_1;\n" "$banco" | isql_banco
  # A demo database need not survive a power cut; asynchronous writes make the load quick.
  ISC_USER="$fb_user" ISC_PASSWORD="$fb_password" gfix -write async "$banco"
  for f in catalogo.sql erp_fixture.sql demo_dados.sql; do isql_banco -i "$root/sql/$f" "$banco"; done
else
  log "checking the ERP database $banco"
  sql "SELECT COUNT(*) FROM PRODUTOS;" >/dev/null || die "cannot read PRODUTOS in $banco (see ERP_FB_* settings)"
  tabela=$(sql "SELECT 'TABLE' FROM RDB\$RELATIONS WHERE RDB\$RELATION_NAME='IFOOD_CAT_FILA';")
  if [[ "$tabela" != *TABLE* ]]; then
    log "installing the catalogue tables (sql/catalogo.sql)"
    isql_banco -i "$root/sql/catalogo.sql" "$banco"
  fi
fi

# --- credentials ----------------------------------------------------------------------------
porta=""; sim_pid=""; servico_pid=""; log_pid=""
parar_tudo() {
  trap - EXIT INT TERM
  if [ -n "$servico_pid" ] && kill -0 "$servico_pid" 2>/dev/null; then
    log "stopping the service (a batch under way finishes first)"
    kill -TERM "$servico_pid" 2>/dev/null || true
    wait "$servico_pid" 2>/dev/null || true
  fi
  [ -z "$log_pid" ] || { kill "$log_pid" 2>/dev/null || true; wait "$log_pid" 2>/dev/null || true; }
  if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
    log "stopping the simulator"
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  if [ -n "$servico_pid" ]; then
    log "final state: srvveltoifood -STATUS"
    "$DEMO_DIR/srvveltoifood" -STATUS || true
    log "service folder, log and ini files: $DEMO_DIR"
  fi
}
trap parar_tudo EXIT
trap 'exit 130' INT TERM

elegiveis_sql="SELECT COUNT(*) FROM PRODUTOS P LEFT JOIN SUBSECAO S ON P.SUBSECAO = S.CODIGO
  WHERE P.CODIGO IS NOT NULL AND COALESCE(P.ESTOQUEATUAL,0) > 0
    AND (COALESCE(P.PRECOVENDA,0) > 0 OR COALESCE(P.PRECOWEB,0) > 0)
    AND COALESCE(S.NAOENVIAIFOOD,'N') NOT IN ('S','Y') AND COALESCE(P.IFOOD_NAOENVIARITEM,'N') NOT IN ('S','Y')"
elegiveis=$(sql "SET HEADING OFF; $elegiveis_sql;" | awk 'NF && !n {print $1; n=1}')
[[ "$elegiveis" =~ ^[0-9]+$ ]] || die "cannot count the eligible products"

mkdir -p "$DEMO_DIR"
if [ $modo = demo ]; then
  client_id=velto-demo
  merchant=00000000-0000-4000-8000-000000000001
  # A fresh secret for each run: the simulator and the IFOOD_CONFIG row share it, nothing else.
  segredo=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
  log "starting the iFood simulator (catalogue of $elegiveis eligible products)"
  : > "$DEMO_DIR/simulador.out"
  IFOOD_SIMULATOR_CLIENT_SECRET="$segredo" "$simulador" --client-id "$client_id" --merchant-id "$merchant" \
    --catalog-size "$elegiveis" > "$DEMO_DIR/simulador.out" 2> "$DEMO_DIR/simulador.log" &
  sim_pid=$!
  for _ in $(seq 100); do
    porta=$(awk '/^PORT /{print $2; exit}' "$DEMO_DIR/simulador.out")
    [ -n "$porta" ] && break
    kill -0 "$sim_pid" 2>/dev/null || die "the simulator did not start: $(cat "$DEMO_DIR/simulador.log")"
    sleep 0.1
  done
  [ -n "$porta" ] || die "the simulator gave no port"
  api="http://127.0.0.1:$porta"
  # The store's row starts with its platform only: -AUTORIZAR below asks for the rest.
  sql "DELETE FROM IFOOD_CONFIG WHERE ID=1;
INSERT INTO IFOOD_CONFIG (ID, PLATFORM) VALUES (1, 'MERCADO');
COMMIT;"
else
  api=""
  if [ -n "${IFOOD_CLIENT_ID:-}${IFOOD_CLIENT_SECRET:-}${IFOOD_MERCHANT_ID:-}" ]; then
    [ -n "${IFOOD_CLIENT_ID:-}" ] && [ -n "${IFOOD_CLIENT_SECRET:-}" ] && [ -n "${IFOOD_MERCHANT_ID:-}" ] ||
      die "give IFOOD_CLIENT_ID, IFOOD_CLIENT_SECRET and IFOOD_MERCHANT_ID together"
    refresh_sql=REFRESH_TOKEN
    [ -z "${IFOOD_REFRESH_TOKEN:-}" ] || refresh_sql=$(sql_texto "$IFOOD_REFRESH_TOKEN")
    sql "UPDATE OR INSERT INTO IFOOD_CONFIG (ID, PLATFORM, MERCHANT_ID, CLIENT_ID, CLIENT_SECRET)
  VALUES (1, $(sql_texto "${IFOOD_PLATFORM:-}"), $(sql_texto "$IFOOD_MERCHANT_ID"), $(sql_texto "$IFOOD_CLIENT_ID"),
          $(sql_texto "$IFOOD_CLIENT_SECRET")) MATCHING (ID);
UPDATE IFOOD_CONFIG SET REFRESH_TOKEN=$refresh_sql WHERE ID=1;
COMMIT;"
    log "IFOOD_CONFIG row 1 updated from the environment"
  elif [[ "$(sql "SELECT 'ROW' FROM IFOOD_CONFIG WHERE ID=1;")" != *ROW* ]]; then
    die "IFOOD_CONFIG has no row 1: give IFOOD_CLIENT_ID, IFOOD_CLIENT_SECRET, IFOOD_MERCHANT_ID and IFOOD_REFRESH_TOKEN"
  fi
fi

# --- the service's folder -------------------------------------------------------------------
install -m 0755 "$programa" "$DEMO_DIR/srvveltoifood"
rm -rf "$DEMO_DIR/logs"
(
  umask 077
  printf '[Corvana]\r\nServidor=%s\r\nCaminho=%s\r\nUsuario=%s\r\nSenha=%s\r\n' \
    "$fb_server" "$erp_db" "$fb_user" "$fb_password" > "$DEMO_DIR/corvana.ini"
  if [ $modo = demo ]; then
    # Small batches and a short interval, so the catalogue is seen arriving cycle by cycle.
    printf '[SERVICO]\r\nIntervaloSegundos=5\r\nBatchSize=10\r\nApiBaseURL=%s\r\nHttpLocalSemTls=1\r\n' "$api" > "$DEMO_DIR/srvveltoifood.ini"
  else
    printf '[SERVICO]\r\nIntervaloSegundos=30\r\n' > "$DEMO_DIR/srvveltoifood.ini"
  fi
)
if [ $so_preparar = 1 ]; then
  log "ready: $DEMO_DIR holds srvveltoifood, corvana.ini and srvveltoifood.ini"
  log "run it with: $DEMO_DIR/srvveltoifood   (or install it: $DEMO_DIR/srvveltoifood -INSTALL)"
  exit 0
fi

if [ $modo = demo ]; then
  # The store's first authorisation as an operator does it, with the simulator in the partner
  # portal's place: -AUTORIZAR asks for the client id, secret and merchant (answered here), prints
  # the verification address and the user code, and waits for the authorisation code that the
  # portal shows once the store owner confirms the user code.
  log "authorising the demo store: srvveltoifood -AUTORIZAR (the simulator plays the partner portal)"
  coproc AUTORIZAR { DISPLAY='' WAYLAND_DISPLAY='' "$DEMO_DIR/srvveltoifood" -AUTORIZAR 2>&1; }
  aut_pid=$AUTORIZAR_PID
  printf '%s\n%s\n%s\n' "$client_id" "$segredo" "$merchant" >&"${AUTORIZAR[1]}"
  codigo_usuario=""
  while IFS= read -r -t 60 linha <&"${AUTORIZAR[0]}"; do
    echo "  autorizar | $linha"
    case "$linha" in
      *"Codigo de usuario: "*) codigo_usuario=${linha##*Codigo de usuario: }; break ;;
    esac
  done
  [ -n "$codigo_usuario" ] || die "srvveltoifood -AUTORIZAR printed no user code"
  codigo=$(curl -fsS "$api/_admin/portal?userCode=$codigo_usuario" | sed -n 's/.*"authorizationCode":"\([^"]*\)".*/\1/p')
  [ -n "$codigo" ] || die "the simulator's portal gave no authorisation code for $codigo_usuario"
  log "the portal shows the authorisation code $codigo; pasting it"
  printf '%s\n' "$codigo" >&"${AUTORIZAR[1]}"
  while IFS= read -r -t 60 linha <&"${AUTORIZAR[0]}"; do echo "  autorizar | $linha"; done
  wait "$aut_pid" || die "srvveltoifood -AUTORIZAR failed"
fi

# --- run ------------------------------------------------------------------------------------
limite=$(( elegiveis / 4 )); [ $limite -ge 1 ] || limite=1
# The summary stops only after the service has finished a cycle of its own.
inicio_ts=$(sql "SET HEADING OFF; SELECT CURRENT_TIMESTAMP FROM RDB\$DATABASE;" | awk 'NF && !n {print $1 " " $2; n=1}')
log "starting srvveltoifood from $DEMO_DIR: $elegiveis eligible products, $limite per 35-minute window"
"$DEMO_DIR/srvveltoifood" > "$DEMO_DIR/servico.out" 2>&1 &
servico_pid=$!
(tail --pid="$servico_pid" -n +1 -F "$DEMO_DIR/logs/srvveltoifood-$(date +%F).log" 2>/dev/null | sed -u 's/^/  log | /') &
log_pid=$!

# STATUS: P waiting, R being sent, S sent, X given up (catalog_db/FilaCatalogo.h).
resumo_sql="SET HEADING OFF;
SELECT 'RESUMO',
  (SELECT COUNT(*) FROM IFOOD_CAT_FILA WHERE STATUS='P'), (SELECT COUNT(*) FROM IFOOD_CAT_FILA WHERE STATUS='R'),
  (SELECT COUNT(*) FROM IFOOD_CAT_FILA WHERE STATUS='S'), (SELECT COUNT(*) FROM IFOOD_CAT_FILA WHERE STATUS='X'),
  (SELECT COUNT(*) FROM IFOOD_CAT_FILA WHERE STATUS='S' AND DATA_ENVIO >= DATEADD(-35 MINUTE TO CURRENT_TIMESTAMP)),
  (SELECT COUNT(*) FROM IFOOD_CAT_CONTROLE WHERE ULTIMA_EXECUCAO > CAST('$inicio_ts' AS TIMESTAMP))
FROM RDB\$DATABASE;"
inicio=$SECONDS; avisado=0
while sleep 5; do
  kill -0 "$servico_pid" 2>/dev/null || die "the service ended; see $DEMO_DIR/servico.out and $DEMO_DIR/logs"
  read -r _ aguardando reservados enviados desistidos janela ciclos < <(sql "$resumo_sql" | awk '$1=="RESUMO"') || continue
  linha="queued $aguardando, sending $reservados, sent $enviados, given up $desistidos, window $janela/$limite"
  if [ $modo = demo ]; then
    no_sim=$(curl -fsS "$api/_admin/counters" | sed -n 's/.*"itemsStored":\([0-9]*\).*/\1/p')
    linha="$linha, items on the simulator ${no_sim:-?}"
    if [ "${no_sim:-0}" = 0 ] && [ $((SECONDS - inicio)) -ge 60 ] && [ $avisado = 0 ]; then
      log "nothing has reached the simulator after a minute: see the log above and $DEMO_DIR/servico.out"
      avisado=1
    fi
  fi
  echo "[summary $((SECONDS - inicio))s] $linha"
  if [ $continuar = 0 ] && [ "$ciclos" = 1 ] && [ "$reservados" = 0 ] &&
     { [ "$janela" -ge "$limite" ] || [ "$aguardando" = 0 ]; }; then
    log "the window's share is sent ($janela of $limite); the rest follows in the next 35-minute windows"
    break
  fi
done
