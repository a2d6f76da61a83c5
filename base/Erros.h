// Error classes of the system. Every error can name its class, because caught errors are
// logged and stored as "ClassName: message". Thread-safe: immutable values.
#pragma once

#include <exception>
#include <string>

// Base of the system's own errors; its class name is "Exception".
class Exception : public std::exception {
public:
    explicit Exception(std::string AMessage) : FMessage(std::move(AMessage)) {}
    const char* what() const noexcept override { return FMessage.c_str(); }
    const std::string& Message() const noexcept { return FMessage; }
    virtual const char* ClassName() const noexcept { return "Exception"; }

private:
    std::string FMessage;
};

// An operating-system call failed: keeps errno and its text.
class EOSError : public Exception {
public:
    EOSError(int ACodigo, const std::string& AOperacao);
    int Codigo() const noexcept { return FCodigo; }
    const char* ClassName() const noexcept override { return "EOSError"; }

private:
    int FCodigo;
};

// The class name of any caught error: ours name themselves, others by their C++ type.
std::string NomeClasseErro(const std::exception& E);

// "ClassName: message", the form in which caught errors are logged and stored.
std::string DescreverErro(const std::exception& E);
