#!/usr/bin/env bash
# scripts/sign.sh on the built launcher and on a package of it, with a CA, a code-signing
# certificate and a time-stamping service made for the run: signatures from a PFX and from a key
# and certificate verify against that CA (osslsigncode verify), and fail against another CA,
# after one changed byte, and on an unsigned file; a failed signing (a wrong password, a
# time-stamping service that does not answer) leaves the file as it was.
#
# Usage: sign_check.sh SOURCE_DIR BIN_DIR
set -uo pipefail
source_dir=$(cd "$1" && pwd) bin=$(cd "$2" && pwd) || exit 1
sign=$source_dir/scripts/sign.sh

for tool in osslsigncode openssl wixl wixl-heat python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (scripts/setup.sh installs it)"; exit 77; }
done

work=$(mktemp -d)
tsa_pid=''
cleanup() {
  [ -z "$tsa_pid" ] || kill "$tsa_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
failures=0
check() { # DESCRIPTION COMMAND...: the command must succeed
  local what=$1
  shift
  if "$@" >"$work/check.out" 2>&1; then
    echo "ok   $what"
  else
    echo "FAIL $what"
    sed 's/^/     /' "$work/check.out" | tail -20
    failures=$((failures + 1))
  fi
}
refuse() { # DESCRIPTION COMMAND...: the command must fail
  local what=$1
  shift
  if "$@" >"$work/check.out" 2>&1; then
    echo "FAIL $what (it succeeded)"
    failures=$((failures + 1))
  else
    echo "ok   $what"
  fi
}
refuse_saying() { # TEXT DESCRIPTION COMMAND...: the command must fail and say TEXT
  local text=$1 what=$2
  shift 2
  if ! "$@" >"$work/check.out" 2>&1 && grep -qF -- "$text" "$work/check.out"; then
    echo "ok   $what"
  else
    echo "FAIL $what (expected a failure saying '$text')"
    sed 's/^/     /' "$work/check.out" | tail -20
    failures=$((failures + 1))
  fi
}
verify() { osslsigncode verify -in "$1" -CAfile "$2" "${@:3}"; }
# A signature whose digest no longer matches, not merely a file that has none.
verify_mismatch() { ! verify "$@" >"$work/verify.out" 2>&1 && grep -q MISMATCH "$work/verify.out"; }
flip_middle_byte() { # FILE: one byte in the middle, inverted
  local size offset byte
  size=$(stat -c %s "$1")
  offset=$((size / 2))
  byte=$(od -An -tu1 -j "$offset" -N1 "$1" | tr -d ' ')
  printf "\\$(printf '%03o' $((byte ^ 255)))" | dd of="$1" bs=1 seek="$offset" conv=notrunc 2>/dev/null
}

# --- A CA with a code-signing certificate and a time-stamping one; a second, unrelated CA -------
make_ca() { # NAME
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -subj "/CN=$1" -days 2 \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
}
make_leaf() { # NAME CA USAGE
  openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=$1" 2>/dev/null &&
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,%s\n' \
      "$3" >"$1.ext" &&
    openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -out "$1.pem" -days 2 \
      -extfile "$1.ext" 2>/dev/null
}
make_ca ca && make_ca other-ca && make_leaf signer ca codeSigning && make_leaf tsa ca timeStamping &&
  echo 'pfx password' >pass.txt && echo 'not the password' >wrong.txt &&
  openssl pkcs12 -export -in signer.pem -inkey signer.key -out signer.pfx -passout file:pass.txt ||
  { echo "FAIL: the test certificates were not made"; exit 1; }

# --- What is signed: the built launcher and a package of it ------------------------------------
cp "$bin/orvex-launcher.exe" launcher.exe
mkdir -p runtime/bin
cp "$bin/stub-java.exe" runtime/bin/javaw.exe
printf '[RUN]\njarName=AppRunner\n' >setup.properties
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1], "w").writestr("a.txt", "a")' app.jar
"$source_dir/scripts/package.sh" --exe launcher.exe --jar app.jar --settings setup.properties \
  --runtime runtime --version 1.0.0 package.msi >/dev/null || { echo "FAIL: package.sh failed"; exit 1; }

# --- Signatures that verify, and checks that catch what is wrong --------------------------------
refuse "an unsigned launcher does not verify" verify launcher.exe ca.pem
check "sign the launcher and the package from a PFX" "$sign" --pfx signer.pfx --pass-file pass.txt launcher.exe package.msi
check "the signed launcher verifies against its CA" verify launcher.exe ca.pem
check "the signed package verifies against its CA" verify package.msi ca.pem
refuse "the signed launcher does not verify against another CA" verify launcher.exe other-ca.pem
refuse "the signed package does not verify against another CA" verify package.msi other-ca.pem
for file in launcher.exe package.msi; do
  cp "$file" "changed-$file"
  flip_middle_byte "changed-$file"
  check "$file with one changed byte fails its digest" verify_mismatch "changed-$file" ca.pem
