#!/bin/sh
# Regenerates the test certificates in this directory. They are checked in so
# that the tests need nothing at build time; run this only to replace them.
set -e
cd "$(dirname "$0")"
days=36500

# The test CA that the tests trust.
openssl req -x509 -newkey rsa:2048 -nodes -days $days -subj "/CN=RemoteFetcher Test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout ca.key -out ca.pem

# The server certificate for 127.0.0.1, issued by the test CA.
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout server.key -out server.csr
printf 'subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days $days \
    -extfile server.ext -out server.pem

# A self-signed certificate for 127.0.0.1 that no test trusts.
openssl req -x509 -newkey rsa:2048 -nodes -days $days -subj "/CN=127.0.0.1" \
    -addext "subjectAltName=IP:127.0.0.1" -keyout untrusted.key -out untrusted.pem

# The CA key is not kept: regenerating replaces the whole set.
rm -f server.csr server.ext ca.srl ca.key
