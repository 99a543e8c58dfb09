#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when any is
# missing, and the locales the tests run under; with --fuzz also the packages
# of the fuzz targets.
set -euo pipefail
packages=(cmake g++ make pkg-config qt6-base-dev libgsm1-dev libtiff-dev libtiff-tools
          libasound2-dev fonts-dejavu-core libgtest-dev libgmock-dev xdg-utils sox
          python3 libglib2.0-bin shared-mime-info poppler-utils
          # Whole-program runs drive pellow's keys and the viewer's drops on a
          # private X server (the drops with a window manager).
          xvfb xdotool openbox
          # The desktop kit finds windows and takes pictures with these, and
          # holds tray icons in the panel tint2.
          x11-utils imagemagick tint2
          # The installation's tests check the desktop entries and make the
          # Debian package (its dependencies from dpkg-shlibdeps).
          desktop-file-utils dpkg-dev
          # The programs load Qt's own translations for the user's language;
          # the suite runs once more in German (tools/run-tests.sh).
          qt6-translations-l10n locales)
# The fuzz targets (tools/run-fuzz.sh) need clang and its libFuzzer runtime.
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The suite runs in US English and in German (tools/run-tests.sh): the C
# library must know both locales, or it runs the programs in its C locale.
for l in en_US de_DE; do
  locale -a 2>/dev/null | grep -qix "$l.utf-\?8" && continue
  echo "generating the locale $l.UTF-8"
  $sudo localedef -i "$l" -c -f UTF-8 -A /usr/share/locale/locale.alias "$l.UTF-8"
done
