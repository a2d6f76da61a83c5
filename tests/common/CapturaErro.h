// Helpers that run an action expected to raise and hand back what it raised, so a test can
// check the error's class, kind and message in one expression.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/Erros.h"

// The message of the Exception that AAcao raises; "" when it raises none.
template <class F>
std::string MensagemDe(F&& AAcao) {
    try {
        AAcao();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "";
}

// "ClassName: message" of whatever AAcao raises, the form in which errors are logged and stored;
// "" when it raises nothing.
template <class F>
std::string DescricaoDe(F&& AAcao) {
    try {
        AAcao();
    } catch (const std::exception& e) {
        return DescreverErro(e);
    }
    return "";
}

// The error of class E that AAcao raises; fails the test (and returns AVazio) when none is raised.
template <class E, class F>
E ErroDe(F&& AAcao, E AVazio) {
    try {
        AAcao();
    } catch (const E& e) {
        return e;
    }
    ADD_FAILURE() << "no " << AVazio.ClassName() << " raised";
    return AVazio;
}
