/*
 * Failures that can be thrown directly, or carried as an exception_ptr and rethrown later, without
 * losing their concrete type. AiException holds the message and its text forms; the
 * AiExceptionKind template implements the copying and throwing for the final classes, which add
 * their name and, for HTTP, the status code. what() gives only the message, while text() puts the
 * kind name before it.
 */
#pragma once

// Provider failures. Each kind is its own class so callers catch the ones they handle; the
// text form ("AiHttpException: HTTP 500") is what reports and the error log print.

#include <QString>

#include <exception>
#include <memory>
#include <string>

namespace Tavrin::Ai {

class AiException : public std::exception
{
public:
    explicit AiException(QString message);

    const QString& message() const { return _message; }
    virtual QString kindName() const = 0;
    QString text() const { return kindName() + QStringLiteral(": ") + _message; }
    const char* what() const noexcept override { return _what.c_str(); }

    // Throws a copy with its concrete kind.
    [[noreturn]] virtual void raise() const = 0;
    virtual std::exception_ptr toExceptionPtr() const = 0;

private:
    QString _message;
    // UTF-8 copy kept as a member because what() returns a pointer that must outlive the call.
    std::string _what;
};

// Derived must be the class that inherits from this template, as in AiAuthException :
// AiExceptionKind<AiAuthException>; the casts below rely on it.
template<typename Derived>
class AiExceptionKind : public AiException
{
public:
    using AiException::AiException;
    // The cast makes the thrown copy a full Derived, so a handler for that class matches and a
    // member such as _statusCode is not sliced off.
    [[noreturn]] void raise() const override { throw static_cast<const Derived&>(*this); }
    std::exception_ptr toExceptionPtr() const override
    {
        return std::make_exception_ptr(static_cast<const Derived&>(*this));
    }
};

class AiAuthException final : public AiExceptionKind<AiAuthException>
{
public:
    using AiExceptionKind::AiExceptionKind;
    QString kindName() const override { return QStringLiteral("AiAuthException"); }
};

class AiNoCreditsException final : public AiExceptionKind<AiNoCreditsException>
{
public:
    using AiExceptionKind::AiExceptionKind;
    QString kindName() const override { return QStringLiteral("AiNoCreditsException"); }
};

class AiRateLimitException final : public AiExceptionKind<AiRateLimitException>
{
public:
    using AiExceptionKind::AiExceptionKind;
    QString kindName() const override { return QStringLiteral("AiRateLimitException"); }
};

class AiHttpException final : public AiExceptionKind<AiHttpException>
{
public:
    AiHttpException(int statusCode, QString message)
        : AiExceptionKind(std::move(message)), _statusCode(statusCode) {}
    int statusCode() const { return _statusCode; }
    QString kindName() const override { return QStringLiteral("AiHttpException"); }

private:
    int _statusCode = 0;
};

class AiNetworkException final : public AiExceptionKind<AiNetworkException>
{
public:
    using AiExceptionKind::AiExceptionKind;
    QString kindName() const override { return QStringLiteral("AiNetworkException"); }
};

} // namespace Tavrin::Ai
