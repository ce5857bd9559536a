// Status codes and the framework's exception.
#include "vyn/core.h"

namespace NZORVYN20 {

std::string TVYNStatusCode::TranslateStatusCode() const {
    switch (fCode) {
        case kOK:
            return "OK";
        case kFailed:
            return "Failed";
        case kNotSupported:
            return "Not supported";
        case kInvalidArgument:
            return "Invalid argument";
        case kNotFound:
            return "Not found";
    }
    // A code without a case above still gets a text that carries its number.
    return "Unknown status code " + std::to_string(fCode);
}

// The text is built here because what() is noexcept and must not allocate.
TVYNException::TVYNException(const TVYNStatusCode& status)
    : fStatus(status), fText(status.TranslateStatusCode()) {}

// The pointer is into fText, so it dies with this exception object.
const char* TVYNException::what() const noexcept { return fText.c_str(); }

}  // namespace NZORVYN20
