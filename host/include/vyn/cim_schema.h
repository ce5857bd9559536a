// Class schema of the stand-in host, read from a MOF file at start-up.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "vyn/cim_value.h"

namespace NZORVYN20 {

// A qualifier value as a class or property carries it.
struct TSchemaQualifier {
    std::string name;
    ECIMType type = eCIMTypeBoolean;  // from the declaration; guessed from the value without one
    bool isArray = false;
    bool isNull = false;              // written NULL, or a declaration without a default
    std::vector<std::string> values;  // one for a scalar; strings without quotes, TRUE/FALSE
};

// A "Qualifier" declaration: type, default value, scopes and flavors.
struct TQualifierDeclaration : TSchemaQualifier {
    std::vector<std::string> scopes;  // in lower case: class, association, property, reference,
                                      // method, parameter, indication, any
    bool overridable = true;          // EnableOverride (default) or DisableOverride
    bool toSubclass = true;           // ToSubclass (default) or Restricted
    bool translatable = false;
};

struct TSchemaProperty {
    std::string name;
    ECIMType type;  // element type for arrays; eCIMTypeReference for REF properties
    bool isArray;
    bool isKey;
    std::string refClass;                      // class named by a REF property
    std::vector<TSchemaQualifier> qualifiers;  // as its latest declaration lists them
    // The class of its latest declaration: the class that first declared it, or the latest one
    // that declared it again (with Override) and so made it its own.
    std::string classOrigin;
};

// The properties of a class, its inherited ones first, read like a constant vector. A class that
// adds properties to the end of its superclass's list shares the list's storage with it, so that
// a line of inheritance costs memory in proportion to the properties declared, not to its depth.
class TSchemaPropertyList {
  public:
    typedef const TSchemaProperty* const_iterator;
    typedef const_iterator iterator;
    static const size_t npos = static_cast<size_t>(-1);

    size_t size() const { return fSize; }
    bool empty() const { return fSize == 0; }
    const TSchemaProperty* data() const;
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + fSize; }
    const TSchemaProperty& operator[](size_t index) const { return data()[index]; }
    // The position of the property of that name, or npos.
    size_t Find(const std::string& name) const;

    // For the schema reader: each returns the number of properties copied to make the change.
    size_t Append(TSchemaProperty property);
    size_t Replace(size_t index, TSchemaProperty property);

  private:
    struct TStore;
    size_t Detach();
    std::shared_ptr<TStore> fStore;
    size_t fSize = 0;  // this list is the first fSize properties of the store
};

struct TSchemaClass {
    std::string name;
    std::string superClass;
    bool isAssociation;
    bool isAbstract = false;                   // [Abstract]: a base class, never instantiated
    TSchemaPropertyList properties;            // inherited ones included, in declaration order
    std::vector<TSchemaQualifier> qualifiers;  // those the class declaration lists

    const TSchemaProperty* FindProperty(const std::string& propertyName) const;
};

class TCIMSchema {
  public:
    // Throws std::runtime_error naming the line of the first syntax error.
    static TCIMSchema ParseMOF(const std::string& text);
    // A regular file of at most kMaxFileBytes; throws std::runtime_error saying why not.
    static TCIMSchema LoadFile(const std::string& path);
    static const size_t kMaxFileBytes = 16u << 20;

    const TSchemaClass* FindClass(const std::string& name) const;
    // The class whose name equals name apart from case, as CIM names are compared.
    const TSchemaClass* FindClassIgnoringCase(const std::string& name) const;
    const std::vector<TSchemaClass>& GetClasses() const;
    // The "Qualifier" declarations, in the order of the file.
    const std::vector<TQualifierDeclaration>& GetQualifierDeclarations() const;

  private:
    std::vector<TSchemaClass> fClasses;
    std::vector<TQualifierDeclaration> fQualifierDeclarations;
};

}  // namespace NZORVYN20
