#!/usr/bin/env bash
# Makes the packages from this build, unpacks each into a scratch root and checks what a user
# and a Debian maintainer would look at: the split, stripped and hardened programs beside their
# -dbgsym packages, copyright, changelog, compressed man pages, the desktop files; then runs the
# CLI from there. scripts/package-check goes further (lintian, apt in a clean Debian 12).
set -euo pipefail
build=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch/out"

(cd "$scratch/out" && cpack --config "$build/CPackConfig.cmake" -G DEB >cpack.log 2>&1) || {
  cat "$scratch/out/cpack.log"
  exit 1
}

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

version=$(sed -n 's/^teedesk (\([^)]*\)).*/\1/p;q' "$(dirname "$0")/../../packaging/changelog")
has_window=$([[ -e $build/app/teedesk ]] && echo yes || true)

# Package, the files it must hold, the programs it must not hold.
declare -A holds=(
  [teedesk-cli]="usr/bin/teedesk-cli usr/lib/udev/rules.d/70-teedesk.rules usr/share/teedesk/70-teedesk.rules
                 usr/share/bash-completion/completions/teedesk-cli usr/share/zsh/vendor-completions/_teedesk-cli
                 usr/share/fish/vendor_completions.d/teedesk-cli.fish"
  [teedesk-test-tools]="usr/bin/teedesk-watchsim usr/bin/teedesk-make-firmware usr/bin/teedesk-make-course
                        usr/share/bash-completion/completions/teedesk-watchsim"
  [teedesk]="usr/bin/teedesk usr/share/applications/teedesk.desktop usr/share/metainfo/com.example.teedesk.metainfo.xml
             usr/share/icons/hicolor/48x48/apps/teedesk.png usr/share/bash-completion/completions/teedesk"
)
packages=(teedesk-cli teedesk-test-tools)
[[ -n $has_window ]] && packages+=(teedesk)

