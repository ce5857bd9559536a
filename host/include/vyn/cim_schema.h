// Class schema of the stand-in host, read from a MOF file at start-up.
#pragma once

#include <string>
#include <vector>

#include "vyn/cim_value.h"

namespace NZORVYN20 {

struct TSchemaProperty {
    std::string name;
    ECIMType type;  // element type for arrays; eCIMTypeReference for REF properties
    bool isArray;
    bool isKey;
    std::string refClass;  // class named by a REF property
};

struct TSchemaClass {
    std::string name;
    std::string superClass;
    bool isAssociation;
    bool isAbstract = false;                  // [Abstract]: a base class, never instantiated
    std::vector<TSchemaProperty> properties;  // inherited ones included, in declaration order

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

  private:
    std::vector<TSchemaClass> fClasses;
};

}  // namespace NZORVYN20
