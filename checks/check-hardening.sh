#!/bin/sh
# Checks that an ELF executable is built the way distributions harden theirs:
# position-independent, full RELRO, stack protector, fortified, stripped.
# In a static executable the C library's own calls to its checking functions
# hide ours, so stack protector and fortify are checked on the dynamic build,
# which is compiled with the same flags.
set -eu
exe=${1:?usage: check-hardening.sh EXECUTABLE}
failed=0
check() {
  if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; failed=1; fi
}
if readelf -lW "$exe" | grep -q INTERP; then
  check "position-independent executable" "readelf -h '$exe' | grep -q 'Type:.*DYN'"
  check "stack protector" "readelf -sW --dyn-syms '$exe' | grep -q __stack_chk_fail"
  check "_FORTIFY_SOURCE" "readelf -sW --dyn-syms '$exe' | grep -Eq '__[a-z]+_chk@'"
else
  check "static position-independent executable" \
    "readelf -h '$exe' | grep -q 'Type:.*DYN' && readelf -dW '$exe' | grep -q 'FLAGS_1.*PIE'"
fi
check "RELRO segment" "readelf -lW '$exe' | grep -q GNU_RELRO"
check "bound now (full RELRO)" "readelf -dW '$exe' | grep -Eq 'BIND_NOW|FLAGS.*NOW'"
check "non-executable stack" "readelf -lW '$exe' | grep GNU_STACK | grep -qv RWE"
check "stripped" "! readelf -SW '$exe' | grep -q '\.symtab'"
exit $failed
