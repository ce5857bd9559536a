// The class schema and its MOF reader. The reader takes the part of CIM's notation that the
// schema file uses: comments, qualifier declarations, qualifier lists with their values, class
// declarations with an optional superclass, typed scalar and array properties, and REF properties.
#include "vyn/cim_schema.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace NZORVYN20 {

// Since a class's list already holds what it inherits, this one lookup covers the whole hierarchy
// without walking the superclasses. The name must match in case. The pointer leads into a store
// that several classes may share, so it does not outlive that store.
const TSchemaProperty* TSchemaClass::FindProperty(const std::string& propertyName) const {
    const size_t found = properties.Find(propertyName);
    return found == TSchemaPropertyList::npos ? nullptr : &properties[found];
}

namespace {

// A token is a stretch of the text; a string token's stretch includes its quotes.
struct TToken {
    enum EKind { eEnd, eIdentifier, ePunctuation, eString, eNumber } kind;
    size_t offset;
    size_t length;
    int line;
};

// The value of the string whose opening quote is at offset, escapes resolved.
std::string StringValue(const std::string& text, size_t offset) {
    std::string value;
    // Starts past the opening quote. The loop must treat a backslash just as TMOFLexer::SkipString
    // does, so that both agree on which quote ends the string: "a\"b" gives a"b, and the escaped
    // quote does not close it.
    size_t pos = offset + 1;
    while (pos < text.size() && text[pos] != '"') {
        if (text[pos] == '\\' && pos + 1 < text.size()) ++pos;
        value += text[pos++];
    }
    return value;
}

// Cuts the text into tokens in one forward pass, keeping a position and a line count for error
// messages. It holds a reference to the text and hands out offsets into it, so the text must stay
// alive and unchanged while the lexer or its tokens are in use.
class TMOFLexer {
  public:
    explicit TMOFLexer(const std::string& text) : fText(text) {}

    // The next token; eEnd at the end of the text, and again on every later call.
    TToken Next() {
        SkipBlanksAndComments();
        if (fPos >= fText.size()) return TToken{TToken::eEnd, fPos, 0, fLine};
        const char c = fText[fPos];
        const size_t start = fPos;
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            while (fPos < fText.size() &&
                   (std::isalnum(static_cast<unsigned char>(fText[fPos])) || fText[fPos] == '_'))
                ++fPos;
            return TToken{TToken::eIdentifier, start, fPos - start, fLine};
        }
        // A number is a digit or a minus sign and whatever letters and digits follow, kept as
        // written. Nothing converts it or checks its digits here.
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-') {
            ++fPos;
            while (fPos < fText.size() && std::isalnum(static_cast<unsigned char>(fText[fPos])))
                ++fPos;
            return TToken{TToken::eNumber, start, fPos - start, fLine};
        }
        if (c == '"') {
            SkipString();
            return TToken{TToken::eString, start, fPos - start, fLine};
        }
        // strchr also finds the terminating zero of its list, so without the first test a zero
        // byte in the text would pass as punctuation. With it, such a byte ends in the failure
        // below.
        if (c != '\0' && std::strchr("{}[]();:,=", c) != nullptr) {
            ++fPos;
            return TToken{TToken::ePunctuation, start, 1, fLine};
        }
        Fail(std::string("unexpected character '") + c + "'");
    }

  private:
    [[noreturn]] void Fail(const std::string& message) const {
        throw std::runtime_error("line " + std::to_string(fLine) + ": " + message);
    }

    void SkipBlanksAndComments() {
        while (fPos < fText.size()) {
            const char c = fText[fPos];
            if (c == '\n') {
                ++fLine;
                ++fPos;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++fPos;
            } else if (fText.compare(fPos, 2, "//") == 0) {
                while (fPos < fText.size() && fText[fPos] != '\n') ++fPos;
            } else if (fText.compare(fPos, 2, "/*") == 0) {
                const int startLine = fLine;
                size_t end = fText.find("*/", fPos + 2);
                if (end == std::string::npos) {
                    fLine = startLine;
                    Fail("comment is not closed");
                }
                for (size_t i = fPos; i < end; ++i)
                    if (fText[i] == '\n') ++fLine;
                fPos = end + 2;
            } else {
                return;
            }
        }
    }

    // Moves past a whole string, from its opening quote to just after the closing one. Next builds
    // the token from the distance covered, which is why both quotes belong to it.
    void SkipString() {
        ++fPos;
        while (fPos < fText.size() && fText[fPos] != '"') {
            if (fText[fPos] == '\n') Fail("string is not closed");
            // Steps over the backslash here and over the escaped character below, so an escaped
            // quote does not end the string. A backslash that is the last character of the text is
            // stepped over alone, and the string is then reported as not closed.
            if (fText[fPos] == '\\' && fPos + 1 < fText.size()) ++fPos;
            ++fPos;
        }
        if (fPos >= fText.size()) Fail("string is not closed");
        ++fPos;
    }

    const std::string& fText;
    size_t fPos = 0;
    int fLine = 1;
};

