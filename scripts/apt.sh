# Shared by the install scripts (sourced, not run): which packages of a list are missing, and
# installing them without prompts, waiting while another apt or dpkg holds the lock.

pacotes_faltando() {   # pacotes_faltando PKG... : prints the missing ones, one per line
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'ok installed' || echo "$p"
  done
}

retry_apt() {   # retry only while another apt/dpkg holds the lock
  local out
  for _ in $(seq 120); do
    out=$("$@" 2>&1) && return 0
    grep -qiE 'could not get lock|unable to lock' <<<"$out" || { echo "$out" >&2; return 1; }
    sleep 5
  done
  return 1
}

instalar_pacotes() {   # instalar_pacotes PKG...
  export DEBIAN_FRONTEND=noninteractive
  retry_apt apt-get update
  retry_apt apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "$@"
}
