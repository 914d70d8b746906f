# Sourced by the scripts: installs what is missing, then configures and builds the presets named.
# The Win32 build comes first: native tests read the built .8bf.
build_presets() {
  bash "$root/scripts/install-deps.sh"
  local preset
  for preset in "$@"; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$(nproc)"
  done
}
