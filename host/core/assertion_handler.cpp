// The framework's handler for failed Boost assertions, such as a null handle met by "->": the
// failure is logged and thrown as std::logic_error, so that the caller's request fails cleanly
// instead of the process using the null handle. Every target is built with
// BOOST_ENABLE_ASSERT_HANDLER, which routes BOOST_ASSERT here.
#include <boost/assert.hpp>
#include <stdexcept>
#include <string>

#include "vyn/core.h"

namespace {

[[noreturn]] void Fail(const std::string& expression, const char* function, const char* file,
                       long line) {
    const std::string message = "Assertion failed: " + expression + " in " +
                                (function ? function : "?") + " (" + (file ? file : "?") + ":" +
                                std::to_string(line) + ")";
    NZORVYN20::TRootObject::GetCoreLogger()->Log(2, message);
    throw std::logic_error(message);
}

}  // namespace

namespace boost {

void assertion_failed(char const* expr, char const* function, char const* file, long line) {
    Fail(expr ? expr : "?", function, file, line);
}

void assertion_failed_msg(char const* expr, char const* msg, char const* function, char const* file,
                          long line) {
    Fail(std::string(expr ? expr : "?") + " (" + (msg ? msg : "") + ")", function, file, line);
}

}  // namespace boost
