#!/usr/bin/env bash
# Lists every DLL that an EXE or DLL of the Windows layout imports, with where it comes from, and
# fails when one is neither in the layout nor a DLL of Windows itself:
#   bash scripts/windows_imports.sh LAYOUT
# Windows looks for a program's DLLs in the program's folder, and the engine loads data/app.so
# with that folder in its search; the plug-ins in the folders below import only what the program
# has loaded from there. So every DLL that is imported belongs in the layout's top folder.
set -euo pipefail
layout=$1
objdump=x86_64-w64-mingw32-objdump

# What every Windows 10 and 11 installs in System32 and the program may import.
system_dlls=" advapi32 authz bcrypt comctl32 comdlg32 crypt32 d2d1 d3d11 d3d12 d3d9 dnsapi dwmapi
  dwrite dxgi gdi32 imm32 iphlpapi kernel32 mpr msvcrt ncrypt netapi32 ole32 oleaut32 secur32
  setupapi shcore shell32 shlwapi user32 userenv uxtheme version winhttp winmm ws2_32 wtsapi32
  uiautomationcore "
system_dlls=" $(echo $system_dlls) "

declare -A shipped=()
while IFS= read -r -d '' file; do
  name=$(basename "$file")
  shipped[${name,,}]=1
done < <(find "$layout" -maxdepth 1 -iname '*.dll' -print0)

status=0
echo "DLLs in the layout (bytes):"
(cd "$layout" && find . -type f \( -iname '*.dll' -o -iname '*.exe' -o -name '*.so' \) \
  -printf '  %10s  %P\n' | sort -k2)
echo "Imports:"
while IFS= read -r -d '' file; do
  relative=${file#"$layout"/}
  imports=$($objdump -p "$file" | sed -n 's/^\s*DLL Name: //p' | tr -d '\r')
  [ -n "$imports" ] || { echo "  $relative: not a Windows image" >&2; status=1; continue; }
  for import in $imports; do
    lower=${import,,}
    if [ -n "${shipped[$lower]:-}" ]; then
      echo "  $relative -> $import (layout)"
    elif [[ $system_dlls == *" ${lower%.dll} "* || $lower == api-ms-win-* ]]; then
      echo "  $relative -> $import (Windows)"
    else
      echo "  $relative -> $import: MISSING, neither in the layout nor part of Windows" >&2
      status=1
    fi
  done
done < <(find "$layout" -type f \( -iname '*.dll' -o -iname '*.exe' -o -name '*.so' \) -print0 |
  sort -z)
exit $status
