#!/usr/bin/env bash
# Installs the Debian packages that are missing: `deps.sh build` what
# building and running velk need, `deps.sh web` what building the browser
# page needs (scripts/web), `deps.sh test` all of that and the tools only
# the tests use (the page's tests drive Debian's chromium).
set -eu
build=(cmake ninja-build g++ qt6-base-dev libedit-dev nlohmann-json3-dev fonts-dejavu-core fonts-ipafont-mincho
       fonts-ipafont-gothic)
test=(googletest libgtest-dev clang-format xvfb xauth xdotool xclip openbox tmux python3 clang libclang-rt-dev valgrind
      emacs-nox elpa-eglot vim-nox neovim dpkg-dev lintian imagemagick desktop-file-utils shared-mime-info
      unzip)
web=(emscripten)
# The 32-bit build of the tests: the multilib compiler and the i386 libraries
# it links, from multiarch.
if [ "$(dpkg --print-architecture)" = amd64 ]; then
  test+=(g++-multilib libedit-dev:i386 libgtest-dev:i386)
fi
case "${1:-build}" in
  build) packages=("${build[@]}") ;;
  web) packages=("${web[@]}") ;;
  test) packages=("${build[@]}" "${test[@]}" "${web[@]}" chromium) ;;
  *) echo "usage: deps.sh [build|web|test]" >&2; exit 2 ;;
esac
# The page's tests run puppeteer-core under Node; a Node from elsewhere
# brings its own npm.
if [ "${1:-build}" = test ] && ! command -v npm >/dev/null; then packages+=(nodejs npm); fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Please install as root: apt-get install ${missing[*]}" >&2; exit 1; }
  sudo=sudo
fi
export DEBIAN_FRONTEND=noninteractive
if [[ " ${missing[*]}" == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
