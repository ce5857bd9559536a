// CIM values and references of the inventory host framework.
#pragma once

#include <boost/shared_ptr.hpp>
#include <map>
#include <string>
#include <vector>

namespace NZORVYN20 {

class ICIMNamespace;
class TCIMValue;

// CIM data types. The numbering is the framework's own; arrays carry the type of their elements.
enum ECIMType {
    eCIMTypeNull = 0,
    eCIMTypeBoolean = 1,
    eCIMTypeUInt8 = 2,
    eCIMTypeSInt8 = 3,
    eCIMTypeUInt16 = 4,
    eCIMTypeSInt16 = 5,
    eCIMTypeUInt32 = 6,
    eCIMTypeSInt32 = 7,
    eCIMTypeUInt64 = 8,
    eCIMTypeSInt64 = 9,
    eCIMTypeReal32 = 10,
    eCIMTypeReal64 = 11,
    eCIMTypeChar16 = 12,
    eCIMTypeString = 13,
    eCIMTypeDateTime = 14,
    eCIMTypeReference = 15,
};

// Name of a type as the schema writes it: "string", "uint8", ..., "reference"; "[]" appended
// for arrays.
std::string CIMTypeName(ECIMType type, bool isArray);

// Appends one key of an object path: Name=value, a string quoted with '"' and '\' escaped, a
// reference quoted as its own object path.
void AppendKeyBinding(std::string& path, const std::string& name, const TCIMValue& value);

// Appends a value as object paths and MOF write it: NULL, an array in braces with separator
// between its elements, a string or a reference (its object path) through quote, any other value
// as its text.
typedef void (*TAppendQuoted)(std::string& out, const std::string& text);
void AppendValueText(std::string& out, const TCIMValue& value, const char* separator,
                     TAppendQuoted quote);

// Key properties of an instance, by name.
typedef std::map<std::string, TCIMValue> TCIMKeyMap;

// A reference to an instance: the class name and its key properties, printable as an object path.
class TCIMReference {
  public:
    TCIMReference();
    // Without a class name, the class is taken from a "CreationClassName" text key when present.
    TCIMReference(boost::shared_ptr<ICIMNamespace> ns, const TCIMKeyMap& keys);
    TCIMReference(boost::shared_ptr<ICIMNamespace> ns, const std::string& className,
                  const TCIMKeyMap& keys);

    const std::string& GetClassName() const;
    const TCIMKeyMap& GetKeys() const;
    // ZORSG_X.Key1="v1",Key2=5 with keys in name order; strings quoted with '"' and '\' escaped,
    // a reference key quoted as its own object path. Without keys, the class name alone.
    std::string ToObjectPath() const;
    const boost::shared_ptr<ICIMNamespace>& GetNamespace() const;

    bool operator==(const TCIMReference& other) const;

  private:
    boost::shared_ptr<ICIMNamespace> fNamespace;
    std::string fClassName;
    boost::shared_ptr<TCIMKeyMap> fKeys;  // shared so that TCIMValue stays cheap to copy
};

// A typed CIM value: empty, a scalar, a reference or an array of scalars.
class TCIMValue {
  public:
    // Array element type selector, made from an ECIMType.
    class TCIMType {
      public:
        TCIMType(ECIMType type = eCIMTypeNull) : fType(type) {}
        ECIMType GetType() const { return fType; }
        bool operator==(const TCIMType& other) const { return fType == other.fType; }

      private:
        ECIMType fType;
    };

    TCIMValue();  // empty (null) value
    TCIMValue(const std::string& value);
    TCIMValue(const char* value);
    TCIMValue(unsigned char value);
    TCIMValue(unsigned short value);
    TCIMValue(unsigned int value);
    TCIMValue(int value);
    TCIMValue(unsigned long long value);
    TCIMValue(TCIMReference& value);
    TCIMValue(const TCIMReference& value);
    // Array of elements of the given type; the size argument is a capacity hint and may be 0.
    TCIMValue(const TCIMType& elementType, unsigned int size, const std::vector<TCIMValue>& values);

    // Turns this value into an array (same meaning as the array constructor).
    void Set(const TCIMType& elementType, unsigned int size, const std::vector<TCIMValue>& values);

    bool IsNull() const;
    bool IsArray() const;
    // Scalar type, or the element type of an array.
    ECIMType GetType() const;
    // "string", "uint8", ..., "string[]", "sint32[]", "reference"; "null" when empty.
    std::string GetTypeName() const;
    const std::vector<TCIMValue>& GetArray() const;
    // Text of a string value, without a copy ("" for any other value).
    const std::string& GetString() const;
    const TCIMReference& GetReference() const;
    unsigned long long GetUnsigned() const;  // numeric scalars, widened
    long long GetSigned() const;

    // Text of a string value (a number in decimal; "" when null or an array).
    operator std::string() const;
    // Numeric value narrowed to unsigned int (0 for non-numeric values).
    operator unsigned int() const;

    bool operator==(const TCIMValue& other) const;
    bool operator!=(const TCIMValue& other) const { return !(*this == other); }

  private:
    ECIMType fType;
    bool fIsArray;
    std::string fString;
    unsigned long long fUnsigned;                       // a signed number in two's complement
    boost::shared_ptr<const TCIMReference> fReference;  // shared: references are never changed
    std::vector<TCIMValue> fArray;
};

// Context passed with every CIM call.
typedef std::map<std::string, TCIMValue> TCIMContext;

}  // namespace NZORVYN20
