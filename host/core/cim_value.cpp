// Typed CIM values: scalars, references and arrays of scalars, one machine word each.
#include "vyn/cim_value.h"

#include <atomic>
#include <cstring>
#include <new>

// Packs each CIM value into one 64-bit word: null is 0, short texts and numbers below 2^56 sit in
// the word itself, and the rest is a pointer to a heap block that counts its owners. Text, Number
// and Set choose the form when a value is built; the getters test the form and the block's kind,
// and give an empty or zero result on a mismatch. Copies share a block and the last Release
// destroys it, so a block must not change once several values may hold it. Arrays are read through
// TArrayView, which hides how the elements are stored.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "inline texts are read from the upper bytes of the value's word");

namespace NZORVYN20 {

namespace {

// From the low end of an inline word, bit 0 is the inline mark, bits 1 to 4 the type, bits 5 to 7
// a text's length, and bits 8 to 63 a number or up to seven characters. The mark keeps the word
// nonzero, so an empty text or the number 0 still differs from null.
const std::uint64_t kInline = 1;
const unsigned kTypeShift = 1;
const unsigned kLengthShift = 5;
const unsigned kPayloadShift = 8;
const size_t kInlineTextMax = 7;
const unsigned long long kInlineNumberLimit = 1ull << 56;

bool IsSignedType(ECIMType type) {
    return type == eCIMTypeSInt8 || type == eCIMTypeSInt16 || type == eCIMTypeSInt32 ||
           type == eCIMTypeSInt64;
}

// The range test relies on the enum numbering the integer types in one unbroken run; a type added
// between them would count as numeric.
bool IsNumericType(ECIMType type) {
    return type == eCIMTypeBoolean || type == eCIMTypeChar16 ||
           (type >= eCIMTypeUInt8 && type <= eCIMTypeSInt64);
}

}  // namespace

// The shared, never-changed part of a value; the kind says which of the blocks below it is.
struct TCIMValue::TBlock {
    enum EKind : std::uint8_t { eText, eNumber, eReference, eArray, eTextArray };

    // The count starts at 1 for the value that takes the new block into its word, so creating a
    // value needs no increment.
    TBlock(ECIMType blockType, EKind blockKind)
        : owners(1), type(static_cast<std::uint8_t>(blockType)), kind(blockKind), shortLength(0) {}

    // Mutable because values reach their block through a const pointer but still have to count
    // themselves in and out.
    mutable std::atomic<std::uint32_t> owners;
    std::uint8_t type;  // ECIMType of the scalar, or of the elements
    // Blocks have no virtual destructor: Destroy and the getters cast by this field, so it must
    // match the derived type that was really built.
    EKind kind;
    std::uint16_t shortLength;  // of a text block
};

namespace {

typedef TCIMValue::TBlock TBlock;

// A text of more than seven bytes, its characters allocated right after the block; a text of
// 65535 bytes or more has its length in full before them.
struct TTextBlock : TBlock {
    // Marks a length that does not fit; a text of exactly 65535 bytes is stored the long way too,
    // so the mark is never mistaken for a length.
    static constexpr std::uint16_t kLong = 0xFFFF;

    explicit TTextBlock(size_t length) : TBlock(eCIMTypeString, eText) {
        shortLength = static_cast<std::uint16_t>(length < kLong ? length : kLong);
    }
    std::string_view Text() const {
        const char* base = reinterpret_cast<const char*>(this + 1);
        if (shortLength != kLong) return std::string_view(base, shortLength);
        size_t length;
        std::memcpy(&length, base, sizeof length);
        return std::string_view(base + sizeof length, length);
    }
    // Allocates header, optional length and characters in one piece. A text of 70000 bytes takes 8
    // + 8 + 70000 bytes on a 64-bit build, one of 100 takes 8 + 100. No terminating zero is added,
    // so readers must go by the length.
    static TTextBlock* Make(std::string_view text) {
        const size_t prefix = text.size() < kLong ? 0 : sizeof(size_t);
        void* memory = ::operator new(sizeof(TTextBlock) + prefix + text.size());
        TTextBlock* block = new (memory) TTextBlock(text.size());
        char* base = reinterpret_cast<char*>(block + 1);
        if (prefix != 0) {
            const size_t length = text.size();
            std::memcpy(base, &length, sizeof length);
        }
        std::memcpy(base + prefix, text.data(), text.size());
        return block;
    }
};
static_assert(sizeof(TTextBlock) == 8, "a short text costs eight bytes beside its characters");

struct TNumberBlock : TBlock {
    TNumberBlock(ECIMType numberType, unsigned long long number)
        : TBlock(numberType, eNumber), value(number) {}
    unsigned long long value;
};

struct TReferenceBlock : TBlock {
    explicit TReferenceBlock(const TCIMReference& value)
        : TBlock(eCIMTypeReference, eReference), reference(value), path(value.ToObjectPath()) {}
    TCIMReference reference;
    // Built once with the block, so that GetReferencePath can return a view instead of a new
    // string.
    std::string path;
};

struct TArrayBlock : TBlock {
    explicit TArrayBlock(ECIMType elementType) : TBlock(elementType, eArray) {}
    std::vector<TCIMValue> elements;
};

// Texts laid end to end. The length of each element takes one byte, a length of 255 or more
// being kept aside in full, and every 64th element has its offset noted: an array of many short
// texts costs little more than their characters.
struct TTextArrayBlock : TBlock {
    static constexpr size_t kGroup = 64;
    static constexpr unsigned char kLongLength = 255;

