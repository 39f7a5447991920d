#!/bin/sh
# Makes the update tests' fixtures with the real tools, into the folder given as the only
# argument: two minisign key pairs without password made afresh (test-only keys), an update
# archive made with tar and gzip with its signatures (pre-hashed, legacy, and one made with the
# other key), and the hostile archives the install must refuse.
set -eu
out=$1
mkdir -p "$out"
cd "$out"

minisign -G -W -f -p key.pub -s key.key </dev/null >/dev/null
minisign -G -W -f -p other.pub -s other.key </dev/null >/dev/null

# A program for this machine as far as the install looks: the ELF header of this machine's
# /bin/sh, then a line that tells the programs apart. The path, then the line.
program() {
  head -c 64 /bin/sh >"$1"
  printf '%s\n' "$2" >>"$1"
  chmod 755 "$1"
}
# The same header for another machine: AArch64's number (183), or x86-64's (62) on AArch64.
other_machine() {
  head -c 18 /bin/sh >"$1"
  if [ "$(od -An -tu1 -j18 -N1 /bin/sh | tr -d ' ')" = 183 ]; then
    printf '\076\000' >>"$1"
  else
    printf '\267\000' >>"$1"
  fi
  tail -c +21 /bin/sh | head -c 44 >>"$1"
  printf 'other machine\n' >>"$1"
  chmod 755 "$1"
}

# The new build: one top-level folder, whose name the install drops.
mkdir -p tree/app/web-extensions tree/app/lib
program tree/app/vostrel-desktop new
printf 'new data\n' >tree/app/lib/data.txt
printf 'extension\n' >tree/app/web-extensions/extension.so
ln -s lib/data.txt tree/app/data-link
tar -czf update.tar.gz -C tree app

comment='timestamp:1765000000	file:update.tar.gz	déjà'
minisign -S -s key.key -m update.tar.gz -x update.tar.gz.minisig -t "$comment" </dev/null >/dev/null
minisign -S -l -s key.key -m update.tar.gz -x update.tar.gz.legacy.minisig -t "$comment" \
  </dev/null >/dev/null
minisign -S -s other.key -m update.tar.gz -x update.tar.gz.other.minisig </dev/null >/dev/null

# A download of 1000 bytes, signed.
head -c 1000 /dev/urandom >payload.bin
minisign -S -s key.key -m payload.bin -x payload.bin.minisig </dev/null >/dev/null
minisign -S -l -s key.key -m payload.bin -x payload.bin.legacy.minisig </dev/null >/dev/null

# Hostile and unusual archives, each under hostile/<name>.tar.gz. Every one starts with a
# harmless entry, so a refusal comes after something was already unpacked. -P keeps the names
# and link targets exactly as written (tar would otherwise strip leading "/" and "../" parts).
h=hostile
mkdir -p "$h/top/real/deeper" "$h/top/sub"
printf 'ok\n' >"$h/top/ok.txt"
program "$h/top/vostrel-desktop" top
printf 'evil\n' >"$h/evil.txt"
printf 'evil\n' >"$h/top/real/evil.txt"
printf 'inside\n' >"$h/top/real/f.txt"
pack() { # name, then tar arguments
  name=$1
  shift
  (cd "$h" && tar -czPf "$name.tar.gz" --no-recursion "$@")
}
pack dotdot top/ok.txt top/../evil.txt
pack absolute top/ok.txt "$PWD/$h/evil.txt"
ln -s ../outside "$h/top/up-link"
pack symlink_out top/ok.txt top/up-link
ln -s /etc "$h/top/abs-link"
pack symlink_absolute top/ok.txt top/abs-link
# x/s leads to the top folder, which is inside; t = x/s/.. then leads one above it.
mkdir -p "$h/top/x"
ln -s .. "$h/top/x/s"
ln -s x/s/.. "$h/top/t"
pack symlink_chain top/ok.txt top/x top/x/s top/t
# The same chain in the other order: t looks harmless while x/s does not exist yet; then once
# more with a file written through it.
pack late_link top/ok.txt top/t top/x top/x/s
pack late_chain --transform='s,^top/real/evil.txt$,top/t/evil.txt,' top/ok.txt top/t top/x \
  top/x/s top/real/evil.txt
