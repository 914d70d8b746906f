# Sourced by the scripts: installs what is missing, then configures and builds the presets named.
# The Windows builds come first: native tests read the built .8bf modules, and the 64-bit
# build's checks and package take the 32-bit module too.
build_presets() {
  bash "$root/scripts/install-deps.sh"
  local preset
  for preset in "$@"; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$(nproc)"
  done
}