    struct TGroupStart {
        size_t offset;  // of the group's first element in text
        size_t longs;   // lengths kept aside before the group
    };

    explicit TTextArrayBlock(ECIMType elementType) : TBlock(elementType, eTextArray) {}

    void Reserve(size_t characters, size_t elements) {
        text.reserve(characters);
        lengths.reserve(elements);
        groups.reserve(elements / kGroup + 1);
    }
    void Append(std::string_view element) {
        // Noted before the element is added, so the offset and the count of long lengths are those
        // at the group's start. Elements 0, 64, 128 and so on open a group.
        if (lengths.size() % kGroup == 0) groups.push_back({text.size(), longLengths.size()});
        // A length of exactly 255 goes aside as well, which leaves the byte 255 free to mean "look
        // in longLengths".
        if (element.size() < kLongLength) {
            lengths.push_back(static_cast<unsigned char>(element.size()));
        } else {
            lengths.push_back(kLongLength);
            longLengths.push_back(element.size());
        }
        text += element;
    }
    size_t Size() const { return lengths.size(); }
    // Element index; the cursor (the next element, its offset and lengths kept aside before it)
    // makes reading the elements in order cost one step each.
    std::string_view At(size_t index, TCIMValue::TArrayView::TCursor& cursor) const {
        // The cursor can only move forward, so an earlier element or one in another group restarts
        // at the group's start. Reading element 130 afresh starts at 128 and takes three steps; no
        // restart costs more than 64. The index must be below Size(), which the callers check
        // first.
        if (cursor.index > index || cursor.index / kGroup != index / kGroup) {
            const TGroupStart& group = groups[index / kGroup];
            cursor = {index - index % kGroup, group.offset, group.longs};
        }
        for (;;) {
            const size_t i = cursor.index++;
            // A long length also advances cursor.longs, even for elements that are only passed
            // over; otherwise later long elements would get the wrong length.
            const size_t length =
                lengths[i] < kLongLength ? lengths[i] : longLengths[cursor.longs++];
            const size_t offset = cursor.offset;
            cursor.offset += length;
            if (i == index) return std::string_view(text.data() + offset, length);
        }
    }

    std::string text;
    std::vector<unsigned char> lengths;
    std::vector<size_t> longLengths;
    std::vector<TGroupStart> groups;
};

// Called once the last owner is gone. Deleting an array block destroys its elements, which release
// their own blocks in turn.
void Destroy(const TBlock* block) {
    switch (block->kind) {
        case TBlock::eText:
            // Make took raw memory larger than the struct, so the destructor and the matching
            // operator delete are called separately.
            static_cast<const TTextBlock*>(block)->~TTextBlock();
            ::operator delete(const_cast<TBlock*>(block));
            return;
        case TBlock::eNumber:
            delete static_cast<const TNumberBlock*>(block);
            return;
        case TBlock::eReference:
            delete static_cast<const TReferenceBlock*>(block);
            return;
        case TBlock::eArray:
            delete static_cast<const TArrayBlock*>(block);
            return;
        case TBlock::eTextArray:
            delete static_cast<const TTextArrayBlock*>(block);
            return;
    }
}

const std::uint64_t kArrayTag = 2;  // in the word of an array block
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 4, "the two low bits of a block's address are 0");

// The tag in bit 1 shows that a word holds an array without touching the block. Bit 0 stays 0,
// which tells a pointer from an inline word.
std::uint64_t WordOf(const TBlock* block) {
    const std::uint64_t word = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(block));
    const bool array = block->kind == TBlock::eArray || block->kind == TBlock::eTextArray;
    return array ? word | kArrayTag : word;
}

}  // namespace

