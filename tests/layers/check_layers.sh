#!/bin/bash
# The layers by what their files include: src/platform, src/util, src/drive and src/app include only
# their own layer and those below it, and neither Qt nor the Win32 window API; bench/ and fuzz/
# include no view. Prints each offending line and fails when there is one.
#
#   bash tests/layers/check_layers.sh [SOURCE_ROOT]
set -u
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root" || exit 2

# Lowest first: a layer may include itself and what stands before it.
layers=(platform util drive app)
# The window API (user32, gdi32, comctl32 and their kin), as headers and as names in code.
window_headers='commctrl|commdlg|dwmapi|richedit|shellapi|shlobj|uxtheme|wingdi|winuser|windowsx|winver'
window_names='\b(HWND|HDC|HBITMAP|HICON|HMENU|WNDPROC|WM_[A-Z]+|CreateWindowExA?W?|DefWindowProcA?W?|SendMessageA?W?|PostMessageA?W?|MessageBoxA?W?|GetDC|BeginPaint|RegisterClassA?W?|DialogBox(Param)?A?W?)\b'

failures=0
fail() {
  echo "$1: $2"
  failures=$((failures + 1))
}

# fail_each FILE PATTERN WHAT: every line of FILE that PATTERN finds is out of place.
fail_each() {
  local hit
  while IFS= read -r hit; do
    [ -n "$hit" ] && fail "$1:${hit%%:*}" "$3: ${hit#*:}"
  done < <(grep -n -E "$2" "$1")
}

sources() {
  [ -d "$1" ] || return 0
  find "$1" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' -o -name '*.hpp' \) | sort
}

for at in "${!layers[@]}"; do
  layer=${layers[$at]}
  allowed=$(IFS='|'; echo "${layers[*]:0:$((at + 1))}")
  while IFS= read -r file; do
    while IFS= read -r hit; do
      [ -n "$hit" ] || continue
      line=${hit%%:*}
      text=${hit#*:}
      if [[ $text =~ \#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
        header=${BASH_REMATCH[1]}
        # Generated beside the sources: the version.
        [ "$header" = zelta_version.h ] && continue
        if [[ $header =~ ^(views|app|drive|util|platform)/ ]]; then
          top=${BASH_REMATCH[1]}
          [[ $top =~ ^($allowed)$ ]] || fail "$file:$line" "src/$layer includes $header (src/$top is above it)"
        else
          fail "$file:$line" "src/$layer includes $header, named without its folder"
        fi
      elif [[ $text =~ \#[[:space:]]*include[[:space:]]*\<(Q[A-Za-z]*|Qt[A-Za-z]*/[^\>]*)\> ]]; then
        fail "$file:$line" "src/$layer includes Qt (<${BASH_REMATCH[1]}>)"
      elif [[ $text =~ \#[[:space:]]*include[[:space:]]*\<(($window_headers)\.h)\> ]]; then
        fail "$file:$line" "src/$layer includes the Win32 window API (<${BASH_REMATCH[1]}>)"
      fi
    done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include' "$file")
    fail_each "$file" "$window_names|\bQ_OBJECT\b|\bQ(Widget|Application|String)\b" \
      "src/$layer uses the Win32 window API or Qt"
  done < <(sources "src/$layer")
done

# The benchmarks and fuzz targets stand on the layers below the views.
for folder in bench fuzz; do
  while IFS= read -r file; do
    fail_each "$file" '^[[:space:]]*#[[:space:]]*include[[:space:]]*"views/' "$folder/ includes a view"
  done < <(sources "$folder")
done

if [ "$failures" -gt 0 ]; then
  echo "layers: $failures include(s) or name(s) out of place"
  exit 1
fi
echo "layers: every include stands in its layer"
