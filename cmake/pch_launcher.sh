#!/bin/sh
# Launcher of the precompiled header's own target: before the header is compiled
# again, removes the one the last build left beside it. ccache would take that one
# as an input of the new header: a miss, and (GCC's headers are not reproducible)
# new bytes that every test source hashes, so none of them would hit the cache.
out=
prev=
for a in "$@"; do
  if [ "$prev" = "-o" ]; then out=$a; fi
  prev=$a
done
case $out in
  *.gch | *.pch) rm -f "$out" ;;
esac
exec "$@"