const TBlock* TCIMValue::Block() const {
    if (fWord == 0 || IsInline()) return nullptr;
    // The array tag has to be masked off before the word is an address again.
    return reinterpret_cast<const TBlock*>(static_cast<std::uintptr_t>(fWord & ~kArrayTag));
}

void TCIMValue::Release() {
    const TBlock* block = Block();
    // fetch_sub returns the count before the decrement, so 1 means this was the last owner. The
    // acquire-release order makes the other owners' use of the block complete before it is
    // destroyed.
    if (block != nullptr && block->owners.fetch_sub(1, std::memory_order_acq_rel) == 1)
        Destroy(block);
    // Leaves the value null, so that a second Release, as from the destructor, does nothing.
    fWord = 0;
}

TCIMValue TCIMValue::Text(std::string_view text) {
    TCIMValue value;
    // For "abc" the low byte holds the mark, the type and 3 << 5, and the next three bytes hold
    // the characters. The bytes left over stay 0 from the default constructor, so equal short
    // texts have equal words.
    if (text.size() <= kInlineTextMax) {
        value.fWord = kInline | (static_cast<std::uint64_t>(eCIMTypeString) << kTypeShift) |
                      (static_cast<std::uint64_t>(text.size()) << kLengthShift);
        if (!text.empty())
            std::memcpy(reinterpret_cast<char*>(&value.fWord) + 1, text.data(), text.size());
    } else {
        value.fWord = WordOf(TTextBlock::Make(text));
    }
    return value;
}

TCIMValue TCIMValue::Number(ECIMType type, unsigned long long number) {
    TCIMValue value;
    // Above the limit the shift by eight would lose the top bits, so 2^56 is the first number to
    // get a block.
    if (number < kInlineNumberLimit) {
        value.fWord = kInline | (static_cast<std::uint64_t>(type) << kTypeShift) |
                      (static_cast<std::uint64_t>(number) << kPayloadShift);
    } else {
        value.fWord = WordOf(new TNumberBlock(type, number));
    }
    return value;
}

TCIMValue::TCIMValue() : fWord(0) {}

TCIMValue::TCIMValue(const std::string& value) : TCIMValue(Text(value)) {}

TCIMValue::TCIMValue(const char* value) : TCIMValue(Text(value ? value : "")) {}

TCIMValue::TCIMValue(unsigned char value) : TCIMValue(Number(eCIMTypeUInt8, value)) {}

TCIMValue::TCIMValue(unsigned short value) : TCIMValue(Number(eCIMTypeUInt16, value)) {}

TCIMValue::TCIMValue(unsigned int value) : TCIMValue(Number(eCIMTypeUInt32, value)) {}

// A negative number is kept as its 56-bit two's-complement pattern and widened with its sign
// when read, so that -1 narrows to 4294967295.
TCIMValue::TCIMValue(int value)
    : TCIMValue(
          Number(eCIMTypeSInt32, static_cast<unsigned long long>(static_cast<long long>(value)) &
                                     (kInlineNumberLimit - 1))) {}

TCIMValue::TCIMValue(unsigned long long value) : TCIMValue(Number(eCIMTypeUInt64, value)) {}

// The cast picks the const overload; without it this constructor would call itself.
TCIMValue::TCIMValue(TCIMReference& value) : TCIMValue(static_cast<const TCIMReference&>(value)) {}

TCIMValue::TCIMValue(const TCIMReference& value) : fWord(WordOf(new TReferenceBlock(value))) {}

// Delegating to the default constructor first gives Set a null word to replace, not an
// uninitialised one that it would release.
TCIMValue::TCIMValue(const TCIMType& elementType, unsigned int size,
                     const std::vector<TCIMValue>& values)
    : TCIMValue() {
    Set(elementType, size, values);
}

TCIMValue::TCIMValue(const TCIMValue& other) : fWord(other.fWord) {
    // Relaxed order is enough: other already holds a share, so the block cannot vanish during the
    // increment.
    if (const TBlock* block = Block()) block->owners.fetch_add(1, std::memory_order_relaxed);
}

