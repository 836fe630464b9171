#!/usr/bin/env bash
# Prepares the Windows x64 cross-build on Debian 12: installs the mingw-w64 compiler (posix
# threads: GCC 12's win32 thread model has no std::thread or std::mutex), Wine for the tests and
# the ODBC drivers the tests register, then builds libcurl and libxml2 as static libraries for
# x86_64-w64-mingw32 from Debian's own source packages.
#
# The libraries go to a cache folder named after the two source versions and this recipe's
# revision ($KIV_WINDOWS_CACHE, by default ~/.cache/kivxmlvw-windows/r<n>_curl-<v>_libxml2-<v>),
# so they are built once and reused until Debian ships other versions or the recipe changes. The sources are fetched through a
# temporary deb-src entry that points at the archive this machine already uses; the entry is
# removed again afterwards. Prints the cache folder on its last line.
set -euo pipefail
aqui=$(cd "$(dirname "$0")" && pwd)

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

instalado() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q '^install ok installed$'; }
pacotes=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
         wine wine64 unixodbc odbcinst libsqliteodbc odbc-postgresql firebird-dev
         dpkg-dev make cmake zip)
faltam=()
for p in "${pacotes[@]}"; do instalado "$p" || faltam+=("$p"); done
if [ ${#faltam[@]} -gt 0 ]; then
  echo "Installing: ${faltam[*]}" >&2
  $SUDO apt-get update -qq >/dev/null
  $SUDO apt-get install -y -qq --no-install-recommends "${faltam[@]}" >/dev/null
fi

# The source versions are the versions of the binary packages the archive offers.
versao() { apt-cache policy "$1" | awk '/Candidate:/{print $2; exit}'; }
v_curl=$(versao libcurl4)
v_xml=$(versao libxml2)
[ -n "$v_curl" ] && [ -n "$v_xml" ] || { echo "windows-deps: apt knows no curl or libxml2" >&2; exit 1; }
raiz=${KIV_WINDOWS_CACHE:-$HOME/.cache/kivxmlvw-windows}
receita=2  # raise when the build of the libraries below changes
cache="$raiz/r${receita}_curl-${v_curl}_libxml2-${v_xml}"
if [ -f "$cache/pronto" ]; then
  echo "$cache"
  exit 0
fi

trabalho=$(mktemp -d "${TMPDIR:-/tmp}/kiv-windows-deps.XXXXXX")
entrada=/etc/apt/sources.list.d/zz-kivxmlvw-src.sources
limpar() {
  rm -rf "$trabalho"
  if [ -e "$entrada" ]; then
    $SUDO rm -f "$entrada"
    $SUDO apt-get update -qq >/dev/null || true
  fi
}
trap limpar EXIT

# The archive address and suite come from the machine's own apt sources.
fontes=/etc/apt/sources.list.d/debian.sources
if [ -f "$fontes" ]; then
  uri=$(awk '/^URIs:/{print $2; exit}' "$fontes")
  suite=$(awk '/^Suites:/{print $2; exit}' "$fontes")
else
  read -r uri suite < <(awk '$1=="deb" && $2 !~ /^\[/ {print $2, $3; exit}' /etc/apt/sources.list)
fi
[ -n "${uri:-}" ] && [ -n "${suite:-}" ] || { echo "windows-deps: no Debian archive in the apt sources" >&2; exit 1; }
printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
  "$uri" "$suite" | $SUDO tee "$entrada" >/dev/null
$SUDO apt-get update -qq >/dev/null

cd "$trabalho"
apt-get source -qq --download-only "curl=$v_curl" "libxml2=$v_xml" >/dev/null
# dpkg-source applies Debian's patches while it unpacks.
for dsc in curl_*.dsc libxml2_*.dsc; do dpkg-source -q -x "$dsc" >/dev/null; done
src_xml=$(ls -d "$trabalho"/libxml2-*/ | head -1)
src_curl=$(ls -d "$trabalho"/curl-*/ | head -1)
destino="$trabalho/instalado"

# libxml2: static, without iconv (the package registers its own Windows code-page handlers),
# zlib, lzma, python, network, modules, programs and tests. LIBXML_STATIC while compiling it, or
# every libxml2 function is declared dllexport and leaks out of the DLL that links it.
cmake -S "$src_xml" -B "$trabalho/b-xml" -DCMAKE_TOOLCHAIN_FILE="$aqui/../cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$destino" -DCMAKE_C_FLAGS=-DLIBXML_STATIC \
  -DBUILD_SHARED_LIBS=OFF -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_ZLIB=OFF \
  -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_TESTS=OFF \
  -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF \
  -DLIBXML2_WITH_MODULES=OFF >/dev/null
cmake --build "$trabalho/b-xml" -j "$(nproc)" >/dev/null
cmake --install "$trabalho/b-xml" >/dev/null

# libcurl: curl's own makefile for Windows (no configure checks), Schannel TLS and SSPI, HTTP
# only, static. CFLAGS and CPPFLAGS through the environment: the makefile appends to them.
# CURL_STATICLIB while compiling it too, or every curl function is declared dllexport and leaks
# out of the DLL that links it.
(cd "$src_curl/lib" && mkdir -p x86_64-w64-mingw32 &&
  CFLAGS=-O2 CPPFLAGS="-DCURL_STATICLIB -DHTTP_ONLY -DCURL_DISABLE_LDAP -DCURL_DISABLE_LDAPS" \
  make -s -f Makefile.mk -j "$(nproc)" TRIPLET=x86_64-w64-mingw32 CROSSPREFIX=x86_64-w64-mingw32- \
    CC=x86_64-w64-mingw32-gcc-posix CFG=-schannel-sspi-ipv6 libcurl.a >/dev/null)
mkdir -p "$destino/lib" "$destino/include"
cp "$src_curl/lib/libcurl.a" "$destino/lib/"
cp -r "$src_curl/include/curl" "$destino/include/"

mkdir -p "$raiz"
rm -rf "$cache"
mv "$destino" "$cache"
touch "$cache/pronto"
echo "$cache"
