#!/usr/bin/env bash
# Installs what building, testing and the demo need on Debian 12. Idempotent and quiet when
# everything is already present; must run as root (or through sudo) when something is missing.
#
# The database server packages are installed for the tests, which start their own servers from
# temporary folders on 127.0.0.1: no system service may start or listen because of them. While
# packages install, starts of services are refused (policy-rc.d), PostgreSQL makes no default
# cluster, and a Firebird service that a systemd machine enabled is disabled again.
set -euo pipefail

packages=(
  build-essential cmake make pkg-config
  libgtest-dev libgmock-dev
  libxml2-dev libcurl4-openssl-dev
  unixodbc-dev odbcinst tdsodbc libsqliteodbc odbc-postgresql
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils firebird3.0-server
  postgresql-common postgresql
  locales
  python3 openssl
  dpkg-dev file fakeroot lintian systemd adduser
  python3-zeep
  clang libclang-rt-14-dev
)

instalado() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q '^install ok installed$'; }
# The process locale the number and date tests switch to.
tem_pt_br() { locale -a 2>/dev/null | grep -qix 'pt_BR\.utf-\?8'; }

missing=()
for p in "${packages[@]}"; do
  instalado "$p" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && tem_pt_br && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  # Refuse every service start while the packages install, unless the machine already does.
  politica=/usr/sbin/policy-rc.d
  if [ ! -e "$politica" ]; then
    printf '#!/bin/sh\n# Written by KIVXmlVW install-deps.sh for the length of an install.\nexit 101\n' |
      $SUDO tee "$politica" >/dev/null
    $SUDO chmod 755 "$politica"
    trap '$SUDO rm -f "$politica"' EXIT
  fi
  $SUDO apt-get update -qq >/dev/null
  apt_install() {
    $SUDO apt-get install -y -qq --no-install-recommends \
      -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold "$@" >/dev/null
  }
  # PostgreSQL's packages make and start a cluster on port 5432 unless told not to before the
  # server package installs.
  instalado postgresql-common || apt_install postgresql-common
  conf=/etc/postgresql-common/createcluster.conf
  if ! grep -qE '^\s*create_main_cluster\s*=\s*false' "$conf" 2>/dev/null; then
    if grep -qE '^\s*#?\s*create_main_cluster' "$conf" 2>/dev/null; then
      $SUDO sed -i -E 's/^\s*#?\s*create_main_cluster\s*=.*/create_main_cluster = false/' "$conf"
    else
      echo 'create_main_cluster = false' | $SUDO tee -a "$conf" >/dev/null
    fi
  fi
  firebird_novo=false
  instalado firebird3.0-server || firebird_novo=true
  apt_install "${missing[@]}"
  if $firebird_novo && [ -d /run/systemd/system ]; then
    $SUDO systemctl disable --now firebird3.0.service >/dev/null 2>&1 || true
  fi
fi

if ! tem_pt_br; then
  # Listed in locale.gen too, so that a later locale-gen keeps it.
  if grep -qE '^#\s*pt_BR\.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    $SUDO sed -i -E 's/^#\s*(pt_BR\.UTF-8 UTF-8)/\1/' /etc/locale.gen
  elif ! grep -qE '^pt_BR\.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'pt_BR.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO localedef -i pt_BR -c -f UTF-8 -A /usr/share/locale/locale.alias pt_BR.UTF-8
fi
