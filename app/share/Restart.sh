#!/bin/sh
# The repair of the application menu: the same communication repair; the tool starts
# itself again afterwards, which drops everything it had cached about the keys.
exec /bin/sh "$(dirname "$0")/script.sh"