// The scalar types a property or a qualifier declaration can name. The lookup is by exact
// spelling. A class name before REF is not looked up here but checked against the declared
// classes.
const std::map<std::string, ECIMType>& DataTypes() {
    static const std::map<std::string, ECIMType> types = {
        {"boolean", eCIMTypeBoolean}, {"uint8", eCIMTypeUInt8},      {"sint8", eCIMTypeSInt8},
        {"uint16", eCIMTypeUInt16},   {"sint16", eCIMTypeSInt16},    {"uint32", eCIMTypeUInt32},
        {"sint32", eCIMTypeSInt32},   {"uint64", eCIMTypeUInt64},    {"sint64", eCIMTypeSInt64},
        {"real32", eCIMTypeReal32},   {"real64", eCIMTypeReal64},    {"char16", eCIMTypeChar16},
        {"string", eCIMTypeString},   {"datetime", eCIMTypeDateTime}};
    return types;
}

// Compares without regard to case, byte by byte. It serves keywords, qualifier names and constants
// such as NULL; the indexes of classes and properties compare exactly instead.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Positions of the names of a list, found by open addressing in a flat table of hashes and
// positions: a lookup touches little memory, and growing the table never looks at the names.
class TNameIndex {
  public:
    static const size_t npos = static_cast<size_t>(-1);

    void Reserve(size_t count) {
        // Keeps at least two slots for each expected name. Reserve(20) asks for 40 slots and
        // Rehash rounds that up to 64.
        if (count * 2 > fSlots.size()) Rehash(count * 2);
    }
    // The position of name, or npos; nameAt(position) gives the name stored there.
    template <typename TNameAt>
    size_t Find(std::string_view name, const TNameAt& nameAt) const {
        if (fSlots.empty()) return npos;
        const uint32_t hash = Hash(name);
        // Probing starts at the low bits of the hash and walks on, wrapping at the end: with 16
        // slots a hash of 37 starts at slot 5. The walk ends because the table is never more than
        // half full, so a free slot is reached sooner or later.
        for (size_t i = hash & Mask();; i = (i + 1) & Mask()) {
            const TSlot& slot = fSlots[i];
            if (slot.position == 0) return npos;
            // Comparing the stored hashes first means that a name is read only when its full
            // 32-bit hash agrees. The name comparison is still needed, since different names can
            // share a hash.
            if (slot.hash == hash && nameAt(slot.position - 1) == name) return slot.position - 1;
        }
    }
    // Adds a name that is not in the index yet.
    void Insert(std::string_view name, size_t position) {
        // Grows before the table would be more than half full: in 16 slots the ninth name gives 18
        // > 16 and doubles the table to 32. An empty table asks for 0 slots and gets the minimum
        // of 16. Find depends on this for its free slots.
        if ((fCount + 1) * 2 > fSlots.size()) Rehash(fSlots.size() * 2);
        Place(Hash(name), position);
        ++fCount;
    }

