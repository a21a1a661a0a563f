#!/usr/bin/env bash
# scripts/publish.sh run for real (the openssl tool) in a temporary directory: what it writes,
# the encrypted key and its passphrase from each source, the refusals, and the order in which
# the files are put in place. Usage: publish_script.sh (exit 0 when every case passes)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
publish=$root/scripts/publish.sh
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Runs publish.sh without a controlling terminal (setsid), stdin closed; sets rc and err.
run() {
  err=$(setsid -w "$publish" "$@" 2>&1 >/dev/null </dev/null)
  rc=$?
}

expect_refused() {  # what, text expected in the error, publish.sh arguments...
  local what=$1 text=$2
  shift 2
  run "$@"
  if [ "$rc" != 2 ]; then fail "$what: exit $rc, not 2 ($err)"; fi
  if ! grep -qF -- "$text" <<<"$err"; then fail "$what: error '$err' does not say '$text'"; fi
}

openssl ecparam -name prime256v1 -genkey -noout -out plain.pem 2>/dev/null
openssl pkcs8 -topk8 -v2 aes-256-cbc -in plain.pem -passout pass:'s3cret word' -out encrypted.pem
openssl ec -in plain.pem -passout pass:'s3cret word' -aes256 -out legacy.pem 2>/dev/null
openssl ec -in plain.pem -pubout -out pub.pem 2>/dev/null
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa.pem 2>/dev/null
printf 'a jar, as far as this test cares\n' >app.jar
printf 's3cret word\n' >passfile
printf 'not it\n' >wrongfile

# What is written: the manifest's lines, a signature over it, the jar under its name.
run --expires 30 app.jar 7 plain.pem out MyApp
if [ "$rc" != 0 ]; then
  fail "plain key: exit $rc ($err)"
else
  size=$(stat -c %s app.jar)
  sha=$(openssl dgst -sha256 -r app.jar | cut -d' ' -f1)
  mapfile -t lines <out/version.txt
  [ "${lines[0]}" = 7 ] || fail "version line: ${lines[0]}"
  [ "${lines[1]}" = "size=$size" ] || fail "size line: ${lines[1]}"
  [ "${lines[2]}" = "sha256=$sha" ] || fail "digest line: ${lines[2]}"
  [ "${lines[3]}" = "name=MyApp" ] || fail "name line: ${lines[3]}"
  expires=${lines[4]#expires=}
  if ! [[ $expires =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$ ]]; then
    fail "expiry line: ${lines[4]}"
  else
    days=$((($(date -u -d "$expires" +%s) - $(date -u +%s) + 3600) / 86400))
    [ "$days" = 30 ] || fail "expiry $expires is $days days away, not 30"
  fi
  cmp -s app.jar out/MyApp.tmp || fail "the jar is not out/MyApp.tmp"
  openssl dgst -sha256 -verify pub.pem -signature out/version.txt.sig out/version.txt \
    >/dev/null || fail "the signature does not verify"
  if ls -A out | grep -q '^\.publish'; then fail "the work directory was left behind"; fi
fi

# Without --expires there is no expiry line; the name defaults to AppRunner.
run app.jar 7 plain.pem out2
if [ "$rc" != 0 ]; then
  fail "defaults: exit $rc ($err)"
else
  grep -qx 'name=AppRunner' out2/version.txt || fail "no default name line"
  if grep -q '^expires=' out2/version.txt; then fail "an expiry line without --expires"; fi
  [ -f out2/AppRunner.tmp ] || fail "no out2/AppRunner.tmp"
fi

# An encrypted key, with the passphrase from each source.
for key in encrypted.pem legacy.pem; do
  rm -rf out3
  PUBLISH_KEY_PASSPHRASE='s3cret word' run app.jar 8 "$key" out3
  [ "$rc" = 0 ] || fail "$key, passphrase in the environment: exit $rc ($err)"
  openssl dgst -sha256 -verify pub.pem -signature out3/version.txt.sig out3/version.txt \
    >/dev/null 2>&1 || fail "$key: the signature does not verify"
  rm -rf out3
  run --passphrase-file passfile app.jar 8 "$key" out3
  [ "$rc" = 0 ] || fail "$key, passphrase file: exit $rc ($err)"
  PUBLISH_KEY_PASSPHRASE='not it' expect_refused "$key, wrong passphrase in the environment" \
    "wrong passphrase" app.jar 8 "$key" out4
  expect_refused "$key, wrong passphrase file" "wrong passphrase" \
    --passphrase-file wrongfile app.jar 8 "$key" out4
  expect_refused "$key, no passphrase and no terminal" "PUBLISH_KEY_PASSPHRASE" \
    app.jar 8 "$key" out4
  if grep -q "not a P-256" <<<"$err"; then fail "$key: an encrypted key called not P-256"; fi
done
[ ! -e out4 ] || fail "a refused run wrote out4"

# On a terminal the passphrase is asked once, and a wrong one is named as such.
if command -v script >/dev/null; then
  transcript=$(printf 'not it\n' |
    script -qec "$publish app.jar 8 encrypted.pem out5" /dev/null 2>&1)
  prompts=$(grep -o 'Passphrase for' <<<"$transcript" | wc -l)
  [ "$prompts" = 1 ] || fail "terminal: asked $prompts times: $transcript"
  grep -q 'wrong passphrase' <<<"$transcript" || fail "terminal: $transcript"
fi

expect_refused "RSA key" "not a P-256" app.jar 7 rsa.pem out6
expect_refused "public key as the key" "not a P-256" app.jar 7 pub.pem out6
for days in 0 -1 abc 3651 1.5 ''; do
  expect_refused "--expires '$days'" "--expires" --expires "$days" app.jar 7 plain.pem out6
done
for name in 'a/b' '..' 'a"b' ''; do
  expect_refused "jarName '$name'" "jarName" app.jar 7 plain.pem out6 "$name"
done
expect_refused "version too large" "VERSION" app.jar 2147483648 plain.pem out6
expect_refused "unknown option" "usage" --expire 3 app.jar 7 plain.pem out6
[ ! -e out6 ] || fail "a refused run wrote out6"

# The order of putting the files in place: the jar, then the signature, the manifest last.
mkdir -p bin
cat >bin/mv <<EOF
#!/usr/bin/env bash
echo "\${@: -1}" >>"$dir/moves"
exec $(command -v mv) "\$@"
EOF
chmod +x bin/mv
PATH=$dir/bin:$PATH run app.jar 9 plain.pem out7
order=$(tr '\n' ' ' <moves 2>/dev/null)
[ "$order" = "out7/AppRunner.tmp out7/version.txt.sig out7/version.txt " ] ||
  fail "files put in place in the order: $order"

if [ "$failures" != 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "publish.sh: every case passed"
