#!/bin/sh
# Repairs the communication with the key: restarts the smart-card service where one runs,
# so that readers and keys are enumerated afresh. Safe to run again at any time; a machine
# without the service is left as it is.
set -u

if command -v systemctl >/dev/null 2>&1 && [ -d /run/systemd/system ]; then
    for unit in pcscd.socket pcscd.service; do
        if systemctl is-active --quiet "$unit"; then
            systemctl try-restart "$unit" || exit 1
        fi
    done
fi
exit 0
