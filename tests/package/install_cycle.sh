#!/usr/bin/env bash
# The installer package's whole life under Wine, in a prefix of its own: a signed package of a
# signed launcher installed silently per machine under Program Files, the installed launcher
# started from there with a stub Java runtime that records its command line, an update into the user's data directory, an upgrade to a newer
# package (and a rebuild of the same version), a refused downgrade, and an uninstall that leaves
# nothing under Program Files while the user's data stays.
#
# Usage: install_cycle.sh SOURCE_DIR BIN_DIR
set -uo pipefail
source_dir=$(cd "$1" && pwd) bin=$(cd "$2" && pwd) || exit 1

for tool in wixl wixl-heat osslsigncode wine wineserver winepath python3 openssl; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (scripts/setup.sh installs it)"; exit 77; }
done

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
server_pid=''
cleanup() {
  [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null
  wineserver -k >/dev/null 2>&1
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# Wine would otherwise write the package's Start-menu entry, and its own, into the host's menus.
mkdir -p "$work/home"
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config \
  XDG_CACHE_HOME=$work/home/.cache
"$source_dir/scripts/wine-prefix.sh" "$WINEPREFIX" || { echo "FAIL: the Wine prefix was not made"; exit 1; }
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

windows_path() { winepath -w "$1" 2>/dev/null | tr -d '\r'; }
program_files="$WINEPREFIX/drive_c/Program Files/Tramelo/Orvex IP"
installed_exe='C:\Program Files\Tramelo\Orvex IP\orvex-launcher.exe'
app_data_windows=$(timeout 60 wine cmd /c echo %APPDATA% </dev/null 2>/dev/null | tr -d '\r')
app_data=$(winepath -u "$app_data_windows" 2>/dev/null)
[ -n "$app_data" ] && [ -d "$app_data" ] || { echo "FAIL: the prefix has no APPDATA folder"; exit 1; }
data_dir=$app_data/.AppRunner

diagnostics() {
  for log in "$work"/*.msilog; do
    [ -f "$log" ] || continue
    echo "--- $log (end)"
    tr -d '\r' <"$log" | grep -v '^Property(' | tail -25
  done
  echo "--- the launcher's output and log"
  cat "$work/launcher.out" "$data_dir/orvex-launcher.log" 2>/dev/null
  echo "--- under Program Files"
  find "$WINEPREFIX/drive_c/Program Files/Tramelo" 2>/dev/null
}
fail() {
  echo "FAIL: $*"
  diagnostics
  exit 1
}
same_bytes() { cmp -s "$1" "$2"; }

msiexec() { # /i|/x PACKAGE LOG_NAME: msiexec's exit code
  local log
  log=$(windows_path "$work/$3.msilog")
  timeout 300 wine msiexec "$1" "$(windows_path "$2")" /qn /l*v "$log" </dev/null >>"$work/wine.out" 2>&1
}

# --- What goes into the packages ------------------------------------------------------------
make_jar() { # FILE MARKER: a small jar (a zip with a whole end record) told apart by its marker
  python3 - "$1" "$2" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as jar:
    jar.writestr("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n")
    jar.writestr("marker.txt", sys.argv[2] * 200)
PY
}
make_jar "$work/app1.jar" one
make_jar "$work/app2.jar" two
make_jar "$work/app3.jar" three
make_jar "$work/app3b.jar" three-rebuilt

runtime=$work/runtime
mkdir -p "$runtime/bin" "$runtime/lib/security folder"
cp "$bin/stub-java.exe" "$runtime/bin/javaw.exe"
printf 'record=%s\n' "$(windows_path "$work/record.txt")" >"$runtime/bin/stub-java.conf"
echo "a runtime file in a folder with a blank" >"$runtime/lib/security folder/policy.txt"

openssl ecparam -name prime256v1 -genkey -noout -out "$work/key.pem" 2>/dev/null &&
  openssl ec -in "$work/key.pem" -pubout -out "$work/update-key.pem" 2>/dev/null ||
  fail "no update key was made"

# The update server: a plain static server on loopback.
mkdir -p "$work/www"
python3 - "$work/www" "$work/port" <<'PY' &
import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
handler.func.log_message = lambda *args: None
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
open(sys.argv[2], "w").write(str(server.server_address[1]))
server.serve_forever()
PY
server_pid=$!
for _ in $(seq 600); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || fail "the update server did not start"
url=http://127.0.0.1:$(cat "$work/port")/app/

settings() { # VERSION [KEY_LINE]
  printf '[RUN]\r\nkeepRunning=0\r\n\r\n[UPDATE]\r\nurl=%s\r\nversion=%s\r\n%s' "$url" "$1" "${2:+$2$'\r\n'}"
}
settings 1 publicKey=update-key.pem >"$work/setup1.properties"
settings 3 >"$work/setup3.properties"

# The first package ships a signed launcher and is signed itself (a self-signed code-signing
# certificate made for the run): a signature must not keep either from installing or starting.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/signer.key" -out "$work/signer.pem" \
  -subj /CN=signer -days 2 -addext extendedKeyUsage=codeSigning 2>/dev/null ||
  fail "no signing certificate was made"
cp "$bin/orvex-launcher.exe" "$work/signed-launcher.exe"
sign() { "$source_dir/scripts/sign.sh" --key "$work/signer.key" --cert "$work/signer.pem" "$1" >/dev/null; }
sign "$work/signed-launcher.exe" || fail "sign.sh failed on the launcher"

package() { # OUT VERSION EXE JAR SETTINGS [--key FILE]
  local out=$1 version=$2 exe=$3 jar=$4 settings=$5
  shift 5
  "$source_dir/scripts/package.sh" --exe "$exe" --jar "$jar" \
    --settings "$settings" --runtime "$runtime" --version "$version" "$@" "$out" >>"$work/package.out" 2>&1 ||
    { cat "$work/package.out"; fail "package.sh failed for $out"; }
}
package "$work/one.msi" 1.0.0 "$work/signed-launcher.exe" "$work/app1.jar" "$work/setup1.properties" \
  --key "$work/update-key.pem"
sign "$work/one.msi" || fail "sign.sh failed on the package"
package "$work/two.msi" 1.1.0 "$bin/orvex-launcher.exe" "$work/app3.jar" "$work/setup3.properties"
package "$work/two-rebuilt.msi" 1.1.0 "$bin/orvex-launcher.exe" "$work/app3b.jar" "$work/setup3.properties"

# --- Install ------------------------------------------------------------------------------------
msiexec /i "$work/one.msi" install-one || fail "msiexec /i one.msi exited $?"
for file in orvex-launcher.exe AppRunner.jar setup.properties update-key.pem jre/bin/javaw.exe \
  jre/bin/stub-java.conf "jre/lib/security folder/policy.txt"; do
  [ -f "$program_files/$file" ] || fail "the install left no $file under Program Files"
done
same_bytes "$program_files/orvex-launcher.exe" "$work/signed-launcher.exe" || fail "the installed launcher differs"
osslsigncode verify -in "$program_files/orvex-launcher.exe" -CAfile "$work/signer.pem" >/dev/null 2>&1 ||
  fail "the installed launcher's signature does not verify"
same_bytes "$program_files/AppRunner.jar" "$work/app1.jar" || fail "the installed jar differs"
shortcut=$(find "$WINEPREFIX/drive_c" -name 'Tramelo Orvex IP.lnk' 2>/dev/null | head -n1)
[ -n "$shortcut" ] || fail "the install made no Start-menu shortcut"
python3 - "$shortcut" <<'PY' || fail "the shortcut does not point at the installed launcher"
import sys
link = open(sys.argv[1], "rb").read()
target = "Orvex IP\\orvex-launcher.exe"
sys.exit(0 if target.encode() in link or target.encode("utf-16-le") in link else 1)
PY
echo "installed: $(cd "$program_files" && find . -type f | wc -l) files, shortcut ${shortcut#"$WINEPREFIX/drive_c/"}"

# --- Start from Program Files and update into the user's data directory --------------------
"$source_dir/scripts/publish.sh" "$work/app2.jar" 2 "$work/key.pem" "$work/www/app" >/dev/null ||
  fail "publish.sh failed"
files_before=$(cd "$program_files" && find . | LC_ALL=C sort)
timeout 180 wine "$installed_exe" </dev/null >"$work/launcher.out" 2>&1
status=$?
[ $status -eq 0 ] || fail "the installed launcher exited $status"
[ -f "$work/record.txt" ] || fail "the stub runtime under Program Files never started"
tr -d '\r' <"$work/record.txt" >"$work/record.lines"
grep -qxF 'arg=C:\Program Files\Tramelo\Orvex IP\jre\bin\javaw.exe' "$work/record.lines" ||
  grep -qF 'cmdline="C:\Program Files\Tramelo\Orvex IP\jre\bin\javaw.exe"' "$work/record.lines" ||
  fail "the runtime that started is not the installed one: $(cat "$work/record.lines")"
grep -qx 'arg=C:\\users\\.*\\AppData\\Roaming\\\.AppRunner\\AppRunner\.jar' "$work/record.lines" ||
  fail "Java did not start the updated jar in the user's data directory: $(cat "$work/record.lines")"
same_bytes "$data_dir/AppRunner.jar" "$work/app2.jar" || fail "the data directory holds no version 2"
tr -d '\r' <"$data_dir/setup.properties" | grep -qx 'version=2' || fail "the data directory records no version 2"
same_bytes "$program_files/AppRunner.jar" "$work/app1.jar" || fail "the update changed the jar under Program Files"
[ "$(cd "$program_files" && find . | LC_ALL=C sort)" = "$files_before" ] ||
  fail "the launcher wrote under Program Files"
echo "started from Program Files and updated to version 2 in $app_data_windows\\.AppRunner"

# --- Upgrade, a rebuild of the same version, a refused downgrade --------------------------------
msiexec /i "$work/two.msi" upgrade || fail "msiexec /i two.msi (the upgrade) exited $?"
same_bytes "$program_files/AppRunner.jar" "$work/app3.jar" || fail "the upgrade did not replace the jar"
tr -d '\r' <"$program_files/setup.properties" | grep -qx 'version=3' || fail "the upgrade did not replace setup.properties"
[ ! -e "$program_files/update-key.pem" ] || fail "the upgrade left the older package's key file behind"
same_bytes "$data_dir/AppRunner.jar" "$work/app2.jar" || fail "the upgrade touched the user's data directory"

msiexec /i "$work/two-rebuilt.msi" rebuild || fail "msiexec /i two-rebuilt.msi exited $?"
same_bytes "$program_files/AppRunner.jar" "$work/app3b.jar" || fail "a rebuild of the same version did not replace the jar"

msiexec /i "$work/one.msi" downgrade && fail "an older package installed over a newer one"
same_bytes "$program_files/AppRunner.jar" "$work/app3b.jar" || fail "the refused downgrade changed the installed jar"
echo "upgraded to 1.1.0, replaced by its rebuild, refused a downgrade"

# --- Uninstall ----------------------------------------------------------------------------------
# Removing the rebuild must leave nothing: a package the upgrades failed to remove would keep its
# files here.
msiexec /x "$work/two-rebuilt.msi" uninstall || fail "msiexec /x exited $?"
[ ! -e "$WINEPREFIX/drive_c/Program Files/Tramelo" ] || fail "the uninstall left files under Program Files"
[ ! -e "$shortcut" ] || fail "the uninstall left the Start-menu shortcut"
same_bytes "$data_dir/AppRunner.jar" "$work/app2.jar" || fail "the uninstall removed the user's data"
echo "uninstalled: nothing under Program Files, the user's data directory stays"
echo "PASS"
