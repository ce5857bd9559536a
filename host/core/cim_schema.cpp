// The class schema and its MOF reader. The reader takes the part of CIM's notation that the
// schema file uses: comments, qualifier lists, class declarations with an optional superclass,
// typed scalar and array properties, and REF properties.
#include "vyn/cim_schema.h"

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

namespace NZORVYN20 {

const TSchemaProperty* TSchemaClass::FindProperty(const std::string& propertyName) const {
    for (const TSchemaProperty& property : properties)
        if (property.name == propertyName) return &property;
    return nullptr;
}

namespace {

struct TToken {
    enum EKind { eEnd, eIdentifier, ePunctuation, eString, eNumber } kind;
    std::string text;
    int line;
};

class TMOFLexer {
  public:
    explicit TMOFLexer(const std::string& text) : fText(text) {}

    std::vector<TToken> Tokens() {
        std::vector<TToken> tokens;
        for (;;) {
            SkipBlanksAndComments();
            if (fPos >= fText.size()) break;
            const char c = fText[fPos];
            if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
                size_t start = fPos;
                while (
                    fPos < fText.size() &&
                    (std::isalnum(static_cast<unsigned char>(fText[fPos])) || fText[fPos] == '_'))
                    ++fPos;
                tokens.push_back(
                    TToken{TToken::eIdentifier, fText.substr(start, fPos - start), fLine});
            } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-') {
                size_t start = fPos++;
                while (fPos < fText.size() && std::isalnum(static_cast<unsigned char>(fText[fPos])))
                    ++fPos;
                tokens.push_back(TToken{TToken::eNumber, fText.substr(start, fPos - start), fLine});
            } else if (c == '"') {
                tokens.push_back(TToken{TToken::eString, ReadString(), fLine});
            } else if (std::string("{}[]();:,=").find(c) != std::string::npos) {
                tokens.push_back(TToken{TToken::ePunctuation, std::string(1, c), fLine});
                ++fPos;
            } else {
                Fail(std::string("unexpected character '") + c + "'");
            }
        }
        tokens.push_back(TToken{TToken::eEnd, "", fLine});
        return tokens;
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

