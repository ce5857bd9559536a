// Placeholder: to be written.
#include "publish/cim_value_conversion.h"

template <typename T>
T createCIMValue(std::string, T dflt, eLsiValueTypes) { return dflt; }

template unsigned char createCIMValue<unsigned char>(std::string, unsigned char, eLsiValueTypes);

template unsigned int createCIMValue<unsigned int>(std::string, unsigned int, eLsiValueTypes);

template unsigned long long createCIMValue<unsigned long long>(std::string, unsigned long long, eLsiValueTypes);

template int createCIMValue<int>(std::string, int, eLsiValueTypes);
