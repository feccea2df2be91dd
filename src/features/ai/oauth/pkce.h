#pragma once

// The PKCE values of a browser sign-in (S256).

#include <QString>

namespace Tavrin::Ai::Pkce {

// That many bytes from a cryptographically secure generator, base64url without "=":
// 48 bytes give 64 characters, 16 give 22.
QString randomToken(int bytes = 48);

// SHA-256 of the verifier's ASCII bytes, base64url without "=".
QString challenge(const QString& verifier);

} // namespace Tavrin::Ai::Pkce