  private:
    struct TSlot {
        uint32_t hash;
        uint32_t position;  // position + 1; 0 marks a free slot
    };
    static uint32_t Hash(std::string_view name) {
        return static_cast<uint32_t>(std::hash<std::string_view>()(name));
    }
    // Works as a mask because Rehash makes the table size a power of two. The table must not be
    // empty here: size 0 would wrap round to a mask of all ones.
    size_t Mask() const { return fSlots.size() - 1; }
    // Takes the first free slot from the hash's starting point, in the same order in which Find
    // probes. It checks neither for duplicates nor for room; Insert and Rehash see to the room
    // beforehand.
    void Place(uint32_t hash, size_t position) {
        size_t i = hash & Mask();
        while (fSlots[i].position != 0) i = (i + 1) & Mask();
        fSlots[i] = TSlot{hash, static_cast<uint32_t>(position + 1)};
    }
    void Rehash(size_t atLeast) {
        size_t size = 16;
        while (size < atLeast) size *= 2;
        // The new, empty table is swapped in before anything is placed, because Place works on
        // fSlots and its new mask. Entries move by their stored hash, and fCount stays as it is
        // since no name is added or lost.
        std::vector<TSlot> old(size, TSlot{0, 0});
        old.swap(fSlots);
        for (const TSlot& slot : old)
            if (slot.position != 0) Place(slot.hash, slot.position - 1);
    }

    std::vector<TSlot> fSlots;
    size_t fCount = 0;
};

}  // namespace

// A store holds each name once: a list that changes a property, or adds one where the store
// holds more than the list, first takes a store of its own.
struct TSchemaPropertyList::TStore {
    // The position of a property in this vector is the one the index records, so the two must grow
    // together. A store can be longer than a list that uses it: each list sees only its own first
    // fSize entries.
    std::vector<TSchemaProperty> properties;
    TNameIndex index;
};

const TSchemaProperty* TSchemaPropertyList::data() const {
    // Null for a list that has no store yet. The array may go on past this list's size with
    // properties that another list added, so readers must stop at the list's own size.
    return fStore ? fStore->properties.data() : nullptr;
}

size_t TSchemaPropertyList::Find(const std::string& name) const {
    if (!fStore) return npos;
    const std::vector<TSchemaProperty>& properties = fStore->properties;
    const size_t found = fStore->index.Find(
        name, [&properties](size_t i) { return std::string_view(properties[i].name); });
    // The index covers the whole shared store. If a parent list has 3 properties and a child
    // appended a fourth to the same store, the parent's search finds position 3, which is not
    // below its size of 3, and so reports the name as absent.
    return found < fSize ? found : npos;
}

// Gives this list a store of its own with just its first fSize properties, and returns how many
// were copied so that the parser can keep count. The index is built anew because the old one may
// hold names past fSize. Other lists keep the old store.
size_t TSchemaPropertyList::Detach() {
    std::shared_ptr<TStore> own = std::make_shared<TStore>();
    if (fStore) {
        own->properties.assign(fStore->properties.begin(),
                               fStore->properties.begin() + static_cast<std::ptrdiff_t>(fSize));
        own->index.Reserve(fSize);
        for (size_t i = 0; i < fSize; ++i) own->index.Insert(own->properties[i].name, i);
    }
    fStore = own;
    return fSize;
}

size_t TSchemaPropertyList::Append(TSchemaProperty property) {
    // A list that reaches the end of its store can extend it in place, even when shared, since the
    // other lists do not look past their own size. If another list has already extended it, this
    // one copies first. So the first subclass of a 3-property class copies nothing by adding a
    // property, while a second one copies 3.
    const size_t copied = !fStore || fStore->properties.size() != fSize ? Detach() : 0;
    // The name has to be indexed before the property is moved away on the next line. At this point
    // fSize equals the number of properties in the store, so it is the position the new one will
    // get.
    fStore->index.Insert(property.name, fSize);
    fStore->properties.push_back(std::move(property));
    ++fSize;
    return copied;
}

size_t TSchemaPropertyList::Replace(size_t index, TSchemaProperty property) {
    // Overwriting would show through in the other lists that share the store, so a shared store is
    // copied first. Later replacements in the same class then find the store unshared and copy
    // nothing. The index is left alone, which requires the new property to have the same name as
    // the one it replaces; index must be below the size.
    const size_t copied = fStore.use_count() > 1 ? Detach() : 0;
    fStore->properties[index] = std::move(property);
    return copied;
}

