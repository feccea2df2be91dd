#pragma once

// Settings compiled in at build time, each with a run-time override by the environment
// variable of the same name (for tests and for users behind a proxy).

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace Tavrin {

// Scheme, host and port of OpenRouter, without a path and without a trailing slash.
QString openRouterHost();

QString appVersion();
// The package's build number, empty when the build did not set one.
QString buildNumber();
// The Ed25519 key release signatures are checked with, as 64 hexadecimal digits; empty when
// the build takes releases unsigned. Deliberately without an environment override: it decides
// which downloaded code may run.
QString updatePublicKey();
// "TavrinCode/<version>", the User-Agent of every request the application makes.
QByteArray userAgent();

} // namespace Tavrin