TCIMValue::TCIMValue(TCIMValue&& other) noexcept : fWord(other.fWord) { other.fWord = 0; }

TCIMValue& TCIMValue::operator=(const TCIMValue& other) {
    if (this != &other) {
        // The copy takes its share before the old block is let go, so this works even if other
        // lives inside that block.
        TCIMValue copy(other);
        *this = std::move(copy);
    }
    return *this;
}

TCIMValue& TCIMValue::operator=(TCIMValue&& other) noexcept {
    // Without this check Release would clear the word before it is read back.
    if (this != &other) {
        Release();
        fWord = other.fWord;
        // The share moves with the word, so other must forget it or the block would be released
        // twice.
        other.fWord = 0;
    }
    return *this;
}

TCIMValue::~TCIMValue() { Release(); }

void TCIMValue::Set(const TCIMType& elementType, unsigned int size,
                    const std::vector<TCIMValue>& values) {
    const ECIMType type = elementType.GetType();
    // Texts are packed when every element is one.
    bool texts = type == eCIMTypeString;
    size_t length = 0;
    // Stops at the first element that is not a plain text; such a list is stored as separate
    // values. An empty list of string type counts as packed.
    for (size_t i = 0; texts && i < values.size(); ++i) {
        texts = values[i].GetType() == eCIMTypeString && !values[i].IsArray();
        length += values[i].GetString().size();
    }
    if (texts) {
        TTextArrayBlock* block = new TTextArrayBlock(type);
        TCIMValue packed;
        // The value owns the block before anything is reserved or appended, so an exception there
        // frees it.
        packed.fWord = WordOf(block);
        block->Reserve(length, values.size());
        for (const TCIMValue& element : values) block->Append(element.GetString());
        *this = std::move(packed);
        return;
    }
    TArrayBlock* block = new TArrayBlock(type);
    TCIMValue array;
    array.fWord = WordOf(block);
    // The size argument only reserves room: size 5 with two values gives an array of two elements.
    block->elements.reserve(values.size() > size ? values.size() : size);
    block->elements.insert(block->elements.end(), values.begin(), values.end());
    *this = std::move(array);
}

// Both arguments are only reservations; more texts or characters may follow at the cost of
// reallocation.
TCIMValue::TTextArrayBuilder::TTextArrayBuilder(size_t count, size_t characters) {
    TTextArrayBlock* block = new TTextArrayBlock(eCIMTypeString);
    fValue.fWord = WordOf(block);
    block->Reserve(characters, count);
}

// Writes into the block in place, so it must happen while fValue is the only owner. Without a
// packed block in fValue the text is dropped.
void TCIMValue::TTextArrayBuilder::Append(std::string_view text) {
    const TBlock* block = fValue.Block();
    if (block != nullptr && block->kind == TBlock::eTextArray)
        const_cast<TTextArrayBlock*>(static_cast<const TTextArrayBlock*>(block))->Append(text);
}

// For an array this is the element type. Inline types are read from four bits, so enum values have
// to stay below 16.
ECIMType TCIMValue::GetType() const {
    if (IsInline()) return static_cast<ECIMType>((fWord >> kTypeShift) & 0xF);
    const TBlock* block = Block();
    return block != nullptr ? static_cast<ECIMType>(block->type) : eCIMTypeNull;
}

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

}  // namespace

std::string CIMTypeName(ECIMType type, bool isArray) {
    std::string name = ScalarTypeName(type);
    if (isArray) name += "[]";
    return name;
}

std::string TCIMValue::GetTypeName() const {
    if (IsNull()) return "null";
    return CIMTypeName(GetType(), IsArray());
}

// No share is taken here, so the value has to outlive the use of the view. Anything but an array
// gives an empty view.
TCIMValue::TArrayView TCIMValue::GetArray() const {
    return TArrayView(IsArray() ? Block() : nullptr);
}

// The view of a short text points into this object itself, that of a longer one into its block, so
// neither may be used after the value is changed or destroyed.
std::string_view TCIMValue::GetString() const {
    if (IsInline()) {
        if (GetType() != eCIMTypeString) return std::string_view();
        return std::string_view(reinterpret_cast<const char*>(&fWord) + 1,
                                (fWord >> kLengthShift) & 0x7);
    }
    const TBlock* block = Block();
    if (block == nullptr || block->kind != TBlock::eText) return std::string_view();
    return static_cast<const TTextBlock*>(block)->Text();
}

