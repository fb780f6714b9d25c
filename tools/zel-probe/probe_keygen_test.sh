#!/bin/sh
# zel-probe keygen: what it prints and exits with for a pair written, a key
# OpenSSL refuses to make (the existing pair kept byte for byte) and bad
# arguments; OpenSSH's ssh-keygen reads the pair it wrote.
# Usage: probe_keygen_test.sh PATH-TO-ZEL-PROBE
set -u
probe=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $1"; [ -f "$dir/out" ] && cat "$dir/out"; exit 1; }

"$probe" keygen rsa 2048 'p w' "$dir/keys/" work >"$dir/out" 2>&1
[ $? = 0 ] || fail "rsa 2048: exit status"
printf 'result 0 no error\nprivate %s\npublic %s\n' "$dir/keys/work_rsa" "$dir/keys/work_rsa.pub" >"$dir/want"
cmp -s "$dir/out" "$dir/want" || fail "rsa 2048: output"
[ "$(stat -c %a "$dir/keys/work_rsa")" = 600 ] || fail "private key mode"
[ "$(stat -c %a "$dir/keys")" = 700 ] || fail "folder mode"
ssh-keygen -y -P 'p w' -f "$dir/keys/work_rsa" >"$dir/derived" 2>&1 || fail "ssh-keygen -y"
[ "$(cat "$dir/derived")" = "$(cut -d' ' -f1,2 "$dir/keys/work_rsa.pub")" ] || fail "public key differs"
ssh-keygen -l -f "$dir/keys/work_rsa.pub" | grep -q '^2048 SHA256:.* Quillon-Generated-Key (RSA)$' || fail "ssh-keygen -l"
cp "$dir/keys/work_rsa" "$dir/before"

# RSA below 1024 bits, which no SSH peer loads, is refused before a key is
# made; DSA of 100 bits OpenSSL refuses to make.
for kind in "rsa 3 genRSAKeyWithSize: RSA keys of fewer than 1024 bits are refused" \
            "dsa 4 genDSAKeyWithSize: no 100-bit key was generated"; do
  set -- $kind
  type=$1 number=$2
  shift 2
  reason="$*"
  "$probe" keygen "$type" 100 pw "$dir/keys" work >"$dir/out" 2>&1
  [ $? = 1 ] || fail "$type 100: exit status"
  grep -q "^result $number the $(echo "$type" | tr a-z A-Z) private key could not be written" "$dir/out" ||
    fail "$type 100: result"
  grep -qF "$reason" "$dir/out" || fail "$type 100: reason"
  cmp -s "$dir/keys/work_rsa" "$dir/before" || fail "$type 100: the existing key changed"
  [ "$(ls "$dir/keys" | wc -l)" = 2 ] || fail "$type 100: files left"
done

for args in "ecdsa 256 pw $dir k" "rsa 12x pw $dir k" "rsa 2048 pw $dir"; do
  # shellcheck disable=SC2086
  "$probe" keygen $args >"$dir/out" 2>&1
  [ $? = 2 ] || fail "keygen $args: exit status"
  grep -q '^keygen: rsa|dsa BITS PASSPHRASE FOLDER NAME' "$dir/out" || fail "keygen $args: usage"
done
echo "keygen ok"
