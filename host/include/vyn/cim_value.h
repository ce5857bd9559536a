// CIM values and references of the inventory host framework.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <utility>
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
// as its text. afterElement, when given, is called after each element of an array, so that a
// writer can pass a long array on in pieces.
typedef void (*TAppendQuoted)(std::string& out, std::string_view text);
void AppendValueText(std::string& out, const TCIMValue& value, const char* separator,
                     TAppendQuoted quote, const std::function<void()>& afterElement = {});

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
    // The same, taking over keys rather than copying them.
    TCIMReference(boost::shared_ptr<ICIMNamespace> ns, const std::string& className,
                  TCIMKeyMap&& keys);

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
//
// A value is one machine word, so that arrays of many small elements (the lines of a utility's
// report) cost little more than their text. Null, numbers below 2^56 and texts of up to 7 bytes
// are held in the word itself; anything larger lives in a shared block that is never changed
// once built, so copying a value copies the word and counts one more owner. An array of texts is
// packed into one text with the end of each element.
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

    class TArrayView;
    class TTextArrayBuilder;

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

    TCIMValue(const TCIMValue& other);
    TCIMValue(TCIMValue&& other) noexcept;
    TCIMValue& operator=(const TCIMValue& other);
    TCIMValue& operator=(TCIMValue&& other) noexcept;
    ~TCIMValue();

    // Turns this value into an array (same meaning as the array constructor).
    void Set(const TCIMType& elementType, unsigned int size, const std::vector<TCIMValue>& values);

    bool IsNull() const { return fWord == 0; }
    bool IsArray() const { return (fWord & 3u) == 2u; }
    // Scalar type, or the element type of an array.
    ECIMType GetType() const;
    // "string", "uint8", ..., "string[]", "sint32[]", "reference"; "null" when empty.
    std::string GetTypeName() const;
    // The elements of an array (none for any other value); valid while this value lives.
    TArrayView GetArray() const;
    // Text of a string value, without a copy ("" for any other value); valid while this value
    // lives unchanged.
    std::string_view GetString() const;
    const TCIMReference& GetReference() const;
    // The object path of a reference value (GetReference().ToObjectPath()), made once with the
    // value: the writers print a reference in its instance's path and again as its property.
    // "" for any other value; valid while this value lives unchanged.
    std::string_view GetReferencePath() const;
    unsigned long long GetUnsigned() const;  // numeric scalars, widened
    long long GetSigned() const;

    // Text of a string value (a number in decimal; "" when null or an array).
    operator std::string() const;
    // Numeric value narrowed to unsigned int (0 for non-numeric values).
    operator unsigned int() const;

    bool operator==(const TCIMValue& other) const;
    bool operator!=(const TCIMValue& other) const { return !(*this == other); }

    struct TBlock;  // the shared part of a value that does not fit in the word

  private:
    friend class TArrayView;
    static TCIMValue Text(std::string_view text);
    static TCIMValue Number(ECIMType type, unsigned long long value);
    bool IsInline() const { return (fWord & 1u) != 0; }
    const TBlock* Block() const;
    void Release();

    // Low bit 1: an inline value, with the type in bits 1-4, the length of a text in bits 5-7
    // and the payload in the upper seven bytes. Low bit 0: the address of a TBlock, with bit 1
    // set for an array; 0 for null.
    std::uint64_t fWord;
};

// The elements of an array value, read in place. Elements of a text array are made on demand;
// TextAt reads one without making a value.
class TCIMValue::TArrayView {
  public:
    class const_iterator;

    explicit TArrayView(const TCIMValue::TBlock* block) : fBlock(block) {}
    size_t size() const;
    bool empty() const { return size() == 0; }
    TCIMValue operator[](size_t index) const;  // null past the end
    // True when every element is a text, which TextAt then reads without making a value.
    bool HoldsTexts() const;
    // Text of element index when it is a text ("" otherwise).
    std::string_view TextAt(size_t index) const;
    const_iterator begin() const;
    const_iterator end() const;

    // Where reading the texts in order has got to.
    struct TCursor {
        size_t index, offset, longs;
    };

  private:
    const TCIMValue::TBlock* fBlock;
    mutable TCursor fCursor = {0, 0, 0};
};

class TCIMValue::TArrayView::const_iterator {
  public:
    typedef std::forward_iterator_tag iterator_category;
    typedef TCIMValue value_type;
    typedef std::ptrdiff_t difference_type;
    typedef const TCIMValue* pointer;
    typedef TCIMValue reference;

    const_iterator(const TArrayView& view, size_t index) : fView(view), fIndex(index) {}
    TCIMValue operator*() const { return fView[fIndex]; }
    const_iterator& operator++() {
        ++fIndex;
        return *this;
    }
    bool operator==(const const_iterator& other) const { return fIndex == other.fIndex; }
    bool operator!=(const const_iterator& other) const { return fIndex != other.fIndex; }

  private:
    TArrayView fView;  // a view of its own, whose cursor follows this iterator
    size_t fIndex;
};

inline TCIMValue::TArrayView::const_iterator TCIMValue::TArrayView::begin() const {
    return const_iterator(*this, 0);
}

inline TCIMValue::TArrayView::const_iterator TCIMValue::TArrayView::end() const {
    return const_iterator(*this, size());
}

// Makes an array of texts element by element, packed as the array constructor packs texts,
// without a value for each element: the lines of a long report cost their text and a length each.
class TCIMValue::TTextArrayBuilder {
  public:
    // Room is made for count elements of characters in all.
    TTextArrayBuilder(size_t count, size_t characters);
    void Append(std::string_view text);
    // The array; the builder holds nothing afterwards.
    TCIMValue Done() { return std::move(fValue); }

  private:
    TCIMValue fValue;
};

// Context passed with every CIM call.
typedef std::map<std::string, TCIMValue> TCIMContext;

}  // namespace NZORVYN20
