#!/usr/bin/env bash
# Signs Windows programs and installer packages (the launcher's exe, the MSI of
# scripts/package.sh) with Authenticode, SHA-256, by osslsigncode.
#
# Usage: scripts/sign.sh --pfx CERT.pfx [--pass-file FILE] [options] FILE...
#        scripts/sign.sh --key KEY.pem --cert CERT.pem [--chain CHAIN.pem] [--pass-file FILE]
#                        [options] FILE...
#   --pfx        the code-signing certificate with its private key (PKCS#12)
#   --key/--cert the private key and the code-signing certificate in PEM (or DER)
#   --chain      intermediate certificates to embed, so a verifier can reach the root
#   --pass-file  a file holding the password of the PFX or the key (never on the command line,
#                where every user of the machine can read it)
#   --timestamp URL  an RFC 3161 time-stamping service: the signature then stays valid after
#                the certificate expires
#   --description TEXT  the name shown in the system's prompts (default: Tramelo Orvex IP)
#
# Each file is signed into a copy beside it that replaces it only when signing succeeded, so a
# failure (a wrong password, an unreachable time-stamping service) leaves the file as it was. An
# earlier signature is replaced. Sign the exe before packaging it, then the package.
set -euo pipefail

usage() {
  sed -n 's/^# \{0,1\}//; 5,15p' "$0" >&2
  exit 2
}
fail() {
  echo "sign: $*" >&2
  exit 2
}

pfx='' key='' cert='' chain='' pass_file='' timestamp='' description='Tramelo Orvex IP'
files=()
while [ $# -gt 0 ]; do
  case $1 in
    --pfx | --key | --cert | --chain | --pass-file | --timestamp | --description)
      [ $# -ge 2 ] || usage
      name=${1#--}
      name=${name//-/_}
      printf -v "$name" '%s' "$2"
      shift 2
      ;;
    -h | --help) usage ;;
    --) shift; files+=("$@"); break ;;
    -*) echo "sign: unknown option $1" >&2; usage ;;
    *) files+=("$1"); shift ;;
  esac
done
[ ${#files[@]} -gt 0 ] || usage
command -v osslsigncode >/dev/null ||
  { echo "sign: osslsigncode is missing (scripts/setup.sh installs it)" >&2; exit 3; }

credentials=()
if [ -n "$pfx" ]; then
  [ -z "$key$cert$chain" ] || fail "give either --pfx or --key with --cert, not both"
  [ -f "$pfx" ] || fail "no PFX file at $pfx"
  credentials=(-pkcs12 "$pfx")
elif [ -n "$key" ] && [ -n "$cert" ]; then
  [ -f "$key" ] || fail "no key file at $key"
  [ -f "$cert" ] || fail "no certificate file at $cert"
  # Asked for on the terminal, a password prompt would stand unseen behind the captured output.
  if [ -z "$pass_file" ] && grep -q -- '-----BEGIN ENCRYPTED PRIVATE KEY-----\|Proc-Type: 4,ENCRYPTED' "$key"; then
    fail "$key is encrypted: give its password in a file with --pass-file"
  fi
  credentials=(-key "$key" -certs "$cert")
  if [ -n "$chain" ]; then
    [ -f "$chain" ] || fail "no chain file at $chain"
    credentials+=(-ac "$chain")
  fi
else
  fail "give --pfx, or --key with --cert"
fi
if [ -n "$pass_file" ]; then
  [ -f "$pass_file" ] || fail "no password file at $pass_file"
  credentials+=(-readpass "$pass_file")
fi
if [ -n "$timestamp" ]; then
  [[ $timestamp =~ ^https?:// ]] || fail "the timestamp URL must start with http:// or https://"
  credentials+=(-ts "$timestamp")
fi
for file in "${files[@]}"; do
  [ -f "$file" ] || fail "no file at $file"
  case $(head -c 2 "$file" | od -An -tx1 | tr -d ' \n') in
    4d5a | d0cf) ;; # a Windows program ("MZ"), an installer package (a compound file)
    *) fail "$file is neither a Windows program nor an installer package" ;;
  esac
done

signing=''
trap 'if [ -n "$signing" ]; then rm -rf "$signing"; fi' EXIT
for file in "${files[@]}"; do
  # A private folder beside the file: the copy is written where no one else can place a link, and
  # moved over the file within one file system.
  signing=$(mktemp -d "$(dirname "$file")/.signing.XXXXXX")
  # The time-stamping service is asked over the network: the whole signing has a bound.
  if ! timeout 180 osslsigncode sign "${credentials[@]}" -h sha256 -n "$description" \
    -in "$file" -out "$signing/signed" </dev/null >"$signing/log" 2>&1; then
    cat "$signing/log" >&2
    echo "sign: signing $file failed; it is left as it was" >&2
    exit 1
  fi
  chmod --reference="$file" "$signing/signed"
  mv -f "$signing/signed" "$file"
  rm -rf "$signing"
  signing=''
  echo "signed $file"
done
