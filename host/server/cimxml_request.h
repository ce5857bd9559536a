// Reading a CIM-XML operation request: one intrinsic method call and its parameters.
#pragma once

#include <boost/shared_ptr.hpp>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

struct TObjectName;

// One key value of an instance name: a typed text, or a reference to another instance.
struct TKeyValue {
    enum EKind { eString, eNumeric, eBoolean, eReference } kind = eString;
    std::string text;
    boost::shared_ptr<TObjectName> reference;  // for eReference
};

// A class name, or an instance name (class and keys, in the order they were sent). Host and
// namespace of a reference are not kept: matching ignores them.
struct TObjectName {
    std::string className;
    bool isInstance = false;
    std::vector<std::pair<std::string, TKeyValue> > keys;
};

// The value of one IPARAMVALUE.
struct TParameter {
    enum EKind { eNone, eValue, eArray, eClassName, eInstanceName } kind = eNone;
    std::string value;                // eValue (booleans as sent, "TRUE" or "FALSE")
    std::vector<std::string> values;  // eArray
    TObjectName name;                 // eClassName, eInstanceName
};

struct TCimRequest {
    std::string messageId;
    std::string method;     // intrinsic method name as sent
    std::string nameSpace;  // "root/cimv2"
    bool intrinsic = true;  // false for an extrinsic METHODCALL
    // Parameter names in upper case, as they compare case-insensitively.
    std::map<std::string, TParameter> parameters;

    const TParameter* Find(const std::string& upperName) const;
    // A boolean parameter, or fallback when it is not given or NULL.
    bool Flag(const std::string& upperName, bool fallback) const;
};

// A request body that is not the CIM-XML of a single method call. messageId is the MESSAGE ID
// when it could be read, so that the error answer can carry it.
class TCimRequestError : public std::runtime_error {
  public:
    TCimRequestError(const std::string& message, const std::string& messageId,
                     const std::string& method)
        : std::runtime_error(message), fMessageId(messageId), fMethod(method) {}
    const std::string& MessageId() const { return fMessageId; }
    const std::string& Method() const { return fMethod; }

  private:
    std::string fMessageId;
    std::string fMethod;
};

// Throws TCimRequestError for a malformed or incomplete body.
TCimRequest ParseCimRequest(const std::string& body);

std::string UpperCase(std::string text);
