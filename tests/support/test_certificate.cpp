#include "support/test_certificate.h"

#include <QFile>

namespace Tavrin::Testing {

namespace {

QByteArray readSupportFile(const char* name)
{
    QFile file(QStringLiteral(TAVRIN_TEST_SUPPORT_DIR "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    return file.readAll();
}

} // namespace

QString testCertificatePath()
{
    return QStringLiteral(TAVRIN_TEST_SUPPORT_DIR "/test_tls_cert.pem");
}

// Read each time: a static copy would outlive the application, and Qt's TLS layer complains
// when it is destroyed that late.
QSslCertificate testCertificate()
{
    return QSslCertificate(readSupportFile("test_tls_cert.pem"), QSsl::Pem);
}

QSslKey testPrivateKey()
{
    return QSslKey(readSupportFile("test_tls_key.pem"), QSsl::Ec, QSsl::Pem);
}

TrustTestCertificate::TrustTestCertificate() : _previous(QSslConfiguration::defaultConfiguration())
{
    QSslConfiguration trusting = _previous;
    trusting.addCaCertificate(testCertificate());
    QSslConfiguration::setDefaultConfiguration(trusting);
}

TrustTestCertificate::~TrustTestCertificate()
{
    QSslConfiguration::setDefaultConfiguration(_previous);
}

} // namespace Tavrin::Testing
