# Timed stages, for the scripts CI runs (sourced, not run):
#   stage NAME COMMAND...   runs the command, and returns its status: its
#                           wall-clock seconds, and the processor seconds (user
#                           and system) of everything it started and waited for
#   stage_table             prints each stage's figures and their sums
# The machine may be shared: the processor seconds are the work itself, the
# wall-clock seconds also what others ran meanwhile.
stage_lines=()
stage_wall=0
stage_cpu=0

# The processor seconds of this shell's waited-for children so far (with
# their own waited-for children), in clock ticks (getconf CLK_TCK: 100 on
# Linux): fields cutime and cstime of /proc/PID/stat.
stage_children_cpu() {
  local f
  read -r -a f </proc/$$/stat
  echo $((f[15] + f[16]))
}

stage() {
  local name=$1 start=$SECONDS cpu status=0
  shift
  echo "== $name" >&2
  cpu=$(stage_children_cpu)
  "$@" || status=$?
  local wall=$((SECONDS - start)) used=$(($(stage_children_cpu) - cpu))
  stage_wall=$((stage_wall + wall))
  stage_cpu=$((stage_cpu + used))
  stage_lines+=("$(printf '%-26s %5d s %7d s' "$name" "$wall" $(((used + 50) / 100)))")
  return $status
}

stage_table() {
  printf '%-26s %7s %9s\n' "${1:-stage}" wall cpu >&2
  printf '%s\n' "${stage_lines[@]}" >&2
  printf '%-26s %5d s %7d s\n' total "$stage_wall" $(((stage_cpu + 50) / 100)) >&2
}