const TCIMReference& TCIMValue::GetReference() const {
    static const TCIMReference none;
    const TBlock* block = Block();
    if (block == nullptr || block->kind != TBlock::eReference) return none;
    return static_cast<const TReferenceBlock*>(block)->reference;
}

std::string_view TCIMValue::GetReferencePath() const {
    const TBlock* block = Block();
    if (block == nullptr || block->kind != TBlock::eReference) return std::string_view();
    return static_cast<const TReferenceBlock*>(block)->path;
}

long long TCIMValue::GetSigned() const {
    if (IsInline()) {
        if (!IsNumericType(GetType())) return 0;
        // Shifting the signed word copies bit 63 downwards, which restores the sign; the unsigned
        // case below fills with zeros.
        if (IsSignedType(GetType())) return static_cast<long long>(fWord) >> kPayloadShift;
        return static_cast<long long>(fWord >> kPayloadShift);
    }
    const TBlock* block = Block();
    if (block == nullptr || block->kind != TBlock::eNumber) return 0;
    return static_cast<long long>(static_cast<const TNumberBlock*>(block)->value);
}

unsigned long long TCIMValue::GetUnsigned() const {
    // Signed inline numbers go through GetSigned to be widened first. Numbers in blocks pass
    // through it too, and the casts there and back keep all 64 bits.
    if (IsInline() && !IsSignedType(GetType())) {
        if (!IsNumericType(GetType())) return 0;
        return fWord >> kPayloadShift;
    }
    return static_cast<unsigned long long>(GetSigned());
}

TCIMValue::operator std::string() const {
    if (IsArray()) return std::string();
    const ECIMType type = GetType();
    if (type == eCIMTypeString) return std::string(GetString());
    if (type == eCIMTypeReference) return std::string(GetReferencePath());
    if (IsSignedType(type)) return std::to_string(GetSigned());
    if (IsNumericType(type)) return std::to_string(GetUnsigned());
    return std::string();
}

// Keeps the low 32 bits, so 4294967301 gives 5. Texts are not parsed: "12" gives 0.
TCIMValue::operator unsigned int() const {
    if (IsArray() || !IsNumericType(GetType())) return 0;
    return static_cast<unsigned int>(GetUnsigned());
}

bool TCIMValue::operator==(const TCIMValue& other) const {
    // Equal words mean the same inline content or the same shared block, so nothing more needs
    // comparing.
    if (fWord == other.fWord) return true;
    // Types must match exactly: a uint8 5 and a uint32 5 are different.
    if (GetType() != other.GetType() || IsArray() != other.IsArray()) return false;
    if (IsArray()) {
        const TArrayView mine = GetArray(), theirs = other.GetArray();
        if (mine.size() != theirs.size()) return false;
        for (size_t i = 0; i < mine.size(); ++i)
            if (!(mine[i] == theirs[i])) return false;
        return true;
    }
    if (GetType() == eCIMTypeString) return GetString() == other.GetString();
    if (GetType() == eCIMTypeReference) return GetReference() == other.GetReference();
    return GetUnsigned() == other.GetUnsigned();
}

size_t TCIMValue::TArrayView::size() const {
    if (fBlock == nullptr) return 0;
    if (fBlock->kind == TBlock::eTextArray)
        return static_cast<const TTextArrayBlock*>(fBlock)->Size();
    return static_cast<const TArrayBlock*>(fBlock)->elements.size();
}

// Packed texts come back as a new value, so a string view taken from the temporary result dies
// with it; TextAt returns one into the array's block instead. Reading moves fCursor although the
// method is const, so threads should not share one view.
TCIMValue TCIMValue::TArrayView::operator[](size_t index) const {
    if (index >= size()) return TCIMValue();
    if (fBlock->kind == TBlock::eTextArray)
        return TCIMValue::Text(static_cast<const TTextArrayBlock*>(fBlock)->At(index, fCursor));
    return static_cast<const TArrayBlock*>(fBlock)->elements[index];
}

bool TCIMValue::TArrayView::HoldsTexts() const {
    return fBlock != nullptr && fBlock->kind == TBlock::eTextArray;
}

std::string_view TCIMValue::TArrayView::TextAt(size_t index) const {
    if (index >= size()) return std::string_view();
    if (fBlock->kind == TBlock::eTextArray)
        return static_cast<const TTextArrayBlock*>(fBlock)->At(index, fCursor);
    return static_cast<const TArrayBlock*>(fBlock)->elements[index].GetString();
}

}  // namespace NZORVYN20
