#!/bin/sh
# Lets the logged-in operator reach the document camera (USB 1209:0001) without root rights:
# writes a udev rule and reloads the rules. Asks for the administrator through pkexec.
set -eu
rule='SUBSYSTEM=="usb", ATTR{idVendor}=="1209", ATTR{idProduct}=="0001", MODE="0660", TAG+="uaccess"'
target=/etc/udev/rules.d/60-photosuite-camera.rules
script="printf '%s\n' '$rule' > $target && udevadm control --reload-rules && udevadm trigger --subsystem-match=usb"
if [ "$(id -u)" -eq 0 ]; then
  sh -c "$script"
else
  pkexec sh -c "$script"
fi