namespace {

// Properties that classes overriding inherited ones, or extending a class another class extends
// already, may copy in all: past it a schema is refused rather than grow without bound.
const size_t kMostCopiedProperties = 1u << 20;

// A recursive-descent parser with one token of lookahead: Peek shows the current token, Next
// consumes it. Declarations are taken in file order, so superclasses and qualifier declarations
// are known only if they came earlier, while references are gathered and checked at the end. The
// first error throws and ends the parse.
class TMOFParser {
  public:
    explicit TMOFParser(const std::string& text) : fText(text), fLexer(text) {
        // A lexical error anywhere is the one reported, before any syntax error.
        for (TMOFLexer whole(text); whole.Next().kind != TToken::eEnd;) {
        }
        fCurrent = fLexer.Next();
    }

    std::vector<TSchemaClass> Classes() {
        // Every class declaration has one body: the opening braces bound the number of classes.
        const size_t bodies = static_cast<size_t>(std::count(fText.begin(), fText.end(), '{'));
        // The count also takes in braces in comments, strings and value arrays, so it may be too
        // high but not too low.
        fClasses.reserve(bodies);
        fClassIndex.Reserve(bodies);
        while (Peek().kind != TToken::eEnd) {
            if (Peek().kind == TToken::eIdentifier && SameName(View(Peek()), "Qualifier")) {
                fQualifierDeclarations.push_back(QualifierDeclaration());
                continue;
            }
            TSchemaClass schemaClass = ClassDeclaration();
            // The class enters the index only after its body has been read, and before the move
            // takes its name away. The position is the one push_back is about to fill.
            fClassIndex.Insert(schemaClass.name, fClasses.size());
            fClasses.push_back(std::move(schemaClass));
        }
        // A reference may name a class declared after it; each is checked once, where declared.
        for (const TDeclaredReference& reference : fReferences)
            if (!Find(reference.refClass))
                throw std::runtime_error("class " + reference.className + ": property " +
                                         reference.property + " refers to the undeclared class " +
                                         reference.refClass);
        // Moves the result out, so Classes is meant for one call per parser. The qualifier
        // declarations stay behind in their own member for the caller to take.
        return std::move(fClasses);
    }

  private:
    const TSchemaClass* Find(const std::string& name) const {
        const size_t found =
            fClassIndex.Find(name, [this](size_t i) { return std::string_view(fClasses[i].name); });
        return found == TNameIndex::npos ? nullptr : &fClasses[found];
    }

    const TToken& Peek() const { return fCurrent; }
    // Returns the token just consumed. Tokens are offsets into the text, so a caller can keep one
    // and use it for an error message long after the parser has moved on. At the end of the text
    // the current token stays put.
    TToken Next() {
        const TToken token = fCurrent;
        if (token.kind != TToken::eEnd) fCurrent = fLexer.Next();
        return token;
    }
    std::string_view View(const TToken& token) const {
        return std::string_view(fText).substr(token.offset, token.length);
    }
    std::string Text(const TToken& token) const {
        if (token.kind == TToken::eString) return StringValue(fText, token.offset);
        return std::string(View(token));
    }
    [[noreturn]] void Fail(const TToken& at, const std::string& message) const {
        throw std::runtime_error(
            "line " + std::to_string(at.line) + ": " + message +
            (at.kind == TToken::eEnd ? " at the end of the file" : " before '" + Text(at) + "'"));
    }
    bool IsPunctuation(const char* text) const {
        return Peek().kind == TToken::ePunctuation && View(Peek()) == text;
    }
    void Expect(const char* text) {
        if (!IsPunctuation(text)) Fail(Peek(), std::string("expected '") + text + "'");
        Next();
    }
    std::string Identifier(const char* what) {
        if (Peek().kind != TToken::eIdentifier) Fail(Peek(), std::string("expected ") + what);
        return Text(Next());
    }

