#!/bin/sh
# Installs the ODBC driver manager and the drivers the card printing program reads sources
# through (SQLite, Access files through mdbtools). Asks for the administrator through pkexec.
set -eu
packages="unixodbc odbcinst libsqliteodbc odbc-mdbtools libqt6sql6-odbc"
if [ "$(id -u)" -eq 0 ]; then
  apt-get install -y $packages
else
  pkexec apt-get install -y $packages
fi
