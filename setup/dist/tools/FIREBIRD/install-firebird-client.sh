#!/bin/sh
# Installs the Firebird client library and Qt's driver for it, through which the card printing
# program reads InterBase and Firebird databases. Asks for the administrator through pkexec.
set -eu
packages="libfbclient2 libqt6sql6-ibase"
if [ "$(id -u)" -eq 0 ]; then
  apt-get install -y $packages
else
  pkexec apt-get install -y $packages
fi