    // One constant of a qualifier value: adjacent strings joined, numbers and identifiers
    // (TRUE, FALSE, NULL) as written. isString tells a string from the others.
    std::string Constant(bool& isString) {
        const TToken first = Peek();
        if (first.kind == TToken::eString) {
            isString = true;
            std::string value;
            while (Peek().kind == TToken::eString) value += Text(Next());
            return value;
        }
        if (first.kind != TToken::eNumber && first.kind != TToken::eIdentifier)
            Fail(first, "expected a constant value");
        isString = false;
        return Text(Next());
    }
    // A value in parentheses or an array in braces, into qualifier.
    void QualifierValue(TSchemaQualifier& qualifier, bool& isString) {
        // The opening character decides the form: parentheses hold at most one constant, braces
        // hold any number separated by commas, with a comma before the closing brace accepted.
        // isString ends up describing the last constant and keeps the caller's value if there was
        // none.
        const bool array = IsPunctuation("{");
        if (!array && !IsPunctuation("(")) Fail(Peek(), "expected '(' or '{'");
        Next();
        qualifier.isArray = array;
        const char* close = array ? "}" : ")";
        while (!IsPunctuation(close)) {
            const std::string value = Constant(isString);
            // A bare NULL in parentheses marks the qualifier as null and adds no value. The quoted
            // "NULL" is ordinary text, and inside braces NULL is stored as written.
            if (!array && !isString && SameName(value, "NULL")) {
                qualifier.isNull = true;
            } else {
                qualifier.values.push_back(value);
            }
            if (!array || IsPunctuation(close)) break;
            Expect(",");
        }
        Expect(close);
    }
    // Finds a declaration read so far, whatever the case of the name. A qualifier used ahead of
    // its declaration is therefore treated as undeclared. The pointer is good until the next
    // declaration is added to the vector.
    const TQualifierDeclaration* Declaration(std::string_view name) const {
        for (const TQualifierDeclaration& declaration : fQualifierDeclarations)
            if (SameName(declaration.name, name)) return &declaration;
        return nullptr;
    }

    // [Key, Association, Override("Antecedent"), Description("...")]. A qualifier takes the type
    // of its declaration; without one a string value makes it a string, a bare name a boolean.
    std::vector<TSchemaQualifier> Qualifiers() {
        std::vector<TSchemaQualifier> qualifiers;
        if (!IsPunctuation("[")) return qualifiers;
        Next();
        // Each turn must begin with a name, so an empty list "[]" and a comma before the closing
        // bracket are both refused.
        for (;;) {
            TSchemaQualifier qualifier;
            qualifier.name = Identifier("a qualifier name");
            bool isString = false;
            const bool given = IsPunctuation("(") || IsPunctuation("{");
            if (given) QualifierValue(qualifier, isString);
            if (const TQualifierDeclaration* declared = Declaration(qualifier.name)) {
                // The declaration settles the spelling, the type and whether it is an array, over
                // what the use suggested: with Key declared, [KEY] is stored as Key. A qualifier
                // that is not boolean and comes without a value becomes null, which also keeps the
                // TRUE below from being added to it.
                qualifier.name = declared->name;
                qualifier.type = declared->type;
                qualifier.isArray = declared->isArray;
                if (!given && declared->type != eCIMTypeBoolean) qualifier.isNull = true;
            } else if (isString) {
                qualifier.type = eCIMTypeString;
            } else if (given && !qualifier.values.empty() &&
                       !SameName(qualifier.values[0], "TRUE") &&
                       !SameName(qualifier.values[0], "FALSE")) {
                qualifier.type = eCIMTypeSInt64;
            }
            // A boolean qualifier named alone is TRUE.
            if (!given && !qualifier.isNull) qualifier.values.push_back("TRUE");
            // Boolean values are brought to the exact words TRUE and FALSE, so that Has can
            // compare them without regard to how the file wrote them. This has to follow the
            // choice of type above.
            for (std::string& value : qualifier.values)
                if (qualifier.type == eCIMTypeBoolean)
                    value = SameName(value, "FALSE") ? "FALSE" : "TRUE";
            // Flavors after a colon belong to the declaration; they are read and left.
            if (IsPunctuation(":")) {
                Next();
                while (Peek().kind == TToken::eIdentifier) Next();
            }
            qualifiers.push_back(std::move(qualifier));
            if (IsPunctuation("]")) break;
            Expect(",");
        }
        Next();
        return qualifiers;
    }

    // Tells whether a qualifier is in force: [Key] and [Key(TRUE)] count, [Key(FALSE)] does not. A
    // qualifier of another type counts by its presence. If a name is repeated in the list, the
    // first one decides.
    static bool Has(const std::vector<TSchemaQualifier>& qualifiers, const char* name) {
        for (const TSchemaQualifier& qualifier : qualifiers)
            if (SameName(qualifier.name, name))
                return qualifier.type != eCIMTypeBoolean || qualifier.values.empty() ||
                       qualifier.values[0] != "FALSE";
        return false;
    }

