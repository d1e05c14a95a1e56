#!/usr/bin/env bash
# Interrupts and starves kestrum-config fix --write, and checks after every
# run that the file holds its old bytes or its new ones, whole, with its
# permission bits, and that no temporary file is left where fix handled the
# failure itself.
#   interrupt  killed (SIGKILL, through strace) on entering each system call of a run,
#              then sent SIGTERM and SIGINT there
#   errors     each file system call of a run failing in turn, from the first
#              that turns to the file (before, the program and its runtime start) (strace)
#   full       on a small tmpfs with no room left, then a little more each run
#   changed    the file edited by someone else while fix holds its bytes
#   read-only  a read-only file, directory and file system, as a user root is not
# Usage: fix_write_test.sh MODE KESTRUM-CONFIG. Exit 77 (skipped) when the
# machine cannot run MODE.
set -uo pipefail
mode=$1
tool=$2

skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
failures=0

# LeakSanitizer cannot run under strace; the sanitizers' other checks can.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

# A file with several mistakes in several places, bigger than a page.
old=$work/old.json
{
  printf '\xEF\xBB\xBF{\n  // the level\n  "logLevel": "info",\n'
  for i in $(seq 1 400); do printf '  "note%d": "%s", # filler\n' "$i" "padding padding padding"; done
  printf '  "webserverSecure": true,\n}\n'
} >"$old"
new=$work/new.json
"$tool" fix "$old" >"$new" 2>/dev/null || { echo "the fixture does not mend"; exit 1; }
cmp -s "$old" "$new" && { echo "the fixture needs no fix"; exit 1; }

# Puts a fresh copy of the old file, mode 0640, alone in directory $1.
fresh() {
  rm -rf "$1"
  mkdir -p "$1"
  cp "$old" "$1/config.json"
  chmod 640 "$1/config.json"
}

# Checks the file in directory $1 after a run that ended with status $2:
# old or new bytes, mode kept; status 0 only with the new bytes. With $3 =
# strays-allowed, a temporary file may be left (the run was killed).
verify() {
  local dir=$1 status=$2 strays=${3-}
  local file=$dir/config.json what
  if [ ! -f "$file" ]; then
    fail "$label: the file is gone"
    return
  fi
  if cmp -s "$file" "$old"; then
    what=old
  elif cmp -s "$file" "$new"; then
    what=new
  else
    fail "$label: the file holds neither the old bytes nor the new"
    return
  fi
  [ "$(stat -c %a "$file")" = 640 ] || fail "$label: mode $(stat -c %a "$file"), not 640"
  [ "$status" = 0 ] && [ $what = old ] && fail "$label: status 0 but the file is unchanged"
  local others
  others=$(find "$dir" -mindepth 1 ! -name config.json | wc -l)
  if [ "$others" -gt 0 ]; then
    if [ "$strays" = strays-allowed ]; then
      strayed=$((strayed + 1))
    else
      fail "$label: left $(find "$dir" -mindepth 1 ! -name config.json -printf '%f ')"
    fi
  fi
  eval "seen_$what=\$((seen_$what + 1))"
}
seen_old=0
seen_new=0
strayed=0

# Prints "NAME COUNT FIRST" for each system call of one successful run:
# how often it was made, and the number of its first call once the command
# turned to the file (the calls before start the program and its runtime).
syscall_counts() {
  local dir=$work/count
  fresh "$dir"
  strace -f -qq -o "$work/trace" "$tool" fix --write "$dir/config.json" 2>/dev/null ||
    { echo "the traced run failed" >&2; return 1; }
  awk -v file="$dir/config.json" '
    match($0, /^([0-9]+ +)?[a-z0-9_]+\(/) {
      name = substr($0, RSTART, RLENGTH - 1); sub(/^[0-9]+ +/, "", name)
      count[name]++
      if (!turned && index($0, file)) turned = 1
      if (turned && !(name in first)) first[name] = count[name]
    }
    END { for (name in count) print name, count[name], (name in first) ? first[name] : count[name] + 1 }
  ' "$work/trace"
}

case $mode in
interrupt | errors | changed)
  command -v strace >/dev/null || skip "strace not found"
  strace -f -qq -o /dev/null true 2>/dev/null || skip "strace cannot trace here"
  counts=$(syscall_counts) || exit 1
  ;;
esac

