# Sourced by the test scripts: the tests' scratch folders (TMPDIR) go to a memory file
# system when the machine has one with room (/dev/shm), into a folder of this run's own.
# The tests make repositories, clones and lock files by the thousand; on a disk file
# system creating and deleting them cost a fifth of the suite's system time. The folder
# is removed after a run that passed and kept (and named) after one that failed, for
# what failed tests left in it. A TMPDIR the caller set wins.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ] &&
  [ "$(df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }')" -gt $((4 * 1024 * 1024)) ] 2>/dev/null; then
  olvet_scratch=$(mktemp -d /dev/shm/olvet-tests.XXXXXX)
  # Tests that drop to another user must be able to pass through it, as through /tmp.
  chmod 0755 "$olvet_scratch"
  export TMPDIR=$olvet_scratch
  trap 'rc=$?; if [ "$rc" = 0 ]; then rm -rf "$olvet_scratch"; else echo "tests: scratch folders kept in $olvet_scratch"; fi' EXIT
fi
