#!/usr/bin/env bash
# scripts/package.sh on good and bad inputs. A package that could not work once installed (updates
# aimed under Program Files, a key or CA file named but not shipped or shipped but not named, an
# unsafe jar name, a runtime without javaw.exe, a version Windows Installer cannot compare) is
# refused with a message naming the fault, and an earlier package at the output path stays as it
# was. Accepted settings are read by the launcher's own rules (a byte-order mark, CR LF, quotes,
# comments, the first of repeated sections), and the files land under the names the settings give.
#
# Usage: package_inputs.sh SOURCE_DIR BIN_DIR
set -uo pipefail
source_dir=$(cd "$1" && pwd) bin=$(cd "$2" && pwd) || exit 1

for tool in wixl wixl-heat msiinfo openssl python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (scripts/setup.sh installs it)"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

mkdir -p runtime/bin no-runtime/bin
cp "$bin/stub-java.exe" runtime/bin/javaw.exe
cp "$bin/stub-java.exe" no-runtime/bin/java.exe
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1], "w").writestr("a.txt", "a")' app.jar
echo 'plain text' >not-a-program.exe
openssl ecparam -name prime256v1 -genkey -noout -out key.pem 2>/dev/null
openssl ec -in key.pem -pubout -out pub.pem 2>/dev/null
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 2>/dev/null | openssl pkey -pubout -out rsa-pub.pem
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem \
  -subj /CN=ca -days 2 2>/dev/null
openssl x509 -in ca.pem -outform DER -out ca.cer
echo 'not a certificate' >garbage.pem

# Runs package.sh on SETTINGS (printf format) with the standard inputs, then ARGS (a later option
# wins over an earlier one); its output goes to out.log.
run_package() {
  local settings=$1
  shift
  # shellcheck disable=SC2059
  printf "$settings" >setup.properties
  "$source_dir/scripts/package.sh" --exe "$bin/orvex-launcher.exe" --jar app.jar \
    --settings setup.properties --runtime runtime --version 1.2.3 "$@" >out.log 2>&1
}

refused() { # DESCRIPTION EXPECTED_TEXT SETTINGS [ARGS...]
  local what=$1 expected=$2 settings=$3
  shift 3
  echo 'an earlier package' >out.msi
  run_package "$settings" "$@" out.msi
  local status=$?
  if [ $status -ne 2 ] || ! grep -qF -- "$expected" out.log || [ "$(cat out.msi)" != 'an earlier package' ]; then
    echo "FAIL $what: exit $status, expected '$expected'"
    sed 's/^/     /' out.log
    failures=$((failures + 1))
  else
    echo "ok   $what: $(head -n1 out.log)"
  fi
}

accepted() { # DESCRIPTION EXPECTED_FILES SETTINGS [ARGS...]: EXPECTED_FILES, one per line, are
  local what=$1 expected=$2 settings=$3 # the package's files beside the launcher, sorted
  shift 3
  rm -f out.msi
  if ! run_package "$settings" "$@" out.msi; then
    echo "FAIL $what: package.sh failed"
    sed 's/^/     /' out.log
    failures=$((failures + 1))
    return
  fi
  local files
  # The File table's names of the files in the installation folder itself (not under jre\).
  files=$(msiinfo export out.msi File | awk -F'\t' 'NR > 3 && $1 !~ /^fil/ { print $3 }' | LC_ALL=C sort)
  if [ "$files" != "$expected" ]; then
    echo "FAIL $what: the package holds"
    sed 's/^/     /' <<<"$files"
    failures=$((failures + 1))
  else
    echo "ok   $what"
  fi
}

# --- Refused --------------------------------------------------------------------------------------
refused "updates under Program Files" "appDataUpdate=0" '[UPDATE]\nappDataUpdate=0\n'
refused "updates under Program Files, in hexadecimal after a byte-order mark" "appDataUpdate=0" \
  '\xef\xbb\xbf[update]\r\n  AppDataUpdate = 0x0\r\n'