case $mode in
interrupt)
  # Sends SIGNAL to the run on entering each system call, one run a call,
  # and checks the file after each; the other arguments go to verify.
  signal_at_every_call() {
    local signal=$1 name count first n status
    shift
    seen_old=0 seen_new=0 points=0
    while read -r name count first; do
      for ((n = 1; n <= count; n++)); do
        label="$signal entering $name #$n"
        dir=$work/run
        fresh "$dir"
        # In a subshell, whose word on the kill goes nowhere.
        (
          strace -f -qq -o /dev/null -e trace="$name" -e inject="$name:signal=$signal:when=$n" \
            "$tool" fix --write "$dir/config.json" >/dev/null 2>&1
          exit $?
        ) 2>/dev/null
        status=$?
        verify "$dir" "$status" "$@"
        points=$((points + 1))
      done
    done <<<"$counts"
  }
  signal_at_every_call SIGKILL strays-allowed
  echo "$points kill points (every system call of the run): old file $seen_old times, new file $seen_new times," \
    "a temporary file left by $strayed kills"
  [ "$seen_old" -gt 0 ] && [ "$seen_new" -gt 0 ] || fail "the kills did not reach both sides of the rename"
  # A signal that fix may handle waits until the temporary file is renamed
  # or removed: it never leaves one behind.
  for signal in SIGTERM SIGINT; do
    signal_at_every_call "$signal"
    echo "$points $signal points: old file $seen_old times, new file $seen_new times"
    [ "$seen_old" -gt 0 ] && [ "$seen_new" -gt 0 ] || fail "$signal did not reach both sides of the rename"
  done
  ;;
errors)
  points=0 runtime=0
  while read -r name count first; do
    case $name in
    write) error=ENOSPC ;;
    openat | fchmod | fchown | fsync | fdatasync | close | rename | renameat | renameat2 | faccessat | faccessat2 | \
      newfstatat | fstat | stat | read) error=EIO ;;
    *) continue ;;
    esac
    for ((n = first; n <= count; n++)); do
      label="$name #$n failing with $error"
      dir=$work/run
      fresh "$dir"
      strace -f -qq -o /dev/null -e trace="$name" -e inject="$name:error=$error:when=$n" \
        "$tool" fix --write "$dir/config.json" >"$work/out" 2>&1
      status=$?
      # Under the sanitizers, a failure of their runtime's own calls (a pipe
      # it probes memory through) ends the program its own way: only the
      # file is checked then.
      if grep -q "SanitizerTool: CHECK failed" "$work/out"; then
        verify "$dir" runtime
        runtime=$((runtime + 1))
        continue
      fi
      verify "$dir" "$status"
      # A flush that fails leaves bytes that may not survive a crash, even
      # where the file reads as new: fix must not report success then.
      case $name in
      fsync | fdatasync) [ "$status" = 0 ] && fail "$label: status 0 after the failed flush" ;;
      esac
      # A failure fix saw is reported, with the system's reason.
      if [ "$status" = 2 ] && ! grep -qE "No space left on device|Input/output error" "$work/out"; then
        fail "$label: status 2 without the reason: $(cat "$work/out")"
      fi
      points=$((points + 1))
    done
  done <<<"$counts"
  echo "$points failing file system calls: old file $seen_old times, new file $seen_new times" \
    "(and $runtime more where the sanitizers' own runtime failed)"
  [ "$seen_old" -gt 0 ] || fail "no failure kept the old file"
  ;;
changed)
  # The read that meets the end of the file returns two seconds late; the
  # edit comes meanwhile, after fix has its bytes and before it replaces them.
  first=$(awk '$1 == "read" {print $3}' <<<"$counts")
  dir=$work/run
  fresh "$dir"
  strace -f -qq -o /dev/null -e trace=read -e inject="read:delay_exit=2000000:when=$((first + 1))" \
    "$tool" fix --write "$dir/config.json" >"$work/out" 2>&1 &
  sleep 0.5
  printf ' ' >>"$dir/config.json"
  wait $!
  status=$?
  [ $status = 2 ] || fail "status $status"
  expected="$dir/config.json: not written: the file changed while it was being fixed"
  [ "$(tail -n 1 "$work/out")" = "$expected" ] || fail "said: $(tail -n 1 "$work/out")"
  { cat "$old"; printf ' '; } | cmp -s - "$dir/config.json" || fail "the edit was overwritten"
  [ "$(ls -A "$dir")" = config.json ] || fail "a stray file: $(ls -A "$dir")"
  [ $failures = 0 ] && echo "an edit while fix held the bytes: refused, the edit kept"
  ;;
