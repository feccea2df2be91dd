#!/bin/sh
# The system browser of the real-program tests (BROWSER): it notes the address it is given,
# then loads it as a browser would, following redirects, so a sign-in at the fake cloud comes
# back to the program's loopback page. Nothing leaves 127.0.0.1.
printf '%s\n' "$1" >>"${TAVRIN_BROWSER_LOG:?}"
case "$1" in
http://127.0.0.1:* | http://localhost:*) ;;
*) exit 0 ;;
esac
exec curl -sS -L --max-time 30 -o /dev/null "$1"