for package in "${packages[@]}"; do
  deb=$scratch/out/${package}_${version}_amd64.deb
  root=$scratch/root/$package
  [[ -f $deb ]] || { fail "$package: no $(basename "$deb") made ($(ls "$scratch/out" | tr '\n' ' '))"; continue; }
  mkdir -p "$root"
  dpkg-deb -x "$deb" "$root"

  for file in ${holds[$package]}; do
    [[ -e $root/$file ]] || fail "$package: $file missing"
  done
  doc=$root/usr/share/doc/$package
  head -n 1 "$doc/copyright" 2>/dev/null |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "$package: no machine-readable copyright file"
  changelog=$(gzip -dc "$doc/changelog.gz" 2>/dev/null || true)
  [[ $changelog == "teedesk ($version) "* ]] || fail "$package: no compressed changelog for $version"
  uncompressed=$(find "$root/usr/share/man" -type f ! -name '*.gz' 2>/dev/null)
  [[ -z $uncompressed ]] || fail "$package: uncompressed man pages: $uncompressed"
  [[ $(dpkg-deb -f "$deb" Description | awk 'length > 80' | wc -l) -eq 0 ]] ||
    fail "$package: description lines longer than 80 columns"

  ddeb=$scratch/out/${package}-dbgsym_${version}_amd64.ddeb
  debug_listing=$(dpkg-deb -c "$ddeb" 2>&1 || true)
  # dpkg and debsums read these paths from the root.
  debug_sums=$(dpkg-deb --ctrl-tarfile "$ddeb" 2>/dev/null | tar -xOf - ./md5sums 2>/dev/null || true)
  [[ -n $debug_sums ]] && ! grep -qv '^[0-9a-f]\{32\}  usr/lib/debug/' <<<"$debug_sums" ||
    fail "${package}-dbgsym: md5sums not relative to the root: $debug_sums"
  for program in "$root"/usr/bin/*; do
    name=$(basename "$program")
    gzip -t "$root/usr/share/man/man1/$name.1.gz" 2>/dev/null || fail "$name: no compressed man page"
    sections=$(readelf -SW "$program")
    grep -qE ' \.(debug_info|symtab) ' <<<"$sections" && fail "$name: not stripped"
    build_id=$(readelf -n "$program" | sed -n 's/.*Build ID: //p')
    [[ -n $build_id ]] || fail "$name: no build id"
    debug_file=usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug
    grep -q "$debug_file" <<<"$debug_listing" || fail "$name: ${package}-dbgsym lacks $debug_file"

    # Hardening as the tools see it in the ELF file.
    header=$(readelf -hW "$program")
    grep -q 'Type: *DYN' <<<"$header" || fail "$name: not position-independent"
    dynamic=$(readelf -dW "$program")
    grep -qE 'BIND_NOW|Flags:.* NOW' <<<"$dynamic" || fail "$name: relocations not bound at start (-z now)"
    grep -qE 'Flags:.* PIE' <<<"$dynamic" || fail "$name: no PIE flag"
    segments=$(readelf -lW "$program")
    grep -q GNU_RELRO <<<"$segments" || fail "$name: no read-only relocations (-z relro)"
    symbols=$(readelf --dyn-syms -W "$program")
    grep -q '__stack_chk_fail' <<<"$symbols" || fail "$name: no stack protector"
    grep -qE ' __[a-z_]+_chk(@|$)' <<<"$symbols" || fail "$name: no fortified calls (_FORTIFY_SOURCE)"
  done
done

# Who depends on what: the CLI without Qt, the window on the CLI (the udev rule), Qt and a font.
cli_depends=$(dpkg-deb -f "$scratch/out/teedesk-cli_${version}_amd64.deb" Depends 2>/dev/null || true)
for library in libhidapi-hidraw0 libudev1 libicu72 libstdc++6; do
  [[ $cli_depends == *"$library"* ]] || fail "teedesk-cli Depends lacks $library: $cli_depends"
done
[[ $cli_depends == *qt* || $cli_depends == *Qt* ]] && fail "teedesk-cli depends on Qt: $cli_depends"
if [[ -n $has_window ]]; then
  window_depends=$(dpkg-deb -f "$scratch/out/teedesk_${version}_amd64.deb" Depends)
  for wanted in "teedesk-cli (= $version)" libqt6widgets6 qt6-qpa-plugins "fonts-ipafont-gothic | fonts-japanese-gothic"; do
    [[ $window_depends == *"$wanted"* ]] || fail "teedesk Depends lacks $wanted: $window_depends"
  done
  root=$scratch/root/teedesk
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/usr/share/applications/teedesk.desktop" | grep -v ': hint: ' && fail "desktop entry"
  fi
  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$root/usr/share/metainfo/com.example.teedesk.metainfo.xml" >"$scratch/appstream.log" ||
      { cat "$scratch/appstream.log"; fail "AppStream metainfo"; }
  fi
fi
for package in "${packages[@]}"; do
  [[ $package == teedesk-test-tools ]] && continue
  for tool in teedesk-watchsim teedesk-make-firmware teedesk-make-course; do
    [[ -e $scratch/root/$package/usr/bin/$tool ]] && fail "$package ships the test tool $tool"
  done
done

root=$scratch/root/teedesk-cli
grep -q 'KERNEL=="hidraw\*"' "$root/usr/lib/udev/rules.d/70-teedesk.rules" || fail "udev rule without hidraw match"
cli_version=$("$root/usr/bin/teedesk-cli" --version)
[[ $cli_version == *"$version"* ]] || fail "unexpected version: $cli_version"
devices=$("$root/usr/bin/teedesk-cli" --simulate bandA devices)
[[ $devices == "LK-Band A"$'\t'* ]] || fail "simulated watch not listed: $devices"

[[ $failures -eq 0 ]] || exit 1
echo "packages ok: $(cd "$scratch/out" && ls ./*.deb ./*.ddeb | tr '\n' ' ')"