done

cp "$bin/orvex-launcher.exe" pem-signed.exe
check "sign from a PEM key and certificate" "$sign" --key signer.key --cert signer.pem pem-signed.exe
check "that signature verifies against its CA" verify pem-signed.exe ca.pem
one_signature() {
  verify "$1" ca.pem >"$work/verify.out" 2>&1 && grep -q 'Number of verified signatures: 1$' "$work/verify.out"
}
openssl pkey -in signer.key -aes256 -passout file:pass.txt -out encrypted.key
cp "$bin/orvex-launcher.exe" encrypted-key.exe
refuse_saying "give its password" "an encrypted key without its password is refused" "$sign" --key encrypted.key --cert signer.pem encrypted-key.exe
check "an encrypted key signs with its password" "$sign" --key encrypted.key --cert signer.pem \
  --pass-file pass.txt encrypted-key.exe
check "...and that signature verifies" verify encrypted-key.exe ca.pem
cp launcher.exe resigned.exe
check "signing a signed file again replaces its signature" "$sign" --key signer.key --cert signer.pem resigned.exe
check "...which then holds one signature that verifies" one_signature resigned.exe

# --- Failures leave the file as it was -----------------------------------------------------------
cp "$bin/orvex-launcher.exe" untouched.exe
refuse_saying "left as it was" "a wrong PFX password fails" "$sign" --pfx signer.pfx --pass-file wrong.txt untouched.exe
check "...and leaves the file as it was" cmp untouched.exe "$bin/orvex-launcher.exe"
# A port nobody listens on: take a free one and close it again.
closed_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
refuse_saying "left as it was" "a time-stamping service that does not answer fails the signing" \
  "$sign" --pfx signer.pfx --pass-file pass.txt --timestamp "http://127.0.0.1:$closed_port/" untouched.exe
check "...and leaves the file as it was" cmp untouched.exe "$bin/orvex-launcher.exe"
check "...with no partial copy beside it" test -z "$(find . -maxdepth 1 -name '.signing.*')"
echo 'not a program' >text.txt
refuse_saying "neither a Windows program" "a file that is neither a program nor a package is refused" "$sign" --pfx signer.pfx text.txt
refuse_saying "give --pfx" "signing without credentials is refused" "$sign" untouched.exe
refuse_saying "not both" "a PFX and a key together are refused" "$sign" --pfx signer.pfx --key signer.key --cert signer.pem untouched.exe

# --- A time stamp from an RFC 3161 service (openssl ts behind a small HTTP server) ---------------
cat >tsa.cnf <<EOF
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = $work/tsa.serial
signer_cert = $work/tsa.pem
signer_key = $work/tsa.key
certs = $work/tsa.pem
default_policy = 1.2.3.4.1
signer_digest = sha256
digests = sha256
ess_cert_id_alg = sha256
EOF
python3 - "$work/tsa.port" "$work/tsa.cnf" <<'PY' &
import http.server, os, subprocess, sys, tempfile
class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        if not 0 < length <= 65536:
            self.send_error(400); return
        with tempfile.TemporaryDirectory() as folder:
            query, reply = os.path.join(folder, "query"), os.path.join(folder, "reply")
            open(query, "wb").write(self.rfile.read(length))
            done = subprocess.run(["openssl", "ts", "-reply", "-config", sys.argv[2],
                                   "-queryfile", query, "-out", reply], capture_output=True)
            if done.returncode != 0:
                self.send_error(500); return
            body = open(reply, "rb").read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args): pass
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
open(sys.argv[1], "w").write(str(server.server_address[1]))
server.serve_forever()
PY
tsa_pid=$!
for _ in $(seq 600); do [ -s tsa.port ] && break; sleep 0.1; done
cp "$bin/orvex-launcher.exe" stamped.exe
check "sign with a time stamp" "$sign" --key signer.key --cert signer.pem \
  --timestamp "http://127.0.0.1:$(cat tsa.port)/" stamped.exe
verify_stamp() {
  verify "$1" ca.pem -TSA-CAfile ca.pem >"$work/verify.out" 2>&1 &&
    grep -q 'Timestamp Server Signature verification: ok' "$work/verify.out"
}
check "the time-stamped signature and its stamp verify" verify_stamp stamped.exe

[ $failures -eq 0 ] || { echo "FAIL: $failures checks failed"; exit 1; }
echo "PASS"