full)
  [ "$(id -u)" = 0 ] || skip "mounting a small tmpfs needs root"
  command -v unshare >/dev/null || skip "unshare not found"
  unshare -m true 2>/dev/null || skip "no mount namespace here"
  # In a mount namespace of its own, so that nothing stays mounted.
  export tool old new work
  unshare -m bash -c '
    set -u
    fs=$work/fs
    mkdir -p "$fs"
    mount -t tmpfs -o size=256k tmpfs "$fs" || { echo "skipped: cannot mount a tmpfs"; exit 77; }
    cp "$old" "$fs/config.json"
    chmod 640 "$fs/config.json"
    # Fill what is left, then give back one page a run until the write fits.
    dd if=/dev/zero of="$fs/filler" bs=4k 2>/dev/null
    runs=0 refused=0
    while :; do
      runs=$((runs + 1))
      "$tool" fix --write "$fs/config.json" >"$work/out" 2>&1
      status=$?
      if cmp -s "$fs/config.json" "$old"; then
        [ $status = 2 ] || { echo "FAIL: old file kept with status $status"; exit 1; }
        grep -q "not written: writing the temporary file: No space left on device" "$work/out" ||
          { echo "FAIL: no reason given: $(cat "$work/out")"; exit 1; }
        refused=$((refused + 1))
      elif cmp -s "$fs/config.json" "$new"; then
        [ $status = 0 ] || { echo "FAIL: new file with status $status"; exit 1; }
        break
      else
        echo "FAIL: the file holds neither the old bytes nor the new"; exit 1
      fi
      [ "$(find "$fs" -mindepth 1 | wc -l)" = 2 ] || { echo "FAIL: a stray file: $(ls -A "$fs")"; exit 1; }
      [ "$(stat -c %a "$fs/config.json")" = 640 ] || { echo "FAIL: mode changed"; exit 1; }
      size=$(stat -c %s "$fs/filler")
      [ "$size" -gt 0 ] || { echo "FAIL: no room even with the filler gone"; exit 1; }
      truncate -s $((size > 4096 ? size - 4096 : 0)) "$fs/filler"
    done
    [ $refused -gt 0 ] || { echo "FAIL: the file system was never full"; exit 1; }
    echo "full tmpfs: $refused runs refused with the old file kept, a page more free each time, then written"
  '
  status=$?
  [ $status = 77 ] && exit 77
  [ $status = 0 ] || failures=$((failures + 1))
  ;;
read-only)
  ran=0
  # A read-only file system: root is refused too.
  if [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then
    export tool old work
    unshare -m bash -c '
      dir=$work/ro
      mkdir -p "$dir" && cp "$old" "$dir/config.json" || exit 1
      mount --bind "$dir" "$dir" && mount -o remount,bind,ro "$dir" || { echo "skipped: no read-only bind mount"; exit 77; }
      out=$("$tool" fix --write "$dir/config.json" 2>&1)
      status=$?
      expected="$dir/config.json: not written: opening the file for writing: Read-only file system"
      [ $status = 2 ] && [ "${out##*$'\''\n'\''}" = "$expected" ] || { echo "FAIL: read-only file system: $status: $out"; exit 1; }
      cmp -s "$dir/config.json" "$old" || { echo "FAIL: read-only file system: file changed"; exit 1; }
      echo "read-only file system: refused, file untouched"
    '
    case $? in 0) ran=$((ran + 1)) ;; 77) ;; *) failures=$((failures + 1)) ;; esac
  fi
  # Permission bits, as a user without root's override.
  user=""
  if [ "$(id -u)" != 0 ]; then
    user=self
  elif command -v setpriv >/dev/null && setpriv --reuid=nobody --regid=nogroup --clear-groups true 2>/dev/null; then
    user=nobody
  fi
  if [ -n "$user" ]; then
    as() { if [ $user = nobody ]; then setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; else "$@"; fi; }
    cp "$tool" "$work/kestrum-config" && chmod 755 "$work/kestrum-config"
    owner() { if [ $user = nobody ]; then chown nobody "$@"; fi; }
    # name, directory mode, file mode, the last line fix prints
    while IFS='|' read -r name dmode fmode message; do
      dir=$work/perm-$name
      mkdir -p "$dir" && cp "$old" "$dir/config.json"
      owner "$dir" "$dir/config.json"
      chmod "$fmode" "$dir/config.json"
      chmod "$dmode" "$dir"
      out=$(cd "$dir" && as "$work/kestrum-config" fix --write config.json 2>&1)
      status=$?
      chmod 755 "$dir"
      # Compared as whoever runs the test: an unreadable case must be readable to cmp.
      chmod u+r "$dir/config.json"
      if [ $status != 2 ] || [ "${out##*$'\n'}" != "config.json: $message" ]; then
        fail "$name: status $status: $out"
      fi
      cmp -s "$dir/config.json" "$old" || fail "$name: the file changed"
      [ "$(ls -A "$dir")" = config.json ] || fail "$name: a stray file"
      echo "$name: refused, file untouched: $message"
    done <<'CASES'
read-only file|755|444|not written: opening the file for writing: Permission denied
read-only directory|555|644|not written: creating a temporary file in the file's directory: Permission denied
unreadable file|755|200|cannot fix: Permission denied
CASES
    ran=$((ran + 1))
  else
    echo "skipped: no user without root's override of permission bits (setpriv)"
  fi
  [ $ran -gt 0 ] || skip "neither a read-only mount nor a user without root's override"
  ;;
*)
  echo "unknown mode $mode"
  exit 2
  ;;
esac

[ $failures = 0 ] || { echo "$failures failure(s)"; exit 1; }