    // Qualifier NAME : TYPE[[]] [= VALUE], Scope(...) [, Flavor(...)];
    TQualifierDeclaration QualifierDeclaration() {
        Next();  // "Qualifier"
        TQualifierDeclaration declaration;
        const TToken nameToken = Peek();
        declaration.name = Identifier("a qualifier name");
        // Case is ignored here, so "Key" and "key" cannot both be declared. That matches how uses
        // are looked up and leaves one declaration for each use.
        if (Declaration(declaration.name))
            Fail(nameToken, "qualifier " + declaration.name + " is declared twice");
        Expect(":");
        const TToken typeToken = Peek();
        const std::string typeName = Identifier("a qualifier type");
        std::map<std::string, ECIMType>::const_iterator type = DataTypes().find(typeName);
        if (type == DataTypes().end()) Fail(typeToken, "unknown type " + typeName);
        declaration.type = type->second;
        if (IsPunctuation("[")) {
            Next();
            Expect("]");
            declaration.isArray = true;
        }
        // Without a default, or with "= NULL", the declaration stays null. Both branches that read
        // a real value have to clear this, since QualifierValue does not.
        declaration.isNull = true;
        if (IsPunctuation("=")) {
            Next();
            bool isString = false;
            if (IsPunctuation("{")) {
                QualifierValue(declaration, isString);
                // A default in braces makes the qualifier an array even if its type was written
                // without brackets.
                declaration.isArray = true;
                declaration.isNull = false;
            } else {
                const std::string value = Constant(isString);
                if (isString || !SameName(value, "NULL")) {
                    declaration.values.push_back(declaration.type == eCIMTypeBoolean
                                                     ? (SameName(value, "TRUE") ? "TRUE" : "FALSE")
                                                     : value);
                    declaration.isNull = false;
                }
            }
        }
        bool scoped = false;
        while (IsPunctuation(",")) {
            Next();
            const TToken part = Peek();
            const std::string what = Identifier("Scope or Flavor");
            Expect("(");
            while (!IsPunctuation(")")) {
                std::string word = Identifier(SameName(what, "Scope") ? "a scope" : "a flavor");
                // Words are put in lower case so that flavors can be compared directly and scopes
                // are stored in one spelling. Scope words are kept without being checked against a
                // list. When flavors contradict each other, the last one read holds.
                for (char& c : word)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (SameName(what, "Scope")) {
                    declaration.scopes.push_back(word);
                    scoped = true;
                } else if (SameName(what, "Flavor")) {
                    if (word == "enableoverride")
                        declaration.overridable = true;
                    else if (word == "disableoverride")
                        declaration.overridable = false;
                    else if (word == "tosubclass")
                        declaration.toSubclass = true;
                    else if (word == "restricted")
                        declaration.toSubclass = false;
                    else if (word == "translatable")
                        declaration.translatable = true;
                    else
                        Fail(part, "unknown flavor " + word);
                } else {
                    Fail(part, "expected Scope or Flavor");
                }
                if (IsPunctuation(")")) break;
                Expect(",");
            }
            Next();
        }
        // Set by a word inside Scope, not by the clause itself, so an empty "Scope()" is refused
        // like a missing one.
        if (!scoped) Fail(Peek(), "qualifier " + declaration.name + " without a Scope");
        Expect(";");
        return declaration;
    }