refused "a jar name with a folder" "unsafe jarName" '[RUN]\njarName=../evil\n'
refused "a jar name with a quote" "unsafe jarName" '[RUN]\njarName=a"b\n'
refused "a jar name Windows cannot hold" "unsafe jarName" '[RUN]\njarName=app:v2\n'
refused "a jar name wixl would read as a variable" "unsafe jarName" '[RUN]\njarName=$(app)\n'
refused "a key named but not given" "no --key file" '[UPDATE]\npublicKey=update-key.pem\n'
refused "a key given but not named" "names no publicKey" '[UPDATE]\nurl=http://server/\n' --key pub.pem
refused "a key named with a folder" "not a file beside the launcher" '[UPDATE]\npublicKey=keys/k.pem\n' \
  --key pub.pem
refused "a key that is not P-256" "not a PEM P-256" '[UPDATE]\npublicKey=k.pem\n' --key rsa-pub.pem
refused "a private key where the public one belongs" "not a PEM P-256" '[UPDATE]\npublicKey=k.pem\n' --key key.pem
refused "a key under the settings' own name" "would be named 'setup.properties'" \
  '[UPDATE]\npublicKey=Setup.Properties\n' --key pub.pem
refused "a key and a CA file under one name" "would be named 'trust.pem'" \
  '[UPDATE]\npublicKey=trust.pem\ncaFile=TRUST.pem\n' --key pub.pem --ca ca.pem
refused "a CA file named but not given" "no --ca file" '[UPDATE]\ncaFile=company-ca.pem\n'
refused "a CA file that holds no certificate" "no PEM or DER certificate" '[UPDATE]\ncaFile=ca.pem\n' \
  --ca garbage.pem
refused "a runtime without javaw.exe" "has no bin/javaw.exe" '' --runtime no-runtime
mkdir -p odd-runtime/bin/lib
cp runtime/bin/javaw.exe odd-runtime/bin/
for name in 'a&b.txt' 'a:b.txt' 'a|b' '$(x).txt'; do
  rm -f odd-runtime/bin/lib/*
  echo x >"odd-runtime/bin/lib/$name"
  refused "a runtime file named '$name'" "the Java runtime holds a name Windows or wixl cannot take: /bin/lib/$name" \
    '' --runtime odd-runtime
done
refused "a launcher that is not a Windows program" "not a Windows program" '' --exe not-a-program.exe
refused "a missing jar" "no jar at" '' --jar missing.jar
for version in 256.0.0 1.256.0 1.0.65536 1.0 1.0.0.0 1.0.x -1.0.0 ' 1.0.0'; do
  refused "version '$version'" "VERSION must read" '' --version "$version"
done
refused "no version" "--version is required" '' --version ''
refused "an upgrade code that is no GUID" "must be a GUID" '' --upgrade-code not-a-guid

# --- Accepted --------------------------------------------------------------------------------------
base=$'AppRunner.jar\norvex-launcher.exe\nsetup.properties'
accepted "no settings beyond the defaults" "$base" ''
accepted "a jar name in quotes after a byte-order mark, CR LF line ends" \
  $'My App & Co.jar\norvex-launcher.exe\nsetup.properties' '\xef\xbb\xbf[RUN]\r\n jarName = "My App & Co"\r\n'
accepted "a commented-out appDataUpdate=0, a later repeated section" "$base" \
  '[UPDATE]\n; appDataUpdate=0\nappDataUpdate=1\n[UPDATE]\nappDataUpdate=0\n'
accepted "the key and a DER CA under the names the settings give" \
  $'AppRunner.jar\ncompany-ca.cer\norvex-launcher.exe\nsetup.properties\nupdate-key.pem' \
  '[UPDATE]\npublicKey=update-key.pem\ncaFile=company-ca.cer\n' --key pub.pem --ca ca.cer
accepted "a braced upgrade code and a version with leading zeros" "$base" '' \
  --upgrade-code '{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}' --version 01.02.0003
if [ -f out.msi ]; then
  msiinfo export out.msi Property | tr -d '\r' | grep -qx $'ProductVersion\t1.2.3' ||
    { echo "FAIL the version 01.02.0003 is not written as 1.2.3"; failures=$((failures + 1)); }
fi

[ $failures -eq 0 ] || { echo "FAIL: $failures cases failed"; exit 1; }
echo "PASS"
