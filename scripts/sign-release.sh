#!/usr/bin/env bash
# Release signatures for the updater (Ed25519, with OpenSSL 3).
#
#   sign-release.sh new-key KEY_FILE
#       writes a new private key (PEM, readable only by you) and prints its public key: the
#       64 hexadecimal digits to build with (-DTAVRIN_UPDATE_PUBLIC_KEY=...)
#   sign-release.sh public-key KEY_FILE
#       prints the public key of a private key
#   sign-release.sh sign KEY_FILE INSTALLER VERSION [NOTES_FILE]
#       prints the manifest versao.json for the installer: "versao", "arquivo" (the installer's
#       file name, next to the manifest in storage), "sha256", "notas" when a notes file is
#       given, and "assinatura", the signature over "{VERSION}\n{sha256}" in Base64
set -euo pipefail

fail() {
    echo "sign-release: $*" >&2
    exit 1
}

public_key() {
    # The last 32 bytes of the DER public key are the raw Ed25519 key.
    openssl pkey -in "$1" -pubout -outform DER | tail -c 32 | od -An -v -tx1 | tr -d ' \n'
    echo
}

# A JSON string: backslash, quote and control characters escaped; other bytes as they are.
json_string() {
    LC_ALL=C awk 'BEGIN { RS = "\001"; ORS = ""; for (i = 1; i < 32; i++) ctl[sprintf("%c", i)] = i }
        { text = (NR > 1 ? text "\001" : "") $0 }
        END {
            out = ""
            n = length(text)
            for (i = 1; i <= n; i++) {
                c = substr(text, i, 1)
                if (c == "\\") out = out "\\\\"
                else if (c == "\"") out = out "\\\""
                else if (c == "\n") out = out "\\n"
                else if (c == "\t") out = out "\\t"
                else if (c == "\r") out = out "\\r"
                else if (c in ctl) out = out sprintf("\\u%04x", ctl[c])
                else out = out c
            }
            printf "\"%s\"", out
        }'
}

command -v openssl >/dev/null || fail "openssl is needed"
case "${1:-}" in
new-key)
    [ $# -eq 2 ] || fail "usage: sign-release.sh new-key KEY_FILE"
    [ ! -e "$2" ] || fail "$2 exists; not overwriting a key"
    (umask 077 && openssl genpkey -algorithm ed25519 -out "$2")
    public_key "$2"
    ;;
public-key)
    [ $# -eq 2 ] || fail "usage: sign-release.sh public-key KEY_FILE"
    public_key "$2"
    ;;
sign)
    [ $# -eq 4 ] || [ $# -eq 5 ] ||
        fail "usage: sign-release.sh sign KEY_FILE INSTALLER VERSION [NOTES_FILE]"
    key=$2 installer=$3 version=$4 notes=${5:-}
    [ -f "$key" ] || fail "no key file $key"
    [ -f "$installer" ] || fail "no installer $installer"
    [[ "$version" =~ ^[0-9]+(\.[0-9]+)*$ ]] || fail "the version must be dot-separated numbers"
    digest=$(openssl dgst -sha256 -r "$installer" | cut -d' ' -f1 | tr 'A-F' 'a-f')
    message=$(mktemp)
    trap 'rm -f "$message"' EXIT
    printf '%s\n%s' "$version" "$digest" >"$message"
    signature=$(openssl pkeyutl -sign -inkey "$key" -rawin -in "$message" | openssl base64 -A)
    printf '{\n  "versao": %s,\n' "$(printf '%s' "$version" | json_string)"
    printf '  "arquivo": %s,\n' "$(basename "$installer" | tr -d '\n' | json_string)"
    printf '  "sha256": "%s",\n' "$digest"
    if [ -n "$notes" ]; then
        [ -f "$notes" ] || fail "no notes file $notes"
        printf '  "notas": %s,\n' "$(json_string <"$notes")"
    fi
    printf '  "assinatura": "%s"\n}\n' "$signature"
    ;;
*)
    fail "usage: sign-release.sh new-key KEY_FILE | public-key KEY_FILE | sign KEY_FILE INSTALLER VERSION [NOTES_FILE]"
    ;;
esac
