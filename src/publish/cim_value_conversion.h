// Conversion of inventory texts into the integers of typed CIM properties.
#pragma once

#include <string>

enum eLsiValueTypes {
    eLsiValueUint16 = 0,
    eLsiValueUint64 = 1,
    eLsiValueUint32 = 2,
    eLsiValueSint32 = 3,
};

// Reads text as a decimal number of the kind's width (leading blanks skipped, an optional sign,
// then digits up to the first other character) and converts it to T; dflt when the text does not
// read as a number. A number out of range for the kind or for T (a minus sign for an unsigned
// kind included) also gives dflt, with a message: it never wraps into another valid value.
template <typename T>
T createCIMValue(std::string text, T dflt, eLsiValueTypes kind);
// The same for a text that is not copied first.
template <typename T>
T readCIMValue(const std::string& text, T dflt, eLsiValueTypes kind);

extern template unsigned char createCIMValue<unsigned char>(std::string, unsigned char,
                                                            eLsiValueTypes);
extern template unsigned int createCIMValue<unsigned int>(std::string, unsigned int,
                                                          eLsiValueTypes);
extern template unsigned long long createCIMValue<unsigned long long>(std::string,
                                                                      unsigned long long,
                                                                      eLsiValueTypes);
extern template int createCIMValue<int>(std::string, int, eLsiValueTypes);
extern template unsigned char readCIMValue<unsigned char>(const std::string&, unsigned char,
                                                          eLsiValueTypes);
extern template unsigned int readCIMValue<unsigned int>(const std::string&, unsigned int,
                                                        eLsiValueTypes);
extern template unsigned long long readCIMValue<unsigned long long>(const std::string&,
                                                                    unsigned long long,
                                                                    eLsiValueTypes);
extern template int readCIMValue<int>(const std::string&, int, eLsiValueTypes);