    std::string ReadString() {
        std::string value;
        ++fPos;
        while (fPos < fText.size() && fText[fPos] != '"') {
            if (fText[fPos] == '\n') Fail("string is not closed");
            if (fText[fPos] == '\\' && fPos + 1 < fText.size()) ++fPos;
            value += fText[fPos++];
        }
        if (fPos >= fText.size()) Fail("string is not closed");
        ++fPos;
        return value;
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

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

class TMOFParser {
  public:
    explicit TMOFParser(const std::string& text) : fTokens(TMOFLexer(text).Tokens()) {}

    std::vector<TSchemaClass> Classes() {
        std::vector<TSchemaClass> classes;
        while (Peek().kind != TToken::eEnd) classes.push_back(ClassDeclaration(classes));
        for (const TSchemaClass& schemaClass : classes)
            for (const TSchemaProperty& property : schemaClass.properties)
                if (property.type == eCIMTypeReference && !Find(classes, property.refClass))
                    throw std::runtime_error("class " + schemaClass.name + ": property " +
                                             property.name + " refers to the undeclared class " +
                                             property.refClass);
        return classes;
    }

  private:
    static const TSchemaClass* Find(const std::vector<TSchemaClass>& classes,
                                    const std::string& name) {
        for (const TSchemaClass& schemaClass : classes)
            if (schemaClass.name == name) return &schemaClass;
        return nullptr;
    }

    const TToken& Peek() const { return fTokens[fPos]; }
    const TToken& Next() {
        const TToken& token = fTokens[fPos];
        if (token.kind != TToken::eEnd) ++fPos;
        return token;
    }
    [[noreturn]] void Fail(const TToken& at, const std::string& message) const {
        throw std::runtime_error(
            "line " + std::to_string(at.line) + ": " + message +
            (at.kind == TToken::eEnd ? " at the end of the file" : " before '" + at.text + "'"));
    }
    bool IsPunctuation(const char* text) const {
        return Peek().kind == TToken::ePunctuation && Peek().text == text;
    }
    void Expect(const char* text) {
        if (!IsPunctuation(text)) Fail(Peek(), std::string("expected '") + text + "'");
        Next();
    }
    std::string Identifier(const char* what) {
        if (Peek().kind != TToken::eIdentifier) Fail(Peek(), std::string("expected ") + what);
        return Next().text;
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

    TSchemaClass ClassDeclaration(const std::vector<TSchemaClass>& declared) {
        const std::vector<std::string> qualifiers = Qualifiers();
        const TToken& keyword = Peek();
        if (keyword.kind != TToken::eIdentifier || !SameName(keyword.text, "class"))
            Fail(keyword, "expected 'class'");
        Next();
        TSchemaClass schemaClass;
        const TToken& nameToken = Peek();
        schemaClass.name = Identifier("a class name");
        if (Find(declared, schemaClass.name))
            Fail(nameToken, "class " + schemaClass.name + " is declared twice");
        schemaClass.isAssociation = Has(qualifiers, "Association");
        schemaClass.isAbstract = Has(qualifiers, "Abstract");
        if (IsPunctuation(":")) {
            Next();
            const TToken& superToken = Peek();
            schemaClass.superClass = Identifier("a superclass name");
            const TSchemaClass* super = Find(declared, schemaClass.superClass);
            if (!super)
                Fail(superToken, "superclass " + schemaClass.superClass + " is not declared");
            schemaClass.properties = super->properties;
            schemaClass.isAssociation = schemaClass.isAssociation || super->isAssociation;
        }
        Expect("{");
        std::set<std::string> declaredHere;
        while (!IsPunctuation("}")) PropertyDeclaration(schemaClass, declaredHere);
        Next();
        Expect(";");
        return schemaClass;
    }

    void PropertyDeclaration(TSchemaClass& schemaClass, std::set<std::string>& declaredHere) {
        const std::vector<std::string> qualifiers = Qualifiers();
        TSchemaProperty property;
        property.isArray = false;
        property.isKey = Has(qualifiers, "Key");
        const TToken& typeToken = Peek();
        const std::string typeName = Identifier("a property type");
        if (Peek().kind == TToken::eIdentifier && SameName(Peek().text, "REF")) {
            Next();
            property.type = eCIMTypeReference;
            property.refClass = typeName;
        } else {
            std::map<std::string, ECIMType>::const_iterator type = DataTypes().find(typeName);
            if (type == DataTypes().end()) Fail(typeToken, "unknown type " + typeName);
            property.type = type->second;
        }
        const TToken& nameToken = Peek();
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

        if (!declaredHere.insert(property.name).second)
            Fail(nameToken, "property " + property.name + " is declared twice");
        for (TSchemaProperty& existing : schemaClass.properties) {
            if (existing.name != property.name) continue;
            // A subclass narrows an inherited property; a key stays a key.
            property.isKey = property.isKey || existing.isKey;
            existing = property;
            return;
        }
        schemaClass.properties.push_back(property);
    }

    std::vector<TToken> fTokens;
    size_t fPos = 0;
};

}  // namespace

TCIMSchema TCIMSchema::ParseMOF(const std::string& text) {
    TCIMSchema schema;
    schema.fClasses = TMOFParser(text).Classes();
    return schema;
}

TCIMSchema TCIMSchema::LoadFile(const std::string& path) {
    std::ifstream file(path.c_str(), std::ios::binary);
    if (!file) throw std::runtime_error("cannot read the schema file " + path);
    std::ostringstream text;
    text << file.rdbuf();
    try {
        return ParseMOF(text.str());
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(path + ": " + error.what());
    }
}

const TSchemaClass* TCIMSchema::FindClass(const std::string& name) const {
    for (const TSchemaClass& schemaClass : fClasses)
        if (schemaClass.name == name) return &schemaClass;
    return nullptr;
}

const TSchemaClass* TCIMSchema::FindClassIgnoringCase(const std::string& name) const {
    for (const TSchemaClass& schemaClass : fClasses)
        if (SameName(schemaClass.name, name)) return &schemaClass;
    return nullptr;
}

const std::vector<TSchemaClass>& TCIMSchema::GetClasses() const { return fClasses; }

}  // namespace NZORVYN20
