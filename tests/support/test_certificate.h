#pragma once

// The certificate of the local TLS test servers: self-signed, for 127.0.0.1 and localhost, with
// its key beside it in this folder. Only tests trust it.

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>

namespace Tavrin::Testing {

// The PEM file, for a child process (TAVRIN_EXTRA_CA_CERTS).
QString testCertificatePath();
QSslCertificate testCertificate();
QSslKey testPrivateKey();

// While it lives, this process trusts the test certificate: it is added to Qt's default TLS
// configuration, which every new request starts from. The previous default comes back after.
class TrustTestCertificate
{
public:
    TrustTestCertificate();
    ~TrustTestCertificate();
    TrustTestCertificate(const TrustTestCertificate&) = delete;
    TrustTestCertificate& operator=(const TrustTestCertificate&) = delete;

private:
    QSslConfiguration _previous;
};

} // namespace Tavrin::Testing
