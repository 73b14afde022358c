#!/bin/sh
# The companion's command. It goes through the launcher, which may give it
# the capability to read the game, for those the package's setup let start
# the launcher; everyone else starts the program itself.
folder=/usr/lib/quillmarsh-companion
if [ -x "$folder/ptrace-launcher" ]; then exec "$folder/ptrace-launcher" "$@"; fi
exec "$folder/quillmarsh-companion" "$@"
