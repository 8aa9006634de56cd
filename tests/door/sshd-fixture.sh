# shellcheck shell=bash disable=SC2034 # the FIXTURE_* names are for the sourcing script
# A throwaway OpenSSH server on loopback that serves VoRQ through vorq-door,
# set up by the sample setup script with the sample Match block. Sourced by
# the door's end-to-end test and its load benchmark (bash, as root).
#
#   fixture_start [extra global sshd_config lines...]   sets the FIXTURE_* names
#   fixture_ssh                                          the client's argv, as FIXTURE_SSH
#   fixture_stop                                         always safe to call again
# FIXTURE_SSHD_WRAP, when set, is put before sshd's command (the benchmark
# pins the server to some cores with it).
#
# Everything lives in one temporary folder; the account is removed and the
# server stopped by fixture_stop, which the caller puts in an EXIT trap.

FIXTURE_TMP=
FIXTURE_USER=
FIXTURE_SSHD_PID=
FIXTURE_MADE_RUN_SSHD=
FIXTURE_MADE_USER=

fixture_fail() {
  echo "door fixture: $*" >&2
  if [ -n "$FIXTURE_TMP" ] && [ -f "$FIXTURE_TMP/sshd.log" ]; then
    echo "--- sshd log:" >&2
    tail -n 40 "$FIXTURE_TMP/sshd.log" >&2
  fi
  return 1
}

# Pids of the throwaway account's processes.
fixture_account_pids() {
  local uid entry
  [ -n "$FIXTURE_USER" ] || return 0
  uid=$(id -u "$FIXTURE_USER" 2>/dev/null) || return 0
  for entry in /proc/[0-9]*; do
    [ "$(stat -c %u "$entry" 2>/dev/null)" = "$uid" ] && echo "${entry#/proc/}"
  done
  return 0
}

fixture_stop() {
  if [ -n "$FIXTURE_SSHD_PID" ]; then
    kill "$FIXTURE_SSHD_PID" 2>/dev/null || true
    wait "$FIXTURE_SSHD_PID" 2>/dev/null || true
    FIXTURE_SSHD_PID=
  fi
  if [ -n "$FIXTURE_MADE_USER" ]; then
    # Sessions that outlive the server get a moment to collect, then end.
    local pids
    for _ in $(seq 50); do
      pids=$(fixture_account_pids)
      [ -z "$pids" ] && break
      sleep 0.1
    done
    pids=$(fixture_account_pids)
    # shellcheck disable=SC2086 # one pid a word
    [ -z "$pids" ] || kill -KILL $pids 2>/dev/null || true
    sleep 0.2
    userdel "$FIXTURE_USER" 2>/dev/null || userdel -f "$FIXTURE_USER" 2>/dev/null || true
    FIXTURE_MADE_USER=
  fi
  if [ -n "$FIXTURE_TMP" ]; then
    rm -rf -- "$FIXTURE_TMP"
    FIXTURE_TMP=
  fi
  if [ -n "$FIXTURE_MADE_RUN_SSHD" ]; then
    rmdir /run/sshd 2>/dev/null || true
    FIXTURE_MADE_RUN_SSHD=
  fi
}

# A loopback port that nothing listens on now.
fixture_free_port() {
  python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}