printf 'a\n' >"$h/top/a"
ln -f "$h/top/a" "$h/top/b"
pack hardlink_out --transform='s,^top/a$,top/../../outside,RSh' top/ok.txt top/a top/b
# Harmless: a link that stays inside, and a file written through it.
ln -s sub "$h/top/alias"
pack through_link --transform='s,^top/real/f.txt$,top/alias/f.txt,' top top/vostrel-desktop \
  top/ok.txt top/sub top/alias top/real/f.txt
# Harmless: a hard link to an earlier entry.
pack hardlink_in top top/vostrel-desktop top/ok.txt top/a top/b
# Set-user-id, set-group-id and sticky bits, which the install drops.
mkdir -p "$h/top/shared" "$h/top/sticky"
program "$h/top/tool" tool
chmod 4755 "$h/top/tool"
chmod 2775 "$h/top/shared"
chmod 1777 "$h/top/sticky"
pack special_bits top top/vostrel-desktop top/ok.txt top/tool top/shared top/sticky
# Not a gzip stream, and a gzip stream cut short.
(cd "$h" && tar -cf not_gzip.tar top/ok.txt)
head -c 40 update.tar.gz >"$h/truncated.tar.gz"

# Updates that would leave the bundle without its program: no entry at all, only the top-level
# folder, the program as a plain file, as a link, and another platform's program.
(cd "$h" && tar -czf empty.tar.gz -T /dev/null)
pack top_only top
printf '#!/bin/sh\n' >"$h/top/plain"
chmod 644 "$h/top/plain"
pack program_plain --transform='s,^top/plain$,top/vostrel-desktop,' top top/ok.txt top/plain
ln -s tool "$h/top/program-link"
pack program_link --transform='s,^top/program-link$,top/vostrel-desktop,' top top/tool \
  top/program-link
pack other_platform --transform='s,^top/tool$,top/vostrel-desktop.exe,' top top/ok.txt top/tool
# The program as another machine's program, as a shell script, and as a link that leads out.
other_machine "$h/top/other-machine"
pack other_machine --transform='s,^top/other-machine$,top/vostrel-desktop,' top top/ok.txt \
  top/other-machine
printf '#!/bin/sh\n' >"$h/top/script"
chmod 755 "$h/top/script"
pack program_script --transform='s,^top/script$,top/vostrel-desktop,' top top/ok.txt top/script
ln -s /bin/sh "$h/top/out-link"
pack program_link_out --transform='s,^top/out-link$,top/vostrel-desktop,' top top/ok.txt \
  top/out-link

# Modes that would close root's bundle to other users: the top folder 0700 and a second top
# folder 0000, the program 0100, a file 0600 and a folder 0000 (set by tar, so that the files
# need not be made unreadable here).
mkdir -p "$h/second" "$h/top/closed"
(cd "$h" && tar -cPf closed_modes.tar --no-recursion --mode=0700 top &&
  tar -rPf closed_modes.tar --no-recursion --mode=0100 \
    --transform='s,^top/tool$,top/vostrel-desktop,' top/tool &&
  tar -rPf closed_modes.tar --no-recursion --mode=0600 top/ok.txt &&
  tar -rPf closed_modes.tar --no-recursion --mode=0000 top/closed second &&
  gzip -n -f closed_modes.tar)

# The program and a file anyone could write: the install drops the write bits of group and
# others.
program "$h/top/open-program" open
chmod 777 "$h/top/open-program"
printf 'open\n' >"$h/top/open.txt"
chmod 666 "$h/top/open.txt"
mkdir -p "$h/top/open-folder"
chmod 777 "$h/top/open-folder"
pack open_modes --transform='s,^top/open-program$,top/vostrel-desktop,' top top/open-program \
  top/open.txt top/open-folder

# A hostile name with control characters and a byte that is not UTF-8.
odd=$(printf 'evil\001\033[2J\377.txt')
printf 'evil\n' >"$h/$odd"
pack odd_name top/ok.txt "top/../$odd"

# 1,000 folders deep, 300 files at the bottom, and the program at the top.
deep=$h/deep/top
path=$deep
i=0
while [ $i -lt 1000 ]; do
  path=$path/d
  i=$((i + 1))
done
mkdir -p "$path"
i=0
while [ $i -lt 300 ]; do
  : >"$path/f$i"
  i=$((i + 1))
done
program "$deep/vostrel-desktop" deep
(cd "$h/deep" && tar -czf ../deep.tar.gz top)
rm -rf "$h/deep"
