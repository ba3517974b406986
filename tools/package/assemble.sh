#!/usr/bin/env bash
# Makes the Debian package out of a build tree where the VST3, the LV2, the CLAP
# and vovuza-render are built, with Debian's tools: its dependencies are computed by
# dpkg-shlibdeps from the binaries. Ends by checking the package with lintian; an
# error fails the script. The package lands in OUT_DIR as vovuza_<version>_<arch>.deb.
# The package data lives beside this script: control.in, copyright.in (the AGPL's
# text is added from LICENSE), changelog (its top entry gives the package's version,
# the CMake project's version with a Debian revision, and the maintainer) and
# vovuza-render.1.md (the manual page, in Markdown, made with go-md2man; its
# usage, options and exit codes are inserted from vovuza-render --help).
# Usage: assemble.sh BUILD_DIR OUT_DIR
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
data="$root/tools/package"
build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"

upstream="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
version="$(dpkg-parsechangelog -l "$data/changelog" -S Version)"
if [ "$upstream" != "${version%-*}" ]; then
  echo "package: the project is at version $upstream but tools/package/changelog's top entry is $version;" \
       "add an entry for $upstream-1" >&2
  exit 1
fi
maintainer="$(dpkg-parsechangelog -l "$data/changelog" -S Maintainer)"
arch="$(dpkg --print-architecture)"
# Every file in the package gets the changelog entry's date.
export SOURCE_DATE_EPOCH="$(dpkg-parsechangelog -l "$data/changelog" -S Timestamp)"

vst3="$(ls -d "$build"/Vovuza_artefacts/*/VST3/Vovuza.vst3 2>/dev/null | head -n 1)"
lv2="$(ls -d "$build"/Vovuza_artefacts/*/LV2/Vovuza.lv2 2>/dev/null | head -n 1)"
clap="$(ls "$build"/Vovuza_artefacts/*/CLAP/Vovuza.clap 2>/dev/null | head -n 1)"
if [ -z "$vst3" ] || [ -z "$lv2" ] || [ -z "$clap" ]; then
  echo "package: the built plug-ins were not found in $build" >&2
  exit 1
fi

# dpkg-shlibdeps expects the Debian layout: debian/control, the files in debian/<package>.
work="$out/package"
pkg="$work/debian/vovuza"
rm -rf "$work"
mkdir -p "$pkg/DEBIAN" "$pkg/usr/bin" "$pkg/usr/lib/vst3" "$pkg/usr/lib/lv2" "$pkg/usr/lib/clap" \
         "$pkg/usr/share/man/man1" "$pkg/usr/share/doc/vovuza"
cp -R "$vst3" "$pkg/usr/lib/vst3/"
cp -R "$lv2" "$pkg/usr/lib/lv2/"
cp "$clap" "$pkg/usr/lib/clap/"
cp "$build/vovuza-render" "$pkg/usr/bin/"

binaries=("$pkg/usr/bin/vovuza-render" "$pkg/usr/lib/clap/Vovuza.clap")
while IFS= read -r -d '' library; do binaries+=("$library"); done \
  < <(find "$pkg/usr/lib" -name '*.so' -type f -print0)
strip --strip-unneeded --remove-section=.comment --remove-section=.note "${binaries[@]}"

# The manual page's usage, options and exit codes are what the program's --help
# prints, set as preformatted text, so the page and --help cannot drift apart.
help="$("$build/vovuza-render" --help | sed 's/^/    /')"
awk -v help="$help" '$0 == "@HELP@" { print help; next } { print }' "$data/vovuza-render.1.md" \
  | sed "s/@VERSION@/$upstream/" | go-md2man | gzip -9n > "$pkg/usr/share/man/man1/vovuza-render.1.gz"
gzip -9n < "$data/changelog" > "$pkg/usr/share/doc/vovuza/changelog.Debian.gz"
# The AGPL's text goes into the copyright file in its format: indented, blank lines as " .".
agpl="$(sed -e 's/^/ /' -e 's/^ *$/ ./' "$root/LICENSE")"
awk -v text="$agpl" '$0 == "@AGPL_TEXT@" { print text; next } { print }' "$data/copyright.in" \
  > "$pkg/usr/share/doc/vovuza/copyright"

find "$pkg" -type d -exec chmod 755 {} +
find "$pkg" -type f -exec chmod 644 {} +
chmod 755 "$pkg/usr/bin/vovuza-render"

printf 'Source: vovuza\n\nPackage: vovuza\nArchitecture: any\n' > "$work/debian/control"
depends="$(cd "$work" && dpkg-shlibdeps -O "${binaries[@]#"$work/"}" | sed -n 's/^shlibs:Depends=//p')"
if [ -z "$depends" ]; then
  echo "package: dpkg-shlibdeps computed no dependencies" >&2
  exit 1
fi
installed_size="$(du -sk --apparent-size "$pkg/usr" | cut -f1)"
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@MAINTAINER@/$maintainer/" \
    -e "s/@INSTALLED_SIZE@/$installed_size/" -e "s/@DEPENDS@/$depends/" \
    "$data/control.in" > "$pkg/DEBIAN/control"
(cd "$pkg" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) > "$pkg/DEBIAN/md5sums"
chmod 644 "$pkg/DEBIAN/control" "$pkg/DEBIAN/md5sums"
find "$pkg" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

deb="$out/vovuza_${version}_${arch}.deb"
rm -f "$deb"
dpkg-deb --root-owner-group -Zxz --build "$pkg" "$deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,/Description:/p'

echo "lintian:"
report="$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' || true)"
echo "${report:-  (nothing to report)}"
if grep -q '^E: ' <<<"$report"; then
  echo "package: lintian reports errors" >&2
  exit 1
fi
echo "Built $deb"
