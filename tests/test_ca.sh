#!/bin/sh
# Makes a code-signing CA and a signer's certificate for a test that signs with
# Authenticode, in FOLDER, for the test alone (no key is ever kept in the tree): ca.pem, the
# CA's certificate; chain.pem, the signer's certificate and then the CA's; key.pem, the
# signer's key. Both certificates are valid for two days.
#
#   sh tests/test_ca.sh FOLDER
set -eu

ca=$1
mkdir -p "$ca"
printf 'basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' \
    > "$ca/signer.ext"
{ openssl req -x509 -newkey rsa:2048 -nodes -keyout "$ca/ca.key" -out "$ca/ca.pem" \
    -subj "/CN=print-token test CA" -days 2 &&
    openssl req -newkey rsa:2048 -nodes -keyout "$ca/key.pem" -out "$ca/signer.csr" \
        -subj "/CN=print-token test signer" &&
    openssl x509 -req -in "$ca/signer.csr" -CA "$ca/ca.pem" -CAkey "$ca/ca.key" \
        -set_serial 1 -days 2 -extfile "$ca/signer.ext" -out "$ca/cert.pem"; } \
    > "$ca/log" 2>&1 || { cat "$ca/log" >&2; echo "test_ca.sh: the test CA could not be made" >&2; exit 1; }
cat "$ca/cert.pem" "$ca/ca.pem" > "$ca/chain.pem"
