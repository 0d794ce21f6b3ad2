# shellcheck shell=bash
# Shared by build.sh and wine32.sh (sourced): what their Wine prefixes need beyond wineboot.

# Imports fonts.reg once into the prefix $2 with the Wine loader $1; WINESERVER names the
# prefix's wineserver.
give_prefix_arial() {
    local wine="$1" prefix="$2"
    grep -q '^"Arial"="Liberation Sans"' "$prefix/user.reg" 2>/dev/null && return 0
    printf '==> %s\n' "Giving the prefix a family named Arial (fonts.reg)" >&2
    local reg
    reg="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/fonts.reg"
    "$wine" regedit /S "Z:${reg//\//\\}" >/dev/null 2>&1
    "$WINESERVER" -w
}
