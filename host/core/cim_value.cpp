// Typed CIM values: scalars, references and arrays of scalars.
#include "vyn/cim_value.h"

#include <boost/make_shared.hpp>

namespace NZORVYN20 {

TCIMValue::TCIMValue() : fType(eCIMTypeNull), fIsArray(false), fUnsigned(0) {}

TCIMValue::TCIMValue(const std::string& value) : TCIMValue() {
    fType = eCIMTypeString;
    fString = value;
}

TCIMValue::TCIMValue(const char* value) : TCIMValue(std::string(value ? value : "")) {}

TCIMValue::TCIMValue(unsigned char value) : TCIMValue() {
    fType = eCIMTypeUInt8;
    fUnsigned = value;
}

TCIMValue::TCIMValue(unsigned short value) : TCIMValue() {
    fType = eCIMTypeUInt16;
    fUnsigned = value;
}

TCIMValue::TCIMValue(unsigned int value) : TCIMValue() {
    fType = eCIMTypeUInt32;
    fUnsigned = value;
}

TCIMValue::TCIMValue(int value) : TCIMValue() {
    fType = eCIMTypeSInt32;
    // Keeps the two's-complement pattern, so that -1 narrows to 4294967295.
    fUnsigned = static_cast<unsigned long long>(static_cast<long long>(value));
}

TCIMValue::TCIMValue(unsigned long long value) : TCIMValue() {
    fType = eCIMTypeUInt64;
    fUnsigned = value;
}

TCIMValue::TCIMValue(TCIMReference& value) : TCIMValue(static_cast<const TCIMReference&>(value)) {}

TCIMValue::TCIMValue(const TCIMReference& value) : TCIMValue() {
    fType = eCIMTypeReference;
    fReference = boost::make_shared<const TCIMReference>(value);
}

TCIMValue::TCIMValue(const TCIMType& elementType, unsigned int size,
                     const std::vector<TCIMValue>& values)
    : TCIMValue() {
    Set(elementType, size, values);
}

void TCIMValue::Set(const TCIMType& elementType, unsigned int size,
                    const std::vector<TCIMValue>& values) {
    *this = TCIMValue();
    fType = elementType.GetType();
    fIsArray = true;
    fArray.reserve(values.size() > size ? values.size() : size);
    fArray.insert(fArray.end(), values.begin(), values.end());
}

bool TCIMValue::IsNull() const { return fType == eCIMTypeNull && !fIsArray; }

bool TCIMValue::IsArray() const { return fIsArray; }

ECIMType TCIMValue::GetType() const { return fType; }

namespace {

const char* ScalarTypeName(ECIMType type) {
    switch (type) {
        case eCIMTypeNull:
            return "null";
        case eCIMTypeBoolean:
            return "boolean";
        case eCIMTypeUInt8:
            return "uint8";
        case eCIMTypeSInt8:
            return "sint8";
        case eCIMTypeUInt16:
            return "uint16";
        case eCIMTypeSInt16:
            return "sint16";
        case eCIMTypeUInt32:
            return "uint32";
        case eCIMTypeSInt32:
            return "sint32";
        case eCIMTypeUInt64:
            return "uint64";
        case eCIMTypeSInt64:
            return "sint64";
        case eCIMTypeReal32:
            return "real32";
        case eCIMTypeReal64:
            return "real64";
        case eCIMTypeChar16:
            return "char16";
        case eCIMTypeString:
            return "string";
        case eCIMTypeDateTime:
            return "datetime";
        case eCIMTypeReference:
            return "reference";
    }
    return "unknown";
}

bool IsSignedType(ECIMType type) {
    return type == eCIMTypeSInt8 || type == eCIMTypeSInt16 || type == eCIMTypeSInt32 ||
           type == eCIMTypeSInt64;
}

bool IsNumericType(ECIMType type) {
    return type == eCIMTypeBoolean || type == eCIMTypeChar16 ||
           (type >= eCIMTypeUInt8 && type <= eCIMTypeSInt64);
}

}  // namespace

std::string CIMTypeName(ECIMType type, bool isArray) {
    std::string name = ScalarTypeName(type);
    if (isArray) name += "[]";
    return name;
}

std::string TCIMValue::GetTypeName() const {
    if (IsNull()) return "null";
    return CIMTypeName(fType, fIsArray);
}

const std::vector<TCIMValue>& TCIMValue::GetArray() const { return fArray; }

const std::string& TCIMValue::GetString() const { return fString; }

const TCIMReference& TCIMValue::GetReference() const {
    static const TCIMReference none;
    return fReference ? *fReference : none;
}

unsigned long long TCIMValue::GetUnsigned() const { return fUnsigned; }

long long TCIMValue::GetSigned() const { return static_cast<long long>(fUnsigned); }

TCIMValue::operator std::string() const {
    if (fIsArray) return std::string();
    if (fType == eCIMTypeString) return fString;
    if (fType == eCIMTypeReference) return GetReference().ToObjectPath();
    if (IsSignedType(fType)) return std::to_string(GetSigned());
    if (IsNumericType(fType)) return std::to_string(fUnsigned);
    return std::string();
}

TCIMValue::operator unsigned int() const {
    if (fIsArray || !IsNumericType(fType)) return 0;
    return static_cast<unsigned int>(fUnsigned);
}

bool TCIMValue::operator==(const TCIMValue& other) const {
    if (fType != other.fType || fIsArray != other.fIsArray) return false;
    if (fIsArray) return fArray == other.fArray;
    if (fType == eCIMTypeString) return fString == other.fString;
    if (fType == eCIMTypeReference) return GetReference() == other.GetReference();
    return fUnsigned == other.fUnsigned;
}

}  // namespace NZORVYN20
