# Sourced by the planted-fault scripts (planted-faults.sh for the fuzzers,
# planted-batch-faults.sh for durvek-batch's tests). Expects root (the
# tree), patches (the folder of the patches), prefix (of the temporary
# directory's name) and wanted (the faults asked for, an array); sets faults
# (the patches' names to plant) and work (DURVEK_FAULT_WORK, or a temporary
# directory removed at exit), and gives copy_tree DIR.
faults=()
for patch in "$patches"/*.patch; do
  name="$(basename "$patch" .patch)"
  if [ ${#wanted[@]} -eq 0 ]; then
    faults+=("$name")
    continue
  fi
  for w in "${wanted[@]}"; do
    if [[ "$name" == "$w"* ]]; then faults+=("$name"); break; fi
  done
done
if [ ${#faults[@]} -eq 0 ]; then
  echo "no planted fault matches: ${wanted[*]}" >&2
  exit 2
fi

if [ -n "${DURVEK_FAULT_WORK:-}" ]; then
  work="$DURVEK_FAULT_WORK"
  mkdir -p "$work"
else
  work="$(mktemp -d "/tmp/$prefix-XXXXXX")"
  trap 'rm -rf "$work"' EXIT
fi

# The tree as it stands in the worktree: tracked files with their changes,
# and new files not yet added that git does not ignore.
copy_tree() {
  rm -rf "$1"
  mkdir -p "$1"
  git -C "$root" ls-files -z --cached --others --exclude-standard |
    (cd "$root" && xargs -0 cp --parents -t "$1" 2>/dev/null || true)
}
