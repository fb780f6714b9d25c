#!/bin/sh
# The settings editor's SSH pages through --edit-script: a key pair generated
# into the default SSH folder and listed, its public half copied, a private
# key without one not copyable, No to an overwrite question, a folder that
# takes no file, and Locate and Reset of the folder. Nothing of the pass
# phrase reaches a file.
set -u
program="$1"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
folder="$home/config/Quillon-ZEL"
ssh="$folder/.ssh"
mkdir -p "$ssh"
export XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen

fail() { echo "$1"; shift; for f in "$@"; do echo "--- $f"; cat "$f"; done; exit 1; }

run() {
  "$program" --edit-script "$1" >"$home/out.txt" 2>"$home/err.txt"
  status=$?
}

# No host: the session that Apply marks configured has nothing to connect to
# at the next start.
printf '[Session]\ndefault=1\nConfigTitle=Home\ncommtype=7\nemulate=12\n' >"$folder/default.tpx"
printf 'ssh-rsa AAAAold old\n' >"$ssh/old_rsa.pub"
printf 'OLD PRIVATE\n' >"$ssh/old_rsa"
printf 'LONE PRIVATE\n' >"$ssh/lone_rsa"

# Generate, then pick the new key, copy it, and look at a key without ".pub".
cat >"$home/generate.txt" <<'SCRIPT'
page 5
set keyName work
set passphraseEdit secret phrase
set passphraseEdit2 secret phrase
set keysizeBox 1024
click generateButton
wait-keygen 300
show
page 4
set sshPubKey lone_rsa
show
set sshPubKey work_rsa
click copyKeyButton
clipboard
end apply
SCRIPT
run "$home/generate.txt"
[ "$status" = 0 ] || fail "generate: exit $status" "$home/err.txt" "$home/out.txt"
grep -qx 'message: Key Generation Completed: The generated key was written to the specified file.' "$home/err.txt" ||
  fail "generate: no completion notice" "$home/err.txt"
[ -f "$ssh/work_rsa" ] && [ -f "$ssh/work_rsa.pub" ] || fail "generate: no pair" "$home/err.txt"
[ "$(stat -c %a "$ssh/work_rsa")" = 600 ] || fail "generate: private key mode $(stat -c %a "$ssh/work_rsa")"
grep -qx 'passphraseEdit ' "$home/out.txt" && grep -qx 'passphraseEdit2 ' "$home/out.txt" ||
  fail "generate: the pass phrase fields are not cleared" "$home/out.txt"
grep -qx 'copyKeyButton Copy Key (disabled)' "$home/out.txt" || fail "lone_rsa: Copy Key enabled" "$home/out.txt"
grep -qxF "clipboard: $(tr -d '\n' <"$ssh/work_rsa.pub")\\n" "$home/out.txt" ||
  fail "copy: not the public key" "$home/out.txt" "$ssh/work_rsa.pub"
grep -qxF "sshPublicKey=$ssh/work_rsa.pub" "$folder/default.tpx" || fail "sshPublicKey" "$folder/default.tpx"
grep -qx 'sshAutoKey=0' "$folder/default.tpx" || fail "sshAutoKey" "$folder/default.tpx"
grep -qxF "sshConfigDir=$ssh" "$folder/default.tpx" || fail "sshConfigDir" "$folder/default.tpx"
! grep -rq 'secret phrase' "$home/config" || fail "the pass phrase was written"

# No to the first overwrite question: both files as they were, no result.
cp "$ssh/work_rsa" "$home/private.before"
cp "$ssh/work_rsa.pub" "$home/public.before"
cat >"$home/decline.txt" <<'SCRIPT'
page 5
set keyName work
set passphraseEdit other
set passphraseEdit2 other
click generateButton
answer no
wait-keygen 60
end apply
SCRIPT
run "$home/decline.txt"
[ "$status" = 0 ] || fail "decline: exit $status" "$home/err.txt"
grep -q '^message: Private Key Exists: If you continue' "$home/err.txt" || fail "decline: no question" "$home/err.txt"
! grep -q 'Key Generation' "$home/err.txt" || fail "decline: a result was shown" "$home/err.txt"
cmp -s "$ssh/work_rsa" "$home/private.before" && cmp -s "$ssh/work_rsa.pub" "$home/public.before" ||
  fail "decline: the pair changed"

# A folder that takes no file (not even root's), then Reset.
printf '[ssh]\nssh_folder=/proc\n' >"$folder/Quillon-ZEL.conf"
cat >"$home/readonly.txt" <<'SCRIPT'
page 4
show
page 5
set keyName k
set passphraseEdit pw
set passphraseEdit2 pw
click generateButton
wait-keygen 120
page 4
click sshDirResetButton
show
end apply
SCRIPT
run "$home/readonly.txt"
[ "$status" = 0 ] || fail "read-only: exit $status" "$home/err.txt"
grep -qx 'sshConfigEdit /proc' "$home/out.txt" || fail "read-only: folder not shown" "$home/out.txt"
grep -qx 'message: Key Generation Failed: The generated key was unable to be written to the specified file.' \
  "$home/err.txt" || fail "read-only: no failure notice" "$home/err.txt"
grep -qxF "sshConfigEdit $ssh" "$home/out.txt" || fail "reset: default folder not shown" "$home/out.txt"
grep -qxF "sshConfigDir=$ssh" "$folder/default.tpx" || fail "reset: sshConfigDir" "$folder/default.tpx"
! grep -q 'ssh_folder' "$folder/Quillon-ZEL.conf" || fail "reset: the folder is still remembered" "$folder/Quillon-ZEL.conf"

# Locate: the folder chosen is shown, listed, remembered and saved.
mkdir "$home/chosen"
printf 'ssh-ed25519 AAAAchosen c\n' >"$home/chosen/id_ed25519.pub"
cat >"$home/locate.txt" <<SCRIPT
page 4
click sshDirButton
choose $home/chosen
show
end apply
SCRIPT
run "$home/locate.txt"
[ "$status" = 0 ] || fail "locate: exit $status" "$home/err.txt"
grep -qxF "sshConfigEdit $home/chosen" "$home/out.txt" || fail "locate: folder not shown" "$home/out.txt"
grep -qx 'sshPubKey <auto>' "$home/out.txt" || fail "locate: key list" "$home/out.txt"
grep -qxF "sshConfigDir=$home/chosen" "$folder/default.tpx" || fail "locate: sshConfigDir" "$folder/default.tpx"
grep -qxF "ssh_folder=$home/chosen" "$folder/Quillon-ZEL.conf" || fail "locate: not remembered" "$folder/Quillon-ZEL.conf"
echo "ssh keys ok"
