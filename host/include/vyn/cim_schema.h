// Class schema of the stand-in host, read from a MOF file at start-up.
#pragma once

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
};

struct TSchemaClass {
    std::string name;
    std::string superClass;
    bool isAssociation;
    bool isAbstract = false;                   // [Abstract]: a base class, never instantiated
    std::vector<TSchemaProperty> properties;   // inherited ones included, in declaration order
    std::vector<TSchemaQualifier> qualifiers;  // those the class declaration lists

    const TSchemaProperty* FindProperty(const std::string& propertyName) const;
};

class TCIMSchema {
  public:
    // Throws std::runtime_error naming the line of the first syntax error.
    static TCIMSchema ParseMOF(const std::string& text);
    static TCIMSchema LoadFile(const std::string& path);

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
