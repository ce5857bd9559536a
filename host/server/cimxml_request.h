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
    std::string cimVersion, dtdVersion;  // of the CIM element
    std::string messageId;
    std::string method;     // intrinsic method name as sent
    std::string nameSpace;  // "root/cimv2"; for a METHODCALL the namespace of its object path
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
    enum EKind {
        eNotWellFormed,  // not XML
        eNotValid,       // XML, but not the CIM-XML of a request
        eMultiple,       // a MULTIREQ
        eBadValue,       // a parameter value of the wrong form
    };
    TCimRequestError(const std::string& message, const std::string& messageId,
                     const std::string& method, EKind kind = eNotValid)
        : std::runtime_error(message), fMessageId(messageId), fMethod(method), fKind(kind) {}
    const std::string& MessageId() const { return fMessageId; }
    const std::string& Method() const { return fMethod; }
    EKind Kind() const { return fKind; }

  private:
    std::string fMessageId;
    std::string fMethod;
    EKind fKind;
};

// Throws TCimRequestError for a malformed or incomplete body.
TCimRequest ParseCimRequest(const std::string& body);

std::string UpperCase(std::string text);

// An HTTP request as the server received it, and the answer it gets.
struct TCimHttpRequest {
    std::string verb;                                           // "POST", "M-POST"
    std::vector<std::pair<std::string, std::string> > headers;  // as received
    std::string body;

    // The first header of that name (compared without case); empty when absent.
    std::string Header(const std::string& name) const;
};

struct TCimHttpAnswer {
    unsigned status = 200;
    std::vector<std::pair<std::string, std::string> > headers;  // besides the usual ones
    std::string body;
    bool cim = false;  // a CIM-XML document (else plain text)
};

// The CIM headers of a POST, or of an M-POST that declares the CIM mapping in Man (they then
// carry its prefix, "73-CIMMethod").
struct TCimHeaders {
    std::string prefix;  // "NN-" of an M-POST, empty for a POST
    std::string operation, method, object, protocolVersion;
    bool batch = false;  // CIMBatch was sent
};

// Reads and checks what can be checked before the body: the verb and its Man declaration,
// CIMOperation, CIMProtocolVersion, CIMBatch and the content type. False with the refusal in
// answer (400, 415, 501 or 510, with a CIMError header where one applies).
bool ReadCimHeaders(const TCimHttpRequest& request, TCimHeaders& headers, TCimHttpAnswer& answer);
// Checks CIMMethod and CIMObject against the body's method and object (400 header-mismatch).
bool CimHeadersMatch(const TCimHeaders& headers, const TCimRequest& request,
                     TCimHttpAnswer& answer);
// The answer's CIM headers for a request made with these headers.
void AddCimAnswerHeaders(const TCimHeaders& headers, TCimHttpAnswer& answer);
// A refusal at the HTTP level, with CIMError when cimError is not empty.
TCimHttpAnswer HttpRefusal(unsigned status, const std::string& cimError, const std::string& message,
                           const TCimHeaders* headers = nullptr);