    TSchemaClass ClassDeclaration() {
        std::vector<TSchemaQualifier> qualifiers = Qualifiers();
        const TToken keyword = Peek();
        if (keyword.kind != TToken::eIdentifier || !SameName(View(keyword), "class"))
            Fail(keyword, "expected 'class'");
        Next();
        TSchemaClass schemaClass;
        const TToken nameToken = Peek();
        schemaClass.name = Identifier("a class name");
        if (Find(schemaClass.name))
            Fail(nameToken, "class " + schemaClass.name + " is declared twice");
        schemaClass.isAssociation = Has(qualifiers, "Association");
        schemaClass.isAbstract = Has(qualifiers, "Abstract");
        schemaClass.qualifiers = std::move(qualifiers);
        if (IsPunctuation(":")) {
            Next();
            const TToken superToken = Peek();
            schemaClass.superClass = Identifier("a superclass name");
            // A superclass must be declared earlier in the text. The class being read is not in
            // the index yet, so "class A : A" fails here too, and no cycle of superclasses can
            // arise.
            const TSchemaClass* super = Find(schemaClass.superClass);
            if (!super)
                Fail(superToken, "superclass " + schemaClass.superClass + " is not declared");
            // Assigning the list shares the superclass's store instead of copying properties; the
            // copy, if one is needed, comes with the first override or with an addition that
            // cannot extend the store. Being an association is inherited as well, while being
            // abstract is not.
            schemaClass.properties = super->properties;
            schemaClass.isAssociation = schemaClass.isAssociation || super->isAssociation;
        }
        Expect("{");
        // The positions of the properties declared in this class, not inherited.
        std::set<size_t> declaredHere;
        while (!IsPunctuation("}")) PropertyDeclaration(schemaClass, declaredHere);
        Next();
        Expect(";");
        return schemaClass;
    }

    void Copied(const TToken& at, size_t count) {
        // The total runs over all classes of the parse, not one class. It is checked after the
        // copy was made, so the limit can be passed by the size of one list before the parse
        // stops.
        fCopied += count;
        if (fCopied > kMostCopiedProperties)
            Fail(at, "the class hierarchy copies more than " +
                         std::to_string(kMostCopiedProperties) + " inherited properties");
    }

    void PropertyDeclaration(TSchemaClass& schemaClass, std::set<size_t>& declaredHere) {
        std::vector<TSchemaQualifier> qualifiers = Qualifiers();
        TSchemaProperty property;
        property.isArray = false;
        property.isKey = Has(qualifiers, "Key");
        const TToken typeToken = Peek();
        const std::string typeName = Identifier("a property type");
        // The word after the first identifier decides what that identifier is: in "Foo REF bar" it
        // names a class, otherwise it must be a known type. That is why an unknown type can be
        // reported only after this look ahead.
        if (Peek().kind == TToken::eIdentifier && SameName(View(Peek()), "REF")) {
            Next();
            property.type = eCIMTypeReference;
            property.refClass = typeName;
        } else {
            std::map<std::string, ECIMType>::const_iterator type = DataTypes().find(typeName);
            if (type == DataTypes().end()) Fail(typeToken, "unknown type " + typeName);
            property.type = type->second;
        }
        const TToken nameToken = Peek();
        property.name = Identifier("a property name");
        if (IsPunctuation("[")) {
            if (property.type == eCIMTypeReference)
                Fail(Peek(), "a REF property cannot be an array");
            Next();
            Expect("]");
            property.isArray = true;
        }
        if (IsPunctuation("=")) Fail(Peek(), "default values are not supported");
        Expect(";");
        property.qualifiers = std::move(qualifiers);
        // An override is stored with the overriding class as its origin, while inherited
        // properties left alone keep the class they came from.
        property.classOrigin = schemaClass.name;

        // Noted before the property is moved into the list, which would take its strings away.
        if (property.type == eCIMTypeReference)
            fReferences.push_back({schemaClass.name, property.name, property.refClass});
        TSchemaPropertyList& properties = schemaClass.properties;
        // Suppose the superclass has a and b at positions 0 and 1. Declaring b finds 1, records it
        // and replaces b in place; declaring c appends it and records 2. A second b or c then
        // finds a position already in declaredHere and is refused, whereas a single override is
        // not.
        const size_t found = properties.Find(property.name);
        if (found != TSchemaPropertyList::npos) {
            if (!declaredHere.insert(found).second)
                Fail(nameToken, "property " + property.name + " is declared twice");
            // A subclass narrows an inherited property; a key stays a key.
            property.isKey = property.isKey || properties[found].isKey;
            Copied(nameToken, properties.Replace(found, std::move(property)));
            return;
        }
        declaredHere.insert(properties.size());
        Copied(nameToken, properties.Append(std::move(property)));
    }

    // Both this reference and the one inside fLexer point at the caller's text, which must outlive
    // the parser.
    const std::string& fText;
    TMOFLexer fLexer;
    TToken fCurrent;
    std::vector<TSchemaClass> fClasses;
    TNameIndex fClassIndex;
    size_t fCopied = 0;  // properties copied by classes that could not share their list
    struct TDeclaredReference {
        std::string className, property, refClass;
    };
    std::vector<TDeclaredReference> fReferences;

