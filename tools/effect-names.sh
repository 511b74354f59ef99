# shellcheck shell=bash
# The names under which a host lists the ten effects, for the scripts that
# check a host's own scanner (sourced, not run).
# shellcheck disable=SC2034
effect_names=(
  "Zelvane: Pitch Shifter"
  "Zelvane: Octaver"
  "Zelvane (WIP): Cleanup"
  "Zelvane: Chorus (Spectral)"
  "Zelvane: Chorus (Pitch-Shifter)"
  "Zelvane: Transients"
  "Zelvane: Swell"
  "Zelvane (Bespoke Effect Example): Decay Scale"
  "Zelvane (Bespoke Effect Example): Frequency Snap"
  "Zelvane (Bespoke Effect Example): Shepard Drop"
)
