# Sourced by scripts/windows-deps and scripts/web: a prefix of libraries
# built once and kept outside the clone, in a folder whose name carries what
# it was built from.
#
#   cached_prefix PREFIX MARK BUILD
#
# PREFIX is the kept folder; MARK a file in it whose presence says the prefix
# is whole; BUILD a function (or command) that installs into $STAGE and may
# use $WORK as its scratch folder (both set here, beside PREFIX, so the last
# step is a rename on the same file system). Nothing happens when PREFIX is
# already whole. The prefix appears whole or not at all: a build cut short
# leaves only its scratch folder, which is removed on exit.
cached_prefix() {
  if [ -f "$1/$2" ]; then return 0; fi
  mkdir -p "$(dirname "$1")"
  WORK=$(mktemp -d "$(dirname "$1")/.build-XXXXXX")
  trap 'rm -rf "$WORK"' EXIT
  STAGE="$WORK/prefix"
  mkdir -p "$STAGE"
  "$3"
  if [ ! -f "$STAGE/$2" ]; then
    echo "$3 did not make $2: not kept" >&2
    exit 1
  fi
  # What is left there without its mark is a folder no run will use.
  if [ -d "$1" ] && [ ! -f "$1/$2" ]; then rm -rf "$1"; fi
  # A concurrent run may have finished first; either copy is whole.
  mv -T "$STAGE" "$1" 2>/dev/null || [ -f "$1/$2" ]
  rm -rf "$WORK"
  trap - EXIT
}