  public:
    // Filled while Classes runs and read by Qualifiers during the same pass. ParseMOF takes it
    // afterwards.
    std::vector<TQualifierDeclaration> fQualifierDeclarations;
};

}  // namespace

// Lexes the whole text once for errors, then parses it. Classes must run before the qualifier
// declarations are taken, since it is what collects them. Errors come out as std::runtime_error
// and no partial schema is returned. A text without classes is accepted here; LoadFile is the one
// that refuses it.
TCIMSchema TCIMSchema::ParseMOF(const std::string& text) {
    TCIMSchema schema;
    TMOFParser parser(text);
    schema.fClasses = parser.Classes();
    schema.fQualifierDeclarations = std::move(parser.fQualifierDeclarations);
    return schema;
}

TCIMSchema TCIMSchema::LoadFile(const std::string& path) {
    const std::string cannot = "cannot read the schema file " + path;
    // Opened without waiting (a FIFO would wait for a writer) and checked on the descriptor
    // itself: only a regular file of a bounded size is read.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
        // Saved at once, because close and the building of the message may change errno.
        const int error = errno;
        if (fd >= 0) close(fd);
        throw std::runtime_error(cannot + ": " + strerror(error));
    }
    std::string text;
    std::string problem;
    if (S_ISDIR(info.st_mode)) {
        problem = "it is a directory";
    } else if (!S_ISREG(info.st_mode)) {
        problem = "it is not a regular file";
    } else if (static_cast<uint64_t>(info.st_size) > kMaxFileBytes) {
        problem = "it is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
    } else {
        // Reading goes one byte past the size, and past the bound for a file that grew.
        text.resize(static_cast<size_t>(info.st_size) + 1);
        size_t length = 0;
        for (;;) {
            // Reached when the file has grown since fstat. The length is at least 1 here, so
            // doubling does enlarge the buffer, and the cap leaves one byte past the bound to
            // detect a file that is too large. A full buffer must not reach read, as a request for
            // 0 bytes would look like the end of the file.
            if (length == text.size()) text.resize(std::min(2 * length, kMaxFileBytes + 1));
            const ssize_t count = read(fd, &text[length], text.size() - length);
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) problem = strerror(errno);
            if (count <= 0) break;
            length += static_cast<size_t>(count);
            if (length > kMaxFileBytes) break;
        }
        if (length > kMaxFileBytes)
            problem = "it is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
        // Cuts off the unused zero bytes at the end, which the lexer would otherwise refuse as
        // unexpected characters.
        text.resize(length);
        text.shrink_to_fit();
    }
    // Problems found after opening are put in a string instead of being thrown on the spot, so
    // that they all pass through this close first.
    close(fd);
    if (!problem.empty()) throw std::runtime_error(cannot + ": " + problem);
    TCIMSchema schema;
    try {
        schema = ParseMOF(text);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(path + ": " + error.what());
    }
    // A file with nothing but comments or qualifier declarations parses without error, yet is of
    // no use as a schema.
    if (schema.fClasses.empty())
        throw std::runtime_error("the schema file " + path + " declares no class");
    return schema;
}

// A linear search that respects case. The pointer leads into this schema's own vector, so it is
// good only as long as the schema exists and its classes are not replaced.
const TSchemaClass* TCIMSchema::FindClass(const std::string& name) const {
    for (const TSchemaClass& schemaClass : fClasses)
        if (schemaClass.name == name) return &schemaClass;
    return nullptr;
}

// The parser rejects only names that are equal in case too, so a schema may hold both "Foo" and
// "FOO". The one declared first is then returned.
const TSchemaClass* TCIMSchema::FindClassIgnoringCase(const std::string& name) const {
    for (const TSchemaClass& schemaClass : fClasses)
        if (SameName(schemaClass.name, name)) return &schemaClass;
    return nullptr;
}

const std::vector<TSchemaClass>& TCIMSchema::GetClasses() const { return fClasses; }

const std::vector<TQualifierDeclaration>& TCIMSchema::GetQualifierDeclarations() const {
    return fQualifierDeclarations;
}

}  // namespace NZORVYN20