fixture_start() {
  local repo extra line try
  repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  [ "$(id -u)" = 0 ] || { fixture_fail "must run as root (it makes a throwaway account)"; return 1; }
  [ -x /usr/sbin/sshd ] || { fixture_fail "no /usr/sbin/sshd: install openssh-server (make deps)"; return 1; }
  for f in "$repo/build/vorq" "$repo/build/vorq-command" "$repo/build/vorq-door"; do
    [ -x "$f" ] || { fixture_fail "no $f: build first (make build)"; return 1; }
  done

  FIXTURE_TMP=$(mktemp -d "${TMPDIR:-/tmp}/vorq-door-fixture.XXXXXX")
  chmod 0755 "$FIXTURE_TMP"
  FIXTURE_USER=vdoor$$
  FIXTURE_ROOT=$FIXTURE_TMP/root
  FIXTURE_BIN=$FIXTURE_TMP/bin
  FIXTURE_SPOOL=$FIXTURE_ROOT/var/spool/vorq/work
  FIXTURE_APPLICATIONS=$FIXTURE_ROOT/var/spool/vorq/applications
  FIXTURE_CONFIG=$FIXTURE_ROOT/etc/vorq/door.conf
  FIXTURE_DEMO=$repo/demo

  # The programs as an install would place them, where the account can reach them.
  install -d -m 0755 "$FIXTURE_BIN"
  install -m 0755 "$repo/build/vorq" "$repo/build/vorq-command" "$repo/build/vorq-door" "$FIXTURE_BIN/"

  id "$FIXTURE_USER" >/dev/null 2>&1 && { fixture_fail "account $FIXTURE_USER exists already"; return 1; }
  FIXTURE_MADE_USER=yes
  "$repo/door/vorq-door-setup" --root "$FIXTURE_ROOT" --account "$FIXTURE_USER" \
    --bindir "$FIXTURE_BIN" --sbindir "$FIXTURE_BIN" --issue-from "$FIXTURE_DEMO" >/dev/null ||
    { fixture_fail "vorq-door-setup failed"; return 1; }
  # Every caller of the tests and benchmarks comes from loopback; the test of
  # the share per address sets its own.
  printf 'lines-per-address = 0\n' >>"$FIXTURE_CONFIG"
  # The sample block must have been bent to this account and these paths.
  for line in "Match User $FIXTURE_USER" "ForceCommand $FIXTURE_BIN/vorq-door -f $FIXTURE_CONFIG" \
    "AuthorizedKeysFile $FIXTURE_ROOT/etc/vorq/authorized_keys"; do
    grep -qF "$line" "$FIXTURE_ROOT/etc/vorq/sshd-match.conf" ||
      { fixture_fail "the sample Match block has no '$line'"; return 1; }
  done

  install -d -m 0700 "$FIXTURE_TMP/keys"
  ssh-keygen -q -t ed25519 -N '' -C vorq-door-host -f "$FIXTURE_TMP/keys/host" || return 1
  ssh-keygen -q -t ed25519 -N '' -C vorq-door-caller -f "$FIXTURE_TMP/keys/caller" || return 1
  cat "$FIXTURE_TMP/keys/caller.pub" >>"$FIXTURE_ROOT/etc/vorq/authorized_keys"

  if [ ! -d /run/sshd ]; then
    mkdir -m 0755 /run/sshd
    FIXTURE_MADE_RUN_SSHD=yes
  fi

  for try in 1 2 3 4 5; do
    FIXTURE_PORT=$(fixture_free_port)
    {
      # The caller's lines first: for most settings sshd keeps the first it reads.
      for extra in "$@"; do echo "$extra"; done
      echo "ListenAddress 127.0.0.1:$FIXTURE_PORT"
      echo "HostKey $FIXTURE_TMP/keys/host"
      echo "PidFile $FIXTURE_TMP/sshd.pid"
      echo "AllowUsers $FIXTURE_USER"
      echo "PermitRootLogin no"
      echo "UsePAM no"
      echo "PasswordAuthentication no"
      echo "KbdInteractiveAuthentication no"
      echo "AuthorizedKeysFile none"
      # The fixture's files are under the temporary folder, whose parent is
      # world-writable; a real install keeps the key list under /etc.
      echo "StrictModes no"
      echo "PrintMotd no"
      echo "PrintLastLog no"
      echo "LogLevel VERBOSE"
      # What Debian's sshd_config passes globally, to show the block takes it back.
      echo "AcceptEnv LANG LC_*"
      echo "Include $FIXTURE_ROOT/etc/vorq/sshd-match.conf"
    } >"$FIXTURE_TMP/sshd_config"
    /usr/sbin/sshd -t -f "$FIXTURE_TMP/sshd_config" || { fixture_fail "sshd -t rejects the configuration"; return 1; }
    # shellcheck disable=SC2086 # FIXTURE_SSHD_WRAP is a command and its arguments
    ${FIXTURE_SSHD_WRAP-} /usr/sbin/sshd -D -e -f "$FIXTURE_TMP/sshd_config" </dev/null >"$FIXTURE_TMP/sshd.log" 2>&1 &
    FIXTURE_SSHD_PID=$!
    for _ in $(seq 100); do
      grep -q "Server listening on 127.0.0.1 port $FIXTURE_PORT" "$FIXTURE_TMP/sshd.log" && break
      kill -0 "$FIXTURE_SSHD_PID" 2>/dev/null || break
      sleep 0.1
    done
    if grep -q "Server listening on 127.0.0.1 port $FIXTURE_PORT" "$FIXTURE_TMP/sshd.log"; then
      break
    fi
    kill "$FIXTURE_SSHD_PID" 2>/dev/null || true
    wait "$FIXTURE_SSHD_PID" 2>/dev/null || true
    FIXTURE_SSHD_PID=
    [ "$try" = 5 ] && { fixture_fail "sshd did not start"; return 1; }
  done

  printf '[127.0.0.1]:%s %s\n' "$FIXTURE_PORT" "$(cut -d' ' -f1,2 "$FIXTURE_TMP/keys/host.pub")" \
    >"$FIXTURE_TMP/keys/known_hosts"
  FIXTURE_SSH=(/usr/bin/ssh -F /dev/null -tt -p "$FIXTURE_PORT" -i "$FIXTURE_TMP/keys/caller"
    -o IdentitiesOnly=yes -o BatchMode=yes -o StrictHostKeyChecking=yes
    -o UserKnownHostsFile="$FIXTURE_TMP/keys/known_hosts" -o LogLevel=ERROR
    "$FIXTURE_USER@127.0.0.1")
}
