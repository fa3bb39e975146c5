#!/usr/bin/env bash
# Lists the editor on the user's desktop (no root needed): "lumora2.desktop" in
# ${XDG_DATA_HOME:-~/.local/share}/applications and the 64x64 icon in its hicolor theme. A file is
# rewritten only when its contents differ, so a second run changes nothing.
#
#   tools/install_desktop.sh <program> <icon.png>
set -euo pipefail
program="$1"
icon="$2"
data_home="${XDG_DATA_HOME:-}"
# Relative XDG paths are to be ignored, as the base directory rules say.
[[ "$data_home" == /* ]] || data_home="$HOME/.local/share"

# One argument of Exec per the Desktop Entry rules: quoted in double quotes when it holds a
# reserved character, with ", `, $ and \ escaped inside; "%" doubled; and then every backslash
# doubled again, since Exec is also a string value whose escapes are read first.
exec_argument() {
  local arg="$1"
  if [[ "$arg" =~ [[:space:]\"\'\\\>\<~\|\&\;\$\*\?\#\(\)\`] ]]; then
    arg="${arg//\\/\\\\}"
    arg="${arg//\"/\\\"}"
    arg="${arg//\`/\\\`}"
    arg="${arg//\$/\\\$}"
    arg="\"$arg\""
  fi
  arg="${arg//%/%%}"
  printf '%s' "${arg//\\/\\\\}"
}

# Writes the bytes of the standard input to the file unless it already holds exactly them; the new
# file is written beside it and renamed over it.
write_if_changed() {
  local target="$1"
  local folder
  folder="$(dirname "$target")"
  mkdir -p "$folder"
  local temporary
  temporary="$(mktemp "$folder/.lumora2.XXXXXX")"
  cat > "$temporary"
  if cmp -s "$temporary" "$target"; then
    rm -f "$temporary"
    return 0
  fi
  chmod 644 "$temporary"
  mv -f "$temporary" "$target"
}

case "$program" in
  /*) ;;
  *) echo "install_desktop: the program path must be absolute: $program" >&2; exit 1 ;;
esac
# A line break or another control character cannot stand in one line of the entry.
if [[ "$program" =~ [[:cntrl:]] ]]; then
  echo "install_desktop: the program path holds a control character; no desktop entry written." >&2
  exit 1
fi

# GIO's launcher looks the program up before it undoes "%%", so it refuses a program whose path
# holds "%". Such a program is started by the shell, which the launcher finds, with the path as an
# argument that the launcher has expanded by then.
if [[ "$program" == *%* ]]; then
  # shellcheck disable=SC2016 # the script is for the shell that the entry starts
  exec_line="/bin/sh -c $(exec_argument 'exec "$0" "$@"') $(exec_argument "$program") %f"
else
  exec_line="$(exec_argument "$program") %f"
fi

write_if_changed "$data_home/icons/hicolor/64x64/apps/lumora2.png" < "$icon"
write_if_changed "$data_home/applications/lumora2.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Lumora Pelvan2
Comment=Edit videos on a timeline
Exec=$exec_line
Icon=lumora2
Terminal=false
Categories=AudioVideo;Video;AudioVideoEditing;
StartupWMClass=Lumora2
ENTRY
