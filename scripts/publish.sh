#!/usr/bin/env bash
# Publishes a jar for the launcher's updater: writes into OUTDIR the three files the update
# server serves under its base URL:
#   <jarName>.tmp     the jar itself
#   version.txt       the version, then size=<bytes>, sha256=<hex> of the jar, name=<jarName>
#                     and, with --expires, expires=<UTC time>
#   version.txt.sig   an ECDSA P-256 / SHA-256 signature of version.txt (DER)
# The key is a P-256 private key in PEM, best kept encrypted:
#   openssl ecparam -name prime256v1 -genkey | openssl pkcs8 -topk8 -v2 aes-256-cbc -out key.pem
# and launchers hold its public half (openssl ec -in key.pem -pubout -out pub.pem).
set -euo pipefail

usage() {
  cat >&2 <<EOF
usage: $0 [--expires DAYS] [--passphrase-file FILE] JAR VERSION PRIVATE_KEY OUTDIR [jarName]
  --expires DAYS          the manifest is refused by launchers DAYS days from now (1 to 3650);
                          publish again before then
  --passphrase-file FILE  the encrypted key's passphrase is the first line of FILE
  An encrypted key's passphrase is otherwise taken from the environment variable
  PUBLISH_KEY_PASSPHRASE, or asked once on the terminal.
  jarName defaults to AppRunner; it must equal the launchers' jarName setting.
EOF
  exit 2
}

expires_given=0 expires_days= passphrase_file=
while [ $# -gt 0 ]; do
  case $1 in
    --expires) [ $# -ge 2 ] || usage; expires_given=1 expires_days=$2; shift 2 ;;
    --expires=*) expires_given=1 expires_days=${1#*=}; shift ;;
    --passphrase-file) [ $# -ge 2 ] || usage; passphrase_file=$2; shift 2 ;;
    --passphrase-file=*) passphrase_file=${1#*=}; shift ;;
    --) shift; break ;;
    -*) echo "publish: unknown option $1" >&2; usage ;;
    *) break ;;
  esac
done
if [ $# -lt 4 ] || [ $# -gt 5 ]; then
  usage
fi
jar=$1 version=$2 key=$3 out=$4 name=${5-AppRunner}

# The launcher reads the version as a signed 32-bit integer; publish only what it can read.
if ! [[ $version =~ ^[0-9]{1,10}$ ]] || [ "$version" -gt 2147483647 ]; then
  echo "publish: VERSION must be a whole number from 0 to 2147483647, not '$version'" >&2
  exit 2
fi
# The launcher compares name= with its jarName and refuses a name it could not hold.
if [ -z "$name" ] || [ ${#name} -gt 255 ] || [[ $name == . || $name == .. ]] ||
  [[ $name =~ [/\\\":[:cntrl:]] ]]; then
  echo "publish: jarName must be a plain file name, not '$name'" >&2
  exit 2
fi
expires=
if [ "$expires_given" = 1 ]; then
  if ! [[ $expires_days =~ ^[0-9]{1,4}$ ]] || [ "$expires_days" -lt 1 ] ||
    [ "$expires_days" -gt 3650 ]; then
    echo "publish: --expires takes a whole number of days from 1 to 3650, not '$expires_days'" >&2
    exit 2
  fi
  expires=$(date -u -d "+$expires_days days" +%Y-%m-%dT%H:%M:%SZ)
fi
[ -f "$jar" ] || { echo "publish: no jar at $jar" >&2; exit 2; }
[ -f "$key" ] || { echo "publish: no key at $key" >&2; exit 2; }

# The passphrase reaches openssl through the environment of its own processes only (never on a
# command line, where other users could read it), and is asked at most once.
encrypted=0
if grep -q -e '-----BEGIN ENCRYPTED PRIVATE KEY-----' -e '^Proc-Type: 4,ENCRYPTED' "$key"; then
  encrypted=1
fi
pass=
if [ "$encrypted" = 1 ]; then
  if [ -n "$passphrase_file" ]; then
    [ -r "$passphrase_file" ] || { echo "publish: cannot read $passphrase_file" >&2; exit 2; }
    IFS= read -r pass <"$passphrase_file" || true
  elif [ -n "${PUBLISH_KEY_PASSPHRASE+set}" ]; then
    pass=$PUBLISH_KEY_PASSPHRASE
  elif { : </dev/tty; } 2>/dev/null; then
    IFS= read -r -s -p "Passphrase for $key: " pass </dev/tty || true
    echo >&2
  else
    echo "publish: $key is encrypted: give its passphrase in PUBLISH_KEY_PASSPHRASE or with" \
      "--passphrase-file FILE" >&2
    exit 2
  fi
fi
export PUBLISH_OPENSSL_PASS=$pass
passin=(-passin env:PUBLISH_OPENSSL_PASS)

if ! openssl pkey -in "$key" "${passin[@]}" -noout 2>/dev/null; then
  if [ "$encrypted" = 1 ]; then
    echo "publish: wrong passphrase for $key" >&2
  else
    echo "publish: $key is not a P-256 (prime256v1) private key" >&2
  fi
  exit 2
fi
key_text=$(openssl pkey -in "$key" "${passin[@]}" -noout -text 2>/dev/null)
if ! grep -q 'ASN1 OID: prime256v1' <<<"$key_text"; then
  echo "publish: $key is not a P-256 (prime256v1) private key" >&2
  exit 2
fi
mkdir -p "$out"

size=$(stat -c %s "$jar")
sha=$(openssl dgst -sha256 -r "$jar" | cut -d' ' -f1)
work=$(mktemp -d "$out/.publish.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$jar" "$work/jar"
{
  printf '%s\nsize=%s\nsha256=%s\nname=%s\n' "$version" "$size" "$sha" "$name"
  if [ -n "$expires" ]; then printf 'expires=%s\n' "$expires"; fi
} >"$work/version.txt"
openssl dgst -sha256 -sign "$key" "${passin[@]}" -out "$work/version.txt.sig" "$work/version.txt"
# Check the signature with the key's public half before anything is published.
openssl pkey -in "$key" "${passin[@]}" -pubout -out "$work/pub.pem"
openssl dgst -sha256 -verify "$work/pub.pem" -signature "$work/version.txt.sig" \
  "$work/version.txt" >/dev/null

# The order of putting the files in place, each by a rename within OUTDIR (so a file is never
# seen half-written):
# 1. The jar first: no manifest names it yet. A launcher that meets the old manifest with the
#    new jar finds the digest wrong, installs nothing and asks again at its next start.
# 2. The signature next, the manifest last. A launcher reads version.txt first and its signature
#    after it, so once the new version.txt can be read the new signature is already there: no
#    launcher sees the new manifest with the old signature. A launcher that read the old
#    manifest just before the switch meets the new signature and refuses, which costs it one
#    start on the version it has, never an install of something unsigned.
# A CDN keeps each file by its own cache lifetime, so the same order holds there only when
# version.txt.sig is cached no longer than version.txt (or is purged first). Copy the files to
# the server in this same order: jar, version.txt.sig, version.txt.
mv -f "$work/jar" "$out/$name.tmp"
mv -f "$work/version.txt.sig" "$out/version.txt.sig"
mv -f "$work/version.txt" "$out/version.txt"
echo "published $name version $version: $size bytes, sha256 $sha${expires:+, expires $expires}," \
  "in $out"
