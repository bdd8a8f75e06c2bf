#!/bin/sh
# SPDX-FileCopyrightText: 2026 The RemoteFetcher authors
# SPDX-License-Identifier: MIT

# Regenerates the test certificates in this directory. They are checked in so
# that the tests need nothing at build time; run this only to replace them.
set -e
cd "$(dirname "$0")"
days=36500
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The test CA that the tests trust. Its key lives only as long as this script.
openssl req -x509 -newkey rsa:2048 -nodes -days $days -subj "/CN=RemoteFetcher Test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$tmp/ca.key" -out ca.pem

# issue NAME SUBJECT_ALT_NAMES [openssl ca date options]: a key and a
# certificate signed by the test CA.
issue() {
    name=$1 san=$2
    shift 2
    openssl req -newkey rsa:2048 -nodes -subj "/CN=$name" -keyout "$name.key" -out "$tmp/$name.csr"
    cat > "$tmp/ca.cnf" <<CNF
[ca]
default_ca = test
[test]
database = $tmp/index.txt
new_certs_dir = $tmp
serial = $tmp/serial
default_md = sha256
policy = any
copy_extensions = none
x509_extensions = server
[any]
commonName = supplied
[server]
subjectAltName = $san
basicConstraints = CA:FALSE
extendedKeyUsage = serverAuth
CNF
    : > "$tmp/index.txt"
    [ -f "$tmp/serial" ] || echo 1000 > "$tmp/serial"
    openssl ca -batch -notext -config "$tmp/ca.cnf" -cert ca.pem -keyfile "$tmp/ca.key" \
        -in "$tmp/$name.csr" -out "$name.pem" "$@"
}

# 127.0.0.1 (and ::1, localhost): what the HTTPS tests connect to.
issue server "IP:127.0.0.1,IP:::1,DNS:localhost" -days $days
# Issued by the test CA, but for another host.
issue otherhost "DNS:other.example" -days $days
# Issued by the test CA for 127.0.0.1, but expired long ago.
issue expired "IP:127.0.0.1" -startdate 20000101000000Z -enddate 20010101000000Z

# A self-signed certificate for 127.0.0.1 that no test trusts.
openssl req -x509 -newkey rsa:2048 -nodes -days $days -subj "/CN=127.0.0.1" \
    -addext "subjectAltName=IP:127.0.0.1" -keyout untrusted.key -out untrusted.pem
