// The class schema and its MOF reader. The reader takes the part of CIM's notation that the
// schema file uses: comments, qualifier lists, class declarations with an optional superclass,
// typed scalar and array properties, and REF properties.
#include "vyn/cim_schema.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace NZORVYN20 {

const TSchemaProperty* TSchemaClass::FindProperty(const std::string& propertyName) const {
    for (const TSchemaProperty& property : properties)
        if (property.name == propertyName) return &property;
    return nullptr;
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
    size_t pos = offset + 1;
    while (pos < text.size() && text[pos] != '"') {
        if (text[pos] == '\\' && pos + 1 < text.size()) ++pos;
        value += text[pos++];
    }
    return value;
}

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

    void SkipString() {
        ++fPos;
        while (fPos < fText.size() && fText[fPos] != '"') {
            if (fText[fPos] == '\n') Fail("string is not closed");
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

const std::map<std::string, ECIMType>& DataTypes() {
    static const std::map<std::string, ECIMType> types = {
        {"boolean", eCIMTypeBoolean}, {"uint8", eCIMTypeUInt8},      {"sint8", eCIMTypeSInt8},
        {"uint16", eCIMTypeUInt16},   {"sint16", eCIMTypeSInt16},    {"uint32", eCIMTypeUInt32},
        {"sint32", eCIMTypeSInt32},   {"uint64", eCIMTypeUInt64},    {"sint64", eCIMTypeSInt64},
        {"real32", eCIMTypeReal32},   {"real64", eCIMTypeReal64},    {"char16", eCIMTypeChar16},
        {"string", eCIMTypeString},   {"datetime", eCIMTypeDateTime}};
    return types;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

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
        fClasses.reserve(bodies);
        fClassIndex.reserve(bodies);
        while (Peek().kind != TToken::eEnd) {
            TSchemaClass schemaClass = ClassDeclaration();
            fClassIndex.emplace(schemaClass.name, fClasses.size());
            fClasses.push_back(std::move(schemaClass));
        }
        for (const TSchemaClass& schemaClass : fClasses)
            for (const TSchemaProperty& property : schemaClass.properties)
                if (property.type == eCIMTypeReference && !Find(property.refClass))
                    throw std::runtime_error("class " + schemaClass.name + ": property " +
                                             property.name + " refers to the undeclared class " +
                                             property.refClass);
        return std::move(fClasses);
    }

  private:
    const TSchemaClass* Find(const std::string& name) const {
        std::unordered_map<std::string, size_t>::const_iterator found = fClassIndex.find(name);
        return found == fClassIndex.end() ? nullptr : &fClasses[found->second];
    }

    const TToken& Peek() const { return fCurrent; }
    TToken Next() {
        const TToken token = fCurrent;
        if (token.kind != TToken::eEnd) fCurrent = fLexer.Next();
        return token;
    }
    // The semicolons before the next closing brace: at least the properties of a class body.
    size_t DeclarationsAhead() const {
        const size_t end = fText.find('}', fCurrent.offset);
        return static_cast<size_t>(std::count(
            fText.begin() + static_cast<long>(fCurrent.offset),
            end == std::string::npos ? fText.end() : fText.begin() + static_cast<long>(end), ';'));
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

    // [Key, Association, Description("...")]: the names of the qualifiers, values skipped.
    std::vector<std::string> Qualifiers() {
        std::vector<std::string> names;
        if (!IsPunctuation("[")) return names;
        Next();
        for (;;) {
            names.push_back(Identifier("a qualifier name"));
            if (IsPunctuation("(")) {
                Next();
                while (!IsPunctuation(")")) {
                    if (Peek().kind == TToken::eEnd) Fail(Peek(), "expected ')'");
                    Next();
                }
                Next();
            }
            if (IsPunctuation("]")) break;
            Expect(",");
        }
        Next();
        return names;
    }

    static bool Has(const std::vector<std::string>& qualifiers, const char* name) {
        for (const std::string& qualifier : qualifiers)
            if (SameName(qualifier, name)) return true;
        return false;
    }

    TSchemaClass ClassDeclaration() {
        const std::vector<std::string> qualifiers = Qualifiers();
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
        if (IsPunctuation(":")) {
            Next();
            const TToken superToken = Peek();
            schemaClass.superClass = Identifier("a superclass name");
            const TSchemaClass* super = Find(schemaClass.superClass);
            if (!super)
                Fail(superToken, "superclass " + schemaClass.superClass + " is not declared");
            schemaClass.properties = super->properties;
            schemaClass.isAssociation = schemaClass.isAssociation || super->isAssociation;
        }
        Expect("{");
        // Position of every property by name, the inherited ones included.
        TPositions positions;
        positions.reserve(schemaClass.properties.size() + DeclarationsAhead());
        for (size_t i = 0; i < schemaClass.properties.size(); ++i)
            positions.emplace(schemaClass.properties[i].name, TPosition{i, false});
        while (!IsPunctuation("}")) PropertyDeclaration(schemaClass, positions);
        Next();
        Expect(";");
        return schemaClass;
    }

    struct TPosition {
        size_t index;
        bool declaredHere;
    };
    typedef std::unordered_map<std::string, TPosition> TPositions;

    void PropertyDeclaration(TSchemaClass& schemaClass, TPositions& positions) {
        const std::vector<std::string> qualifiers = Qualifiers();
        TSchemaProperty property;
        property.isArray = false;
        property.isKey = Has(qualifiers, "Key");
        const TToken typeToken = Peek();
        const std::string typeName = Identifier("a property type");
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

        std::pair<TPositions::iterator, bool> placed =
            positions.emplace(property.name, TPosition{schemaClass.properties.size(), true});
        if (!placed.second) {
            if (placed.first->second.declaredHere)
                Fail(nameToken, "property " + property.name + " is declared twice");
            // A subclass narrows an inherited property; a key stays a key.
            placed.first->second.declaredHere = true;
            TSchemaProperty& existing = schemaClass.properties[placed.first->second.index];
            property.isKey = property.isKey || existing.isKey;
            existing = std::move(property);
            return;
        }
        schemaClass.properties.push_back(std::move(property));
    }

    const std::string& fText;
    TMOFLexer fLexer;
    TToken fCurrent;
    std::vector<TSchemaClass> fClasses;
    std::unordered_map<std::string, size_t> fClassIndex;
};

}  // namespace

TCIMSchema TCIMSchema::ParseMOF(const std::string& text) {
    TCIMSchema schema;
    schema.fClasses = TMOFParser(text).Classes();
    return schema;
}

TCIMSchema TCIMSchema::LoadFile(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        throw std::runtime_error("cannot read the schema file " + path + ": " + strerror(errno));
    if (S_ISDIR(info.st_mode))
        throw std::runtime_error("cannot read the schema file " + path + ": it is a directory");
    std::ifstream file(path.c_str(), std::ios::binary);
    if (!file) throw std::runtime_error("cannot read the schema file " + path);
    std::ostringstream text;
    text << file.rdbuf();  // fails on an empty file too; only the file's own state tells
    if (file.bad()) throw std::runtime_error("cannot read the schema file " + path);
    TCIMSchema schema;
    try {
        schema = ParseMOF(text.str());
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(path + ": " + error.what());
    }
    if (schema.fClasses.empty())
        throw std::runtime_error("the schema file " + path + " declares no class");
    return schema;
}

const TSchemaClass* TCIMSchema::FindClass(const std::string& name) const {
    for (const TSchemaClass& schemaClass : fClasses)
        if (schemaClass.name == name) return &schemaClass;
    return nullptr;
}

const std::vector<TSchemaClass>& TCIMSchema::GetClasses() const { return fClasses; }

}  // namespace NZORVYN20
